/*
 * Runs with-statements over a hand-built world and checks which instances become self, in what
 * order, and what other is meanwhile. Init collects the targets through the world service and sets
 * self and other for the first pass, Next moves self on, and Free puts both back. Free must follow
 * Init even when there was no pass. The fixture's RunWith drives this sequence and records the id
 * pairs that most tests compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/NativeCode.h"
#include "Code/WithIterator.h"
#include "Run/Instance.h"
#include "Services/World.h"

namespace {

// A small world: a room list, per-object lists and the changed list.
class WithWorld : public NullWorldService {
 public:
  std::vector<Instance*> room;
  std::vector<std::vector<Instance*>> objects;  // by object index
  std::vector<Instance*> changed;

  // Looks in the room list alone and ignores the marked and deactivated fields, so leaving such
  // instances out is up to the iterator.
  Instance* FindInstance(int32_t id) override {
    for (Instance* i : room)
      if (i->id == id) return i;
    return nullptr;
  }
  void VisitRoomInstances(InstanceVisitor visit) override { Walk(room, visit); }
  // An index outside the lists visits nothing, which is how object 57 ends up with no passes.
  void VisitObjectInstances(int32_t object_index, InstanceVisitor visit) override {
    if (object_index >= 0 && object_index < static_cast<int32_t>(objects.size()))
      Walk(objects[object_index], visit);
  }
  void VisitChangedInstances(InstanceVisitor visit) override { Walk(changed, visit); }
  void VisitActivationInstances(InstanceVisitor) override {}

 private:
  // A visitor ends the walk early by returning false.
  static void Walk(const std::vector<Instance*>& list, InstanceVisitor visit) {
    for (Instance* i : list)
      if (!visit(i)) return;
  }
};

void SetUpInstance(Instance& inst, int32_t id, int32_t object_index) {
  inst.id = id;
  inst.object_index = object_index;
}

class WithIteratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpInstance(a, 100001, 0);
    SetUpInstance(b, 100002, 0);
    SetUpInstance(c, 100003, 0);
    SetUpInstance(runner, 100010, 1);
    SetUpInstance(caller_other, 100011, 1);
    // Object 0 owns a, b and c, object 1 owns the two callers, and object 2 stays empty for tests
    // that fill it. The lists hold pointers to fixture members, which live as long as the test.
    world.objects.resize(3);
    world.objects[0] = {&a, &b, &c};
    world.objects[1] = {&runner, &caller_other};
    world.room = {&a, &b, &c, &runner, &caller_other};
    Services_SetWorld(&world);
  }
  // The world is a member of the fixture, so the service must let go of it before the fixture is
  // destroyed.
  void TearDown() override { Services_SetWorld(nullptr); }

  // Runs a compiled with-statement over `target` and records, per pass, self's id
  // and other's id; checks that self and other come back.
  std::vector<std::pair<int32_t, int32_t>> RunWith(int32_t target, int32_t* count = nullptr) {
    Instance* self = &runner;
    Instance* other = &caller_other;
    std::vector<std::pair<int32_t, int32_t>> passes;
    WithIterator it;
    // Returns the number of passes. If that is positive, self is already the first target, so the
    // loop tests at its end.
    const int32_t n = WithIterator_Init(&it, &self, &other, target);
    if (count) *count = n;
    if (n > 0) {
      do {
        passes.emplace_back(self->id, other->id);
      } while (WithIterator_Next(&it, &self));
    } else {
      // Without a pass, Init itself must leave both pointers alone, even before Free runs.
      EXPECT_EQ(self, &runner) << "target " << target;
      EXPECT_EQ(other, &caller_other) << "target " << target;
    }
    // Called on both paths. It restores self and other and clears the list pointer.
    WithIterator_Free(&it, &self, &other);
    EXPECT_EQ(self, &runner) << "target " << target;
    EXPECT_EQ(other, &caller_other) << "target " << target;
    EXPECT_EQ(it.list, nullptr);
    return passes;
  }

  WithWorld world;
  Instance a, b, c, runner, caller_other;
};

using Passes = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(WithIteratorTest, ObjectVisitsItsInstancesInReverseListOrder) {
  int32_t count = 0;
  // The list a, b, c is walked from its end. The instance that ran the statement, 100010, is other
  // in each pass.
  EXPECT_EQ(RunWith(0, &count), (Passes{{100003, 100010}, {100002, 100010}, {100001, 100010}}));
  EXPECT_EQ(count, 3);
}

TEST_F(WithIteratorTest, MarkedAndDeactivatedInstancesAreSkipped) {
  b.marked = 1;
  EXPECT_EQ(RunWith(0), (Passes{{100003, 100010}, {100001, 100010}}));
  // b is still marked from the step above, so only a remains.
  c.deactivated = 1;
  EXPECT_EQ(RunWith(0), (Passes{{100001, 100010}}));
}

TEST_F(WithIteratorTest, ObjectWhoseOnlyInstanceIsMarkedRunsNoPass) {
  Instance only;
  SetUpInstance(only, 100020, 2);
  only.marked = 1;
  // The list isn't empty, but filtering leaves nothing, so the count is 0 and no pass runs.
  world.objects[2] = {&only};
  int32_t count = -9;
  EXPECT_TRUE(RunWith(2, &count).empty());
  EXPECT_EQ(count, 0);
}

TEST_F(WithIteratorTest, ChangedInstancesOfTheObjectFollowItsList) {
  Instance moved;
  SetUpInstance(moved, 100030, 0);
  Instance elsewhere;
  SetUpInstance(elsewhere, 100031, 2);
  // moved belongs to object 0 and is appended after c, which makes it the first one visited.
  // elsewhere belongs to object 2 and is left out.
  world.changed = {&moved, &elsewhere};
  // List order a, b, c, moved: visited backwards.
  EXPECT_EQ(RunWith(0), (Passes{{100030, 100010}, {100003, 100010}, {100002, 100010},
                                {100001, 100010}}));
}

TEST_F(WithIteratorTest, AllVisitsTheLiveRoomInstances) {
  // The room list backwards, without a. The runner is in the room too, so it gets a pass with
  // itself as other.
  a.marked = 1;
  EXPECT_EQ(RunWith(TARGET_ALL), (Passes{{100011, 100010}, {100010, 100010}, {100003, 100010},
                                         {100002, 100010}}));
}

TEST_F(WithIteratorTest, SinglePassTargets) {
  struct Case {
    const char* what;
    int32_t target;
    Passes expected;
  } cases[] = {
      {"self", TARGET_SELF, {{100010, 100010}}},
      {"unqualified", TARGET_UNQUALIFIED, {{100010, 100010}}},
      {"other", TARGET_OTHER, {{100011, 100010}}},
      {"instance id", 100002, {{100002, 100010}}},
  };
  // For the other target the two change places: self becomes 100011 and other becomes the runner,
  // 100010.
  for (const Case& k : cases) {
    int32_t count = 0;
    EXPECT_EQ(RunWith(k.target, &count), k.expected) << k.what;
    EXPECT_EQ(count, 1) << k.what;
  }
}

TEST_F(WithIteratorTest, TargetsWithoutPasses) {
  // b is still found by its id, so its count of 0 comes from the iterator's own check. noone,
  // global and local give -1 instead of 0; neither runs a pass, which is why callers test for a
  // count above 0.
  b.deactivated = 1;
  struct Case {
    const char* what;
    int32_t target;
    int32_t count;
  } cases[] = {
      {"noone", TARGET_NOONE, -1},       {"global", TARGET_GLOBAL, -1},
      {"local", TARGET_LOCAL, -1},       {"other negative", -8, 0},
      {"missing instance", 100999, 0},   {"deactivated instance", 100002, 0},
      {"missing object", 57, 0},
  };
  for (const Case& k : cases) {
    int32_t count = 99;
    EXPECT_TRUE(RunWith(k.target, &count).empty()) << k.what;
    EXPECT_EQ(count, k.count) << k.what;
  }
}

TEST_F(WithIteratorTest, NestedWithsRestoreWhatEachSaved) {
  Instance* self = &runner;
  Instance* other = &caller_other;
  std::vector<std::string> seen;
  WithIterator outer;
  if (WithIterator_Init(&outer, &self, &other, 1) > 0) {
    do {
      Instance* outer_self = self;
      Instance* outer_other = other;
      // Holds its own saved pair. It must be freed before the outer Next, so that other is the
      // outer one again.
      WithIterator inner;
      if (WithIterator_Init(&inner, &self, &other, TARGET_OTHER) > 0) {
        do {
          // In the first outer pass self is 100011 and other 100010, so the inner statement over
          // other sees 100010/100011. In the second both are 100010, which gives 100010/100010.
          seen.push_back(std::to_string(self->id) + "/" + std::to_string(other->id));
        } while (WithIterator_Next(&inner, &self));
      }
      WithIterator_Free(&inner, &self, &other);
      EXPECT_EQ(self, outer_self);
      EXPECT_EQ(other, outer_other);
    } while (WithIterator_Next(&outer, &self));
  }
  WithIterator_Free(&outer, &self, &other);
  EXPECT_EQ(self, &runner);
  EXPECT_EQ(other, &caller_other);
  // Outer visits 100011 then 100010, each time with other = the runner.
  EXPECT_EQ(seen, (std::vector<std::string>{"100010/100011", "100010/100010"}));
}

TEST_F(WithIteratorTest, NextAfterTheEndStaysDone) {
  Instance* self = &runner;
  Instance* other = &caller_other;
  WithIterator it;
  ASSERT_EQ(WithIterator_Init(&it, &self, &other, TARGET_SELF), 1);
  EXPECT_FALSE(WithIterator_Next(&it, &self));
  EXPECT_FALSE(WithIterator_Next(&it, &self));
  WithIterator_Free(&it, &self, &other);
  // An iterator that never went through Init also reports that it is done.
  WithIterator none;
  EXPECT_FALSE(WithIterator_Next(&none, &self));
}

}  // namespace
