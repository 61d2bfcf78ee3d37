// The bounding box of an instance and the five collision tests. Each test
// rejects on the box first; the mask sprite's exact test decides only when
// precision is asked for and the mask is precise.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Run/Instance.h"
#include "Run/InstanceCollision.h"
#include "Run/InstanceObjects.h"
#include "Run/InstanceMath.h"

namespace {

// Every negative mask_index, not just -1, falls back to the instance's own sprite. The result may
// still name no sprite, so callers go through MaskInfo and check its answer.
int32_t MaskSprite(const Instance* inst) {
  return inst->mask_index >= 0 ? inst->mask_index : inst->sprite_index;
}

// The mask sprite's facts; false when the instance has no mask sprite.
bool MaskInfo(const Instance* inst, SpriteMaskInfo* info) {
  return Services_Sprites().Info(MaskSprite(inst), info);
}

// A usable mask: a sprite with frames.
bool HasFramedMask(const Instance* inst, SpriteMaskInfo* info) {
  return MaskInfo(inst, info) && info->frames > 0;
}

// The box is copied as it stands, so FreshBox must have run first; each test does that before it
// gets here.
SpritePose PoseOf(const Instance* inst) {
  SpritePose p;
  p.frame = Instance_Trunc(inst->image_index);
  p.bbox_left = inst->bbox_left;
  p.bbox_top = inst->bbox_top;
  p.bbox_right = inst->bbox_right;
  p.bbox_bottom = inst->bbox_bottom;
  p.x = Instance_Nearest(inst->x);
  p.y = Instance_Nearest(inst->y);
  p.xscale = inst->image_xscale;
  p.yscale = inst->image_yscale;
  p.angle = inst->image_angle;
  return p;
}

// Besides the box this brings the precise field up to date, since ComputeBBox writes both. The
// tests may read that field only after this call.
void FreshBox(Instance* inst) {
  if (inst->bbox_dirty) inst->ComputeBBox();
}

// One past the right (or bottom) edge, without overflow.
double PastEdge(int32_t edge) { return static_cast<double>(edge) + 1.0; }

// The rectangle rejection shared by the rectangle, ellipse and line tests:
// false when the ordered box misses the instance's box or the instance is marked.
bool BoxMeets(Instance* inst, double xmin, double ymin, double xmax, double ymax) {
  FreshBox(inst);
  // Box edges are inclusive pixels, so a box 10..19 covers 10 up to, but not including, 20: an
  // xmin of 19.5 meets it, 20 does not, and an xmax of exactly 10 does.
  if (xmin >= PastEdge(inst->bbox_right) || inst->bbox_left > xmax) return false;
  if (ymin >= PastEdge(inst->bbox_bottom) || inst->bbox_top > ymax) return false;
  return !inst->marked;
}

// Sprite measures are differenced in double: exact for every 32-bit value, where
// a sprite's far-out numbers would overflow an int.
double D(int32_t v) { return static_cast<double>(v); }

void ComputeUnrotated(Instance* inst, const SpriteMaskInfo& s) {
  double x = inst->x, y = inst->y, xs = inst->image_xscale, ys = inst->image_yscale;
  int32_t left = Instance_Nearest((D(s.bbox_left) - D(s.xorigin)) * xs + x);
  // The right edge is built from the already rounded left edge, so a fractional position does not
  // change the width by itself. With a sprite box 0..15, origin 8, scale 2 and x 100, left is 84
  // and right is 32 + 84 - 1 = 115, 32 pixels.
  int32_t right = Instance_Nearest((D(s.bbox_right) - D(s.bbox_left) + 1.0) * xs + D(left) - 1.0);
  // A negative or zero scale puts right below left; the tests need left <= right.
  if (left > right) std::swap(left, right);
  int32_t top = Instance_Nearest((D(s.bbox_top) - D(s.yorigin)) * ys + y);
  int32_t bottom = Instance_Nearest((D(s.bbox_bottom) - D(s.bbox_top) + 1.0) * ys + D(top) - 1.0);
  if (top > bottom) std::swap(top, bottom);
  inst->bbox_left = left;
  inst->bbox_right = right;
  inst->bbox_top = top;
  inst->bbox_bottom = bottom;
}

// Works on the box edges as scaled offsets from the origin, then turns them counter-clockwise with
// y growing downwards. A 16 by 4 box with offsets -8..7 and 0..3, turned by 90 degrees, spans
// x..x+3 and y-7..y+8.
void ComputeRotated(Instance* inst, const SpriteMaskInfo& s) {
  double xs = inst->image_xscale, ys = inst->image_yscale;
  double a1 = static_cast<float>((D(std::min(s.bbox_left, s.bbox_right)) - D(s.xorigin)) * xs);
  // The far edge is scaled as one past the last pixel and then stepped back by one. Offsets 0..15
  // at scale 2 end at 16 * 2 - 1 = 31; scaling 15 directly would give 30 and lose a pixel.
  double a2 = static_cast<float>((D(std::max(s.bbox_left, s.bbox_right)) - D(s.xorigin) + 1.0) * xs - 1.0);
  double b1 = static_cast<float>((D(std::min(s.bbox_top, s.bbox_bottom)) - D(s.yorigin)) * ys);
  double b2 = static_cast<float>((D(std::max(s.bbox_top, s.bbox_bottom)) - D(s.yorigin) + 1.0) * ys - 1.0);
  float t = static_cast<float>(static_cast<double>(inst->image_angle) * kInstancePi / 180.0);
  double c = static_cast<float>(std::cos(static_cast<double>(t)));
  double sn = static_cast<float>(std::sin(static_cast<double>(t)));
  double x = inst->x, y = inst->y;
  // Each turned coordinate is a sum of one term in a and one in b, so the extreme over the four
  // corners is the sum of the extremes of the two terms.
  inst->bbox_left = Instance_Nearest(x + std::min(c * a1, c * a2) + std::min(sn * b1, sn * b2));
  inst->bbox_right = Instance_Nearest(x + std::max(c * a1, c * a2) + std::max(sn * b1, sn * b2));
  inst->bbox_top = Instance_Nearest(y + std::min(c * b1, c * b2) - std::max(sn * a1, sn * a2));
  inst->bbox_bottom = Instance_Nearest(y + std::max(c * b1, c * b2) - std::min(sn * a1, sn * a2));
}

IntRect NearestRect(double xmin, double ymin, double xmax, double ymax) {
  return IntRect{Instance_Nearest(xmin), Instance_Nearest(ymin), Instance_Nearest(xmax),
                 Instance_Nearest(ymax)};
}

}  // namespace

void Instance::ComputeBBox() {
  SpriteMaskInfo s;
  if (!MaskInfo(this, &s)) {
    // Without a mask sprite the box is a single pixel. Rectangle and line tests can still hit it,
    // while ContainsPoint and CollideInstance refuse an instance without a framed mask.
    bbox_left = bbox_right = Instance_Trunc(x);
    bbox_top = bbox_bottom = Instance_Trunc(y);
    precise = 0;
  } else {
    if (image_angle == 0.0f) ComputeUnrotated(this, s);
    else ComputeRotated(this, s);
    precise = s.precise ? 1 : 0;
  }
  bbox_dirty = 0;
}

bool Instance::ContainsPoint(float px, float py, bool want_precise) {
  FreshBox(this);
  if (px >= static_cast<float>(PastEdge(bbox_right)) || px < static_cast<float>(bbox_left)) return false;
  if (py >= static_cast<float>(PastEdge(bbox_bottom)) || py < static_cast<float>(bbox_top)) return false;
  SpriteMaskInfo s;
  if (marked || !HasFramedMask(this, &s)) return false;
  if (!want_precise || !s.precise) return true;
  return Services_Sprites().PointCollision(MaskSprite(this), PoseOf(this), Instance_Nearest(px),
                                           Instance_Nearest(py));
}

bool Instance::CollideRectangle(float x1, float y1, float x2, float y2, bool want_precise) {
  double xmin = std::min(x1, x2), xmax = std::max(x1, x2);
  double ymin = std::min(y1, y2), ymax = std::max(y1, y2);
  if (!BoxMeets(this, xmin, ymin, xmax, ymax)) return false;
  // want_precise is the caller's wish; precise is the field that BoxMeets has just brought up to
  // date. Unless both are set, meeting the box is enough and no frames are needed.
  if (!want_precise || !precise) return true;
  SpriteMaskInfo s;
  if (!HasFramedMask(this, &s)) return false;
  return Services_Sprites().RectangleCollision(MaskSprite(this), PoseOf(this),
                                               NearestRect(xmin, ymin, xmax, ymax));
}

bool Instance::CollideEllipse(float x1, float y1, float x2, float y2, bool want_precise) {
  double xmin = std::min(x1, x2), xmax = std::max(x1, x2);
  double ymin = std::min(y1, y2), ymax = std::max(y1, y2);
  if (!BoxMeets(this, xmin, ymin, xmax, ymax)) return false;
  // An ellipse with no width or height after rounding is handled as a rectangle, before any radius
  // is computed.
  if (Instance_Nearest(x1) == Instance_Nearest(x2) || Instance_Nearest(y1) == Instance_Nearest(y2)) {
    return CollideRectangle(x1, y1, x2, y2, want_precise);
  }
  IntRect e = NearestRect(xmin, ymin, xmax, ymax);
  double cx = (static_cast<double>(x1) + static_cast<double>(x2)) * 0.5;
  double cy = (static_cast<double>(y1) + static_cast<double>(y2)) * 0.5;
  // The boxes already overlap, so a centre within the instance's column or row span means contact.
  // Otherwise the instance lies diagonally off the centre and only a corner can reach in. For an
  // ellipse in 0..100 by 0..100 and a box 90..110 both ways, corner (90, 90) gives 0.64 + 0.64 =
  // 1.28, a miss.
  bool meets = (cx >= bbox_left && cx <= bbox_right) || (cy >= bbox_top && cy <= bbox_bottom) ||
               Ellipse_ContainsPoint(e, bbox_left, bbox_top) ||
               Ellipse_ContainsPoint(e, bbox_left, bbox_bottom) ||
               Ellipse_ContainsPoint(e, bbox_right, bbox_top) ||
               Ellipse_ContainsPoint(e, bbox_right, bbox_bottom);
  if (!meets) return false;
  if (!want_precise || !precise) return true;
  SpriteMaskInfo s;
  if (!HasFramedMask(this, &s)) return false;
  return Services_Sprites().EllipseCollision(MaskSprite(this), PoseOf(this), e);
}

bool Ellipse_ContainsPoint(const IntRect& box, int32_t px, int32_t py) {
  // In 64 bits: the sums of two far coordinates must not overflow.
  int64_t cx = (static_cast<int64_t>(box.left) + box.right) / 2;
  // Halves are dropped: a span 0..101 has centre 50 and radius 50.
  int64_t rx = (static_cast<int64_t>(box.right) - box.left) / 2;
  int64_t cy = (static_cast<int64_t>(box.top) + box.bottom) / 2;
  int64_t ry = (static_cast<int64_t>(box.bottom) - box.top) / 2;
  double dx = static_cast<double>(px - cx) / static_cast<double>(rx);
  double dy = static_cast<double>(py - cy) / static_cast<double>(ry);
  return dx * dx + dy * dy <= 1.0;
}

bool Instance::CollideLine(float fx1, float fy1, float fx2, float fy2, bool want_precise) {
  double x1 = fx1, y1 = fy1, x2 = fx2, y2 = fy2;
  if (!BoxMeets(this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) {
    return false;
  }
  // The ends are ordered left to right, y travelling with x, so that each clip below knows which
  // end to move.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // The box test guarantees x2 > x1 whenever a clip below divides by x2 - x1.
  if (bbox_left > x1) {
    // Moves the left end along the line to the box edge. For (0, 0) to (100, 50) and bbox_left 20,
    // the end becomes (20, 10).
    y1 = (bbox_left - x1) * (y2 - y1) / (x2 - x1) + y1;
    x1 = bbox_left;
  }
  double past = PastEdge(bbox_right);
  if (x2 > past) {
    // Uses the clipped left end, which lies on the same line and so keeps the slope. Continuing
    // with bbox_right 40, the end becomes (41, 20.5).
    y2 = (past - x2) * (y2 - y1) / (x2 - x1) + y2;
    x2 = past;
  }
  // The clipped part misses only if both ends lie above the box or both below it. In the example,
  // y runs from 10 to 20.5, so a box with top 30 is rejected here although BoxMeets let it
  // through.
  if (y1 < bbox_top && y2 < bbox_top) return false;
  double below = PastEdge(bbox_bottom);
  if (y1 >= below && y2 >= below) return false;
  if (!want_precise || !precise) return true;
  SpriteMaskInfo s;
  if (!HasFramedMask(this, &s)) return false;
  return Services_Sprites().LineCollision(MaskSprite(this), PoseOf(this), Instance_Nearest(x1),
                                          Instance_Nearest(y1), Instance_Nearest(x2),
                                          Instance_Nearest(y2));
}

bool Instance::CollideInstance(Instance* other, bool want_precise) {
  if (!other || other == this || marked || other->marked) return false;
  FreshBox(this);
  FreshBox(other);
  // Boxes that merely adjoin do not collide: 0..9 and 10..19 are rejected because 10 >= 9 + 1.
  if (other->bbox_left >= PastEdge(bbox_right) || bbox_left >= PastEdge(other->bbox_right)) return false;
  if (other->bbox_top >= PastEdge(bbox_bottom) || bbox_top >= PastEdge(other->bbox_bottom)) return false;
  SpriteMaskInfo a, b;
  // Both instances need a mask with frames, even when only the boxes are compared.
  if (!HasFramedMask(this, &a) || !HasFramedMask(other, &b)) return false;
  // One precise mask of the two is enough to call for the exact test.
  if (!want_precise || (!a.precise && !b.precise)) return true;
  return Services_Sprites().PreciseCollision(MaskSprite(this), PoseOf(this), MaskSprite(other),
                                             PoseOf(other));
}
