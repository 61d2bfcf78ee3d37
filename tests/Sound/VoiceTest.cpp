// Voice allocation, ids, stopping, fades and music over the counting device.
#include <gtest/gtest.h>

#include "AudioFixture.h"
#include "Sound/Audio_State.h"

namespace {

using VoiceTest = AudioFixture;

// Checks how voices are given out, stolen, stopped, paused and faded, and what the queries answer,
// using a fake device whose source states can be set by hand. The API takes one number for both
// kinds of target: small values are sound indices, while voice ids count up from 200001. The music
// voice holds 200000 but does not answer to that id, so neither the query nor the gain change
// below reaches it. Most tests call Start first, add sounds, play them, and then compare the voice
// list with the state of the fake's sources.
TEST_F(VoiceTest, IdsStartAfterTheMusicVoiceAndKeepIncreasing) {
  Start();
  int32_t s = AddPlainSound();
  EXPECT_EQ(Audio_PlaySimpleSound(s, 1, 0), 200001);
  EXPECT_EQ(Audio_PlaySimpleSound(s, 1, 0), 200002);
  Audio_StopSoundOrVoice(200001);
  // A freed voice is reused, but its id never comes back.
  EXPECT_EQ(Audio_PlaySimpleSound(s, 1, 0), 200003);
  EXPECT_EQ(Audio_MusicVoice()->id, 200000);
  Audio_PlayMusic(s, 1);
  EXPECT_TRUE(Audio_MusicIsPlaying());
  EXPECT_FALSE(Audio_IsPlaying(200000));
  Audio_SetSoundGain(200000, 0.25f, 0);
  EXPECT_FLOAT_EQ(Audio_MusicVoice()->gain, 1.0f);
}

// The source receives the sound's own gain and pitch, since the new voice adds no change of its
// own. Without an emitter the source is set relative to the listener. The play can then be queried
// by its voice id or by the sound's index.
TEST_F(VoiceTest, SimplePlaySetsTheSourceAndStartsIt) {
  Start();
  int32_t s = AddPlainSound(4410, al::kFormatMono16, 0.75f);
  Audio_SetSoundPitch(s, 1.5f);
  int32_t id = Audio_PlaySimpleSound(s, 1, 1);
  uint32_t src = SourceOfVoice(id);
  ASSERT_NE(src, 0u);
  EXPECT_EQ(fake_.SourceInt(src, al::kBuffer), static_cast<int32_t>(Audio_GetSound(s)->buffer));
  EXPECT_EQ(fake_.SourceInt(src, al::kLooping), 1);
  EXPECT_EQ(fake_.SourceInt(src, al::kSourceRelative), 1);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kGain), 0.75f);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kPitch), 1.5f);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(src, al::kMaxDistance), 100000.0f);
  EXPECT_EQ(fake_.GetSource(src).state, al::kPlaying);
  EXPECT_TRUE(Audio_IsPlaying(id));
  EXPECT_TRUE(Audio_IsPlaying(s));
}

TEST_F(VoiceTest, FullListStealsOnlyForAHigherPriority) {
  Start();
  int32_t s = AddPlainSound();
  // The default 128 sources leave 127 voices beside the music, so this loop fills the list with
  // ids 200001 to 200127.
  for (int i = 0; i < 127; ++i) ASSERT_EQ(Audio_PlaySimpleSound(s, 5, 1), 200001 + i);
  EXPECT_EQ(Audio_Voices().size(), 127u);
  EXPECT_EQ(Audio_PlaySimpleSound(s, 5, 0), -1);
  int32_t stops = fake_.Count("SourceStop");
  int32_t id = Audio_PlaySimpleSound(s, 6, 0);
  // The refused request used up no id: the last one given was 200127, and the next successful play
  // gets 200128.
  EXPECT_EQ(id, 200128);
  EXPECT_EQ(fake_.Count("SourceStop"), stops + 1);
  EXPECT_EQ(Audio_FindVoice(id)->source_index, 0);
  EXPECT_EQ(Audio_FindVoice(200001), nullptr);
  // The stolen voice now holds priority 6; the next victim is the second voice.
  EXPECT_EQ(Audio_FindVoice(Audio_PlaySimpleSound(s, 6, 0))->source_index, 1);
}

TEST_F(VoiceTest, StealPicksTheLowestPriorityFirstInList) {
  Start();
  Audio_SetChannelCount(5);  // four voices
  int32_t s = AddPlainSound();
  // A request at 2 takes source 1, the first of the two voices at 1, and raises it to 2. The next
  // takes source 3. The priorities are then 3, 2, 2, 2, and a third request at 2 finds nothing
  // lower and gets -1.
  const float prios[] = {3, 1, 2, 1};
  for (float p : prios) Audio_PlaySimpleSound(s, p, 1);
  EXPECT_EQ(Audio_FindVoice(Audio_PlaySimpleSound(s, 2, 0))->source_index, 1);
  EXPECT_EQ(Audio_FindVoice(Audio_PlaySimpleSound(s, 2, 0))->source_index, 3);
  EXPECT_EQ(Audio_PlaySimpleSound(s, 2, 0), -1);
}

TEST_F(VoiceTest, FinishedPlainVoicesAreTakenBeforeNewOnes) {
  Start();
  int32_t s = AddPlainSound();
  int32_t a = Audio_PlaySimpleSound(s, 1, 0);
  Audio_PlaySimpleSound(s, 1, 0);
  // No tick follows, so the allocation itself must notice that the source has stopped. The list
  // stays at two voices because the first is reused.
  fake_.SetSourceState(SourceOfVoice(a), al::kStopped);
  int32_t c = Audio_PlaySimpleSound(s, 1, 0);
  EXPECT_EQ(Audio_FindVoice(c)->source_index, 0);
  EXPECT_EQ(Audio_Voices().size(), 2u);
}

// Allocation over hand-set voice states: which voice a plain or a streamed
// request gets when every voice is busy.
TEST_F(VoiceTest, AllocationOverVoiceStates) {
  // The first three values describe the one voice that exists, the request fields describe who
  // asks for it, and expect_taken says whether the request gets it.
  struct Case {
    const char* name;
    uint8_t streamed, stop_requested;
    float priority;
    bool request_stream;
    float request_priority;
    bool expect_taken;
  };
  // A stream that is already stopping goes to a streamed request whatever the priorities, here 1
  // against 9. Otherwise the request must be of the same kind and strictly higher: 5 against 5
  // fails, 5 against 4 succeeds.
  const Case cases[] = {
      {"stream takes a stopping stream", 1, 1, 9, true, 1, true},
      {"plain never takes a stopping stream", 1, 1, 9, false, 1, false},
      {"plain never steals a stream", 1, 0, 1, false, 9, false},
      {"stream steals a lower stream", 1, 0, 1, true, 9, true},
      {"equal priority is not stolen", 0, 0, 5, false, 5, false},
      {"plain steals a lower plain", 0, 0, 4, false, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh system with the fake device set again, so no voice or sound
    // carries over from the case before.
    Sound_Reset();
    AudioDevice_Set(&fake_);
    Start();
    Audio_SetChannelCount(2);  // one voice
    int32_t plain = AddPlainSound();
    int32_t stream = AddMemoryStream("not used");
    AudioVoice* only = Audio_AllocateVoice(1, plain);
    ASSERT_NE(only, nullptr);
    // The voice is filled in by hand instead of being played, which allows combinations such as a
    // stopping stream without a streaming thread taking part.
    Audio_FillVoice(only, plain, c.priority, 0);
    only->active = 1;
    only->streamed = c.streamed;
    only->stop_requested = c.stop_requested;
    fake_.SetSourceState(Audio_SourceName(0), al::kPlaying);
    if (!c.streamed) fake_.SourcePlay(Audio_SourceName(0));
    AudioVoice* got = Audio_AllocateVoice(c.request_priority, c.request_stream ? stream : plain);
    EXPECT_EQ(got != nullptr, c.expect_taken);
    // Cleared before the next reset, so that the hand-made stream is not taken for a running one.
    only->active = 0;  // no stream was really started
  }
}

TEST_F(VoiceTest, StopBySoundLeavesTheMusicPlaying) {
  Start();
  int32_t s = AddPlainSound();
  int32_t other = AddPlainSound();
  int32_t a = Audio_PlaySimpleSound(s, 1, 1);
  int32_t b = Audio_PlaySimpleSound(s, 1, 1);
  int32_t c = Audio_PlaySimpleSound(other, 1, 1);
  Audio_PlayMusic(s, 1);
  // Given a sound index, the stop reaches both voices playing that sound but passes over the music
  // voice, although it plays the same sound.
  Audio_StopSoundOrVoice(s);
  EXPECT_FALSE(Audio_IsPlaying(a));
  EXPECT_FALSE(Audio_IsPlaying(b));
  EXPECT_TRUE(Audio_IsPlaying(c));
  EXPECT_TRUE(Audio_MusicIsPlaying());
  // The sound still counts as playing through the music.
  EXPECT_TRUE(Audio_IsPlaying(s));
}

TEST_F(VoiceTest, PauseAndResumeFollowTheSourceState) {
  Start();
  int32_t s = AddPlainSound();
  int32_t id = Audio_PlaySimpleSound(s, 1, 1);
  Audio_PauseSoundOrVoice(id);
  EXPECT_TRUE(Audio_IsPaused(id));
  EXPECT_TRUE(Audio_IsPlaying(id));  // paused counts as playing
  int32_t pauses = fake_.Count("SourcePause");
  Audio_PauseAll();  // already paused: no second pause
  EXPECT_EQ(fake_.Count("SourcePause"), pauses);
  // Resuming by sound index reaches the voice that was paused by its id.
  Audio_ResumeSoundOrVoice(s);
  EXPECT_FALSE(Audio_IsPaused(id));
  EXPECT_EQ(fake_.GetSource(SourceOfVoice(id)).state, al::kPlaying);
}

TEST_F(VoiceTest, FadeLengthsInFrames) {
  struct Case {
    int32_t speed, time_ms, frames;
  };
  // The frame time is 1000 / speed in whole milliseconds, at least 1, and the length is time /
  // frame time, at least 1. Speed 60 gives 16 ms, so 1000 ms is 62 frames; speed 30 gives 33 ms,
  // so 10 ms is raised from 0 to 1. Speed 2000 would give 0 ms and uses 1. Speed 0 gives the same
  // 3 frames for 100 ms as speed 30.
  const Case cases[] = {{60, 1000, 62}, {30, 10, 1}, {30, 1000, 30}, {1000, 5, 5}, {2000, 5, 5}, {0, 100, 3}};
  // Static, so the lambda can read it without a capture and it outlives the test that registers
  // the lambda.
  static int32_t speed = 30;
  Audio_SetRoomSpeedSource([] { return speed; });
  for (const Case& c : cases) {
    speed = c.speed;
    EXPECT_EQ(Audio_TimeToFrames(c.time_ms), c.frames) << "speed " << c.speed << " time " << c.time_ms;
  }
}

TEST_F(VoiceTest, VoiceFadeStepsEachTickAndReachesTheSource) {
  Start();
  static int32_t speed = 60;
  Audio_SetRoomSpeedSource([] { return speed; });
  int32_t s = AddPlainSound(4410, al::kFormatMono16, 0.5f);
  int32_t id = Audio_PlaySimpleSound(s, 1, 1);
  Audio_SetSoundGain(id, 0.0f, 1000);  // 62 frames
  AudioVoice* v = Audio_FindVoice(id);
  EXPECT_EQ(v->gain_frames, 62);
  // Half of the 62 steps from 1 to 0 leave the voice at 0.5; times the sound's gain of 0.5, the
  // source gets 0.25.
  for (int i = 0; i < 31; ++i) Audio_Tick();
  EXPECT_NEAR(v->gain, 0.5f, 1e-4);
  EXPECT_NEAR(fake_.SourceFloat(SourceOfVoice(id), al::kGain), 0.25f, 1e-4);  // voice x sound
  // 71 ticks in all, more than the 62 needed, so this also checks that the fade stops at its end
  // and does not run below zero.
  for (int i = 0; i < 40; ++i) Audio_Tick();
  EXPECT_NEAR(v->gain, 0.0f, 1e-5);  // 62 float steps, not snapped
  EXPECT_EQ(v->gain_frames, 0);
  // A zero time sets the gain at once; the source follows at the tick.
  Audio_SetSoundGain(id, 0.8f, 0);
  EXPECT_FLOAT_EQ(v->gain, 0.8f);
  Audio_Tick();
  // 0.8 for the voice x 0.5 for the sound.
  EXPECT_NEAR(fake_.SourceFloat(SourceOfVoice(id), al::kGain), 0.4f, 1e-6);
  // A sound's fade is clamped to [0, 1].
  Audio_SetSoundGain(s, 3.0f, 100);
  // 100 ms at 16 ms a frame is 6 frames, so ten ticks are enough to finish the fade.
  for (int i = 0; i < 10; ++i) Audio_Tick();
  EXPECT_FLOAT_EQ(Audio_GetSoundGain(s), 1.0f);
}

TEST_F(VoiceTest, UnknownSoundsAndOffStateAnswers) {
  Start();
  // An unknown sound answers 0 and logs an error, whereas a known sound answers -1 when the system
  // is off, as checked further down.
  EXPECT_EQ(Audio_PlaySimpleSound(7, 1, 0), 0);
  EXPECT_NE(log_.find("Error: no sound exists for soundid 7\n"), std::string::npos);
  Audio_PlayMusic(-3, 0);
  EXPECT_NE(log_.find("Error: no sound exists for soundid -3\n"), std::string::npos);
  EXPECT_FALSE(Audio_MusicVoice()->active);
  Sound_Reset();
  AudioDevice_Set(&fake_);
  // Not wanted by the container: the system stays off.
  Sound_InitHardware();
  int32_t s = AddPlainSound();
  EXPECT_FALSE(Audio_Enabled());
  EXPECT_EQ(Audio_PlaySimpleSound(s, 1, 0), -1);
  EXPECT_EQ(Audio_PlaySound(0, s, 0, 1), -1);
  EXPECT_EQ(Audio_CreateEmitter(), -1);
  EXPECT_FALSE(Audio_IsPlaying(s));
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(s), -1.0f);
  // The sound list does not depend on the device: a sound added while the system is off still
  // exists, though it cannot be played or measured.
  EXPECT_TRUE(Audio_Exists(s));
}

TEST_F(VoiceTest, ChannelCountRebuildsTheSources) {
  Start();
  EXPECT_EQ(Audio_SourceCount(), 128);
  EXPECT_EQ(fake_.LiveSources(), 128);
  int32_t s = AddPlainSound();
  int32_t id = Audio_PlaySimpleSound(s, 1, 1);
  // A count of 1 is raised to 2, since one source is kept for the music and at least one voice is
  // needed. The sources are made anew, which ends the voice that was playing.
  Audio_SetChannelCount(1);
  EXPECT_EQ(Audio_SourceCount(), 2);
  EXPECT_EQ(fake_.LiveSources(), 2);
  EXPECT_FALSE(Audio_IsPlaying(id));
  EXPECT_NE(log_.find("Audio setting channel count to 2\n"), std::string::npos);
  int32_t gens = fake_.Count("GenSources");
  Audio_SetChannelCount(2);
  // Asking for the count already in force makes no new sources.
  EXPECT_EQ(fake_.Count("GenSources"), gens);
  // One voice and the music source.
  EXPECT_NE(Audio_PlaySimpleSound(s, 1, 1), -1);
  EXPECT_EQ(Audio_PlaySimpleSound(s, 1, 1), -1);
  // The music has its own source, so it starts even though the only voice is busy.
  Audio_PlayMusic(s, 0);
  EXPECT_TRUE(Audio_MusicIsPlaying());
}

TEST_F(VoiceTest, LengthsOfSounds) {
  Start();
  // At 44100 samples a second, stereo 16-bit takes 176400 bytes for one second and mono takes
  // 88200, so both sounds last 1 s.
  int32_t stereo = AddPlainSound(176400, al::kFormatStereo16);
  int32_t mono = AddPlainSound(88200, al::kFormatMono16);
  int32_t stream = AddMemoryStream("x");
  int32_t id = Audio_PlaySimpleSound(mono, 1, 1);
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(stereo), 1.0f);
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(mono), 1.0f);
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(id), 1.0f);
  // A stream has no buffer of its own to measure and answers 0, which differs from the -1 given
  // for an unknown sound or voice id.
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(stream), 0.0f);
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(99), -1.0f);
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(299999), -1.0f);
  // A sound whose buffer did not load has no length.
  auto none = std::make_unique<AudioSound>();
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(Audio_AddSound(std::move(none))), -1.0f);
}

TEST_F(VoiceTest, FindMatchesTheNameUpToTheExtension) {
  Start();
  const char* names[] = {"sndBolt.wav", "snd.ogg", "sndBoltLong.wav"};
  for (const char* n : names) {
    auto s = std::make_unique<AudioSound>();
    s->name = n;
    Audio_AddSound(std::move(s));
  }
  struct Case {
    const char* query;
    int32_t index;
  };
  // The whole name before the extension must match: "snd" finds index 1 and not the earlier
  // "sndBolt.wav", while "sndB" is a mere prefix and finds nothing. A query that includes the
  // extension fails too.
  const Case cases[] = {{"sndBolt", 0}, {"snd", 1}, {"sndBoltLong", 2}, {"sndB", -1}, {"sndBolt.wav", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(Audio_Find(c.query), c.index) << c.query;
  EXPECT_EQ(Audio_GetType(0), 0);
  EXPECT_EQ(Audio_GetType(9), -1);
}

}  // namespace
