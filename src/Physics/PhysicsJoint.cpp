/*
 * Creates, finds, reads, changes and destroys the joints between two bodies of one physics world.
 * Each maker checks its input, wakes both bodies, fills an engine definition and passes it to
 * Enter, which records the new joint under a fresh id; a refused maker returns -1. Three tables
 * must stay in step: records by id, ids by engine joint, and the gears built on each joint. The
 * engine's world owns the joints themselves, so a record must go before or together with its
 * joint.
 */
#include "Physics/PhysicsJoint.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

#include "Physics/PhysicsDebug.h"
#include "Physics/PhysicsObject.h"
#include "Physics/PhysicsState.h"
#include "Physics/PhysicsWorld.h"

namespace {

PhysicsModuleState::Joints& Joints() { return Physics_State().joints; }

bool Finite(float a) { return std::isfinite(a); }

// The engine does not simulate a sleeping body, so a joint or motor change could go unnoticed
// until something else woke it. The test leaves the sleep timer of an awake body alone.
void Wake(b2Body* b) {
  if (!b->IsAwake()) b->SetAwake(true);
}

// Missing objects, bodies of another world and a locked world are refused silently; only a joint
// of a body with itself is reported. The engine must not create joints while it is locked, that
// is, during a step.
bool Usable(PhysicsWorld* w, PhysicsObject* a, PhysicsObject* b) {
  if (!w || !a || !b || !a->body || !b->body || a->world != w || b->world != w) return false;
  if (w->world()->IsLocked()) return false;
  // The engine refuses a joint of a body with itself.
  return Physics_Check(a->body != b->body, "def->bodyA != def->bodyB");
}

// Call only after Usable has passed, since the engine's joint is used without a null test. The
// returned record belongs to the table and holds until the joint is destroyed or forgotten.
PhysicsJoint* Enter(PhysicsWorld* w, const b2JointDef& def) {
  b2Joint* joint = w->world()->CreateJoint(&def);
  Joints().last_id += 1;
  PhysicsJoint& j = Joints().joints[Joints().last_id];
  j.joint = joint;
  j.world = w;
  j.id = Joints().last_id;
  Joints().by_joint[joint] = Joints().last_id;
  return &j;
}

// The engine's distance joint takes a stiffness and damping for a spring; a
// frequency of 0 keeps it rigid at its length.
void ApplySpring(PhysicsJoint& j) {
  auto* d = static_cast<b2DistanceJoint*>(j.joint);
  if (j.frequency > 0.0f && Finite(j.frequency) && Finite(j.damping_ratio)) {
    float stiffness = 0.0f, damping = 0.0f;
    // The result depends on the masses at this moment: two bodies of 2 kg act as a mass of 1, so 1
    // Hz gives a stiffness of about 39.5. A later change of mass is not followed until this runs
    // again.
    b2LinearStiffness(stiffness, damping, j.frequency, j.damping_ratio, d->GetBodyA(), d->GetBodyB());
    // A spring needs room to move, so the length limits are opened wide.
    d->SetMaxLength(FLT_MAX);
    d->SetMinLength(0.0f);
    d->SetStiffness(stiffness);
    d->SetDamping(damping);
  } else {
    d->SetStiffness(0.0f);
    d->SetDamping(0.0f);
    // The engine keeps the minimum at or below the maximum, so the order matters. Shortening a
    // rigid joint from 3 to 2 without first lowering the minimum would leave the maximum at 3;
    // raising the minimum before the maximum would fail the same way when lengthening.
    d->SetMinLength(0.0f);
    d->SetMaxLength(d->GetLength());
    d->SetMinLength(d->GetLength());
  }
}

float InvDt() {
  PhysicsWorld* w = Physics_CurrentWorld();
  // Without a current world the factor is 0, so the forces and torques computed with it read as 0.
  return w ? 1.0f / static_cast<float>(w->update_speed) : 0.0f;
}

}  // namespace

PhysicsJoint* PhysicsJoint_Find(int32_t id) {
  auto it = Joints().joints.find(id);
  return it == Joints().joints.end() ? nullptr : &it->second;
}

PhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
  auto it = Joints().by_joint.find(joint);
  return it == Joints().by_joint.end() ? nullptr : PhysicsJoint_Find(it->second);
}

bool PhysicsJoint_Destroy(int32_t id) {
  auto it = Joints().joints.find(id);
  if (it == Joints().joints.end()) return false;
  // Nothing has been touched yet, so a refused call leaves the joint and its gears whole and can
  // be repeated after the step.
  if (it->second.world && it->second.world->world()->IsLocked()) return false;
  // Gear joints built on this joint go first: the engine would keep them
  // pointing at the freed joint.
  auto gears = Joints().gears_on.find(id);
  if (gears != Joints().gears_on.end()) {
    // The list is moved out and its entry erased before the recursion, so the nested calls cannot
    // disturb the loop. A gear is listed under both its joints: with gear 3 on joints 1 and 2,
    // destroying 1 removes 3, and destroying 2 later finds no 3 and goes on.
    const std::vector<int32_t> ids = std::move(gears->second);
    Joints().gears_on.erase(gears);
    for (int32_t gid : ids) PhysicsJoint_Destroy(gid);
  }
  // Looked up again because the nested calls have erased records from the same table.
  it = Joints().joints.find(id);
  if (it == Joints().joints.end()) return false;
  // A copy, since erasing the record would take away the pointers still needed for the engine
  // call. Both tables are cleared first, so no lookup can return the joint once it is freed.
  PhysicsJoint j = it->second;
  Joints().joints.erase(it);
  Joints().by_joint.erase(j.joint);
  if (j.world) j.world->world()->DestroyJoint(j.joint);
  return true;
}

// For a world that is going away: the engine frees a world's joints with it, so only the records
// are dropped. A gear and its two joints share one world, so no gear list of another world is
// affected.
void PhysicsJoint_ForgetWorld(const PhysicsWorld* world) {
  for (auto it = Joints().joints.begin(); it != Joints().joints.end();) {
    if (it->second.world == world) {
      Joints().by_joint.erase(it->second.joint);
      Joints().gears_on.erase(it->first);
      it = Joints().joints.erase(it);
    } else {
      ++it;
    }
  }
}

// Only the tables are emptied; no engine joint is destroyed, so this does not depend on the worlds
// still existing.
void PhysicsJoint_Reset() {
  PhysicsModuleState::Joints& s = Joints();
  s.gears_on.clear();
  s.joints.clear();
  s.by_joint.clear();
  s = PhysicsModuleState::Joints();
}

// ---- Makers -------------------------------------------------------------------------------

int32_t PhysicsJoint_CreateDistance(PhysicsWorld* w, PhysicsObject* a, PhysicsObject* b, float ax, float ay,
                                    float bx, float by, bool collide) {
  if (!Usable(w, a, b)) return -1;
  if (!Physics_Check(Finite(ax) && Finite(ay) && Finite(bx) && Finite(by), "anchor.IsValid()")) return -1;
  Wake(a->body);
  Wake(b->body);
  b2DistanceJointDef def;
  // The anchors are world positions, and their distance now becomes the joint's length: (0, 0) and
  // (3, 4) give 5.
  def.Initialize(a->body, b->body, b2Vec2(ax, ay), b2Vec2(bx, by));
  def.collideConnected = collide;
  PhysicsJoint* j = Enter(w, def);
  // Sets the length limits and the spring from the record's own frequency and damping ratio, which
  // the definition does not carry.
  ApplySpring(*j);
  return j->id;
}

int32_t PhysicsJoint_CreateRevolute(PhysicsWorld* w, PhysicsObject* a, PhysicsObject* b, float x, float y,
                                    float lower, float upper, bool limit, float max_torque, float speed,
                                    bool motor, bool collide) {
  if (!Usable(w, a, b)) return -1;
  if (!Physics_Check(Finite(x) && Finite(y) && Finite(lower) && Finite(upper) && Finite(max_torque) &&
                         Finite(speed),
                     "def.IsValid()"))
    return -1;
  // Checked even when the limit is off, because it can be switched on later through SetValue.
  if (!Physics_Check(lower <= upper, "lower <= upper")) return -1;
  Wake(a->body);
  Wake(b->body);
  b2RevoluteJointDef def;
  // The bodies' present relative angle becomes angle 0, so the limits, in radians, count from the
  // pose at creation.
  def.Initialize(a->body, b->body, b2Vec2(x, y));
  def.lowerAngle = lower;
  def.upperAngle = upper;
  def.enableLimit = limit;
  def.enableMotor = motor;
  def.motorSpeed = speed;
  def.maxMotorTorque = max_torque;
  def.collideConnected = collide;
  return Enter(w, def)->id;
}

int32_t PhysicsJoint_CreatePrismatic(PhysicsWorld* w, PhysicsObject* a, PhysicsObject* b, float x, float y,
                                     float axis_x, float axis_y, float lower, float upper, bool limit,
                                     float max_force, float speed, bool motor, bool collide) {
  if (!Usable(w, a, b)) return -1;
  if (!Physics_Check(Finite(x) && Finite(y) && Finite(axis_x) && Finite(axis_y) && Finite(lower) &&
                         Finite(upper) && Finite(max_force) && Finite(speed),
                     "def.IsValid()"))
    return -1;
  if (!Physics_Check(lower <= upper, "lower <= upper")) return -1;
  Wake(a->body);
  Wake(b->body);
  b2PrismaticJointDef def;
  // The axis is a direction in the world and the engine normalises it, so its length does not
  // matter. Translation is 0 at the present pose, and the limits count from there in metres.
  def.Initialize(a->body, b->body, b2Vec2(x, y), b2Vec2(axis_x, axis_y));
  def.lowerTranslation = lower;
  def.upperTranslation = upper;
  def.enableLimit = limit;
  def.enableMotor = motor;
  def.maxMotorForce = max_force;
  def.motorSpeed = speed;
  def.collideConnected = collide;
  return Enter(w, def)->id;
}

int32_t PhysicsJoint_CreatePulley(PhysicsWorld* w, PhysicsObject* a, PhysicsObject* b, float gax, float gay,
                                  float gbx, float gby, float ax, float ay, float bx, float by, float ratio,
                                  float, float, bool collide) {
  if (!Usable(w, a, b)) return -1;
  if (!Physics_Check(Finite(gax) && Finite(gay) && Finite(gbx) && Finite(gby) && Finite(ax) && Finite(ay) &&
                         Finite(bx) && Finite(by),
                     "anchor.IsValid()"))
    return -1;
  // The ratio weighs the second rope: length A plus ratio times length B stays constant. With
  // ratio 2, letting out 1 m on side B takes in 2 m on side A.
  if (!Physics_Check(Finite(ratio) && ratio > b2_epsilon, "ratio > b2_epsilon")) return -1;
  Wake(a->body);
  Wake(b->body);
  b2PulleyJointDef def;
  // The ground anchors are world positions, but the body anchors are relative to their bodies: (1,
  // 0) on an unturned body at (10, 0) becomes (11, 0).
  def.Initialize(a->body, b->body, b2Vec2(gax, gay), b2Vec2(gbx, gby), a->body->GetWorldPoint(b2Vec2(ax, ay)),
                 b->body->GetWorldPoint(b2Vec2(bx, by)), ratio);
  def.collideConnected = collide;
  return Enter(w, def)->id;
}

int32_t PhysicsJoint_CreateGear(PhysicsWorld* w, PhysicsObject* a, PhysicsObject* b, PhysicsJoint* j1,
                                PhysicsJoint* j2, float ratio) {
  if (!Usable(w, a, b) || !j1 || !j2 || j1->world != w || j2->world != w) return -1;
  // The engine accepts only these two kinds under a gear. A gear can therefore never carry another
  // gear, and the recursion in PhysicsJoint_Destroy stops after one level.
  auto gearable = [](const PhysicsJoint* j) {
    const b2JointType t = j->joint->GetType();
    return t == e_revoluteJoint || t == e_prismaticJoint;
  };
  if (!gearable(j1) || !gearable(j2)) return -1;
  if (!Physics_Check(Finite(ratio), "b2IsValid(ratio)")) return -1;
  Wake(a->body);
  Wake(b->body);
  b2GearJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.joint1 = j1->joint;
  def.joint2 = j2->joint;
  def.ratio = ratio;
  def.collideConnected = false;
  const int32_t id1 = j1->id, id2 = j2->id;
  PhysicsJoint* j = Enter(w, def);
  j->gear_joint1 = id1;
  j->gear_joint2 = id2;
  // Listed under both joints, so that destroying either one takes the gear away first.
  Joints().gears_on[id1].push_back(j->id);
  Joints().gears_on[id2].push_back(j->id);
  return j->id;
}

// ---- Values ----------------------------------------------------------------------------------

void PhysicsJoint::EnableMotor(bool on) {
  // Other kinds have no motor here, and the call passes without effect or report.
  const b2JointType t = joint->GetType();
  if (t != e_revoluteJoint && t != e_prismaticJoint) return;
  Wake(joint->GetBodyA());
  Wake(joint->GetBodyB());
  if (t == e_revoluteJoint) static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on);
  else static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on);
}

float PhysicsJoint::GetValue(int32_t index) const {
  // At most one of the four pointers is set, so a value the joint's kind does not have reads as 0.
  // So do 10 and 14, which SetValue accepts but which cannot be read back.
  const b2JointType t = joint->GetType();
  const auto* rev = t == e_revoluteJoint ? static_cast<const b2RevoluteJoint*>(joint) : nullptr;
  const auto* pri = t == e_prismaticJoint ? static_cast<const b2PrismaticJoint*>(joint) : nullptr;
  const auto* dis = t == e_distanceJoint ? static_cast<const b2DistanceJoint*>(joint) : nullptr;
  const auto* pul = t == e_pulleyJoint ? static_cast<const b2PulleyJoint*>(joint) : nullptr;
  switch (index) {
    case 0: return joint->GetAnchorA().x;
    case 1: return joint->GetAnchorA().y;
    case 2: return joint->GetAnchorB().x;
    case 3: return joint->GetAnchorB().y;
    case 4: return joint->GetReactionForce(InvDt()).x;
    case 5: return joint->GetReactionForce(InvDt()).y;
    case 6: return joint->GetReactionTorque(InvDt());
    case 7: return rev ? rev->GetMotorSpeed() : pri ? pri->GetMotorSpeed() : 0.0f;
    case 8: return rev ? rev->GetJointAngle() : 0.0f;
    case 9: return rev ? rev->GetMotorTorque(InvDt()) : 0.0f;
    case 11: return pri ? pri->GetJointTranslation() : 0.0f;
    case 12: return pri ? pri->GetJointSpeed() : 0.0f;
    case 13: return pri ? pri->GetMotorForce(InvDt()) : 0.0f;
    // For a distance joint this is the length it is held at, not the present distance; for a
    // pulley it is the present length of rope A.
    case 15: return dis ? dis->GetLength() : pul ? pul->GetCurrentLengthA() : 0.0f;
    case 16: return pul ? pul->GetCurrentLengthB() : 0.0f;
    // Read from the record, because the engine keeps only the stiffness and damping derived from
    // these two values.
    case 17: return dis ? damping_ratio : 0.0f;
    case 18: return dis ? frequency : 0.0f;
    // The engine keeps radians and the script sees degrees: a limit of pi / 2 reads as 90.
    case 19: return rev ? static_cast<float>(rev->GetLowerLimit() * 180.0 / kPhysicsPi) : 0.0f;
    case 20: return rev ? static_cast<float>(rev->GetUpperLimit() * 180.0 / kPhysicsPi) : 0.0f;
    case 21: return rev && rev->IsLimitEnabled() ? 1.0f : 0.0f;
    default: return 0.0f;
  }
}

void PhysicsJoint::SetValue(int32_t index, float value) {
  const b2JointType t = joint->GetType();
  auto* rev = t == e_revoluteJoint ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
  auto* pri = t == e_prismaticJoint ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
  const bool dis = t == e_distanceJoint;
  // Tested before the index, so a non-finite value is refused for every index, even one that would
  // be ignored.
  if (!Physics_Check(Finite(value), "b2IsValid(value)")) return;
  switch (index) {
    case 7:
      if (!rev && !pri) return;
      Wake(joint->GetBodyA());
      Wake(joint->GetBodyB());
      if (rev) rev->SetMotorSpeed(value);
      else pri->SetMotorSpeed(value);
      return;
    case 10:
      if (rev) rev->SetMaxMotorTorque(value);
      return;
    case 14:
      if (pri) pri->SetMaxMotorForce(value);
      return;
    case 15:
      if (dis) {
        static_cast<b2DistanceJoint*>(joint)->SetLength(value);
        // SetLength does not move the minimum and maximum that hold a rigid joint, so they must be
        // set again from the new length.
        ApplySpring(*this);
      }
      return;
    case 17:
      if (dis) {
        // Has an effect only while the frequency is above 0; otherwise it is stored and used once
        // a frequency is set.
        damping_ratio = value;
        ApplySpring(*this);
      }
      return;
    case 18:
      if (dis) {
        frequency = value;
        ApplySpring(*this);
      }
      return;
    case 19:
    case 20: {
      if (!rev) return;
      const float a = static_cast<float>(static_cast<double>(value) * kPhysicsPi / 180.0);
      // The limit not being set keeps its present value, and a crossed pair changes nothing. To go
      // from 0..90 to 100..180 degrees, set the upper limit first: a lower limit of 100 against 90
      // is refused.
      const float lower = index == 19 ? a : rev->GetLowerLimit();
      const float upper = index == 20 ? a : rev->GetUpperLimit();
      if (Physics_Check(lower <= upper, "lower <= upper")) rev->SetLimits(lower, upper);
      return;
    }
    case 21:
      // The switch arrives as a number: 1 turns the limit on, while 0.5 and below turn it off.
      if (rev) rev->EnableLimit(value > 0.5f);
      return;
    default:
      return;
  }
}
