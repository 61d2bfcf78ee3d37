/*
 * Connects the runner's core to the physics module through a single service object. World and body
 * requests are passed on to PhysicsWorld and the object code, while the phy_* variables are
 * translated between script units (pixels, degrees, room steps) and the engine's metres, radians
 * and seconds. Reads divide lengths by the world's pixel_to_metre and writes multiply by it.
 * Physics_Install has to run before the core can reach the service through its registry.
 */
#include <cmath>

#include "Object/ObjectPhysics.h"
#include "Physics/PhysicsService.h"
#include "Physics/PhysicsDebug.h"
#include "Physics/PhysicsFixture.h"
#include "Physics/PhysicsJoint.h"
#include "Physics/PhysicsObject.h"
#include "Physics/PhysicsWorld.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"

namespace {

// phy_* built-in variable ids.
enum : int32_t {
  // The order matters: values run on from 52, and GetVariable treats kCollisionPoints (75) and
  // above as collision variables, so a body variable must not be added after it.
  kRotation = 52, kPositionX, kPositionY, kAngularVelocity, kLinearVelocityX, kLinearVelocityY, kSpeedX,
  kSpeedY, kAngularDamping, kLinearDamping, kBullet, kFixedRotation, kActive, kMass, kInertia, kComX, kComY,
  kSpeed, kDynamic, kKinematic, kSleeping, kPreviousX, kPreviousY, kCollisionPoints, kCollisionX, kCollisionY,
  kNormalX, kNormalY
};

// Gives 0 when there is no current room; the per-step speed reads test for that before dividing.
double RoomSpeed() {
  CRoom* room = Room_Current();
  return room ? static_cast<double>(room->speed) : 0.0;
}

bool Put(GameValue* out, double d) {
  Value_SetReal(out, d);
  return true;
}

double Degrees(float radians) { return static_cast<double>(radians) * 180.0 / kPhysicsPi; }

bool Locked(const b2Body* b) { return b->GetWorld()->IsLocked(); }

class PhysicsService final : public IPhysicsService {
 public:
  PhysicsWorld* CreateWorld(float scale, int32_t speed, int32_t gx, int32_t gy) override {
    auto* w = new PhysicsWorld(scale, speed);
    w->SetGravity(static_cast<float>(gx), static_cast<float>(gy));
    return w;
  }
  // The copy takes over settings and gravity but starts without bodies.
  PhysicsWorld* CopyWorld(const PhysicsWorld* world) override { return world ? new PhysicsWorld(*world) : nullptr; }
  void DeleteWorld(PhysicsWorld* world) override { delete world; }
  void Update(CRoom* room, int32_t speed, bool some_path) override {
    if (room && room->world) room->world->Update(speed, some_path);
  }
  void CreateBody(Instance* inst, CRoom* room) override {
    if (inst && room && room->world) Object_CreatePhysicsBody(inst, room->world);
  }
  void SetupPhysics(Instance* inst) override {
    if (!inst) return;
    // The old body goes from whatever world holds it, not the new room's.
    if (inst->physics) PhysicsObject_Delete(inst->physics);
    // Cleared before the new body is made: AttachFixture takes a non-null pointer as an existing
    // object to add fixtures to.
    inst->physics = nullptr;
    Object_CreatePhysicsBody(inst, Physics_CurrentWorld());
  }
  void DeleteObject(PhysicsObject* physics) override { PhysicsObject_Delete(physics); }
  bool GetVariable(Instance* inst, int32_t id, int32_t index, GameValue* out) override;
  bool SetVariable(Instance* inst, int32_t id, int32_t index, const GameValue* value) override;
  void InstallAssertReport() override { Physics_InstallAssertReport(); }
};

bool PhysicsService::GetVariable(Instance* inst, int32_t id, int32_t index, GameValue* out) {
  PhysicsWorld* w = Physics_CurrentWorld();
  // These come from the contact whose event is running, so no body is looked up. Without such a
  // contact, or with an index out of range, the count or coordinate reads as 0.
  if (id >= kCollisionPoints) {
    if (!w) return Put(out, 0.0);
    float x = 0.0f, y = 0.0f;
    switch (id) {
      case kCollisionPoints: return Put(out, w->GetCollisionPointCount(inst));
      case kCollisionX: w->GetCollisionPoint(inst, index, &x, &y); return Put(out, x);
      case kCollisionY: w->GetCollisionPoint(inst, index, &x, &y); return Put(out, y);
      case kNormalX: w->GetCollisionNormal(inst, index, &x, &y); return Put(out, x);
      case kNormalY: w->GetCollisionNormal(inst, index, &x, &y); return Put(out, y);
      default: return false;
    }
  }
  PhysicsObject* p = Physics_BodyOf(inst);
  if (!p) return false;
  const b2Body* b = p->body;
  // Metres per pixel: at 0.1, a body at 5 metres reads as 50 pixels.
  const double s = p->world->pixel_to_metre;
  switch (id) {
    case kRotation: return Put(out, Degrees(b->GetAngle()));
    case kPositionX: return Put(out, b->GetPosition().x / s);
    case kPositionY: return Put(out, b->GetPosition().y / s);
    case kAngularVelocity: return Put(out, Degrees(b->GetAngularVelocity()));
    case kLinearVelocityX: return Put(out, b->GetLinearVelocity().x / s);
    case kLinearVelocityY: return Put(out, b->GetLinearVelocity().y / s);
    // Pixels per room step: 6 m/s at scale 0.1 is 60 pixels a second, which at room speed 30 reads
    // as 2.
    case kSpeedX: return Put(out, RoomSpeed() > 0 ? b->GetLinearVelocity().x / s / RoomSpeed() : 0.0);
    case kSpeedY: return Put(out, RoomSpeed() > 0 ? b->GetLinearVelocity().y / s / RoomSpeed() : 0.0);
    case kAngularDamping: return Put(out, b->GetAngularDamping());
    case kLinearDamping: return Put(out, b->GetLinearDamping());
    case kBullet: return Put(out, b->IsBullet() ? 1.0 : 0.0);
    case kFixedRotation: return Put(out, b->IsFixedRotation() ? 1.0 : 0.0);
    case kActive: return Put(out, b->IsEnabled() ? 1.0 : 0.0);
    case kMass: return Put(out, b->GetMass());
    case kInertia: return Put(out, b->GetInertia());
    case kComX: return Put(out, b->GetWorldCenter().x / s);
    case kComY: return Put(out, b->GetWorldCenter().y / s);
    case kSpeed: return Put(out, b->GetLinearVelocity().Length() / s);
    case kDynamic: return Put(out, b->GetType() == b2_dynamicBody ? 1.0 : 0.0);
    case kKinematic: return Put(out, b->GetType() == b2_kinematicBody ? 1.0 : 0.0);
    case kSleeping: return Put(out, b->IsAwake() ? 0.0 : 1.0);
    case kPreviousX: return Put(out, p->previous_x / s);
    case kPreviousY: return Put(out, p->previous_y / s);
    default: return false;
  }
}

bool PhysicsService::SetVariable(Instance* inst, int32_t id, int32_t, const GameValue* value) {
  PhysicsObject* p = Physics_BodyOf(inst);
  // False means no body, no value or an id that cannot be written, such as the mass. A known id
  // answers true even when its value is refused.
  if (!p || !value) return false;
  b2Body* b = p->body;
  const float s = p->world->pixel_to_metre;
  const float v = static_cast<float>(value->Real());
  const bool finite = std::isfinite(v);
  switch (id) {
    case kRotation: p->SetRotation(v); return true;
    // The other coordinate is handed back in metres as the body holds it, so only the new value is
    // scaled.
    case kPositionX: p->SetPosition(v * s, b->GetPosition().y); return true;
    case kPositionY: p->SetPosition(b->GetPosition().x, v * s); return true;
    case kAngularVelocity: p->SetAngularVelocity(v); return true;
    case kLinearVelocityX: p->SetLinearVelocity(v * s, b->GetLinearVelocity().y); return true;
    case kLinearVelocityY: p->SetLinearVelocity(b->GetLinearVelocity().x, v * s); return true;
    case kSpeedX:
      // The reverse of the read: 2 pixels a step at scale 0.1 and room speed 30 gives 6 m/s. With
      // a room speed of 0 this component becomes 0.
      p->SetLinearVelocity(static_cast<float>(v * s * RoomSpeed()), b->GetLinearVelocity().y);
      return true;
    case kSpeedY:
      p->SetLinearVelocity(b->GetLinearVelocity().x, static_cast<float>(v * s * RoomSpeed()));
      return true;
    case kAngularDamping:
      if (Physics_Check(finite && v >= 0.0f, "b2IsValid(angularDamping) && angularDamping >= 0.0f"))
        b->SetAngularDamping(v);
      return true;
    case kLinearDamping:
      if (Physics_Check(finite && v >= 0.0f, "b2IsValid(linearDamping) && linearDamping >= 0.0f"))
        b->SetLinearDamping(v);
      return true;
    // Flags switch on above 0.5, so 0.5 itself and NaN switch them off.
    case kBullet: b->SetBullet(v > 0.5f); return true;
    case kFixedRotation:
      // The engine refuses this change and the next one during a step, so they are skipped while
      // the world is locked.
      if (!Locked(b)) b->SetFixedRotation(v > 0.5f);
      return true;
    case kActive:
      if (!Locked(b)) b->SetEnabled(v > 0.5f);
      return true;
    default: return false;
  }
}

PhysicsService g_service;

}  // namespace

IPhysicsService& Physics_Service() { return g_service; }

void Physics_Install() {
  Services_SetPhysics(&g_service);
}

void Physics_Reset() {
  // Only the module's own tables are reset here; the worlds belong to their rooms and are left
  // alone.
  PhysicsFixture_Reset();
  PhysicsJoint_Reset();
  PhysicsDebug_Reset();
}
