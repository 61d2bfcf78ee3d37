// The bounding box of a scaled and rotated instance, against a model that
// rotates the mask's four corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "InstanceFakes.h"

namespace insttest {
namespace {

constexpr int32_t kSprite = 1;

class BoundingBox : public ::testing::Test, public InstanceFixtureBase {};

struct Box {
  int32_t left, top, right, bottom;
};

// Computes the box without looking at the dirty flag first, so fields set directly on the instance
// are taken into account.
Box BoxOf(Instance& inst) {
  inst.ComputeBBox();
  return Box{inst.bbox_left, inst.bbox_top, inst.bbox_right, inst.bbox_bottom};
}

// Truncation goes toward zero, so -3.75 gives -3, not the -4 of rounding down, and 12.9 gives 12,
// not 13. Both edges on an axis are the same pixel because the box is inclusive.
TEST_F(BoundingBox, NoSpriteIsOnePixelAtTheTruncatedPosition) {
  Instance inst(-3.75f, 12.9f, 1, -5, false);
  inst.sprite_index = -1;
  inst.mask_index = -1;
  Box b = BoxOf(inst);
  EXPECT_EQ(b.left, -3);
  EXPECT_EQ(b.right, -3);
  EXPECT_EQ(b.top, 12);
  EXPECT_EQ(b.bottom, 12);
  EXPECT_EQ(inst.precise, 0);
  EXPECT_EQ(inst.bbox_dirty, 0);
}

struct UnrotatedCase {
  const char* name;
  float x, y, xscale, yscale;
  Box expected;
};

TEST_F(BoundingBox, UnrotatedScaledBoxes) {
  sprites.Add(kSprite, 32, 32, 16, 16);
  // For the plain case the left edge is 100 - 16 = 84 and the right edge 100 + 16 - 1 = 115.
  // Mirroring gives offsets 16 and -16 - 1 = -17, so 83 to 116, two pixels wider. In the
  // half-pixel case the position is rounded before the offsets are added: 100.5 becomes 100, and
  // 100 + 15 = 115, whereas rounding the sum 115.5 would give 116.
  const UnrotatedCase cases[] = {
      {"plain", 100, 50, 1, 1, {84, 34, 115, 65}},
      {"mirrored", 100, 50, -1, 1, {83, 34, 116, 65}},
      {"flipped", 100, 50, 1, -1, {84, 33, 115, 66}},
      {"double", 100, 50, 2, 2, {68, 18, 131, 81}},
      {"half", 100, 50, 0.5f, 0.5f, {92, 42, 107, 57}},
      {"half pixel position rounds to even", 100.5f, 50.5f, 1, 1, {84, 34, 115, 65}},
  };
  for (const auto& c : cases) {
    Instance inst(c.x, c.y, 1, -5, false);
    inst.sprite_index = kSprite;
  inst.mask_index = -1;
    inst.mask_index = -1;
    inst.image_xscale = c.xscale;
    inst.image_yscale = c.yscale;
    Box b = BoxOf(inst);
    EXPECT_EQ(b.left, c.expected.left) << c.name;
    EXPECT_EQ(b.top, c.expected.top) << c.name;
    EXPECT_EQ(b.right, c.expected.right) << c.name;
    EXPECT_EQ(b.bottom, c.expected.bottom) << c.name;
  }
}

// The model: the mask rectangle [a1, a2] × [b1, b2] around the origin, its four
// corners rotated counter-clockwise on screen (y down), the extremes rounded.
Box ModelBox(const SpriteMaskInfo& s, float x, float y, float xs, float ys, float angle) {
  // Narrows a value to single precision at the chosen steps, so the model loses the same digits
  // there as float arithmetic would.
  auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  // The mask's right edge is inclusive: adding 1 covers the whole last pixel before scaling, and
  // subtracting 1 afterwards returns to the last covered pixel. With edges 2 and 29 and origin 10
  // the offsets are -8 and 19; at scale 2 they are -16 and 39. The min and max allow for swapped
  // edges.
  double a[2] = {f((std::min(s.bbox_left, s.bbox_right) - s.xorigin) * static_cast<double>(xs)),
                 f((std::max(s.bbox_left, s.bbox_right) - s.xorigin + 1) * static_cast<double>(xs) - 1)};
  double b[2] = {f((std::min(s.bbox_top, s.bbox_bottom) - s.yorigin) * static_cast<double>(ys)),
                 f((std::max(s.bbox_top, s.bbox_bottom) - s.yorigin + 1) * static_cast<double>(ys) - 1)};
  double t = f(angle * 3.1415927410125732 / 180.0);
  double c = f(std::cos(t)), sn = f(std::sin(t));
  double lo_x = 1e300, hi_x = -1e300, lo_y = 1e300, hi_y = -1e300;
  for (double ax : a) {
    for (double by : b) {
      // With y pointing down, a counter-clockwise turn lifts the right end. At 90 degrees this
      // becomes px = x + by and py = y - ax.
      double px = x + (c * ax + sn * by);
      double py = y + (c * by - sn * ax);
      lo_x = std::min(lo_x, px);
      hi_x = std::max(hi_x, px);
      lo_y = std::min(lo_y, py);
      hi_y = std::max(hi_y, py);
    }
  }
  // Rounds halves to even under the default rounding mode.
  auto r = [](double v) { return static_cast<int32_t>(std::nearbyint(v)); };
  return Box{r(lo_x), r(lo_y), r(hi_x), r(hi_y)};
}

struct RotatedCase {
  const char* name;
  float x, y, xscale, yscale, angle;
};

TEST_F(BoundingBox, RotatedBoxesMatchTheCornerModel) {
  // The mask is off-centre in the sprite and the origin is not at the mask's middle, so a swapped
  // axis or a wrong sign of the sine changes the box instead of cancelling out.
  SpriteMaskInfo s;
  s.bbox_left = 2;
  s.bbox_top = 1;
  s.bbox_right = 29;
  s.bbox_bottom = 13;
  s.xorigin = 10;
  s.yorigin = 6;
  s.width = 32;
  s.height = 16;
  s.frames = 1;
  sprites.sprites[kSprite] = s;
  const RotatedCase cases[] = {
      {"30 degrees", 100, 50, 1, 1, 30},
      {"90 degrees", 100, 50, 1, 1, 90},
      {"180 degrees", 100, 50, 1, 1, 180},
      {"270 degrees", 0, 0, 1, 1, 270},
      {"minus 45 scaled", -20.5f, 7.25f, 2, 0.5f, -45},
      {"mirrored 60", 300, 300, -1, 1, 60},
      {"both flipped 123.4", 64, 64, -1.5f, -0.75f, 123.4f},
      {"full turn", 10, 10, 1, 1, 360},
      {"tiny angle", 10, 10, 3, 3, 0.001f},
  };
  for (const auto& c : cases) {
    Instance inst(c.x, c.y, 1, -5, false);
    inst.sprite_index = kSprite;
  inst.mask_index = -1;
    inst.mask_index = -1;
    inst.image_xscale = c.xscale;
    inst.image_yscale = c.yscale;
    inst.image_angle = c.angle;
    Box got = BoxOf(inst);
    Box want = ModelBox(s, c.x, c.y, c.xscale, c.yscale, c.angle);
    EXPECT_EQ(got.left, want.left) << c.name;
    EXPECT_EQ(got.top, want.top) << c.name;
    EXPECT_EQ(got.right, want.right) << c.name;
    EXPECT_EQ(got.bottom, want.bottom) << c.name;
    // Checked apart from the model, because mirrored scales reverse the corners and the result
    // must still be ordered.
    EXPECT_LE(got.left, got.right) << c.name;
    EXPECT_LE(got.top, got.bottom) << c.name;
  }
}

TEST_F(BoundingBox, QuarterTurnSwapsTheExtents) {
  // The offsets run 0 to 39 across and 0 to 9 down. Turned by 90 degrees, x becomes 100 to 109 and
  // y becomes 100 - 39 = 61 to 100.
  sprites.Add(kSprite, 40, 10, 0, 0);
  Instance inst(100, 100, 1, -5, false);
  inst.sprite_index = kSprite;
  inst.mask_index = -1;
  inst.image_angle = 90;
  Box b = BoxOf(inst);
  EXPECT_EQ(b.right - b.left, 9) << "10 tall becomes 10 wide";
  EXPECT_EQ(b.bottom - b.top, 39) << "40 wide becomes 40 tall";
  EXPECT_EQ(b.bottom, 100) << "the sprite's right end points up";
}

TEST_F(BoundingBox, MaskIndexOverridesTheSpriteAndCarriesPrecision) {
  sprites.Add(kSprite, 32, 32, 0, 0);
  sprites.Add(2, 4, 4, 0, 0, 1, true);
  Instance inst(0, 0, 1, -5, false);
  inst.sprite_index = kSprite;
  inst.mask_index = -1;
  // The 4 by 4 mask replaces the 32 by 32 sprite, so the far edges are at 3 and not 31, and the
  // mask's precise flag is copied to the instance along with the box.
  inst.SetMaskIndex(2);
  Box b = BoxOf(inst);
  EXPECT_EQ(b.right, 3);
  EXPECT_EQ(b.bottom, 3);
  EXPECT_EQ(inst.precise, 1);
}

}  // namespace
}  // namespace insttest

namespace insttest {
namespace {

// Sprite numbers at the ends of the 32-bit range: no overflow on the way (the
// sanitizer watches); unrotated, the box is still ordered.
TEST_F(BoundingBox, ExtremeSpriteNumbersStayDefined) {
  SpriteMaskInfo s;
  // The left edge minus the origin is INT32_MIN - INT32_MAX = -4294967295, which does not fit 32
  // bits, so the subtraction must be done in a wider type. Top and bottom are also given in
  // reverse order.
  s.bbox_left = INT32_MIN;
  s.bbox_right = INT32_MAX;
  s.bbox_top = INT32_MAX;
  s.bbox_bottom = INT32_MIN;
  s.xorigin = INT32_MAX;
  s.yorigin = INT32_MIN;
  s.frames = 1;
  sprites.sprites[kSprite] = s;
  for (float angle : {0.0f, 30.0f}) {
    Instance inst(0, 0, 1, -5, false);
    inst.sprite_index = kSprite;
    inst.mask_index = -1;
    inst.image_angle = angle;
    Box b = BoxOf(inst);
    if (angle != 0.0f) continue;  // rotated corners fall outside the range: INT32_MIN
    EXPECT_LE(b.left, b.right);
    EXPECT_LE(b.top, b.bottom);
  }
}

}  // namespace
}  // namespace insttest
