// The legacy sound system over the counting device: records and their kinds,
// slots, the four sources of a hardware sound, fades, music through the media
// player, and the sound_ built-ins that reach it.
#include <gtest/gtest.h>

#include <cstring>

#include "AudioFixture.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_Sound.h"
#include "Run/Chunks.h"
#include "Core/Container.h"
#include "Runner/CommandLine.h"
#include "Sound/Sound_Legacy.h"
#include "Sound/Sound_Mci.h"
#include "Base/Paths.h"

namespace {

using audiotest::LegacyContainer;
using audiotest::Record;
using audiotest::Wav;

// Runs the older sound calls with the newer system switched off and looks at the results in three
// places: the slot table, the fake device's sources and buffers, and the media commands logged in
// mci_. A test usually calls StartLegacy, reads a container, and lets Sound_Prepare give the
// preloaded sounds slot ids, which the play, stop and volume calls take. A music file name sends a
// play or stop to the media player instead of the slot. Volume changes land at Sound_Tick.
class LegacySoundTest : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    MCI_SetCommandLog(&mci_);
  }
  void TearDown() override {
    MCI_SetCommandLog(nullptr);
    AudioFixture::TearDown();
  }
  // The device up with the legacy system in charge.
  void StartLegacy() {
    // Has to come before the hardware start, so that the legacy system is the one brought up.
    Audio_SetWanted(false);
    Sound_InitHardware();
    ASSERT_TRUE(Sound_Initialised());
    ASSERT_FALSE(Audio_Enabled());
  }
  // One preloaded plain sound from the container; returns its slot.
  // Reads a container that lives as long as the test (sounds point into it).
  bool Read(const std::vector<Record>& records, const std::vector<std::string>& entries) {
    // Held by pointer so that a container keeps its address when keep_ grows.
    keep_.push_back(std::make_unique<LegacyContainer>(records, entries));
    return keep_.back()->Read();
  }
  // Each read starts a new list, so the sound is always number 0. The value returned is its slot
  // id, which is a different number from its place in the list.
  int32_t OnePlainSound() {
    EXPECT_TRUE(Read({{"snd", 0, ".wav", "snd.wav", 1.0f, 1, 0}}, {Wav(100)}));
    Sound_Prepare();
    return Sound_Data(0)->sound_id;
  }
  std::string MakeMp3(const std::string& name, double seconds, int hz, int channels) {
    std::string path = audiotest::MakeMp3(dir_, name, seconds, hz, channels);
    EXPECT_FALSE(path.empty());
    return path;
  }
  // Every playing source runs out, as a track that ends by itself.
  void EndEveryPlayingSource() {
    // Goes through the names one by one from 1, since OpenAL keeps 0 for no object.
    for (uint32_t name = 1; name < 4096; ++name)
      if (fake_.GetSource(name).state == al::kPlaying) fake_.SetSourceState(name, al::kStopped);
  }
  // The open command among those sent since mci_ was last emptied.
  std::string OpenCommand() const {
    // One play sends several commands, so this picks the first open; an empty text means none was
    // sent.
    for (const std::string& c : mci_)
      if (c.rfind("open ", 0) == 0) return c;
    return "";
  }
  std::vector<std::string> mci_;
  testutil::TempDir dir_;
  std::vector<std::unique_ptr<LegacyContainer>> keep_;
};

TEST_F(LegacySoundTest, PreparationByKind) {
  struct Case {
    Record record;
    bool with_entry;
    int32_t slot_kind;  // -1: no slot
    bool hardware;
  };
  // Kinds 0 and 2 keep their kind and get a buffer. Kinds 1 and 3 both end up in a slot of kind 1
  // without hardware. An .mp3 needs no entry to get a slot, because it plays from its file, but a
  // .wav without an entry gets none.
  const Case cases[] = {
      {{"normal", 0, ".wav", "a.wav", 1, 1, 0}, true, 0, true},
      {{"background", 1, ".wav", "b.wav", 1, 1, 0}, true, 1, false},
      {{"three d", 2, ".wav", "c.wav", 1, 1, 0}, true, 2, true},
      {{"media player", 3, ".wav", "d.wav", 1, 1, 0}, true, 1, false},
      {{"mp3 music", 1, ".mp3", "e.mp3", 1, 1, -1}, false, 1, false},
      {{"no entry", 0, ".wav", "f.wav", 1, 1, -1}, false, -1, false},
      {{"not preloaded", 0, ".wav", "g.wav", 1, 0, 0}, true, -1, false},
  };
  StartLegacy();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.record.name);
    ASSERT_TRUE(Read({k.record}, {Wav(10)}));
    // Counted after the read, so the difference below belongs to Sound_Prepare alone.
    int32_t buffers = fake_.LiveBuffers();
    Sound_Prepare();
    int32_t id = Sound_Data(0)->sound_id;
    EXPECT_EQ(Sound_SlotKind(id), k.slot_kind);
    EXPECT_EQ(Sound_SlotHardware(id) != nullptr, k.hardware);
    EXPECT_EQ(fake_.LiveBuffers() - buffers, k.hardware ? 1 : 0);
  }
  // A sound that is not preloaded is prepared when first asked for.
  EXPECT_GE(Sound_Data(0)->GetSoundId(), 0);
  // The last case, "not preloaded", is still sound 0 here, so its hardware comes from the
  // GetSoundId call just above.
  EXPECT_NE(Sound_SlotHardware(Sound_Data(0)->sound_id), nullptr);
}

TEST_F(LegacySoundTest, RecordsReadEveryWord) {
  ASSERT_TRUE(Read({{"sndA", 2, ".wav", "a.wav", 0.25f, 1, 1}, {nullptr, 0, nullptr, nullptr, 1, 0, 5}},
                    {Wav(1), Wav(7)}));
  ASSERT_EQ(Sound_Count(), 2);
  CSound* a = Sound_Data(0);
  EXPECT_EQ(a->kind, 2);
  EXPECT_EQ(*a->extension, ".wav");
  EXPECT_EQ(*a->file_name, "a.wav");
  EXPECT_DOUBLE_EQ(a->volume, 0.25);
  EXPECT_EQ(a->preload, 1);
  // The record's audio index is 1, the WAV of 7 samples: a 44-byte header and 7 * 2 bytes of
  // samples, 58 in all.
  EXPECT_EQ(a->entry_length, 44 + 14);
  CSound* b = Sound_Data(1);
  EXPECT_FALSE(b->extension.has_value());
  EXPECT_EQ(b->entry, nullptr);  // its audio index lies past the list
  EXPECT_EQ(Sound_GetName(0), "sndA");
  // A record without a name and a number past the end read the same, so this text does not tell
  // whether a sound exists.
  EXPECT_EQ(Sound_GetName(1), "<undefined>");
  EXPECT_EQ(Sound_GetName(9), "<undefined>");
  EXPECT_EQ(Sound_Find("sndA"), 0);
  EXPECT_EQ(Sound_Find("snda"), -1);  // case matters
}

TEST_F(LegacySoundTest, FivePlaysRestartTheOldestSource) {
  StartLegacy();
  int32_t id = OnePlainSound();
  HardwareSound* hw = Sound_SlotHardware(id);
  ASSERT_NE(hw, nullptr);
  // All four sources share the one buffer, which is attached at preparation and not at play.
  for (uint32_t s : hw->sources) EXPECT_EQ(fake_.SourceInt(s, al::kBuffer), static_cast<int32_t>(hw->buffer));
  Sound_Hardware()->SetMasterVolume(0.5f);
  // Only the fourth play loops, so finding the flag on sources[3] shows that plays take the
  // sources in order.
  for (int i = 0; i < 4; ++i) Sound_Play("snd.wav", id, i == 3);
  for (uint32_t s : hw->sources) EXPECT_EQ(fake_.GetSource(s).state, al::kPlaying);
  EXPECT_EQ(fake_.SourceInt(hw->sources[3], al::kLooping), 1);
  fake_.SetSourceState(hw->sources[0], al::kStopped);
  // With two sources stopped, the next play could pick either. It goes back to sources[0] and
  // leaves sources[1] stopped, because the choice goes round in turn.
  fake_.SetSourceState(hw->sources[1], al::kStopped);
  Sound_Play("snd.wav", id, false);
  EXPECT_EQ(fake_.GetSource(hw->sources[0]).state, al::kPlaying);
  EXPECT_EQ(fake_.GetSource(hw->sources[1]).state, al::kStopped);
  // The sound's volume 1.0 times the master volume 0.5.
  EXPECT_FLOAT_EQ(fake_.SourceFloat(hw->sources[0], al::kGain), 0.5f);
  EXPECT_TRUE(Sound_IsPlaying("snd.wav", id));
  // One stop ends every source of the sound, the looping one included.
  Sound_Stop("snd.wav", id);
  EXPECT_FALSE(Sound_IsPlaying("snd.wav", id));
  // Ids outside the table are ignored.
  for (int32_t bad : {-1, 99}) {
    Sound_Play("x.wav", bad, false);
    Sound_SetVolume(bad, 0.5f, 0);
    EXPECT_FALSE(Sound_IsPlaying("x.wav", bad));
  }
}

TEST_F(LegacySoundTest, FadesLandAtTheTicks) {
  // Fades are counted in frames, so the room speed is fixed here to make their length known.
  Audio_SetRoomSpeedSource([]() { return 30; });
  StartLegacy();
  int32_t id = OnePlainSound();
  HardwareSound* hw = Sound_SlotHardware(id);
  Sound_Play("snd.wav", id, true);
  struct Case {
    float target;
    int32_t time_ms, frames;
  };
  // 1000 / 30 = 33 ms a frame; the volume stays within [0, 1].
  const Case cases[] = {{0.25f, 0, 1}, {1.0f, 99, 3}, {0.5f, 100, 3}, {3.0f, 33, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.time_ms);
    // Each fade starts where the last one ended: 1 to 0.25, to 1, to 0.5, to 1.
    float from = hw->volume;
    Sound_SetVolume(id, k.target, k.time_ms);
    EXPECT_FLOAT_EQ(hw->volume, from);  // not at once
    for (int f = 0; f < k.frames; ++f) Sound_Tick();
    EXPECT_FLOAT_EQ(hw->volume, std::min(k.target, 1.0f));
    EXPECT_FLOAT_EQ(fake_.SourceFloat(hw->sources[0], al::kGain), hw->volume);
    // No frames left means that further ticks do not move the volume.
    EXPECT_EQ(hw->volume_frames, 0);
  }
}

TEST_F(LegacySoundTest, MediaPlayerKindSetsTheMusicVolume) {
  StartLegacy();
  ASSERT_TRUE(Read({{"bgm", 3, ".wav", "bgm.wav", 0.5f, 1, 0}}, {Wav(10)}));
  Sound_Prepare();
  int32_t id = Sound_Data(0)->sound_id;
  EXPECT_EQ(Sound_SlotKind(id), 1);
  // This kind has a WAV entry but makes no buffer from it: its slot stands for the media player.
  EXPECT_EQ(fake_.Count("CreateBufferFromFileImage"), 0);
  // The preparation set the record's volume; it lands at the next tick.
  Sound_Tick();
  EXPECT_FLOAT_EQ(Sound_MusicVolume(), 0.5f);
  // For such a slot the volume call changes the shared music volume, and it too waits for the
  // tick.
  Sound_SetVolume(id, 0.75f, 0);
  Sound_Tick();
  EXPECT_FLOAT_EQ(Sound_MusicVolume(), 0.75f);
}

TEST_F(LegacySoundTest, AddAndDelete) {
  StartLegacy();
  int32_t id = OnePlainSound();
  // Taken while the plain sound holds its four sources and one buffer, to compare with the counts
  // after the delete.
  int32_t sources = fake_.LiveSources(), buffers = fake_.LiveBuffers();
  // The add reports -1, yet the entry takes number 1, so a failed add still moves the numbering
  // on.
  EXPECT_EQ(Sound_Add("no/such/file.wav", 0, true), -1);
  EXPECT_EQ(Sound_Count(), 2);  // the failed entry stays
  EXPECT_EQ(Sound_GetName(1), "no/such/file.wav");
  EXPECT_NE(Sound_Data(1), nullptr);
  // Fails because the file is missing, while the next one fails because number 5 is not in the
  // list.
  EXPECT_FALSE(Sound_Replace(1, "still/missing.wav", 0, true));
  EXPECT_FALSE(Sound_Replace(5, "x.wav", 0, true));
  EXPECT_TRUE(Sound_Delete(0));
  EXPECT_FALSE(Sound_Delete(0));
  EXPECT_FALSE(Sound_Exists(0));
  EXPECT_EQ(Sound_Find("snd"), -1);
  // The deleted sound's slot and its OpenAL objects are given back and reused.
  EXPECT_EQ(fake_.LiveSources(), sources - 4);
  EXPECT_EQ(fake_.LiveBuffers(), buffers - 1);
  EXPECT_EQ(OnePlainSound(), id);
}

TEST_F(LegacySoundTest, AnUnreadableEntryGetsASlotWithoutHardware) {
  StartLegacy();
  // The header promises 200 bytes of samples, but only 60 - 44 = 16 are left after the cut.
  std::string cut = Wav(100).substr(0, 60);
  ASSERT_TRUE(Read({{"bad", 0, ".wav", "bad.wav", 1, 1, 0}, {"junk", 0, ".wav", "junk.wav", 1, 1, 1}},
                    {cut, std::string(64, 'x')}));
  Sound_Prepare();
  for (int32_t n : {0, 1}) {
    int32_t id = Sound_Data(n)->sound_id;
    // The sound still gets a valid slot id, so playing it is a call that does nothing and not an
    // error the game has to handle.
    EXPECT_EQ(Sound_SlotKind(id), 0);
    EXPECT_EQ(Sound_SlotHardware(id), nullptr);
    Sound_Play("bad.wav", id, false);
    EXPECT_FALSE(Sound_IsPlaying("bad.wav", id));
  }
  // 0x20d is 525; the line gives the same code in both bases.
  EXPECT_NE(log_.find("ALUT error on load 0000020d(525) : Corrupt or truncated data\n"), std::string::npos) << log_;
  EXPECT_EQ(fake_.Count("SourcePlay"), 0);
}

TEST_F(LegacySoundTest, NoAudioMakesNoDeviceCall) {
  Runner_Flags().no_audio = 1;
  Audio_SetWanted(false);
  Sound_InitHardware();
  ASSERT_TRUE(Read({{"snd", 0, ".wav", "snd.wav", 1, 1, 0}, {"m", 1, ".mp3", "/x/m.mp3", 1, 1, -1}}, {Wav(10)}));
  Sound_Prepare();
  int32_t id = Sound_Data(0)->sound_id;
  // Slot ids are handed out even with audio off, so game code that stores and passes them runs
  // unchanged.
  EXPECT_GE(id, 0);
  Sound_Play("snd.wav", id, true);
  Sound_Play("/x/m.mp3", Sound_Data(1)->sound_id, true);
  Sound_SetVolume(id, 0.5f, 100);
  EXPECT_FALSE(Sound_IsPlaying("/x/m.mp3", 1));
  Sound_StopAll();
  Audio_PauseMusic();
  for (int i = 0; i < 5; ++i) Sound_Tick();
  // The media player has to refuse the open as well, since playing a track would need a source.
  EXPECT_NE(MCI_SendString("open \"/x/m.mp3\" type mpegvideo alias a", nullptr), 0);
  EXPECT_TRUE(Sound_QuitHardware());
  // Checked last, so that it covers the ticks and the shut-down too.
  EXPECT_EQ(fake_.TotalCalls(), 0);
}

// ---- Music through the media player ----------------------------------------------------

TEST_F(LegacySoundTest, MusicCommandsAndAliases) {
  StartLegacy();
  std::string mp3 = MakeMp3("theme", 0.5, 440, 2);
  // Drops what the start may have logged, since the whole list is compared below.
  mci_.clear();
  MCI_PlayMP3(mp3, true, 0.5f);
  // The loop flag becomes "repeat". The volume is sent on a scale of 0 to 1000, so 0.5 becomes
  // 500.
  const std::vector<std::string> want = {"open \"" + mp3 + "\" type mpegvideo alias MediaFile1",
                                         "set MediaFile1 time format milliseconds",
                                         "set MediaFile1 seek exactly on", "play MediaFile1 repeat",
                                         "setaudio MediaFile1 volume to 500"};
  EXPECT_EQ(mci_, want);
  EXPECT_EQ(log_.find("error"), std::string::npos) << log_;
  EXPECT_TRUE(MCI_MP3IsPlaying());
  MCI_PauseMP3();
  // A paused track does not count as playing, so code that must not lose it has to ask for playing
  // or paused.
  EXPECT_FALSE(MCI_MP3IsPlaying());
  EXPECT_TRUE(MCI_MP3IsPlayingOrPaused());
  EXPECT_EQ(MCI_Command("status MediaFile1 mode"), "paused");
  MCI_ResumeMP3();
  EXPECT_TRUE(MCI_MP3IsPlaying());
  int32_t sources = fake_.LiveSources();
  MCI_StopMP3();
  // Stopping a playing track closes it and gives its number back, so the next play is MediaFile1
  // again.
  EXPECT_EQ(MCI_AliasNumber(), 0);
  EXPECT_EQ(fake_.LiveSources(), sources - 1);
  MCI_PlayMP3(mp3, false, 1.0f);
  EXPECT_EQ(MCI_AliasNumber(), 1);
  EXPECT_EQ(mci_.back(), "setaudio MediaFile1 volume to 1000");
  // A track that ended by itself is not closed by a stop; the next play
  // takes the next number and the ended one's source goes.
  std::string mode = MCI_Command("status MediaFile1 mode");
  EXPECT_EQ(mode, "playing");
  EndEveryPlayingSource();
  MCI_StopMP3();
  EXPECT_EQ(MCI_AliasNumber(), 1);
  // Counted while the ended track still holds its source. The next play frees that one and makes
  // one, so the total stays the same.
  int32_t live = fake_.LiveSources();
  MCI_PlayMP3(mp3, false, 0.7f);
  EXPECT_EQ(MCI_AliasNumber(), 2);
  EXPECT_EQ(fake_.LiveSources(), live);
  EXPECT_EQ(mci_.back(), "setaudio MediaFile2 volume to 700");
}

TEST_F(LegacySoundTest, MusicFilesByName) {
  StartLegacy();
  int32_t id = OnePlainSound();
  std::string mp3 = MakeMp3("theme", 0.3, 440, 1);
  // Cuts off the four characters of ".mp3".
  std::string stem = mp3.substr(0, mp3.size() - 4);
  struct Case {
    std::string file;
    bool music;
  };
  // Names ending in .mid or .midi play the .mp3 with the same stem. The match is on the end of the
  // name and case matters, so .MP3 and .mid.wav fall through to the slot's own sound.
  const Case cases[] = {{stem + ".mp3", true}, {stem + ".mid", true}, {stem + ".midi", true},
                        {stem + ".MP3", false}, {stem + ".mid.wav", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    mci_.clear();
    int32_t plays = fake_.Count("SourcePlay");
    Sound_Play(k.file, id, false);
    if (k.music) {
      EXPECT_EQ(OpenCommand().find("open \"" + mp3 + "\" type mpegvideo alias MediaFile"), 0u) << OpenCommand();
      EXPECT_TRUE(Sound_IsPlaying(k.file, id));
      EXPECT_EQ(Sound_MusicName(), mp3);
    } else {
      EXPECT_TRUE(mci_.empty());
      // For any other name the slot id alone decides what plays; the text is not looked up.
      EXPECT_EQ(fake_.Count("SourcePlay"), plays + 1);  // the sound's own source
    }
  }
  // Stopping by the music's name stops the music alone.
  Sound_Play("snd.wav", id, true);
  // Music is chosen by its name, so it needs no valid slot id.
  Sound_Play(mp3, -1, true);
  ASSERT_TRUE(Sound_IsPlaying(mp3, id));
  // The id belongs to the looping effect, but the music name decides, so the effect keeps playing.
  Sound_Stop(mp3, id);
  EXPECT_FALSE(MCI_MP3IsPlayingOrPaused());
  EXPECT_EQ(MCI_AliasNumber(), 0);
  EXPECT_TRUE(Sound_IsPlaying("snd.wav", id));
  // Stop-all stops both.
  Sound_Play(mp3, -1, true);
  Sound_StopAll();
  EXPECT_FALSE(Sound_IsPlaying("snd.wav", id));
  EXPECT_FALSE(MCI_MP3IsPlaying());
}

TEST_F(LegacySoundTest, MusicPausesThroughTheAudioCalls) {
  StartLegacy();
  std::string mp3 = MakeMp3("theme", 0.3, 440, 2);
  Sound_Play(mp3, -1, true);
  Audio_PauseMusic();
  // The general music calls have to reach the media player while the legacy system is in charge.
  EXPECT_EQ(MCI_Command("status MediaFile1 mode"), "paused");
  Audio_ResumeMusic();
  EXPECT_EQ(MCI_Command("status MediaFile1 mode"), "playing");
  int32_t live = fake_.LiveSources(), buffers = fake_.LiveBuffers();
  EXPECT_GT(live, 0);
  // The shut-down closes the music before the device goes.
  EXPECT_TRUE(Sound_QuitHardware());
  EXPECT_EQ(fake_.LiveSources(), 0);
  // No effect was loaded in this test, so the buffer given back is the track's.
  EXPECT_EQ(fake_.LiveBuffers(), buffers - 1);
}

TEST_F(LegacySoundTest, MediaCommandsThatFail) {
  StartLegacy();
  std::string mp3 = MakeMp3("theme", 0.2, 440, 1);
  std::string junk = dir_.File("junk.mp3");
  testutil::WriteFile(junk, std::string(5000, 'j'));
  struct Case {
    std::string command;
    bool ok;
  };
  // The rows run in order and share state. Alias a stays open from the first row until its close,
  // so the second close fails. Alias b never came to be, as its file is junk, so playing it fails.
  // 1001 is one past the top of the volume scale.
  const Case cases[] = {{"open \"" + mp3 + "\" type mpegvideo alias a", true},
                        {"open \"" + mp3 + "\" type mpegvideo alias A", false},  // aliases ignore case
                        {"open \"" + junk + "\" type mpegvideo alias b", false},
                        {"open \"" + dir_.File("none.mp3") + "\" type mpegvideo alias c", false},
                        {"open \"" + mp3 + "\" type waveaudio alias d", false},
                        {"setaudio a volume to 1001", false},
                        {"setaudio a volume to 0", true},
                        {"play b", false},
                        {"frobnicate a", false},
                        {"close a", true},
                        {"close a", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command);
    // Filled beforehand to show that the reply is emptied on failure as well as on success.
    std::string reply = "left";
    int32_t e = MCI_SendString(k.command, &reply);
    EXPECT_EQ(e == 0, k.ok);
    EXPECT_EQ(reply, "");
    if (!k.ok) {
      EXPECT_FALSE(MCI_ErrorString(e).empty());
    }
  }
  // After the close no buffer may be left, neither from the good open nor from the failed ones.
  EXPECT_EQ(fake_.LiveBuffers(), 0);
  // The music player logs its failures and carries on.
  MCI_PlayMP3(dir_.File("none.mp3"), false, 1.0f);
  EXPECT_NE(log_.find("error opening mp3 file " + dir_.File("none.mp3") + " - Cannot find the specified file"),
            std::string::npos)
      << log_;
  EXPECT_NE(log_.find("error playing file for "), std::string::npos);
  EXPECT_EQ(MCI_AliasNumber(), 1);  // a failed open still takes its number
}

TEST_F(LegacySoundTest, ARelativeMusicNameLiesInTheProgramFolder) {
  StartLegacy();
  // The expected path adds no separator, so GetProgramDirectory has to end in one. A name starting
  // with a slash or a backslash counts as absolute and is passed on unchanged.
  const std::pair<std::string, std::string> cases[] = {{"music/a.mp3", std::string(GetProgramDirectory()) + "music/a.mp3"},
                                                       {"/abs/b.mp3", "/abs/b.mp3"},
                                                       {"\\abs\\c.mp3", "\\abs\\c.mp3"}};
  for (const auto& [file, path] : cases) {
    mci_.clear();
    MCI_PlayMP3(file, false, 1.0f);
    // The command is logged even if the open then fails, so the files need not exist. Failed opens
    // use up alias numbers, which is why the number is read back and not written out.
    EXPECT_EQ(OpenCommand(), "open \"" + path + "\" type mpegvideo alias MediaFile" + std::to_string(MCI_AliasNumber()));
  }
}

}  // namespace
