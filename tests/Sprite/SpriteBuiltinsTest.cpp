// The sprite and background groups of the resource family: registration
// order, presets, argument forms, messages and saving.
#include <gtest/gtest.h>

#include "../IO/FileArea.h"
#include "Background/Background.h"
#include "Base/WholeFile.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_Resource.h"
#include "Graphics/ImageFile.h"
#include "Sprite/Sprite.h"

namespace {

// Runs resource built-ins by name and checks what they return, what they print and what they leave
// in the resource tables or on disk. The fixture makes sure the functions are registered and sends
// console text to a string. Its Call packs doubles, with at most one text among them, into
// GameValue arguments, runs the function and copies the result and the log into an Outcome before
// the GameValues are freed. The saving tests go one step further: they read the written PNG back
// from the save area, decode it and compare size or pixels.
struct Outcome {
  double real = 0;
  std::string text;
  // Tells which of text and real was filled; the other keeps its default, so a text result leaves
  // real at 0.
  bool is_text = false;
  std::string log;
};

GameValue Real(double d) {
  GameValue v{};
  v.kind = VALUE_REAL;
  v.real = d;
  return v;
}

// Adds function registration and console capture to the file-area fixture, from which it takes
// save_, the prefix of the paths where the tests look for saved images.
class SpriteBuiltins : public FileAreaTest {
 protected:
  void SetUp() override {
    FileAreaTest::SetUp();
    int32_t id;
    // sprite_name serves as a probe: registration runs only while it cannot be found, so later
    // tests in the same process do not register the groups again.
    if (!Function_Find("sprite_name", &id)) InitResourceFunctions();
    Error_State().dialog_enabled = false;
    Console_SetEcho(false);
    // The console is given the address of log_, so the string has to stay in place until TearDown
    // detaches it.
    Console_SetCapture(&log_);
  }
  void TearDown() override {
    // Must come before the fixture object dies, or the console would be left with a pointer to a
    // destroyed string.
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
    FileAreaTest::TearDown();
  }
  // Calls the built-in with reals, and a text where `text_at` says.
  Outcome Call(const char* name, std::vector<double> reals, int text_at = -1, const char* text = "") {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<GameValue> args;
    // The number at text_at is only a placeholder: reals {s, 0} with text_at 1 passes the sprite
    // index and then the text. The default -1 matches no position, so each argument goes in as a
    // real.
    for (size_t i = 0; i < reals.size(); ++i)
      args.push_back(static_cast<int>(i) == text_at ? Value_String(text) : Real(reals[i]));
    std::vector<GameValue*> pointers;
    // Addresses are taken only once args is complete, because a push_back that reallocates would
    // leave earlier pointers dangling.
    for (GameValue& v : args) pointers.push_back(&v);
    log_.clear();
    GameValue result{};
    Function_CallBuiltin(id, nullptr, nullptr, &result, static_cast<int>(args.size()), pointers.data());
    Outcome out;
    out.is_text = result.IsString();
    if (out.is_text) out.text = result.Text();
    else out.real = result.real;
    out.log = log_;
    // Comes after the text was copied into out, since freeing the result may release its string.
    Value_Free(&result);
    for (GameValue& v : args) Value_Free(&v);
    return out;
  }
  std::string log_;
};

TEST_F(SpriteBuiltins, GroupsRegisterInTheirOrderWithTheirCounts) {
  const std::pair<const char*, int32_t> rows[] = {
      {"sprite_name", 1}, {"sprite_collision_mask", 9}, {"sprite_add", 6}, {"sprite_replace", 7},
      {"sprite_save", 3}, {"background_name", 1}, {"background_create_color", 3}, {"background_save", 2}};
  // Starting below zero lets the first row pass even if its id is 0.
  int32_t previous = -1;
  for (const auto& [name, count] : rows) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    EXPECT_GT(id, previous) << name;
    EXPECT_EQ(Function_ArgCount(id), count) << name;
    previous = id;
  }
  int32_t first = 0, last = 0;
  Function_Find("sprite_name", &first);
  Function_Find("background_save", &last);
  // Counts both ends, hence the + 1: a first id of 100 needs a last id of 161 for 62 functions.
  // One function more or less between the two names changes the span.
  EXPECT_EQ(last - first + 1, 41 + 21);
}

TEST_F(SpriteBuiltins, MissingResourcesGivePresetsAndMessages) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double real;
    const char* message;  // "" for none
  } cases[] = {
      {"sprite_get_width", {5}, -1, ""},
      {"sprite_get_precise", {5}, -1, ""},
      {"sprite_exists", {5}, 0, ""},
      {"sprite_delete", {5}, 0, "Trying to delete non-existing sprite."},
      {"sprite_duplicate", {5}, 0, "Trying to duplicate non-existing sprite."},
      {"sprite_collision_mask", {5, 0, 0, 0, 0, 0, 0, 0, 0}, 0, "Trying to save non-existing sprite bitmap."},
      {"sprite_replace", {5, 0, 1, 0, 0, 0, 0, 0}, 0, "Trying to replace non-existing sprite."},
      {"sprite_merge", {5, 5}, 0, "Trying to merge to non-existing sprite."},
      {"sprite_assign", {5, 6}, 0, "Error assigning a sprite."},
      {"sprite_add_from_screen", {5, 0, 0, 1, 1, 0, 0}, 0, "Trying to add to non-existing sprite."},
      {"background_get_height", {5}, -1, ""},
      {"background_delete", {5}, 0, "Trying to delete non-existing background."},
      {"background_replace", {5, 0, 0, 0}, 0, "Trying to replace non-existing background."},
      {"background_assign", {5, 6}, 0, "Error assigning a background."},
      {"sprite_set_cache_size", {1, 2}, 0, ""},
  };
  // In these rows, getters of a missing resource answer -1 silently, while operations on one
  // answer 0 and log a message.
  for (const Case& c : cases) {
    const Outcome out = Call(c.name, c.args);
    EXPECT_EQ(out.real, c.real) << c.name;
    // A row with a message needs it somewhere in the log; a row without one only needs a log free
    // of the word ERROR, so other console output does not fail it.
    if (*c.message) EXPECT_NE(out.log.find(c.message), std::string::npos) << c.name << ": " << out.log;
    else EXPECT_EQ(out.log.find("ERROR"), std::string::npos) << c.name << ": " << out.log;
  }
  // Checked outside the table, which compares real results only.
  EXPECT_EQ(Call("sprite_get_name", {5}).text, "<undefined>");
  const Outcome unsupported = Call("sprite_add_sprite", {0});
  EXPECT_EQ(unsupported.real, -1);
  EXPECT_EQ(unsupported.log, "unsupported function");
}

TEST_F(SpriteBuiltins, ReplaceChecksTheCountThenTheKinds) {
  // The sprite has to exist: for a missing one, even eight arguments give the non-existing
  // message, as the table of missing resources shows.
  const int32_t s = Sprite_CreateEmpty();
  EXPECT_NE(Call("sprite_replace", {double(s), 0, 1, 0, 0, 0, 0, 0}, 1, "a.png").log.find(
                "sprite_replace: illegal argument count"),
            std::string::npos);
  // Seven arguments are the right count, but the second is a number where the file name belongs.
  EXPECT_NE(Call("sprite_replace", {double(s), 0, 1, 0, 0, 0, 0}).log.find("sprite_replace: illegal argument type"),
            std::string::npos);
  // Right count and a text in second place: neither "illegal" message may appear, and the result 0
  // now comes from the file that cannot be loaded.
  const Outcome missing = Call("sprite_replace", {double(s), 0, 1, 0, 0, 0, 0}, 1, "none.png");
  EXPECT_EQ(missing.log.find("illegal"), std::string::npos) << missing.log;
  EXPECT_EQ(missing.real, 0);
}

TEST_F(SpriteBuiltins, CreatedBackgroundsAndTheirPreloadForms) {
  const Outcome colour = Call("background_create_color", {64, 32, 0x00FF00});
  const CBackground* b = Background_Data(static_cast<int32_t>(colour.real));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 64);
  EXPECT_EQ(b->height, 32);
  EXPECT_TRUE(b->preload);
  // The given 0x00FF00 gains an alpha byte of FF. Green is the middle byte, so this value would
  // not reveal red and blue being swapped.
  EXPECT_EQ(b->bitmap->At(5, 5), 0xFF00FF00u);
  const Outcome five = Call("background_create_gradient", {8, 4, 0, 0xFFFFFF, 0});
  EXPECT_EQ(Call("background_get_preload", {five.real}).real, 1);
  // With five arguments preload came out as 1; here the sixth one sets it, and 0.5 counts as off.
  const Outcome six = Call("background_create_gradient", {8, 4, 0, 0xFFFFFF, 0, 0.5});
  EXPECT_EQ(Call("background_get_preload", {six.real}).real, 0);
  EXPECT_EQ(Call("background_get_width", {six.real}).real, 8);
  // Taken before the failing add, to show that it leaves no empty background behind.
  const int32_t count = Background_Count();
  EXPECT_EQ(Call("background_add", {0, 0, 0}, 0, "missing.png").real, -1);
  EXPECT_EQ(Background_Count(), count);
  const Outcome none = Call("background_save", {five.real, 0}, 1, "");
  EXPECT_NE(none.log.find("Trying to save background bitmap to empty image file name."), std::string::npos);
  Call("background_save", {five.real, 0}, 1, "bg.png");
  std::vector<uint8_t> png;
  ASSERT_TRUE(File_ReadWhole(save_ + "bg.png", SIZE_MAX, &png));
  ImageFileResult image;
  std::string error;
  ASSERT_TRUE(ImageFile_DecodePng(png.data(), png.size(), &image, &error)) << error;
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.height, 4);
}

TEST_F(SpriteBuiltins, SaveStripWritesTheFramesSideBySide) {
  const int32_t s = Sprite_CreateEmpty();
  std::vector<uint32_t> strip(96 * 16);
  // Colours depend on the column only and differ from column to column. Column 1 adds 0x010203;
  // column 95 adds 95 * 66051 = 6274845, still below 2^24, so nothing carries into the alpha byte.
  for (size_t i = 0; i < strip.size(); ++i) strip[i] = 0xFF000000u | static_cast<uint32_t>(i % 96) * 0x010203u;
  Sprite_Data(s)->LoadFromPixels(strip.data(), 96, 16, 3, true, false, false, 0, 0, true);
  EXPECT_EQ(Call("sprite_get_number", {double(s)}).real, 3);
  EXPECT_EQ(Call("sprite_get_width", {double(s)}).real, 32);
  Call("sprite_save_strip", {double(s), 0}, 1, "out/strip.png");
  std::vector<uint8_t> png;
  ASSERT_TRUE(File_ReadWhole(save_ + "out/strip.png", SIZE_MAX, &png));
  ImageFileResult image;
  std::string error;
  ASSERT_TRUE(ImageFile_DecodePng(png.data(), png.size(), &image, &error)) << error;
  ASSERT_EQ(image.width, 96);
  ASSERT_EQ(image.height, 16);
  // Comparing the whole memory of the strip catches frames in the wrong order, swapped channels
  // and gaps between frames, which the size checks would miss.
  EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.end()),
            std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(strip.data()),
                                 reinterpret_cast<const uint8_t*>(strip.data() + strip.size())));
  // A container-like sprite has no bitmaps to save.
  const int32_t bare = Sprite_CreateEmpty();
  // Only the count is raised, so the sprite claims a frame while bitmaps stays empty; the two
  // savers each report this in their own words.
  Sprite_Data(bare)->frame_count = 1;
  EXPECT_NE(Call("sprite_save", {double(bare), 0, 0}, 2, "x.png").log.find(
                "sprite_save() failed - no bitmap data available"),
            std::string::npos);
  EXPECT_NE(Call("sprite_save_strip", {double(bare), 0}, 1, "x.png").log.find(
                "sprite_save_strip() failed - Missing bitmap data"),
            std::string::npos);
}

}  // namespace
