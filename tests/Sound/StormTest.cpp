// Plays, stops, pauses and music changes thrown at the streaming threads
// while a pretend mixer plays their buffers out. Run under ThreadSanitizer
// too (see README: the TINDRAL_TSAN build).
#include <gtest/gtest.h>

#include <random>

#include "AudioFixture.h"
#include "Sound/Audio_State.h"

namespace {

using StormTest = AudioFixture;

TEST_F(StormTest, PlayStopPauseStormEndsClean) {
  testutil::TempDir dir;
  std::string a = audiotest::MakeOgg(dir, "a", 0.3, 1000, 1);
  std::string b = audiotest::MakeOgg(dir, "b", 0.2, 500, 2);
  ASSERT_FALSE(a.empty() || b.empty());
  Start();
  Audio_SetChannelCount(9);  // eight voices over all four threads, and the music
  int32_t sounds[] = {AddMemoryStream(a), AddMemoryStream(b), AddPlainSound()};
  std::mt19937 rng(1234);
  std::vector<int32_t> ids;
  for (int step = 0; step < 400; ++step) {
    int32_t pick = sounds[rng() % 3];
    int32_t id = ids.empty() ? 0 : ids[rng() % ids.size()];
    switch (rng() % 9) {
      case 0:
      case 1: ids.push_back(Audio_PlaySimpleSound(pick, static_cast<float>(rng() % 3), static_cast<int32_t>(rng() % 2))); break;
      case 2: Audio_StopSoundOrVoice(id); break;
      case 3: Audio_PauseSoundOrVoice(id); break;
      case 4: Audio_ResumeSoundOrVoice(id); break;
      case 5:
        Audio_StopSoundOrVoice(id);
        ids.push_back(Audio_PlaySimpleSound(pick, 2, 1));  // stop then play in one frame
        break;
      case 6: Audio_PlayMusic(pick, static_cast<int32_t>(rng() % 2)); break;
      case 7:
        if (rng() % 4 == 0) Audio_StopAll();
        if (rng() % 4 == 0) Audio_StopMusic();
        break;
      default: break;
    }
    // The mixer: some sources play their queues out, some run dry.
    fake_.PlayOut(Audio_SourceName(static_cast<int32_t>(rng() % 9)), rng() % 3 == 0);
    Audio_Tick();
    if (step % 8 == 0) usleep(2000);
  }
  Audio_StopAll();
  Audio_StopMusic();
  EXPECT_TRUE(TickUntil([&] {
    for (auto& v : Audio_Voices())
      if (v->active) return false;
    return !Audio_MusicVoice()->active;
  }));
  for (int32_t s = 0; s < 9; ++s) EXPECT_FALSE(Audio_State().ogg.ChannelActive(s)) << s;
  EXPECT_TRUE(Sound_QuitHardware());
  EXPECT_EQ(fake_.LiveSources(), 0);
  EXPECT_EQ(fake_.LiveBuffers(), 0);
}

}  // namespace
