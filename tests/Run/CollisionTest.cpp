// Point, rectangle, ellipse, line and instance-pair tests with a fake mask.
#include <gtest/gtest.h>

#include <memory>

#include "InstanceFakes.h"
#include "Run/InstanceCollision.h"

namespace insttest {
namespace {

constexpr int32_t kBoxSprite = 1;      // 32×32, origin (16, 16), not precise
constexpr int32_t kPreciseSprite = 2;  // same size, precise
// The same size, but with no frames, so there is no image to test against.
constexpr int32_t kNoFrames = 3;

class Collision : public ::testing::Test, public InstanceFixtureBase {
 protected:
  void SetUp() override {
    sprites.Add(kBoxSprite, 32, 32, 16, 16);
    sprites.Add(kPreciseSprite, 32, 32, 16, 16, 1, true);
    sprites.Add(kNoFrames, 32, 32, 16, 16, 0);
  }
  // An instance at (100, 50): box 84..115 × 34..65.
  std::unique_ptr<Instance> Make(int32_t sprite, float x = 100, float y = 50) {
    // The box is computed here, so a test that changes the position or sprite afterwards depends
    // on the dirty flag or on computing it again.
    auto inst = std::make_unique<Instance>(x, y, 100001, -5, false);
    inst->sprite_index = sprite;
    inst->mask_index = -1;
    inst->ComputeBBox();
    return inst;
  }
};

struct PointCase {
  const char* name;
  float px, py;
  bool inside;
};

TEST_F(Collision, PointAgainstTheBox) {
  auto inst = Make(kBoxSprite);
  // The right and bottom edges are inclusive pixels, so the area reaches up to but not including
  // 116 and 66: 115.5 is inside and 116 is not. Points are compared without rounding, hence 83.99
  // misses a box that starts at 84.
  const PointCase cases[] = {
      {"centre", 100, 50, true},
      {"top left corner", 84, 34, true},
      {"half past the right edge", 115.5f, 50, true},
      {"one past the right edge", 116, 50, false},
      {"just left of the box", 83.99f, 50, false},
      {"half past the bottom", 100, 65.5f, true},
      {"one past the bottom", 100, 66, false},
      {"above", 100, 33.9f, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inst->ContainsPoint(c.px, c.py, false), c.inside) << c.name;
    EXPECT_EQ(inst->ContainsPoint(c.px, c.py, true), c.inside) << c.name << " (not a precise mask)";
  }
  EXPECT_TRUE(sprites.calls.empty()) << "an imprecise mask never asks the sprite";
}

TEST_F(Collision, SpritelessInstance) {
  // The position truncates to the single pixel (10, 20). The rectangle test works from that box,
  // whereas the point test needs a sprite and fails on the very same pixel.
  auto inst = Make(-1, 10.7f, 20.2f);
  EXPECT_FALSE(inst->ContainsPoint(10, 20, false)) << "no sprite: no point hit";
  EXPECT_TRUE(inst->CollideRectangle(0, 0, 10, 20, false)) << "the box pixel (10, 20) is covered";
  EXPECT_FALSE(inst->CollideRectangle(11, 0, 30, 30, false)) << "the pixel is left of it";
}

TEST_F(Collision, PreciseTestsAskTheSpriteWithTheInstancePose) {
  auto inst = Make(kPreciseSprite, 100.5f, 49.5f);
  inst->image_index = 0.9f;
  inst->image_angle = 0;
  // The fake sprite denies every hit, so a true result below shows that the box alone decided, and
  // a false one that the sprite was asked.
  sprites.answer = false;
  EXPECT_TRUE(inst->ContainsPoint(100, 50, false)) << "precision not asked";
  EXPECT_FALSE(inst->ContainsPoint(100.5f, 50.5f, true));
  ASSERT_EQ(sprites.calls.size(), 1u);
  EXPECT_EQ(sprites.calls[0], "point");
  EXPECT_EQ(sprites.last_px, 100) << "nearest(100.5), halves to even";
  EXPECT_EQ(sprites.last_py, 50) << "nearest(50.5)";
  // An image index of 0.9 truncates to frame 0.
  EXPECT_EQ(sprites.last_pose.frame, 0);
  EXPECT_EQ(sprites.last_pose.x, 100);
  EXPECT_EQ(sprites.last_pose.y, 50) << "nearest(49.5)";
  EXPECT_EQ(sprites.last_pose.bbox_left, inst->bbox_left);
  sprites.answer = true;
  EXPECT_TRUE(inst->ContainsPoint(100, 50, true));
}

struct RectCase {
  const char* name;
  float x1, y1, x2, y2;
  bool hit;
};

TEST_F(Collision, RectangleAgainstTheBox) {
  auto inst = Make(kBoxSprite);
  // Reversed corners are put in order first. A rectangle ending at 83.9 misses the box at 84,
  // while one starting at 115.9 still touches the last pixel, which extends to 116. The mask is
  // imprecise, so asking for precision changes nothing.
  const RectCase cases[] = {
      {"inside", 90, 40, 95, 45, true},
      {"covering", 0, 0, 500, 500, true},
      {"reversed corners", 95, 45, 90, 40, true},
      {"touching the left edge", 70, 40, 84, 45, true},
      {"left of it", 70, 40, 83.9f, 45, false},
      {"starting one past the right", 116, 40, 130, 45, false},
      {"starting within the last pixel", 115.9f, 40, 130, 45, true},
      {"below", 90, 66, 95, 80, false},
  };
  for (const auto& c : cases) EXPECT_EQ(inst->CollideRectangle(c.x1, c.y1, c.x2, c.y2, true), c.hit) << c.name;
}

// Two flags are involved: the instance's copy decides whether the sprite is asked, and the
// sprite's current frame count can still rule out a hit.
TEST_F(Collision, PreciseRectangleUsesTheInstancesPreciseCopy) {
  auto inst = Make(kPreciseSprite);
  sprites.answer = false;
  EXPECT_FALSE(inst->CollideRectangle(90.4f, 40.6f, 95, 45, true));
  ASSERT_EQ(sprites.calls.size(), 1u);
  EXPECT_EQ(sprites.calls[0], "rect");
  // The corners are rounded to nearest before being handed over: 90.4 becomes 90 and 40.6 becomes
  // 41.
  EXPECT_EQ(sprites.last_rect.left, 90);
  EXPECT_EQ(sprites.last_rect.top, 41);
  EXPECT_TRUE(inst->CollideRectangle(90, 40, 95, 45, false));
  // The copy is taken at the box computation: a mask made imprecise since is
  // still treated as precise until the box is recomputed.
  sprites.sprites[kPreciseSprite].precise = false;
  EXPECT_FALSE(inst->CollideRectangle(90, 40, 95, 45, true));
  // No frames any more: false without asking.
  sprites.sprites[kPreciseSprite].frames = 0;
  // Forgets the earlier calls, so the empty list below shows that this last test did not reach the
  // sprite.
  sprites.calls.clear();
  EXPECT_FALSE(inst->CollideRectangle(90, 40, 95, 45, true));
  EXPECT_TRUE(sprites.calls.empty());
}

TEST_F(Collision, MarkedInstancesCollideWithNothing) {
  auto inst = Make(kBoxSprite);
  auto other = Make(kBoxSprite, 110, 50);
  // Both instances overlap and the shapes below cover the box, so the mark is the one thing that
  // can make these tests fail. It counts on either side of a pair.
  inst->marked = 1;
  EXPECT_FALSE(inst->ContainsPoint(100, 50, false));
  EXPECT_FALSE(inst->CollideRectangle(0, 0, 500, 500, false));
  EXPECT_FALSE(inst->CollideEllipse(0, 0, 500, 500, false));
  EXPECT_FALSE(inst->CollideLine(0, 50, 500, 50, false));
  EXPECT_FALSE(inst->CollideInstance(other.get(), false));
  EXPECT_FALSE(other->CollideInstance(inst.get(), false));
}

struct EllipseCase {
  const char* name;
  IntRect box;
  int32_t px, py;
  bool inside;
};

TEST_F(Collision, EllipseContainsPoint) {
  // The 21 by 11 box has its centre at (10.5, 5.5), truncated to (10, 5), so (20, 5) is 10 away
  // and still inside. In the last case left + right is close to twice INT32_MAX, so the sum has to
  // be taken in a wider type.
  const EllipseCase cases[] = {
      {"centre", {0, 0, 20, 10}, 10, 5, true},
      {"end of the long axis", {0, 0, 20, 10}, 20, 5, true},
      {"just past it", {0, 0, 20, 10}, 21, 5, false},
      {"corner of the box", {0, 0, 20, 10}, 0, 0, false},
      {"odd width truncates the centre", {0, 0, 21, 11}, 20, 5, true},
      {"far coordinates do not overflow", {INT32_MAX - 20, 0, INT32_MAX, 10}, INT32_MAX - 10, 5, true},
  };
  for (const auto& c : cases) EXPECT_EQ(Ellipse_ContainsPoint(c.box, c.px, c.py), c.inside) << c.name;
}

TEST_F(Collision, EllipseAgainstTheBox) {
  auto inst = Make(kBoxSprite);  // 84..115 × 34..65
  // The corner cases depend on the box corner (84, 34). For 50..88 by 0..38 the centre is (69, 19)
  // with radius 19, and 15² + 15² = 450 exceeds 361: a miss. For 60..90 by 10..40 the centre is
  // (75, 25) with radius 15, and 9² + 9² = 162 is below 225: a hit. The flat ellipse has a radius
  // of 0, which the curve equation cannot divide by.
  const RectCase cases[] = {
      {"centred on it", 90, 40, 110, 60, true},
      {"centre x within the box columns", 95, 0, 105, 30, false},  // fails the box rejection
      {"centre column crosses", 95, 20, 105, 40, true},
      {"corner region, curve misses", 50, 0, 88, 38, false},
      {"corner region, curve reaches", 60, 10, 90, 40, true},
      {"flat ellipse tested as a rectangle", 100, 0, 100, 40, true},
  };
  for (const auto& c : cases) EXPECT_EQ(inst->CollideEllipse(c.x1, c.y1, c.x2, c.y2, false), c.hit) << c.name;
}

TEST_F(Collision, PreciseEllipseHandsTheRoundedBox) {
  auto inst = Make(kPreciseSprite);
  // The corners are rounded to nearest, so 90.2 becomes 90 and 40.7 becomes 41 before the sprite
  // sees them.
  EXPECT_TRUE(inst->CollideEllipse(90.2f, 40.7f, 110, 60, true));
  ASSERT_EQ(sprites.calls.size(), 1u);
  EXPECT_EQ(sprites.calls[0], "ellipse");
  EXPECT_EQ(sprites.last_rect.left, 90);
  EXPECT_EQ(sprites.last_rect.top, 41);
  EXPECT_EQ(sprites.last_rect.right, 110);
  EXPECT_EQ(sprites.last_rect.bottom, 60);
}

TEST_F(Collision, LineAgainstTheBox) {
  auto inst = Make(kBoxSprite);  // 84..115 × 34..65
  // Overlap of the segment's own bounding box is not enough. The line from (60, 40) to (120, 0) is
  // at y = 24 when it reaches x = 84, and the last one is at y = 26 there; both then keep rising,
  // away from the box top at 34.
  const RectCase cases[] = {
      {"through the middle", 0, 50, 200, 50, true},
      {"right to left", 200, 50, 0, 50, true},
      {"a single point inside", 100, 50, 100, 50, true},
      {"a single point outside", 10, 10, 10, 10, false},
      {"vertical through it", 100, 0, 100, 100, true},
      {"diagonal through it", 70, 20, 130, 80, true},
      {"diagonal passing above", 60, 40, 120, 0, false},
      {"ending just above the box", 80, 0, 90, 33, false},
      {"box of the segment overlaps, clipped segment passes above", 70, 40, 90, 20, false},
  };
  for (const auto& c : cases) EXPECT_EQ(inst->CollideLine(c.x1, c.y1, c.x2, c.y2, false), c.hit) << c.name;
}

TEST_F(Collision, PreciseLineHandsTheClippedSegment) {
  auto inst = Make(kPreciseSprite);
  // The segment is given right to left, so its ends are swapped before the slope (60 - 40) / 200 =
  // 0.1 is applied.
  EXPECT_TRUE(inst->CollideLine(200, 60, 0, 40, true));
  ASSERT_EQ(sprites.calls.size(), 1u);
  EXPECT_EQ(sprites.calls[0], "line");
  // Ordered left to right, then clipped to x 84 and x 116 (one past the right).
  EXPECT_EQ(sprites.last_px, 84);
  EXPECT_EQ(sprites.last_py, 48);  // 40 + 84 × 0.1 = 48.4
  EXPECT_EQ(sprites.last_x2, 116);
  EXPECT_EQ(sprites.last_y2, 52);  // 40 + 116 × 0.1 = 51.6
}

struct PairCase {
  const char* name;
  float ox, oy;
  bool hit;
};

TEST_F(Collision, InstancePairs) {
  auto inst = Make(kBoxSprite);  // 84..115 × 34..65
  // Inclusive boxes that share one column or row collide: at y = 81 the other box starts at row
  // 65, the last row of this one, and at y = 82 it starts at 66.
  const PairCase cases[] = {
      {"same place", 100, 50, true},
      {"overlapping one column", 131, 50, true},  // other box 115..146
      {"side by side", 132, 50, false},           // other box 116..147
      {"overlapping one row", 100, 81, true},
      {"stacked", 100, 82, false},
      {"diagonal corner", 131, 81, true},
  };
  for (const auto& c : cases) {
    auto other = Make(kBoxSprite, c.ox, c.oy);
    EXPECT_EQ(inst->CollideInstance(other.get(), false), c.hit) << c.name;
    // The result must not depend on which instance asks.
    EXPECT_EQ(other->CollideInstance(inst.get(), false), c.hit) << c.name << " (reversed)";
  }
  EXPECT_FALSE(inst->CollideInstance(inst.get(), false)) << "never with itself";
  EXPECT_FALSE(inst->CollideInstance(nullptr, false));
  // Stands at the same place as the first instance, so the boxes overlap fully and the missing
  // frames alone cause the false.
  auto framesless = Make(kNoFrames);
  EXPECT_FALSE(inst->CollideInstance(framesless.get(), false)) << "no frames";
  auto spriteless = Make(-1, 100, 50);
  EXPECT_FALSE(inst->CollideInstance(spriteless.get(), false)) << "no sprite";
}

TEST_F(Collision, PreciseInstancePairAsksWhenEitherMaskIsPrecise) {
  auto plain = Make(kBoxSprite);
  auto fine = Make(kPreciseSprite, 105, 50);
  sprites.answer = false;
  EXPECT_TRUE(plain->CollideInstance(fine.get(), false)) << "precision not asked";
  EXPECT_FALSE(plain->CollideInstance(fine.get(), true));
  // One call in total: the test without precision above must not have reached the sprite.
  ASSERT_EQ(sprites.calls.size(), 1u);
  EXPECT_EQ(sprites.calls[0], "pair");
  // The asking instance's sprite is passed first and the other's second; one precise mask of the
  // two is enough to bring the sprite in.
  EXPECT_EQ(sprites.last_sprite, kBoxSprite);
  EXPECT_EQ(sprites.last_sprite2, kPreciseSprite);
  auto plain2 = Make(kBoxSprite, 105, 50);
  // The fake still answers false, so this hit can come from the boxes alone.
  EXPECT_TRUE(plain->CollideInstance(plain2.get(), true)) << "neither precise";
}

TEST_F(Collision, DirtyBoxesAreRecomputedBeforeTesting) {
  auto inst = Make(kBoxSprite);
  // Moving the instance marks the box as outdated without computing it; the next collision test
  // does that. Without it the old box at 84..115 would still answer for (100, 50).
  inst->SetPosition(300, 300);
  EXPECT_EQ(inst->bbox_dirty, 1);
  EXPECT_TRUE(inst->ContainsPoint(300, 300, false));
  EXPECT_FALSE(inst->ContainsPoint(100, 50, false));
}

}  // namespace
}  // namespace insttest
