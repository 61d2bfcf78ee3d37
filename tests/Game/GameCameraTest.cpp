// The level camera in roomLevelStart: a move to a target eases in 20 steps and
// hands over to the free camera; the view stays inside the limits through shakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GameResources.h"
#include "GameWorld.h"
#include "Run/Instance.h"
#include "code/GameRuntime.h"
#include "code/GameScripts.h"

namespace {

using gameworld::GameWorld;
using namespace tdl;
namespace obj = gameres::object;
// Steps a game world frame by frame and judges the camera by values traced in each frame. The
// fixture enters the level, lets two frames pass and only then registers its traces, so index 0 is
// the first frame a test runs itself and index 19 is the 20th. Tests aim the camera through
// tdl_Script_SetCameraTarget or by writing its variables, run frames, and compare the traces with
// the target or the room's limits. The elevator test builds its own world because it needs another
// room and a view width set before the first frame.
constexpr double kCamera = obj::camera;

class GameCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.Start()) << world_.Log();
    ASSERT_TRUE(world_.GotoRoom(gameres::room::roomLevelStart));
    ASSERT_TRUE(True(CallR(bf::instance_exists, nullptr, nullptr, {obj::camera})));
    world_.Frames(2);  // past the camera's alarm
    world_.Trace("factor", [] { return DotR(kCamera, iv::camFactor); });
    world_.Trace("target", [] { return DotR(kCamera, iv::camTarget); });
    world_.Trace("x", [] { return DotB(kCamera, bv::view_xview, 0); });
    world_.Trace("y", [] { return DotB(kCamera, bv::view_yview, 0); });
  }
  GameWorld world_;
};

TEST_F(GameCamera, StartsWithTheRoomsLimits) {
  EXPECT_EQ(DotR(kCamera, iv::borderMinX), 23);
  EXPECT_EQ(DotR(kCamera, iv::borderMaxX), 1703);
  EXPECT_EQ(DotR(kCamera, iv::borderMinY), 256);
  EXPECT_EQ(DotR(kCamera, iv::borderMaxY), 1750);
  // At 0.05 a step a move takes 1 / 0.05 = 20 steps, which is where the indexes 18 and 19 in the
  // tests below come from.
  EXPECT_EQ(DotR(kCamera, iv::camFactorPerStep), 0.05);
}

TEST_F(GameCamera, AMoveEasesToItsTargetInTwentySteps) {
  Instance* focus = world_.Create(obj::objFocusPoint, 900, 1000);
  ASSERT_NE(focus, nullptr);
  // Only the new focus point: the room's own would be read first.
  double id = B(focus, bv::id);
  // The script starts the move from the view it finds, so the corner is put at a known 100, 300
  // first. origX holds the middle of that view: 612 if the view is 1024 wide.
  Instance* self = world_.Spare();
  SetB(self, bv::view_xview, 100, 0);
  SetB(self, bv::view_yview, 300, 0);
  Script(tdl_Script_SetCameraTarget, self, nullptr, {id});
  EXPECT_EQ(DotR(kCamera, iv::origX), 100 + DotB(kCamera, bv::view_wview, 0) / 2);
  world_.Frames(25);
  const auto& factor = world_.Traced("factor");
  const auto& x = world_.Traced("x");
  EXPECT_LT(factor[18], 1);
  EXPECT_EQ(factor[19], 1) << "arrived in the 20th step";
  double w = DotB(kCamera, bv::view_wview, 0), h = DotB(kCamera, bv::view_hview, 0);
  // The focus point ends up in the middle of the view, so the corner stands half a view to its
  // left: 388 for a width of 1024.
  EXPECT_EQ(x[19], 900 - w / 2);
  EXPECT_EQ(world_.Traced("y")[19], 1000 - h / 2);
  for (size_t k = 1; k < 20; ++k) EXPECT_GE(x[k], x[k - 1]) << "eases towards the target, step " << k;
  // An instance id is not one of the hand-over targets: the camera stays on it.
  EXPECT_EQ(world_.Traced("target")[24], id);
}

// Here the target is the object index, not an instance id, and that is what brings the hand-over.
// The arriving step already resets the factor, so index 19 reads 0 and never shows the 1 seen in
// the test above.
TEST_F(GameCamera, AMoveToTheFocusPointHandsOverToTheFreeCameraOnArrival) {
  Script(tdl_Script_SetCameraTarget, world_.Spare(), nullptr, {obj::objFocusPoint});
  world_.Frames(21);
  const auto& target = world_.Traced("target");
  EXPECT_EQ(target[18], obj::objFocusPoint);
  EXPECT_EQ(target[19], -1) << "the 20th step arrives and frees the camera";
  EXPECT_EQ(world_.Traced("factor")[19], 0);
}

TEST_F(GameCamera, TheViewStaysInsideTheLimitsThroughShakes) {
  world_.Trace("w", [] { return DotB(kCamera, bv::view_wview, 0); });
  world_.Trace("h", [] { return DotB(kCamera, bv::view_hview, 0); });
  Instance* corner = world_.Create(obj::objFocusPoint, 0, 0);
  // A target at 0, 0 would put the view far beyond the left and top limits, so the clamp has to
  // work in every frame. Setting the factor to 1 skips the easing.
  DotSet(kCamera, iv::camTarget, B(corner, bv::id));
  DotSet(kCamera, iv::camFactor, 1);
  for (int32_t shake = 0; shake < 3; ++shake) {
    DotSet(kCamera, iv::rumbleAmount, 40);
    DotSet(kCamera, iv::rumbleFade, 0.25);
    world_.Frames(30);
  }
  const auto& x = world_.Traced("x");
  const auto& y = world_.Traced("y");
  for (size_t k = 0; k < x.size(); ++k) {
    EXPECT_GE(x[k], 23) << "step " << k;
    EXPECT_LE(x[k] + world_.Traced("w")[k], 1703) << "step " << k;
    EXPECT_GE(y[k], 256) << "step " << k;
    EXPECT_LE(y[k] + world_.Traced("h")[k], 1750) << "step " << k;
  }
  // Staying inside the limits would also hold for a view that never came near them; reaching
  // exactly 23 shows that the clamp was at work.
  EXPECT_EQ(*std::min_element(x.begin(), x.end()), 23) << "the shake pushes against the left limit";
  // Each round sets the amount back to 40, so only the last 30 frames count: 40 - 7.5 = 32.5.
  EXPECT_EQ(DotR(kCamera, iv::rumbleAmount), 40 - 30 * 0.25) << "the fade runs every step";
}

TEST(GameCameraElevator, AWideViewScalesTheSceneryAndTheFirstStepDoesNotMove) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ASSERT_TRUE(world.GotoRoom(gameres::room::roomLevelElevator));
  Instance* here = world.Spare();
  SetB(here, bv::view_wview, 1400, 0);
  world.Trace("speed", [] { return DotR(kCamera, iv::viewSpeedX); });
  world.Frames(2);
  EXPECT_EQ(world.Traced("speed")[0], 0) << "no step before: no speed";
  // The scale is the view width over 1024: 1400 / 1024 = 1.3671875. Layer 3 below is drawn at 0.65
  // of that, 0.888671875.
  EXPECT_EQ(DotR(kCamera, iv::pillarScale), 1.3671875);
  EXPECT_EQ(B(here, bv::background_xscale, 3), 0.888671875);
  EXPECT_EQ(B(here, bv::background_yscale, 3), 0.888671875);
  EXPECT_EQ(DotR(kCamera, iv::moveGorgoyles), 0);
  double vx = B(here, bv::view_xview, 0);
  // This comes to -0.05 * vx, a small shift against the view. The expected positions are rounded
  // to float because they are compared exactly with the stored ones.
  double parallax = vx - vx * 1.05;
  EXPECT_EQ(B(here, bv::background_x, 6), static_cast<float>(1.3671875 * 96 - 350 + parallax));
  EXPECT_EQ(B(here, bv::background_x, 7), static_cast<float>(1880 - 1.3671875 * 96 + parallax));
  EXPECT_EQ(B(here, bv::background_x, 3), static_cast<float>(vx - vx * 0.075 + 16)) << "the slow gargoyles";
}

}  // namespace
