// The action library's motion, path, instance and sprite actions on self, in
// absolute and relative mode.
#include <cmath>

#include "ActionWorld.h"
#include "Object/Event.h"
#include "Room/RoomLive.h"

namespace {

using actiontest::ActionWorld;
using actiontest::Says;

// Fixture for actions that work on a calling instance: a test makes self, calls an action by name
// and reads the instance's fields afterwards. Relative mode is shared by all actions and holds
// until it is changed, so the same arguments can add or replace. Destroying or changing an
// instance takes effect in two stages, first noted on the instance and then carried out by
// Room_ApplyInstanceChanges. Tests that look inside a create event put a handler into
// eventtest::Actions().
class ActionMotion : public ActionWorld {
 protected:
  // Object 1 is the one whose create handler the tests below fill in, at Actions()[1].
  Instance* Self(float x = 10, float y = 20) { return Make(1, x, y); }
  void SetRelative(bool on) { Call("action_set_relative", nullptr, {R(on ? 1 : 0)}); }
};

// The nine characters follow the number keys from 1 at the lower left to 9 at the upper right.
// Index 5 is key 6, right, and index 1 is key 2, down. Index 4, the centre, means stop. Angles run
// counter-clockwise, so down is 270.
TEST_F(ActionMotion, MoveMaskChoosesAKeypadDirection) {
  struct Case {
    const char* name;
    const char* mask;
    double direction, speed;
  } cases[] = {
      {"centre stops", "000010000", 0, 0},
      {"right", "000001000", 0, 4},
      {"down", "010000000", 270, 4},
      {"up-left", "000000100", 135, 4},
      {"down-right", "001000000", 315, 4},
  };
  for (const Case& c : cases) {
    Instance* self = Self();
    // A moving start, so that the centre row proves a real stop: 45 and 2 must both become 0.
    self->SetDirection(45);
    self->SetSpeed(2);
    const auto r = Call("action_move", self, {S(c.mask), R(4)});
    EXPECT_FALSE(r.error) << c.name << r.report;
    EXPECT_FLOAT_EQ(self->direction, c.direction) << c.name;
    EXPECT_FLOAT_EQ(self->speed, c.speed) << c.name;
  }
  // Several ones: only those directions come up.
  for (int i = 0; i < 40; ++i) {
    Instance* self = Self();
    Call("action_move", self, {S("100000001"), R(3)});
    // Ones at index 0 and 8 allow down-left, 225, and up-right, 45. The choice is random, so the
    // loop shows only that nothing else comes up, not that both do.
    EXPECT_TRUE(self->direction == 225 || self->direction == 45) << self->direction;
  }
}

// A mask has to be a string of exactly nine characters. Nine zeros are valid and ask for no move,
// whereas a real made of nine ones is not text and is refused. Either way the instance keeps its
// speed and direction.
TEST_F(ActionMotion, MoveMaskErrorsAndEmptyMask) {
  struct Case {
    const char* name;
    GameValue mask;
    bool error;
  } cases[] = {
      {"no ones", S("000000000"), false},
      {"eight characters", S("00001000"), true},
      {"ten characters", S("0000100000"), true},
      {"a real", R(111111111), true},
  };
  for (Case& c : cases) {
    Instance* self = Self();
    self->SetDirection(90);
    self->SetSpeed(2);
    const auto r = Call("action_move", self, {c.mask, R(4)});
    // Compares two flags, so the row without ones also checks that the message is absent.
    EXPECT_EQ(Says(r, "Wrong argument to action_move()."), c.error) << c.name << r.report;
    EXPECT_FALSE(r.fatal) << c.name;
    EXPECT_FLOAT_EQ(self->speed, 2) << c.name << ": nothing changes";
    EXPECT_FLOAT_EQ(self->direction, 90) << c.name;
  }
}

TEST_F(ActionMotion, RelativeModeAddsToTheCurrentValues) {
  Instance* self = Self(10, 20);
  self->SetDirection(0);
  self->SetSpeed(3);
  self->gravity = 1;
  self->gravity_direction = 270;
  self->friction = 0.5f;
  SetRelative(true);
  Call("action_move_to", self, {R(5), R(0)});
  EXPECT_FLOAT_EQ(self->x, 15);
  EXPECT_FLOAT_EQ(self->y, 20);
  // Adds 3 upwards to 3 to the right. The y axis points down, so upwards is a vspeed of -3;
  // replacing the motion would have left hspeed at 0.
  Call("action_set_motion", self, {R(90), R(3)});
  EXPECT_FLOAT_EQ(self->hspeed, 3) << "motion added, not replaced";
  EXPECT_FLOAT_EQ(self->vspeed, -3);
  Call("action_set_hspeed", self, {R(1)});
  EXPECT_FLOAT_EQ(self->hspeed, 4);
  Call("action_set_vspeed", self, {R(1)});
  EXPECT_FLOAT_EQ(self->vspeed, -2);
  // 270 + 10 gives 280, and 1 + 0.5 gives 1.5: direction and strength are both added to.
  Call("action_set_gravity", self, {R(10), R(0.5)});
  EXPECT_FLOAT_EQ(self->gravity_direction, 280);
  EXPECT_FLOAT_EQ(self->gravity, 1.5);
  Call("action_set_friction", self, {R(0.25)});
  EXPECT_FLOAT_EQ(self->friction, 0.75);
  // The two lines before it left hspeed 3 + 1 = 4 and vspeed -3 + 1 = -2, a speed of about 4.47.
  // One more makes about 5.47.
  Call("action_move", self, {S("000001000"), R(1)});
  EXPECT_FLOAT_EQ(self->speed, std::sqrt(4.0f * 4.0f + 2.0f * 2.0f) + 1) << "the speed is added to";

  // The same move and motion arguments again, this time replacing the old values: x is 5, not 15 +
  // 5.
  SetRelative(false);
  Call("action_move_to", self, {R(5), R(0)});
  EXPECT_FLOAT_EQ(self->x, 5);
  EXPECT_FLOAT_EQ(self->y, 0);
  Call("action_set_motion", self, {R(90), R(3)});
  EXPECT_FLOAT_EQ(self->direction, 90);
  EXPECT_FLOAT_EQ(self->speed, 3);
}

// One event runs inside another here: the create action starts the new instance's handler before
// it returns, and the handler sets the mode for itself.
TEST_F(ActionMotion, EveryEventStartsAbsoluteAndRestoresTheOuterMode) {
  Instance* outer = Self(10, 20);
  float inner_x = -1;
  bool relative_after = false;
  // The create event of the new instance sets relative mode for itself only.
  eventtest::Actions()[1] = [&](Instance* self, Instance*) {
    Call("action_set_relative", self, {R(1)});
    Call("action_move_to", self, {R(5), R(0)});
    inner_x = self->x;
  };
  Call("action_set_relative", outer, {R(0.5)});
  ASSERT_TRUE(Code_ArgumentRelative()) << "0.5 is a true flag";
  // Relative to outer, 0 and 0 mean 10,20. The handler's own move of 5 then gives 15.
  Call("action_create_object", outer, {R(1), R(0), R(0)});
  EXPECT_FLOAT_EQ(inner_x, 15) << "created at 10,20 (relative), moved 5 right";
  relative_after = Code_ArgumentRelative();
  EXPECT_TRUE(relative_after) << "the outer event's mode comes back";
  // The flag turns true at 0.5, so a value just below it switches the mode off.
  Call("action_set_relative", outer, {R(0.4999)});
  EXPECT_FALSE(Code_ArgumentRelative());
}

// Way 0 wraps horizontally, 1 vertically and 2 both; 3 and -1 do nothing. Self starts one pixel
// outside the left and top edges, so wrapping adds the room size: -1 becomes w - 1 or h - 1.
TEST_F(ActionMotion, WrapDirections) {
  const float w = static_cast<float>(Room_Current()->width), h = static_cast<float>(Room_Current()->height);
  struct Case {
    double way;
    float x, y;
  } cases[] = {{0, w - 1, -1}, {1, -1, h - 1}, {2, w - 1, h - 1}, {3, -1, -1}, {-1, -1, -1}};
  for (const Case& c : cases) {
    Instance* self = Self(-1, -1);
    Call("action_wrap", self, {R(c.way)});
    EXPECT_FLOAT_EQ(self->x, c.x) << c.way;
    EXPECT_FLOAT_EQ(self->y, c.y) << c.way;
  }
}

TEST_F(ActionMotion, ReverseStartPathAndSnap) {
  Instance* self = Self(33, 47);
  self->SetHSpeed(2);
  self->SetVSpeed(-3);
  Call("action_reverse_xdir", self, {});
  Call("action_reverse_ydir", self, {});
  EXPECT_FLOAT_EQ(self->hspeed, -2);
  EXPECT_FLOAT_EQ(self->vspeed, 3);
  // Snaps to the nearest multiple, not the one below: 33 / 16 is about 2.06 and gives 32, and 47 /
  // 16 is about 2.94 and gives 48.
  Call("action_snap", self, {R(16), R(16)});
  EXPECT_FLOAT_EQ(self->x, 32);
  EXPECT_FLOAT_EQ(self->y, 48);
  // Goes back to where the instance was made, not to where it stood before the snap.
  Call("action_move_start", self, {});
  EXPECT_FLOAT_EQ(self->x, 33);
  EXPECT_FLOAT_EQ(self->y, 47);

  self->path_position = 0.25f;
  SetRelative(true);
  Call("action_path_position", self, {R(0.5)});
  EXPECT_FLOAT_EQ(self->path_position, 0.75);
  // 0.75 + 0.5 would be 1.25, past the end of the path.
  Call("action_path_position", self, {R(0.5)});
  EXPECT_FLOAT_EQ(self->path_position, 1) << "clamped to 0..1";
  Call("action_path_speed", self, {R(2)});
  Call("action_path_speed", self, {R(2)});
  EXPECT_FLOAT_EQ(self->path_speed, 4);
}

TEST_F(ActionMotion, MoveRandomLandsOnAFreePlaceInsideTheRoom) {
  Make(0, 0, 0);  // a solid 16 by 16 box in the corner
  for (int i = 0; i < 20; ++i) {
    // Starts outside the room at a spot the action cannot choose, so a changed x shows that a
    // place was found.
    Instance* self = Self(-100, -100);
    Call("action_move_random", self, {R(32), R(16)});
    ASSERT_NE(self->x, -100) << "a free place is found in 99 tries";
    // Both coordinates have to be multiples of the given steps, 32 across and 16 down.
    EXPECT_EQ(std::fmod(self->x, 32.0f), 0) << self->x;
    EXPECT_EQ(std::fmod(self->y, 16.0f), 0) << self->y;
    EXPECT_GE(self->x, 0);
    // Self is 16 pixels wide and covers x to x + 15, so its far side must be inside the room as
    // well.
    EXPECT_LE(self->x + 15, Room_Current()->width);
    EXPECT_FALSE(self->x < 16 && self->y < 16) << "not on the solid box";
  }
}

TEST_F(ActionMotion, MoveRandomStaysWhenNoPlaceIsFree) {
  // Solid boxes cover the whole room.
  const int32_t w = Room_Current()->width, h = Room_Current()->height;
  // The boxes sit edge to edge, 16 apart, and run one past the room's size, so no gap is left even
  // if the size is no multiple of 16.
  for (int32_t y = 0; y < h + 16; y += 16)
    for (int32_t x = 0; x < w + 16; x += 16) Make(0, static_cast<float>(x), static_cast<float>(y));
  Instance* self = Self(7, 9);
  Call("action_move_random", self, {R(0), R(0)});
  EXPECT_FLOAT_EQ(self->x, 7);
  EXPECT_FLOAT_EQ(self->y, 9);
}

// Mirror 1 turns the x scale, 2 the y scale and 3 both. Only these exact values count: 1.5 is not
// rounded to 2, and 4 does nothing.
TEST_F(ActionMotion, SpriteActions) {
  Instance* self = Self();
  struct Case {
    double mirror;
    float xs, ys;
  } cases[] = {{0, 2, 2}, {1, -2, 2}, {2, 2, -2}, {3, -2, -2}, {1.5, 2, 2}, {4, 2, 2}};
  // One instance serves all rows. The scales are set anew from the arguments each time, so the
  // mirroring of one row does not carry into the next.
  for (const Case& c : cases) {
    Call("action_sprite_transform", self, {R(2), R(2), R(30), R(c.mirror)});
    EXPECT_FLOAT_EQ(self->image_xscale, c.xs) << c.mirror;
    EXPECT_FLOAT_EQ(self->image_yscale, c.ys) << c.mirror;
    EXPECT_FLOAT_EQ(self->image_angle, 30) << c.mirror;
  }
  Call("action_set_sprite", self, {R(0), R(3)});
  EXPECT_FLOAT_EQ(self->image_xscale, 3);
  EXPECT_FLOAT_EQ(self->image_yscale, 3);
  Call("action_set_sprite", self, {R(0), R(0)});
  EXPECT_FLOAT_EQ(self->image_xscale, 3) << "a scale of 0 keeps the scales";
  Call("action_sprite_set", self, {R(0), R(2), R(0.5)});
  EXPECT_FLOAT_EQ(self->image_index, 2);
  EXPECT_FLOAT_EQ(self->image_speed, 0.5);
  // A negative image leaves the index as setting the sprite left it.
  Instance* twin = Self();
  // The twin supplies the expected index: it starts from the same image 2 and gets the same sprite
  // directly, so no fixed number is assumed here.
  twin->image_index = 2;
  Command_SetSprite(twin, 0);
  Call("action_sprite_set", self, {R(0), R(-1), R(0.25)});
  EXPECT_FLOAT_EQ(self->image_index, twin->image_index);
  EXPECT_FLOAT_EQ(self->image_speed, 0.25);
  Call("action_sprite_set", self, {R(0), R(0.75), R(0)});
  EXPECT_FLOAT_EQ(self->image_index, 0.75) << "stored as given, not rounded";
  Call("action_sprite_colour", self, {R(255.4), R(0.5)});
  EXPECT_EQ(self->image_blend, 255u);
  EXPECT_FLOAT_EQ(self->image_alpha, 0.5);
}

TEST_F(ActionMotion, CreationActions) {
  Instance* self = Self(100, 50);
  float speed_at_create = -1, direction_at_create = -1;
  // Records the motion as the create event sees it. Setting it after the event would leave the
  // wrong values here even if the finished instance looked right.
  eventtest::Actions()[1] = [&](Instance* inst, Instance*) {
    speed_at_create = inst->speed;
    direction_at_create = inst->direction;
  };
  const int32_t before = Command_InstanceNumber(1);
  // The object number is cut, not rounded, so 1.9 names object 1, whose handler is the one
  // installed above.
  Call("action_create_object_motion", self, {R(1.9), R(5), R(6), R(4), R(90)});
  EXPECT_FLOAT_EQ(speed_at_create, 4) << "speed and direction are set before the create event";
  EXPECT_FLOAT_EQ(direction_at_create, 90);
  EXPECT_EQ(Command_InstanceNumber(1), before + 1) << "the object is truncated: 1.9 gives 1";

  SetRelative(true);
  // Added to self at 100,50, this gives 105,56.
  Call("action_create_object", self, {R(1), R(5), R(6)});
  Instance* made = Instance_Find(Instance_LastId());
  ASSERT_NE(made, nullptr);
  EXPECT_FLOAT_EQ(made->x, 105);
  EXPECT_FLOAT_EQ(made->y, 56);
  SetRelative(false);

  struct Missing {
    const char* name;
    std::vector<double> args;
  } missing[] = {{"action_create_object", {99, 0, 0}}, {"action_create_object_motion", {99, 0, 0, 1, 1}}};
  for (const Missing& m : missing) {
    // Counts the instances of all objects, so one made under any number would show.
    const int32_t count = Command_InstanceNumber(kBuiltinTargetAll);
    std::vector<GameValue> args;
    for (double d : m.args) args.push_back(R(d));
    const auto r = Call(m.name, self, args);
    EXPECT_TRUE(Says(r, "Creating instance for non-existing object: 99")) << m.name << r.report;
    EXPECT_FALSE(r.fatal) << m.name;
    EXPECT_EQ(Command_InstanceNumber(kBuiltinTargetAll), count) << m.name;
  }

  // Random creation: four missing objects do nothing and say nothing.
  const int32_t count = Command_InstanceNumber(kBuiltinTargetAll);
  const auto none = Call("action_create_object_random", self, {R(50), R(51), R(-1), R(99), R(0), R(0)});
  EXPECT_FALSE(none.error) << none.report;
  EXPECT_EQ(Command_InstanceNumber(kBuiltinTargetAll), count);
  // Only the existing one of the four is ever made.
  for (int i = 0; i < 12; ++i) Call("action_create_object_random", self, {R(50), R(2), R(99), R(-7), R(0), R(0)});
  // Three of the four numbers name no object, yet each of the 12 calls makes an instance: the
  // choice is made among the existing objects, not among the four places.
  EXPECT_EQ(Command_InstanceNumber(kBuiltinTargetAll), count + 12);
  EXPECT_EQ(Command_InstanceNumber(2), 12);
}

TEST_F(ActionMotion, KillChangeAndKillPosition) {
  Instance* self = Self(0, 0);
  // Killing only marks the instance, which is why it can still be read afterwards.
  const auto r = Call("action_kill_object", self, {});
  EXPECT_EQ(r.kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(r.real, 0);
  EXPECT_TRUE(self->marked);

  Instance* other = Self(200, 200);
  Call("action_change_object", other, {R(2.7), R(0)});
  // The change waits until it is applied here; the object index is read only after that.
  Room_ApplyInstanceChanges();
  EXPECT_EQ(other->object_index, 2) << "truncated";

  Instance* target = Self(300, 300);
  Instance* caller = Self(290, 290);
  SetRelative(true);
  // Relative to the caller at 290,290, 15 and 15 mean the point 305,305.
  Call("action_kill_position", caller, {R(15), R(15)});
  EXPECT_TRUE(target->marked) << "the point 305,305 is inside it";
}

// The flag has to be exactly 1, so 0.9 leaves the speed alone. Self covers 100 to 115 and the box
// starts at 120, so a step of 8 would overlap it and there is something to bounce off.
TEST_F(ActionMotion, BounceAllOnlyForExactlyOne) {
  // A moving instance next to a non-solid box: only "all" bounces off it.
  for (double all : {0.9, 1.0}) {
    Instance* box = Make(1, 120, 100);
    Instance* self = Self(100, 100);
    self->SetHSpeed(8);
    Call("action_bounce", self, {R(0), R(all)});
    EXPECT_FLOAT_EQ(self->hspeed, all == 1.0 ? -8 : 8) << all;
    Command_DestroyInstance(box);
    Command_DestroyInstance(self);
    // Both instances have to be gone before the next round puts new ones in the same places, or
    // the old box would take part in its collision test.
    Room_ApplyInstanceChanges();
  }
}

}  // namespace
