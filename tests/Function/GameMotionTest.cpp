// Motion and collision built-ins on self.
#include <cmath>

#include "Base/Random.h"
#include "GameApiWorld.h"
#include "Motion/MotionCommands.h"

namespace {

using gameapitest::GameWorld;

// Every test places a 16 x 16 instance of objPlain, calls a built-in on it and checks its
// position, speed or the result. Obstacles are instances of objBase, which is solid, so expected
// positions follow from the two boxes: one pixel column apart is free, sharing a column is a hit.
class GameMotion : public GameWorld {
 protected:
  Instance* Self(float x, float y) { return Command_CreateInstance(3, x, y); }
};

TEST_F(GameMotion, MoveWrap) {
  const int32_t w = Room_Current()->width;
  struct Case {
    const char* name;
    float x, margin;
    // A wrap shifts x by the room width plus twice the margin, and only strictly beyond the
    // margin: with margin 10, -10 stays and -11 becomes -11 + w + 20.
    float expect;
  } cases[] = {
      {"left of 0", -1, 0, static_cast<float>(w - 1)},
      {"at the width stays", static_cast<float>(w), 0, static_cast<float>(w)},
      {"half past", static_cast<float>(w) + 0.5f, 0, 0.5f},
      {"at -margin stays", -10, 10, -10},
      {"past -margin", -11, 10, static_cast<float>(w - 11 + 20)},
  };
  for (const Case& c : cases) {
    Instance* self = Self(c.x, 5);
    Call("move_wrap", self, {R(1), R(0), R(c.margin)});
    EXPECT_FLOAT_EQ(self->x, c.expect) << c.name;
    EXPECT_FLOAT_EQ(self->y, 5) << c.name;
  }
  // Now only the vertical flag is set, so y wraps by the room height and x must stay.
  Instance* v = Self(5, -1);
  Call("move_wrap", v, {R(0), R(1), R(0)});
  EXPECT_FLOAT_EQ(v->y, static_cast<float>(Room_Current()->height - 1));
  EXPECT_FLOAT_EQ(v->x, 5);
}

TEST_F(GameMotion, PlaceSnapped) {
  struct Case {
    double x, y, hsnap, vsnap;
    // Being 0.0005 off the grid still counts as snapped, 0.002 does not. A snap of 0 or less
    // leaves that axis unchecked, so y 7 passes with vsnap 0.
    bool snapped;
  } cases[] = {{32.0005, 7, 16, 0, true}, {32.002, 7, 16, 0, false}, {33, 48, 0, 16, true},
               {32, 47, 16, 16, false},   {5, 5, -1, -1, true}};
  for (const Case& c : cases) {
    Instance* self = Self(static_cast<float>(c.x), static_cast<float>(c.y));
    EXPECT_EQ(Call("place_snapped", self, {R(c.hsnap), R(c.vsnap)}).real, c.snapped ? 1 : 0) << c.x << "," << c.y;
  }
}

TEST_F(GameMotion, DistancesUseTheBoundingBox) {
  Instance* self = Self(0, 0);  // box 0..15
  struct Case {
    // The box edges are inclusive, so 15,15 is at distance 0. From 18,19 the gaps are 3 and 4,
    // which gives 5.
    double x, y, d;
  } cases[] = {{15, 15, 0}, {0, 7, 0}, {18, 19, 5}, {-3, 0, 3}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(Call("distance_to_point", self, {R(c.x), R(c.y)}).real, c.d) << c.x << "," << c.y;
  // 1000000 is the answer when no instance qualifies; self never counts as its own target.
  EXPECT_EQ(Call("distance_to_object", self, {R(-1)}).real, 1000000) << "self";
  EXPECT_EQ(Call("distance_to_object", self, {R(-3)}).real, 1000000) << "only self in the room";
  Instance* other = Command_CreateInstance(0, 46, 0);  // box 46..61
  EXPECT_FLOAT_EQ(static_cast<float>(Call("distance_to_object", self, {R(0)}).real), 31);
  EXPECT_FLOAT_EQ(static_cast<float>(Call("distance_to_object", self, {R(other->id)}).real), 31);
  // Target -2 is resolved through the other instance passed to Call: 46 - 15 = 31, as with the
  // object and the id.
  EXPECT_FLOAT_EQ(static_cast<float>(Call("distance_to_object", self, {R(-2)}, other).real), 31);
  other->marked = 1;
  EXPECT_EQ(Call("distance_to_object", self, {R(0)}).real, 1000000);
}

TEST_F(GameMotion, CollisionQueries) {
  Instance* self = Self(0, 0);
  Instance* wall = Command_CreateInstance(0, 40, 0);
  // The point lies on self, but -1 is not turned into self, so nothing matches.
  EXPECT_EQ(Call("collision_point", self, {R(5), R(5), R(-1), R(0), R(0)}).real, -4) << "-1 is passed on unchanged";
  EXPECT_EQ(Call("collision_point", self, {R(45), R(5), R(-3), R(0), R(0)}).real, wall->id);
  // The rectangle covers both self and the wall; the last argument, notme, leaves only the wall.
  EXPECT_EQ(Call("collision_rectangle", self, {R(0), R(0), R(50), R(5), R(-3), R(0), R(1)}).real, wall->id);
  EXPECT_EQ(Call("collision_line", self, {R(0), R(5), R(100), R(5), R(0), R(0), R(1)}).real, wall->id);
  EXPECT_EQ(Call("collision_circle", self, {R(47), R(7), R(0), R(0), R(0), R(0)}).real, wall->id)
      << "radius 0: the point's own box";
  EXPECT_EQ(Call("collision_circle", self, {R(30), R(7), R(0), R(0), R(0), R(0)}).real, -4);
  EXPECT_EQ(Call("collision_ellipse", self, {R(0), R(0), R(15), R(15), R(self->id), R(0), R(1)}).real, -4)
      << "notme with self's id";
}

TEST_F(GameMotion, ContactOutsideAndBounce) {
  Instance* self = Self(0, 0);
  Command_CreateInstance(0, 40, 0);  // solid, box 40..55
  // A maximum distance of 0 does not mean no movement: self travels the whole 24 pixels, until its
  // box 24..39 touches the wall at 40.
  Call("move_contact_solid", self, {R(0), R(0)});
  EXPECT_FLOAT_EQ(self->x, 24) << "next to the wall";
  Call("move_contact_solid", self, {R(0), R(0)});
  EXPECT_FLOAT_EQ(self->x, 24) << "already in contact";
  // At 30 the box 30..45 overlaps the wall, the blocked start the next calls need.
  self->SetPosition(30, 0);
  Call("move_contact_solid", self, {R(0), R(0)});
  EXPECT_FLOAT_EQ(self->x, 30) << "started inside: no move";
  // Moves one pixel at a time towards 180 degrees while blocked; three steps are not enough to get
  // free, so move_contact below finishes the way to 24.
  Call("move_outside_solid", self, {R(180), R(3)});
  EXPECT_FLOAT_EQ(self->x, 27) << "at most three steps";
  Call("move_contact", self, {R(180)});
  EXPECT_FLOAT_EQ(self->x, 24) << "move_contact from a blocked place moves outside";

  // A vertical wall negates only hspeed; the same for the _solid alias.
  for (const char* name : {"move_bounce", "move_bounce_solid"}) {
    // Set again for each name, since the first bounce has already reversed hspeed.
    self->SetPosition(24, 0);
    self->SetHSpeed(4);
    self->SetVSpeed(2);
    Call(name, self, {R(0)});
    EXPECT_FLOAT_EQ(self->hspeed, -4) << name;
    EXPECT_FLOAT_EQ(self->vspeed, 2) << name;
  }
}

TEST_F(GameMotion, MoveRandomSnapsInsideTheRoomAndGivesUp) {
  Instance* self = Self(3, 3);
  // A fixed seed makes the twenty random places the same on every run.
  Random_SetSeed(1234);
  for (int i = 0; i < 20; ++i) {
    Call("move_random", self, {R(32), R(32)});
    EXPECT_EQ(std::fmod(self->x, 32.0f), 0.0f) << self->x;
    EXPECT_EQ(std::fmod(self->y, 32.0f), 0.0f) << self->y;
    EXPECT_GE(self->x, 0);
    // Self is 16 pixels wide, so the whole box must fit in the room, not just its origin.
    EXPECT_LE(self->x + 16, Room_Current()->width);
  }
  // A solid wall over the whole room: no free place, self stays.
  Instance* cover = Command_CreateInstance(0, 0, 0);
  // 16 pixels scaled by 1000 from the room's corner leave no free place to try.
  cover->SetImageXScale(1000);
  cover->SetImageYScale(1000);
  self->SetPosition(7, 9);
  Call("move_random", self, {R(0), R(0)});
  EXPECT_FLOAT_EQ(self->x, 7);
  EXPECT_FLOAT_EQ(self->y, 9);
}

TEST_F(GameMotion, SnapTowardsAndMotion) {
  Instance* self = Self(25, 35);
  // 25 / 10 is 2.5, and the half goes to the even number, giving 20 and not 30. The vertical snap
  // of 0 leaves y alone.
  Call("move_snap", self, {R(10), R(0)});
  EXPECT_FLOAT_EQ(self->x, 20) << "2.5 rounds to 2";
  EXPECT_FLOAT_EQ(self->y, 35);
  // The goal is straight below self. Y grows downwards while angles run counterclockwise, so
  // direction 270 goes with a positive vspeed.
  Call("move_towards_point", self, {R(20), R(135), R(5)});
  EXPECT_FLOAT_EQ(self->direction, 270);
  EXPECT_FLOAT_EQ(self->vspeed, 5);
  Call("motion_set", self, {R(-90), R(2)});
  EXPECT_FLOAT_EQ(self->direction, 270);
  // Adds a vector of length 2 pointing right to the downward 2, so both components end at 2.
  Call("motion_add", self, {R(0), R(2)});
  EXPECT_FLOAT_EQ(self->hspeed, 2);
  EXPECT_FLOAT_EQ(self->vspeed, 2);
}

TEST_F(GameMotion, LinearAndPotentialSteps) {
  Instance* self = Self(0, 0);
  EXPECT_EQ(Call("mp_linear_step", self, {R(3), R(0), R(4), R(0)}).real, 1);
  EXPECT_FLOAT_EQ(self->x, 3) << "the goal within one step";
  Instance* block = Command_CreateInstance(0, 20, 0);
  self->SetPosition(2, 0);
  // The goal is within the step of 4, so the result is 1, but self at 5 would cover 5..20 and hit
  // the block at 20, so it is not moved.
  EXPECT_EQ(Call("mp_linear_step", self, {R(5), R(0), R(4), R(0)}).real, 1) << "reached, though blocked";
  EXPECT_FLOAT_EQ(self->x, 2);
  EXPECT_EQ(Call("mp_linear_step_object", self, {R(100), R(0), R(1), R(block->id)}).real, 0);
  EXPECT_FLOAT_EQ(self->x, 3);

  // The first three settings are raised from 0 to 1; the fourth is a plain flag and stays false.
  Call("mp_potential_settings", self, {R(0), R(0), R(0), R(0)});
  const PotentialSettings& s = Command_GetPotentialSettings();
  EXPECT_EQ(s.maxrot, 1);
  EXPECT_EQ(s.rotstep, 1);
  EXPECT_EQ(s.ahead, 1);
  EXPECT_FALSE(s.onspot);
}

}  // namespace
