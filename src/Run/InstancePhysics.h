// The physics body of an instance: the fixture its object describes (circle or
// polygon, scaled by the instance's image scale) handed to the room's physics
// world, which makes the body on the first fixture.
#pragma once

#include <cstdint>
#include <vector>

struct Instance;
class PhysicsObject;

struct PhysicsFixturePoint {
  float x = 0.0f, y = 0.0f;  // metres
};

// A new fixture description, as the physics world takes it.
struct PhysicsFixtureDesc {
  enum Shape : int32_t { kNoShape = 0, kCircle = 1, kPolygon = 2 };
  Shape shape = kNoShape;
  float radius = 0.0f;                      // metres, for a circle
  std::vector<PhysicsFixturePoint> points;  // for a polygon, in the order added
  float linear_damping = 0.0f;
  float angular_damping = 0.0f;
  float density = 0.0f;
  float restitution = 0.0f;
  float friction = 0.0f;
  bool sensor = false;
  bool awake = false;
  bool kinematic = false;
  int16_t group = 0;
};

// The room's physics world as the instance sees it; the room hands it to
// the instance's physics operations (null when the room has none).
class IInstancePhysicsWorld {
 public:
  virtual ~IInstancePhysicsWorld() = default;
  // Pixels to metres.
  virtual float Scale() const = 0;
  // Makes the instance's body on first use (setting its physics object) and adds
  // the fixture; the fixture id, -1 when it cannot.
  virtual int32_t AttachFixture(const PhysicsFixtureDesc& fixture, Instance* inst, float xoffset,
                                float yoffset) = 0;
};

// Instance::CreatePhysicsBody (declared with the record) takes this world:
// null when the room has none.
