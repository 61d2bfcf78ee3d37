// Fixture templates: a shape, the material values, the sensor flag and the
// collision group, plus the settings that count only when a binding makes a new
// body. Bindings copy a template into a fixture of an instance's body, so
// changing or deleting a template later leaves bound fixtures alone.
//
// Templates live in one process-wide table by id; ids count from 1 and are
// never reused. Lengths are metres (the built-ins convert from pixels).
#pragma once

#include <cstdint>
#include <string>

struct PhysicsPoint {
  float x = 0.0f, y = 0.0f;
};

constexpr int32_t kPhysicsMaxPolygonPoints = 8;

class PhysicsFixture {
 public:
  enum Shape : int32_t { kNone, kCircle, kBox, kPolygon, kEdge };

  explicit PhysicsFixture(int32_t id) : id(id) {}

  void SetCircleShape(float r);
  void SetBoxShape(float hw, float hh);
  // Starts an empty point list with room for 8 points.
  void SetPolygonShape();
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  // False when the template is not collecting polygon points, holds 8 already,
  // or the points are no longer convex and clockwise (the point stays).
  bool AddPoint(float x, float y);
  // Convexity and clockwise order (on screen) of the point list; reports the
  // fault as a run-time error when `report`.
  bool CheckPolygon(bool report = true) const;
  // Whether a binding can hand this shape to the physics engine; *why gets the
  // text to report when it cannot ("" when nothing was set).
  bool ShapeUsable(std::string* why) const;

  int32_t id;
  float linear_damping = 0.0f;
  float angular_damping = 0.0f;
  bool awake = true;
  bool kinematic = false;
  float density = 0.0f;
  float friction = 0.2f;
  float restitution = 0.0f;
  bool sensor = false;
  int16_t group = 0;

  Shape shape = kNone;
  float radius = 0.0f;                             // circle
  float half_width = 0.0f, half_height = 0.0f;     // box
  int32_t point_count = 0;                         // polygon (collecting) or edge (2)
  PhysicsPoint points[kPhysicsMaxPolygonPoints];
};

PhysicsFixture* PhysicsFixture_Create();
PhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Every template deleted and the id counter back to 0 (the process reset).
void PhysicsFixture_Reset();
