// The sound, audio, CD and MCI built-ins called as scripts call them.
#include <gtest/gtest.h>

#include "AudioFixture.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_Sound.h"
#include "Sound/Sound_Legacy.h"

namespace {

// Runs the built-ins by name through the function table, as a script would, and checks their
// return values, their error reports and the effect on the fake device. Call registers the table
// if needed, clears the error state, runs the built-in and packs its outcome into a Result. The
// tests then cover both sound systems: Start brings up the newer one, while the legacy test turns
// it off before the hardware is initialised. A Result does not free its value, so a test that gets
// a string back must free it.
struct Result {
  GameValue value{};
  bool error = false;
  std::string report;
};

// Calls a built-in by name; the result starts as real 77 so "left as the
// caller made it" shows.
Result Call(const char* name, std::vector<GameValue> args) {
  int32_t id = -1;
  // One known name stands for the whole family: if it is found the rows are already there, and a
  // second registration would add them again.
  if (!Function_Find("audio_play_sound", &id)) InitSoundFunctions();
  Result out;
  if (!Function_Find(name, &id)) {
    ADD_FAILURE() << "no built-in " << name;
    return out;
  }
  // The error state outlives a call, so it is cleared here; otherwise an earlier test's error
  // would show up in this Result.
  Error_Reset();
  Error_State().dialog_enabled = false;
  std::vector<GameValue*> pointers;
  // The pointers aim into args itself, so args must not grow or be moved from until the built-in
  // has returned.
  for (GameValue& v : args) pointers.push_back(&v);
  out.value = Value_Real(77);
  Function_CallBuiltin(id, nullptr, nullptr, &out.value, static_cast<int>(args.size()), pointers.data());
  out.error = Error_State().occurred;
  // The text is copied, with null turned into an empty string, so the report stays valid after the
  // next call resets the state.
  out.report = Error_State().last_text ? Error_State().last_text : "";
  for (GameValue& v : args) Value_Free(&v);
  return out;
}

GameValue R(double d) { return Value_Real(d); }

class SoundBuiltinTest : public AudioFixture {
 protected:
  void TearDown() override {
    Value_Free(&last_.value);
    AudioFixture::TearDown();
  }
  Result last_;
};

TEST_F(SoundBuiltinTest, TheFamilyRegistersItsRowsInOrder) {
  int32_t before = Function_Count();
  InitSoundFunctions();
  // Taken as a difference, so that built-ins registered earlier by others do not count.
  EXPECT_EQ(Function_Count() - before, 79);
  struct Row {
    const char* name;
    int32_t offset, args;
  };
  const Row rows[] = {{"sound_play", 0, 1},           {"sound_3d_set_sound_cone", 22, 7}, {"cd_init", 23, 0},
                      {"MCI_command", 41, 1},         {"audio_play_sound_at", 52, 9},    {"audio_sound_length", 78, 1}};
  int32_t first = -1;
  ASSERT_TRUE(Function_Find("sound_play", &first));
  for (const Row& r : rows) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(r.name, &id)) << r.name;
    // Ids are compared relative to sound_play, since the first id depends on what was registered
    // before. A row added, dropped or moved in the middle of the table shifts the later offsets
    // and fails here.
    EXPECT_EQ(id - first, r.offset) << r.name;
    EXPECT_EQ(Function_ArgCount(id), r.args) << r.name;
  }
}

TEST_F(SoundBuiltinTest, PlaySoundChecksItsArguments) {
  Start();
  int32_t s = AddPlainSound();
  Result r = Call("audio_play_sound", {R(s), R(1)});
  EXPECT_EQ(r.value.Real(), -1);
  EXPECT_NE(r.report.find("Illegal argument count"), std::string::npos);
  r = Call("audio_play_sound", {Value_String("a"), R(1), R(0)});
  EXPECT_EQ(r.value.Real(), -1);
  EXPECT_NE(r.report.find("Illegal argument type"), std::string::npos);
  r = Call("audio_play_sound", {R(s), R(1), R(0)});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.value.Real(), 200001);
  EXPECT_EQ(Call("audio_is_playing", {R(200001)}).value.Real(), 1);
  // The id just below the first voice's must not be taken for a playing voice.
  EXPECT_EQ(Call("audio_is_playing", {R(200000)}).value.Real(), 0);
}

TEST_F(SoundBuiltinTest, MusicLoopFlagRoundsHalvesToEven) {
  Start();
  int32_t s = AddPlainSound();
  struct Case {
    double loop;
    int32_t looping;
  };
  // 0.6 rules out truncation and 0.5 rules out rounding halves up, since it must give 0. 1.5
  // becomes 2, and any nonzero result means looping.
  for (const Case& c : {Case{0.4, 0}, Case{0.6, 1}, Case{0.5, 0}, Case{1.5, 1}}) {
    Call("audio_play_music", {R(s), R(c.loop)});
    // Music plays on the source of slot 127 here, so its looping flag is read there and not from a
    // voice id.
    EXPECT_EQ(fake_.SourceInt(Audio_SourceName(127), al::kLooping), c.looping) << c.loop;
  }
  EXPECT_EQ(Call("audio_music_is_playing", {}).value.Real(), 1);
  Call("audio_stop_music", {});
  EXPECT_EQ(Call("audio_music_is_playing", {}).value.Real(), 0);
}

TEST_F(SoundBuiltinTest, LegacyBuiltinsStandAsideForTheNewerSystem) {
  Start();
  struct Case {
    const char* name;
    int args;
    bool reports;
  };
  // With the newer system running, the first four do nothing and stay silent, while the two 3D
  // calls still look the sound up and report it missing.
  const Case cases[] = {{"sound_play", 1, false},      {"sound_loop", 1, false},
                        {"sound_stop", 1, false},      {"sound_volume", 2, false},
                        {"sound_3d_set_sound_cone", 7, true}, {"sound_3d_set_sound_velocity", 4, true}};
  for (const Case& c : cases) {
    std::vector<GameValue> args;
    for (int i = 0; i < c.args; ++i) args.push_back(R(0));
    Result r = Call(c.name, std::move(args));
    EXPECT_EQ(r.error, c.reports) << c.name;
    if (c.reports) {
      EXPECT_NE(r.report.find("Sound does not exist."), std::string::npos) << c.name;
    }
  }
  Result r = Call("sound_isplaying", {R(0)});
  EXPECT_EQ(r.value.Real(), 77);  // left as the caller made it
  EXPECT_EQ(fake_.Count("SourcePlay"), 0);
}

TEST_F(SoundBuiltinTest, LegacyBuiltinsReachLegacySounds) {
  // Must come before Sound_InitHardware, so that the device starts with the newer system off and
  // the legacy built-ins act.
  Audio_SetWanted(false);
  Sound_InitHardware();
  ASSERT_FALSE(Audio_Enabled());
  audiotest::LegacyContainer c({{"snd", 0, ".wav", "snd.wav", 0.5f, 0, 0}}, {audiotest::Wav(50)});
  ASSERT_TRUE(c.Read());
  Sound_Prepare();
  EXPECT_EQ(Sound_Data(0)->sound_id, -1);  // not preloaded
  Result r = Call("sound_isplaying", {R(0)});
  EXPECT_EQ(r.value.Real(), 0);
  r = Call("sound_loop", {R(0)});
  EXPECT_FALSE(r.error);
  // Read only after sound_loop: the id was -1 until then, because a sound that is not preloaded
  // gets its hardware slot on first use.
  int32_t id = Sound_Data(0)->sound_id;
  HardwareSound* hw = Sound_SlotHardware(id);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(fake_.SourceInt(hw->sources[0], al::kLooping), 1);
  EXPECT_EQ(Call("sound_isplaying", {R(0)}).value.Real(), 1);
  Sound_Tick();
  EXPECT_FLOAT_EQ(hw->volume, 0.5f);  // the record's volume
  Call("sound_volume", {R(0), R(0.25)});
  // sound_volume writes to the sound's record as well, replacing the 0.5 it was loaded with.
  EXPECT_DOUBLE_EQ(Sound_Data(0)->volume, 0.25);
  Call("sound_fade", {R(0), R(1), R(1000)});
  EXPECT_DOUBLE_EQ(Sound_Data(0)->volume, 0.25);  // a fade keeps the stored volume
  Call("sound_global_volume", {R(0.5)});
  EXPECT_FLOAT_EQ(Sound_Hardware()->MasterVolume(), 0.5f);
  Call("sound_stop", {R(0)});
  EXPECT_EQ(Call("sound_isplaying", {R(0)}).value.Real(), 0);
  Call("sound_play", {R(0)});
  Call("sound_stop_all", {});
  EXPECT_EQ(Call("sound_isplaying", {R(0)}).value.Real(), 0);
  // The container holds one sound, so index 3 does not exist. The counts fill the other arguments
  // with zeros, which lets each call get past the argument check to the sound lookup.
  const std::pair<const char*, int> missing[] = {
      {"sound_play", 1}, {"sound_stop", 1}, {"sound_volume", 2}, {"sound_pan", 2}, {"sound_effect_echo", 6}};
  for (const auto& [name, count] : missing) {
    std::vector<GameValue> args = {R(3)};
    for (int i = 1; i < count; ++i) args.push_back(R(0));
    r = Call(name, std::move(args));
    EXPECT_TRUE(r.error) << name;
    EXPECT_NE(r.report.find("Sound does not exist."), std::string::npos) << name;
  }
  // Asking about a missing sound answers 0, unlike under the newer system, where the result is
  // left untouched.
  EXPECT_EQ(Call("sound_isplaying", {R(3)}).value.Real(), 0);
  EXPECT_EQ(Call("audio_system", {}).value.Real(), 0);
}

TEST_F(SoundBuiltinTest, CdAudioHasNoDiscAndMciReachesNothing) {
  struct Case {
    const char* command;
    const char* reply;
  };
  const Case cases[] = {{"status cdaudio mode", "stopped"},
                        {"STATUS  CDAudio   media present", "false"},
                        {"open c:\\music.mp3 type mpegvideo alias m", ""},
                        {"play m", ""},
                        {"", ""}};
  for (const Case& c : cases) {
    Result r = Call("MCI_command", {Value_String(c.command)});
    ASSERT_TRUE(r.value.IsString()) << c.command;
    EXPECT_STREQ(r.value.Text(), c.reply) << c.command;
    // Call frees only the arguments, so the reply string is freed here once it has been compared.
    Value_Free(&r.value);
  }
  const char* queries[] = {"cd_present", "cd_number", "cd_playing", "cd_paused", "cd_track",
                           "cd_length",  "cd_position", "cd_track_position"};
  for (const char* q : queries) EXPECT_EQ(Call(q, {}).value.Real(), 0) << q;
  EXPECT_EQ(Call("cd_track_length", {R(1)}).value.Real(), 0);
  Result r = Call("cd_play", {R(1), R(3)});
  // Playing with no disc is accepted quietly and raises no script error.
  EXPECT_FALSE(r.error);
}

TEST_F(SoundBuiltinTest, EmittersThroughTheBuiltins) {
  Start();
  int32_t s = AddPlainSound();
  double e = Call("audio_emitter_create", {}).value.Real();
  EXPECT_EQ(e, 0);
  Call("audio_emitter_position", {R(e), R(5), R(6), R(7)});
  // The sound loops, so it cannot end by itself before the emitter is freed below.
  double id = Call("audio_play_sound_on", {R(e), R(s), R(1), R(3)}).value.Real();
  EXPECT_EQ(id, 200001);
  // The voice takes the emitter's position, set before the play; only the first coordinate, 5, is
  // checked.
  EXPECT_FLOAT_EQ(fake_.SourceFloat(SourceOfVoice(200001), al::kPosition), 5);
  EXPECT_EQ(Call("audio_emitter_exists", {R(e)}).value.Real(), 1);
  Call("audio_emitter_free", {R(e)});
  EXPECT_EQ(Call("audio_emitter_exists", {R(e)}).value.Real(), 0);
  // Freeing an emitter also stops the voices playing on it.
  EXPECT_EQ(Call("audio_is_playing", {R(id)}).value.Real(), 0);
  EXPECT_EQ(Call("audio_system", {}).value.Real(), 1);
  EXPECT_EQ(Call("audio_get_type", {R(s)}).value.Real(), 0);
}

}  // namespace
