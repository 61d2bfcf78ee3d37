// The sound scripts on the newer audio system the game's container selects:
// restarting effects, overlapping pitched voices, stopping.
#include <gtest/gtest.h>

#include <vector>

#include "GameResources.h"
#include "GameWorld.h"
#include "Host/Null/FakeAudioDevice.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"
#include "code/GameRuntime.h"
#include "code/GameScripts.h"

namespace {

using gameworld::GameWorld;
using namespace tdl;
constexpr int32_t kEffect = gameres::sound::sndDodge;

// The live voices of the sound among the ids after `first`.
std::vector<const AudioVoice*> Voices(int32_t first, int32_t sound) {
  std::vector<const AudioVoice*> out;
  // Looks at the 64 ids after `first`, so a test must not start more voices than that. A voice
  // counts only while it is active, holds this sound and is still playing.
  for (int32_t id = first + 1; id <= first + 64; ++id) {
    const AudioVoice* v = Audio_FindVoice(id);
    if (v && v->active && v->sound_index == sound && Audio_VoiceIsPlaying(v)) out.push_back(v);
  }
  return out;
}

class GameSoundScripts : public ::testing::Test {
 protected:
  // The counting device stands in for the sound card.
  void SetUp() override { AudioDevice_Set(&fake_); }
  // Runs while fake_ still exists, since the fixture's members are destroyed only after TearDown.
  void TearDown() override { Sound_Reset(); }
  FakeAudioDevice fake_;
};

TEST_F(GameSoundScripts, EffectsRestartPitchedVoicesOverlap) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ASSERT_TRUE(Audio_Enabled());
  ASSERT_EQ(CallR(bf::audio_system, nullptr, nullptr), 1);
  Instance* self = world.Spare();
  // This play only supplies a starting id: it is stopped at once, and the voices counted later are
  // looked for above it.
  int32_t first = Audio_PlaySimpleSound(kEffect, 1, 0);
  Audio_StopSoundOrVoice(first);
  Script(tdl_Script_SoundPlay, self, nullptr, {kEffect});
  Script(tdl_Script_SoundPlay, self, nullptr, {kEffect});
  EXPECT_EQ(Voices(first, kEffect).size(), 1u) << "the second play restarts the effect";
  for (int32_t k = 0; k < 3; ++k) Script(tdl_Script_SoundPlayPitched, self, nullptr, {kEffect, 1.5});
  std::vector<const AudioVoice*> voices = Voices(first, kEffect);
  // One voice from the restarted effect and three pitched ones make four.
  ASSERT_EQ(voices.size(), 4u) << "each pitched play adds a voice";
  int32_t pitched = 0;
  // 1.5 is exact in single precision, so a plain equality is enough.
  for (const AudioVoice* v : voices) pitched += v->pitch == 1.5f;
  EXPECT_EQ(pitched, 3);
  // One stop ends the plain voice and the pitched ones together.
  Script(tdl_Script_SoundStop, self, nullptr, {kEffect});
  EXPECT_TRUE(Voices(first, kEffect).empty());
  Script(tdl_Script_SoundLoop, self, nullptr, {kEffect});
  voices = Voices(first, kEffect);
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0]->loop, 1);
  Script(tdl_Script_SoundStopAll, self, nullptr);
  EXPECT_TRUE(Voices(first, kEffect).empty());
  Script(tdl_Script_MusicGain, self, nullptr, {0.2, 10});
  EXPECT_FALSE(Audio_MusicIsPlaying()) << "no music, no gain change";
}

}  // namespace
