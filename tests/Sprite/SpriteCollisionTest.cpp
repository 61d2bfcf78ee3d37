// The exact collision tests and mask building, as tables of edge cases:
// scale rounding, tiny rotations, lines, degenerate ellipses, box kinds.
#include <gtest/gtest.h>

#include <algorithm>

#include "Sprite/Sprite.h"

namespace {

// A sprite of w x h frames whose masks are drawn as rows of '#'.
CSprite MaskSprite(int32_t w, int32_t h, int32_t xo, int32_t yo, const std::vector<std::vector<std::string>>& masks,
                   int32_t frames = 1) {
  CSprite s;
  s.width = w, s.height = h, s.xorigin = xo, s.yorigin = yo, s.frame_count = frames;
  for (const auto& rows : masks) {
    CollisionMask m;
    for (const std::string& r : rows)
      for (char ch : r) m.bytes.push_back(ch == '#');
    s.masks.push_back(m);
  }
  s.masks_made = !masks.empty();
  return s;
}

CollisionPose Pose(int32_t x, int32_t y, float xs = 1, float ys = 1, float angle = 0, int32_t frame = 0) {
  CollisionPose p;
  p.frame = frame;
  p.x = x, p.y = y, p.xscale = xs, p.yscale = ys, p.angle = angle;
  p.box = {-1000, -1000, 1000, 1000};
  return p;
}

// 4 x 3 with origin (1, 1); only the origin pixel and the pixel left of it
// are solid on the middle row, plus the top-right corner.
const std::vector<std::string> kCross = {"...#", "##..", "...."};

TEST(SpriteCollision, PointTestMapsRoomPixelsToFramePixels) {
  const CSprite s = MaskSprite(4, 3, 1, 1, {kCross});
  const CSprite origin0 = MaskSprite(4, 3, 0, 1, {kCross});
  struct Case {
    const char* what;
    const CSprite* sprite;
    CollisionPose pose;
    int32_t px, py;
    bool hit;
  } cases[] = {
      {"origin pixel", &s, Pose(50, 50), 50, 50, true},
      {"left of origin", &s, Pose(50, 50), 49, 50, true},
      {"right of origin", &s, Pose(50, 50), 51, 50, false},
      {"top right corner", &s, Pose(50, 50), 52, 49, true},
      {"outside the frame", &s, Pose(50, 50), 53, 49, false},
      // xscale 2: dx = -1 maps to floor(-0.5 + 1) = 0, solid.
      {"scaled, dx -1", &s, Pose(50, 50, 2, 1), 49, 50, true},
      // dx = -3 maps to floor(-1.5 + 1) = -1, outside.
      {"scaled, dx -3", &s, Pose(50, 50, 2, 1), 47, 50, false},
      // origin 0: floor(-0.5) = -1, outside in the point test.
      {"scaled, origin 0, dx -1", &origin0, Pose(50, 50, 2, 1), 49, 50, false},
      // Mirrored: dx = +1 maps to -1 + 1 = 0, solid.
      {"mirrored", &s, Pose(50, 50, -1, 1), 51, 50, true},
      // Below 0.0001 degrees counts as unrotated.
      {"tiny angle", &s, Pose(50, 50, 1, 1, 0.00005f), 49, 50, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.sprite->PointCollision(c.pose, c.px, c.py), c.hit) << c.what;
}

TEST(SpriteCollision, RotationTurnsTheMaskCounterClockwiseOnScreen) {
  // A bar four pixels long from the origin to the right.
  const CSprite bar = MaskSprite(4, 1, 0, 0, {{"####"}});
  struct Case {
    float angle;
    int32_t px, py;  // a pixel on the turned bar, and one where it was
    int32_t was_x, was_y;
  } cases[] = {{90, 100, 98, 102, 100}, {180, 98, 100, 102, 100}, {270, 100, 102, 102, 100}};
  for (const Case& c : cases) {
    const CollisionPose p = Pose(100, 100, 1, 1, c.angle);
    EXPECT_TRUE(bar.PointCollision(p, c.px, c.py)) << c.angle;
    EXPECT_FALSE(bar.PointCollision(p, c.was_x, c.was_y)) << c.angle;
    EXPECT_TRUE(bar.RectangleCollision(p, FrameBox{c.px, c.py, c.px, c.py})) << c.angle;
    EXPECT_FALSE(bar.RectangleCollision(p, FrameBox{c.was_x, c.was_y, c.was_x, c.was_y})) << c.angle;
  }
}

TEST(SpriteCollision, MasksFollowTheFrameModuloTheirCount) {
  const std::vector<std::string> solid = {"#"}, empty = {"."};
  const CSprite one = MaskSprite(1, 1, 0, 0, {solid}, 5);
  const CSprite five = MaskSprite(1, 1, 0, 0, {solid, empty, empty, empty, empty}, 5);
  struct Case {
    const CSprite* s;
    int32_t frame;
    bool hit;
  } cases[] = {{&one, 5, true}, {&one, 3, true}, {&five, 5, true}, {&five, 4, false}, {&five, -1, false},
               {&five, -5, true}};
  for (const Case& c : cases)
    EXPECT_EQ(c.s->PointCollision(Pose(0, 0, 1, 1, 0, c.frame), 0, 0), c.hit) << c.frame;
}

TEST(SpriteCollision, NoMasksMeansTheBoxDecidesAndNoFramesNeverHit) {
  CSprite boxed = MaskSprite(4, 3, 0, 0, {});
  CSprite empty = MaskSprite(4, 3, 0, 0, {kCross}, 0);
  const CollisionPose p = Pose(0, 0);
  EXPECT_TRUE(boxed.PointCollision(p, 500, 500));
  EXPECT_TRUE(boxed.RectangleCollision(p, {500, 500, 501, 501}));
  EXPECT_TRUE(boxed.EllipseCollision(p, {500, 500, 501, 501}));
  EXPECT_TRUE(boxed.LineCollision(p, 500, 500, 510, 507));
  EXPECT_FALSE(empty.PointCollision(p, 0, 1));
  EXPECT_FALSE(empty.RectangleCollision(p, {0, 0, 3, 2}));
  EXPECT_FALSE(empty.PreciseCollision(p, boxed, p));
  EXPECT_FALSE(boxed.PreciseCollision(p, empty, p));
}

TEST(SpriteCollision, AreaTestsVisitOnlyTheBoxesIntersection) {
  const CSprite s = MaskSprite(4, 3, 1, 1, {kCross});
  CollisionPose p = Pose(50, 50);
  p.box = {49, 49, 52, 51};
  CollisionPose scaled = Pose(50, 50, 2, 1);
  scaled.box = {48, 49, 55, 51};
  struct Case {
    const char* what;
    CollisionPose pose;
    FrameBox area;
    bool rect, ellipse;
  } cases[] = {
      {"whole sprite", p, {40, 40, 60, 60}, true, true},
      {"empty rows only", p, {49, 51, 52, 51}, false, false},
      {"the corner pixel", p, {52, 49, 52, 49}, true, true},
      {"right of the frame", Pose(50, 50), {53, 49, 53, 49}, false, false},
      // A rectangle that misses the instance box tests nothing.
      {"outside the instance box", p, {60, 60, 70, 70}, false, false},
      // The ellipse inside 49..52 x 49..51 leaves out its corners: (52, 49) is one.
      {"ellipse corner", p, {49, 49, 52, 51}, true, true},
      {"ellipse leaves the solid corner out", p, {50, 50, 56, 56}, true, false},
      // Scale 2 goes through the rotated form: room 48..49 map to frame column 0.
      {"scaled", scaled, {48, 50, 48, 50}, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.RectangleCollision(c.pose, c.area), c.rect) << c.what;
    EXPECT_EQ(s.EllipseCollision(c.pose, c.area), c.ellipse) << c.what;
  }
}

TEST(SpriteCollision, DegenerateEllipsesTestTheirCentreLine) {
  // A column of one solid pixel at x = 2 of a 5 x 5 frame at the room origin.
  const CSprite s = MaskSprite(5, 5, 0, 0, {{"..#..", ".....", ".....", ".....", "....."}});
  const CollisionPose p = Pose(0, 0);
  struct Case {
    FrameBox ellipse;
    bool hit;
  } cases[] = {
      {{2, 0, 2, 4}, true},   // rx 0: the centre column 2 is tested
      {{1, 0, 1, 4}, false},  // rx 0 on column 1
      {{0, 0, 4, 0}, true},   // ry 0: the centre row 0 is tested
      {{0, 1, 4, 1}, false},
      {{2, 0, 2, 0}, true},   // a single pixel
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.EllipseCollision(p, c.ellipse), c.hit)
        << c.ellipse.left << "," << c.ellipse.top << "," << c.ellipse.right << "," << c.ellipse.bottom;
}

TEST(SpriteCollision, LinesWalkTheirLongerAxis) {
  const CSprite s = MaskSprite(5, 5, 0, 0, {{"#....", ".....", "..#..", ".....", "....#"}});
  CollisionPose p = Pose(10, 10);
  p.box = {10, 10, 14, 14};
  struct Case {
    const char* what;
    int32_t x1, y1, x2, y2;
    bool hit;
  } cases[] = {
      {"diagonal through the solid pixels", 10, 10, 14, 14, true},
      {"anti-diagonal through the centre", 10, 14, 14, 10, true},
      {"steep line past the pixels", 11, 10, 12, 14, false},
      {"steep line through the centre", 12, 10, 12, 14, true},  // vertical: the rectangle test
      {"horizontal through the centre", 10, 12, 14, 12, true},
      {"horizontal between", 10, 11, 14, 11, false},
      {"shallow line through the corner", 10, 10, 14, 11, true},
      {"shallow line missing", 11, 11, 14, 12, false},
  };
  for (const Case& c : cases) EXPECT_EQ(s.LineCollision(p, c.x1, c.y1, c.x2, c.y2), c.hit) << c.what;
}

TEST(SpriteCollision, SpriteAgainstSpriteTruncatesWhereTheOthersFloor) {
  const CSprite a = MaskSprite(4, 3, 0, 1, {kCross});
  const CSprite dot = MaskSprite(1, 1, 0, 0, {{"#"}});
  const CSprite frame_only = MaskSprite(2, 2, 0, 0, {});
  struct Case {
    const char* what;
    CollisionPose pa;
    const CSprite* other;
    CollisionPose pb;
    bool hit;
  } cases[] = {
      {"overlapping solid pixels", Pose(50, 50), &dot, Pose(50, 50), true},
      {"dot over an empty pixel", Pose(50, 50), &dot, Pose(52, 50), false},
      // xscale 2, origin 0: room 49 maps to trunc(-0.5) = 0, solid here,
      // where the point test floors it out of the frame.
      {"truncation toward zero", Pose(50, 50, 2, 1), &dot, Pose(49, 50), true},
      {"without masks the frame counts", Pose(50, 50), &frame_only, Pose(49, 49), true},
      {"frame rectangle misses", Pose(50, 50), &frame_only, Pose(51, 51), false},
      // Any non-zero angle rotates here: 180 degrees puts the bar left of the origin.
      {"rotated half a turn", Pose(50, 50, 1, 1, 180), &dot, Pose(49, 50), true},
  };
  for (Case c : cases) {
    c.pa.box = {40, 40, 60, 60};
    c.pb.box = {c.pb.x, c.pb.y, c.pb.x + c.other->width - 1, c.pb.y + c.other->height - 1};
    EXPECT_EQ(a.PreciseCollision(c.pa, *c.other, c.pb), c.hit) << c.what;
    EXPECT_EQ(c.other->PreciseCollision(c.pb, a, c.pa), c.hit) << c.what << " (swapped)";
  }
  EXPECT_FALSE(a.PointCollision(Pose(50, 50, 2, 1), 49, 50));
}

// A sprite of opaque frames made at run time.
CSprite OwnSprite(int32_t w, int32_t h, int32_t frames) {
  CSprite s;
  std::vector<uint32_t> strip(static_cast<size_t>(w) * frames * h, 0xFF336699u);
  s.LoadFromPixels(strip.data(), w * frames, h, frames, true, true, false, 0, 0, true);
  return s;
}

size_t Solid(const CollisionMask& m) { return static_cast<size_t>(std::count(m.bytes.begin(), m.bytes.end(), 1)); }

TEST(SpriteCollision, CollisionMaskKindsShapeTheBox) {
  struct Case {
    const char* what;
    bool separate;
    int32_t mode;
    FrameBox box;
    int32_t kind, tolerance;
    size_t solid;
  } cases[] = {
      {"rectangle, manual box", false, 2, {2, 2, 5, 5}, 1, 0, 16},
      {"rectangle, manual box, separate", true, 2, {2, 2, 5, 5}, 1, 0, 16},
      {"rectangle, full box", true, 1, {}, 1, 0, 100},
      {"box reaching outside", true, 2, {-3, 8, 20, 30}, 1, 0, 20},
      {"ellipse 5 x 5", true, 2, {0, 0, 4, 4}, 2, 0, 21},
      {"diamond 5 x 5", true, 2, {0, 0, 4, 4}, 3, 0, 13},
      {"precise, tolerance below alpha", true, 0, {}, 0, 0x00FFFFFF, 100},
      {"precise, tolerance at alpha", true, 0, {}, 0, static_cast<int32_t>(0xFF000000u), 0},
      {"unknown kind", true, 0, {}, 7, 0, 0},
  };
  for (const Case& c : cases) {
    CSprite s = OwnSprite(10, 10, 2);
    s.SetCollisionMask(c.separate, c.mode, c.box, c.kind, c.tolerance);
    ASSERT_TRUE(s.masks_made) << c.what;
    ASSERT_EQ(s.masks.size(), 2u) << c.what;
    for (const CollisionMask& m : s.masks) EXPECT_EQ(Solid(m), c.solid) << c.what;
  }
}

TEST(SpriteCollision, BoundingBoxModes) {
  CSprite s;
  std::vector<uint32_t> px(6 * 4, 0);
  px[1 * 6 + 2] = 0xFF000000u;  // one opaque pixel at (2, 1)
  px[2 * 6 + 4] = 0x01000000u;  // and a faint one at (4, 2)
  s.LoadFromPixels(px.data(), 6, 4, 1, true, true, false, 0, 0, true);
  ASSERT_EQ(s.bbox_mode, 0);
  EXPECT_EQ((std::vector<int32_t>{s.bbox_left, s.bbox_top, s.bbox_right, s.bbox_bottom}),
            (std::vector<int32_t>{2, 1, 4, 2}));
  s.SetBoundingBoxMode(1);
  EXPECT_EQ((std::vector<int32_t>{s.bbox_left, s.bbox_top, s.bbox_right, s.bbox_bottom}),
            (std::vector<int32_t>{0, 0, 5, 3}));
  s.SetBoundingBox({1, 1, 2, 2});  // only in manual mode
  EXPECT_EQ(s.bbox_left, 0);
  s.SetBoundingBoxMode(-1);  // ignored
  EXPECT_EQ(s.bbox_mode, 1);
  s.SetBoundingBoxMode(2);
  s.SetBoundingBox({1, 1, 2, 2});
  EXPECT_EQ(s.bbox_right, 2);
  s.SetBoundingBoxMode(0);
  s.transparent = false;
  s.ComputeBoundingBox();
  EXPECT_EQ(s.bbox_right, 5);  // without transparency, the full box
  // All frames transparent: the inverted box.
  CSprite clear;
  std::vector<uint32_t> none(3 * 2, 0);
  clear.LoadFromPixels(none.data(), 3, 2, 1, true, true, false, 0, 0, true);
  EXPECT_EQ((std::vector<int32_t>{clear.bbox_left, clear.bbox_top, clear.bbox_right, clear.bbox_bottom}),
            (std::vector<int32_t>{2, 1, 0, 0}));
}

TEST(SpriteCollision, DefaultMasksNeedPreciseAndTransparent) {
  std::vector<uint32_t> px = {0xFF000000u, 0x00FFFFFFu, 0x01000000u, 0};
  CSprite s;
  s.LoadFromPixels(px.data(), 2, 2, 1, true, true, false, 0, 0, true);
  ASSERT_TRUE(s.masks_made);
  EXPECT_EQ(s.masks[0].bytes, (std::vector<uint8_t>{1, 0, 1, 0}));
  s.SetPrecise(false);
  EXPECT_FALSE(s.masks_made);
  s.SetPrecise(true);
  EXPECT_TRUE(s.masks_made);
  CSprite opaque;
  opaque.LoadFromPixels(px.data(), 2, 2, 1, true, false, false, 0, 0, true);
  EXPECT_FALSE(opaque.masks_made);  // nothing transparent: the box decides
}

}  // namespace
