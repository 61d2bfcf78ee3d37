// The Ogg streaming threads over the counting device: channels, commands,
// refills, loops, ends, pauses and the shut-down.
#include <gtest/gtest.h>

#include "AudioFixture.h"
#include "TestUtil.h"
#include "Runner/CommandLine.h"
#include "Sound/Audio_State.h"

namespace {

// Drives Ogg streaming through the audio API against a fake device and checks which sources,
// buffers and threads end up in use. SetUp makes two half-second tones, one mono and one stereo,
// which tests hand over as in-memory streams or write out as files. Plays and stops are requested
// on the test's thread while streaming threads fill the buffers, so results are mostly polled for
// through WaitQueued or TickUntil. Checks made straight after a call, without a wait, pin down
// what the call itself must have done.
class StreamTest : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    tone_ = audiotest::MakeOgg(dir_, "tone", 0.5, 1000, 1);
    low_ = audiotest::MakeOgg(dir_, "low", 0.5, 200, 2);
    ASSERT_FALSE(tone_.empty() || low_.empty()) << "sox and oggenc are needed";
  }
  // Waits until the source has this many buffers queued and is playing or paused.
  bool WaitQueued(uint32_t src, size_t n) {
    // Both conditions are tested on one snapshot of the source. The count must match exactly, and
    // a source that has its buffers but has not started yet keeps the wait going.
    return TickUntil([&] {
      FakeAudioDevice::Source s = fake_.GetSource(src);
      return s.queued.size() == n && (s.state == al::kPlaying || s.state == al::kPaused);
    });
  }

  testutil::TempDir dir_;
  std::string tone_, low_;
};

// Sources are dealt out to four threads by index modulo 4: the music source 127 gives 127 % 4 = 3.
// Changing the channel count drops thread 3's use. After that, five plays occupy sources 0 to 4,
// and source 4 falls to thread 0 again.
TEST_F(StreamTest, TheMusicSourceBelongsToThreadThree) {
  Start();
  int32_t s = AddMemoryStream(tone_);
  Audio_PlayMusic(s, 1);
  COggAudio& ogg = Audio_State().ogg;
  for (int t = 0; t < 3; ++t) EXPECT_FALSE(ogg.ThreadCreated(t)) << t;
  EXPECT_TRUE(ogg.ThreadCreated(3));
  EXPECT_TRUE(WaitQueued(Audio_SourceName(127), 2));
  EXPECT_TRUE(Audio_MusicIsPlaying());
  // Source 4 is thread 0's second channel.
  Audio_SetChannelCount(8);
  EXPECT_FALSE(ogg.ThreadCreated(3));
  for (int i = 0; i < 5; ++i) Audio_PlaySimpleSound(s, 1, 1);
  EXPECT_TRUE(ogg.ThreadCreated(0));
  EXPECT_TRUE(WaitQueued(Audio_SourceName(4), 2));
}

// The streaming threads are parked at the start: a first play, in a frame,
// makes none, and the stream plays all the same.
TEST_F(StreamTest, AFirstStreamMakesNoThreadInItsFrame) {
  Start();
  int32_t s = AddMemoryStream(tone_);
  // Counted after Start, so the parked threads are already included. ThreadCreated(3) still turns
  // true below, so it reports a thread taken into use, not a new system thread.
  const int before = testutil::ThreadCount();
  Audio_PlayMusic(s, 1);
  int32_t id = Audio_PlaySimpleSound(s, 1, 1);
  EXPECT_EQ(testutil::ThreadCount(), before) << "the plays made threads";
  EXPECT_TRUE(Audio_State().ogg.ThreadCreated(3));
  EXPECT_TRUE(WaitQueued(Audio_SourceName(127), 2));
  EXPECT_TRUE(WaitQueued(SourceOfVoice(id), 2));
}

TEST_F(StreamTest, AShortLoopRewindsInsideOneFill) {
  Start();
  // 0.1 s x 44100 samples x 2 bytes = 8820. One fill of 32768 bytes therefore holds three whole
  // passes and part of a fourth, and the rewind has to happen in the middle of a fill.
  std::string short_loop = audiotest::MakeOgg(dir_, "short", 0.1, 1000, 1);  // 8820 bytes of PCM
  int32_t s = AddMemoryStream(short_loop);
  int32_t id = Audio_PlaySimpleSound(s, 1, 1);
  uint32_t src = SourceOfVoice(id);
  ASSERT_TRUE(WaitQueued(src, 2));
  FakeAudioDevice::Buffer first = fake_.GetBuffer(fake_.GetSource(src).queued[0]);
  ASSERT_EQ(first.size, 32768);
  EXPECT_EQ(first.format, al::kFormatMono16);
  int worst = 0;
  // Compares each 16-bit sample with the one a full loop later; a gap or a repeated piece at the
  // seam would shift the tone and give large differences. The last i is 23946, whose partner ends
  // at byte 32767, the final byte of the buffer.
  for (int i = 0; i + 8820 < 32768; i += 2) {
    int a = static_cast<int16_t>(first.data[i] | (first.data[i + 1] << 8));
    int b = static_cast<int16_t>(first.data[i + 8820] | (first.data[i + 8821] << 8));
    worst = std::max(worst, std::abs(a - b));
  }
  EXPECT_LE(worst, 2);
}

TEST_F(StreamTest, StopThenPlayInOneFrameStartsTheNewSound) {
  Start();
  int32_t a = AddMemoryStream(tone_);
  int32_t b = AddMemoryStream(low_);
  int32_t first = Audio_PlaySimpleSound(a, 1, 1);
  uint32_t src = SourceOfVoice(first);
  ASSERT_TRUE(WaitQueued(src, 2));
  // No tick runs between the stop and the next play, so the old stream has had no frame in which
  // to finish.
  Audio_StopSoundOrVoice(first);
  int32_t second = Audio_PlaySimpleSound(b, 1, 0);
  // The stopping stream's voice is taken over by the new stream.
  ASSERT_NE(Audio_FindVoice(second), nullptr);
  EXPECT_EQ(SourceOfVoice(second), src);
  EXPECT_EQ(Audio_FindVoice(first), nullptr);
  EXPECT_TRUE(TickUntil([&] {
    FakeAudioDevice::Source s = fake_.GetSource(src);
    // The old tone is mono and the new one stereo, so the format of the first queued buffer tells
    // whose data the source holds.
    return !s.queued.empty() && fake_.GetBuffer(s.queued[0]).format == al::kFormatStereo16 &&
           s.state == al::kPlaying;
  }));
  // Further ticks give a late effect of the first stop the chance to show; it must not end the
  // stream that took over the voice.
  for (int i = 0; i < 5; ++i) Audio_Tick();
  EXPECT_TRUE(Audio_IsPlaying(second));
  EXPECT_TRUE(Audio_State().ogg.ChannelActive(0));
}

TEST_F(StreamTest, AStreamThatEndsFreesItsVoice) {
  Start();
  int32_t s = AddMemoryStream(tone_);
  // Not looped, so the stream can run out of data and release its voice.
  int32_t id = Audio_PlaySimpleSound(s, 1, 0);
  uint32_t src = SourceOfVoice(id);
  ASSERT_TRUE(WaitQueued(src, 2));
  // Play out whatever is queued until the stream has drained.
  EXPECT_TRUE(TickUntil([&] {
    // Repeated on each pass, because a buffer may be queued after an earlier one was played out.
    fake_.PlayOut(src, true);
    return !Audio_IsPlaying(id);
  }));
  EXPECT_FALSE(Audio_State().ogg.ChannelActive(0));
  EXPECT_TRUE(fake_.GetSource(src).queued.empty());
  // 0.5 s of 16-bit mono is 44100 bytes: one full fill and a short second.
  EXPECT_EQ(fake_.Count("BufferData"), 2);
}

TEST_F(StreamTest, APauseBeforeTheStreamStartsKeepsItSilent) {
  Start();
  int32_t s = AddMemoryStream(tone_);
  int32_t id = Audio_PlaySimpleSound(s, 1, 1);
  // Paused before any tick, so the request has to be remembered until the stream's source is
  // started.
  Audio_PauseSoundOrVoice(id);
  uint32_t src = SourceOfVoice(id);
  // The stream's thread queues, starts and pauses in one pass; wait for the pass
  // to end rather than for its first step.
  ASSERT_TRUE(TickUntil([&] {
    FakeAudioDevice::Source st = fake_.GetSource(src);
    return st.queued.size() == 2 && st.state == al::kPaused;
  }));
  Audio_ResumeSoundOrVoice(id);
  // Checked without a wait: the resume acts on the source within the call.
  EXPECT_EQ(fake_.GetSource(src).state, al::kPlaying);
}

TEST_F(StreamTest, FilesBesideTheProgram) {
  Runner_SetGameFile(dir_.File("data.win"));
  testutil::WriteFile(dir_.File("music.ogg"), tone_);
  testutil::WriteFile(dir_.File("notogg.ogg"), std::string(3000, 'z'));
  Start();
  // These sounds carry a name but no bytes, so their data has to come from a file in the folder of
  // the game file set above.
  auto add = [&](const char* name) {
    auto s = std::make_unique<AudioSound>();
    s->name = name;
    s->streamed_from_file = 1;
    s->compressed = 1;
    return Audio_AddSound(std::move(s));
  };
  int32_t missing = add("missing.ogg");
  int32_t outside = add("../music.ogg");
  int32_t music = add("music.ogg");
  int32_t bad = add("notogg.ogg");
  EXPECT_EQ(Audio_FindVoice(Audio_PlaySimpleSound(missing, 1, 0)), nullptr);
  EXPECT_NE(log_.find("COggAudio::PlaySound- could not find audio file for sound missing.ogg\n"), std::string::npos);
  EXPECT_EQ(Audio_FindVoice(Audio_PlaySimpleSound(outside, 1, 0)), nullptr);
  // The file exists, so the play succeeds and gets a voice. Its contents are not Ogg, which shows
  // up later when the stream is opened; the voice is then freed and the error logged, hence the
  // two waits.
  int32_t id = Audio_PlaySimpleSound(bad, 1, 0);
  ASSERT_NE(Audio_FindVoice(id), nullptr);
  EXPECT_TRUE(TickUntil([&] { return Audio_FindVoice(id) == nullptr; }));
  EXPECT_TRUE(TickUntil([&] { return log_.find("ov_open error") != std::string::npos; }));
  EXPECT_NE(log_.find("): ov_open error"), std::string::npos);
  Audio_PlayMusic(music, 1);
  EXPECT_EQ(Audio_GetSound(music)->path, dir_.File("music.ogg"));
  EXPECT_TRUE(WaitQueued(Audio_SourceName(127), 2));
}

TEST_F(StreamTest, APlainMusicWaitsForTheStreamedMusicToEnd) {
  Start();
  int32_t stream = AddMemoryStream(tone_);
  int32_t plain = AddPlainSound();
  Audio_PlayMusic(stream, 1);
  uint32_t src = Audio_SourceName(127);
  ASSERT_TRUE(WaitQueued(src, 2));
  Audio_PlayMusic(plain, 0);
  // The request returns with the old stream still on the music voice; the switch happens during
  // later ticks. The plain sound then plays from its own buffer on the same source.
  EXPECT_EQ(Audio_MusicVoice()->sound_index, stream);
  EXPECT_TRUE(TickUntil([&] { return Audio_MusicVoice()->sound_index == plain; }));
  EXPECT_TRUE(Audio_MusicVoice()->active);
  EXPECT_EQ(fake_.SourceInt(src, al::kBuffer), static_cast<int32_t>(Audio_GetSound(plain)->buffer));
  EXPECT_EQ(fake_.GetSource(src).state, al::kPlaying);
}

TEST_F(StreamTest, ShutDownFreesEverySourceAndBufferBeforeTheDevice) {
  Start();
  int32_t stream = AddMemoryStream(tone_);
  int32_t plain = AddPlainSound();
  Audio_PlayMusic(stream, 1);
  // Even turns play the plain sound and odd turns the stream, giving three of each beside the
  // music, so the shut-down has both kinds of buffer to free.
  for (int i = 0; i < 6; ++i) Audio_PlaySimpleSound(i % 2 ? stream : plain, 1, 1);
  ASSERT_TRUE(WaitQueued(Audio_SourceName(127), 2));
  EXPECT_TRUE(Sound_QuitHardware());
  EXPECT_EQ(fake_.LiveSources(), 0);
  EXPECT_EQ(fake_.LiveBuffers(), 0);
  EXPECT_EQ(fake_.Count("Close"), 1);
  EXPECT_FALSE(Audio_Enabled());
  // After the end the tick does nothing.
  int32_t calls = fake_.TotalCalls();
  Sound_Tick();
  EXPECT_EQ(fake_.TotalCalls(), calls);
}

}  // namespace
