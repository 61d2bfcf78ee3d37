// The motion commands' edge cases in a live room.
#include <cmath>
#include <limits>

#include "../Room/RoomTestWorld.h"
#include "Motion/MotionCommands.h"

namespace {

// Runs the motion commands on instances placed in a started room, then checks the position, speed
// and direction they leave. Instances are created by object index, so the order here matters: 0 is
// the solid wall and 1 the mover. Each test gets a newly loaded and started room, and so begins
// without the instances of another.
const char* kGame = R"({
  "OBJT": [{"name": "objWall", "sprite": 0, "solid": 1}, {"name": "objMover", "sprite": 0}],
  "ROOM": [{"name": "room0"}]
})";

class MotionCommands : public roomtest::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    LoadRooms(kGame);
    Run_StartRoom(0, true);
  }
};

TEST_F(MotionCommands, AdvancedBounce) {
  Instance* self = Command_CreateInstance(1, 100, 100);
  self->SetDirection(30);
  self->SetSpeed(4);
  Command_MoveBounce(self, true, false);
  EXPECT_FLOAT_EQ(self->direction, 30) << "open space on both sides: unchanged";

  // Inside a wall whose neighbouring angles are free: the motion reverses.
  Instance* wall = Command_CreateInstance(0, 104, 100);
  // The bounce first returns the instance to its previous place, so that place has to be a free
  // one.
  self->xprevious = 100;
  self->yprevious = 100;
  self->SetDirection(0);
  self->SetSpeed(20);
  self->SetPosition(104, 100);
  wall->SetImageYScale(0.25f);  // a thin wall: 16 x 4
  Command_MoveBounce(self, true, false);
  EXPECT_FLOAT_EQ(self->x, 100) << "back to the previous place";
  EXPECT_NEAR(self->direction, 180, 1e-4);
}

TEST_F(MotionCommands, SimpleBounceOnADiagonalCorner) {
  Instance* self = Command_CreateInstance(1, 0, 0);
  Command_CreateInstance(0, 20, 20);  // only the diagonal place meets it
  // Boxes are 16 wide: a step to (8, 0) or (0, 8) ends at 16 on one axis, short of the wall at 20,
  // while (8, 8) reaches 24 on both. Neither axis alone is to blame, so both speeds turn.
  self->SetHSpeed(8);
  self->SetVSpeed(8);
  Command_MoveBounce(self, false, false);
  EXPECT_FLOAT_EQ(self->hspeed, -8);
  EXPECT_FLOAT_EQ(self->vspeed, -8);
}

TEST_F(MotionCommands, OutsideFromAFreePlaceDoesNotMove) {
  Instance* self = Command_CreateInstance(1, 0, 0);
  EXPECT_TRUE(Command_MoveOutside(self, 0, 10, false));
  EXPECT_FLOAT_EQ(self->x, 0);
  Command_CreateInstance(0, 0, 0);
  // Clearing the wall would take 16 steps, and the five already made are kept although the call
  // fails.
  EXPECT_FALSE(Command_MoveOutside(self, 0, 5, true)) << "five steps are not enough";
  EXPECT_FLOAT_EQ(self->x, 5);
}

TEST_F(MotionCommands, DirectionsAndAngleDifferences) {
  struct Case {
    float x2, y2, direction;
  } cases[] = {{0, 5, 270}, {0, -5, 90}, {0, 0, 0}, {5, 0, 0}, {-5, 0, 180}, {5, 5, 315}};
  // Y grows downwards, so a target below lies at 270; a target at the same place gives 0.
  for (const Case& c : cases) EXPECT_NEAR(Command_PointDirection(0, 0, c.x2, c.y2), c.direction, 1e-4) << c.x2 << "," << c.y2;
  // The short way round counts: 350 to 10 is 20, not 340, and 725 equals 5 after two full turns.
  EXPECT_FLOAT_EQ(Command_AngleDifference(350, 10), 20);
  EXPECT_FLOAT_EQ(Command_AngleDifference(-90, 90), 180);
  EXPECT_FLOAT_EQ(Command_AngleDifference(725, 5), 0);
  // Angles that a stepping reduction never brings into range end at once.
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(std::isnan(Command_AngleDifference(inf, 0)) || Command_AngleDifference(inf, 0) <= 180);
  // Near 1e30 a float's neighbours lie far more than 360 apart, so taking 360 away changes nothing
  // and a loop doing so would never end.
  EXPECT_LE(Command_AngleDifference(1e30f, 0), 180);
}

}  // namespace
