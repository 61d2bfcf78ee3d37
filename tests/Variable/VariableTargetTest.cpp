// Dot access: which instances a target reaches for reads and for writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "FakeWorld.h"
#include "Run/InstanceVariables.h"
#include "Variable/Variable.h"

namespace {

using vartest::FakeWorld;
using vartest::MemoryMark;
using vartest::WorldScope;

constexpr int32_t kVar = 100000 + 4242;  // a user variable id, name or not
// No instance in these scenes holds this number, so finding it in an output value after a call
// means the call wrote nothing there.
constexpr double kUntouched = 555;

// Each instance holds its own id in kVar, so a read tells which one it reached.
Instance* Make(FakeWorld& w, int32_t id, int32_t object, bool in_room = true, bool in_object = true) {
  Instance* inst = w.Make(id, object, in_room, in_object);
  GameValue v = Value_Real(id);
  // The slot count in force when the instance is made decides its storage: a variable list at
  // zero, slots otherwise. Filling whichever exists lets the same scenes serve both kinds of test.
  if (inst->vars) inst->vars->SetVar(kVar, -1, &v);
  // Slot 1 holds the id, so a test that uses slots needs a slot count of at least 2 before it
  // builds its scene.
  if (inst->slots.Has()) Value_SetElement(inst->slots.Cell(1), &v, -1);
  return inst;
}

struct ReadCase {
  const char* what;
  std::function<void(FakeWorld&)> build;
  int32_t target;
  int32_t expected;  // instance id, 0 for none
};

// Scenes shared by the read and write tables.
void RoomOfFour(FakeWorld& w) {
  // The marked and the deactivated instance stand ahead of the live ones, so "first live" has to
  // pass over both and arrive at 100003.
  Make(w, 100001, 1)->marked = 1;
  Make(w, 100002, 1)->deactivated = 1;
  Make(w, 100003, 2);
  Make(w, 100004, 2);
}
// Object 3: a live and a marked instance of its own; changed and activated ones.
void BusyObject(FakeWorld& w) {
  Make(w, 100010, 3);
  Make(w, 100011, 3)->marked = 1;
  // Instance 100012 now has object 3 but is not in that object's own list, so it can be reached
  // only through the changed list. Its neighbour 100013 sits in the same list with object 4 and
  // must be ignored.
  w.AddToChanged(Make(w, 100012, 3, true, false));
  w.AddToChanged(Make(w, 100013, 4, true, false));
  Instance* off = Make(w, 100014, 3, false, false);
  off->deactivated = 1;
  w.AddToChanged(off);
  // Reachable only through the activation list, which reads consult last and writes do not consult
  // at all.
  w.AddToActivation(Make(w, 100015, 3, true, false));
}

// Targets from 0 to 99999 name objects, larger ones name instances, and negative ones are special,
// of which only kTargetAll reaches anything here. An object read tries the object's own list, then
// the changed instances, then those being activated, and takes the first live one of that object.
const ReadCase kReadCases[] = {
    {"all: first live instance of the room", RoomOfFour, kTargetAll, 100003},
    {"all: no live instance", [](FakeWorld& w) { Make(w, 100001, 1)->marked = 1; }, kTargetAll, 0},
    {"all: empty room", [](FakeWorld&) {}, kTargetAll, 0},
    {"id: live", RoomOfFour, 100004, 100004},
    {"id: deactivated is read", RoomOfFour, 100002, 100002},
    {"id: marked is not", RoomOfFour, 100001, 0},
    {"id: unknown", RoomOfFour, 100099, 0},
    {"object: first live of its list", BusyObject, 3, 100010},
    {"object: only instance marked, one changed into it",
     [](FakeWorld& w) {
       // The object's only listed instance is marked, so the search moves on to the changed list,
       // where 100021 has object 5 and is passed over, leaving 100022.
       Make(w, 100020, 3)->marked = 1;
       w.AddToChanged(Make(w, 100021, 5, true, false));
       w.AddToChanged(Make(w, 100022, 3, true, false));
     },
     3, 100022},
    {"object: none of its own, changed ones dead, activated one live",
     [](FakeWorld& w) {
       // Neither changed instance qualifies, one being marked and the other of object 4. The
       // search then reaches the activation list, where 100032 has the wrong object and 100033 is
       // the answer.
       Instance* gone = Make(w, 100030, 3, true, false);
       gone->marked = 1;
       w.AddToChanged(gone);
       w.AddToChanged(Make(w, 100031, 4, true, false));
       w.AddToActivation(Make(w, 100032, 4, true, false));
       w.AddToActivation(Make(w, 100033, 3, true, false));
     },
     3, 100033},
    {"object: deactivated in the activation list is not read",
     [](FakeWorld& w) {
       // Being in the activation list is not enough while the deactivated flag is still set.
       // Reading the same kind of instance by its id does work, as the "id: deactivated is read"
       // row shows.
       Instance* off = Make(w, 100034, 3, false, false);
       off->deactivated = 1;
       w.AddToActivation(off);
     },
     3, 0},
    {"object: no such object", RoomOfFour, 7, 0},
    {"object 0", [](FakeWorld& w) { Make(w, 100040, 0); }, 0, 100040},
    {"object 99999 is an object", [](FakeWorld& w) { Make(w, 100041, 99999); }, 99999, 100041},
    {"self", RoomOfFour, -1, 0},
    {"other", RoomOfFour, -2, 0},
    {"noone", RoomOfFour, -4, 0},
    {"global", RoomOfFour, -5, 0},
    {"local", RoomOfFour, -7, 0},
};

class TargetRead : public ::testing::Test {
 protected:
  void SetUp() override { Variable_SetSlotCount(0); }
  // Slot count, built-in table and the uninitialised setting are global, so each goes back to its
  // default for the next test.
  void TearDown() override {
    Variable_SetSlotCount(0);
    Variable_SetBuiltinTable(nullptr);
    Variable_SetUninitialisedAreErrors(false);
  }
};

TEST_F(TargetRead, ReadRuleWithVariableLists) {
  for (const auto& c : kReadCases) {
    // Every case gets its own world, so instances from one scene cannot be found by the next.
    WorldScope scope;
    c.build(scope.world);
    Instance* reached = Variable_ReadTarget(c.target);
    EXPECT_EQ(reached ? reached->id : 0, c.expected) << c.what;
    GameValue out = Value_Real(kUntouched);
    bool ok = Variable_GetOnTarget(c.target, kVar, -1, &out);
    EXPECT_EQ(ok, c.expected != 0) << c.what;
    // On a hit the value read equals the id of the instance reached, which shows that the read
    // went to the same one as Variable_ReadTarget. On a miss the output keeps 555.
    EXPECT_EQ(out.Real(), c.expected ? c.expected : kUntouched) << c.what;
  }
}

TEST_F(TargetRead, ReadRuleWithSlots) {
  // Must come before the scenes are built, because it decides that Make produces slots.
  Variable_SetSlotCount(4);
  for (const auto& c : kReadCases) {
    WorldScope scope;
    c.build(scope.world);
    GameValue out = Value_Real(kUntouched);
    bool ok = Variable_GetSlot(c.target, 1, -1, &out);
    EXPECT_EQ(ok, c.expected != 0) << c.what;
    EXPECT_EQ(out.Real(), c.expected ? c.expected : kUntouched) << c.what;
    // Variable_GetSlot_Object understands object indices only, so the two calls are compared just
    // for targets in that range.
    if (c.target >= 0 && c.target < kInstanceIdBase) {
      GameValue by_object = Value_Real(kUntouched);
      EXPECT_EQ(Variable_GetSlot_Object(c.target, 1, -1, &by_object), c.expected != 0) << c.what;
      EXPECT_EQ(by_object.Real(), out.Real()) << c.what;
    }
  }
}

TEST_F(TargetRead, SlotOutsideTheArrayIsAMiss) {
  Variable_SetSlotCount(4);
  WorldScope scope;
  Make(scope.world, 100001, 1);
  // With 4 slots the valid indices are 0 to 3, so these are one below, one past the end and far
  // past it.
  for (int32_t slot : {-1, 4, 1000}) {
    GameValue out = Value_Real(kUntouched);
    EXPECT_FALSE(Variable_GetSlot(100001, slot, -1, &out)) << "slot " << slot;
    EXPECT_EQ(out.Real(), kUntouched) << "slot " << slot;
  }
}

TEST_F(TargetRead, GetSlotObjectTakesTheObjectRuleOnly) {
  Variable_SetSlotCount(4);
  WorldScope scope;
  Make(scope.world, 100001, 1);
  GameValue out = Value_Real(kUntouched);
  EXPECT_FALSE(Variable_GetSlot_Object(kTargetAll, 1, -1, &out)) << "-3 is no object";
  EXPECT_TRUE(Variable_GetSlot(kTargetAll, 1, -1, &out));
  EXPECT_EQ(out.Real(), 100001);
}

TEST_F(TargetRead, InstanceWithoutListReadsAsEmpty) {
  Variable_SetSlotCount(2);
  WorldScope scope;
  Make(scope.world, 100001, 1);  // slots, no variable list
  GameValue out = Value_Real(kUntouched);
  // A missing list counts as a variable never set, not as a missing target: the read succeeds and
  // gives 0. With uninitialised values treated as errors the same read fails, and the output is
  // still overwritten, with kUninitialisedValue.
  EXPECT_TRUE(Variable_GetOnTarget(100001, kVar, -1, &out));
  EXPECT_EQ(out.Real(), 0.0);
  Variable_SetUninitialisedAreErrors(true);
  EXPECT_FALSE(Variable_GetOnTarget(100001, kVar, -1, &out));
  EXPECT_EQ(out.Real(), kUninitialisedValue);
}

TEST_F(TargetRead, BuiltinIdsGoToTheInstalledTable) {
  WorldScope scope;
  Make(scope.world, 100001, 1);
  GameValue out = Value_Real(kUntouched);
  // Id 5 lies below the user variables, so the request goes to the built-in table and fails
  // without touching the output while none is installed.
  EXPECT_FALSE(Variable_GetOnTarget(100001, 5, -1, &out)) << "no built-in table yet";
  EXPECT_EQ(out.Real(), kUntouched);

  // These are static because member functions of a local struct cannot use the automatic variables
  // of the enclosing function.
  static int32_t seen_id, seen_index, seen_instance;
  struct Seeing : UserVariablesOnly {
    bool Get(Instance* inst, int32_t id, int32_t index, GameValue* o) override {
      seen_id = id;
      seen_index = index;
      seen_instance = inst->id;
      *o = Value_Real(-8);
      return true;
    }
  };
  // TearDown removes the table only after the test body has returned, so an automatic object would
  // leave a dangling pointer in between.
  static Seeing table;
  Variable_SetBuiltinTable(&table);
  EXPECT_TRUE(Variable_GetOnTarget(100001, 5, 2, &out));
  EXPECT_EQ(out.Real(), -8);
  EXPECT_EQ(seen_id, 5);
  EXPECT_EQ(seen_index, 2);
  EXPECT_EQ(seen_instance, 100001);
}

// ---- Writes ------------------------------------------------------------------

struct WriteCase {
  const char* what;
  std::function<void(FakeWorld&)> build;
  int32_t target;
  std::vector<int32_t> expected;  // ids written, in order
  bool result;                    // of Variable_SetSlot
};

// Writes go to every live match, where a read stops at the first. Reaching no instance still
// counts as success; false is kept for targets such as self, noone and local that cannot be
// resolved here. An id also reaches a deactivated instance, but not a marked one.
const WriteCase kWriteCases[] = {
    {"all: live instances in room order", RoomOfFour, kTargetAll, {100003, 100004}, true},
    {"all: two live, one deactivated",
     [](FakeWorld& w) {
       Make(w, 100050, 1);
       Make(w, 100051, 1)->deactivated = 1;
       Make(w, 100052, 2);
     },
     kTargetAll, {100050, 100052}, true},
    {"all: empty room", [](FakeWorld&) {}, kTargetAll, {}, true},
    {"id: deactivated is written", RoomOfFour, 100002, {100002}, true},
    {"id: marked is not", RoomOfFour, 100001, {}, true},
    {"id: unknown", RoomOfFour, 100077, {}, true},
    {"object: own live ones then live changed ones, never activated", BusyObject, 3,
     {100010, 100012}, true},
    {"object: none", RoomOfFour, 9, {}, true},
    {"self", RoomOfFour, -1, {}, false},
    {"noone", RoomOfFour, -4, {}, false},
    {"local", RoomOfFour, -7, {}, false},
};

// Points at a vector local to the running test, so it must be set before the recording table
// receives a write and cleared before that vector goes away.
std::vector<int32_t>* g_written = nullptr;
int32_t g_refuse = 0;  // the instance whose write reports failure

struct RecordingSet : UserVariablesOnly {
  bool Set(Instance* inst, int32_t, int32_t, const GameValue*) override {
    // The id is recorded even when the write is refused, so a test can see that a refusal was
    // attempted.
    g_written->push_back(inst->id);
    return inst->id != g_refuse;
  }
};
RecordingSet g_recordingSet;

// Inherits the fixture only for its SetUp and TearDown, which also remove the recording table
// after each test.
class TargetWrite : public TargetRead {};

TEST_F(TargetWrite, WriteRuleOrderAndResults) {
  for (const auto& c : kWriteCases) {
    WorldScope scope;
    c.build(scope.world);
    std::vector<int32_t> written;
    g_written = &written;
    g_refuse = 0;
    // User variables pass through the installed table too, so its Set sees each write to kVar and
    // can note the order.
    Variable_SetBuiltinTable(&g_recordingSet);
    GameValue v = Value_Real(1);
    EXPECT_EQ(Variable_SetOnTarget(c.target, kVar, -1, &v), c.result) << c.what;
    EXPECT_EQ(written, c.expected) << c.what;
    std::vector<int32_t> visited;
    // Variable_WriteTargets is run on the same scene with a plain callback, to show that it visits
    // the same instances in the same order as the real writes.
    EXPECT_EQ(Variable_WriteTargets(c.target, [&](Instance* i) {
                visited.push_back(i->id);
                return true;
              }),
              c.result)
        << c.what;
    EXPECT_EQ(visited, c.expected) << c.what;
    g_written = nullptr;
  }
}

TEST_F(TargetWrite, SetOnTargetGivesTheLastWritesResult) {
  WorldScope scope;
  BusyObject(scope.world);
  std::vector<int32_t> written;
  g_written = &written;
  Variable_SetBuiltinTable(&g_recordingSet);
  GameValue v = Value_Real(1);
  // Object 3 is written as 100010, then 100012. Refusing the first gives true and refusing the
  // second gives false, so an early failure neither stops the loop nor shows in the result.
  g_refuse = 100010;  // the first one fails, the last succeeds
  EXPECT_TRUE(Variable_SetOnTarget(3, kVar, -1, &v));
  g_refuse = 100012;  // the last one fails
  EXPECT_FALSE(Variable_SetOnTarget(3, kVar, -1, &v));
  g_written = nullptr;
}

TEST_F(TargetWrite, UserVariablesAreStoredOnEveryReachedInstance) {
  MemoryMark mark;
  {
    WorldScope scope;
    RoomOfFour(scope.world);
    GameValue s = Value_String("shared");
    EXPECT_TRUE(Variable_SetOnTarget(kTargetAll, kVar, 2, &s));
    Value_Free(&s);
    for (int32_t id : {100001, 100002, 100003, 100004}) {
      GameValue out{};
      Instance* inst = scope.world.FindInstance(id);
      inst->vars->GetVar(kVar, 2, &out);
      // Only the live pair received the text. The marked and deactivated instances still hold the
      // plain id that Make stored, and element 2 of that reads as empty text.
      bool written = id == 100003 || id == 100004;
      EXPECT_STREQ(out.Text(), written ? "shared" : "") << "instance " << id;
      Value_Free(&out);
    }
    // A built-in id with no table behind it is refused.
    GameValue v = Value_Real(1);
    EXPECT_FALSE(Variable_SetOnTarget(100003, 5, -1, &v));
  }
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

TEST_F(TargetWrite, InstanceWithoutListAcceptsAndDropsUserWrites) {
  Variable_SetSlotCount(2);
  WorldScope scope;
  Instance* inst = Make(scope.world, 100001, 1);
  GameValue v = Value_Real(4);
  EXPECT_TRUE(Variable_SetOnTarget(100001, kVar, -1, &v));
  // The write reports success, yet no list is created for it, so the value is simply dropped.
  EXPECT_EQ(inst->vars, nullptr);
}

TEST_F(TargetWrite, SlotWritesFollowTheWriteRule) {
  Variable_SetSlotCount(4);
  MemoryMark mark;
  for (const auto& c : kWriteCases) {
    {
      WorldScope scope;
      c.build(scope.world);
      GameValue v = Value_String("slot");
      // Slot 2 is free, since Make uses slot 1 for the id, and index 3 turns the slot into an
      // array on each instance that is reached.
      EXPECT_EQ(Variable_SetSlot(c.target, 2, 3, &v), c.result) << c.what;
      Value_Free(&v);
      std::vector<int32_t> written;
      // The range covers all the ids used by the write scenes. Scanning it finds written instances
      // in ascending order, so the expected ids are sorted first; the order of writing is checked
      // in WriteRuleOrderAndResults.
      for (int32_t id = 100000; id < 100100; ++id) {
        Instance* inst = scope.world.FindInstance(id);
        if (!inst) continue;
        GameValue out{};
        // The array test comes first so that an element is fetched only from a slot that was
        // turned into an array.
        if (inst->slots.Peek(2)->IsArray() && Value_GetElement(&out, inst->slots.Cell(2), 3) &&
            std::string(out.Text()) == "slot") {
          written.push_back(id);
        }
        Value_Free(&out);
      }
      std::vector<int32_t> expected = c.expected;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(written, expected) << c.what;
    }
    EXPECT_TRUE(mark.Same()) << c.what << ": " << mark.Describe();
  }
}

TEST_F(TargetWrite, SlotWritesOutsideTheArrayOrWithoutSlotsAreSkipped) {
  WorldScope scope;
  // Created while the slot count is still 0; raising it on the next line affects only instances
  // made later, so the room holds one of each kind.
  Make(scope.world, 100001, 1);  // made with a variable list, no slots
  Variable_SetSlotCount(4);
  Instance* with_slots = Make(scope.world, 100002, 1);
  GameValue v = Value_Real(6);
  EXPECT_TRUE(Variable_SetSlot(kTargetAll, 0, -1, &v));
  EXPECT_EQ(with_slots->slots.Peek(0)->Real(), 6);
  EXPECT_TRUE(Variable_SetSlot(kTargetAll, 4, -1, &v));
  EXPECT_TRUE(Variable_SetSlot(kTargetAll, -1, -1, &v));
  for (int32_t i = 0; i < 4; ++i) {
    // Slot 0 has the 6, slot 1 the id from Make, and the rest are still 0, so the writes to 4 and
    // -1 did not land in a neighbouring slot.
    EXPECT_EQ(with_slots->slots.Peek(i)->Real(), i == 0 ? 6 : i == 1 ? 100002 : 0) << "slot " << i;
  }
}

TEST(TargetWorld, EmptyWorldReachesNothing) {
  // With no world at all, reads miss for every kind of target tried here and leave the output
  // alone.
  Services_SetWorld(nullptr);
  GameValue out = Value_Real(kUntouched);
  EXPECT_FALSE(Variable_GetOnTarget(kTargetAll, kVar, -1, &out));
  EXPECT_FALSE(Variable_GetOnTarget(100001, kVar, -1, &out));
  EXPECT_FALSE(Variable_GetOnTarget(3, kVar, -1, &out));
  GameValue v = Value_Real(1);
  // An absent world behaves like an empty room: there is nobody to write to, and that is reported
  // as success.
  EXPECT_TRUE(Variable_SetOnTarget(kTargetAll, kVar, -1, &v));
  EXPECT_TRUE(Variable_SetSlot(3, 0, -1, &v));
}

}  // namespace
