// The resource family's sound and font groups: the legacy sound table and the
// newer audio system's stand-aside, fonts made from sprites and their
// characters, and the current text font after font_delete.
#include <gtest/gtest.h>

#include "../IO/FileArea.h"
#include "BuiltinCall.h"
#include "Base/Console.h"
#include "Core/Function.h"
#include "Font/Font.h"
#include "Function/Function_Resource.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Legacy.h"
#include "Sprite/Sprite.h"

namespace {

using builtintest::Call;
using builtintest::R;
using builtintest::S;

// Calls the sound and font built-ins by name and checks both what they return and what they leave
// in the sound, font and text state. SetUp puts each test on the legacy sound path, and the audio
// test switches to the newer system itself. Font tests build on FramesSprite, whose frames become
// glyphs, and read the result back through Codes. Literal indexes such as 0 and 9 count on each
// test starting with empty tables, so the first sound added must get index 0.
class ResourceSoundFont : public builtintest::BuiltinTest, protected FileArea {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    EnterFileArea();
    int32_t id;
    // The lookup keeps the rows from being registered a second time when an earlier test in the
    // process has already done it.
    if (!Function_Find("sound_name", &id)) InitResourceFunctions();
    Console_SetEcho(false);
    Audio_SetWanted(false);
  }
  void TearDown() override {
    // Undoes the switch made by the newer-audio test. TearDown also runs after a failed ASSERT, so
    // the setting can't leak into the next test.
    Audio_SetWanted(false);
    Console_SetEcho(true);
    LeaveFileArea();
    BuiltinTest::TearDown();
  }
  // A sprite of `frames` frames of 8 x 4 pixels, without pixels.
  static int32_t FramesSprite(int32_t frames) {
    const int32_t s = Sprite_CreateEmpty();
    CSprite* spr = Sprite_Data(s);
    // One frame serves one character, so this count bounds the range a font takes: 10 frames from
    // 32 give 32 to 41. The width of 8 is what the text width check later relies on.
    spr->frame_count = frames;
    spr->width = 8;
    spr->height = 4;
    return s;
  }
  // Windows-1252's 128, identity elsewhere, as the FONT chunk carries it.
  static void LoadCodePage() {
    uint8_t table[512];
    for (int b = 0; b < 256; ++b) {
      const uint16_t c = b == 128 ? 0x20AC : static_cast<uint16_t>(b);
      // Two bytes for each code, low byte first: entry 128 puts 0xAC at offset 256 and 0x20 at
      // 257.
      table[2 * b] = static_cast<uint8_t>(c & 0xFF);
      table[2 * b + 1] = static_cast<uint8_t>(c >> 8);
    }
    // An ASSERT needs a void function and leaves only this helper; the calling test would carry
    // on.
    ASSERT_TRUE(Font_Load(ContainerView(), {}, table, sizeof table));
  }
  // Each code is followed by a space, the last one too, so a search for "128 " matches a code's
  // end and the string's tail can be compared by length.
  static std::string Codes(int32_t font) {
    std::string s;
    for (const Glyph& g : Font_Data(font)->glyphs) s += std::to_string(g.ch) + " ";
    return s;
  }
};

TEST_F(ResourceSoundFont, LegacySoundsAddReplaceAndDelete) {
  // The file must exist before sound_add, which is given the bare name. These twelve bytes hold no
  // samples; the add succeeds all the same.
  Put(save_ + "beep.wav", "RIFF....WAVE");
  const auto added = Call("sound_add", {S("beep.wav"), R(2), R(0.5)});
  ASSERT_EQ(added.real, 0);
  // Only index 0 exists here, so the rows with 3 show the answers for a missing sound: -1 for kind
  // and preload, 0 for exists, "<undefined>" for the name. The preload given as 0.5 reads back as
  // 1.
  struct Case {
    const char* name;
    double index;
    double real;
    const char* text;
  } cases[] = {
      {"sound_get_kind", 0, 2, ""},     {"sound_get_preload", 0, 1, ""}, {"sound_exists", 0, 1, ""},
      {"sound_get_name", 0, 0, "beep.wav"}, {"sound_name", 3, 0, "<undefined>"}, {"sound_get_kind", 3, -1, ""},
      {"sound_get_preload", 3, -1, ""}, {"sound_exists", 3, 0, ""},
  };
  for (const Case& c : cases) {
    const auto r = Call(c.name, {R(c.index)});
    EXPECT_EQ(r.real, c.real) << c.name << " " << c.index;
    EXPECT_EQ(r.text, c.text) << c.name << " " << c.index;
  }
  // Discarding drops only the hardware sound (sound_id becomes -1). The row stays, which is what
  // lets sound_restore prepare it again.
  Call("sound_discard", {R(0)});
  EXPECT_EQ(Sound_Data(0)->sound_id, -1);
  Call("sound_restore", {R(0)});
  const int32_t id = Sound_Data(0)->sound_id;
  EXPECT_GE(id, 0);
  Call("sound_restore", {R(0)});
  EXPECT_EQ(Sound_Data(0)->sound_id, id) << "a prepared sound keeps its hardware sound";

  const auto missing = Call("sound_add", {S("nowhere.wav"), R(0), R(1)});
  EXPECT_EQ(missing.real, -1);
  EXPECT_EQ(Sound_Count(), 2) << "the slot of a failed add stays";
  // Replacing works in place: index 0 stays valid while its kind goes from 2 to 0.
  EXPECT_EQ(Call("sound_replace", {R(0), S("beep.wav"), R(0), R(0)}).real, 1);
  EXPECT_EQ(Call("sound_get_kind", {R(0)}).real, 0);
  EXPECT_EQ(Call("sound_delete", {R(0)}).real, 1);
  EXPECT_EQ(Call("sound_get_name", {R(0)}).text, "<undefined>");

  struct Error {
    const char* name;
    std::vector<GameValue> args;
    const char* message;
  };
  std::vector<Error> errors;
  // Index 0 was deleted just above, so it now counts as non-existing; 7 was never added.
  errors.push_back({"sound_delete", {R(0)}, "Trying to delete non-existing sound."});
  errors.push_back({"sound_replace", {R(7), S("beep.wav"), R(0), R(0)}, "Trying to replace non-existing sound."});
  for (Error& e : errors) {
    const auto r = Call(e.name, std::move(e.args));
    EXPECT_EQ(r.message, e.message) << e.name;
    EXPECT_EQ(r.real, 0) << e.name << ": the caller's number";
  }
}

TEST_F(ResourceSoundFont, TheNewerAudioSystemLeavesTheLegacyRowsAside) {
  Audio_SetWanted(true);
  // With the file in place, a missing file can't be the reason that nothing is added below.
  Put(save_ + "beep.wav", "RIFF....WAVE");
  auto sound = std::make_unique<AudioSound>();
  sound->name = "sndPing.ogg";
  // The table takes ownership of the sound, and its index is the one sound_exists answers for
  // while the newer system is wanted.
  const int32_t asset = Audio_AddSound(std::move(sound));
  EXPECT_EQ(Call("sound_exists", {R(asset)}).real, 1);
  EXPECT_EQ(Call("sound_exists", {R(asset + 1)}).real, 0);
  // On the legacy path 0 would be the new sound's index and -1 a failure. Here 0 means neither,
  // which the empty sound table confirms.
  const auto add = Call("sound_add", {S("beep.wav"), R(0), R(1)});
  EXPECT_EQ(add.real, 0) << "the caller's value stays";
  EXPECT_FALSE(add.error);
  EXPECT_EQ(Sound_Count(), 0) << "nothing added";
  // The legacy path reports deleting a non-existing sound; this one must stay silent.
  const auto del = Call("sound_delete", {R(0)});
  EXPECT_FALSE(del.error) << "no message either";
  EXPECT_EQ(Call("sound_get_name", {R(0)}).text, "<undefined>");
}

TEST_F(ResourceSoundFont, SpriteFontsTakeTheirCharacters) {
  // Must come before the font made from 128, whose code is looked up in this table.
  LoadCodePage();
  const int32_t spr = FramesSprite(10);
  const int32_t a = static_cast<int32_t>(Call("font_add_sprite", {R(spr), R(32), R(0), R(1)}).real);
  EXPECT_EQ(Codes(a), "32 33 34 35 36 37 38 39 40 41 ");
  // The ten frames cover 128 to 137. Only 128 is remapped, to 8364, the largest code, and glyphs
  // stand in ascending order, so it comes last; "8364 " is five characters, hence the size minus
  // 5.
  const int32_t euro = static_cast<int32_t>(Call("font_add_sprite", {R(spr), R(128), R(0), R(1)}).real);
  EXPECT_EQ(Font_Data(euro)->glyphs.front().ch, 32) << "a space is added";
  EXPECT_EQ(Codes(euro).find("8364 "), Codes(euro).size() - 5) << "the code page gives 128 the euro sign: " << Codes(euro);
  // Replacing skips the code page: the list starts "32 128 ", which puts "128 " at offset 3.
  EXPECT_EQ(Call("font_replace_sprite", {R(euro), R(spr), R(128), R(0), R(1)}).real, 1);
  EXPECT_EQ(Codes(euro).find("128 "), 3u) << "the replace form takes the codes themselves: " << Codes(euro);
  // The string names the characters, so three of the ten frames are used, and a space is added
  // because "ABC" has none.
  const int32_t ext = static_cast<int32_t>(Call("font_add_sprite_ext", {R(spr), S("ABC"), R(1), R(0)}).real);
  EXPECT_EQ(Codes(ext), "32 65 66 67 ");
  EXPECT_EQ(Call("font_replace_sprite_ext", {R(ext), R(spr), S("xy"), R(0), R(0)}).real, 1);
  EXPECT_EQ(Codes(ext), "32 120 121 ");
  EXPECT_EQ(Call("font_get_name", {R(ext)}).text, "__newfont" + std::to_string(ext));
  EXPECT_EQ(Call("font_get_first", {R(a)}).real, 32);
  EXPECT_EQ(Call("font_exists", {R(a)}).real, 1);
}

TEST_F(ResourceSoundFont, FontMessagesAndMissingFonts) {
  const int32_t spr = FramesSprite(2);
  const int32_t font = static_cast<int32_t>(Call("font_add_sprite", {R(spr), R(65), R(0), R(0)}).real);
  struct Case {
    const char* name;
    std::vector<GameValue> args;
    uint32_t kind;
    double real;
    const char* text;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"font_add_sprite", {R(9), R(32), R(0), R(0)}, VALUE_REAL, 0, "",
                   "Trying to create font from non-existing sprite."});
  cases.push_back({"font_add_sprite_ext", {R(9), S("a"), R(0), R(0)}, VALUE_REAL, 0, "",
                   "Trying to create font from non-existing sprite."});
  // Font and sprite are both missing, and the font's message wins: the font is checked first. The
  // next row passes a real font to reach the sprite check.
  cases.push_back({"font_replace_sprite", {R(9), R(9), R(32), R(0), R(0)}, VALUE_REAL, 0, "",
                   "Trying to replace non-existing font."});
  cases.push_back({"font_replace_sprite_ext", {R(font), R(9), S("a"), R(0), R(0)}, VALUE_REAL, 0, "",
                   "Trying to replace font from non-existing sprite."});
  cases.push_back({"font_replace", {R(9), S("x.ttf"), R(12), R(0), R(0), R(32), R(127)}, VALUE_REAL, 0, "",
                   "Trying to replace non-existing font."});
  cases.push_back({"font_delete", {R(9)}, VALUE_REAL, 0, "", "Trying to delete non-existing font."});
  // A missing font gives an empty font name here but "<undefined>" from font_get_name; size and
  // bold give -1.
  cases.push_back({"font_get_fontname", {R(9)}, VALUE_STRING, 0, "", ""});
  cases.push_back({"font_get_name", {R(9)}, VALUE_STRING, 0, "<undefined>", ""});
  cases.push_back({"font_get_size", {R(9)}, VALUE_REAL, -1, "", ""});
  cases.push_back({"font_get_bold", {R(9)}, VALUE_REAL, -1, "", ""});
  cases.push_back({"font_get_italic", {R(font)}, VALUE_REAL, 0, "", ""});
  cases.push_back({"font_exists", {R(9)}, VALUE_REAL, 0, "", ""});
  for (Case& c : cases) {
    const std::string name = c.name;
    const auto r = Call(c.name, std::move(c.args));
    EXPECT_EQ(r.kind, c.kind) << name;
    EXPECT_EQ(r.real, c.real) << name;
    EXPECT_EQ(r.text, c.text) << name;
    EXPECT_EQ(r.message, c.message) << name;
  }
}

// The game deletes its fonts, the current one among them: text measured or
// drawn afterwards falls back to the built-in font.
TEST_F(ResourceSoundFont, DeletingTheCurrentFontFallsBackToTheBuiltInOne) {
  const int32_t spr = FramesSprite(3);
  const int32_t font = static_cast<int32_t>(Call("font_add_sprite", {R(spr), R(65), R(0), R(0)}).real);
  Text_SetFont(font);
  ASSERT_EQ(Text_Font(), Font_Data(font));
  // Two glyphs of 8 pixels each, with no separation, make 16.
  EXPECT_EQ(Text_StringWidth("AB", -1, -1), 16);
  EXPECT_EQ(Call("font_delete", {R(font)}).real, 1);
  EXPECT_EQ(Call("font_delete", {R(font)}).real, 0);
  EXPECT_EQ(Call("font_exists", {R(font)}).real, 0);
  CFontTD* fallback = Text_Font();
  ASSERT_NE(fallback, nullptr);
  // The same pointer comes back, so asking for the default font again doesn't build a second one.
  EXPECT_EQ(fallback, Text_CreateDefaultFont());
  EXPECT_GT(Text_StringWidth("AB", -1, -1), 0);
  EXPECT_EQ(Text_GetFont(), font) << "the index stays; its lookup fails";
}

}  // namespace
