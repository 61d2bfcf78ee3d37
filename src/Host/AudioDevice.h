// The thin interface the audio modules reach OpenAL and freealut through: one
// backend on OpenAL Soft, and a counting fake that tests read back. The
// constants below carry OpenAL's own values so a backend passes them through.
#pragma once

#include <cstdint>

namespace al {
constexpr int32_t kNone = 0;
constexpr int32_t kSourceRelative = 0x202;
constexpr int32_t kPitch = 0x1003;
constexpr int32_t kPosition = 0x1004;
constexpr int32_t kVelocity = 0x1006;
constexpr int32_t kLooping = 0x1007;
constexpr int32_t kBuffer = 0x1009;
constexpr int32_t kGain = 0x100A;
constexpr int32_t kOrientation = 0x100F;
constexpr int32_t kSourceState = 0x1010;
constexpr int32_t kInitial = 0x1011;
constexpr int32_t kPlaying = 0x1012;
constexpr int32_t kPaused = 0x1013;
constexpr int32_t kStopped = 0x1014;
constexpr int32_t kBuffersQueued = 0x1015;
constexpr int32_t kBuffersProcessed = 0x1016;
constexpr int32_t kReferenceDistance = 0x1020;
constexpr int32_t kRolloffFactor = 0x1021;
constexpr int32_t kMaxDistance = 0x1023;
constexpr int32_t kFormatMono16 = 0x1101;
constexpr int32_t kFormatStereo16 = 0x1103;
constexpr int32_t kFrequency = 0x2001;
constexpr int32_t kBits = 0x2002;
constexpr int32_t kChannels = 0x2003;
constexpr int32_t kSize = 0x2004;
constexpr int32_t kInverseDistance = 0xD001;
constexpr int32_t kInverseDistanceClamped = 0xD002;
constexpr int32_t kLinearDistance = 0xD003;
constexpr int32_t kLinearDistanceClamped = 0xD004;
constexpr int32_t kExponentDistance = 0xD005;
constexpr int32_t kExponentDistanceClamped = 0xD006;
constexpr int32_t kNoError = 0;
}  // namespace al

class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;
  // freealut's start and end: opens the default device and makes its context
  // current; false when no device opened.
  virtual bool Open() = 0;
  // Starts opening the device in the background, so that Open finds it done:
  // the start-up's window and first frame need no sound. Open still says
  // whether it opened.
  virtual void OpenAhead() {}
  virtual void Close() = 0;
  virtual bool HasContext() = 0;
  virtual int32_t GetError() = 0;      // alGetError
  virtual int32_t AlutGetError() = 0;  // alutGetError
  virtual const char* AlutErrorString(int32_t code) = 0;

  virtual void GenSources(int32_t n, uint32_t* names) = 0;
  virtual void DeleteSources(int32_t n, const uint32_t* names) = 0;
  virtual void Sourcei(uint32_t source, int32_t param, int32_t value) = 0;
  virtual void Sourcef(uint32_t source, int32_t param, float value) = 0;
  virtual void Source3f(uint32_t source, int32_t param, float x, float y, float z) = 0;
  virtual int32_t GetSourcei(uint32_t source, int32_t param) = 0;
  virtual void SourcePlay(uint32_t source) = 0;
  virtual void SourceStop(uint32_t source) = 0;
  virtual void SourcePause(uint32_t source) = 0;
  virtual void SourceQueueBuffers(uint32_t source, int32_t n, const uint32_t* buffers) = 0;
  virtual void SourceUnqueueBuffers(uint32_t source, int32_t n, uint32_t* buffers) = 0;

  virtual void GenBuffers(int32_t n, uint32_t* names) = 0;
  virtual void DeleteBuffers(int32_t n, const uint32_t* names) = 0;
  virtual bool IsBuffer(uint32_t buffer) = 0;
  virtual void BufferData(uint32_t buffer, int32_t format, const void* data, int32_t size, int32_t rate) = 0;
  virtual int32_t GetBufferi(uint32_t buffer, int32_t param) = 0;
  // alutCreateBufferFromFileImage: a whole WAV file in memory; 0 when it fails.
  virtual uint32_t CreateBufferFromFileImage(const void* data, int32_t size) = 0;

  virtual void Listener3f(int32_t param, float x, float y, float z) = 0;
  virtual void Listenerfv(int32_t param, const float* values) = 0;
  virtual void Listenerf(int32_t param, float value) = 0;
  virtual void DistanceModel(int32_t model) = 0;
};

// The device the audio modules use; OpenAL Soft unless a test installed another.
IAudioDevice& AudioDevice();
// Installs a device (not owned); null puts OpenAL back.
void AudioDevice_Set(IAudioDevice* device);
