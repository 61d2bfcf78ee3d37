// Activation and deactivation: the flag takes effect at once, the lists move
// when the phase ends.
#include "GameApiWorld.h"

namespace {

using gameapitest::GameWorld;

// Each test makes its instances directly, then runs a built-in through Call. The deactivated flag
// is checked straight after the call and the room's lists only after EndPhase, because a call
// changes the flag first and the lists later.
class GameActivation : public GameWorld {};

TEST_F(GameActivation, DeactivateAllNotMeLeavesOnlySelf) {
  Instance* self = Command_CreateInstance(3, 0, 0);
  Instance* a = Command_CreateInstance(0, 0, 0);
  Instance* b = Command_CreateInstance(1, 0, 0);
  Call("instance_deactivate_all", self, {R(1)});
  EXPECT_FALSE(self->deactivated);
  EXPECT_TRUE(a->deactivated && b->deactivated);
  // Object 0's instance is still in the active list here, so the 0 can only come from its flag.
  EXPECT_EQ(Call("instance_exists", self, {R(0)}).real, 0) << "at once, before the phase ends";
  EXPECT_EQ(Room_Current()->active.count, 3) << "still listed until the phase ends";
  EndPhase();
  EXPECT_EQ(Room_Current()->active.count, 1);
  EXPECT_EQ(Room_Current()->deactivated.count, 2);
}

TEST_F(GameActivation, ObjectTakesDescendantsAndReactivationCountsForExistsAtOnce) {
  Instance* self = Command_CreateInstance(3, 0, 0);
  Command_CreateInstance(0, 0, 0);
  Instance* grand = Command_CreateInstance(2, 0, 0);
  // Object 2 has parent 1 and that has parent 0, so the match must climb two levels to reach
  // grand.
  Call("instance_deactivate_object", self, {R(0)});
  EXPECT_TRUE(grand->deactivated) << "a grandchild of the target";
  EndPhase();
  Call("instance_activate_object", self, {R(2)});
  EXPECT_EQ(Call("instance_exists", self, {R(2)}).real, 1) << "the work list holds it";
  EXPECT_EQ(Call("instance_number", self, {R(2)}).real, 0) << "counted only after the phase";
  EndPhase();
  EXPECT_EQ(Call("instance_number", self, {R(2)}).real, 1);
}

TEST_F(GameActivation, MarkedInstancesAreNeverActivated) {
  Instance* self = Command_CreateInstance(3, 0, 0);
  Instance* a = Command_CreateInstance(0, 0, 0);
  Call("instance_deactivate_object", self, {R(a->id)});
  EndPhase();
  // Marked only once it is in the deactivated list, so both the activate-all and the by-id path
  // meet it and must pass over it.
  a->marked = 1;
  Call("instance_activate_all", self, {});
  Call("instance_activate_object", self, {R(a->id)});
  EXPECT_TRUE(a->deactivated);
}

TEST_F(GameActivation, Regions) {
  Instance* self = Command_CreateInstance(3, 200, 200);
  Instance* touching = Command_CreateInstance(0, -15, 50);  // box -15..0: one pixel in
  Instance* outside = Command_CreateInstance(0, -16, 50);   // box -16..-1
  Instance* inside = Command_CreateInstance(0, 50, 50);
  struct Case {
    const char* name;
    bool inside_flag;
    // The instances each call should deactivate. Self at 200,200 lies outside 0..100 and notme is
    // 0, so the outside case takes self too.
    std::vector<Instance*> deactivated;
  } cases[] = {{"inside", true, {touching, inside}}, {"outside", false, {outside, self}}};
  for (const Case& c : cases) {
    // No phase ends between the cases, so flags and pending list are reset by hand; otherwise the
    // first case's flags would still be set in the second.
    for (Instance* i : {self, touching, outside, inside}) i->deactivated = 0;
    Instance_ActivationList().clear();
    Call("instance_deactivate_region", self, {R(0), R(0), R(100), R(100), R(c.inside_flag), R(0)});
    for (Instance* i : {self, touching, outside, inside}) {
      const bool want = std::find(c.deactivated.begin(), c.deactivated.end(), i) != c.deactivated.end();
      EXPECT_EQ(i->deactivated != 0, want) << c.name << " instance " << i->id;
    }
  }
  // The region of the last call stays stored, here with the second case's false inside flag.
  const ActivationRegion& r = Activation_Region();
  EXPECT_FLOAT_EQ(r.right, 100);
  EXPECT_FALSE(r.inside);
}

TEST_F(GameActivation, RegionEdgesAndNotMe) {
  sprites_.count = 0;  // no sprites: instances are points
  Instance* self = Command_CreateInstance(3, 100, 100);
  Instance* edge = Command_CreateInstance(0, 100, 50);
  Instance* past = Command_CreateInstance(0, 100.5, 50);
  Call("instance_deactivate_region", self, {R(0), R(0), R(100), R(100), R(1), R(1)});
  EXPECT_TRUE(edge->deactivated) << "a point on the right edge is inside";
  EXPECT_FALSE(past->deactivated);
  EXPECT_FALSE(self->deactivated) << "notme keeps self active";
  EndPhase();
  // The third and fourth arguments are width and height: left 99 plus width 10 reaches 109, so the
  // point at x 100 is taken.
  Call("instance_activate_region", self, {R(99), R(0), R(10), R(100), R(1)});
  EXPECT_FALSE(edge->deactivated);
}

}  // namespace
