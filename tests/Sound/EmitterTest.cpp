// Emitters, positional plays, the listener, master gain and falloff models.
#include <gtest/gtest.h>

#include "AudioFixture.h"

namespace {

using EmitterTest = AudioFixture;

// Checks what reaches the fake device's sources and listener when emitters, sounds and global
// settings change. Each test starts the device first, plays a sound, and uses the voice number to
// find the OpenAL source behind it. The timing differs by setting: emitter and listener positions
// wait for Audio_Tick, while falloff, pitch and master gain go out at once. Audio_Tick also drops
// voices whose source has stopped.
TEST_F(EmitterTest, FreedNumbersAreReusedWithTheirSettings) {
  Start();
  int32_t e = Audio_CreateEmitter();
  EXPECT_EQ(e, 0);
  Audio_SetEmitterPosition(e, 10, 20, 30);
  Audio_FreeEmitter(e);
  EXPECT_FALSE(Audio_EmitterExists(e));
  EXPECT_EQ(Audio_CreateEmitter(), 0);
  // Freeing leaves the old position in place, so whoever creates an emitter must set what it needs
  // and not count on defaults.
  EXPECT_FLOAT_EQ(Audio_GetEmitter(0)->x, 10);
  EXPECT_FLOAT_EQ(Audio_GetEmitter(0)->z, 30);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
  EXPECT_EQ(Audio_EmitterSlots(), 8);
  // Numbers 0 to 7 fill the first eight slots, and the ninth emitter makes the table grow to 16.
  EXPECT_EQ(Audio_CreateEmitter(), 8);
  EXPECT_EQ(Audio_EmitterSlots(), 16);
  Audio_FreeEmitter(3);
  // The freed 3 is taken before the unused slots 9 to 15.
  EXPECT_EQ(Audio_CreateEmitter(), 3);
}

TEST_F(EmitterTest, PlaysOnFreedOrMissingEmitters) {
  Start();
  int32_t s = AddPlainSound();
  int32_t e = Audio_CreateEmitter();
  Audio_FreeEmitter(e);
  // A freed emitter logs a message and gives -1; numbers outside the table give -1 without one.
  EXPECT_EQ(Audio_PlaySound(e, s, 0, 1), -1);
  EXPECT_NE(log_.find("Audio_PlaySound Attempting to play sound on inactive emitter 0\n"), std::string::npos);
  log_.clear();
  EXPECT_EQ(Audio_PlaySound(50, s, 0, 1), -1);
  EXPECT_EQ(Audio_PlaySound(-1, s, 0, 1), -1);
  EXPECT_EQ(log_, "");
  e = Audio_CreateEmitter();
  // A live emitter with an unknown sound gives 0 and not -1, so callers cannot test for -1 alone.
  EXPECT_EQ(Audio_PlaySound(e, 42, 0, 1), 0);
}

TEST_F(EmitterTest, EmitterVoicesMoveAtTheNextTickAndFalloffAtOnce) {
  Start();
  int32_t s = AddPlainSound(4410, al::kFormatMono16, 0.5f);
  int32_t e = Audio_CreateEmitter();
  Audio_SetEmitterPosition(e, 100, 0, 0);
  Audio_SetEmitterGain(e, 0.5f);
  int32_t id = Audio_PlaySound(e, s, 1, 1);
  uint32_t src = SourceOfVoice(id);
  ASSERT_NE(src, 0u);
  EXPECT_EQ(fake_.SourceInt(src, al::kSourceRelative), 0);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kPosition), 100);
  // The sound's gain times the emitter's: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kGain), 0.25f);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kReferenceDistance), 100);
  Audio_SetEmitterPosition(e, -40, 0, 0);
  // The setter only stores the position; the source keeps the old one until the tick.
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kPosition), 100);
  Audio_Tick();
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kPosition), -40);
  Audio_SetEmitterFalloff(e, 20, 500, 2);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kReferenceDistance), 20);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kMaxDistance), 500);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kRolloffFactor), 2);
  // Negative gains and pitches are ignored.
  Audio_SetEmitterGain(e, -1);
  Audio_SetEmitterPitch(e, -1);
  EXPECT_FLOAT_EQ(Audio_GetEmitter(e)->gain, 0.5f);
  EXPECT_FLOAT_EQ(Audio_GetEmitter(e)->pitch, 1.0f);
  // A voice that ended leaves the emitter at the tick.
  fake_.SetSourceState(src, al::kStopped);
  Audio_Tick();
  EXPECT_EQ(Audio_FindVoice(id), nullptr);
  // The emitter holds pointers to its voices, so the tick has to clear this one along with the
  // voice.
  EXPECT_EQ(Audio_GetEmitter(e)->voices[0], nullptr);
}

TEST_F(EmitterTest, PitchMultipliesTheSoundsPitch) {
  Start();
  int32_t s = AddPlainSound();
  Audio_SetSoundPitch(s, 1.5f);
  int32_t e = Audio_CreateEmitter();
  int32_t id = Audio_PlaySound(e, s, 1, 1);
  Audio_SetEmitterPitch(e, 2);
  // 1.5 for the sound times 2 for the emitter; the change reaches a playing voice without a tick.
  EXPECT_FLOAT_EQ(fake_.SourceFloat(SourceOfVoice(id), al::kPitch), 3.0f);
}

TEST_F(EmitterTest, FreeingStopsItsVoicesOnly) {
  Start();
  int32_t s = AddPlainSound();
  int32_t a = Audio_CreateEmitter(), b = Audio_CreateEmitter();
  // All three voices play the same sound, so stopping by sound instead of by emitter would silence
  // on_b too.
  int32_t on_a = Audio_PlaySound(a, s, 1, 1);
  int32_t on_a2 = Audio_PlaySound(a, s, 1, 1);
  int32_t on_b = Audio_PlaySound(b, s, 1, 1);
  Audio_FreeEmitter(a);
  EXPECT_FALSE(Audio_IsPlaying(on_a));
  EXPECT_FALSE(Audio_IsPlaying(on_a2));
  EXPECT_TRUE(Audio_IsPlaying(on_b));
}

TEST_F(EmitterTest, ASimplePlayKeepsThePositionalDistances) {
  Start();
  int32_t s = AddPlainSound();
  int32_t at = Audio_PlaySoundAt(s, 5, 6, 7, 33, 444, 3, 0, 1);
  uint32_t src = SourceOfVoice(at);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kPosition), 5);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kMaxDistance), 444);
  Audio_StopSoundOrVoice(at);
  int32_t simple = Audio_PlaySimpleSound(s, 1, 0);
  // The second play must land on the same source, or the checks below would say nothing about
  // values left over from the first. The reference distance 33 and rolloff 3 stay, while the
  // maximum distance, position and relative flag are set anew.
  ASSERT_EQ(SourceOfVoice(simple), src);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kReferenceDistance), 33);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kRolloffFactor), 3);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kMaxDistance), 100000);
  EXPECT_EQ(fake_.SourceInt(src, al::kSourceRelative), 1);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kPosition), 0);
}

TEST_F(EmitterTest, FalloffModelsAndMasterGain) {
  Start();
  const int32_t models[] = {al::kNone,           al::kInverseDistance,       al::kInverseDistanceClamped,
                            al::kLinearDistance, al::kLinearDistanceClamped, al::kExponentDistance,
                            al::kExponentDistanceClamped};
  for (int32_t m = 0; m < 7; ++m) {
    Audio_SetFalloffModel(m);
    EXPECT_EQ(fake_.Model(), models[m]) << m;
  }
  Audio_SetFalloffModel(7);
  // An unknown model is logged and the last valid one stays in force.
  EXPECT_EQ(fake_.Model(), al::kExponentDistanceClamped);
  EXPECT_NE(log_.find("Attempting to set audio falloff to unknown model\n"), std::string::npos);
  Audio_SetMasterGain(-2);
  // A negative master gain becomes 0, unlike an emitter's negative gain, which is ignored.
  EXPECT_EQ(fake_.Listener(al::kGain), std::vector<float>{0.0f});
  Audio_SetMasterGain(0.7f);
  EXPECT_EQ(fake_.Listener(al::kGain), std::vector<float>{0.7f});
  Audio_SetListenerPosition(1, 2, 3);
  Audio_SetListenerOrientation(0, 0, 1000, 0, -1, 0);
  EXPECT_TRUE(fake_.Listener(al::kPosition).empty());  // sent at the tick
  Audio_Tick();
  EXPECT_EQ(fake_.Listener(al::kPosition), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(fake_.Listener(al::kOrientation), (std::vector<float>{0, 0, 1000, 0, -1, 0}));
}

}  // namespace
