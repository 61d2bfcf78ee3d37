/*
 * Gives scripts the physics_* routines, which translate script numbers into calls on the current
 * room's physics world, on fixture templates, on bodies and on joints. The routines check their
 * own arguments and look up what they need; most report a missing piece and stop. Lengths are
 * multiplied by the world's pixel_to_metre on the way in, so a world has to exist before shapes
 * with lengths are set or fixtures are bound. Forces and joints in turn need instances that
 * already have bodies.
 */
#include "Function/Function_Physics.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Object/Object.h"
#include "Physics/PhysicsDebug.h"
#include "Physics/PhysicsFixture.h"
#include "Physics/PhysicsJoint.h"
#include "Physics/PhysicsObject.h"
#include "Physics/PhysicsWorld.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"

// Several routines leave the result as the caller made it.
#define PHYSICS_ROUTINE(name)                                                                 \
  void name([[maybe_unused]] GameValue& result, [[maybe_unused]] Instance* self,              \
            [[maybe_unused]] Instance* other, [[maybe_unused]] int argc,                      \
            [[maybe_unused]] GameValue* args)

namespace {

const char kNoRoom[] = "No room is available to create a physics world for";
const char kNoWorld[] = "The current room does not have a physics world representation";
const char kNoBody[] = "The instance does not have an associated physics representation";
const char kNoFixture[] = "The physics fixture does not exist";
const char kNoBindWorld[] = "Cannot bind a fixture if no physics world exists for the current room";
const char kNotValid[] = "  is not valid.";
const char kNoJoint[] = "A joint does not exist";
const char kBadPoint[] =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// Target numbers fall into bands: these negative codes, instance ids from 100000 up, and the rest
// taken as object numbers. So 99999 is looked up as an object and 100000 as an instance.
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kFirstInstanceId = 100000;

// Keeps the second argument the same for all messages raised here. It returns void, which lets a
// routine report and leave in one statement.
void Report(const char* text) { Builtin_ReportError(text, false); }

// The routines check their own argument count and kinds; a failed check leaves
// the result alone.
bool ArgsOk(int argc, const GameValue* args, int expected) {
  if (argc != expected) {
    Report("Illegal argument count");
    return false;
  }
  for (int i = 0; i < argc; ++i) {
    // Once this has passed, the conversions below can read each argument as a number without
    // testing its kind again.
    if (args[i].kind != VALUE_REAL) {
      Report("Illegal argument type");
      return false;
    }
  }
  return true;
}

double Num(const GameValue* args, int i) { return args[i].Real(); }
float F(const GameValue* args, int i) { return static_cast<float>(Num(args, i)); }
// Rounds where the network routines truncate, so an id of 2.7 names 3.
int32_t Int(const GameValue* args, int i) { return Builtin_RoundToInt32(Num(args, i)); }
// The comparison is strict: 0.5 is false and 0.51 true, unlike the particle flags, which are true
// from 0.5.
bool Flag(const GameValue* args, int i) { return Num(args, i) > 0.5; }
// Computed in double and narrowed at the end, so precision is lost once only. 90 degrees gives
// half of kPhysicsPi.
float Radians(double degrees) { return static_cast<float>(degrees * kPhysicsPi / 180.0); }

CRoom* Room() { return Room_Current(); }
PhysicsWorld* World() { return Physics_CurrentWorld(); }

// Self's body, reporting when there is none.
PhysicsObject* SelfBody(Instance* self) {
  // The report is made here, so a caller that gets null just stops.
  PhysicsObject* p = Physics_BodyOf(self);
  if (!p) Report(kNoBody);
  return p;
}

// The instances a fixture routine's target names; false when an instance id
// does not exist.
bool Targets(int32_t target, Instance* self, std::vector<Instance*>* out) {
  // Only an unknown instance id gives false. A null self, a missing room or an object without
  // instances gives true with nothing added, and the caller then does nothing without a report.
  if (target == kTargetSelf) {
    if (self) out->push_back(self);
    return true;
  }
  if (target == kTargetAll) {
    if (CRoom* room = Room())
      for (Instance* i = room->active.head; i; i = i->next)
        if (i->IsLive()) out->push_back(i);
    return true;
  }
  if (target >= kFirstInstanceId) {
    // An instance named by id is taken as found, while the two list walks add live instances
    // alone.
    Instance* i = Instance_Find(target);
    if (!i) return false;
    out->push_back(i);
    return true;
  }
  if (GameObject* obj = Object_Data(target))
    for (ObjectInstanceNode* n = obj->all_instances.head; n; n = n->next)
      if (n->value && n->value->IsLive()) out->push_back(n->value);
  return true;
}

// An instance argument of the joint builders; reports when none is found.
Instance* JointInstance(int32_t which, Instance* self, Instance* other) {
  // A joint end must be one instance, so an object number stands for the head of that object's
  // list: with three instances, the other two are not considered. An object without instances ends
  // in the report below.
  Instance* found = nullptr;
  if (which == kTargetSelf) found = self;
  else if (which == kTargetOther) found = other;
  else if (which >= kFirstInstanceId) found = Instance_Find(which);
  else if (GameObject* obj = Object_Data(which))
    found = obj->all_instances.head ? obj->all_instances.head->value : nullptr;
  if (!found) Report(("Unable to find instance: " + std::to_string(which)).c_str());
  return found;
}

PhysicsFixture* Template(const GameValue* args) {
  // Argument 0 is the fixture id in each routine that comes here, and ArgsOk must have passed
  // first.
  PhysicsFixture* f = PhysicsFixture_Find(Int(args, 0));
  if (!f) Report(kNoFixture);
  return f;
}

// ---- World --------------------------------------------------------------------------------

PHYSICS_ROUTINE(F_PhysicsWorldCreate) {
  if (!ArgsOk(argc, args, 1)) return;
  CRoom* room = Room();
  if (!room) return Report(kNoRoom);
  // A second call in the same room keeps the existing world and changes its scale and speed alone.
  // Lengths converted earlier are not recomputed here, so a new scale applies to later calls.
  if (room->world) {
    room->world->pixel_to_metre = F(args, 0);
    room->world->update_speed = room->speed;
  } else {
    room->world = new PhysicsWorld(F(args, 0), room->speed);
  }
}

// The world of a routine that needs one: reports the missing room or world.
PhysicsWorld* WorldOrReport(bool room_text) {
  // The flag chooses the text for a missing room only; a missing world gives the same message in
  // both cases.
  if (!Room()) {
    Report(room_text ? kNoRoom : kNoWorld);
    return nullptr;
  }
  if (!World()) Report(kNoWorld);
  return World();
}

PHYSICS_ROUTINE(F_PhysicsWorldGravity) {
  if (!ArgsOk(argc, args, 2)) return;
  // The gravity values are not multiplied by pixel_to_metre, unlike the lengths in the shape and
  // force routines.
  if (PhysicsWorld* w = WorldOrReport(true)) w->SetGravity(F(args, 0), F(args, 1));
}

PHYSICS_ROUTINE(F_PhysicsWorldUpdateSpeed) {
  if (!ArgsOk(argc, args, 1)) return;
  // Replaces the speed taken from the room when the world was made. A later physics_world_create
  // puts the room's speed back.
  if (PhysicsWorld* w = WorldOrReport(true)) w->update_speed = Int(args, 0);
}

PHYSICS_ROUTINE(F_PhysicsWorldUpdateIterations) {
  if (!ArgsOk(argc, args, 1)) return;
  if (PhysicsWorld* w = WorldOrReport(true)) w->iterations = Int(args, 0);
}

PHYSICS_ROUTINE(F_PhysicsWorldDrawDebug) {
  if (!ArgsOk(argc, args, 1)) return;
  // Converted with Real_ToInt32 and not with the Int helper used elsewhere, so do not assume that
  // fractions behave the same.
  if (PhysicsWorld* w = WorldOrReport(false)) w->DrawDebug(Real_ToInt32(Num(args, 0)));
}

PHYSICS_ROUTINE(F_PhysicsPauseEnable) {
  if (!ArgsOk(argc, args, 1)) return;
  // Asks for the world directly, so a missing room and a missing world give the same message.
  PhysicsWorld* w = World();
  if (!w) return Report("physics_pause_enable() The current room does not have a physics world representation");
  w->paused = Flag(args, 0);
}

// ---- Fixture templates ------------------------------------------------------------------------

PHYSICS_ROUTINE(F_PhysicsFixtureCreate) {
  if (!ArgsOk(argc, args, 0)) return;
  // A template belongs to no world, so it can be made before one exists. The id returned is what
  // the setters expect as argument 0.
  Builtin_SetReal(result, PhysicsFixture_Create()->id);
}

// A setter of a template value that needs no world.
template <void (*Apply)(PhysicsFixture*, const GameValue*), int N>
PHYSICS_ROUTINE(FixtureSetter) {
  // N counts the fixture id too, so a setter with one value has N = 2 and reads index 1. The
  // setter can index its arguments freely because the count was checked here. Each instantiation
  // is a function of its own, which the table can hold directly.
  if (!ArgsOk(argc, args, N)) return;
  if (PhysicsFixture* f = Template(args)) Apply(f, args);
}

// Takes no value and can only switch the property on; no routine in the table switches it off
// again.
void SetKinematic(PhysicsFixture* f, const GameValue*) { f->kinematic = true; }
void SetAwake(PhysicsFixture* f, const GameValue* a) { f->awake = Flag(a, 1); }
void SetDensity(PhysicsFixture* f, const GameValue* a) { f->density = F(a, 1); }
void SetRestitution(PhysicsFixture* f, const GameValue* a) { f->restitution = F(a, 1); }
void SetFriction(PhysicsFixture* f, const GameValue* a) { f->friction = F(a, 1); }
// The group keeps 16 signed bits: 70000 is stored as 4464.
void SetGroup(PhysicsFixture* f, const GameValue* a) {
  // The masking is done on unsigned values and the sign is applied last: 40000 is stored as
  // -25536, while -1 keeps all 16 bits set and stays -1.
  f->group = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(Int(a, 1)) & 0xFFFFu));
}
void SetSensor(PhysicsFixture* f, const GameValue* a) { f->sensor = Flag(a, 1); }
void SetLinearDamping(PhysicsFixture* f, const GameValue* a) { f->linear_damping = F(a, 1); }
void SetAngularDamping(PhysicsFixture* f, const GameValue* a) { f->angular_damping = F(a, 1); }
// Only selects the kind of shape, with no lengths, so it needs no world. The points follow through
// Point, which does.
void SetPolygon(PhysicsFixture* f, const GameValue*) { f->SetPolygonShape(); }

// A shape routine: lengths in pixels need the current world's scale.
template <void (*Apply)(PhysicsFixture*, const GameValue*, float), int N>
PHYSICS_ROUTINE(FixtureShape) {
  // The checks run in the order arguments, fixture, world, so a script with several mistakes sees
  // the first of these. With a scale of 0.1, a length of 32 pixels becomes 3.2.
  if (!ArgsOk(argc, args, N)) return;
  PhysicsFixture* f = Template(args);
  if (!f) return;
  PhysicsWorld* w = World();
  if (!w) return Report(kNoWorld);
  Apply(f, args, w->pixel_to_metre);
}

void Circle(PhysicsFixture* f, const GameValue* a, float s) { f->SetCircleShape(F(a, 1) * s); }
void Box(PhysicsFixture* f, const GameValue* a, float s) { f->SetBoxShape(F(a, 1) * s, F(a, 2) * s); }
// Two end points make four lengths, and each has to be scaled; one left out would stay in pixels.
void Edge(PhysicsFixture* f, const GameValue* a, float s) {
  f->SetEdgeShape(F(a, 1) * s, F(a, 2) * s, F(a, 3) * s, F(a, 4) * s);
}
void Point(PhysicsFixture* f, const GameValue* a, float s) {
  // Points come one per call, and no result is written. The report is therefore the script's only
  // sign that a point was refused.
  if (!f->AddPoint(F(a, 1) * s, F(a, 2) * s)) Report(kBadPoint);
}

// Binds the template to each target; the last fixture number, or -1.
void Bind(GameValue& result, Instance* self, const GameValue* args, float ox, float oy) {
  // Set before the lookups so that a missing fixture, a missing world or an empty target list
  // gives -1. The offsets are passed on without scaling.
  Builtin_SetReal(result, -1.0);
  PhysicsFixture* f = Template(args);
  if (!f) return;
  PhysicsWorld* w = World();
  if (!w) return Report(kNoBindWorld);
  std::vector<Instance*> targets;
  if (!Targets(Int(args, 1), self, &targets)) return Report(kNotValid);
  // The targets were gathered beforehand, so attaching does not happen in the middle of a walk
  // over the room's list. Each pass overwrites the result: with three instances the script gets
  // the number from the third.
  for (Instance* inst : targets) Builtin_SetReal(result, w->AttachFixture(f, inst, ox, oy));
}

PHYSICS_ROUTINE(F_PhysicsFixtureBind) {
  if (!ArgsOk(argc, args, 2)) return;
  Bind(result, self, args, 0.0f, 0.0f);
}

PHYSICS_ROUTINE(F_PhysicsFixtureBindExt) {
  if (!ArgsOk(argc, args, 4)) return;
  Bind(result, self, args, F(args, 2), F(args, 3));
}

PHYSICS_ROUTINE(F_PhysicsFixtureDelete) {
  if (!ArgsOk(argc, args, 1)) return;
  // Skips the Template lookup, so this routine itself makes no report about an unknown id.
  PhysicsFixture_Delete(Int(args, 0));
}

// ---- Self's body ---------------------------------------------------------------------------------

template <void (PhysicsObject::*Apply)(float, float, float, float)>
PHYSICS_ROUTINE(ForceRoutine) {
  // The member function is a template argument, so four built-ins share these checks. The first
  // pair of numbers is scaled and the second is not: with a scale of 0.1, (50, 20, 3, 4) becomes
  // (5, 2, 3, 4).
  if (!ArgsOk(argc, args, 4)) return;
  PhysicsObject* p = SelfBody(self);
  if (!p) return;
  PhysicsWorld* w = World();
  if (!w) return Report(kNoWorld);
  const float s = w->pixel_to_metre;
  (p->*Apply)(F(args, 0) * s, F(args, 1) * s, F(args, 2), F(args, 3));
}

PHYSICS_ROUTINE(F_PhysicsApplyTorque) {
  if (!ArgsOk(argc, args, 1)) return;
  // No length is involved, so the world is not asked for.
  if (PhysicsObject* p = SelfBody(self)) p->ApplyTorque(F(args, 0));
}

PHYSICS_ROUTINE(F_PhysicsMassProperties) {
  if (!ArgsOk(argc, args, 4)) return;
  PhysicsObject* p = SelfBody(self);
  if (!p) return;
  PhysicsWorld* w = World();
  if (!w) return Report(kNoWorld);
  // Only the middle two values are lengths to be scaled; the first and last pass as given.
  p->SetMassData(F(args, 0), F(args, 1) * w->pixel_to_metre, F(args, 2) * w->pixel_to_metre, F(args, 3));
}

PHYSICS_ROUTINE(F_PhysicsDrawDebug) {
  if (!ArgsOk(argc, args, 0)) return;
  PhysicsWorld* w = World();
  if (!w) return Report(kNoWorld);
  // Drawing goes back from metres to pixels, so the scale is inverted: 0.1 becomes 10. An instance
  // without a body is skipped in silence.
  if (PhysicsObject* p = Physics_BodyOf(self)) p->DebugDraw(1.0f / w->pixel_to_metre);
}

PHYSICS_ROUTINE(F_PhysicsTestOverlap) {
  if (!ArgsOk(argc, args, 4)) return;
  Builtin_SetReal(result, 0.0);
  if (!SelfBody(self)) return;
  PhysicsWorld* w = World();
  if (!w) return Report(kNoWorld);
  std::vector<Instance*> targets;
  if (!Targets(Int(args, 3), self, &targets)) return Report("physics_test_overlap:   is not valid.");
  const float s = w->pixel_to_metre;
  for (Instance* inst : targets) {
    // One overlapping target settles the answer, so the loop ends there; with no targets the
    // result stays 0. The position is scaled and the angle turned from degrees into radians.
    if (Physics_TestOverlap(self, inst, F(args, 0) * s, F(args, 1) * s, Radians(Num(args, 2)))) {
      Builtin_SetReal(result, 1.0);
      return;
    }
  }
}

PHYSICS_ROUTINE(F_PhysicsRemoveFixture) {
  if (!ArgsOk(argc, args, 2)) return;
  Builtin_SetReal(result, -1.0);
  if (!World()) return Report(kNoBindWorld);
  std::vector<Instance*> targets;
  if (!Targets(Int(args, 0), self, &targets)) return Report(kNotValid);
  // Instances without a body are passed over, and -1 remains if none has one. Otherwise the answer
  // is that of the last body: removed from the first but not found on the last gives 0.
  for (Instance* inst : targets)
    if (PhysicsObject* p = Physics_BodyOf(inst)) Builtin_SetReal(result, p->RemoveFixture(Int(args, 1)) ? 1.0 : 0.0);
}

template <float (PhysicsObject::*Get)(int32_t) const>
PHYSICS_ROUTINE(FixtureGetter) {
  // The number goes straight to self's body and not through Template, so it is not looked up among
  // the templates. Without a body the result is -1.
  if (!ArgsOk(argc, args, 1)) return;
  Builtin_SetReal(result, -1.0);
  if (PhysicsObject* p = SelfBody(self)) Builtin_SetReal(result, (p->*Get)(Int(args, 0)));
}

template <void (PhysicsObject::*Set)(int32_t, float)>
PHYSICS_ROUTINE(FixtureValueSetter) {
  if (!ArgsOk(argc, args, 2)) return;
  // The result is 0 whether or not the value was set, so a script learns of a missing body from
  // the report alone.
  Builtin_SetReal(result, 0.0);
  if (PhysicsObject* p = SelfBody(self)) (p->*Set)(Int(args, 0), F(args, 1));
}

// ---- Joints ---------------------------------------------------------------------------------------

// The two bodies of a joint builder; reports and answers false when either is missing.
bool JointBodies(const char* name, const GameValue* args, Instance* self, Instance* other, PhysicsObject** a,
                 PhysicsObject** b) {
  // The second instance is not looked up when the first is missing, so a failure makes one report.
  Instance* ia = JointInstance(Int(args, 0), self, other);
  if (!ia) return false;
  Instance* ib = JointInstance(Int(args, 1), self, other);
  if (!ib) return false;
  *a = Physics_BodyOf(ia);
  *b = Physics_BodyOf(ib);
  // True also promises a current world, which is why the builders below use World() without a
  // test. On false the two pointers may be null and must not be used.
  if (*a && *b) {
    if (World()) return true;
    Report(kNoWorld);
    return false;
  }
  // A missing world is named ahead of a missing body, so the script is told of the world first.
  if (World()) Report((std::string(name) + ": An instance does not have an associated physics representation").c_str());
  else Report(kNoWorld);
  return false;
}

PHYSICS_ROUTINE(F_PhysicsJointDistanceCreate) {
  if (!ArgsOk(argc, args, 7)) return;
  Builtin_SetReal(result, -1.0);
  PhysicsObject *a, *b;
  if (!JointBodies("physics_joint_distance_create", args, self, other, &a, &b)) return;
  const float s = World()->pixel_to_metre;
  // Arguments 2 to 5 are lengths and are scaled; the last is a flag.
  Builtin_SetReal(result, PhysicsJoint_CreateDistance(World(), a, b, F(args, 2) * s, F(args, 3) * s, F(args, 4) * s,
                                                      F(args, 5) * s, Flag(args, 6)));
}

PHYSICS_ROUTINE(F_PhysicsJointRevoluteCreate) {
  if (!ArgsOk(argc, args, 11)) return;
  Builtin_SetReal(result, -1.0);
  PhysicsObject *a, *b;
  if (!JointBodies("physics_joint_revolute_create", args, self, other, &a, &b)) return;
  const float s = World()->pixel_to_metre;
  // Three treatments meet here: 2 and 3 are scaled, 4 and 5 go from degrees to radians, and 7 and
  // 8 pass unchanged. Moving an argument means moving its conversion with it.
  Builtin_SetReal(result, PhysicsJoint_CreateRevolute(World(), a, b, F(args, 2) * s, F(args, 3) * s,
                                                      Radians(Num(args, 4)), Radians(Num(args, 5)), Flag(args, 6),
                                                      F(args, 7), F(args, 8), Flag(args, 9), Flag(args, 10)));
}

PHYSICS_ROUTINE(F_PhysicsJointPrismaticCreate) {
  if (!ArgsOk(argc, args, 13)) return;
  Builtin_SetReal(result, -1.0);
  PhysicsObject *a, *b;
  if (!JointBodies("physics_joint_prismatic_create", args, self, other, &a, &b)) return;
  const float s = World()->pixel_to_metre;
  // Here 4 and 5 pass unscaled between two scaled pairs, 2 and 3 before them and 6 and 7 after.
  Builtin_SetReal(result, PhysicsJoint_CreatePrismatic(World(), a, b, F(args, 2) * s, F(args, 3) * s, F(args, 4),
                                                       F(args, 5), F(args, 6) * s, F(args, 7) * s, Flag(args, 8),
                                                       F(args, 9), F(args, 10), Flag(args, 11), Flag(args, 12)));
}

PHYSICS_ROUTINE(F_PhysicsJointPulleyCreate) {
  if (!ArgsOk(argc, args, 14)) return;
  Builtin_SetReal(result, -1.0);
  PhysicsObject *a, *b;
  if (!JointBodies("physics_joint_pulley_create", args, self, other, &a, &b)) return;
  const float s = World()->pixel_to_metre;
  // Argument 10 is the one number not scaled, although 11 and 12 after it are, so the conversions
  // cannot be folded into one loop.
  Builtin_SetReal(result,
                  PhysicsJoint_CreatePulley(World(), a, b, F(args, 2) * s, F(args, 3) * s, F(args, 4) * s,
                                            F(args, 5) * s, F(args, 6) * s, F(args, 7) * s, F(args, 8) * s,
                                            F(args, 9) * s, F(args, 10), F(args, 11) * s, F(args, 12) * s,
                                            Flag(args, 13)));
}

PHYSICS_ROUTINE(F_PhysicsJointGearCreate) {
  if (!ArgsOk(argc, args, 5)) return;
  Builtin_SetReal(result, -1.0);
  PhysicsObject *a, *b;
  if (!JointBodies("physics_joint_gear_create", args, self, other, &a, &b)) return;
  PhysicsJoint* j1 = PhysicsJoint_Find(Int(args, 2));
  PhysicsJoint* j2 = PhysicsJoint_Find(Int(args, 3));
  // Both joints must exist before the gear is made. A single report covers either or both, without
  // saying which id was wrong.
  if (!j1 || !j2) return Report(kNoJoint);
  Builtin_SetReal(result, PhysicsJoint_CreateGear(World(), a, b, j1, j2, F(args, 4)));
}

PhysicsJoint* JointOrReport(const GameValue* args) {
  PhysicsJoint* j = PhysicsJoint_Find(Int(args, 0));
  if (!j) Report(kNoJoint);
  return j;
}

PHYSICS_ROUTINE(F_PhysicsJointEnableMotor) {
  if (!ArgsOk(argc, args, 2)) return;
  // The number is rounded before the comparison, so 0.7 becomes 1 and enables the motor, while 0.3
  // becomes 0 and disables it.
  if (PhysicsJoint* j = JointOrReport(args)) j->EnableMotor(static_cast<double>(Int(args, 1)) > 0.5);
}

PHYSICS_ROUTINE(F_PhysicsJointGetValue) {
  if (!ArgsOk(argc, args, 2)) return;
  // When the joint is missing the result keeps what the caller put there, since no default is
  // written first.
  if (PhysicsJoint* j = JointOrReport(args)) Builtin_SetReal(result, j->GetValue(Int(args, 1)));
}

PHYSICS_ROUTINE(F_PhysicsJointSetValue) {
  if (!ArgsOk(argc, args, 3)) return;
  // The value is passed as given whichever field is chosen, with no scaling and no change of
  // degrees to radians, unlike the arguments of the builders.
  if (PhysicsJoint* j = JointOrReport(args)) j->SetValue(Int(args, 1), F(args, 2));
}

PHYSICS_ROUTINE(F_PhysicsJointDelete) {
  if (!ArgsOk(argc, args, 1)) return;
  PhysicsJoint* j = JointOrReport(args);
  if (!j) return;
  // The joint is looked up first, so an unknown id is reported even when there is no world. The
  // pointer is not used after the destroy call.
  if (!World()) return Report(kNoWorld);
  PhysicsJoint_Destroy(j->id);
}

// The count must match the number that the routine hands to ArgsOk, as 14 does for the pulley;
// otherwise calls made as declared would be refused.
struct PhysicsRow {
  const char* name;
  BuiltinRoutine routine;
  int32_t argument_count;
};

const PhysicsRow kPhysicsBuiltins[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1},
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0},
    {"physics_fixture_set_kinematic", FixtureSetter<SetKinematic, 1>, 1},
    {"physics_fixture_set_awake", FixtureSetter<SetAwake, 2>, 2},
    {"physics_fixture_set_density", FixtureSetter<SetDensity, 2>, 2},
    {"physics_fixture_set_restitution", FixtureSetter<SetRestitution, 2>, 2},
    {"physics_fixture_set_friction", FixtureSetter<SetFriction, 2>, 2},
    {"physics_fixture_set_collision_group", FixtureSetter<SetGroup, 2>, 2},
    {"physics_fixture_set_sensor", FixtureSetter<SetSensor, 2>, 2},
    {"physics_fixture_set_linear_damping", FixtureSetter<SetLinearDamping, 2>, 2},
    {"physics_fixture_set_angular_damping", FixtureSetter<SetAngularDamping, 2>, 2},
    {"physics_fixture_set_circle_shape", FixtureShape<Circle, 2>, 2},
    {"physics_fixture_set_box_shape", FixtureShape<Box, 3>, 3},
    {"physics_fixture_set_polygon_shape", FixtureSetter<SetPolygon, 1>, 1},
    {"physics_fixture_set_edge_shape", FixtureShape<Edge, 5>, 5},
    {"physics_fixture_add_point", FixtureShape<Point, 3>, 3},
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1},
    {"physics_apply_force", ForceRoutine<&PhysicsObject::ApplyForce>, 4},
    {"physics_apply_impulse", ForceRoutine<&PhysicsObject::ApplyImpulse>, 4},
    {"physics_apply_local_force", ForceRoutine<&PhysicsObject::ApplyLocalForce>, 4},
    {"physics_apply_local_impulse", ForceRoutine<&PhysicsObject::ApplyLocalImpulse>, 4},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1},
    {"physics_mass_properties", F_PhysicsMassProperties, 4},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
    {"physics_get_friction", FixtureGetter<&PhysicsObject::GetFriction>, 1},
    {"physics_get_density", FixtureGetter<&PhysicsObject::GetDensity>, 1},
    {"physics_get_restitution", FixtureGetter<&PhysicsObject::GetRestitution>, 1},
    {"physics_set_friction", FixtureValueSetter<&PhysicsObject::SetFriction>, 2},
    {"physics_set_density", FixtureValueSetter<&PhysicsObject::SetDensity>, 2},
    {"physics_set_restitution", FixtureValueSetter<&PhysicsObject::SetRestitution>, 2},
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 14},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3},
    {"physics_joint_delete", F_PhysicsJointDelete, 1},
};
// Adding or dropping a row without changing this number stops the build, so a lost entry is
// noticed.
static_assert(sizeof kPhysicsBuiltins / sizeof kPhysicsBuiltins[0] == 48);

}  // namespace

void InitPhysicsFunctions() {
  // Rows are of this file's own type, so they are registered one by one and not as a BuiltinEntry
  // table.
  for (const PhysicsRow& row : kPhysicsBuiltins) Function_Register(row.name, row.routine, row.argument_count);
}
