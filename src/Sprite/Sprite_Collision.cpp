// The bounding box, the collision masks and the five exact collision tests.
// The point, rectangle, ellipse and line tests floor the mapped position; the
// sprite-against-sprite test truncates toward zero, so a pixel just left of a
// scaled origin can count in one and not the others.
#include <algorithm>
#include <cmath>

#include "Sprite/Sprite.h"

namespace {

constexpr float kCollisionPi = 3.1415927f;
// Degrees. The point test and the unscaled mapping of the area tests treat a smaller turn, either
// way, as none, while PreciseCollision compares with exactly 0.
constexpr float kUnrotatedAngle = 0.0001f;

// sin and cos of -angle in single precision, once per test.
struct MaskRotation {
  float s = 0.0f, c = 1.0f;
  explicit MaskRotation(float angle) {
    // The angle is negated because the tests go backwards, from a room offset to the unturned
    // frame. At 90 degrees s is -1 and c about 0, so the offset (0, -5), five pixels above the
    // instance, lands five pixels right of the origin in the frame.
    const float a = static_cast<float>(-angle * kCollisionPi / 180.0f);
    s = std::sin(a);
    c = std::cos(a);
  }
};

// Room offset (dx, dy) to frame pixel, floored; each sum computed in double
// and rounded to single precision before the floor.
struct MaskFloorMap {
  float xscale, yscale;
  int32_t xorigin, yorigin;
  MaskRotation r;
  bool rotated;
  // Undoes the turn first, then the scale, and adds the origin last; another order would give
  // other pixels. With xscale 2 and origin 8, dx 10 gives column 13. A scale of 0 yields an
  // infinity or a NaN, which Floor turns into a number off the frame.
  void Map(double dx, double dy, int32_t* u, int32_t* v) const {
    float fu, fv;
    if (rotated) {
      fu = static_cast<float>((dy * r.s + dx * r.c) / xscale + xorigin);
      fv = static_cast<float>((dy * r.c - dx * r.s) / yscale + yorigin);
    } else {
      fu = static_cast<float>(dx / xscale + xorigin);
      fv = static_cast<float>(dy / yscale + yorigin);
    }
    *u = Floor(fu);
    *v = Floor(fv);
  }
  static int32_t Floor(float f) {
    // Casting a float outside the int32 range is undefined, so both ends are tested before the
    // cast. The negated comparison that follows also catches NaN, which becomes INT32_MIN and is
    // refused by Solid as negative.
    const float g = std::floor(f);
    // Outside every frame either way: keep the comparison well defined.
    if (!(g > -2147483648.0f)) return INT32_MIN;
    // 2147483648 is the first float too large for int32; the float just below it, 2147483520,
    // still fits.
    if (g >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(g);
  }
};

// Room pixel to frame pixel for one pose; an unscaled, unrotated pose maps by
// offset alone, and a pixel off its frame is no pixel.
struct PoseFrameMap {
  bool exact;
  int64_t x, y;
  int32_t xorigin, yorigin, width, height;
  // Read only when exact is false. Its rotated flag is set for every angle: at angle 0 the sine is
  // 0 and the cosine 1, so the turned formula gives the plain one's result.
  MaskFloorMap floor_map;
  PoseFrameMap(const CSprite& s, const CollisionPose& p)
      : exact(p.xscale == 1.0f && p.yscale == 1.0f && std::fabs(p.angle) < kUnrotatedAngle),
        x(p.x), y(p.y), xorigin(s.xorigin), yorigin(s.yorigin), width(s.width), height(s.height),
        floor_map{p.xscale, p.yscale, s.xorigin, s.yorigin, MaskRotation(p.angle), true} {}
  // False leaves u and v unset, so callers must test the result before they read them. On the
  // scaled or turned path the result is true even off the frame, and Solid does the range check.
  bool ToFrame(int64_t X, int64_t Y, int32_t* u, int32_t* v) const {
    if (!exact) {
      floor_map.Map(static_cast<double>(X - x), static_cast<double>(Y - y), u, v);
      return true;
    }
    // With origin 8 and the instance at x 100, room column 95 is frame column 3. The sum is made
    // in 64 bits and checked before it is narrowed, so far-off positions cannot wrap back into the
    // frame.
    const int64_t uu = xorigin + X - x, vv = yorigin + Y - y;
    if (uu < 0 || uu >= width || vv < 0 || vv >= height) return false;
    *u = static_cast<int32_t>(uu), *v = static_cast<int32_t>(vv);
    return true;
  }
};

int32_t TruncToInt32(double d) {
  // The limit is one below INT32_MIN because -2147483648.5 still truncates to a value that fits.
  // NaN fails the comparison too and becomes INT32_MIN, which lies off every frame.
  if (!(d > -2147483649.0)) return INT32_MIN;
  if (d >= 2147483648.0) return INT32_MAX;
  return static_cast<int32_t>(d);
}

// Edges are inclusive. Boxes that do not meet give left > right or top > bottom, as 0..10 and
// 20..30 give 20..10, and the loops over the result then run zero times.
FrameBox IntersectBoxes(const FrameBox& a, const FrameBox& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

}  // namespace

// ---- Masks and the box --------------------------------------------------------------

void CSprite::FreeMasks() {
  masks.clear();
  // Cleared together with the masks: with the flag off, the point, area and line tests answer true
  // at once, and PreciseCollision takes the whole frame as solid.
  masks_made = false;
}

const CollisionMask* CSprite::MaskFor(int32_t frame) const {
  if (masks.empty()) return nullptr;
  const int32_t n = static_cast<int32_t>(masks.size());
  // Wraps by the number of masks, not of frames, so a sprite with a single mask uses it for every
  // frame. Frame -1 of 4 masks gives -1, then 3.
  int32_t f = frame % n;
  if (f < 0) f += n;
  CollisionMask& mask = masks[static_cast<size_t>(f)];
  // The first use of a container mask writes to it even through a const sprite, which is why masks
  // is mutable. The container's bytes must stay in memory until then.
  if (mask.packed) UnpackMask(&mask);
  return &mask;
}

bool CSprite::Solid(const CollisionMask& mask, int32_t u, int32_t v) const {
  // Pixels off the frame are never solid. The scaled and turned mappings rely on this, since they
  // pass on positions without a range check.
  if (u < 0 || u >= width || v < 0 || v >= height) return false;
  const size_t at = static_cast<size_t>(v) * width + u;
  return at < mask.bytes.size() && mask.bytes[at] != 0;
}

void CSprite::ComputeBoundingBox() {
  // Comes before the mode is looked at, because the radius follows from size and origin and must
  // be renewed even when the box is left alone.
  ComputeCullRadius();
  if (bbox_mode == 2) return;
  if (bbox_mode == 1 || !transparent) {
    bbox_left = 0, bbox_top = 0, bbox_right = width - 1, bbox_bottom = height - 1;
    return;
  }
  if (frame_count <= 0) {
    bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
    return;
  }
  // Starts inside out so that the first opaque frame sets all four edges. In a 32-pixel-wide
  // sprite, frames opaque over columns 5..10 and 8..20 give left 5 and right 20.
  bbox_left = width - 1, bbox_top = height - 1, bbox_right = 0, bbox_bottom = 0;
  for (const auto& b : bitmaps) {
    if (!b || !b->Valid()) continue;
    const OpaqueBox o = b->GetOpaqueBox();
    if (o.left > o.right || o.top > o.bottom) continue;  // no opaque pixel
    bbox_left = std::min(bbox_left, o.left);
    bbox_top = std::min(bbox_top, o.top);
    bbox_right = std::max(bbox_right, o.right);
    bbox_bottom = std::max(bbox_bottom, o.bottom);
  }
}

void CSprite::SetBoundingBoxMode(int32_t mode) {
  // The unsigned cast turns a negative mode into a huge number, so one comparison refuses both
  // ends. A change to mode 2 keeps the present box as the starting value.
  if (static_cast<uint32_t>(mode) > 2 || mode == bbox_mode) return;
  bbox_mode = mode;
  ComputeBoundingBox();
}

void CSprite::SetBoundingBox(const FrameBox& box) {
  // In modes 0 and 1 the box is derived by ComputeBoundingBox, so a box given by hand is taken
  // only in mode 2.
  if (bbox_mode != 2) return;
  bbox_left = box.left, bbox_top = box.top, bbox_right = box.right, bbox_bottom = box.bottom;
}

void CSprite::SetPrecise(bool value) {
  // An unchanged value must leave early: MakeDefaultMasks would replace masks shaped by
  // SetCollisionMask.
  if (value == precise) return;
  precise = value;
  MakeDefaultMasks();
}

void CSprite::MakeDefaultMasks() {
  FreeMasks();
  // Each of these cases leaves the sprite without masks, so its collisions go by the box or the
  // whole frame.
  if (!precise || !transparent || frame_count == 0 || HasContainerEntries() || bitmaps.empty()) return;
  masks.resize(static_cast<size_t>(frame_count));
  for (int32_t i = 0; i < frame_count; ++i) {
    CollisionMask& mask = masks[static_cast<size_t>(i)];
    // Zeroed at the sprite's size first, so a missing bitmap, or the part a smaller bitmap does
    // not cover, is not solid.
    mask.bytes.assign(static_cast<size_t>(width) * height, 0);
    const CBitmap32* b = FrameBitmap(i);
    if (!b || !b->Valid()) continue;
    const int32_t w = std::min(width, b->GetWidth()), h = std::min(height, b->GetHeight());
    // Any alpha above 0 is solid: 0x01000000 passes the comparison, 0x00FFFFFF does not.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) mask.bytes[static_cast<size_t>(y) * width + x] = b->At(x, y) > 0x00FFFFFFu;
  }
  masks_made = true;
}

void CSprite::MakeMask(const CollisionMask* previous, CollisionMask* mask, const CBitmap32* bitmap, int32_t kind,
                       int32_t tolerance) const {
  // Clears but does not resize: the caller must have given the mask width x height bytes, since
  // the writes below check only the frame's edges. Kind 0 reads the bitmap, 1 fills the box, 2
  // draws an ellipse in it and 3 a diamond; other kinds add nothing.
  std::fill(mask->bytes.begin(), mask->bytes.end(), 0);
  auto set = [&](int32_t x, int32_t y, bool solid) {
    if (x >= 0 && x < width && y >= 0 && y < height) mask->bytes[static_cast<size_t>(y) * width + x] = solid;
  };
  if (kind == 0) {
    if (bitmap && bitmap->Valid()) {
      const int32_t w = std::min(width, bitmap->GetWidth()), h = std::min(height, bitmap->GetHeight());
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) set(x, y, (bitmap->At(x, y) & 0xFF000000u) > static_cast<uint32_t>(tolerance));
    }
  } else if (kind >= 1 && kind <= 3) {
    // Only the part of the box inside the frame is visited.
    const int32_t l = bbox_left, t = bbox_top, r = bbox_right, b = bbox_bottom;
    const int32_t cx = static_cast<int32_t>((int64_t{l} + r) / 2), cy = static_cast<int32_t>((int64_t{t} + b) / 2);
    // The half pixel lets the shape reach the box's outer pixels. A box of 0..10 has centre 5 and
    // radius 5.5, so column 0 on the centre row gives (5 / 5.5)², about 0.83, and is solid.
    const float rx = static_cast<float>(cx - l) + 0.5f, ry = static_cast<float>(cy - t) + 0.5f;
    for (int32_t y = std::max(t, 0); y <= std::min(b, height - 1); ++y) {
      for (int32_t x = std::max(l, 0); x <= std::min(r, width - 1); ++x) {
        bool solid = true;
        if (kind == 2) {
          if (!(rx > 0 && ry > 0)) continue;
          const double ex = (x - cx) / static_cast<double>(rx), ey = (y - cy) / static_cast<double>(ry);
          solid = ex * ex + ey * ey < 1.0;
        } else if (kind == 3) {
          // The two distances are added, not squared. In a box of 0..10 both ways, pixel (3, 3)
          // gives about 0.73 and is solid, while (1, 1) gives about 1.45 and is not.
          const float qx = static_cast<float>(std::abs(x - cx) / rx), qy = static_cast<float>(std::abs(y - cy) / ry);
          solid = static_cast<double>(qx) + qy < 1.0;
        }
        set(x, y, solid);
      }
    }
  }
  if (previous)
    for (size_t i = 0; i < mask->bytes.size() && i < previous->bytes.size(); ++i)
      if (previous->bytes[i]) mask->bytes[i] = 1;
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, const FrameBox& box, int32_t kind, int32_t tolerance) {
  FreeMasks();
  if (bitmaps.empty() || frame_count <= 0) return;
  masks.resize(static_cast<size_t>(frame_count));
  // MakeMask indexes these bytes without resizing them, so every mask gets its full size here.
  for (CollisionMask& m : masks) m.bytes.assign(static_cast<size_t>(width) * height, 0);
  // The box is settled before the masks because kinds 1 to 3 are drawn inside it. Any other mode
  // keeps the present box, and bbox_mode itself is not changed.
  if (mode == 0 || mode == 1) {
    bbox_left = 0, bbox_top = 0, bbox_right = width - 1, bbox_bottom = height - 1;
  } else if (mode == 2) {
    bbox_left = box.left, bbox_top = box.top, bbox_right = box.right, bbox_bottom = box.bottom;
  }
  // Frame 0 must be made first: unless the masks are separate, each later frame adds frame 0's
  // solid pixels to its own. Frames 1 and 2 do not take pixels from each other.
  for (int32_t i = 0; i < frame_count; ++i)
    MakeMask(separate || i == 0 ? nullptr : &masks[0], &masks[static_cast<size_t>(i)], FrameBitmap(i), kind,
             tolerance);
  masks_made = true;
}

// ---- The tests ------------------------------------------------------------------------

bool CSprite::PointCollision(const CollisionPose& p, int32_t px, int32_t py) const {
  // Without masks the box comparison the caller has already made is the whole answer.
  if (!masks_made) return true;
  if (frame_count <= 0) return false;
  const CollisionMask* mask = MaskFor(p.frame);
  if (!mask) return true;
  const MaskFloorMap map{p.xscale, p.yscale, xorigin, yorigin, MaskRotation(p.angle), std::fabs(p.angle) >= kUnrotatedAngle};
  int32_t u, v;
  map.Map(static_cast<double>(px) - p.x, static_cast<double>(py) - p.y, &u, &v);
  return Solid(*mask, u, v);
}

bool CSprite::RectangleCollision(const CollisionPose& p, const FrameBox& rect) const {
  if (!masks_made) return true;
  if (frame_count <= 0) return false;
  const CollisionMask* mask = MaskFor(p.frame);
  if (!mask) return true;
  const FrameBox a = IntersectBoxes(p.box, rect);
  const PoseFrameMap map(*this, p);
  // Walks room pixels and maps each back to the frame, so an enlarged sprite leaves no gaps
  // between tested pixels. The 64-bit counters let the loop end even when an edge is INT32_MAX.
  for (int64_t Y = a.top; Y <= a.bottom; ++Y) {
    for (int64_t X = a.left; X <= a.right; ++X) {
      int32_t u, v;
      if (map.ToFrame(X, Y, &u, &v) && Solid(*mask, u, v)) return true;
    }
  }
  return false;
}

bool CSprite::EllipseCollision(const CollisionPose& p, const FrameBox& e) const {
  if (!masks_made) return true;
  if (frame_count <= 0) return false;
  const CollisionMask* mask = MaskFor(p.frame);
  if (!mask) return true;
  const FrameBox a = IntersectBoxes(p.box, e);
  const float cx = static_cast<float>((int64_t{e.left} + e.right) / 2), rx = static_cast<float>((int64_t{e.right} - e.left) / 2);
  const float cy = static_cast<float>((int64_t{e.top} + e.bottom) / 2), ry = static_cast<float>((int64_t{e.bottom} - e.top) / 2);
  const PoseFrameMap map(*this, p);
  for (int64_t Y = a.top; Y <= a.bottom; ++Y) {
    for (int64_t X = a.left; X <= a.right; ++X) {
      // An ellipse of 0..10 has centre 5 and radius 5, so X 10 on the centre row gives exactly 1
      // and is still tested.
      const double qx = (X - static_cast<double>(cx)) / rx, qy = (Y - static_cast<double>(cy)) / ry;
      // A radius of 0 makes the centre column (or row) 0 / 0: it is tested.
      if (qx * qx + qy * qy > 1.0) continue;
      int32_t u, v;
      if (map.ToFrame(X, Y, &u, &v) && Solid(*mask, u, v)) return true;
    }
  }
  return false;
}

bool CSprite::LineCollision(const CollisionPose& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  if (!masks_made) return true;
  if (frame_count <= 0) return false;
  const CollisionMask* mask = MaskFor(p.frame);
  if (!mask) return true;
  if (x1 == x2 || y1 == y2) return RectangleCollision(p, FrameBox{x1, std::min(y1, y2), x2, std::max(y1, y2)});
  const MaskFloorMap map{p.xscale, p.yscale, xorigin, yorigin, MaskRotation(p.angle), true};
  int32_t u, v;
  // Steps along the longer axis, so each column (or row) on the way gets one sample and a steep
  // line is not skipped over. Equal lengths step along x.
  if (std::llabs(int64_t{x2} - x1) >= std::llabs(int64_t{y2} - y1)) {
    // Both ends are swapped together, which keeps the slope and lets the loop count upwards.
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    const float slope = static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
    for (int64_t X = std::max(p.box.left, x1); X <= std::min(p.box.right, x2); ++X) {
      // The line's y stays fractional until Map floors the frame position: from (0, 0) to (10, 4),
      // X 6 is tested at y 2.4. Only X was clipped to the box, so Solid refuses samples that fall
      // off the frame.
      map.Map(static_cast<double>(X - p.x), static_cast<double>(X - x1) * slope + y1 - p.y, &u, &v);
      if (Solid(*mask, u, v)) return true;
    }
  } else {
    if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
    const float slope = static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1);
    for (int64_t Y = std::max(p.box.top, y1); Y <= std::min(p.box.bottom, y2); ++Y) {
      map.Map(static_cast<double>(Y - y1) * slope + x1 - p.x, static_cast<double>(Y - p.y), &u, &v);
      if (Solid(*mask, u, v)) return true;
    }
  }
  return false;
}

bool CSprite::PreciseCollision(const CollisionPose& p1, const CSprite& other, const CollisionPose& p2) const {
  if (frame_count <= 0 || other.frame_count <= 0) return false;
  // Null here means no masks were made, or none are held; counts tells the two apart by
  // masks_made.
  const CollisionMask* m1 = masks_made ? MaskFor(p1.frame) : nullptr;
  const CollisionMask* m2 = other.masks_made ? other.MaskFor(p2.frame) : nullptr;
  const FrameBox a = IntersectBoxes(p1.box, p2.box);
  const float ix1 = 1.0f / p1.xscale, iy1 = 1.0f / p1.yscale, ix2 = 1.0f / p2.xscale, iy2 = 1.0f / p2.yscale;
  const bool unrotated = p1.angle == 0.0f && p2.angle == 0.0f;
  // Both poses must be plain for the integer path. If only one is scaled, the other takes the
  // general path too, where a scale of 1 gives the same pixel.
  const bool exact = unrotated && p1.xscale == 1.0f && p1.yscale == 1.0f && p2.xscale == 1.0f && p2.yscale == 1.0f;
  const MaskRotation r1(p1.angle), r2(p2.angle);
  auto counts = [](const CSprite& s, const CollisionMask* m, const CollisionPose& p, const MaskRotation& r, float ix,
                   float iy, bool exact_map, bool unrot, int64_t X, int64_t Y) {
    const double dx = static_cast<double>(X - p.x), dy = static_cast<double>(Y - p.y);
    int64_t u, v;
    if (exact_map) {
      u = s.xorigin + X - p.x, v = s.yorigin + Y - p.y;
    } else if (unrot) {
      // With origin 0, xscale 2 and the instance at x 100, room column 99 gives -0.5, which
      // truncates to column 0 and may count; flooring would give -1, off the frame.
      u = TruncToInt32(dx * ix + s.xorigin), v = TruncToInt32(dy * iy + s.yorigin);
    } else {
      u = TruncToInt32((dy * r.s + dx * r.c) * ix + s.xorigin), v = TruncToInt32((dy * r.c - dx * r.s) * iy + s.yorigin);
    }
    if (u < 0 || u >= s.width || v < 0 || v >= s.height) return false;
    const size_t at = static_cast<size_t>(v) * s.width + static_cast<size_t>(u);
    // A sprite without masks is solid over its whole frame, so it can still be tested against
    // another's mask.
    return !s.masks_made || (m && at < m->bytes.size() && m->bytes[at] != 0);
  };
  for (int64_t X = a.left; X <= a.right; ++X) {
    for (int64_t Y = a.top; Y <= a.bottom; ++Y) {
      // A hit needs one room pixel that is solid in both sprites; the second is mapped only when
      // the first counts.
      if (counts(*this, m1, p1, r1, ix1, iy1, exact, unrotated, X, Y) &&
          counts(other, m2, p2, r2, ix2, iy2, exact, unrotated, X, Y))
        return true;
    }
  }
  return false;
}
