// The game's own container: its sounds load through the newer system, and its
// music streams from the Ogg files the build puts beside the executable.
#include <gtest/gtest.h>

#include "AudioFixture.h"
#include "LoaderTest.h"
#include "Run/LoadGame.h"
#include "Runner/CommandLine.h"

namespace {

class GameMusicTest : public testutil::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    AudioDevice_Set(&fake_);
    Sound_Install();
  }
  void TearDown() override {
    Sound_Reset();
    LoaderTest::TearDown();
  }
  FakeAudioDevice fake_;
};

TEST_F(GameMusicTest, TitleMusicStreamsFromTheFileBesideTheGame) {
  std::string data = testutil::ReadFile(testutil::BuildDir() + "/game/tindral.win");
  ASSERT_FALSE(data.empty());
  ASSERT_TRUE(Load(std::vector<uint8_t>(data.begin(), data.end()))) << log_;
  // The executable's folder, where the build writes the music.
  Runner_SetGameFile(testutil::BuildDir() + "/tindral");
  ASSERT_TRUE(Audio_Wanted());
  Sound_InitHardware();
  Audio_Prepare();
  ASSERT_EQ(Audio_SoundCount(), 53);
  // Nothing is decoded or read into a buffer before it is needed; the sounds
  // decoded whole still say so at preparation.
  EXPECT_EQ(fake_.LiveBuffers(), 0);
  int32_t decoding = 0;
  for (size_t at = log_.find("Decoding ogg "); at != std::string::npos; at = log_.find("Decoding ogg ", at + 1))
    ++decoding;
  EXPECT_EQ(decoding, 7) << log_;
  int32_t kinds[4] = {0, 0, 0, 0};  // plain WAV, streamed from memory, decoded, file
  for (int32_t i = 0; i < Audio_SoundCount(); ++i) {
    AudioSound* s = Audio_GetSound(i);
    ASSERT_NE(s, nullptr) << i;
    if (s->streamed_from_file) {
      ++kinds[3];
    } else if (s->compressed) {
      ++kinds[1];
    } else if (s->decode_on_load) {
      // Asking for its length decodes this sound, and this one alone.
      const int32_t before = fake_.LiveBuffers();
      EXPECT_GT(Audio_GetSoundLength(i), 0.0f) << s->name;
      EXPECT_EQ(fake_.LiveBuffers(), before + 1) << s->name;
      ++kinds[2];
      EXPECT_NE(s->Buffer(), 0u) << s->name;
    } else {
      ++kinds[0];
      EXPECT_NE(s->Buffer(), 0u) << s->name;
    }
  }
  EXPECT_EQ(kinds[0], 32);
  EXPECT_EQ(kinds[1], 4);
  EXPECT_EQ(kinds[2], 7);
  EXPECT_EQ(kinds[3], 10);
  int32_t intro = Audio_Find("musicIntro");
  ASSERT_GE(intro, 0);
  Audio_PlayMusic(intro, 1);
  EXPECT_EQ(Audio_GetSound(intro)->path, testutil::BuildDir() + "/musicIntro.ogg");
  uint32_t src = Audio_SourceName(127);
  bool started = false;
  for (int i = 0; i < 400 && !started; ++i) {
    Audio_Tick();
    FakeAudioDevice::Source s = fake_.GetSource(src);
    started = s.queued.size() == 2 && s.state == al::kPlaying;
    usleep(5000);
  }
  EXPECT_TRUE(started);
  EXPECT_TRUE(Audio_MusicIsPlaying());
}

}  // namespace
