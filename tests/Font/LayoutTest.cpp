// Text layout: line splitting ("#" breaks, "\#", word wrap), measuring, and
// where the drawer puts each line for every alignment, with the built-in font
// and a container font of 10-pixel glyphs.
#include <gtest/gtest.h>

#include <cstring>

#include "../Graphics/GraphicsTestUtil.h"
#include "Font/Font.h"
#include "Graphics/Batcher.h"
#include "Graphics/BuiltinImages.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "LoaderTest.h"
#include "libcontainer/ContainerWriter.h"

namespace {

// fontTen: every glyph 10 wide and 12 high, the space too; no 'z'.
const char* kLayoutGame = R"({
  "GEN8": {"room_order": []},
  "FONT": [{"name": "fontTen", "face": "Test", "size": 10, "first": 32, "last": 127, "tpag": 0,
            "glyphs": [[32, 0, 0, 10, 12, 10, 0], [35, 10, 0, 10, 12, 10, 0], [65, 20, 0, 10, 12, 10, 0],
                       [66, 30, 0, 10, 12, 10, 0], [67, 40, 0, 10, 12, 10, 0], [68, 50, 0, 10, 12, 10, 0],
                       [97, 60, 0, 10, 12, 10, 0], [98, 70, 0, 10, 12, 10, 0], [99, 80, 0, 10, 12, 10, 0],
                       [100, 90, 0, 10, 12, 10, 0], [101, 100, 0, 10, 12, 10, 0], [102, 110, 0, 10, 12, 10, 0],
                       [103, 120, 0, 10, 12, 10, 0], [104, 130, 0, 10, 12, 10, 0], [233, 140, 0, 10, 12, 10, 0]]}],
  "TPAG": [[0, 0, 160, 12, 0, 0, 160, 12, 256, 16, 0]]
})";

class Layout : public testutil::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Font_InstallLoader();
    std::string error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(container::Container_WriteFromText(kLayoutGame, ".", bytes, error)) << error;
    ASSERT_TRUE(Load(bytes)) << log_;
    ASSERT_EQ(Font_Find("fontTen"), 0);
  }
  // The font: 0 is fontTen, -1 the built-in one.
  static void Use(int32_t font) {
    Text_SetFont(font);
    ASSERT_EQ(Text_GetFont(), font);
  }
};

std::string NarrowLine(const char16_t* line) {
  std::string s;
  for (; *line; ++line) s += *line < 128 ? static_cast<char>(*line) : '?';
  return s;
}

TEST_F(Layout, SplittingIntoLines) {
  struct Case {
    int32_t font, width;
    const char* text;
    std::vector<std::string> lines;
  } const cases[] = {
      {0, -1, "AB#CD", {"AB", "CD"}},
      {0, -1, "AB\\#CD", {"AB#CD"}},
      {0, -1, "a##b", {"a", "", "b"}},
      {0, 1000, "a##b", {"a", "", "b"}},
      {0, -1, "a\nb", {"a", "b"}},
      {0, 1000, "a\nb", {"a\nb"}},  // in wrap mode LF does not break
      {0, -1, "a\r\nb", {"a", "", "b"}},
      {0, -1, "", {}},
      {0, 50, "aaaa bbbb", {"aaaa", "bbbb"}},
      {0, 50, "aaaaaaa", {"aaaaaaa"}},  // a word wider than the width stays whole
      {0, 50, "aaaaaaa bb", {"aaaaaaa", "bb"}},
      {0, 5, "abc", {}},  // the first character is wider than the width
      {0, 45, "ab   cd", {"ab", "  cd"}},
      {0, 45, "ab      ", {"ab"}},
      {0, 45, "    ", {}},
      {0, 50, "  abcdefgh", {" abcdefgh"}},
      {0, 50, "ab#cd ef gh", {"ab", "cd ef", "gh"}},
      {0, 30, "a b c d e", {"a b", "c d", "e"}},
      {0, -1, "\xC3\xA9#x", {"?", "x"}},
      {-1, 30, "!!!! !!", {"!!!!", "!!"}},  // 7-pixel glyphs: four and a space reach 35
  };
  for (const Case& c : cases) {
    Use(c.font);
    TStringList list;
    Text_SplitLines(c.text, c.width, &list);
    std::vector<std::string> got;
    for (size_t i = 0; i < list.Count(); ++i) got.push_back(NarrowLine(list.Line(i)));
    EXPECT_EQ(got, c.lines) << "\"" << c.text << "\" width " << c.width << " font " << c.font;
  }
}

TEST_F(Layout, LongRunsOfSpacesSplitInLinearTime) {
  Use(0);
  // Each start inside the spaces before a long word ends the same way.
  std::string text = "ab" + std::string(200000, ' ') + "cdefghij";
  TStringList list;
  Text_SplitLines(text.c_str(), 45, &list);
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(NarrowLine(list.Line(0)), "ab");
  EXPECT_EQ(NarrowLine(list.Line(1)), " cdefghij");
  text = "ab" + std::string(200000, ' ');
  Text_SplitLines(text.c_str(), 45, &list);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(NarrowLine(list.Line(0)), "ab");
}

TEST_F(Layout, WidthsAndHeights) {
  struct Case {
    int32_t font;
    const char* text;
    int32_t separation, width, w, h;
  } const cases[] = {
      {-1, "", -1, -1, 1, 1},
      {-1, "a#b", -1, -1, 11, 30},  // 15 + 15 x 1
      {-1, "!", -1, -1, 7, 15},
      {-1, "\x01", -1, -1, 7, 15},  // a missing character measures as the space
      {-1, "a#b#c", 20, -1, 11, 55},
      {0, "AB#CD", -1, -1, 20, 24},
      {0, "AB#CD", 20, -1, 20, 32},
      {0, "AB#CDz", 0, -1, 30, 12},  // z is missing: the advance of the lowest glyph
      {0, "aaaa bbbb", -1, 50, 40, 24},
      {0, "", -1, -1, 1, 1},
      {0, "abc", -1, 5, 1, 1},
  };
  for (const Case& c : cases) {
    Use(c.font);
    EXPECT_EQ(Text_StringWidth(c.text, c.separation, c.width), c.w) << c.text;
    EXPECT_EQ(Text_StringHeight(c.text, c.separation, c.width), c.h) << c.text;
  }
}

TEST_F(Layout, SettersTakeOnlyKnownValues) {
  for (int32_t a : {0, 1, 2}) {
    Text_SetHAlign(a);
    EXPECT_EQ(Text_GetHAlign(), a);
    Text_SetVAlign(a);
    EXPECT_EQ(Text_GetVAlign(), a);
  }
  Text_SetHAlign(3);
  Text_SetVAlign(-1);
  EXPECT_EQ(Text_GetHAlign(), 0);
  EXPECT_EQ(Text_GetVAlign(), 0);
  Text_SetFont(0);
  EXPECT_EQ(Text_GetFont(), 0);
  Text_SetFont(9);
  EXPECT_EQ(Text_GetFont(), -1);
  // A deleted current font falls back to the built-in one.
  Text_SetFont(0);
  ASSERT_TRUE(Font_Delete(0));
  EXPECT_EQ(Text_Font()->GetFontName(), "debug");
  EXPECT_EQ(Text_StringHeight("a#b", -1, -1), 30);
}

// Drawing through the recording device with the built-in image table.
class LayoutDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 640, 480));
    Graphics_SetBuiltinImages(BuiltinImages_Data(), BuiltinImages_Size());
    Graphics_Flush();
    host_.device->draws.clear();
  }
  // The drawn vertices since the last call.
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
  RecordingHost host_;
};

TEST_F(LayoutDraw, AlignmentOffsetsOfTheFirstGlyph) {
  struct Case {
    int32_t halign, valign;
    const char* text;
    int32_t separation;
    float x, y;  // top-left of the first glyph's quad (half-texel inset 0.5)
  } const cases[] = {
      {0, 0, "!", -1, 99.5f, 99.5f},
      {1, 0, "!", -1, 96.5f, 99.5f},  // 7 / 2 truncates to 3
      {2, 0, "!", -1, 92.5f, 99.5f},
      {0, 1, "!#!#!", 15, 99.5f, 77.5f},  // 45 / 2 truncates to 22
      {0, 2, "!#!#!", 15, 99.5f, 54.5f},
      {0, 1, "!#!", -1, 99.5f, 84.5f},
      {1, 1, "ab#!", 10, 89.5f, 89.5f},  // the first line is 20 wide: its half is 10
  };
  for (const Case& c : cases) {
    Text_SetHAlign(c.halign);
    Text_SetVAlign(c.valign);
    Text_Draw(100, 100, c.text, c.separation, -1);
    const auto v = Drawn();
    ASSERT_GE(v.size(), 6u) << c.text;
    EXPECT_FLOAT_EQ(v[0].x, c.x) << c.text << " h" << c.halign << " v" << c.valign;
    EXPECT_FLOAT_EQ(v[0].y, c.y) << c.text << " h" << c.halign << " v" << c.valign;
  }
}

TEST_F(LayoutDraw, LinesAndGlyphQuads) {
  Graphics_SetColour(0x0000FF);
  Graphics_SetAlpha(0.5f);
  char text[] = "AB#CD";
  Text_Draw(10, 20, text, -1, -1);
  auto v = Drawn();
  ASSERT_EQ(v.size(), 24u);
  // A: x 14, w 11, y 32, h 13 in the 256 x 128 sheet, inset by half a texel.
  EXPECT_FLOAT_EQ(v[0].x, 9.5f);
  EXPECT_FLOAT_EQ(v[1].x, 9.5f + 11 + 1);
  EXPECT_FLOAT_EQ(v[2].y, 19.5f + 13 + 1);
  EXPECT_FLOAT_EQ(v[0].u, 13.5f / 256);
  EXPECT_FLOAT_EQ(v[1].u, 25.5f / 256);
  EXPECT_FLOAT_EQ(v[0].v, 31.5f / 128);
  EXPECT_FLOAT_EQ(v[2].v, 45.5f / 128);
  EXPECT_EQ(v[0].colour, 0x7FFF0000u);  // alpha 127, red
  EXPECT_FLOAT_EQ(v[6].x, 9.5f + 11);   // B after A's advance
  EXPECT_FLOAT_EQ(v[12].y, 19.5f + 15);  // CD one line height below
  EXPECT_STREQ(text, "AB#CD");
  // "\#" draws a '#' and leaves the caller's text as it was.
  char escaped[] = "AB\\#CD";
  Text_Draw(10, 20, escaped, -1, -1);
  v = Drawn();
  ASSERT_EQ(v.size(), 30u);
  EXPECT_FLOAT_EQ(v[12].u, 23.5f / 256);  // '#' at x 24
  Text_Draw(10, 20, escaped, -1, -1);
  EXPECT_EQ(Drawn().size(), 30u);
  EXPECT_STREQ(escaped, "AB\\#CD");
}

TEST_F(LayoutDraw, MissingCharactersAndTransforms) {
  // Draw keeps a missing character's six vertices, degenerate, without moving on.
  Text_Draw(0, 0, "A\x01" "B", -1, -1);
  auto v = Drawn();
  ASSERT_EQ(v.size(), 18u);
  for (int i = 6; i < 12; ++i) EXPECT_EQ(v[i].x + v[i].y + v[i].u + v[i].v, 0.0f) << i;
  EXPECT_FLOAT_EQ(v[12].x, v[0].x + 11);
  // The transformed drawer gives them back.
  Text_DrawTransformed(0, 0, "A\x01" "B", -1, -1, 1, 1, 90);
  v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  // Turned by 90 degrees the pen moves up the screen: B starts 11 above A.
  EXPECT_NEAR(v[6].y, v[0].y - 11, 1e-4);
  EXPECT_NEAR(v[6].x, v[0].x, 1e-4);
  // Scaled without turning: twice as wide and high.
  Text_DrawTransformed(0, 0, "!", -1, -1, 2, 3, 0);
  v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[1].x - v[0].x, 7 * 2 + 1);
  EXPECT_FLOAT_EQ(v[2].y - v[0].y, 13 * 3 + 1);
  // Centred transformed lines go back by half their scaled width.
  Text_SetHAlign(1);
  Text_DrawTransformed(100, 0, "!", -1, -1, 2, 1, 0);
  v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 100 - 7 - 0.5f);
}

TEST_F(LayoutDraw, GradientColoursFollowThePen) {
  // Two glyphs of 7: the first runs from 0 to half, the second from half to the end.
  Text_DrawColour(0, 0, "!!", -1, -1, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000, 1);
  const auto v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0].colour & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(v[6].colour & 0xFFFFFF, Colour_Merge(0, 0xFFFFFF, 0.5f) & 0xFFFFFF);
}

}  // namespace
