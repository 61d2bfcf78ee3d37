/*
 * Keeps the fixture templates and decides whether a template's shape can go to the physics engine.
 * The Set functions choose the shape kind, AddPoint collects polygon points and tests them as they
 * come, and ShapeUsable makes the full test before a binding. Physics_State, the storage shared by
 * the fixture, joint and debug code, is also defined here, together with the step that resets all
 * three.
 */
#include "Physics/PhysicsFixture.h"

#include <cmath>
#include <map>
#include <memory>

#include "Base/ProcessReset.h"
#include "Core/ScriptError.h"
#include "Physics/PhysicsDebug.h"
#include "Physics/PhysicsJoint.h"
#include "Physics/PhysicsState.h"

namespace {

PhysicsModuleState::Fixtures& Fixtures() { return Physics_State().fixtures; }

// The physics engine merges points closer than this (half its linear slop) and
// refuses a polygon whose merged hull has fewer than 3 points.
constexpr float kWeldDistance = 0.5f * 0.005f;
// The engine refuses polygons of (almost) no area; kept well above its epsilon.
constexpr float kMinPolygonArea = 1e-6f;

bool FiniteFixture(float v) { return std::isfinite(v); }

}  // namespace

// Sizes of an earlier kind may stay behind; they do no harm because shape decides which fields
// ShapeUsable reads.
void PhysicsFixture::SetCircleShape(float r) {
  shape = kCircle;
  radius = r;
  point_count = 0;
}

void PhysicsFixture::SetBoxShape(float hw, float hh) {
  shape = kBox;
  half_width = hw;
  half_height = hh;
  point_count = 0;
}

void PhysicsFixture::SetPolygonShape() {
  shape = kPolygon;
  point_count = 0;
}

void PhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  shape = kEdge;
  points[0] = {x1, y1};
  points[1] = {x2, y2};
  point_count = 2;
}

bool PhysicsFixture::AddPoint(float x, float y) {
  if (shape != kPolygon) return false;
  if (point_count >= kPhysicsMaxPolygonPoints) return false;
  // Stored before the test, so a false from CheckPolygon still leaves the point in the list; the
  // first two points pass untested.
  points[point_count++] = {x, y};
  return CheckPolygon();
}

bool PhysicsFixture::CheckPolygon(bool report) const {
  const int32_t n = point_count;
  if (n <= 2) return true;
  // For each edge i to k, every other point must lie strictly on the inner side. With y pointing
  // down, (0,0), (1,0), (1,1) runs clockwise and gives c = 1; swapping the last two gives -1.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = (i + 1) % n;
    for (int32_t j = 0; j < n; ++j) {
      if (j == i || j == k) continue;
      const float c = (points[j].y - points[i].y) * (points[k].x - points[i].x) -
                      (points[j].x - points[i].x) * (points[k].y - points[i].y);
      // Written as a negation so that NaN fails too; a point in line with the edge gives 0 and
      // fails as well. The first failure returns, so one call reports at most once.
      if (!(c > 0.0f)) {
        if (report) {
          const std::string text = "ERROR: The polygon shape for fixture " + std::to_string(id) +
                                   " is concave or ordered anti-clockwise";
          Error_ReportRuntime(text.c_str(), false);
        }
        return false;
      }
    }
  }
  return true;
}

bool PhysicsFixture::ShapeUsable(std::string* why) const {
  why->clear();
  switch (shape) {
    case kNone:
      return false;
    case kCircle:
      // A radius of 0 is accepted, unlike a box side of 0.
      if (FiniteFixture(radius) && radius >= 0.0f) return true;
      break;
    case kBox:
      // The product is the full area: half sizes of 0.0001 give 4e-8 and are refused.
      if (FiniteFixture(half_width) && FiniteFixture(half_height) && half_width > 0.0f && half_height > 0.0f &&
          4.0f * half_width * half_height > kMinPolygonArea)
        return true;
      break;
    case kEdge: {
      const float dx = points[1].x - points[0].x, dy = points[1].y - points[0].y;
      if (FiniteFixture(points[0].x) && FiniteFixture(points[0].y) && FiniteFixture(points[1].x) && FiniteFixture(points[1].y) &&
          dx * dx + dy * dy > kWeldDistance * kWeldDistance)
        return true;
      break;
    }
    case kPolygon: {
      if (point_count < 3) {
        *why = "few";
        return false;
      }
      // Comes before CheckPolygon so that a non-finite point is refused without being reported as
      // a concave shape.
      for (int32_t i = 0; i < point_count; ++i)
        if (!FiniteFixture(points[i].x) || !FiniteFixture(points[i].y)) return false;
      // The word left in *why tells the caller that the error has already been reported.
      if (!CheckPolygon(true)) {
        *why = "reported";
        return false;
      }
      // One pair closer than 0.0025 m refuses the whole polygon, even if enough points would
      // remain after merging. Squared lengths spare the root.
      for (int32_t i = 0; i < point_count; ++i) {
        for (int32_t j = i + 1; j < point_count; ++j) {
          const float dx = points[j].x - points[i].x, dy = points[j].y - points[i].y;
          if (dx * dx + dy * dy < kWeldDistance * kWeldDistance) return false;
        }
      }
      // Sums a fan of triangles from point 0; the order checked above makes each term positive.
      // (0,0), (1,0), (1,1) gives 0.5.
      float area = 0.0f;
      for (int32_t i = 1; i + 1 < point_count; ++i) {
        const float ex1 = points[i].x - points[0].x, ey1 = points[i].y - points[0].y;
        const float ex2 = points[i + 1].x - points[0].x, ey2 = points[i + 1].y - points[0].y;
        area += 0.5f * (ex1 * ey2 - ey1 * ex2);
      }
      return area > kMinPolygonArea;
    }
  }
  return false;
}

PhysicsFixture* PhysicsFixture_Create() {
  Fixtures().last_id += 1;
  auto fixture = std::make_unique<PhysicsFixture>(Fixtures().last_id);
  // The table owns the template; this pointer holds until the id is deleted or the table reset.
  PhysicsFixture* out = fixture.get();
  Fixtures().fixtures[Fixtures().last_id] = std::move(fixture);
  return out;
}

PhysicsFixture* PhysicsFixture_Find(int32_t id) {
  auto it = Fixtures().fixtures.find(id);
  return it == Fixtures().fixtures.end() ? nullptr : it->second.get();
}

bool PhysicsFixture_Delete(int32_t id) { return Fixtures().fixtures.erase(id) != 0; }

void PhysicsFixture_Reset() {
  Fixtures() = PhysicsModuleState::Fixtures();
}

PhysicsModuleState& Physics_State() {
  // Built on the first call, so it is ready however early another part asks for it.
  static PhysicsModuleState state;
  return state;
}

namespace {

// The fixtures, the joints, then the debug drawing's hooks.
void Physics_ResetState() {
  PhysicsFixture_Reset();
  PhysicsJoint_Reset();
  PhysicsDebug_Reset();
}

}  // namespace

TDL_PROCESS_RESET(Tables, 190, Physics_ResetState);
