// The text group of the graphic family on the recording device: registration,
// the number formatting of draw_text, font and alignment arguments, measuring,
// and where the draw_text forms put their glyphs with the built-in font.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../Graphics/GraphicsTestUtil.h"
#include "BuiltinCall.h"
#include "Core/Function.h"
#include "Background/Background.h"
#include "Font/Font.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_GraphicText.h"
#include "Graphics/Batcher.h"
#include "Graphics/BuiltinImages.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "Sprite/Sprite.h"

namespace builtintest::text_group {
namespace {

// Frees what holds textures before the device goes, as shut-down does.
void FreeTextResources() {
  Text_ResetState();
  Font_Reset();
  Sprite_Reset();
  Background_DeleteAll();
}

// The built-in font: '!' advances 7, 'a' and 'A' 11; lines 15 apart; quads
// are inset by half a texel.
constexpr float kInset = 0.5f;

class GraphicText : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    int32_t id;
    if (!Function_Find("draw_text", &id)) InitGraphicFunctions();
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 640, 480));
    Graphics_SetBuiltinImages(BuiltinImages_Data(), BuiltinImages_Size());
    Graphics_Flush();
    host_.device->draws.clear();
  }
  void TearDown() override {
    FreeTextResources();
    Graphics_Release();
    Display_SetHost(nullptr);
    BuiltinTest::TearDown();
  }
  // The vertices drawn since the last call.
  std::vector<VertexTextured> Drawn() {
    Graphics_Flush();
    std::vector<VertexTextured> out;
    for (const auto& d : host_.device->draws)
      for (size_t i = 0; i + sizeof(VertexTextured) <= d.vertices.size(); i += sizeof(VertexTextured)) {
        VertexTextured v;
        std::memcpy(&v, d.vertices.data() + i, sizeof v);
        out.push_back(v);
      }
    host_.device->draws.clear();
    return out;
  }
  // Calls a drawing built-in and expects it to report nothing.
  std::vector<VertexTextured> DrawCall(const char* name, std::vector<GameValue> args) {
    const CallResult r = Call(name, std::move(args));
    EXPECT_FALSE(r.error) << name << ": " << r.message;
    EXPECT_EQ(r.kind, VALUE_REAL) << name;
    EXPECT_EQ(r.real, 0) << name;
    return Drawn();
  }
  RecordingHost host_;
};

bool SameQuads(const std::vector<VertexTextured>& a, const std::vector<VertexTextured>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0) return false;
  return true;
}

TEST_F(GraphicText, NumbersBecomeTextByTheirOwnRule) {
  struct Case {
    double value;
    const char* text;
  } const cases[] = {
      {3, "3"},
      {10, "10"},
      {-7, "-7"},
      {0, "0"},
      {-0.0, "0"},
      {2.5, "2.50"},
      {10.5, "10.50"},
      {0.1, "0.10"},
      {1.0 / 3, "0.33"},
      {-1.005, "-1.00"},                 // single precision 1.00499999...
      {16777217, "16777216"},            // 2^24 + 1 in single precision
      {2147483520.0, "2147483520"},      // the largest single below 2^31
      {-2147483648.0, "-2147483648"},
      {2147483648.0, "2147483648.00"},   // beyond 32 bits: two decimals
      {1e10, "10000000000.00"},
      {1e300, "inf"},                    // single precision overflows
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const Case& c : cases) {
    char buffer[kDrawTextBufferSize];
    GameValue v = R(c.value);
    DrawText_FormatValue(v, sizeof buffer, buffer);
    std::string got = buffer;
    if (got == "-nan") got = "nan";
    EXPECT_EQ(got, c.text) << c.value;
  }
  // A string value: its text, cut at the buffer; an absent text is empty.
  char small[4];
  GameValue s = S("abcdef");
  DrawText_FormatValue(s, sizeof small, small);
  EXPECT_STREQ(small, "abc");
  Value_Free(&s);
  GameValue none = NullText();
  DrawText_FormatValue(none, sizeof small, small);
  EXPECT_STREQ(small, "");
}

TEST_F(GraphicText, DrawTextDrawsANumberAsItsFormattedText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{10, "10"}, {10.5, "10.50"}, {1.0 / 3, "0.33"}, {-7, "-7"}};
  for (const auto& c : cases) {
    const auto number = DrawCall("draw_text", {R(5), R(6), R(c.value)});
    const auto text = DrawCall("draw_text", {R(5), R(6), S(c.text)});
    EXPECT_EQ(number.size(), 6 * std::strlen(c.text)) << c.text;
    EXPECT_TRUE(SameQuads(number, text)) << c.text;
  }
  // A string is drawn whole, however long: no 1024-byte cut.
  const std::string long_text(3000, '!');
  EXPECT_EQ(DrawCall("draw_text", {R(0), R(0), S(long_text)}).size(), 6u * 3000);
  // Nothing for the empty string, and no error.
  EXPECT_TRUE(DrawCall("draw_text", {R(0), R(0), S("")}).empty());
  EXPECT_TRUE(DrawCall("draw_text", {R(0), R(0), NullText()}).empty());
}

TEST_F(GraphicText, FontAndAlignmentArgumentsRoundHalvesToEven) {
  // Three sprite fonts: 0, 1 and 2.
  std::vector<uint32_t> strip(8 * 4, 0xFFFFFFFFu);
  const int32_t sprite = Sprite_CreateEmpty();
  ASSERT_TRUE(Sprite_Data(sprite)->LoadFromPixels(strip.data(), 8, 4, 2, false, false, false, 0, 0, true));
  for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(Font_AddSpriteExt(sprite, "AB", true, 1), i);

  const struct {
    double value;
    int32_t font;
  } fonts[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {1.4, 1}, {3, -1}, {-1, -1}, {-0.5, 0}};
  for (const auto& c : fonts) {
    Text_SetFont(1);
    EXPECT_FALSE(Call("draw_set_font", {R(c.value)}).error);
    EXPECT_EQ(Text_GetFont(), c.font) << c.value;
  }
  // A string reads as 0.
  Call("draw_set_font", {S("2")});
  EXPECT_EQ(Text_GetFont(), 0);

  const struct {
    double value;
    int32_t align;
  } aligns[] = {{0, 0}, {1, 1}, {2, 2}, {1.5, 2}, {0.5, 0}, {2.5, 2}, {3, 0}, {-1, 0}, {1e12, 0}};
  for (const auto& c : aligns) {
    Text_SetHAlign(1);
    Text_SetVAlign(1);
    Call("draw_set_halign", {R(c.value)});
    Call("draw_set_valign", {R(c.value)});
    EXPECT_EQ(Text_GetHAlign(), c.align) << c.value;
    EXPECT_EQ(Text_GetVAlign(), c.align) << c.value;
  }
  // The direct-call forms take the value unchanged.
  F_DrawSetFont(2);
  EXPECT_EQ(Text_GetFont(), 2);
  F_DrawSetFont(7);
  EXPECT_EQ(Text_GetFont(), -1);
  F_DrawSetHAlign(2);
  F_DrawSetVAlign(3);
  EXPECT_EQ(Text_GetHAlign(), 2);
  EXPECT_EQ(Text_GetVAlign(), 0);

  // A current font deleted afterwards: the built-in font measures and draws.
  Call("draw_set_font", {R(2)});
  const double sprite_font_height = Call("string_height", {S("A")}).real;
  ASSERT_TRUE(Font_Delete(2));
  EXPECT_EQ(Call("string_height", {S("A")}).real, 15);
  EXPECT_NE(sprite_font_height, 15);
  EXPECT_EQ(DrawCall("draw_text", {R(0), R(0), S("!")}).size(), 6u);
}

TEST_F(GraphicText, MeasuringThroughTheBuiltins) {
  struct Case {
    const char* name;
    std::vector<double> layout;  // sep, w for the ext forms
    const char* text;
    double expected;
  } const cases[] = {
      {"string_width", {}, "", 1},
      {"string_height", {}, "", 1},
      {"string_width", {}, "!", 7},
      {"string_height", {}, "!", 15},
      {"string_width", {}, "!!\n!", 14},
      {"string_height", {}, "!!\r!", 30},
      {"string_height_ext", {20, -1}, "!\n!\n!", 55},   // 15 + 20 x 2
      {"string_height_ext", {-1, -1}, "!\n!", 30},      // -1: the height of M
      {"string_height_ext", {-7, -1}, "!\n!", 30},      // any negative separation
      {"string_height_ext", {19.5, -1}, "!\n!", 35},    // single, then halves to even: 20
      {"string_width_ext", {-1, 25}, "!!! !!!", 21},    // wrapped at the space
      {"string_height_ext", {-1, 25}, "!!! !!!", 30},
      {"string_height_ext", {10, 25}, "!!! !!!", 25},
      {"string_width_ext", {-1, -1}, "!!! !!!", 49},    // -1: no wrapping
      {"string_width_ext", {-1, 1000}, "!!! !!!", 49},
  };
  for (const Case& c : cases) {
    std::vector<GameValue> args{S(c.text)};
    for (double d : c.layout) args.push_back(R(d));
    const CallResult r = Call(c.name, std::move(args));
    EXPECT_FALSE(r.error) << c.name << " \"" << c.text << "\"";
    EXPECT_EQ(r.kind, VALUE_REAL);
    EXPECT_EQ(r.real, c.expected) << c.name << " \"" << c.text << "\"";
  }
  // A real where the text belongs measures as the empty text.
  EXPECT_EQ(Call("string_width", {R(12345)}).real, 1);
  EXPECT_EQ(Call("string_height", {R(12345)}).real, 1);
  EXPECT_EQ(Call("string_width_ext", {NullText(), R(-1), R(-1)}).real, 1);
}

TEST_F(GraphicText, AlignmentPlacesTheBlock) {
  struct Case {
    double halign, valign;
    const char* text;
    float x, y;  // top-left of the first glyph's quad
  } const cases[] = {
      {0, 0, "!", 100 - kInset, 100 - kInset},
      {1, 0, "!!", 93 - kInset, 100 - kInset},   // 14 / 2
      {2, 0, "!!", 86 - kInset, 100 - kInset},
      {0, 1, "!\n!", 100 - kInset, 85 - kInset},  // 2 lines x 15 / 2
      {0, 2, "!\n!", 100 - kInset, 70 - kInset},
      {2, 2, "!", 93 - kInset, 85 - kInset},
      {3, -1, "!", 100 - kInset, 100 - kInset},  // out of range: left, top
  };
  for (const Case& c : cases) {
    Call("draw_set_halign", {R(c.halign)});
    Call("draw_set_valign", {R(c.valign)});
    const auto v = DrawCall("draw_text", {R(100), R(100), S(c.text)});
    ASSERT_GE(v.size(), 6u) << c.text;
    EXPECT_FLOAT_EQ(v[0].x, c.x) << c.text << " h" << c.halign << " v" << c.valign;
    EXPECT_FLOAT_EQ(v[0].y, c.y) << c.text << " h" << c.halign << " v" << c.valign;
  }
}

TEST_F(GraphicText, SeparationAndWrappingOfTheExtForms) {
  // -1 separation: the height of M; width 25 wraps "!!! !!!" at the space.
  auto v = DrawCall("draw_text_ext", {R(10), R(20), S("!!! !!!"), R(-1), R(25)});
  ASSERT_EQ(v.size(), 36u);
  EXPECT_FLOAT_EQ(v[0].y, 20 - kInset);
  EXPECT_FLOAT_EQ(v[18].y, 35 - kInset);
  EXPECT_FLOAT_EQ(v[18].x, 10 - kInset);
  // Separation 20 and no wrapping: one line.
  v = DrawCall("draw_text_ext", {R(10), R(20), S("!!! !!!"), R(20), R(-1)});
  ASSERT_EQ(v.size(), 42u);
  for (size_t i = 0; i < v.size(); i += 6) EXPECT_FLOAT_EQ(v[i].y, 20 - kInset) << i;
  // Separation 20 between lines.
  v = DrawCall("draw_text_ext", {R(10), R(20), S("!\n!"), R(20), R(-1)});
  ASSERT_EQ(v.size(), 12u);
  EXPECT_FLOAT_EQ(v[6].y, 40 - kInset);
  // The plain form neither wraps nor takes a separation.
  v = DrawCall("draw_text", {R(10), R(20), S("!!! !!!\n!")});
  ASSERT_EQ(v.size(), 48u);
  EXPECT_FLOAT_EQ(v[42].y, 35 - kInset);
}

TEST_F(GraphicText, PlainFormsUseTheDrawColourAndAlpha) {
  Graphics_SetColour(0x0000FF);
  Graphics_SetAlpha(0.5f);
  for (const char* name : {"draw_text", "draw_text_ext", "draw_text_transformed", "draw_text_ext_transformed"}) {
    std::vector<GameValue> args{R(0), R(0), S("!")};
    const std::string n = name;
    if (n.find("_ext") != std::string::npos) args.insert(args.end(), {R(-1), R(-1)});
    if (n.find("transformed") != std::string::npos) args.insert(args.end(), {R(1), R(1), R(0)});
    const auto v = DrawCall(name, std::move(args));
    ASSERT_EQ(v.size(), 6u) << name;
    EXPECT_EQ(v[0].colour, Colour_ToARGB(0x0000FF, 0.5f)) << name;
  }
}

TEST_F(GraphicText, ColourFormsTakeTheirCornersAndAlpha) {
  // One glyph: its corners are the four colours (top-left, top-right,
  // bottom-right, bottom-left); 255.5 rounds to 256, 254.5 to 254.
  const double c1 = 0x0000FF, c2 = 255.5, c3 = 254.5, c4 = 0xFF0000;
  const uint32_t want[4] = {0x0000FF, 256, 254, 0xFF0000};
  const struct {
    const char* name;
    std::vector<double> middle;  // between the text and the colours
  } forms[] = {
      {"draw_text_color", {}},
      {"draw_text_colour", {}},
      {"draw_text_ext_colour", {-1, -1}},
      {"draw_text_transformed_colour", {1, 1, 0}},
      {"draw_text_ext_transformed_color", {-1, -1, 1, 1, 0}},
  };
  Graphics_SetAlpha(1);
  for (const auto& f : forms) {
    std::vector<GameValue> args{R(30), R(40), S("!")};
    for (double d : f.middle) args.push_back(R(d));
    for (double c : {c1, c2, c3, c4}) args.push_back(R(c));
    args.push_back(R(0.2));  // byte 51 whether the drawer truncates or rounds
    const auto v = DrawCall(f.name, std::move(args));
    ASSERT_EQ(v.size(), 6u) << f.name;
    float x0 = v[0].x, y0 = v[0].y;
    for (const auto& p : v) x0 = std::fmin(x0, p.x), y0 = std::fmin(y0, p.y);
    for (const auto& p : v) {
      const int corner = (p.y > y0) ? (p.x > x0 ? 2 : 3) : (p.x > x0 ? 1 : 0);
      EXPECT_EQ(p.colour, Colour_ToARGB(want[corner], 0.2f)) << f.name << " corner " << corner;
    }
  }
}

TEST_F(GraphicText, TransformedFormsScaleAndTurnAboutThePoint) {
  // Scaled 2 x 3: the glyph's quad is 7 x 2 + 1 wide and 13 x 3 + 1 high from (10, 20).
  auto v = DrawCall("draw_text_transformed", {R(10), R(20), S("!"), R(2), R(3), R(0)});
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[1].x - v[0].x, 7 * 2 + 1);
  EXPECT_FLOAT_EQ(v[2].y - v[0].y, 13 * 3 + 1);
  // Turned a quarter: the second line lies one line height to the right of the first.
  v = DrawCall("draw_text_ext_transformed", {R(100), R(100), S("!\n!"), R(-1), R(-1), R(1), R(1), R(90)});
  ASSERT_EQ(v.size(), 12u);
  EXPECT_NEAR(v[6].x - v[0].x, 15, 1e-3);
  EXPECT_NEAR(v[6].y - v[0].y, 0, 1e-3);
  // Separation and wrapping apply before the transform.
  v = DrawCall("draw_text_ext_transformed", {R(0), R(0), S("!!! !!!"), R(10), R(25), R(1), R(2), R(0)});
  ASSERT_EQ(v.size(), 36u);
  EXPECT_NEAR(v[18].y - v[0].y, 20, 1e-3);
}

TEST_F(GraphicText, ShortArgumentListsAndStringsNeverFail) {
  // Compiled code passes its own count; missing arguments read as 0.
  const std::pair<const char*, int> rows[] = {
      {"draw_set_font", 1},  {"draw_set_halign", 1}, {"draw_set_valign", 1},
      {"string_width", 1},   {"string_height", 1},   {"string_width_ext", 3},
      {"string_height_ext", 3}, {"draw_text", 3},    {"draw_text_ext", 5},
      {"draw_text_transformed", 6}, {"draw_text_ext_transformed", 8}, {"draw_text_colour", 8},
      {"draw_text_transformed_colour", 11}, {"draw_text_ext_colour", 10},
      {"draw_text_ext_transformed_colour", 13},
  };
  for (const auto& [name, count] : rows) {
    EXPECT_FALSE(Call(name, {}).error) << name;
    std::vector<GameValue> strings;
    for (int i = 0; i < count; ++i) strings.push_back(S("12"));
    EXPECT_FALSE(Call(name, std::move(strings)).error) << name;
  }
  Drawn();
}

}  // namespace
}  // namespace builtintest::text_group
