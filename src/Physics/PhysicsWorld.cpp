/*
 * Runs a room's physics: steps the engine, copies the results to the instances and then raises
 * their collision events. During the steps the listener only stores contacts, because events may
 * create or destroy bodies and the engine forbids that while stepping. Attaching the first fixture
 * to an instance makes its body and its PhysicsObject, and gives its object type a collision
 * category; later fixtures join that body. The engine body points to its instance, the instance to
 * its PhysicsObject, and that back to the world, so teardown has to cut these links before memory
 * is freed.
 */
#include "Physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Physics/PhysicsDebug.h"
#include "Physics/PhysicsDebugRender.h"
#include "Physics/PhysicsFixture.h"
#include "Physics/PhysicsJoint.h"
#include "Physics/PhysicsObject.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"
#include "Services/World.h"

// ---- The engine's callbacks ------------------------------------------------------

// Decides which fixtures touch from the 32-bit category and mask each fixture
// carries (the engine's own filter has 16 bits); group indices as the engine's.
class PhysicsContactFilter final : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    const int16 ga = a->GetFilterData().groupIndex, gb = b->GetFilterData().groupIndex;
    // A shared non-zero group settles the matter: positive collides, negative does not. Otherwise
    // both masks must name the other's category, so a fixture with mask 0 touches nothing except
    // through its group.
    if (ga == gb && ga != 0) return ga > 0;
    return (Physics_FixtureMask(a) & Physics_FixtureCategory(b)) != 0 &&
           (Physics_FixtureMask(b) & Physics_FixtureCategory(a)) != 0;
  }
};

// Records contacts during a step; the events come after the steps, since the
// world refuses changes while it steps.
class PhysicsContactListener final : public b2ContactListener {
 public:
  explicit PhysicsContactListener(PhysicsWorld* world) : world_(world) {}
  void BeginContact(b2Contact* contact) override {
    // Sensors get no solver pass and so no PostSolve; their overlap is recorded when it begins.
    // Solid pairs are left to PostSolve, which would otherwise record them twice.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world_->RecordContact(contact);
  }
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { world_->RecordContact(contact); }

 private:
  PhysicsWorld* world_;
};

// ---- Helpers ------------------------------------------------------------------------

namespace {

uintptr_t PackFilter(uint32_t category, uint32_t mask) {
  // Category 1 with mask 6 packs to 0x600000001. This needs a 64-bit uintptr_t.
  return static_cast<uintptr_t>(category) | (static_cast<uintptr_t>(mask) << 32);
}

Instance* InstanceOf(const b2Body* body) {
  return body ? reinterpret_cast<Instance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

uint64_t PairKey(const b2Fixture* a, const b2Fixture* b) {
  uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  // Sorting the addresses gives (a, b) and (b, a) the same key. Different pairs may still share
  // one, so whoever finds a record by key has to compare its fixtures.
  if (x > y) std::swap(x, y);
  return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y);
}

float Sanitised(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

std::string ObjectName(const Instance* inst) { return Object_GetName(inst->object_index); }

}  // namespace

uint32_t Physics_FixtureCategory(const b2Fixture* fixture) {
  return static_cast<uint32_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer & 0xFFFFFFFFu);
}
uint32_t Physics_FixtureMask(const b2Fixture* fixture) {
  return static_cast<uint32_t>(static_cast<uint64_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer) >> 32);
}

PhysicsWorld* Physics_CurrentWorld() {
  CRoom* room = Room_Current();
  return room ? room->world : nullptr;
}

std::vector<float> Physics_StepLengths(int32_t update_speed, int32_t room_speed) {
  std::vector<float> steps;
  if (room_speed <= 0) return steps;
  const float s = static_cast<float>(update_speed);
  const float dt = 1.0f / s;
  float n = s / static_cast<float>(room_speed);
  while (n > 0.0f) {
    // Whole steps of 1 / update_speed, then the remainder: speeds 60 and 40 give n = 1.5, so 1/60
    // and 1/120 second, together one room frame of 1/40. An update speed of 0 or less gives no
    // steps.
    steps.push_back(n > 1.0f ? dt : n * dt);
    const float next = n - 1.0f;
    // Past 2^24 subtracting one changes nothing in single precision.
    if (next == n) break;
    n = next;
  }
  return steps;
}

// ---- Life ------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(float scale, int32_t speed) : update_speed(speed), pixel_to_metre(scale) {
  world_ = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
  Init();
}

PhysicsWorld::PhysicsWorld(const PhysicsWorld& source)
    : IInstancePhysicsWorld(),
      update_speed(source.update_speed),
      iterations(source.iterations),
      pixel_to_metre(source.pixel_to_metre) {
  // Gravity is taken from the source, but bodies, joints, contacts and categories are not, and
  // Init leaves the copy unpaused.
  world_ = std::make_unique<b2World>(source.world_->GetGravity());
  Init();
}

void PhysicsWorld::Init() {
  world_->SetAllowSleeping(true);
  // Forces act over all the steps of a frame; Update clears them afterwards.
  world_->SetAutoClearForces(false);
  paused = false;
  current_contact_ = nullptr;
  // The engine keeps bare pointers to the filter and the listener, so this object owns both and
  // they have to last as long as the engine world.
  filter_ = std::make_unique<PhysicsContactFilter>();
  listener_ = std::make_unique<PhysicsContactListener>(this);
  world_->SetContactFilter(filter_.get());
  world_->SetContactListener(listener_.get());
  for (CollisionCategory& c : categories_) c = CollisionCategory();
  contacts_.reserve(10);
}

PhysicsWorld::~PhysicsWorld() {
  world_->SetContactListener(nullptr);
  // The joint table goes first, while its pointers are still valid: freeing the engine world frees
  // its joints too.
  PhysicsJoint_ForgetWorld(this);
  // Instances may outlive the world (a carried persistent instance): their
  // objects keep no pointer into it.
  for (PhysicsObject* p : objects_) p->Detach();
  objects_.clear();
  current_contact_ = nullptr;
  world_.reset();
}

void PhysicsWorld::SetGravity(float gx, float gy) {
  if (!Physics_Check(std::isfinite(gx) && std::isfinite(gy), "gravity.IsValid()")) return;
  world_->SetGravity(b2Vec2(gx, gy));
  // A sleeping body is not simulated and would ignore the new gravity, so dynamic ones are woken
  // below. Zero gravity pulls on nothing and wakes nobody.
  if (gx == 0.0f && gy == 0.0f) return;
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody && !b->IsAwake()) b->SetAwake(true);
}

// ---- The frame -------------------------------------------------------------------------

void PhysicsWorld::Update(int32_t room_speed, bool paths) {
  if (room_speed <= 0) return;
  // Paths advance even while physics is paused.
  if (paths) UpdatePaths();
  if (paused) return;
  // Taken once before the steps, so the previous position is that of the last frame and not of the
  // last partial step.
  StorePreviousPositions();
  for (float dt : Physics_StepLengths(update_speed, room_speed)) world_->Step(dt, iterations, iterations);
  world_->ClearForces();
  // Instances are moved before the events run, so collision scripts see positions from after the
  // steps.
  SyncInstances();
  DispatchCollisions();
}

void PhysicsWorld::UpdatePaths() {
  CRoom* room = Room_Current();
  if (!room) return;
  for (Instance* inst = room->active.head; inst;) {
    // Read before the end-of-path event, which may take this instance out of the list.
    Instance* next = inst->next;
    if (inst->path_index >= 0) {
      const bool end = Services_World().AdvancePath(inst);
      if (end) Event_PerformOnInstance(inst, inst, EV_OTHER, EV_OTHER_END_OF_PATH);
      // Looked up after the event, which may have replaced or deleted the body. Static and
      // kinematic bodies follow the path; dynamic ones are left to the solver.
      PhysicsObject* p = Physics_BodyOf(inst);
      if (p && p->world == this && p->body->GetType() != b2_dynamicBody)
        p->SetPosition(inst->x * pixel_to_metre, inst->y * pixel_to_metre);
    }
    inst = next;
  }
}

void PhysicsWorld::StorePreviousPositions() {
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    Instance* inst = InstanceOf(b);
    if (!inst || !inst->physics) continue;
    inst->physics->previous_x = b->GetPosition().x;
    inst->physics->previous_y = b->GetPosition().y;
  }
}

void PhysicsWorld::SyncInstances() {
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    Instance* inst = InstanceOf(b);
    if (!inst || !inst->physics) continue;
    const float a = b->GetAngle();
    const float ox = inst->physics->offset_x, oy = inst->physics->offset_y;
    float tx = 0.0f, ty = 0.0f;
    if (ox != 0.0f || oy != 0.0f) {
      const float c = std::cos(a), s = std::sin(a);
      // The offset turns with the body: (10, 0) at a quarter turn becomes (0, 10). It is in pixels
      // already, so it is added after the division by the scale.
      tx = ox * c - oy * s;
      ty = ox * s + oy * c;
    }
    inst->x = b->GetPosition().x / pixel_to_metre + tx;
    inst->y = b->GetPosition().y / pixel_to_metre + ty;
    // Image angles run opposite to body angles: a body at pi / 2 gives an image angle of -90.
    inst->SetImageAngle(static_cast<float>(-static_cast<double>(a) * 180.0 / kPhysicsPi));
    inst->bbox_dirty = 1;
  }
}

// ---- Collision categories ------------------------------------------------------------

int32_t PhysicsWorld::CategoryOwner(int32_t object_index, int32_t partners) const {
  const auto& pairs = ObjectLists_CollisionPairs();
  int32_t owner = object_index;
  // Parent chains are finite and acyclic once linked; the bound guards a bad table.
  for (int32_t depth = 0; depth < 10000; ++depth) {
    const GameObject* obj = Object_Data(owner);
    if (!obj || obj->parent_index < 0 || !Object_Exists(obj->parent_index)) break;
    const int32_t parent = obj->parent_index;
    int32_t count = 0;
    for (const auto& [a, b] : pairs)
      if ((a == parent && b != -1) || (b == parent && a != -1)) count += 1;
    // Climbs as long as the parent takes part in as many collision pairs as the object, so that
    // children share a slot. With 2 pairs on the object, 2 on its parent and 5 on its grandparent,
    // the parent is the owner. Only the counts are compared.
    if (count != partners) break;
    owner = parent;
  }
  return owner;
}

int32_t PhysicsWorld::AssignCategory(int32_t owner) {
  // An owner keeps the slot it already has. Otherwise it takes the first free one, marked by owner
  // -1, whose bit is its index: slot 3 gets bit 8. With no slot free the error is reported and the
  // answer is -1.
  for (int32_t k = 0; k < kPhysicsCategoryCount; ++k)
    if (categories_[k].owner == owner) return k;
  for (int32_t k = 0; k < kPhysicsCategoryCount; ++k) {
    if (categories_[k].owner != -1) continue;
    categories_[k].owner = owner;
    categories_[k].bit = 1u << k;
    categories_[k].mask = 0;
    return k;
  }
  std::string text = std::string("Unable to assign a collision category for object ") + Object_GetName(owner) +
                     ".\nConsider using parenting to reduce collision overheads where possible.";
  if (text.size() > 1023) text.resize(1023);
  Error_ReportRuntime(text.c_str(), false);
  return -1;
}

int32_t PhysicsWorld::CategoryFor(int32_t object_index) {
  std::vector<int32_t> partners;
  for (const auto& [a, b] : ObjectLists_CollisionPairs()) {
    if (a == object_index && b != -1) partners.push_back(b);
    else if (b == object_index && a != -1) partners.push_back(a);
  }
  // An object with no collision pairs takes no slot. Its fixtures get category and mask 0 and can
  // touch others only through a shared group.
  if (partners.empty()) return -1;
  const int32_t owner = CategoryOwner(object_index, static_cast<int32_t>(partners.size()));
  const int32_t slot = AssignCategory(owner);
  if (slot < 0) return -1;
  for (int32_t p : partners) {
    for (int32_t k = 0; k < kPhysicsCategoryCount; ++k) {
      // Partners that have no slot yet are passed over; the link is made when they are bound and
      // run through this same loop.
      if (categories_[k].owner != p) continue;
      const uint32_t slot_mask = categories_[slot].mask, k_mask = categories_[k].mask;
      // Both sides are set because the filter asks both masks: slots 0 and 2 gain bits 4 and 1.
      // For an object that collides with itself the two slots can be the same one, which is why
      // the old masks were read beforehand.
      categories_[slot].mask |= categories_[k].bit;
      categories_[k].mask |= categories_[slot].bit;
      if (categories_[slot].mask != slot_mask || categories_[k].mask != k_mask) filters_stale_ = true;
    }
  }
  return slot;
}

void PhysicsWorld::RefreshFilters() {
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    Instance* inst = InstanceOf(b);
    if (!inst || !inst->physics || inst->physics->category < 0) continue;
    const CollisionCategory& c = categories_[inst->physics->category];
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      // Unchanged fixtures are skipped, since Refilter makes the engine look at their contacts
      // again. The new bits have to be stored before that call because the filter reads them from
      // here.
      if (f->GetUserData().pointer == PackFilter(c.bit, c.mask)) continue;
      f->GetUserData().pointer = PackFilter(c.bit, c.mask);
      f->Refilter();
    }
  }
}

// ---- Bodies ------------------------------------------------------------------------------

b2Body* PhysicsWorld::MakeBody(const PhysicsFixture& t, Instance* inst, float ox, float oy) {
  b2BodyDef def;
  const bool density_ok = t.density > 0.0f && std::isfinite(t.density);
  // A positive density makes the body dynamic even when the kinematic flag is set; that flag
  // counts only without a usable density.
  def.type = density_ok ? b2_dynamicBody : (t.kinematic ? b2_kinematicBody : b2_staticBody);
  const float a = static_cast<float>(-static_cast<double>(Sanitised(inst->image_angle, 0.0f)) * kPhysicsPi / 180.0);
  float tx = 0.0f, ty = 0.0f;
  if (ox != 0.0f || oy != 0.0f) {
    tx = ox * std::cos(a) - oy * std::sin(a);
    ty = ox * std::sin(a) + oy * std::cos(a);
  }
  // The reverse of SyncInstances: an instance at (100, 50) with offset (10, 0), angle 0 and scale
  // 0.1 gets its body at (9, 5). Results that are not finite become 0.
  def.position.Set(Sanitised((inst->x - tx) * pixel_to_metre, 0.0f), Sanitised((inst->y - ty) * pixel_to_metre, 0.0f));
  def.angle = a;
  // The engine refuses negative or invalid damping.
  def.linearDamping = t.linear_damping >= 0.0f && std::isfinite(t.linear_damping) ? t.linear_damping : 0.0f;
  def.angularDamping = t.angular_damping >= 0.0f && std::isfinite(t.angular_damping) ? t.angular_damping : 0.0f;
  def.allowSleep = true;
  def.awake = t.awake;
  def.userData.pointer = reinterpret_cast<uintptr_t>(inst);
  return world_->CreateBody(&def);
}

int32_t PhysicsWorld::AttachFixture(PhysicsFixture* t, Instance* inst, float ox, float oy) {
  if (!t || !inst || world_->IsLocked()) return -1;
  std::string why;
  // A missing shape is a fatal error, too few points is fatal below 2, and an empty reason gets a
  // general message. In each case the answer is -1 and nothing has been created.
  if (!t->ShapeUsable(&why)) {
    const std::string name = ObjectName(inst);
    if (t->shape == PhysicsFixture::kNone) {
      Error_Show(("No fixture shape data present for " + name + "\n").c_str(), true);
    } else if (why == "few") {
      // Fewer than 2 points is the fatal case; 2 points would reach the engine
      // with no polygon at all, so it is refused the same way, but not fatally.
      Error_ReportRuntime(("Too few vertices in polygon shape fixture for " + name).c_str(), t->point_count < 2);
    } else if (why.empty()) {
      Error_ReportRuntime(("Unusable fixture shape for " + name).c_str(), false);
    }
    return -1;
  }
  // Must come before the masks are read, as it may add bits to this slot and to those of its
  // partners.
  const int32_t slot = CategoryFor(inst->object_index);
  const uint32_t bits = slot >= 0 ? categories_[slot].bit : 0;
  const uint32_t mask = slot >= 0 ? categories_[slot].mask : 0;

  // The shapes are declared outside the switch because def.shape points at one of them until
  // CreateFixture, which makes its own copy.
  b2CircleShape circle;
  b2PolygonShape polygon;
  b2EdgeShape edge;
  b2FixtureDef def;
  switch (t->shape) {
    case PhysicsFixture::kCircle:
      circle.m_radius = t->radius;
      def.shape = &circle;
      break;
    case PhysicsFixture::kBox:
      polygon.SetAsBox(t->half_width, t->half_height);
      def.shape = &polygon;
      break;
    case PhysicsFixture::kPolygon: {
      b2Vec2 v[kPhysicsMaxPolygonPoints];
      for (int32_t i = 0; i < t->point_count; ++i) v[i].Set(t->points[i].x, t->points[i].y);
      polygon.Set(v, t->point_count);
      def.shape = &polygon;
      break;
    }
    case PhysicsFixture::kEdge:
      edge.SetTwoSided(b2Vec2(t->points[0].x, t->points[0].y), b2Vec2(t->points[1].x, t->points[1].y));
      def.shape = &edge;
      break;
    case PhysicsFixture::kNone:
      return -1;
  }
  def.density = t->density >= 0.0f && std::isfinite(t->density) ? t->density : 0.0f;
  // Friction is mixed through a square root: a negative one would give NaN.
  def.friction = t->friction >= 0.0f && std::isfinite(t->friction) ? t->friction : 0.0f;
  def.restitution = Sanitised(t->restitution, 0.0f);
  def.isSensor = t->sensor;
  def.filter.groupIndex = t->group;
  def.userData.pointer = PackFilter(bits, mask);

  if (PhysicsObject* p = inst->physics) {
    // Later fixtures join the existing body, so the offset, damping and type from the first one
    // stay. A detached object, or one of another world, is refused.
    if (!p->body || p->world != this) return -1;
    b2Fixture* f = p->body->CreateFixture(&def);
    return p->AddFixture(f);
  }
  b2Body* body = MakeBody(*t, inst, ox, oy);
  b2Fixture* f = body->CreateFixture(&def);
  auto* p = new PhysicsObject(this, body, slot, ox, oy);
  // The destructor goes through this set to detach objects that outlive the world.
  objects_.insert(p);
  inst->physics = p;
  const int32_t number = p->AddFixture(f);
  // Masks only gain bits, at most 32 x 32 times: walking every body only when
  // one grew keeps binding many bodies linear.
  if (filters_stale_) {
    RefreshFilters();
    filters_stale_ = false;
  }
  return number;
}

int32_t PhysicsWorld::AttachFixture(const PhysicsFixtureDesc& d, Instance* inst, float ox, float oy) {
  PhysicsFixture* t = PhysicsFixture_Create();
  if (d.shape == PhysicsFixtureDesc::kCircle) {
    t->SetCircleShape(d.radius);
  } else if (d.shape == PhysicsFixtureDesc::kPolygon) {
    t->SetPolygonShape();
    for (const PhysicsFixturePoint& pt : d.points) {
      // Points beyond the engine's polygon limit are dropped.
      if (t->point_count >= kPhysicsMaxPolygonPoints) break;
      t->points[t->point_count++] = {pt.x, pt.y};
    }
  }
  t->linear_damping = d.linear_damping;
  t->angular_damping = d.angular_damping;
  t->sensor = d.sensor;
  t->group = d.group;
  t->density = d.density;
  t->restitution = d.restitution;
  t->friction = d.friction;
  t->awake = d.awake;
  t->kinematic = d.kinematic;
  return AttachFixture(t, inst, ox, oy);
}

void PhysicsWorld::DestroyBodyOf(PhysicsObject* p) {
  if (!p || !p->body || p->world != this || world_->IsLocked()) return;
  std::vector<int32_t> joints;
  // The ids are collected first because destroying a joint changes the list being walked. An id
  // may already be gone by its turn, having been a gear joint on an earlier one; destroying it
  // then does nothing.
  for (b2JointEdge* e = p->body->GetJointList(); e; e = e->next)
    if (PhysicsJoint* j = PhysicsJoint_FindByJoint(e->joint)) joints.push_back(j->id);
  for (int32_t id : joints) PhysicsJoint_Destroy(id);
  // Pending contact records are cleared while the fixtures exist; DestroyBody frees them along
  // with the body.
  for (b2Fixture* f = p->body->GetFixtureList(); f; f = f->GetNext()) ForgetFixture(f);
  world_->DestroyBody(p->body);
  Forget(p);
  p->Detach();
}

void PhysicsWorld::Forget(PhysicsObject* p) { objects_.erase(p); }

// ---- Contacts -------------------------------------------------------------------------------

void PhysicsWorld::RecordContact(b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  b2WorldManifold wm;
  contact->GetWorldManifold(&wm);
  const b2Manifold* m = contact->GetManifold();
  const uint64_t key = PairKey(a, b);
  auto it = contact_index_.find(key);
  PhysicsContact* record = nullptr;
  if (it != contact_index_.end()) {
    PhysicsContact& r = contacts_[it->second];
    // The fixtures are compared because two pairs can share a key. The order within the pair does
    // not matter.
    if ((r.fixture_a == a && r.fixture_b == b) || (r.fixture_a == b && r.fixture_b == a)) record = &r;
  }
  if (!record) {
    contacts_.emplace_back();
    record = &contacts_.back();
    record->fixture_a = a;
    record->fixture_b = b;
    // Records are referred to by index, since the vector may move its elements as it grows.
    contact_index_[key] = contacts_.size() - 1;
    fixture_records_[a].push_back(contacts_.size() - 1);
    fixture_records_[b].push_back(contacts_.size() - 1);
  } else if (record->manifold_count >= kPhysicsMaxManifolds) {
    // A full record keeps what it has, and further manifolds of that pair are dropped for this
    // frame.
    RunnerConsole().Output("WARNING: Too many manifolds in collision\n");
    return;
  }
  const int32_t i = record->manifold_count++;
  // Copied, because the engine rewrites a contact's manifold in later steps.
  record->manifolds[i] = *m;
  record->world_manifolds[i].normal = wm.normal;
  record->world_manifolds[i].points[0] = wm.points[0];
  record->world_manifolds[i].points[1] = wm.points[1];
}

void PhysicsWorld::DispatchCollisions() {
  // The stack is emptied from here on, so the stored positions would no longer match and must not
  // reach the next frame.
  contact_index_.clear();
  struct ClearOnExit {
    PhysicsWorld* w;
    // Runs however the function is left, so an exception from a script leaves no old indices
    // behind. Until then ForgetFixture needs them.
    ~ClearOnExit() { w->fixture_records_.clear(); }
  } clear_on_exit{this};
  while (!contacts_.empty()) {
    // Taken by copy, as events may run code that touches the vector. Popping from the back, latest
    // contact first, leaves the indices of the remaining records valid.
    PhysicsContact record = contacts_.back();
    contacts_.pop_back();
    // ForgetFixture has nulled a side whose fixture was destroyed by an earlier event.
    if (!record.fixture_a || !record.fixture_b) continue;
    Instance* a = InstanceOf(record.fixture_a->GetBody());
    Instance* b = InstanceOf(record.fixture_b->GetBody());
    if (!a || !b) continue;
    // Ids and object indices are read before the first event, since afterwards either instance may
    // be gone.
    const int32_t a_id = a->id, b_id = b->id;
    const int32_t a_object = a->object_index, b_object = b->object_index;
    current_contact_ = &record;
    Event_PerformOnInstance(a, b, EV_COLLISION, b_object);
    // A's event may have removed B (or A) entirely; only a live pair goes on.
    if (Instance_Find(b_id) == b && Instance_Find(a_id) == a) Event_PerformOnInstance(b, a, EV_COLLISION, a_object);
    current_contact_ = nullptr;
  }
}

void PhysicsWorld::ForgetFixture(b2Fixture* fixture) {
  auto it = fixture_records_.find(fixture);
  if (it != fixture_records_.end()) {
    // Records already dispatched have left the stack.
    for (size_t i : it->second) {
      if (i >= contacts_.size()) continue;
      PhysicsContact& c = contacts_[i];
      // The side is nulled and the record left in place, because removing it would shift the
      // indices held for other fixtures.
      if (c.fixture_a == fixture) c.fixture_a = nullptr;
      if (c.fixture_b == fixture) c.fixture_b = nullptr;
    }
    fixture_records_.erase(it);
  }
  // The record being dispatched is a copy outside the stack, so it has to be cleared separately.
  if (current_contact_) {
    if (current_contact_->fixture_a == fixture) current_contact_->fixture_a = nullptr;
    if (current_contact_->fixture_b == fixture) current_contact_->fixture_b = nullptr;
  }
}

const PhysicsContact* PhysicsWorld::CurrentFor(const Instance* inst) const {
  const PhysicsContact* r = current_contact_;
  if (!r || !inst) return nullptr;
  const Instance* a = r->fixture_a ? InstanceOf(r->fixture_a->GetBody()) : nullptr;
  const Instance* b = r->fixture_b ? InstanceOf(r->fixture_b->GetBody()) : nullptr;
  // Either side of the running contact may ask and gets the same record. An instance outside the
  // pair gets null, as does any call made when no collision event is running.
  return inst == a || inst == b ? r : nullptr;
}

int32_t PhysicsWorld::GetCollisionPointCount(const Instance* inst) const {
  const PhysicsContact* r = CurrentFor(inst);
  if (!r) return 0;
  int32_t n = 0;
  // Adds up the points of all manifolds: two manifolds with 2 and 1 points give 3, so valid
  // indices are 0 to 2.
  for (int32_t m = 0; m < r->manifold_count; ++m) n += r->manifolds[m].pointCount;
  return n;
}

namespace {
// The manifold that holds point `index` of the record and the point's place in it.
bool Locate(const PhysicsContact& r, int32_t index, int32_t* manifold, int32_t* point) {
  if (index < 0) return false;
  int32_t before = 0;
  for (int32_t m = 0; m < r.manifold_count; ++m) {
    const int32_t count = r.manifolds[m].pointCount;
    // Indices run on across manifolds: with counts 2 and 1, index 2 is point 0 of manifold 1.
    if (index < before + count) {
      *manifold = m;
      *point = index - before;
      return true;
    }
    before += count;
  }
  return false;
}
}  // namespace

bool PhysicsWorld::GetCollisionPoint(const Instance* inst, int32_t index, float* x, float* y) const {
  const PhysicsContact* r = CurrentFor(inst);
  int32_t m, k;
  // On failure the outputs are left untouched; the variable reads depend on this and set them to 0
  // beforehand.
  if (!r || !Locate(*r, index, &m, &k)) return false;
  *x = r->world_manifolds[m].points[k].x / pixel_to_metre;
  *y = r->world_manifolds[m].points[k].y / pixel_to_metre;
  return true;
}

bool PhysicsWorld::GetCollisionNormal(const Instance* inst, int32_t index, float* nx, float* ny) const {
  const PhysicsContact* r = CurrentFor(inst);
  int32_t m, k;
  // The index picks a point, but points of one manifold share a normal. It is a direction, so it
  // is not scaled, and it points from the engine's fixture A to B whichever instance asks.
  if (!r || !Locate(*r, index, &m, &k)) return false;
  *nx = r->world_manifolds[m].normal.x;
  *ny = r->world_manifolds[m].normal.y;
  return true;
}
