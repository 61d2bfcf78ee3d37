// The audio device on OpenAL Soft and freealut.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "Host/AudioDevice.h"
#include "Host/HostState.h"

static_assert(al::kSourceRelative == AL_SOURCE_RELATIVE && al::kPitch == AL_PITCH && al::kPosition == AL_POSITION &&
              al::kVelocity == AL_VELOCITY && al::kLooping == AL_LOOPING && al::kBuffer == AL_BUFFER &&
              al::kGain == AL_GAIN && al::kOrientation == AL_ORIENTATION && al::kSourceState == AL_SOURCE_STATE &&
              al::kInitial == AL_INITIAL && al::kPlaying == AL_PLAYING && al::kPaused == AL_PAUSED &&
              al::kStopped == AL_STOPPED && al::kBuffersQueued == AL_BUFFERS_QUEUED &&
              al::kBuffersProcessed == AL_BUFFERS_PROCESSED && al::kReferenceDistance == AL_REFERENCE_DISTANCE &&
              al::kRolloffFactor == AL_ROLLOFF_FACTOR && al::kMaxDistance == AL_MAX_DISTANCE &&
              al::kFormatMono16 == AL_FORMAT_MONO16 && al::kFormatStereo16 == AL_FORMAT_STEREO16 &&
              al::kFrequency == AL_FREQUENCY && al::kBits == AL_BITS && al::kChannels == AL_CHANNELS &&
              al::kSize == AL_SIZE && al::kInverseDistance == AL_INVERSE_DISTANCE &&
              al::kInverseDistanceClamped == AL_INVERSE_DISTANCE_CLAMPED &&
              al::kLinearDistance == AL_LINEAR_DISTANCE && al::kLinearDistanceClamped == AL_LINEAR_DISTANCE_CLAMPED &&
              al::kExponentDistance == AL_EXPONENT_DISTANCE &&
              al::kExponentDistanceClamped == AL_EXPONENT_DISTANCE_CLAMPED && al::kNoError == AL_NO_ERROR);

namespace {

uint32_t ImageWord(const uint8_t* p, bool big_endian) {
  return big_endian ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
                    : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// freealut reads a file image without checking its reads against the image's
// size, so every header, chunk and sample block it will read is checked here
// first, walking the chunks the way its WAV and AU readers do.
ALenum FileImageProblem(const void* data, int32_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint64_t n = size > 0 ? static_cast<uint64_t>(size) : 0;
  if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0) {
    if (std::memcmp(p + 8, "WAVE", 4) != 0) return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
    bool have_format = false;
    for (uint64_t at = 12;;) {
      if (at + 8 > n) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
      uint64_t length = ImageWord(p + at + 4, false);
      bool format = std::memcmp(p + at, "fmt ", 4) == 0, samples = std::memcmp(p + at, "data", 4) == 0;
      at += 8;
      if (at + length > n || (format && length < 16) || (samples && !have_format))
        return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
      if (samples) return AL_NO_ERROR;
      have_format = have_format || format;
      at += length;
      if ((length & 1) && at < n) ++at;
    }
  }
  if (n >= 4 && std::memcmp(p, ".snd", 4) == 0) {
    if (n < 24) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    uint64_t offset = ImageWord(p + 4, true), length = ImageWord(p + 8, true);
    if (offset < 24 || offset + length > n) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    return AL_NO_ERROR;
  }
  return ALUT_ERROR_UNSUPPORTED_FILE_TYPE;
}

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card OpenAL Soft and ALSA print their errors on standard
// error, beside the runner's own line about it. Unless the user set OpenAL
// Soft's log level, both are kept quiet: its level is set before it first
// reads it, and ALSA's messages go to a handler that drops them (the library
// stays loaded, so OpenAL Soft opens the same one).
void QuietAudioLibraries() {
  static bool done = false;
  if (done) return;
  done = true;
  if (std::getenv("ALSOFT_LOGLEVEL")) return;
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler) set_handler(IgnoreAlsaMessage);
}

bool OpenDefaultDevice() {
  int argc = 0;
  char empty[] = "";
  char* argv[] = {empty, nullptr};
  return alutInit(&argc, argv) == AL_TRUE;
}

class OpenALDevice final : public IAudioDevice {
 public:
  ~OpenALDevice() override { FinishAhead(); }
  bool Open() override {
    if (ahead_.joinable()) return FinishAhead();
    QuietAudioLibraries();
    return OpenDefaultDevice();
  }
  void OpenAhead() override {
    if (ahead_.joinable()) return;
    // The environment is set here, before the thread reads it.
    QuietAudioLibraries();
    ahead_ = std::thread([this] { ahead_opened_ = OpenDefaultDevice(); });
  }
  void Close() override {
    FinishAhead();
    alutExit();
  }
  bool HasContext() override { return alcGetCurrentContext() != nullptr; }
  int32_t GetError() override { return alGetError(); }
  int32_t AlutGetError() override {
    // A file image refused before freealut saw it reports as freealut would.
    int32_t refused = refused_;
    refused_ = ALUT_ERROR_NO_ERROR;
    int32_t e = alutGetError();
    return refused != ALUT_ERROR_NO_ERROR ? refused : e;
  }
  const char* AlutErrorString(int32_t code) override { return alutGetErrorString(code); }

  void GenSources(int32_t n, uint32_t* names) override { alGenSources(n, names); }
  void DeleteSources(int32_t n, const uint32_t* names) override { alDeleteSources(n, names); }
  void Sourcei(uint32_t s, int32_t p, int32_t v) override { alSourcei(s, p, v); }
  void Sourcef(uint32_t s, int32_t p, float v) override { alSourcef(s, p, v); }
  void Source3f(uint32_t s, int32_t p, float x, float y, float z) override { alSource3f(s, p, x, y, z); }
  int32_t GetSourcei(uint32_t s, int32_t p) override {
    ALint v = 0;
    alGetSourcei(s, p, &v);
    return v;
  }
  void SourcePlay(uint32_t s) override { alSourcePlay(s); }
  void SourceStop(uint32_t s) override { alSourceStop(s); }
  void SourcePause(uint32_t s) override { alSourcePause(s); }
  void SourceQueueBuffers(uint32_t s, int32_t n, const uint32_t* b) override { alSourceQueueBuffers(s, n, b); }
  void SourceUnqueueBuffers(uint32_t s, int32_t n, uint32_t* b) override { alSourceUnqueueBuffers(s, n, b); }

  void GenBuffers(int32_t n, uint32_t* names) override { alGenBuffers(n, names); }
  void DeleteBuffers(int32_t n, const uint32_t* names) override { alDeleteBuffers(n, names); }
  bool IsBuffer(uint32_t b) override { return alIsBuffer(b) == AL_TRUE; }
  void BufferData(uint32_t b, int32_t format, const void* data, int32_t size, int32_t rate) override {
    alBufferData(b, format, data, size, rate);
  }
  int32_t GetBufferi(uint32_t b, int32_t p) override {
    ALint v = 0;
    alGetBufferi(b, p, &v);
    return v;
  }
  uint32_t CreateBufferFromFileImage(const void* data, int32_t size) override {
    refused_ = FileImageProblem(data, size);
    if (refused_ != ALUT_ERROR_NO_ERROR) return 0;
    ALuint b = alutCreateBufferFromFileImage(data, size);
    return b == AL_NONE ? 0 : b;
  }

  void Listener3f(int32_t p, float x, float y, float z) override { alListener3f(p, x, y, z); }
  void Listenerfv(int32_t p, const float* v) override { alListenerfv(p, v); }
  void Listenerf(int32_t p, float v) override { alListenerf(p, v); }
  void DistanceModel(int32_t model) override { alDistanceModel(model); }

 private:
  // Whether the device opened ahead did open, once its thread is joined.
  bool FinishAhead() {
    if (ahead_.joinable()) ahead_.join();
    return ahead_opened_;
  }

  int32_t refused_ = ALUT_ERROR_NO_ERROR;
  std::thread ahead_;
  bool ahead_opened_ = false;
};

OpenALDevice g_openal;

}  // namespace

IAudioDevice& AudioDevice() {
  IAudioDevice* device = Host_State().audio;
  return device != nullptr ? *device : g_openal;
}
void AudioDevice_Set(IAudioDevice* device) { Host_State().audio = device; }
