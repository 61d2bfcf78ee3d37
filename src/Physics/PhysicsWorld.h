// The physics world of a room: the physics engine's world together with what
// the runner adds to it (the pixels-to-metres scale, the update speed and
// iteration count, a pause flag, 32 collision categories, the contact stack
// filled during a step and the debug renderer).
//
// Units inside: metres, radians, seconds. A body's angle is the instance's
// negated image angle. The world owns its bodies through the PhysicsObjects of
// its instances; deleting the world detaches them (their body becomes null), so
// an instance that outlives its world holds an object without a body.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Run/InstancePhysics.h"

class PhysicsFixture;
class PhysicsObject;
class PhysicsContactFilter;
class PhysicsContactListener;
class PhysicsDebugRender;
struct Instance;

constexpr int32_t kPhysicsCategoryCount = 32;
constexpr int32_t kPhysicsMaxManifolds = 8;
// Degrees to radians and back use the single-precision value of pi.
constexpr double kPhysicsPi = static_cast<double>(3.14159265358979323846f);

struct CollisionCategory {
  int32_t owner = -1;  // object index, -1 while free
  uint32_t bit = 0;
  uint32_t mask = 0;
};

// One pair of touching fixtures, with the manifolds of every step that
// recorded it during a frame.
struct PhysicsContact {
  struct WorldManifold {
    b2Vec2 normal;
    b2Vec2 points[2];
  };
  int32_t manifold_count = 0;
  b2Fixture* fixture_a = nullptr;
  b2Fixture* fixture_b = nullptr;
  b2Manifold manifolds[kPhysicsMaxManifolds];
  WorldManifold world_manifolds[kPhysicsMaxManifolds];
};

// The step lengths (seconds) one frame takes: update_speed steps per second
// of game time at room_speed frames per second, computed in single precision.
std::vector<float> Physics_StepLengths(int32_t update_speed, int32_t room_speed);

class PhysicsWorld final : public IInstancePhysicsWorld {
 public:
  PhysicsWorld(float pixel_to_metre, int32_t update_speed);
  // A fresh world with the source's settings and present gravity; no bodies,
  // joints, categories or pause state.
  explicit PhysicsWorld(const PhysicsWorld& source);
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;
  ~PhysicsWorld() override;

  void SetGravity(float gx, float gy);
  // One frame of physics.
  void Update(int32_t room_speed, bool paths);

  // ---- Collision categories ----
  int32_t CategoryFor(int32_t object_index);
  void RefreshFilters();
  const CollisionCategory& Category(int32_t slot) const { return categories_[slot]; }

  // ---- Bodies ----
  // The bound fixture's number on the instance's body, or -1.
  int32_t AttachFixture(PhysicsFixture* fixture, Instance* inst, float offset_x, float offset_y);
  // The instance set-up's fixture: made into a template (it takes the next
  // template id and stays in the table), then bound.
  int32_t AttachFixture(const PhysicsFixtureDesc& desc, Instance* inst, float offset_x,
                        float offset_y) override;
  float Scale() const override { return pixel_to_metre; }
  // Joints of the body first, then its fixtures' contact records, then the body.
  void DestroyBodyOf(PhysicsObject* physics);
  void Forget(PhysicsObject* physics);

  // ---- Contacts ----
  void RecordContact(b2Contact* contact);
  void DispatchCollisions();
  void ForgetFixture(b2Fixture* fixture);
  int32_t GetCollisionPointCount(const Instance* inst) const;
  bool GetCollisionPoint(const Instance* inst, int32_t index, float* x, float* y) const;
  bool GetCollisionNormal(const Instance* inst, int32_t index, float* nx, float* ny) const;
  int32_t PendingContacts() const { return static_cast<int32_t>(contacts_.size()); }

  // ---- Debug drawing ----
  void DrawDebug(int32_t script_flags);

  b2World* world() { return world_.get(); }
  const b2World* world() const { return world_.get(); }

  int32_t update_speed = 0;
  int32_t iterations = 10;
  float pixel_to_metre = 0.1f;
  bool paused = false;

 private:
  void Init();
  void UpdatePaths();
  void StorePreviousPositions();
  void SyncInstances();
  int32_t CategoryOwner(int32_t object_index, int32_t partners) const;
  int32_t AssignCategory(int32_t owner);
  b2Body* MakeBody(const PhysicsFixture& fixture, Instance* inst, float ox, float oy);
  const PhysicsContact* CurrentFor(const Instance* inst) const;

  std::unique_ptr<b2World> world_;
  std::unique_ptr<PhysicsContactFilter> filter_;
  std::unique_ptr<PhysicsContactListener> listener_;
  std::unique_ptr<PhysicsDebugRender> debug_;
  CollisionCategory categories_[kPhysicsCategoryCount];
  std::vector<PhysicsContact> contacts_;
  // Where each recorded pair sits on the stack, so a frame's recording stays linear.
  std::unordered_map<uint64_t, size_t> contact_index_;
  // The records that name each fixture, so forgetting one stays linear.
  std::unordered_map<const b2Fixture*, std::vector<size_t>> fixture_records_;
  PhysicsContact* current_contact_ = nullptr;
  std::unordered_set<PhysicsObject*> objects_;
  // A category mask grew since the bodies' filters were last refreshed.
  bool filters_stale_ = false;
};

// The current room's world, or null.
PhysicsWorld* Physics_CurrentWorld();
// The 32-bit category and mask a fixture carries for the contact filter.
uint32_t Physics_FixtureCategory(const b2Fixture* fixture);
uint32_t Physics_FixtureMask(const b2Fixture* fixture);
