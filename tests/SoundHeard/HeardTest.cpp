// What the newer audio system plays, heard through OpenAL Soft's wave-file
// driver and measured by measure_wave.py. The driver mixes in real time, so
// each case plays for real; the driver and its file are set before the first
// OpenAL call of this program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "Base/Console.h"
#include "Host/AudioDevice.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"
#include "Sound/Sound_Mci.h"
#include "TestUtil.h"

namespace {

struct Segment {
  double start, length, freq, rms_left, rms_right;
};

// One folder for the whole program: OpenAL reads its configuration once.
const std::string& WaveFile() {
  static testutil::TempDir dir;
  static std::string file;
  if (file.empty()) {
    file = dir.File("out.wav");
    std::string conf = dir.File("alsoft.conf");
    testutil::WriteFile(conf,
                        "[general]\ndrivers=wave\nchannels=stereo\nsample-type=int16\nfrequency=44100\n"
                        "hrtf=false\nstereo-mode=speakers\ndither=false\n[wave]\nfile=" +
                            file + "\n");
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
  }
  return file;
}

void Sleep(double seconds) { usleep(static_cast<useconds_t>(seconds * 1e6)); }

class HeardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WaveFile();
    Console_SetEcho(false);
    Audio_SetWanted(true);
    Sound_InitHardware();
    ASSERT_TRUE(Audio_Enabled()) << "the wave-file driver did not open";
  }
  void TearDown() override { Sound_Reset(); }

  // A sox tone as a plain WAV sound.
  int32_t AddTone(double seconds, int hz, const char* kind = "wav") {
    std::string path = dir_.File("tone" + std::to_string(count_++) + "." + kind);
    int status = -1;
    testutil::RunCommand("sox -q -n -r 44100 -c 1 -b 16 " + testutil::ShellQuote(path) + " synth " +
                             std::to_string(seconds) + " sine " + std::to_string(hz) + " vol 0.5",
                         &status);
    EXPECT_EQ(status, 0);
    bytes_.push_back(std::make_unique<std::string>(testutil::ReadFile(path)));
    auto s = std::make_unique<AudioSound>();
    s->name = path;
    s->entry = reinterpret_cast<const uint8_t*>(bytes_.back()->data());
    s->entry_length = static_cast<int32_t>(bytes_.back()->size());
    s->compressed = std::string(kind) == "ogg";
    int32_t index = Audio_AddSound(std::move(s));
    Audio_GetSound(index)->Prepare();
    return index;
  }
  // Ends the device (which closes the file) and measures what was written.
  std::vector<Segment> Heard() {
    Sound_QuitHardware();
    std::string out = testutil::RunCommand("/usr/bin/python3 " + testutil::ShellQuote(testutil::SourceDir() +
                                                                              "/tests/SoundHeard/measure_wave.py") +
                                           " " + testutil::ShellQuote(WaveFile()));
    std::istringstream in(out);
    int rate = 0, channels = 0;
    in >> rate >> channels;
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    std::vector<Segment> segs;
    Segment s{};
    while (in >> s.start >> s.length >> s.freq >> s.rms_left >> s.rms_right) segs.push_back(s);
    return segs;
  }

  testutil::TempDir dir_;
  int count_ = 0;
  std::vector<std::unique_ptr<std::string>> bytes_;
};

TEST_F(HeardTest, AToneAndItsPitch) {
  struct Case {
    float pitch;
    double freq, length;
  };
  for (const Case& c : {Case{1.0f, 1000, 0.5}, Case{2.0f, 2000, 0.25}}) {
    SCOPED_TRACE(c.pitch);
    if (c.pitch != 1.0f) SetUp();
    int32_t s = AddTone(0.5, 1000);
    Audio_SetSoundPitch(s, c.pitch);
    Audio_PlaySimpleSound(s, 1, 0);
    Sleep(0.7);
    std::vector<Segment> segs = Heard();
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].freq, c.freq, c.freq * 0.01);
    EXPECT_NEAR(segs[0].length, c.length, 0.01);
    Sound_Reset();
  }
}

TEST_F(HeardTest, HalfGainHalvesTheRms) {
  int32_t s = AddTone(0.3, 1000);
  Audio_PlaySimpleSound(s, 1, 0);
  Sleep(0.45);
  Audio_SetSoundGain(s, 0.5f, 0);
  Audio_PlaySimpleSound(s, 1, 0);
  Sleep(0.45);
  std::vector<Segment> segs = Heard();
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_NEAR(segs[1].rms_left / segs[0].rms_left, 0.5, 0.02);
  EXPECT_NEAR(segs[1].rms_right / segs[0].rms_right, 0.5, 0.02);
}

TEST_F(HeardTest, APausedVoiceIsSilent) {
  // The mixer runs in real time beside the test, and a busy machine oversleeps:
  // compare what was heard with the times the calls were really made.
  const auto now = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  int32_t s = AddTone(0.1, 1000);
  const double played = now();
  int32_t id = Audio_PlaySimpleSound(s, 1, 1);
  Sleep(0.3);
  const double paused = now();
  Audio_PauseSoundOrVoice(id);
  Sleep(0.4);
  const double resumed = now();
  Audio_ResumeSoundOrVoice(id);
  Sleep(0.3);
  const double stopped = now();
  Audio_StopSoundOrVoice(id);
  Sleep(0.1);
  std::vector<Segment> segs = Heard();
  ASSERT_EQ(segs.size(), 2u);
  // A voice left playing would give one segment or no gap; the pause is 0.4 s,
  // so a fifth of a second tolerates the driver's lag on a loaded machine.
  double gap = segs[1].start - (segs[0].start + segs[0].length);
  EXPECT_NEAR(gap, resumed - paused, 0.2);
  EXPECT_NEAR(segs[0].length + segs[1].length, (paused - played) + (stopped - resumed), 0.2);
}

TEST_F(HeardTest, AShortStreamedLoopIsContinuous) {
  int32_t s = AddTone(0.2, 1000, "ogg");  // 200 whole cycles: the loop's seam is smooth
  int32_t id = Audio_PlaySimpleSound(s, 1, 1);
  // Long enough for three loops and the streaming threads' refills.
  for (int i = 0; i < 50; ++i) {
    Audio_Tick();
    Sleep(0.016);
  }
  Audio_StopSoundOrVoice(id);
  Sleep(0.1);
  std::vector<Segment> segs = Heard();
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_GT(segs[0].length, 0.6);
  EXPECT_NEAR(segs[0].freq, 1000, 10);
}

TEST_F(HeardTest, AnEmitterOnTheRightIsLouderOnTheRight) {
  struct Case {
    float up_y, x;
    bool right_louder;
  };
  // The listener faces +z; with up (0,1,0) the world's +x is on its left, so
  // games turn it over with up (0,-1,0) to hear +x on the right.
  const Case cases[] = {{-1, 200, true}, {-1, -200, false}, {1, 200, false}};
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "up " << c.up_y << " x " << c.x);
    if (!first) SetUp();
    first = false;
    Audio_SetListenerOrientation(0, 0, 1, 0, c.up_y, 0);
    int32_t s = AddTone(0.3, 1000);
    int32_t e = Audio_CreateEmitter();
    Audio_SetEmitterPosition(e, c.x, 0, 0);
    Audio_Tick();
    Audio_PlaySound(e, s, 0, 1);
    Sleep(0.45);
    std::vector<Segment> segs = Heard();
    ASSERT_EQ(segs.size(), 1u);
    if (c.right_louder) {
      EXPECT_GT(segs[0].rms_right, 2 * segs[0].rms_left);
    } else {
      EXPECT_GT(segs[0].rms_left, 2 * segs[0].rms_right);
    }
    Sound_Reset();
  }
}

// ---- The legacy system and its music -------------------------------------------------

// The device up again with the legacy system in charge.
void StartLegacy() {
  Sound_Reset();
  Audio_SetWanted(false);
  Sound_InitHardware();
  ASSERT_TRUE(Sound_Initialised());
}

std::string SoxTone(const testutil::TempDir& dir, const std::string& name, double seconds, int hz) {
  std::string path = dir.File(name);
  int status = -1;
  testutil::RunCommand("sox -q -n -r 44100 -c 1 -b 16 " + testutil::ShellQuote(path) + " synth " +
                           std::to_string(seconds) + " sine " + std::to_string(hz) + " vol 0.5",
                       &status);
  EXPECT_EQ(status, 0);
  return path;
}

TEST_F(HeardTest, AnMp3ToneThroughTheMediaPlayer) {
  StartLegacy();
  std::string wav = SoxTone(dir_, "tone.wav", 0.5, 1000), mp3 = dir_.File("tone.mp3");
  int status = -1;
  testutil::RunCommand("lame --quiet -b 128 " + testutil::ShellQuote(wav) + " " + testutil::ShellQuote(mp3), &status);
  ASSERT_EQ(status, 0);
  MCI_PlayMP3(mp3, false, 1.0f);
  EXPECT_TRUE(MCI_MP3IsPlaying());
  Sleep(0.7);
  EXPECT_FALSE(MCI_MP3IsPlaying());
  std::vector<Segment> segs = Heard();
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_NEAR(segs[0].freq, 1000, 10);
  EXPECT_NEAR(segs[0].length, 0.5, 0.01);
}

TEST_F(HeardTest, ALegacySoundAndTheMasterVolume) {
  StartLegacy();
  std::string wav = testutil::ReadFile(SoxTone(dir_, "tone.wav", 0.3, 1000));
  SoundHardware* hw = Sound_Hardware();
  std::unique_ptr<HardwareSound> sound =
      hw->Load(reinterpret_cast<const uint8_t*>(wav.data()), static_cast<int32_t>(wav.size()));
  ASSERT_NE(sound, nullptr);
  hw->Play(sound.get(), false);
  Sleep(0.45);
  hw->SetMasterVolume(0.5f);
  hw->Play(sound.get(), false);
  Sleep(0.45);
  std::vector<Segment> segs = Heard();
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_NEAR(segs[0].freq, 1000, 10);
  EXPECT_NEAR(segs[0].length, 0.3, 0.01);
  EXPECT_NEAR(segs[1].rms_left / segs[0].rms_left, 0.5, 0.02);
}

TEST_F(HeardTest, DamagedWavFilesFailCleanly) {
  StartLegacy();
  std::string wav = testutil::ReadFile(SoxTone(dir_, "tone.wav", 0.1, 1000));
  ASSERT_GT(wav.size(), 1000u);
  std::string log;
  Console_SetCapture(&log);
  std::string bad_format = wav;
  bad_format[20] = 9;  // an unknown sample format
  const std::pair<const char*, std::string> cases[] = {
      {"cut in the data", wav.substr(0, wav.size() / 2)},
      {"cut in the header", wav.substr(0, 30)},
      {"unknown format", bad_format},
      {"not a sound file", std::string(4000, 'z')},
      {"a chunk longer than the file", wav.substr(0, 16) + std::string("\xff\xff\xff\x7f", 4) + wav.substr(20)},
      {"samples before the format", std::string("RIFF\x10\0\0\0WAVEdata\x04\0\0\0abcd", 24)},
      {"an AU header cut short", std::string(".snd\0\0\0\x18\0\0\x10\0", 12)}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // A copy of exactly its size, so a read past it is caught.
    std::vector<uint8_t> image(bytes.begin(), bytes.end());
    log.clear();
    EXPECT_EQ(Sound_Hardware()->Load(image.data(), static_cast<int32_t>(image.size())), nullptr);
    EXPECT_EQ(log.find("ALUT error on load "), 0u) << log;
  }
  Console_SetCapture(nullptr);
  Sound_QuitHardware();
}

}  // namespace
