// What the drawing modules put on screen through the OpenGL device on SDL's
// offscreen driver and Mesa's software renderer: exact colours, blending,
// surfaces, reference scenes and PNG files read back by Pillow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "../IO/FileArea.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/ImageFile.h"
#include "Graphics/RenderState.h"
#include "Graphics/Surface.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"
#include "OffscreenGL.h"
#include "TestUtil.h"

namespace {

// The screen size for the whole fixture. The reference images must have it too, and shape
// positions in the scenes are chosen to fit it, so a change here means new references.
constexpr int32_t kW = 64, kH = 48;

struct Rgba {
  int r, g, b, a;
};

// Gives each test an open frame on a black, opaque OpenGL screen in a fresh file area. Tests draw
// and then read the screen back in mid-frame, so none of them has to present.
class DrawImage : public FileAreaTest {
 protected:
  void SetUp() override {
    FileAreaTest::SetUp();
    ASSERT_TRUE(gl_.Open(kW, kH));
    // Stops the test if another device is installed, since the pixels would then say nothing about
    // the OpenGL one.
    ASSERT_STREQ(HostDevice().Name(), "opengl");
    ASSERT_TRUE(Graphics_BeginFrame());
    Draw_ClearAlpha(0x000000, 1);
  }
  // Closes in the reverse order of SetUp: the display goes first, while the file area still
  // exists.
  void TearDown() override {
    gl_.Close();
    FileAreaTest::TearDown();
  }
  // The screen as drawn so far, rows top-down, in the device's byte order.
  std::vector<uint8_t> Screen() { return Graphics_GrabScreen(kW, kH, 0, 0, kW, kH); }
  // The buffer holds blue first, so the bytes are swapped into red-first order here. The w is the
  // buffer's own row width, which lets the same helper read surfaces: pixel (5, 5) of an 8-wide
  // one starts at byte (5 * 8 + 5) * 4 = 180.
  static Rgba At(const std::vector<uint8_t>& bgra, int32_t w, int32_t x, int32_t y) {
    const uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
    return {p[2], p[1], p[0], p[3]};
  }
  OffscreenGL gl_;
};

// A macro lets a failure point at the calling line and lets `what` be a chain of << parts. The
// pixel expression is evaluated once, and alpha is not compared.
#define EXPECT_RGBA(pixel, R, G, B, tolerance, what)         \
  do {                                                       \
    const Rgba p_ = (pixel);                                 \
    EXPECT_NEAR(p_.r, R, tolerance) << what;                 \
    EXPECT_NEAR(p_.g, G, tolerance) << what;                 \
    EXPECT_NEAR(p_.b, B, tolerance) << what;                 \
  } while (0)

TEST_F(DrawImage, ShapesCoverExactlyTheirPixels) {
  // Colours passed to the drawing calls hold red in the lowest byte, so 0x0000FF is red and
  // 0xFF0000 is blue.
  Graphics_SetColour(0x0000FF);
  // Both corners belong to the shape: 4 to 13 fills ten pixels each way, so 13 is red and 14 stays
  // black.
  Draw_Rectangle(4, 4, 13, 13, false);
  Graphics_SetColour(0x00FF00);
  Draw_Point(20, 6);
  Draw_Rectangle(30, 4, 39, 13, true);
  const auto s = Screen();
  ASSERT_EQ(s.size(), static_cast<size_t>(kW) * kH * 4);
  struct Case {
    int x, y, r, g, b;
  };
  const Case cases[] = {{4, 4, 255, 0, 0},   {13, 13, 255, 0, 0}, {14, 14, 0, 0, 0}, {3, 4, 0, 0, 0},
                        {4, 14, 0, 0, 0},    {20, 6, 0, 255, 0},  {21, 6, 0, 0, 0},  {30, 4, 0, 255, 0},
                        {39, 13, 0, 255, 0}, {35, 8, 0, 0, 0},    {35, 4, 0, 255, 0}};
  for (const Case& c : cases) EXPECT_RGBA(At(s, kW, c.x, c.y), c.r, c.g, c.b, 0, "(" << c.x << ", " << c.y << ")");
}

TEST_F(DrawImage, TexturedQuadsSampleExactTexels) {
  // 2 x 2 texels in the device order: red, green / blue, white.
  const uint8_t texels[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
  const int32_t id = Texture_CreateFromRGBA(2, 2, texels, sizeof texels);
  ASSERT_GE(id, 0);
  // At scale 8 each texel becomes an 8 x 8 block, so the quad covers pixels 8 to 23. Sampling at
  // its outermost pixels catches an offset of even one pixel.
  ASSERT_TRUE(Texture_DrawExt(id, 0, 0, 8, 8, 8, 8, 0, 0xFFFFFF, 1));
  // The tint multiplies each channel. Yellow has no blue, so the white texel turns yellow and the
  // blue texel turns black.
  ASSERT_TRUE(Texture_DrawExt(id, 0, 0, 40, 8, 8, 8, 0, 0x00FFFF, 1));  // tinted yellow
  const auto s = Screen();
  EXPECT_RGBA(At(s, kW, 8, 8), 255, 0, 0, 0, "top left");
  EXPECT_RGBA(At(s, kW, 23, 8), 0, 255, 0, 0, "top right");
  EXPECT_RGBA(At(s, kW, 8, 23), 0, 0, 255, 0, "bottom left");
  EXPECT_RGBA(At(s, kW, 23, 23), 255, 255, 255, 0, "bottom right");
  EXPECT_RGBA(At(s, kW, 24, 24), 0, 0, 0, 0, "outside");
  EXPECT_RGBA(At(s, kW, 55, 23), 255, 255, 0, 0, "white tinted");
  EXPECT_RGBA(At(s, kW, 40, 23), 0, 0, 0, 0, "blue tinted yellow");
}

TEST_F(DrawImage, AlphaBlendsOverAKnownBackground) {
  Draw_ClearAlpha(0xFF0000, 1);  // blue
  Graphics_SetColour(0xFFFFFF);
  // The alpha is kept as a byte, so half becomes 127 and the blend factor is 127 / 255, about
  // 0.498. White over blue then gives roughly 127, 127, 255.
  Graphics_SetAlpha(0.5f);  // 127
  Draw_Rectangle(0, 0, 15, 15, false);
  // Alpha goes back to 1 first, because the additive mode scales the source by it and the red
  // would otherwise arrive at half strength.
  Graphics_SetAlpha(1);
  Graphics_SetBlendMode(1);  // additive: source alpha, one
  Graphics_SetColour(0x0000FF);
  Draw_Rectangle(20, 0, 35, 15, false);
  const auto s = Screen();
  const double a = 127.0 / 255.0;
  EXPECT_RGBA(At(s, kW, 5, 5), 255 * a, 255 * a, 255 * a + 255 * (1 - a), 1, "half white over blue");
  EXPECT_RGBA(At(s, kW, 25, 5), 255, 0, 255, 0, "red added to blue");
}

TEST_F(DrawImage, SurfacesAreDrawnIntoStretchedAndCopied) {
  const int32_t a = Surface_Create(8, 8), b = Surface_Create(8, 8);
  ASSERT_TRUE(Surface_SetTarget(a));
  Draw_ClearAlpha(0x00FF00, 1);
  Graphics_SetColour(0x0000FF);
  // Red fills pixels 2 to 5 of the green surface. The later checks on the stretch and the copy are
  // all worked out from this square.
  Draw_Rectangle(2, 2, 5, 5, false);
  ASSERT_TRUE(Surface_ResetTarget());
  // The second target in the same frame keeps the first one's pixels intact.
  ASSERT_TRUE(Surface_SetTarget(b));
  Draw_ClearAlpha(0x000000, 1);
  ASSERT_TRUE(Surface_ResetTarget());
  // The destination comes first: a 2 x 2 block at (2, 2) in a, wholly red, lands on pixels 4 and 5
  // of b.
  EXPECT_EQ(Graphics_CopySurface(Texture_Get(Surface_GetTexture(b)), 4, 4, Texture_Get(Surface_GetTexture(a)), 2, 2,
                                 2, 2),
            kDeviceOk);
  // Drawing 8 x 8 into 16 x 16 doubles everything, so the red square at 2 to 5 covers offsets 4 to
  // 11 and green resumes at 12.
  Surface_DrawStretched(a, 16, 16, 16, 16, 0xFFFFFF, 1);
  Surface_Draw(b, 40, 16);
  const auto s = Screen();
  EXPECT_RGBA(At(s, kW, 16, 16), 0, 255, 0, 0, "stretched green");
  EXPECT_RGBA(At(s, kW, 16 + 4, 16 + 4), 255, 0, 0, 0, "stretched red, 2 x");
  EXPECT_RGBA(At(s, kW, 16 + 11, 16 + 11), 255, 0, 0, 0, "stretched red's last pixel");
  EXPECT_RGBA(At(s, kW, 16 + 12, 16 + 12), 0, 255, 0, 0, "stretched green after");
  EXPECT_RGBA(At(s, kW, 40 + 4, 16 + 4), 255, 0, 0, 0, "copied red");
  EXPECT_RGBA(At(s, kW, 40 + 6, 16 + 6), 0, 0, 0, 0, "outside the copy");
  std::vector<uint8_t> back;
  // Reads the surface itself, so the copy is checked apart from how the surface was drawn to the
  // screen.
  ASSERT_TRUE(Surface_GrabBitmap(b, 0, 0, 8, 8, &back));
  EXPECT_RGBA(At(back, 8, 5, 5), 255, 0, 0, 0, "copy read back");
  EXPECT_RGBA(At(back, 8, 3, 3), 0, 0, 0, 0, "copy read back outside");
}

// The reference scenes: a failing comparison writes the actual image and a
// difference image beside the test output.
void CompareWithReference(const std::vector<uint8_t>& bgra, const std::string& name) {
  const std::string reference = testutil::SourceDir() + "/tests/Graphics/reference/" + name + ".png";
  // The swap works in place, so it is done on a copy: PNG files need red first, while the
  // comparison below uses the device order.
  std::vector<uint8_t> rgba = bgra;
  Graphics_SwapRedBlue(&rgba);
  // With this variable set the reference is overwritten by the current image and nothing is
  // compared, so the new files have to be looked at by eye.
  if (std::getenv("TINDRAL_UPDATE_REFERENCES")) {
    ASSERT_TRUE(Graphics_WritePNG(reference, rgba.data(), kW, kH));
    return;
  }
  const std::string bytes = testutil::ReadFile(reference);
  ImageFileResult image;
  std::string error;
  ASSERT_TRUE(ImageFile_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image, &error))
      << reference << ": " << error;
  ASSERT_EQ(image.width, kW);
  ASSERT_EQ(image.height, kH);
  std::vector<uint8_t> difference(rgba.size(), 0);
  int32_t wrong = 0;
  for (size_t i = 0; i < bgra.size(); i += 4) {
    int worst = 0;
    // The decoded pixels are compared byte for byte with the device's, so the decoder must return
    // the same blue-first order. Alpha is left out.
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(bgra[i + c] - image.pixels[i + c]));
    // A pixel counts as wrong when a channel is off by more than 2 levels, which leaves room for
    // small rounding differences.
    if (worst > 2) ++wrong;
    // The worst channel is magnified eight times to be visible: a difference of 3 shows as grey
    // 24, and 32 or more shows as white. Being grey, the image needs no red and blue swap.
    difference[i] = difference[i + 1] = difference[i + 2] = static_cast<uint8_t>(std::min(255, worst * 8));
    difference[i + 3] = 255;
  }
  if (wrong > 0) {
    const std::string out = testutil::BuildDir() + "/" + name;
    Graphics_WritePNG(out + ".actual.png", rgba.data(), kW, kH);
    Graphics_WritePNG(out + ".difference.png", difference.data(), kW, kH);
    ADD_FAILURE() << name << ": " << wrong << " pixels differ; see " << out << ".actual.png and .difference.png";
  }
}

TEST_F(DrawImage, ShapesSceneMatchesItsReference) {
  Draw_ClearAlpha(0x402010, 1);
  Draw_CircleColour(12, 12, 10, 0xFFFFFF, 0x0000FF, false);
  Graphics_SetColour(0x00FFFF);
  Draw_Circle(12, 12, 11, true);
  Draw_EllipseColour(26, 2, 46, 20, 0x00FF00, 0xFF0000, false);
  Draw_RoundRectColour(48, 2, 62, 20, 8, 8, 0xFFFF00, 0x800080, false);
  Draw_TriangleColour(2, 46, 14, 26, 26, 46, 0x0000FF, 0x00FF00, 0xFF0000, false);
  Graphics_SetColour(0xFFFFFF);
  Draw_LineWidth(28, 26, 44, 44, 3);
  Draw_Arrow(46, 44, 62, 26, 6);
  // The bar is 70 percent full, and its middle colour is an even mix of the red and green used for
  // its ends.
  Draw_Healthbar(28, 22, 62, 24, 70, 0x202020, 0x0000FF, Colour_Merge(0x0000FF, 0x00FF00, 0.5f), 0x00FF00, 0, true,
                 false);
  CompareWithReference(Screen(), "shapes");
}

TEST_F(DrawImage, QuadsSceneMatchesItsReference) {
  std::vector<uint8_t> texels(16 * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &texels[(y * 16 + x) * 4];
      // Blue rises with x, green rises with y, and red switches in 4 x 4 checks, so a flipped,
      // turned or shifted quad looks different. Texel (4, 0), for example, is blue 64, green 0,
      // red 255.
      p[0] = static_cast<uint8_t>(x * 16), p[1] = static_cast<uint8_t>(y * 16), p[2] = ((x ^ y) & 4) ? 255 : 0;
      p[3] = 255;
    }
  const int32_t id = Texture_CreateFromRGBA(16, 16, texels.data(), texels.size());
  ASSERT_GE(id, 0);
  Draw_ClearAlpha(0x303030, 1);
  Texture_Draw(id, 2, 2);
  Texture_DrawExt(id, 8, 8, 32, 14, 1.5f, 1, 0.6f, 0xFFFFFF, 1);
  Texture_DrawPart(id, 4, 4, 8, 8, 48, 2, 2, 1, 0, 0x00FFFF, 0.8f);
  // Four different corner colours make the result depend on which corner each one is given to.
  Texture_DrawGeneral(id, 0, 0, 16, 16, 4, 26, 1.2f, 1.2f, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1);
  Texture_DrawTiled(id, 0, 0, 5, 33, 0.75f, 0.75f, true, false, 28, 32, 36, 14, 0xFFFFFF, 0.7f);
  CompareWithReference(Screen(), "quads");
}

// Debian's Python, which has Pillow, whatever python3 comes first on the path.
std::string Pillow(const std::string& path) {
  // Starts as a failure, so a command that never reports a status cannot pass for success.
  int status = -1;
  // One point is read in each quarter of the image. Coordinates reach 40 both ways, so an image
  // must be at least 41 pixels wide and high or the script fails.
  const std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "print(im.size[0], im.size[1], im.mode)\n"
      "for x, y in ((1, 1), (40, 1), (1, 40), (40, 40)):\n    print(*im.getpixel((x, y)))\n";
  const std::string out =
      testutil::RunCommand("/usr/bin/python3 -c " + testutil::ShellQuote(script) + " " + testutil::ShellQuote(path), &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

TEST_F(DrawImage, TheScreenSavesAsAPngThatPillowReads) {
  Draw_ClearAlpha(0xFF0000, 1);  // blue
  Graphics_SetColour(0x0000FF);
  Draw_Rectangle(0, 0, 31, 23, false);  // red in the top-left quarter
  // The path is relative to the save area, which is why the file is then opened under save_.
  ASSERT_TRUE(GraphicsService_Instance().SaveScreen("shots/screen.png"));
  EXPECT_EQ(Pillow(save_ + "shots/screen.png"),
            "64 48 RGBA\n255 0 0 255\n0 0 255 255\n0 0 255 255\n0 0 255 255\n");
}

TEST_F(DrawImage, ASurfaceSavesWithItsRowsTopDown) {
  const int32_t id = Surface_Create(48, 44);
  ASSERT_TRUE(Surface_SetTarget(id));
  // The clear writes its alpha as it is, so the lower rows must come back with 127. The rectangle
  // is drawn at full alpha and gives 255 above them.
  Draw_ClearAlpha(0x00FF00, 0.5f);
  Graphics_SetColour(0xFF0000);
  Draw_Rectangle(0, 0, 47, 20, false);  // blue at the top
  ASSERT_TRUE(Surface_ResetTarget());
  std::vector<uint8_t> pixels;
  ASSERT_TRUE(Surface_GrabBitmap(id, 0, 0, 48, 44, &pixels));
  // The grab returns blue first and the PNG writer expects red first; without the swap the blue
  // band would be saved as red.
  Graphics_SwapRedBlue(&pixels);
  ASSERT_TRUE(write_png_file("surface.png", pixels.data(), 48, 44));
  EXPECT_EQ(Pillow(save_ + "surface.png"), "48 44 RGBA\n0 0 255 255\n0 0 255 255\n0 255 0 127\n0 255 0 127\n");
  // A name that climbs out of the save area is refused, and the call reports false.
  EXPECT_FALSE(write_png_file("../outside.png", pixels.data(), 48, 44));
}

}  // namespace
