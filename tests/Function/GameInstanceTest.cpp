// Instance built-ins in a live room.
#include "GameApiWorld.h"

namespace {

using gameapitest::GameWorld;

// Built-ins are called by name through Call, and a few F_ functions directly, against instances in
// room 0. The checks cover the returned id or number, the reported error, and the handlers traced.
// Literal ids such as 100101 rely on a test's first instance getting that number and later ones
// counting up from it.
class GameInstance : public GameWorld {};

TEST_F(GameInstance, CreateRunsTheCreateEventBeforeItReturns) {
  int32_t seen_in_create = 0;
  // Handler 0 is objBase's create event. The hook stores the id it sees, so a match with the
  // result shows the instance had its id before the event ran.
  eventtest::Actions()[0] = [&](Instance* self, Instance*) { seen_in_create = self->id; };
  const auto r = Call("instance_create", nullptr, {R(10), R(20), R(0.9)});
  EXPECT_EQ(r.real, 100101) << "the object is truncated: 0.9 names object 0";
  EXPECT_EQ(seen_in_create, 100101);
  Instance* inst = Instance_Find(100101);
  ASSERT_NE(inst, nullptr);
  EXPECT_FLOAT_EQ(inst->x, 10);
  EXPECT_FLOAT_EQ(inst->y, 20);
  // The direct function takes x, y and object in the same order, and the next id follows on from
  // the first.
  EXPECT_EQ(F_InstanceCreate(0, 0, 3), 100102);
}

TEST_F(GameInstance, CreateFailures) {
  struct Case {
    const char* name;
    std::vector<GameValue> args;
    const char* message;
  };
  std::vector<Case> cases;
  // The type error stops the call before anything is made; the second case has valid types and
  // fails on the object lookup instead.
  cases.push_back({"string y", {R(1), S("2"), R(0)}, "instance_create( ) error: Illegal type"});
  cases.push_back({"missing object", {R(1), R(2), R(42)}, "Creating instance for non-existing object: 42"});
  // Taken by non-const reference because the arguments are moved out; each case is used once.
  for (Case& c : cases) {
    const auto r = Call("instance_create", nullptr, std::move(c.args));
    EXPECT_EQ(r.real, -1) << c.name;
    EXPECT_TRUE(r.error) << c.name;
    EXPECT_NE(r.report.find(c.message), std::string::npos) << c.name << ": " << r.report;
  }
  EXPECT_EQ(F_InstanceCreate(0, 0, 42), -1);
  EXPECT_EQ(Room_Current()->active.count, 0) << "no instance made";
}

TEST_F(GameInstance, FindWalksLiveInstancesOnly) {
  Instance* first = Command_CreateInstance(0, 0, 0);
  Instance* second = Command_CreateInstance(1, 0, 0);
  Instance* third = Command_CreateInstance(3, 0, 0);
  // A marked instance stays in the list, so the search must skip it without counting it: n 0 gives
  // second, not first.
  first->marked = 1;
  struct Case {
    const char* name;
    double target, n;
    double expect;
  } cases[] = {
      {"all, first live", -3, 0, static_cast<double>(second->id)},
      {"all, second live", -3, 1, static_cast<double>(third->id)},
      {"all, past the end", -3, 2, -4},
      {"object with child", 0, 0, static_cast<double>(second->id)},
      {"object, negative n", 0, -1, -4},
      {"id, n 0", static_cast<double>(third->id), 0, static_cast<double>(third->id)},
      {"id, n 1", static_cast<double>(third->id), 1, -4},
      {"marked id", static_cast<double>(first->id), 0, -4},
      {"self", -1, 0, -4},
      {"truncated n", -3, 0.9, static_cast<double>(second->id)},
  };
  // Third is passed as self, yet target -1 finds nothing: instance_find does not resolve self,
  // unlike instance_exists below.
  for (const Case& c : cases) EXPECT_EQ(Call("instance_find", third, {R(c.target), R(c.n)}).real, c.expect) << c.name;
}

TEST_F(GameInstance, ExistsAndNumber) {
  Instance* base = Command_CreateInstance(0, 0, 0);
  Instance* grand = Command_CreateInstance(2, 0, 0);
  struct Case {
    const char* name;
    double target;
    bool exists;
  } cases[] = {{"all", -3, true},  {"self", -1, true},   {"noone", -4, false}, {"-7", -7, false},
               {"base", 0, true},  {"grand via parent", 1, true}, {"plain", 3, false},
               {"id", static_cast<double>(grand->id), true}, {"missing id", 123456, false}, {"no object", 50, false}};
  for (const Case& c : cases)
    EXPECT_EQ(Call("instance_exists", base, {R(c.target)}).real, c.exists ? 1 : 0) << c.name;
  EXPECT_EQ(Call("instance_number", base, {R(0)}).real, 2);
  EXPECT_EQ(Call("instance_number", base, {R(-1)}).real, 1);
  Call("instance_destroy", base, {});
  EXPECT_EQ(Call("instance_exists", base, {R(-1)}).real, 0) << "a self that destroyed itself";
  EXPECT_EQ(Call("instance_number", base, {R(-1)}).real, 0);
  // The count of object 0 drops from 2 to 1 with no EndPhase between: grand, a descendant, is the
  // one left.
  EXPECT_EQ(Call("instance_number", base, {R(0)}).real, 1);
  EXPECT_TRUE(F_InstanceExists(base, base, 2));
  EXPECT_EQ(F_InstanceNumberSelf(base, base, -3), 1);
}

TEST_F(GameInstance, NearestAndFurthest) {
  Instance* self = Command_CreateInstance(3, 0, 0);
  Instance* a = Command_CreateInstance(0, 30, 40);
  // Both lie 50 pixels from the origin (900 + 1600 = 2500), so the nearest search must keep the
  // first one met on a tie.
  Instance* b = Command_CreateInstance(0, 40, 30);  // as near as a, met later
  Command_CreateInstance(0, 300, 0);
  EXPECT_EQ(Call("instance_nearest", self, {R(0), R(0), R(0)}).real, a->id);
  // 100104 is the fourth instance made, the one at x 300; its pointer was not kept, so the id is
  // written out.
  EXPECT_EQ(Call("instance_furthest", self, {R(0), R(0), R(-3)}).real, 100104);
  EXPECT_EQ(Call("instance_nearest", self, {R(0), R(0), R(a->id)}).real, -4) << "an id is not searched";
  // Exactly 10000 pixels away is already too far, so the limit is exclusive. The third instance
  // moves to 20000 so that no candidate is left in range.
  a->SetPosition(10000, 0);
  b->SetPosition(0, 10000);
  Instance_Find(100104)->SetPosition(20000, 0);
  EXPECT_EQ(Call("instance_nearest", self, {R(0), R(0), R(0)}).real, -4) << "10000 pixels or more away";
}

TEST_F(GameInstance, ObjectTargetsCompareDistancesInSinglePrecision) {
  Instance* a = Command_CreateInstance(0, 3000, 0);
  // The squares are 9000000 and about 9000000.00006. Singles of that size are 1 apart, so both
  // become 9000000 and the first met, a, stays furthest; in double b wins.
  Instance* b = Command_CreateInstance(0, 3000, 0.0078125f);  // 9e6 + 6e-5: the same single
  EXPECT_EQ(Call("instance_furthest", a, {R(0), R(0), R(0)}).real, a->id) << "a tie in single precision";
  EXPECT_EQ(Call("instance_furthest", a, {R(0), R(0), R(-3)}).real, b->id) << "the room compares in double";
}

TEST_F(GameInstance, CopyWithoutEventsKeepsStateButNotTheId) {
  Instance* self = Command_CreateInstance(3, 12, 34);
  self->SetSpeed(0);
  self->SetHSpeed(3);
  self->alarm[2] = 7;
  // Drops anything traced while self was made, so the empty trace below speaks for the copy alone.
  eventtest::Trace().clear();
  // The perform argument is a real read as a flag: 0.4 counts as false here, while 0.5 below
  // counts as true.
  const auto r = Call("instance_copy", self, {R(0.4)});
  ASSERT_NE(r.real, self->id);
  Instance* copy = Instance_Find(static_cast<int32_t>(r.real));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(eventtest::Trace().empty()) << "no create event without perform";
  EXPECT_FLOAT_EQ(copy->x, 12);
  EXPECT_FLOAT_EQ(copy->hspeed, 3);
  EXPECT_EQ(copy->alarm[2], 7);
  EXPECT_EQ(Call("instance_number", self, {R(3)}).real, 2);
  const auto r2 = Call("instance_copy", self, {R(0.5)});
  // Handler 2 is objPlain's create event. It runs once, with the copy as both self and other, not
  // the instance it was copied from.
  EXPECT_EQ(Joined(Short()), "h2 self=" + std::to_string(static_cast<int32_t>(r2.real)) + " other=" +
                                 std::to_string(static_cast<int32_t>(r2.real)) + "\n");
}

TEST_F(GameInstance, PositionMeetingTestsSelfButInstancePositionDoesNot) {
  Instance* self = Command_CreateInstance(3, 0, 0);  // 16 x 16
  // The point 5,5 is inside self's box. position_meeting resolves -1 to self; instance_position
  // does not, though with -3 it still finds self among all instances.
  EXPECT_EQ(Call("position_meeting", self, {R(5), R(5), R(-1)}).real, 1);
  EXPECT_EQ(Call("instance_position", self, {R(5), R(5), R(-1)}).real, -4);
  EXPECT_EQ(Call("instance_position", self, {R(5), R(5), R(-3)}).real, self->id);
  EXPECT_EQ(Call("position_empty", self, {R(5), R(5)}).real, 0);
  EXPECT_EQ(Call("position_empty", self, {R(50), R(5)}).real, 1);
  Instance* wall = Command_CreateInstance(0, 20, 0);
  // Self is tried at x 10, where its box 10..25 overlaps the wall's 20..35; at its real place,
  // 0..15, they do not touch.
  EXPECT_EQ(Call("instance_place", self, {R(10), R(0), R(-3)}).real, wall->id);
  EXPECT_EQ(Call("instance_place", self, {R(10), R(0), R(self->id)}).real, -4) << "never self";
  EXPECT_FLOAT_EQ(self->x, 0) << "self goes back";
}

TEST_F(GameInstance, ChangeAndSprite) {
  Instance* self = Command_CreateInstance(3, 0, 0);
  eventtest::Trace().clear();
  Call("instance_change", self, {R(0), R(1)});
  EXPECT_EQ(self->object_index, 0);
  // With the second argument 1, the old object's destroy event (h3) runs before the new object's
  // create event (h0), both on the same instance, which keeps its id.
  EXPECT_EQ(Joined(Short()), "h3 self=100101 other=100101\nh0 self=100101 other=100101\n");
  const auto r = Call("instance_change", self, {R(77), R(0)});
  EXPECT_NE(r.report.find("Asking to change into non-existing object: 77"), std::string::npos);
  const auto s = Call("instance_sprite", self, {R(9)});
  EXPECT_NE(s.report.find("Setting instance to non-existing sprite: 9"), std::string::npos);
}

}  // namespace
