// The world of a room: the step schedule, free fall against an independent
// model, the frame's order (previous positions, sync, pause), gravity waking
// sleepers, the body offset turned with the body, copies and re-creation.
#include <cmath>
#include <cstdlib>

#include "PhysicsWorld.h"
#include "Services/Physics.h"
#include "TestUtil.h"

namespace phystest {
namespace {

// Update speed over room speed gives the number of steps in a frame. Whole steps last 1/update,
// and a remainder becomes a shorter last step: 60 at 40 is 1.5, so one full step and one half
// step. A zero or negative speed on either side gives no steps.
TEST(StepSchedule, StepLengthsFollowUpdateSpeedOverRoomSpeed) {
  const float d60 = 1.0f / 60.0f, d45 = 1.0f / 45.0f, d600 = 1.0f / 600.0f;
  struct Case {
    int32_t update, room;
    std::vector<float> steps;
  } cases[] = {
      {60, 60, {d60}},
      {60, 30, {d60, d60}},
      {30, 60, {0.5f * (1.0f / 30.0f)}},
      {60, 40, {d60, 0.5f * d60}},
      {45, 30, {d45, 0.5f * d45}},
      {600, 60, std::vector<float>(10, d600)},
      {0, 60, {}},
      {-30, 60, {}},
      {60, 0, {}},
      {60, -1, {}},
  };
  for (const Case& c : cases) {
    // The vectors compare exactly, with no tolerance, so the expected lengths must be built from
    // the same float arithmetic.
    EXPECT_EQ(Physics_StepLengths(c.update, c.room), c.steps) << c.update << " at " << c.room;
  }
}

// Runs the Python model as a separate process and reads the final y in pixels from its output. A
// non-zero exit status fails the test, but the function still returns whatever number atof finds,
// 0 if there is none.
double ModelY(double y0, double scale, double g, int update, int room, int frames) {
  const std::string cmd = "/usr/bin/python3 " + testutil::ShellQuote(testutil::SourceDir() + "/tests/Physics/free_fall.py") +
                          " " + std::to_string(y0) + " " + std::to_string(scale) + " " + std::to_string(g) + " " +
                          std::to_string(update) + " " + std::to_string(room) + " " + std::to_string(frames);
  int status = -1;
  const std::string out = testutil::RunCommand(cmd, &status);
  EXPECT_EQ(status, 0) << out;
  return std::atof(out.c_str());
}

// The cases take one step a frame (60 at 60), two steps (120 at 60) and a single step of two
// thirds length (40 at 60).
TEST_F(PhysicsWorldTest, FreeFallMatchesSemiImplicitEuler) {
  struct Case {
    int32_t update, frames;
  } cases[] = {{60, 60}, {120, 30}, {40, 45}};
  for (const Case& c : cases) {
    Start();
    // Set after Start, because the world belongs to the room that Start enters.
    World()->update_speed = c.update;
    Instance* box = Make(4, 100, 100);
    ASSERT_EQ(Bind(BoxTemplate(8, 8, 1), box), 0);
    for (int i = 0; i < c.frames; ++i) Run_Frame();
    const double expect = ModelY(100, static_cast<double>(0.1f), 10, c.update, 60, c.frames);
    EXPECT_NEAR(box->y, expect, 0.01) << c.update;
    EXPECT_FLOAT_EQ(box->x, 100.0f) << c.update;
    // Each case needs a fresh game. The SetUp that follows also leaves a valid state for the
    // TearDown the test framework runs at the end.
    TearDown();
    SetUp();
  }
}

TEST_F(PhysicsWorldTest, ZeroUpdateSpeedStillSyncsAndStoresPrevious) {
  Start();
  Instance* box = Make(4, 50, 60);
  ASSERT_EQ(Bind(BoxTemplate(8, 8, 1), box), 0);
  World()->update_speed = 0;
  box->x = 7;  // overwritten from the body, which does not move
  Run_Frame();
  EXPECT_FLOAT_EQ(box->x, 50.0f);
  EXPECT_FLOAT_EQ(box->y, 60.0f);
  // Starts at 0, so the 60 expected below has to come from GetVariable.
  GameValue v = Value_Real(0);
  ASSERT_TRUE(Services_Physics().GetVariable(box, 74, 0, &v));
  EXPECT_NEAR(v.Real(), 60.0, 1e-4);
}

TEST_F(PhysicsWorldTest, RoomSpeedZeroOrPausedTakesNoStep) {
  Start();
  Instance* box = Make(4, 50, 60);
  ASSERT_EQ(Bind(BoxTemplate(8, 8, 1), box), 0);
  // Moves the instance off its body as a marker: x returns to 50 only when a sync runs.
  box->x = 7;
  World()->Update(0, false);
  EXPECT_FLOAT_EQ(box->x, 7.0f);  // nothing at all, not even the sync
  World()->paused = true;
  World()->Update(60, false);
  EXPECT_FLOAT_EQ(box->x, 7.0f);
  EXPECT_FLOAT_EQ(box->physics->body->GetPosition().y, 6.0f);
  World()->paused = false;
  World()->Update(60, false);
  EXPECT_FLOAT_EQ(box->x, 50.0f);
  // One step of 1/60 s under gravity 10 moves the body about 0.0028 m, or 0.028 pixels, so only
  // the direction is checked.
  EXPECT_GT(box->y, 60.0f);
}

TEST_F(PhysicsWorldTest, GravityWakesSleepersOnlyWhenNotZero) {
  Start();
  Instance* box = Make(4, 50, 60);
  ASSERT_EQ(Bind(BoxTemplate(8, 8, 1), box), 0);
  b2Body* body = box->physics->body;
  // Put to sleep by hand, so that only the gravity calls can change its state.
  body->SetAwake(false);
  EXPECT_FALSE(Call("physics_world_gravity", {0, 0}).error);
  EXPECT_FALSE(body->IsAwake());
  EXPECT_FALSE(Call("physics_world_gravity", {0, 0.5}).error);
  EXPECT_TRUE(body->IsAwake());
  EXPECT_FLOAT_EQ(World()->world()->GetGravity().y, 0.5f);
}

TEST_F(PhysicsWorldTest, OffsetTurnsWithTheBody) {
  Start();
  Instance* box = Make(4, 100, 100);
  // Density 0 keeps the body from falling. A single step of gravity would shift y by about 0.03
  // pixels, past the 1e-3 tolerance below.
  const int32_t f = BoxTemplate(4, 4, 0);
  ASSERT_EQ(Call("physics_fixture_bind_ext", {double(f), double(box->id), 10, 0}, box).real, 0);
  b2Body* body = box->physics->body;
  // The offset of 10 pixels is taken off the instance's x: (100 - 10) * 0.1 = 9 m.
  EXPECT_NEAR(body->GetPosition().x, 9.0f, 1e-5);
  body->SetTransform(body->GetPosition(), static_cast<float>(kPhysicsPi / 2));
  Run_Frame();
  // y grows downward: a quarter turn puts the instance below the body's origin.
  EXPECT_NEAR(box->x, 90.0f, 1e-3);
  // The offset (10, 0) turns into (0, 10) around the body's origin at (90, 100), which gives (90,
  // 110). The instance's angle has the opposite sign to the body's.
  EXPECT_NEAR(box->y, 110.0f, 1e-3);
  EXPECT_NEAR(box->image_angle, -90.0f, 1e-3);
}

TEST_F(PhysicsWorldTest, CopyKeepsSettingsAndGravityButNothingElse) {
  Start();
  PhysicsWorld* w = World();
  // Object 0 handles a collision, so binding it claims a category in this world, which the copy
  // must not inherit.
  Instance* box = Make(0, 100, 100);
  ASSERT_EQ(Bind(BoxTemplate(4, 4, 1), box), 0);
  w->SetGravity(1, 2);
  w->update_speed = 45;
  w->iterations = 7;
  w->pixel_to_metre = 0.25f;
  w->paused = true;
  PhysicsWorld* copy = Services_Physics().CopyWorld(w);
  EXPECT_EQ(copy->world()->GetGravity(), b2Vec2(1, 2));
  EXPECT_EQ(copy->update_speed, 45);
  EXPECT_EQ(copy->iterations, 7);
  EXPECT_FLOAT_EQ(copy->pixel_to_metre, 0.25f);
  EXPECT_FALSE(copy->paused);
  EXPECT_EQ(copy->world()->GetBodyCount(), 0);
  EXPECT_EQ(w->Category(0).owner, 0);
  EXPECT_EQ(copy->Category(0).owner, -1);
  // The copy is attached to no room, so the test has to delete it.
  Services_Physics().DeleteWorld(copy);
}

TEST_F(PhysicsWorldTest, CreatingAgainChangesScaleAndSpeedKeepsBodies) {
  Start();
  Instance* box = Make(4, 100, 100);
  ASSERT_EQ(Bind(BoxTemplate(4, 4, 1), box), 0);
  World()->update_speed = 10;
  World()->SetGravity(0, 3);
  PhysicsWorld* before = World();
  // The room already has a world, so the call changes that one in place: the scale comes from the
  // argument and the update speed goes back to 60, while gravity and bodies stay.
  EXPECT_FALSE(Call("physics_world_create", {0.5}).error);
  EXPECT_EQ(World(), before);
  EXPECT_FLOAT_EQ(World()->pixel_to_metre, 0.5f);
  EXPECT_EQ(World()->update_speed, 60);
  EXPECT_EQ(World()->world()->GetBodyCount(), 1);
  EXPECT_FLOAT_EQ(World()->world()->GetGravity().y, 3.0f);
}

TEST_F(PhysicsWorldTest, ForcesActOverEveryStepOfTheFrame) {
  Start();
  World()->SetGravity(0, 0);
  World()->update_speed = 120;  // two steps a frame
  Instance* box = Make(4, 100, 100);
  ASSERT_EQ(Bind(BoxTemplate(5, 5, 1), box), 0);
  const float mass = box->physics->body->GetMass();
  // Scaling by the mass makes the acceleration 6 whatever the box weighs. Clearing the force after
  // the first step would leave only 0.05 m/s, and keeping it for the second frame would reach 0.2.
  Call("physics_apply_force", {100, 100, mass * 6.0, 0}, box);
  Run_Frame();
  // Two steps of 1/120 s under a = 6 m/s^2: v = 0.1 m/s.
  EXPECT_NEAR(box->physics->body->GetLinearVelocity().x, 0.1f, 1e-5);
  Run_Frame();  // cleared after the frame
  EXPECT_NEAR(box->physics->body->GetLinearVelocity().x, 0.1f, 1e-5);
}

}  // namespace
}  // namespace phystest
