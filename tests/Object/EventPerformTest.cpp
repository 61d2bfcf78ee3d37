// The per-event-kind object lists, the object's instance lists, and performing
// an event: the parent chain, the current event, nesting and room changes.
#include <gtest/gtest.h>

#include "EventTestWorld.h"

namespace {

// 0 P: step 0 (h1), alarm 0 (h2), other 10 (h9); 1 C child of P; 2 U unrelated:
// keyboard 65 (h3) and 200 (h4); 3 A: collision with B (h5); 4 B: collision
// with A (h6); 5 D child of B; 6 Q child of C: create (h7).
const char* kWorld = R"({"OBJT": [
  {"name": "P", "events": {"step": [{"sub": 0, "code": 1}], "alarm": [{"sub": 0, "code": 2}],
                           "other": [{"sub": 10, "code": 9}]}},
  {"name": "C", "parent": 0},
  {"name": "U", "events": {"keyboard": [{"sub": 65, "code": 3}, {"sub": 200, "code": 4}]}},
  {"name": "A", "events": {"collision": [{"sub": 4, "code": 5}]}},
  {"name": "B", "events": {"collision": [{"sub": 3, "code": 6}]}},
  {"name": "D", "parent": 4},
  {"name": "Q", "parent": 1, "events": {"create": [{"sub": 0, "code": 7}]}}
]})";

// Each test starts from the same seven objects, indices 0 to 6, so object numbers in the test
// bodies refer to their positions in kWorld.
class EventPerformTest : public eventtest::EventWorld {
 protected:
  void SetUp() override {
    // The base SetUp has to come first: it installs the handler table and the loaders that Load
    // relies on.
    EventWorld::SetUp();
    Load(kWorld);
  }
};

TEST_F(EventPerformTest, ListsCountInheritedHandlers) {
  struct Case {
    const char* name;
    int kind, sub;
    std::vector<int32_t> objects;
  } cases[] = {
      {"step 0 of the parent serves its descendants", EV_STEP, 0, {0, 1, 6}},
      {"alarm 0 likewise", EV_ALARM, 0, {0, 1, 6}},
      {"alarm 1 is built but empty", EV_ALARM, 1, {}},
      {"keyboard 65", EV_KEYBOARD, 65, {2}},
      {"keyboard above 128 is never listed", EV_KEYBOARD, 200, {}},
      {"collision kinds use the pair list", EV_COLLISION, 4, {}},
      {"create", EV_CREATE, 0, {6}},
      {"user event 0", EV_OTHER, 10, {0, 1, 6}},
      {"out of range", 12, 0, {}},
  };
  // Vectors compare element by element, so the lists must also come out in ascending object order.
  for (const Case& c : cases) EXPECT_EQ(ObjectLists_Get(c.kind, c.sub), c.objects) << c.name;
  // A and B handle each other: stored once; A's handler for B also serves B's child D.
  const std::vector<std::pair<int32_t, int32_t>> pairs = {{3, 4}, {3, 5}};
  // B's handler for A, inherited by D, describes the same two meetings from the other side, so
  // (4,3) and (5,3) do not appear next to (3,4) and (3,5).
  EXPECT_EQ(ObjectLists_CollisionPairs(), pairs);
}

// An object's instances holds only its own, while all_instances also holds those of its
// descendants. With one Q and one C, object 1 has 1 and 2, and object 0 has 0 and 2.
TEST_F(EventPerformTest, InstanceListsFollowTheParentPointers) {
  Instance* q = Make(6);
  Instance* c = Make(1);
  EXPECT_EQ(Object_Data(6)->instances.count, 1);
  EXPECT_EQ(Object_Data(1)->instances.count, 1);
  EXPECT_EQ(Object_Data(1)->all_instances.count, 2);
  EXPECT_EQ(Object_Data(0)->all_instances.count, 2);
  EXPECT_EQ(Object_Data(0)->instances.count, 0);
  // Removal has to unhook q from the ancestors' all_instances too, which leaves c as the only
  // entry under P.
  Object_Data(6)->RemoveInstance(q);
  EXPECT_EQ(Object_Data(0)->all_instances.count, 1);
  EXPECT_EQ(Object_Data(0)->all_instances.head->value, c);
  // Puts q back in its lists before the fixture deletes it.
  Object_Data(6)->AddInstance(q);
}

TEST_F(EventPerformTest, ParentHandlerRunsWithTheParentAsEventObject) {
  Instance* c = Make(1);
  Instance* other = Make(2);
  ErrorEventContext& ctx = Error_EventContext();
  // These values stand for an enclosing event; the call below must put them back when it ends.
  ctx.event_kind = 8;
  ctx.event_number = 64;
  ctx.object_index = 42;
  Event_Perform(c, other, 1, EV_STEP, 0);
  ASSERT_EQ(eventtest::Trace().size(), 1u);
  // The handler sees obj=0, the object that owns the code, although the event was raised for
  // object 1.
  EXPECT_EQ(eventtest::Trace()[0], "h1 self=" + std::to_string(c->id) + " other=" + std::to_string(other->id) +
                                       " ev=3,0 obj=0");
  EXPECT_EQ(ctx.event_kind, 8);
  EXPECT_EQ(ctx.event_number, 64);
  EXPECT_EQ(ctx.object_index, 42);
  EXPECT_EQ(Event_PerformDepth(), 0);
}

TEST_F(EventPerformTest, CollisionHandlerServesTheOtherObjectsDescendants) {
  Instance* a = Make(3);
  Instance* d = Make(5);
  // A has no handler for object 5, only for 4. The search goes up D's parents to find h5, yet the
  // event number reported stays 5.
  Event_Perform(a, d, 3, EV_COLLISION, 5);
  ASSERT_EQ(eventtest::Trace().size(), 1u);
  EXPECT_NE(eventtest::Trace()[0].find("h5 "), std::string::npos);
  EXPECT_NE(eventtest::Trace()[0].find("ev=4,5 obj=3"), std::string::npos);
}

TEST_F(EventPerformTest, NothingWithoutAHandlerOrObject) {
  Instance* u = Make(2);
  // Four ways to run nothing: no handler for the event, an index past the last object, a negative
  // index and a null instance.
  Event_Perform(u, u, 2, EV_STEP, 0);
  Event_Perform(u, u, 99, EV_STEP, 0);
  Event_Perform(u, u, -1, EV_STEP, 0);
  Event_PerformOnInstance(nullptr, u, EV_KEYBOARD, 65);
  EXPECT_TRUE(eventtest::Trace().empty());
}

TEST_F(EventPerformTest, NestingStopsAtThirtyTwoWithTheAbortingError) {
  Instance* p = Make(0);
  // Handler 9 raises its own event again, so only the depth limit ends the chain: 32 calls run and
  // the next is refused.
  eventtest::Actions()[9] = [](Instance* self, Instance* other) {
    Event_Perform(self, other, self->object_index, EV_OTHER, 10);
  };
  Event_Perform(p, p, 0, EV_OTHER, 10);
  EXPECT_EQ(eventtest::Trace().size(), 32u);
  const std::string text =
      "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting";
  EXPECT_NE(log_.find(text), std::string::npos) << log_;
  // The first and last match coincide, so the message is logged once and not again at each level
  // as the calls unwind.
  EXPECT_EQ(log_.find(text), log_.rfind(text));
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_ABORT);
  EXPECT_EQ(Event_PerformDepth(), 0);
}

// Make raises no create event itself, so the trace holds just what the explicit calls below run.
TEST_F(EventPerformTest, PendingRoomChangeLetsOnlyAPersistentCreateRun) {
  Instance* plain = Make(6);
  Instance* kept = Make(6);
  kept->persistent = 1;
  Run_Flags().new_room = 3;
  Event_Perform(plain, plain, 6, EV_CREATE, 0);
  Event_Perform(kept, kept, 6, EV_STEP, 0);
  Event_Perform(kept, kept, 6, EV_CREATE, 0);
  ASSERT_EQ(eventtest::Trace().size(), 1u);
  // rfind from position 0 is a prefix test, and the space after the id stops a longer id from
  // matching.
  EXPECT_EQ(eventtest::Trace()[0].rfind("h7 self=" + std::to_string(kept->id) + " ", 0), 0u);
  eventtest::Trace().clear();
  Event_PerformAll(EV_STEP, 0);
  EXPECT_TRUE(eventtest::Trace().empty());
}

TEST_F(EventPerformTest, PerformAllPassesOverDestroyedAndDeactivated) {
  Instance* a = Make(0);
  Instance* b = Make(1);
  Instance* c = Make(0);
  // One instance is marked and the other deactivated, and both would otherwise be served by P's
  // step handler.
  b->marked = 1;
  c->deactivated = 1;
  Event_PerformAll(EV_STEP, 0);
  ASSERT_EQ(eventtest::Trace().size(), 1u);
  EXPECT_EQ(eventtest::Trace()[0].find("h1 self=" + std::to_string(a->id) + " other=" + std::to_string(a->id)), 0u);
}

TEST_F(EventPerformTest, AddAndDeleteObjects) {
  // Objects 0 to 6 exist, so the new one takes index 7, which also ends its default name.
  EXPECT_EQ(Object_Add(), 7);
  EXPECT_STREQ(Object_GetName(7), "__newobject7");
  EXPECT_EQ(Object_Count(), 8);
  // Deleting an object that still has instances and children leaves neither
  // pointing at the freed record.
  Instance* b = Make(4);
  EXPECT_TRUE(Object_Delete(4));
  EXPECT_FALSE(Object_Exists(4));
  EXPECT_EQ(b->object, nullptr);
  EXPECT_EQ(Object_Data(5)->parent, nullptr);
  // D has lost its parent, so listing a new instance must stop at D itself.
  Instance* d = Make(5);
  EXPECT_EQ(Object_Data(5)->instances.count, 1);
  // Deleting an index that is already gone still returns true.
  EXPECT_TRUE(Object_Delete(4));
  (void)d;
}

TEST_F(EventPerformTest, DeletingTheObjectAnInstanceIsLeavingIsSafe) {
  Instance* inst = Make(4);
  inst->ChangeObject(5);
  // After ChangeObject, pending_object holds the record being left (4), not the new one, so
  // deleting object 4 must clear it before the change is applied.
  ASSERT_EQ(inst->pending_object, Object_Data(4));
  EXPECT_TRUE(Object_Delete(4));
  EXPECT_EQ(inst->pending_object, nullptr);
  inst->ApplyObjectChange();
  EXPECT_EQ(inst->object, Object_Data(5));
  EXPECT_EQ(Object_Data(5)->instances.count, 1);
  // The object change left work queued for this instance; taking it out keeps both lists from
  // pointing at memory the fixture is about to free.
  InstancePending_Remove(Instance_ChangedList(), inst);
  InstancePending_Remove(Instance_DepthList(), inst);
}

}  // namespace
