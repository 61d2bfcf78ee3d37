// Path and motion-planning built-ins: following, recording walks into paths,
// giving up, and grids reached through the built-ins.
#include "GameApiWorld.h"
#include "Motion/MotionCommands.h"
#include "Motion/MotionGrid.h"
#include "Path/Path.h"

namespace {

using gameapitest::GameWorld;

// Planners walk self towards a goal, record the walk in a path and put self back; the tests read
// the path through Path_Data and then check self. Grids are made and changed through the built-ins
// and inspected through MotionGrid_Data.
class GamePath : public GameWorld {};

TEST_F(GamePath, MissingPathIsReportedAndTheResultLeftAlone) {
  Instance* self = Command_CreateInstance(3, 0, 0);
  for (const char* name : {"mp_linear_path", "mp_linear_path_object"}) {
    const auto r = Call(name, self, {R(99), R(50), R(0), R(4), R(0)});
    EXPECT_NE(r.report.find("Trying to assign to a non-existing path."), std::string::npos) << name;
    // Call starts the result at real 0, so 0 here shows that the built-in set no result.
    EXPECT_EQ(r.real, 0) << name << ": as prepared";
  }
  const auto g = Call("mp_grid_path", self, {R(0), R(99), R(0), R(0), R(1), R(1), R(0)});
  EXPECT_NE(g.report.find("Trying to assign to a non-existing path."), std::string::npos);
}

TEST_F(GamePath, LinearPathRecordsTheWalkAndPutsSelfBack) {
  Instance* self = Command_CreateInstance(3, 0, 0);
  // A direction off the line to the goal, so the check below would notice if the walk's turning
  // were left on self.
  self->SetDirection(45);
  const int32_t path = Path_Add();
  EXPECT_EQ(Call("mp_linear_path", self, {R(path), R(10), R(0), R(4), R(0)}).real, 1);
  const CPath* p = Path_Data(path);
  // The start counts as a point: 0, 4, 8 and then 10, the last step cut to 2 so as not to pass the
  // goal.
  ASSERT_EQ(p->GetNumber(), 4);
  EXPECT_FLOAT_EQ(p->GetPoint(1).x, 4);
  EXPECT_FLOAT_EQ(p->GetPoint(2).x, 8);
  EXPECT_FLOAT_EQ(p->GetPoint(3).x, 10);
  EXPECT_FLOAT_EQ(p->GetPoint(3).speed, 100);
  EXPECT_FALSE(p->GetClosed());
  EXPECT_FLOAT_EQ(self->x, 0);
  EXPECT_FLOAT_EQ(self->direction, 45);
  Command_CreateInstance(0, 30, 0);  // solid in the way
  // At x 16 the box 16..31 would reach the wall at 30, so the walk stalls well before 60 and ends
  // with 0. A step size of 0 could never arrive either.
  EXPECT_EQ(Call("mp_linear_path", self, {R(path), R(60), R(0), R(4), R(0)}).real, 0) << "no progress";
  EXPECT_EQ(Call("mp_linear_path", self, {R(path), R(60), R(0), R(0), R(0)}).real, 0) << "step size 0";
}

TEST_F(GamePath, PotentialPlannerGivesUpWhenItCannotMove) {
  Instance* self = Command_CreateInstance(3, 100, 100);
  // Walled in on every side by one solid instance scaled over the room.
  Instance* wall = Command_CreateInstance(0, 0, 0);
  // 16 pixels times 100 cover 0..1599 both ways, so self at 100,100 is inside the wall whichever
  // way it turns.
  wall->SetImageXScale(100);
  wall->SetImageYScale(100);
  const int32_t path = Path_Add();
  for (double onspot : {1.0, 0.0}) {
    Call("mp_potential_settings", self, {R(30), R(10), R(3), R(onspot)});
    EXPECT_EQ(Call("mp_potential_path", self, {R(path), R(300), R(100), R(4), R(2), R(0)}).real, 0) << onspot;
    EXPECT_FLOAT_EQ(self->x, 100);
    // Turning 30 degrees a step, a whole turn takes 12 steps; the bound allows the start point and
    // 13 more.
    EXPECT_LE(Path_Data(path)->GetNumber(), 1 + 13) << "gives up after a whole turn without moving";
  }
  EXPECT_EQ(Call("mp_potential_path", self, {R(path), R(300), R(100), R(4), R(0.5), R(0)}).real, 0) << "factor below 1";
}

TEST_F(GamePath, PotentialPathReachesAFreeGoal) {
  Instance* self = Command_CreateInstance(3, 0, 0);
  const int32_t path = Path_Add();
  EXPECT_EQ(Call("mp_potential_path", self, {R(path), R(20), R(0), R(4), R(2), R(0)}).real, 1);
  const CPath* p = Path_Data(path);
  EXPECT_FLOAT_EQ(p->GetPoint(p->GetNumber() - 1).x, 20);
  // A length equal to the distance to the goal shows that nothing made the path bend.
  EXPECT_FLOAT_EQ(p->GetLength(), 20);
  EXPECT_FLOAT_EQ(self->x, 0);
}

TEST_F(GamePath, PotentialStepTurnsAroundAnObstacle) {
  Instance* self = Command_CreateInstance(3, 0, 100);
  Command_CreateInstance(0, 30, 100);  // a block straight ahead, 16 x 16, within the look-ahead
  // Three steps of 8 look 24 pixels ahead, where self's box 24..39 would overlap the block at
  // 30..45, so it must steer away now.
  Call("mp_potential_settings", self, {R(90), R(10), R(3), R(1)});
  EXPECT_EQ(Call("mp_potential_step", self, {R(200), R(100), R(8), R(0)}).real, 0);
  EXPECT_NE(self->y, 100) << "turned away from the straight line";
  EXPECT_GT(self->x, 0);
}

TEST_F(GamePath, StartAndEnd) {
  Instance* self = Command_CreateInstance(3, 50, 60);
  const int32_t path = Path_Add();
  Path_Data(path)->SetClosed(false);
  Path_Data(path)->AddPoint(5, 5, 100);
  Path_Data(path)->AddPoint(105, 5, 100);
  Call("path_start", self, {R(path), R(10), R(0), R(1)});
  EXPECT_EQ(self->path_index, path);
  EXPECT_FLOAT_EQ(self->x, 5) << "absolute: on the start";
  // With the last argument 0 the path is relative, so its start is self's current x, the 5 left by
  // the absolute call.
  Call("path_start", self, {R(path), R(10), R(0), R(0)});
  EXPECT_FLOAT_EQ(self->path_xstart, 5);
  Call("path_end", self, {});
  EXPECT_EQ(self->path_index, -1);
  // Ending the path clears the index but leaves self where it stands.
  EXPECT_FLOAT_EQ(self->x, 5);
}

TEST_F(GamePath, GridBuiltins) {
  Instance* self = Command_CreateInstance(3, 40, 8);  // box 40..55 x 8..23
  const int32_t g = static_cast<int32_t>(Call("mp_grid_create", self, {R(0), R(0), R(4), R(4), R(16), R(16)}).real);
  ASSERT_GE(g, 0);
  // Cells are 16 pixels, so self's box covers columns 2 and 3 and rows 0 and 1. Cell takes the
  // column first; -1 is blocked and 0 is free.
  Call("mp_grid_add_instances", self, {R(g), R(-1), R(0)});
  const CGrid& grid = *MotionGrid_Data(g);
  EXPECT_EQ(grid.Cell(2, 0), -1);
  EXPECT_EQ(grid.Cell(3, 1), -1);
  EXPECT_EQ(grid.Cell(1, 0), 0);
  // Emptied so that the blocked cell below can only come from the second add.
  Call("mp_grid_clear_all", self, {R(g)});
  self->deactivated = 1;  // deactivated earlier in this phase: still taken by -3
  Call("mp_grid_add_instances", self, {R(g), R(-3), R(0)});
  EXPECT_EQ(grid.Cell(2, 0), -1);
  const int32_t path = Path_Add();
  // The route runs down column 0 from row 0 to row 3, clear of self's cells; the next goal, 40,8,
  // lies in blocked cell 2,0.
  EXPECT_EQ(Call("mp_grid_path", self, {R(g), R(path), R(8), R(8), R(8), R(56), R(1)}).real, 1);
  EXPECT_EQ(Call("mp_grid_path", self, {R(g), R(path), R(8), R(8), R(40), R(8), R(1)}).real, 0) << "goal blocked";
  Call("mp_grid_destroy", self, {R(g)});
  // Destroying the same grid twice must be harmless. The reference taken above must not be used
  // from here on.
  Call("mp_grid_destroy", self, {R(g)});
  EXPECT_EQ(MotionGrid_Data(g), nullptr);
}

}  // namespace
