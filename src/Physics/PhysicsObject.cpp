/*
 * Wraps an instance's engine body so that script values which would fail the engine's own checks
 * stop here. A typical change leaves early when there is no body or the world is locked, has
 * Physics_Check judge the numbers, then calls the engine and often wakes the body. Object and
 * world point at each other, so deletion goes through the world, which drops joints and contact
 * records before the body is freed. After Detach there is no body and no fixture to find, so the
 * setters do nothing.
 */
#include "Physics/PhysicsObject.h"

#include <cmath>

#include "Physics/PhysicsDebug.h"
#include "Physics/PhysicsWorld.h"
#include "Run/Instance.h"

namespace {

bool FiniteObject(float a) { return std::isfinite(a); }
bool FiniteObject(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

void WakeBody(b2Body* body) {
  if (!body->IsAwake()) body->SetAwake(true);
}

// The engine refuses changes to bodies while it steps; the runner never steps
// while scripts run, but nothing reaches the engine's own check.
bool Unlocked(const b2Body* body) { return !body->GetWorld()->IsLocked(); }

}  // namespace

PhysicsObject::PhysicsObject(PhysicsWorld* w, b2Body* b, int32_t c, float ox, float oy)
    : world(w), body(b), offset_x(ox), offset_y(oy), category(c) {
  previous_x = b->GetPosition().x;
  previous_y = b->GetPosition().y;
}

PhysicsObject::~PhysicsObject() {
  if (world && body) {
    // DestroyBodyOf detaches this object, which nulls world, so the pointer is kept in a local
    // first. It returns early while the world is locked; Forget then still takes this object out
    // of the world's set, which would otherwise hold a dangling pointer.
    PhysicsWorld* w = world;
    w->DestroyBodyOf(this);
    w->Forget(this);
  }
}

PhysicsObject* Physics_BodyOf(const Instance* inst) {
  return inst && inst->physics && inst->physics->body ? inst->physics : nullptr;
}

void PhysicsObject_Delete(PhysicsObject* physics) { delete physics; }

int32_t PhysicsObject::AddFixture(b2Fixture* fixture) {
  // The counter does not go down on removal: after fixtures 0, 1 and 2, removing 1 makes the next
  // number 3, so a number held by a script cannot come to mean another fixture.
  const int32_t n = fixture_count++;
  fixtures[n] = fixture;
  return n;
}

b2Fixture* PhysicsObject::Fixture(int32_t number) const {
  auto it = fixtures.find(number);
  return it == fixtures.end() ? nullptr : it->second;
}

bool PhysicsObject::RemoveFixture(int32_t number) {
  b2Fixture* f = Fixture(number);
  if (!f || !body || !Unlocked(body)) return false;
  // Must come before DestroyFixture: contact records still waiting for their events hold this
  // pointer.
  if (world) world->ForgetFixture(f);
  body->DestroyFixture(f);
  fixtures.erase(number);
  return true;
}

float PhysicsObject::GetFriction(int32_t n) const {
  b2Fixture* f = Fixture(n);
  return f ? f->GetFriction() : 0.0f;
}
float PhysicsObject::GetDensity(int32_t n) const {
  b2Fixture* f = Fixture(n);
  return f ? f->GetDensity() : 0.0f;
}
float PhysicsObject::GetRestitution(int32_t n) const {
  b2Fixture* f = Fixture(n);
  return f ? f->GetRestitution() : 0.0f;
}

void PhysicsObject::SetFriction(int32_t n, float v) {
  b2Fixture* f = Fixture(n);
  // Friction is mixed through a square root.
  if (f && Physics_Check(FiniteObject(v) && v >= 0.0f, "b2IsValid(friction) && friction >= 0.0f")) f->SetFriction(v);
}

void PhysicsObject::SetRestitution(int32_t n, float v) {
  b2Fixture* f = Fixture(n);
  if (f && Physics_Check(FiniteObject(v), "b2IsValid(restitution)")) f->SetRestitution(v);
}

void PhysicsObject::SetDensity(int32_t n, float v) {
  b2Fixture* f = Fixture(n);
  if (!f || !Physics_Check(FiniteObject(v) && v >= 0.0f, "b2IsValid(density) && density >= 0.0f")) return;
  f->SetDensity(v);
  // The engine does not recompute mass when a density changes. Doing it here also replaces any
  // values given earlier through SetMassData.
  if (Unlocked(body)) body->ResetMassData();
}

void PhysicsObject::SetPosition(float x, float y) {
  if (!body || !Unlocked(body) || !Physics_Check(FiniteObject(x, y), "position.IsValid()")) return;
  body->SetTransform(b2Vec2(x, y), body->GetAngle());
  WakeBody(body);
}

void PhysicsObject::SetRotation(float degrees) {
  const float a = static_cast<float>(static_cast<double>(degrees) * kPhysicsPi / 180.0);
  if (!body || !Unlocked(body) || !Physics_Check(FiniteObject(a), "b2IsValid(angle)")) return;
  body->SetTransform(body->GetPosition(), a);
  WakeBody(body);
}

void PhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (!body || !Physics_Check(FiniteObject(vx, vy), "v.IsValid()")) return;
  const float speed2 = vx * vx + vy * vy;
  // A static body cannot move, so a non-zero velocity turns it kinematic first. With zero
  // velocity, or in a locked world, it stays static and is dealt with below.
  if (speed2 > 0.0f && body->GetType() == b2_staticBody && Unlocked(body)) body->SetType(b2_kinematicBody);
  if (body->GetType() == b2_staticBody) {
    WakeBody(body);
    return;
  }
  body->SetLinearVelocity(b2Vec2(vx, vy));
  WakeBody(body);
}

void PhysicsObject::SetAngularVelocity(float degrees_per_second) {
  if (!body) return;
  const float w = static_cast<float>(static_cast<double>(degrees_per_second) * kPhysicsPi / 180.0);
  // Unlike a linear velocity, a spin does not turn a static body kinematic; the value is dropped.
  if (body->GetType() != b2_staticBody && Physics_Check(FiniteObject(w), "b2IsValid(w)")) body->SetAngularVelocity(w);
  WakeBody(body);
}

void PhysicsObject::ApplyForce(float x, float y, float fx, float fy) {
  if (!body || body->GetType() != b2_dynamicBody) return;
  if (!Physics_Check(FiniteObject(x, y) && FiniteObject(fx, fy), "force.IsValid()")) return;
  body->ApplyForce(b2Vec2(fx, fy), b2Vec2(x, y), true);
}

void PhysicsObject::ApplyImpulse(float x, float y, float ix, float iy) {
  if (!body || body->GetType() != b2_dynamicBody) return;
  if (!Physics_Check(FiniteObject(x, y) && FiniteObject(ix, iy), "impulse.IsValid()")) return;
  body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(x, y), true);
}

void PhysicsObject::ApplyLocalForce(float x, float y, float fx, float fy) {
  if (!body) return;
  // Point and force turn with the body, but only the point is also shifted by its position: at (2,
  // 3) and a quarter turn, point (1, 0) becomes (2, 4) and force (1, 0) becomes (0, 1). ApplyForce
  // makes the remaining checks.
  const b2Vec2 p = body->GetWorldPoint(b2Vec2(x, y));
  const b2Vec2 f = body->GetWorldVector(b2Vec2(fx, fy));
  ApplyForce(p.x, p.y, f.x, f.y);
}

void PhysicsObject::ApplyLocalImpulse(float x, float y, float ix, float iy) {
  if (!body) return;
  const b2Vec2 p = body->GetWorldPoint(b2Vec2(x, y));
  const b2Vec2 i = body->GetWorldVector(b2Vec2(ix, iy));
  ApplyImpulse(p.x, p.y, i.x, i.y);
}

void PhysicsObject::ApplyTorque(float torque) {
  if (!body || body->GetType() != b2_dynamicBody || !Physics_Check(FiniteObject(torque), "b2IsValid(torque)")) return;
  body->ApplyTorque(torque, true);
}

void PhysicsObject::SetMassData(float mass, float cx, float cy, float inertia) {
  if (!body || !Unlocked(body)) return;
  if (!Physics_Check(FiniteObject(mass) && FiniteObject(cx, cy) && FiniteObject(inertia), "massData.IsValid()")) return;
  if (body->GetType() == b2_dynamicBody && inertia > 0.0f && !body->IsFixedRotation()) {
    // The engine requires a positive inertia about the centre of mass.
    const float m = mass <= 0.0f ? 1.0f : mass;
    // Inertia is given about the body's origin, so the share due to the centre's distance comes
    // off: mass 2, centre (1, 0) and inertia 3 leave 1 and pass, while inertia 2 leaves 0 and is
    // refused. A mass of 0 or less counts as 1, as in the engine.
    if (!Physics_Check(inertia - m * (cx * cx + cy * cy) > 0.0f, "m_I > 0.0f")) return;
  }
  b2MassData data;
  data.mass = mass;
  data.center.Set(cx, cy);
  data.I = inertia;
  body->SetMassData(&data);
}

bool Physics_TestOverlap(const Instance* inst, const Instance* other, float x, float y, float angle) {
  const PhysicsObject* a = Physics_BodyOf(inst);
  const PhysicsObject* b = Physics_BodyOf(other);
  if (!a || !b || !FiniteObject(x, y) || !FiniteObject(angle)) return false;
  // The first body is tried at this transform without being moved. Categories, groups and sensor
  // flags play no part in the result.
  b2Transform t(b2Vec2(x, y), b2Rot(angle));
  const b2Transform tb = b->body->GetTransform();
  for (const b2Fixture* fa = a->body->GetFixtureList(); fa; fa = fa->GetNext()) {
    for (const b2Fixture* fb = b->body->GetFixtureList(); fb; fb = fb->GetNext()) {
      if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, t, tb)) return true;
    }
  }
  return false;
}
