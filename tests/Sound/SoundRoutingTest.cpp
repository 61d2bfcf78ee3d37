// The container's options say which sound system reads the sound records: the
// legacy readers when the new-audio flag is clear, the newer system's when set.
// Both start the same device.
#include <gtest/gtest.h>

#include <cstdio>

#include "AudioFixture.h"
#include "Runner/CommandLine.h"
#include "Runner/StartUp.h"
#include "Services/Services.h"
#include "Sound/Sound_Legacy.h"
#include "libcontainer/ContainerWriter.h"

namespace {

std::string RoutingHex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

class SoundRoutingTest : public AudioFixture {
 protected:
  bool StartGame(int new_audio) { return StartGame(new_audio, {"runner", "-game", game_}); }
  bool StartGame(int new_audio, const std::vector<std::string>& args) {
    std::string json = R"({"GEN8": {"debug_flags": 1, "room_order": [0]}, "OPTN": {"new_audio": )" +
                       std::to_string(new_audio) + R"(},
      "SOND": [{"name": "sndA", "kind": 0, "extension": ".wav", "file_name": "a.wav", "preload": 1,
                "audio_index": 0, "volume": 0.5}],
      "ROOM": [{"name": "room0", "speed": 30, "instances": []}],
      "AUDO": [{"hex": ")" + RoutingHex(audiotest::Wav(20)) + R"("}],
      "CODE": null, "VARI": null, "FUNC": null})";
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(container::Container_WriteFromText(json, ".", bytes, error)) << error;
    testutil::WriteFile(game_, std::string(bytes.begin(), bytes.end()));
    Runner_ParseArguments(args);
    Runner_DeclareServices(Services_AllOptional());
    if (!Runner_Init()) return false;
    // Opened ahead while the start-up is yet to make the window.
    ahead_at_init_ = fake_.Count("OpenAhead");
    opened_at_init_ = fake_.Count("Open");
    return Runner_StartUp();
  }
  testutil::TempDir dir_;
  std::string game_ = dir_.File("game.win");
  int ahead_at_init_ = -1, opened_at_init_ = -1;
};

// The device starts opening before the window does (nothing before the first
// frame waits for it) and the preparation takes it; -noaudio opens none.
TEST_F(SoundRoutingTest, TheDeviceOpensAheadOfTheWindowAndThePreparationTakesIt) {
  Sound_InstallService();  // as the executables do
  ASSERT_TRUE(StartGame(0)) << log_;
  EXPECT_EQ(ahead_at_init_, 1);
  EXPECT_EQ(opened_at_init_, 0);
  EXPECT_EQ(fake_.Count("OpenAhead"), 1);
  EXPECT_EQ(fake_.Count("Open"), 1);
}

TEST_F(SoundRoutingTest, WithoutAudioNoDeviceOpensAhead) {
  Sound_InstallService();
  ASSERT_TRUE(StartGame(0, {"runner", "-game", game_, "-noaudio"})) << log_;
  EXPECT_EQ(fake_.Count("OpenAhead"), 0);
  EXPECT_EQ(fake_.Count("Open"), 0);
}

TEST_F(SoundRoutingTest, TheFlagClearReadsLegacySounds) {
  ASSERT_TRUE(StartGame(0)) << log_;
  EXPECT_NE(log_.find("Sound_Init()\n"), std::string::npos);
  EXPECT_NE(log_.find("Wave_Init()\n"), std::string::npos);
  EXPECT_EQ(log_.find("Audio_Load()\n"), std::string::npos);
  ASSERT_EQ(Sound_Count(), 1);
  EXPECT_EQ(Audio_SoundCount(), 0);
  EXPECT_FALSE(Audio_Enabled());
  EXPECT_EQ(Sound_Find("sndA"), 0);
  // Preloaded at preparation, on the device the preparation opened.
  EXPECT_EQ(fake_.Count("Open"), 1);
  HardwareSound* hw = Sound_SlotHardware(Sound_Data(0)->sound_id);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(fake_.GetBuffer(hw->buffer).size, 40);
  EXPECT_EQ(fake_.LiveSources(), 4);
}

TEST_F(SoundRoutingTest, TheFlagSetReadsTheNewerSystemsSounds) {
  ASSERT_TRUE(StartGame(1)) << log_;
  EXPECT_NE(log_.find("Audio_Load()\n"), std::string::npos);
  EXPECT_EQ(log_.find("Sound_Init()\n"), std::string::npos);
  EXPECT_EQ(Sound_Count(), 0);
  ASSERT_EQ(Audio_SoundCount(), 1);
  EXPECT_TRUE(Audio_Enabled());
  EXPECT_NE(Audio_GetSound(0)->Buffer(), 0u);
}

}  // namespace
