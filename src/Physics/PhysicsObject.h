// An instance's body: one body of the world that was current when it was made,
// the offset at which the instance stands from the body's origin (pixels), the
// body's position before the last steps, the instance's collision category and
// the body's fixtures numbered from 0 in binding order (never reused).
//
// Operations take metres, radians and metres per second unless they say
// otherwise. Values that would make the physics engine fail one of its own
// checks are refused before it is called (Physics_Check).
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>

class PhysicsWorld;
struct Instance;

class PhysicsObject {
 public:
  PhysicsObject(PhysicsWorld* world, b2Body* body, int32_t category, float offset_x, float offset_y);
  // Destroys the body in its world while that world lives.
  ~PhysicsObject();
  PhysicsObject(const PhysicsObject&) = delete;
  PhysicsObject& operator=(const PhysicsObject&) = delete;

  int32_t AddFixture(b2Fixture* fixture);
  bool RemoveFixture(int32_t number);
  b2Fixture* Fixture(int32_t number) const;

  float GetFriction(int32_t number) const;
  float GetDensity(int32_t number) const;
  float GetRestitution(int32_t number) const;
  void SetFriction(int32_t number, float value);
  void SetDensity(int32_t number, float value);
  void SetRestitution(int32_t number, float value);

  void SetPosition(float x, float y);
  void SetRotation(float degrees);  // clockwise on screen
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degrees_per_second);
  void ApplyForce(float x, float y, float fx, float fy);
  void ApplyImpulse(float x, float y, float ix, float iy);
  void ApplyLocalForce(float x, float y, float fx, float fy);
  void ApplyLocalImpulse(float x, float y, float ix, float iy);
  void ApplyTorque(float torque);
  void SetMassData(float mass, float cx, float cy, float inertia);

  // The body's fixtures and joints in the current draw colour, lengths times factor.
  void DebugDraw(float factor) const;

  // The world drops the body (its own teardown, or the body's destruction).
  void Detach() {
    body = nullptr;
    world = nullptr;
    fixtures.clear();
  }

  PhysicsWorld* world;
  b2Body* body;
  float offset_x, offset_y;      // pixels
  float previous_x, previous_y;  // metres
  int32_t category;
  int32_t fixture_count = 0;
  std::map<int32_t, b2Fixture*> fixtures;
};

// The instance's object when it has a live body, else null.
PhysicsObject* Physics_BodyOf(const Instance* inst);
// Deletes an instance's physics object (its body goes first).
void PhysicsObject_Delete(PhysicsObject* physics);
// Whether (x, y, angle) of an overlap test puts any fixture of the instance on
// any fixture of the other, in its present place.
bool Physics_TestOverlap(const Instance* inst, const Instance* other, float x, float y, float angle);
