// Fonts made from sprites: frames to characters (through the code page for
// font_add_sprite, the codes themselves for the replace form), the added
// space and its advance, proportional boxes, and how such fonts draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../Graphics/GraphicsTestUtil.h"
#include "Base/Console.h"
#include "Font/Font.h"
#include "Graphics/Batcher.h"
#include "Graphics/RenderState.h"
#include "Sprite/Sprite.h"

namespace {

constexpr int32_t kFrameW = 8, kFrameH = 4, kFrames = 10;

class SpriteFont : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    // Frame i is opaque in columns 2 to 2 + i % 4.
    std::vector<uint32_t> strip(static_cast<size_t>(kFrameW) * kFrames * kFrameH, 0);
    for (int32_t f = 0; f < kFrames; ++f)
      for (int32_t y = 0; y < kFrameH; ++y)
        for (int32_t x = 2; x <= 2 + f % 4; ++x) strip[static_cast<size_t>(y) * kFrameW * kFrames + f * kFrameW + x] = 0xFFFFFFFFu;
    sprite_ = Sprite_CreateEmpty();
    ASSERT_TRUE(Sprite_Data(sprite_)->LoadFromPixels(strip.data(), kFrameW * kFrames, kFrameH, kFrames, false, false,
                                                     false, 0, 0, true));
    CSprite* spr = Sprite_Data(sprite_);
    ASSERT_EQ(spr->frame_count, kFrames);
    // The frames' page items crop to their opaque columns.
    ASSERT_EQ(spr->local_tpe.size(), static_cast<size_t>(kFrames));
    for (int32_t f = 0; f < kFrames; ++f) {
      spr->local_tpe[f].xoffset = 2;
      spr->local_tpe[f].crop_w = static_cast<int16_t>(1 + f % 4);
    }
  }
  void TearDown() override { Console_SetEcho(true); }
  // Windows-1252's 128 and 159, identity elsewhere.
  static void LoadCodePage() {
    uint8_t table[512];
    for (int b = 0; b < 256; ++b) {
      const uint16_t c = b == 128 ? 0x20AC : b == 159 ? 0x178 : static_cast<uint16_t>(b);
      table[2 * b] = static_cast<uint8_t>(c & 0xFF);
      table[2 * b + 1] = static_cast<uint8_t>(c >> 8);
    }
    ASSERT_TRUE(Font_Load(ContainerView(), {}, table, sizeof table));
  }
  std::string Codes(const CFontTD* f) {
    std::string s;
    for (const Glyph& g : f->glyphs) s += std::to_string(g.ch) + ":" + std::to_string(g.w) + "/" + std::to_string(g.shift) + " ";
    return s;
  }
  RecordingHost host_;
  int32_t sprite_ = -1;
};

TEST_F(SpriteFont, FramesBecomeCharactersWithAnAddedSpace) {
  struct Case {
    const char* what;
    bool ext;
    const char* characters;
    int32_t first;
    bool proportional;
    int32_t separation;
    const char* glyphs;  // code:frame/shift in code order
    int32_t font_first, font_last;
  } const cases[] = {
      {"digits, monospaced", false, nullptr, 48, false, 1,
       "32:10/9 48:0/9 49:1/9 50:2/9 51:3/9 52:4/9 53:5/9 54:6/9 55:7/9 56:8/9 57:9/9 ", 32, 43},
      {"digits, proportional: the space as wide as the widest", false, nullptr, 48, true, 1,
       "32:10/5 48:0/2 49:1/3 50:2/4 51:3/5 52:4/2 53:5/3 54:6/4 55:7/5 56:8/2 57:9/3 ", 32, 43},
      {"a space among the characters", true, "ab c", 0, false, 0, "32:2/8 97:0/8 98:1/8 99:3/8 ", 32, 36},
      {"cut to the frames before the space is added", true, "0123456789AB", 0, false, 0,
       "32:10/8 48:0/8 49:1/8 50:2/8 51:3/8 52:4/8 53:5/8 54:6/8 55:7/8 56:8/8 57:9/8 ", 32, 43},
      {"a space past the frames is cut too", true, "0123456789 ", 0, false, 0,
       "32:10/8 48:0/8 49:1/8 50:2/8 51:3/8 52:4/8 53:5/8 54:6/8 55:7/8 56:8/8 57:9/8 ", 32, 43},
      {"UTF-8 characters", true, "\xC3\xA9\xE2\x82\xAC", 0, false, 2, "32:2/10 233:0/10 8364:1/10 ", 32, 35},
  };
  for (const Case& c : cases) {
    const int32_t n = c.ext ? Font_AddSpriteExt(sprite_, c.characters, c.proportional, c.separation)
                            : Font_AddSprite(sprite_, c.first, c.proportional, c.separation);
    const CFontTD* f = Font_Data(n);
    ASSERT_NE(f, nullptr) << c.what;
    EXPECT_EQ(Codes(f), c.glyphs) << c.what;
    EXPECT_EQ(f->GetFirst(), c.font_first) << c.what;
    EXPECT_EQ(f->GetLast(), c.font_last) << c.what;
    EXPECT_EQ(f->LineHeight(), kFrameH) << c.what;
    EXPECT_EQ(f->sprite, sprite_) << c.what;
  }
}

TEST_F(SpriteFont, ProportionalGlyphsStartAtTheirLeftmostPixel) {
  const CFontTD* f = Font_Data(Font_AddSprite(sprite_, 48, true, 0));
  for (const Glyph& g : f->glyphs) EXPECT_EQ(g.offset, g.ch == 32 ? 0 : -2) << g.ch;
  // Without page items the box comes from the frame's opaque pixels (right inclusive).
  CSprite* spr = Sprite_Data(sprite_);
  spr->local_entries = false;
  spr->local_tpe.clear();
  const CFontTD* b = Font_Data(Font_AddSprite(sprite_, 48, true, 0));
  EXPECT_EQ(Codes(b), "32:10/3 48:0/0 49:1/1 50:2/2 51:3/3 52:4/0 53:5/1 54:6/2 55:7/3 56:8/0 57:9/1 ");
  for (const Glyph& g : b->glyphs) EXPECT_EQ(g.offset, g.ch == 32 ? 0 : -2) << g.ch;
}

TEST_F(SpriteFont, FirstCharactersFrom128GoThroughTheCodePage) {
  LoadCodePage();
  CFontTD* added = Font_Data(Font_AddSprite(sprite_, 128, false, 0));
  ASSERT_NE(added, nullptr);
  ASSERT_NE(added->FindGlyph(0x20AC), nullptr);
  EXPECT_EQ(added->FindGlyph(0x20AC)->w, 0);  // frame 0 is the Euro sign
  EXPECT_EQ(added->FindGlyph(128), nullptr);
  ASSERT_NE(added->FindGlyph(129), nullptr);
  EXPECT_EQ(added->FindGlyph(129)->w, 1);
  const int32_t n = Font_AddSprite(sprite_, 32, false, 0);
  ASSERT_TRUE(Font_ReplaceSprite(n, sprite_, 128, false, 0));
  CFontTD* replaced = Font_Data(n);
  ASSERT_NE(replaced->FindGlyph(128), nullptr);
  EXPECT_EQ(replaced->FindGlyph(128)->w, 0);
  EXPECT_EQ(replaced->FindGlyph(0x20AC), nullptr);
  // Codes past the table (or below it) are the codes themselves.
  CFontTD* high = Font_Data(Font_AddSprite(sprite_, 250, false, 0));
  ASSERT_NE(high->FindGlyph(259), nullptr);
  EXPECT_EQ(high->FindGlyph(259)->w, 9);
  EXPECT_EQ(high->glyphs.size(), 11u);
  // Below the table too; the character 0 (of first + 5) ends the text.
  EXPECT_EQ(Font_Data(Font_AddSprite(sprite_, -5, false, 0))->glyphs.size(), 6u);
}

TEST_F(SpriteFont, MissingSpritesGiveEmptyFonts) {
  const int32_t n = Font_AddSprite(999, 48, true, 1);
  CFontTD* f = Font_Data(n);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->glyphs.empty());
  EXPECT_EQ(f->sprite, -1);
  EXPECT_EQ(f->TextWidth(u"012"), 0);
  Text_SetFont(n);
  EXPECT_EQ(Text_StringWidth("012", -1, -1), 1);
  Text_Draw(0, 0, "012", -1, -1);
  Graphics_Flush();
  EXPECT_TRUE(host_.device->draws.empty());
}

// Where each drawn frame's quads start, in drawing order.
std::vector<float> DrawnLefts(RecordingHost& host) {
  Graphics_Flush();
  std::vector<float> lefts;
  for (const auto& d : host.device->draws) {
    float left = 1e9f;
    for (size_t i = 0; i + sizeof(VertexTextured) <= d.vertices.size(); i += sizeof(VertexTextured)) {
      VertexTextured v;
      std::memcpy(&v, d.vertices.data() + i, sizeof v);
      left = std::min(left, v.x);
    }
    lefts.push_back(left);
  }
  host.device->draws.clear();
  return lefts;
}

TEST_F(SpriteFont, DrawingPlacesFramesAndSkipsTheSpace) {
  Graphics_Flush();
  host_.device->draws.clear();
  const int32_t mono = Font_AddSprite(sprite_, 48, false, 1);
  Text_SetFont(mono);
  Text_Draw(10, 20, "01 2", -1, -1);
  // Each frame's page item puts its pixels 2 to the right of the pen.
  EXPECT_EQ(DrawnLefts(host_), (std::vector<float>{12, 21, 39}));
  const int32_t prop = Font_AddSprite(sprite_, 48, true, 1);
  Text_SetFont(prop);
  // Proportional glyphs start at the pen: '3' moves it by 1 + 4.
  Text_Draw(10, 20, "31", -1, -1);
  EXPECT_EQ(DrawnLefts(host_), (std::vector<float>{10, 15}));
  // A sprite deleted later: the font still measures, and draws nothing.
  ASSERT_TRUE(Sprite_Delete(sprite_));
  EXPECT_EQ(Text_StringWidth("31", -1, -1), 5 + 3);
  Text_Draw(10, 20, "31", -1, -1);
  EXPECT_TRUE(DrawnLefts(host_).empty());
}

}  // namespace
