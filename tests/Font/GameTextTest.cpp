// The game's container fonts drawn through the OpenGL device on SDL's
// offscreen driver: every line lands where its measures say, and the frame is
// kept as <build>/font-capture.png for a reader to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Base/Console.h"
#include "Font/Font.h"
#include "Graphics/Batcher.h"
#include "Graphics/BuiltinImages.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/ImageFile.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"
#include "LoaderTest.h"
#include "Run/LoadGame.h"
#include "OffscreenGL.h"
#include "TestUtil.h"

namespace {

// Draws text with the fonts of the built game and compares the pixels with what the measuring
// functions promise. The fixture opens an offscreen device, loads the game and begins a cleared
// frame, so a test can draw at once. The drawing test stacks one line per font, grabs the frame
// once, then looks for bright pixels in a band around each line. The game file must already exist
// in the build folder, otherwise SetUp fails.
constexpr int32_t kCaptureW = 1024, kCaptureH = 300;

class GameText : public testutil::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    ASSERT_TRUE(gl_.Open(kCaptureW, kCaptureH));
    Graphics_SetBuiltinImages(BuiltinImages_Data(), BuiltinImages_Size());
    Font_InstallLoader();
    Texture_InstallPageCreator();
    const std::string data = testutil::ReadFile(testutil::BuildDir() + "/game/tindral.win");
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(Load(std::vector<uint8_t>(data.begin(), data.end()))) << log_;
    ASSERT_TRUE(Graphics_BeginFrame());
    // The background's channels are 64, 32 and 16, all below the 128 that the ink test asks for,
    // so only text counts as ink.
    Draw_ClearAlpha(0x402010, 1);
  }
  void TearDown() override {
    // The fonts' textures go before the device that holds them.
    Font_Reset();
    gl_.Close();
    LoaderTest::TearDown();
  }
  OffscreenGL gl_;
};

// Starts inside out, so the first ink pixel sets all four edges through min and max; x1 and y1 are
// inclusive.
struct InkBox {
  int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

TEST_F(GameText, TheContainersFontTable) {
  ASSERT_EQ(Font_Count(), 5);
  EXPECT_EQ(Font_Find("fontTitle"), 1);
  for (int32_t n = 0; n < 5; ++n) {
    const CFontTD* f = Font_Data(n);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->GetLast(), 127);
    // Characters 32 to 127: 127 - 32 + 1 = 96, one glyph for each.
    EXPECT_EQ(f->glyphs.size(), 96u);
    EXPECT_NE(const_cast<CFontTD*>(f)->Page(), nullptr);
  }
  ASSERT_TRUE(Font_Delete(1));
  EXPECT_EQ(Font_Find("fontTitle"), -1);
  EXPECT_STREQ(Font_GetName(1), "<undefined>");
  // Slot 1 has just been freed, yet the new font goes to the end as number 5.
  const int32_t n = Font_AddSpriteExt(-1, "a", false, 0);
  EXPECT_EQ(n, 5);
  EXPECT_STREQ(Font_GetName(n), "__newfont5");
}

TEST_F(GameText, ContainerFontsDrawWhereTheyMeasure) {
  // The null entry stands for the built-in font, which is selected with -1.
  const char* names[] = {"fontScore", "fontTitle", "fontPower", "fontDesc", "fontDebug", nullptr};
  const char* text = "Score: 0123456789 - The quick brown fox (jumps); ok!";
  struct Line {
    int32_t x, y, w, h;
  };
  std::vector<Line> lines;
  int32_t y = 6;
  for (const char* name : names) {
    const int32_t n = name ? Font_Find(name) : -1;
    if (name) {
      ASSERT_GE(n, 0) << name;
    }
    Text_SetFont(n);
    Graphics_SetColour(0xFFFFFF);
    Text_Draw(8, static_cast<float>(y), text, -1, -1);
    const int32_t w = Text_StringWidth(text, -1, -1), h = Text_StringHeight(text, -1, -1);
    lines.push_back({8, y, w, h});
    // The gap of 8 keeps the bands apart, as each reaches only 3 pixels above and below its line.
    y += h + 8;
  }
  // The pixel loops index the grabbed frame without a bounds check, so all lines must fit in its
  // height.
  ASSERT_LE(y, kCaptureH);
  const std::vector<uint8_t> s = Graphics_GrabScreen(kCaptureW, kCaptureH, 0, 0, kCaptureW, kCaptureH);
  ASSERT_EQ(s.size(), static_cast<size_t>(kCaptureW) * kCaptureH * 4);
  // Keep the frame (blue, green, red, alpha to red, green, blue, alpha).
  std::vector<uint8_t> rgba(s.size());
  for (size_t i = 0; i < s.size(); i += 4) {
    rgba[i] = s[i + 2];
    rgba[i + 1] = s[i + 1];
    rgba[i + 2] = s[i];
    rgba[i + 3] = 255;
  }
  std::vector<uint8_t> png;
  ASSERT_TRUE(ImageFile_EncodePng(rgba.data(), kCaptureW, kCaptureH, &png));
  testutil::WriteFile(testutil::BuildDir() + "/font-capture.png", std::string(png.begin(), png.end()));

  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    InkBox b;
    int32_t ink = 0;
    // Bright pixels between this line's top and the next one's.
    for (int32_t py = l.y - 3; py < l.y + l.h + 3; ++py)
      for (int32_t px = 0; px < kCaptureW; ++px) {
        const uint8_t* p = &s[(static_cast<size_t>(py) * kCaptureW + px) * 4];
        if (p[0] < 128 || p[1] < 128 || p[2] < 128) continue;
        ++ink;
        b.x0 = std::min(b.x0, px), b.x1 = std::max(b.x1, px);
        b.y0 = std::min(b.y0, py), b.y1 = std::max(b.y1, py);
      }
    const std::string what = names[i] ? names[i] : "built-in";
    ASSERT_GT(ink, 0) << what;
    EXPECT_GE(b.x0, l.x - 2) << what;
    EXPECT_LE(b.x0, l.x + 4) << what;
    EXPECT_LE(b.x1, l.x + l.w + 1) << what;
    // The ink must also reach nine tenths of the measured width: for a width of 400 that is x 368
    // or more. A measure that is far too wide fails here, one that is too narrow fails on the line
    // above.
    EXPECT_GE(b.x1, l.x + l.w * 9 / 10) << what;
    EXPECT_GE(b.y0, l.y - 1) << what;
    EXPECT_LE(b.y1, l.y + l.h + 1) << what;
    // Rules out a line that was cut or squashed to less than half its height.
    EXPECT_GE(b.y1 - b.y0, l.h / 2) << what;
    // Text is mostly background: glyphs, not filled boxes.
    EXPECT_LT(ink, l.w * l.h / 2) << what;
  }
}

}  // namespace
