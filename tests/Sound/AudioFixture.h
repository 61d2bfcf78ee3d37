// The newer audio system started on the counting device, with helpers that
// make sounds in memory and Ogg fixtures with sox and oggenc.
#pragma once

#include <chrono>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Host/Null/FakeAudioDevice.h"
#include "Core/Container.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"
#include "TestUtil.h"

class AudioFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioDevice_Set(&fake_);
    Console_SetEcho(false);
    Console_SetCapture(&log_);
  }
  void TearDown() override {
    // Streaming threads and buffers go before the device they use.
    Sound_Reset();
    Console_SetCapture(nullptr);
  }
  // Starts the system as the preparation would, on the fake device.
  void Start() {
    Audio_SetWanted(true);
    Sound_InitHardware();
    ASSERT_TRUE(Audio_Enabled());
  }
  // A plain sound of `bytes` bytes of silence in one buffer.
  int32_t AddPlainSound(int32_t bytes = 4410, int32_t format = al::kFormatMono16, float gain = 1.0f) {
    auto s = std::make_unique<AudioSound>();
    s->name = "plain" + std::to_string(Audio_SoundCount()) + ".wav";
    s->gain = gain;
    fake_.GenBuffers(1, &s->buffer);
    std::vector<uint8_t> data(bytes, 0);
    fake_.BufferData(s->buffer, format, data.data(), bytes, 44100);
    return Audio_AddSound(std::move(s));
  }
  // A sound streamed from memory (Ogg bytes kept by the fixture).
  int32_t AddMemoryStream(const std::string& ogg) {
    keep_.push_back(std::make_unique<std::string>(ogg));
    auto s = std::make_unique<AudioSound>();
    s->name = "stream" + std::to_string(Audio_SoundCount()) + ".ogg";
    s->compressed = 1;
    s->data = reinterpret_cast<const uint8_t*>(keep_.back()->data());
    s->data_length = static_cast<int32_t>(keep_.back()->size());
    return Audio_AddSound(std::move(s));
  }
  uint32_t SourceOfVoice(int32_t id) {
    AudioVoice* v = Audio_FindVoice(id);
    return v ? Audio_SourceName(v->source_index) : 0;
  }
  // Ticks until the condition holds or 5 s pass (the streaming threads' pace).
  template <typename F>
  bool TickUntil(F done) {
    // A hang guard, not a timing: the stream threads may be slow on a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
      Audio_Tick();
      if (done()) return true;
      usleep(5000);
    }
    return false;
  }

  FakeAudioDevice fake_;
  std::string log_;
  std::vector<std::unique_ptr<std::string>> keep_;
};

namespace audiotest {

// Makes a tone with sox (seconds, Hz, channels, rate) and encodes it with
// oggenc; returns the Ogg bytes ("" when a tool is missing).
std::string MakeOgg(const testutil::TempDir& dir, const std::string& name, double seconds, int hz, int channels,
                    int rate = 44100);
// Decodes Ogg bytes with oggdec to raw 16-bit little-endian PCM.
std::string OggdecPcm(const testutil::TempDir& dir, const std::string& ogg);
// Makes a tone with sox and encodes it with lame at 128 kbit/s; returns the
// MP3 file's path ("" when a tool fails).
std::string MakeMp3(const testutil::TempDir& dir, const std::string& name, double seconds, int hz, int channels);

// A PCM WAV file image: mono, 16-bit, 44100 Hz, `samples` samples of silence.
std::string Wav(int32_t samples);

// A legacy sound record as the SOND chunk holds it.
struct Record {
  const char* name;
  int32_t kind;
  const char* extension;
  const char* file;
  float volume;
  uint32_t preload;
  int32_t audio_index;
};

// A container holding a SOND list of the records and an AUDO list of the
// entries, read by the legacy readers.
class LegacyContainer {
 public:
  LegacyContainer(const std::vector<Record>& records, const std::vector<std::string>& entries);
  bool Read();

 private:
  uint32_t Here() const { return static_cast<uint32_t>(bytes_.size()); }
  void U32(uint32_t v);
  uint32_t Str(const char* s);
  std::vector<uint8_t> bytes_;
  ChunkView sond_, audo_;
};

}  // namespace audiotest
