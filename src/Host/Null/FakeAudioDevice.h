// An audio device without sound for tests: it counts every call, keeps each
// source's state, attributes and queue, and each buffer's data size and format,
// so the audio modules' use of OpenAL can be checked. Safe to call from the
// streaming threads.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Host/AudioDevice.h"

class FakeAudioDevice final : public IAudioDevice {
 public:
  struct Source {
    int32_t state = al::kInitial;
    std::map<int32_t, int32_t> ints;
    std::map<int32_t, std::array<float, 3>> floats;  // one-value attributes use [0]
    std::deque<uint32_t> queued;
    int32_t processed = 0;  // the first `processed` of `queued` have been played
  };
  struct Buffer {
    int32_t format = 0, size = 0, rate = 0;
    std::vector<uint8_t> data;
  };

  bool open_succeeds = true;
  // freealut's code for a file image it cannot read.
  static constexpr int32_t kAlutCorruptOrTruncated = 0x20D;

  // Test controls and reads.
  int32_t Count(const std::string& call) const;
  int32_t TotalCalls() const;
  void ResetCounts();
  void InjectError(int32_t code);
  Source GetSource(uint32_t source) const;
  float SourceFloat(uint32_t source, int32_t param) const;
  int32_t SourceInt(uint32_t source, int32_t param) const;
  void SetSourceState(uint32_t source, int32_t state);
  // Marks every queued buffer of the source played; with `stop`, the source
  // ran dry and stopped.
  void PlayOut(uint32_t source, bool stop);
  Buffer GetBuffer(uint32_t buffer) const;
  int32_t LiveSources() const;
  int32_t LiveBuffers() const;
  std::vector<float> Listener(int32_t param) const;
  int32_t Model() const;

  bool Open() override;
  void OpenAhead() override;
  void Close() override;
  bool HasContext() override;
  int32_t GetError() override;
  int32_t AlutGetError() override;
  const char* AlutErrorString(int32_t code) override;
  void GenSources(int32_t n, uint32_t* names) override;
  void DeleteSources(int32_t n, const uint32_t* names) override;
  void Sourcei(uint32_t s, int32_t p, int32_t v) override;
  void Sourcef(uint32_t s, int32_t p, float v) override;
  void Source3f(uint32_t s, int32_t p, float x, float y, float z) override;
  int32_t GetSourcei(uint32_t s, int32_t p) override;
  void SourcePlay(uint32_t s) override;
  void SourceStop(uint32_t s) override;
  void SourcePause(uint32_t s) override;
  void SourceQueueBuffers(uint32_t s, int32_t n, const uint32_t* b) override;
  void SourceUnqueueBuffers(uint32_t s, int32_t n, uint32_t* b) override;
  void GenBuffers(int32_t n, uint32_t* names) override;
  void DeleteBuffers(int32_t n, const uint32_t* names) override;
  bool IsBuffer(uint32_t b) override;
  void BufferData(uint32_t b, int32_t format, const void* data, int32_t size, int32_t rate) override;
  int32_t GetBufferi(uint32_t b, int32_t p) override;
  uint32_t CreateBufferFromFileImage(const void* data, int32_t size) override;
  void Listener3f(int32_t p, float x, float y, float z) override;
  void Listenerfv(int32_t p, const float* v) override;
  void Listenerf(int32_t p, float v) override;
  void DistanceModel(int32_t model) override;

 private:
  void Note(const char* call);
  void SetError(int32_t code);

  mutable std::mutex mutex_;
  std::map<std::string, int32_t> counts_;
  std::map<uint32_t, Source> sources_;
  std::map<uint32_t, Buffer> buffers_;
  std::map<int32_t, std::vector<float>> listener_;
  uint32_t next_name_ = 1;
  int32_t error_ = al::kNoError;
  int32_t alut_error_ = 0;
  int32_t model_ = al::kInverseDistance;
  bool open_ = false;
};
