// The audio device on OpenAL Soft and freealut.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include "Host/AudioDevice.h"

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

class OpenALDevice final : public IAudioDevice {
 public:
  bool Open() override {
    int argc = 0;
    char empty[] = "";
    char* argv[] = {empty, nullptr};
    return alutInit(&argc, argv) == AL_TRUE;
  }
  void Close() override { alutExit(); }
  bool HasContext() override { return alcGetCurrentContext() != nullptr; }
  int32_t GetError() override { return alGetError(); }
  int32_t AlutGetError() override { return alutGetError(); }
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
    ALuint b = alutCreateBufferFromFileImage(data, size);
    return b == AL_NONE ? 0 : b;
  }

  void Listener3f(int32_t p, float x, float y, float z) override { alListener3f(p, x, y, z); }
  void Listenerfv(int32_t p, const float* v) override { alListenerfv(p, v); }
  void Listenerf(int32_t p, float v) override { alListenerf(p, v); }
  void DistanceModel(int32_t model) override { alDistanceModel(model); }
};

OpenALDevice g_openal;
IAudioDevice* g_device = nullptr;

}  // namespace

IAudioDevice& AudioDevice() { return g_device ? *g_device : g_openal; }
void AudioDevice_Set(IAudioDevice* device) { g_device = device; }
