// The sound device's start, tick and end; audio switched off; no device; the
// SOND and AUDO readers.
#include <gtest/gtest.h>

#include <cstring>

#include "AudioFixture.h"
#include "Core/Container.h"
#include "Runner/CommandLine.h"

namespace {

using DeviceTest = AudioFixture;

// Takes the sound device through start, tick and shut-down, then loads SOND and AUDO lists from
// bytes built in memory. ExerciseEverything makes the same calls for both silent cases, which then
// differ in how many device calls the fake counted. ContainerBytes writes strings, records and
// entries before the lists, because a list holds the offsets of what is already written.
// Audio_Load reads the records first, and Audio_WAVs then ties the audio entries to them.
int CountLines(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// Runs what a game does with sound from start to end.
void ExerciseEverything() {
  // This tick comes before the device is started, so ticking has to work with nothing open.
  Sound_Tick();
  Audio_SetWanted(true);
  Sound_InitHardware();
  auto s = std::make_unique<AudioSound>();
  s->name = "a.wav";
  int32_t sound = Audio_AddSound(std::move(s));
  Audio_Prepare();
  // Both plays have to report -1, no voice, whether audio is switched off or the device failed to
  // open.
  EXPECT_EQ(Audio_PlaySimpleSound(sound, 1, 0), -1);
  EXPECT_EQ(Audio_PlaySoundAt(sound, 1, 2, 3, 100, 300, 1, 0, 1), -1);
  Audio_PlayMusic(sound, 1);
  EXPECT_FALSE(Audio_MusicIsPlaying());
  Audio_SetMasterGain(0.5f);
  Audio_SetFalloffModel(3);
  Audio_SetChannelCount(16);
  Audio_SetListenerPosition(1, 2, 3);
  Audio_StopAll();
  for (int i = 0; i < 3; ++i) Sound_Tick();
  EXPECT_TRUE(Sound_QuitHardware());
}

TEST_F(DeviceTest, NoAudioMakesNoDeviceCall) {
  // Has to be set before ExerciseEverything starts the hardware; a total of 0 shows that not even
  // Open was tried.
  Runner_Flags().no_audio = 1;
  ExerciseEverything();
  EXPECT_EQ(fake_.TotalCalls(), 0);
  EXPECT_FALSE(Sound_Initialised());
  EXPECT_EQ(Audio_GetSystem(), 0);
}

TEST_F(DeviceTest, WithoutADeviceTheRunnerLogsOnceAndCarriesOnSilently) {
  fake_.open_succeeds = false;
  ExerciseEverything();
  // The one call is the failed Open itself, so no later play, setter or tick reaches the device or
  // tries to open it again.
  EXPECT_EQ(fake_.TotalCalls(), 1);
  EXPECT_EQ(fake_.Count("Open"), 1);
  EXPECT_EQ(CountLines(log_, "No audio device could be opened: running without sound\n"), 1);
  EXPECT_TRUE(Sound_NoAudio());
}

TEST_F(DeviceTest, StartOpensTheDeviceAndMakesTheSources) {
  Start();
  EXPECT_TRUE(Sound_Initialised());
  EXPECT_EQ(fake_.Count("Open"), 1);
  EXPECT_EQ(fake_.LiveSources(), 128);
  EXPECT_EQ(fake_.Model(), al::kInverseDistance);
  // The last of the 128 sources carries the music. It is relative to the listener, so moving the
  // listener does not change how loud it is.
  uint32_t music = Audio_SourceName(127);
  EXPECT_EQ(fake_.SourceInt(music, al::kSourceRelative), 1);
  EXPECT_FLOAT_EQ(fake_.SourceFloat(music, al::kGain), 1.0f);
  Sound_Tick();
  // OpenAL takes the forward vector first and then up, so the default is forward (0, 0, 1) and up
  // (0, 1, 0).
  EXPECT_EQ(fake_.Listener(al::kOrientation), (std::vector<float>{0, 0, 1, 0, 1, 0}));
  // 0xA004 is 40964 in decimal, the form the log prints.
  fake_.InjectError(0xA004);
  Sound_Tick();
  // The legacy tick checks the error first.
  EXPECT_NE(log_.find("OpenAL error: 40964 (SoundHardware::Tick)\n"), std::string::npos);
  EXPECT_TRUE(Sound_QuitHardware());
  EXPECT_EQ(fake_.Count("Close"), 1);
  EXPECT_TRUE(Sound_QuitHardware());  // a second end does nothing
  EXPECT_EQ(fake_.Count("Close"), 1);
}

// A small container: a SOND list of records and an AUDO list of entries.
class ContainerBytes {
 public:
  // Eight bytes of padding keep every item off offset 0, which the lists use for an empty slot.
  ContainerBytes() { bytes_.assign(8, 0); }
  uint32_t Here() const { return static_cast<uint32_t>(bytes_.size()); }
  // Words are stored with the lowest byte first.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  // Returns the offset of the first character, not of the length word before it, and that is what
  // a record has to store. The zero padding brings the next item back to a multiple of 4.
  uint32_t String(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    uint32_t at = Here();
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
    while (bytes_.size() % 4) bytes_.push_back(0);
    return at;
  }
  void Patch(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // Take the view after the last append: growing the vector can move its bytes.
  ContainerView View() const { return ContainerView(bytes_.data(), bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

TEST_F(DeviceTest, SoundRecordsAndTheirKinds) {
  struct Rec {
    int32_t kind;
    const char* file;
    float volume;
    int32_t audio;
    uint8_t from_file, compressed, decode;
  };
  // Kinds 1 and 100 stream from a file, 102 stays compressed in memory and 103 is decoded on load.
  // Kinds 0, 101, 104 and the unknown -5 set none of the three flags. Audio indices -1 and 7 lie
  // outside the two-entry list.
  const Rec recs[] = {
      {0, "a.wav", 0.5f, 0, 0, 0, 0},     {1, "b.ogg", 1.0f, -1, 1, 1, 0},   {100, "m.ogg", 0.8f, -1, 1, 1, 0},
      {101, "c.wav", 1.0f, 1, 0, 0, 0},   {102, "d.ogg", 1.0f, 1, 0, 1, 0},  {103, "e.ogg", 1.0f, 0, 0, 0, 1},
      {104, "f.wav", 1.0f, 7, 0, 0, 0},   {-5, "g.wav", 1.0f, 0, 0, 0, 0},
  };
  ContainerBytes c;
  std::vector<uint32_t> names;
  for (const Rec& r : recs) names.push_back(c.String(r.file));
  std::vector<uint32_t> offsets;
  for (size_t i = 0; i < std::size(recs); ++i) {
    offsets.push_back(c.Here());
    const Rec& r = recs[i];
    // A record is nine words: the kind at byte 4, the name offset at 12, the volume at 20 and the
    // audio index at 32.
    c.U32(0);
    c.U32(static_cast<uint32_t>(r.kind));
    c.U32(0);
    c.U32(names[i]);
    c.U32(0);
    c.F32(r.volume);
    c.F32(0);
    c.U32(0);
    c.U32(static_cast<uint32_t>(r.audio));
  }
  uint32_t entry0 = c.Here();
  // The length says 3 although a whole word follows, so the loader must take the stated length and
  // not the gap to the next item.
  c.U32(3);
  c.U32(0x00ABCDEF);
  uint32_t entry1 = c.Here();
  c.U32(0);
  uint32_t sond = c.Here();
  // One more than the records, for the empty slot, which keeps its number and reads back as a null
  // sound.
  c.U32(static_cast<uint32_t>(offsets.size() + 1));
  for (uint32_t o : offsets) c.U32(o);
  c.U32(0);  // an empty slot
  uint32_t audo = c.Here();
  c.U32(2);
  c.U32(entry0);
  c.U32(entry1);
  ContainerView view = c.View();
  ASSERT_TRUE(Audio_Load(view, sond, 0));
  ASSERT_TRUE(Audio_WAVs(view, audo, 0));
  ASSERT_EQ(Audio_SoundCount(), static_cast<int32_t>(std::size(recs)) + 1);
  EXPECT_EQ(Audio_GetSound(static_cast<int32_t>(std::size(recs))), nullptr);
  for (size_t i = 0; i < std::size(recs); ++i) {
    const Rec& r = recs[i];
    AudioSound* s = Audio_GetSound(static_cast<int32_t>(i));
    ASSERT_NE(s, nullptr) << r.file;
    EXPECT_EQ(s->name, r.file);
    EXPECT_FLOAT_EQ(s->gain, r.volume) << r.file;
    EXPECT_EQ(s->streamed_from_file, r.from_file) << r.file;
    EXPECT_EQ(s->compressed, r.compressed) << r.file;
    EXPECT_EQ(s->decode_on_load, r.decode) << r.file;
    // The sound points past the 4-byte length word, hence the + 4. An entry of length 0 still
    // gives a pointer, while an index outside the list gives null.
    uint32_t want = r.audio == 0 ? entry0 + 4 : r.audio == 1 ? entry1 + 4 : 0;
    EXPECT_EQ(s->entry, want ? view.Data() + want : nullptr) << r.file;
    EXPECT_EQ(s->entry_length, r.audio == 0 ? 3 : 0) << r.file;
  }
  // "m" finds the sound stored as "m.ogg", so the extension is not needed. The type is 1 for this
  // file stream but 0 for sound 4, which is compressed in memory.
  EXPECT_EQ(Audio_Find("m"), 2);
  EXPECT_EQ(Audio_GetType(2), 1);
  EXPECT_EQ(Audio_GetType(4), 0);
}

TEST_F(DeviceTest, RecordsOutsideTheContainerFailTheLoad) {
  struct Case {
    const char* name;
    uint32_t record, entry_length;
  };
  const Case cases[] = {{"record past the end", 4000, 1}, {"entry longer than the data", 0, 0x7FFFFFF0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ContainerBytes c;
    uint32_t file = c.String("x.wav");
    uint32_t rec = c.Here();
    for (uint32_t w : {0u, 101u, 0u, file, 0u, 0u, 0u, 0u, 0u}) c.U32(w);
    uint32_t entry = c.Here();
    c.U32(k.entry_length);
    c.U32(0);
    uint32_t sond = c.Here();
    c.U32(1);
    // A record of 0 in the table means the real one, so in the second case the only thing wrong is
    // the entry length.
    c.U32(k.record ? k.record : rec);
    uint32_t audo = c.Here();
    c.U32(1);
    c.U32(entry);
    ContainerView view = c.View();
    // Either step may refuse the data. The second is not run if the first has failed.
    bool ok = Audio_Load(view, sond, 0) && Audio_WAVs(view, audo, 0);
    EXPECT_FALSE(ok);
  }
}

}  // namespace
