// CBitmap32's colour operations: key removal, filling, smoothing, alpha from
// grey, resizing, gradients and the colour merge.
#include <gtest/gtest.h>

#include <cmath>

#include "Graphics/Bitmap32.h"

namespace {

CBitmap32 Make(int32_t w, int32_t h, const std::vector<uint32_t>& px) {
  return CBitmap32::FromPixels(px.data(), w, h, false, false, true);
}

TEST(Bitmap32, MergeColourRoundsHalvesToEven) {
  struct Case {
    int32_t a, b;
    double t;
    int32_t out;
  } cases[] = {{0x0000FF, 0xFF0000, 0.5, 0x800080},
               {0x000000, 0xFFFFFF, 0.0, 0x000000},
               {0x000000, 0xFFFFFF, 1.0, 0xFFFFFF},
               {0x000001, 0x000002, 0.5, 0x000002},  // 1.5 -> 2
               {0x000003, 0x000002, 0.5, 0x000002},  // 2.5 -> 2
               {0x7F123456, 0x00123456, 0.25, 0x123456}};
  for (const Case& c : cases) EXPECT_EQ(Bitmap32_MergeColour(c.a, c.b, c.t), c.out) << std::hex << c.a;
}

TEST(Bitmap32, RemovingTheBackgroundKeysOnTheBottomLeftPixel) {
  // Key 0x102030 at the bottom left; the same colour at half alpha elsewhere.
  const CBitmap32 b = CBitmap32::FromPixels(
      std::vector<uint32_t>{0xFFAA0000u, 0x80102030u, 0xFF00BB00u, 0xFF102030u, 0xFF102031u, 0xFF102030u}.data(), 3,
      2, true, false, false);
  // Opaque first (keep-alpha off), then keyed, then filled from neighbours.
  // A transparent pixel takes the colour of its left, right, upper or lower
  // neighbour, the first that is not transparent.
  const std::vector<uint32_t> expected = {0xFFAA0000u, 0x00AA0000u, 0xFF00BB00u,
                                          0x00102031u, 0xFF102031u, 0x00102031u};
  EXPECT_EQ(b.Pixels(), expected);
}

TEST(Bitmap32, SmoothingTakesAlphaFromTheNeighboursOfTransparentPixels) {
  // A row: transparent, alpha 64, transparent. Both transparent pixels take
  // 32 from it.
  CBitmap32 b = Make(3, 1, {0x00000000u, 0x40FFFFFFu, 0x00000000u});
  b.SmoothEdges();
  EXPECT_EQ(b.At(1, 0) >> 24, 0u);
  // A pixel brought to 0 then counts as transparent for later pixels.
  CBitmap32 c = Make(3, 1, {0x00000000u, 0x20FFFFFFu, 0xFFFFFFFFu});
  c.SmoothEdges();
  EXPECT_EQ(c.At(1, 0) >> 24, 0u);
  EXPECT_EQ(c.At(2, 0) >> 24, 0xFFu - 32);
  CBitmap32 d = Make(2, 1, {0x1FFFFFFFu, 0x00000000u});  // below 32: kept
  d.SmoothEdges();
  EXPECT_EQ(d.At(0, 0) >> 24, 0x1Fu);
}

TEST(Bitmap32, AlphaFromGreyTakesTheSmaller) {
  CBitmap32 b = Make(2, 1, {0xFF123456u, 0x10123456u});
  const CBitmap32 grey = Make(1, 1, {0xFF306090u});  // (0x30 + 0x60 + 0x90) / 3 = 0x60
  b.AlphaFromGrey(grey);
  EXPECT_EQ(b.At(0, 0), 0x60123456u);
  EXPECT_EQ(b.At(1, 0), 0x10123456u);  // outside the other: unchanged
}

TEST(Bitmap32, ResizeRepeatsAndSamples) {
  CBitmap32 b = Make(2, 2, {1, 2, 3, 4});
  b.Resize(4, 4);
  EXPECT_EQ(b.Pixels(), (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  b.Resize(1, 2);
  EXPECT_EQ(b.Pixels(), (std::vector<uint32_t>{1, 3}));
}

TEST(Bitmap32, OpaqueBoxAndRectangles) {
  const CBitmap32 b = Make(4, 3, {0, 0, 0, 0, 0, 0x01000000u, 0, 0xFF000000u, 0, 0, 0, 0});
  const OpaqueBox box = b.GetOpaqueBox();
  EXPECT_EQ((std::vector<int32_t>{box.left, box.top, box.right, box.bottom}), (std::vector<int32_t>{1, 1, 3, 1}));
  const OpaqueBox none = Make(4, 3, std::vector<uint32_t>(12, 0x00FFFFFFu)).GetOpaqueBox();
  EXPECT_EQ((std::vector<int32_t>{none.left, none.top, none.right, none.bottom}), (std::vector<int32_t>{3, 2, 0, 0}));
  EXPECT_FALSE(CBitmap32(b, 1, 1, 4, 1).Valid());  // past the right edge
  EXPECT_FALSE(CBitmap32(b, -1, 0, 1, 1).Valid());
  const CBitmap32 part(b, 1, 1, 3, 1);
  ASSERT_TRUE(part.Valid());
  EXPECT_EQ(part.Pixels(), (std::vector<uint32_t>{0x01000000u, 0, 0xFF000000u}));
  EXPECT_EQ(CBitmap32(0, -5, 0x0000FF).Pixels(), (std::vector<uint32_t>{0xFFFF0000u}));  // red, at least 1 x 1
  EXPECT_FALSE(CBitmap32(100000, 100000, 0).Valid());
}

// Colour of the gradient at t as a pixel.
uint32_t At(int32_t c1, int32_t c2, double t) {
  const uint32_t c = static_cast<uint32_t>(Bitmap32_MergeColour(c1, c2, t));
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16);
}

TEST(Bitmap32, GradientKinds) {
  const int32_t c1 = 0x0000FF, c2 = 0xFF0000;
  EXPECT_EQ(CBitmap32::Gradient(2, 1, c1, c2, 0).Pixels(), (std::vector<uint32_t>{At(c1, c2, 0), At(c1, c2, 0.5)}));
  EXPECT_EQ(CBitmap32::Gradient(1, 2, c1, c2, 1).Pixels(), (std::vector<uint32_t>{At(c1, c2, 0), At(c1, c2, 0.5)}));
  EXPECT_EQ(CBitmap32::Gradient(4, 1, c1, c2, 4).Pixels(),
            (std::vector<uint32_t>{At(c1, c2, 0), At(c1, c2, 0.5), At(c1, c2, 0.5), At(c1, c2, 0)}));
  EXPECT_EQ(CBitmap32::Gradient(3, 3, c1, c2, 2).At(1, 1), At(c1, c2, 1 / 1.5));
  EXPECT_EQ(CBitmap32::Gradient(2, 2, c1, c2, 9).Pixels(), std::vector<uint32_t>(4, 0xFF000000u));
}

TEST(Bitmap32, EllipseGradientEqualsPaintingEveryRing) {
  const int32_t c1 = 0x102030, c2 = 0xF0E0D0;
  for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {7, 5}, {16, 9}, {13, 13}, {30, 4}}) {
    // The rings painted one after another, outermost first.
    std::vector<uint32_t> painted(static_cast<size_t>(w) * h, At(c1, c2, 0));
    const double g = std::min(w, h) * 0.5;
    for (int i = 0; i < g; ++i)
      for (int y = i; y <= h - 1 - i; ++y)
        for (int x = i; x <= w - 1 - i; ++x) {
          const double ex = (x - w * 0.5) / (w * 0.5 - i), ey = (y - h * 0.5) / (h * 0.5 - i);
          if (ex * ex + ey * ey <= 1) painted[static_cast<size_t>(y) * w + x] = At(c1, c2, i / g);
        }
    EXPECT_EQ(CBitmap32::Gradient(w, h, c1, c2, 3).Pixels(), painted) << w << " x " << h;
  }
}

}  // namespace
