// What the shared scripts do to instances and to the controller, camera and
// schedule: spawn rows, destroying and animation, shakes and flashes, the
// camera's target, view tests, debug lines and the gamepad scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameResources.h"
#include "GameWorld.h"
#include "Run/Instance.h"
#include "code/GameRuntime.h"
#include "code/GameScripts.h"

namespace {

using gameworld::CallBuiltin;
using gameworld::GameWorld;
using namespace tdl;
namespace obj = gameres::object;

// Asks the runtime's own instance_number, with neither a self nor an other, so the tests count
// instances as a script would.
double Count(int32_t object) { return CallR(bf::instance_number, nullptr, nullptr, {object}); }

// GoogleTest builds a new fixture for each test, so world and variables start afresh. The scripts
// run as self_, a spare instance, and what they write on their caller is read back from it.
class GameScriptEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.Start()) << world_.Log();
    self_ = world_.Spare();
    ASSERT_NE(self_, nullptr);
  }
  // The script's result is dropped, since these tests look at what it changed. Other is null, so
  // only scripts that do without one can run through here.
  void Run(NativeScriptFunction script, Instance* self, std::initializer_list<Val> args = {}) {
    Script(script, self, nullptr, args);
  }
  GameWorld world_;
  Instance* self_ = nullptr;
};

// The number is taken out before Value_Free, as the value belongs to this function and ends here.
double GridReal(double grid, int32_t column, int32_t row) {
  GameValue v = CallBuiltin("ds_grid_get", {Value_Real(grid), Value_Real(column), Value_Real(row)});
  double d = v.Real();
  Value_Free(&v);
  return d;
}

// The text is copied into a std::string before the value is freed; a kept pointer from Text()
// would not be sure to outlive it.
std::string GridText(double grid, int32_t column, int32_t row) {
  GameValue v = CallBuiltin("ds_grid_get", {Value_Real(grid), Value_Real(column), Value_Real(row)});
  std::string text = v.Text();
  Value_Free(&v);
  return text;
}

// A number comes back through std::to_string, so 4 would read "4.000000". An element that wrongly
// holds a number then shows up in the failed comparison as digits.
std::string ElementText(Instance* self, int32_t v, int32_t k) {
  GameValue e = ReadElement(self, v, k);
  std::string text = e.IsString() ? e.Text() : std::to_string(e.Real());
  Value_Free(&e);
  return text;
}

// Rows are appended in the order of the calls, not sorted by time. A golden row holds its time
// plus one, 1200 becoming 1201 and 50 becoming 51, and the word "golden", while its own type goes
// to the goldenType array.
TEST_F(GameScriptEffects, SpawnRowsAndGoldenDescriptors) {
  // The spawn manager's start: an empty two-column grid, entry 0 seeded.
  Set(self_, iv::enemyGrid, CallBuiltin("ds_grid_create", {Value_Real(2), Value_Real(0)}).Real());
  // The seed at index 0 does not count as a golden: after two AddGoldenSpawn calls numberOfGoldens
  // is 2, with the entries at 0 and 1.
  WriteElement(self_, iv::goldenCD, 0, 0, Value_Real(0));
  WriteElement(self_, iv::goldenPiece, 0, 0, Value_Real(0));
  Val normal("normal");
  WriteElement(self_, iv::goldenType, 0, 0, normal.value());
  Run(tdl_Script_AddEnemySpawn, self_, {600, "fodder"});
  Run(tdl_Script_AddGoldenSpawn, self_, {2, 0, 1200, "guarded"});
  Run(tdl_Script_AddEnemySpawn, self_, {300.7, "wyrm"});
  Run(tdl_Script_AddGoldenSpawn, self_, {4, 3, 50, "weak"});
  double grid = R(self_, iv::enemyGrid);
  EXPECT_EQ(R(self_, iv::maxEnemies), 4);
  EXPECT_EQ(CallBuiltin("ds_grid_height", {Value_Real(grid)}).Real(), 4);
  const struct {
    double time;
    const char* type;
  } rows[] = {{600, "fodder"}, {1201, "golden"}, {300.7, "wyrm"}, {51, "golden"}};
  for (int32_t r = 0; r < 4; ++r) {
    EXPECT_EQ(GridReal(grid, 0, r), rows[r].time) << "row " << r;
    EXPECT_EQ(GridText(grid, 1, r), rows[r].type) << "row " << r;
  }
  EXPECT_EQ(R(self_, iv::numberOfGoldens), 2);
  EXPECT_EQ(ElementText(self_, iv::goldenType, 0), "guarded") << "the first golden overwrites the seed";
  EXPECT_EQ(ElementText(self_, iv::goldenType, 1), "weak");
  // The descriptors come from the leading arguments: the second golden's first argument, 4, lands
  // in goldenCD[1], and the first golden's second argument, 0, in goldenPiece[0].
  GameValue cd = ReadElement(self_, iv::goldenCD, 1), piece = ReadElement(self_, iv::goldenPiece, 0);
  EXPECT_EQ(cd.Real(), 4);
  EXPECT_EQ(piece.Real(), 0);
}

TEST_F(GameScriptEffects, DestroyReachesWhatItsTargetStandsFor) {
  Instance* a = world_.Create(obj::objScoreText);
  world_.Create(obj::objScoreText);
  // A bystander of another object, which has to survive the destroying by id and by object.
  Instance* keep = world_.Create(obj::objFocusPoint);
  ASSERT_TRUE(a && keep);
  Run(tdl_Script_Destroy, self_, {-4});
  Run(tdl_Script_Destroy, self_, {obj::objDebris});
  EXPECT_EQ(Count(obj::objScoreText), 2) << "noone and an object without instances do nothing";
  // Adding 0.9 tells truncation from rounding: a rounded id would be the next one up and would
  // miss this instance.
  Run(tdl_Script_Destroy, self_, {B(a, bv::id) + 0.9});
  EXPECT_EQ(Count(obj::objScoreText), 1) << "a fractional id names the whole id";
  Run(tdl_Script_Destroy, self_, {obj::objScoreText});
  EXPECT_EQ(Count(obj::objScoreText), 0);
  EXPECT_EQ(Count(obj::objFocusPoint), 1);
}

TEST_F(GameScriptEffects, ScaleAndAnimation) {
  Run(tdl_Script_SetScale, self_, {0.1});
  // The scale is held as a float, so 0.1 reads back as 0.1f widened to double, which is not equal
  // to the double 0.1. The -1 below is exact in both types.
  EXPECT_EQ(B(self_, bv::image_xscale), static_cast<double>(0.1f));
  EXPECT_EQ(B(self_, bv::image_yscale), static_cast<double>(0.1f));
  Run(tdl_Script_SetScale, self_, {-1});
  EXPECT_EQ(B(self_, bv::image_xscale), -1);
  Run(tdl_Script_SetAnimation, self_, {gameres::sprite::sprVrelLogoPart4, 0});
  EXPECT_EQ(B(self_, bv::sprite_index), gameres::sprite::sprVrelLogoPart4);
  EXPECT_EQ(B(self_, bv::image_index), 0);
  EXPECT_EQ(B(self_, bv::image_speed), 0);
  // AnimationEnd moves image_index to the frame count less one: 11 frames give 10, and a single
  // frame gives 0.
  Run(tdl_Script_AnimationEnd, self_);
  EXPECT_EQ(B(self_, bv::image_index), 10) << "the last of eleven frames";
  Run(tdl_Script_SetAnimation, self_, {gameres::sprite::sprDodgeLocation, 0.5});
  Run(tdl_Script_AnimationEnd, self_);
  EXPECT_EQ(B(self_, bv::image_index), 0) << "a one-frame sprite";
}

TEST_F(GameScriptEffects, ShakeStartsOnEitherSideAndFlashesFollowTheOption) {
  // The side may change from call to call, so twenty are tried. An amount of 2.5 gives -2.5 on one
  // side but 2, not 2.5, on the other.
  for (int32_t k = 0; k < 20; ++k) {
    Run(tdl_Script_SetShake, self_, {2.5, 0});
    double x = R(self_, iv::offsetX);
    EXPECT_TRUE(x == -2.5 || x == 2) << x;
    EXPECT_EQ(R(self_, iv::offsetY), 0);
  }
  Instance* camera = world_.Create(obj::camera);
  Instance* game = world_.Create(obj::game);
  // A fade that is zero, negative or as tiny as 0.000001 is replaced by 0.25; 0.1 is kept as
  // given.
  const struct {
    double fade, expected;
  } fades[] = {{0, 0.25}, {-1, 0.25}, {0.1, 0.1}, {0.000001, 0.25}};
  for (const auto& f : fades) {
    Run(tdl_Script_ScreenShake, self_, {3, f.fade});
    EXPECT_EQ(R(camera, iv::rumbleAmount), 3);
    EXPECT_EQ(R(camera, iv::rumbleFade), f.expected) << "fade " << f.fade;
  }
  for (double option : {0.0, 0.99999, 1.0, 2.0}) {
    SetG(gv::flashOptions, option);
    // The -1 marks the alpha as untouched, so a flash left by the previous option cannot pass for
    // a new one.
    Set(game, iv::flashAlpha, -1);
    Run(tdl_Script_SetScreenFlash, self_, {255, 0.8, 0.05});
    // Holds just for the options listed: 0.99999 is close enough to 1 to flash, and 0 is not.
    bool flashes = option > 0.5;
    EXPECT_EQ(R(game, iv::flashAlpha), flashes ? 0.8 : -1) << "flashOptions " << option;
    if (flashes) {
      EXPECT_EQ(R(game, iv::flashColor), 255);
      EXPECT_EQ(R(game, iv::flashAlphaPerStep), 0.05);
    }
  }
  // A delay above zero loses a whole 1 and is not held at zero, so 0.5 goes to -0.5. One of
  // 0.000001 already counts as zero and stays.
  for (auto [before, after] : std::vector<std::pair<double, double>>{{0, 0}, {3, 2}, {0.5, -0.5}, {0.000001, 0.000001}}) {
    Set(self_, iv::flashDelay, before);
    Run(tdl_Script_UpdateFlash, self_);
    EXPECT_EQ(R(self_, iv::flashDelay), after) << before;
  }
  SetB(self_, bv::view_xview, 100, 0);
  SetB(self_, bv::view_yview, 50, 0);
  Run(tdl_Script_SetCameraTarget, self_, {B(game, bv::id)});
  EXPECT_EQ(R(camera, iv::camTarget), B(game, bv::id));
  // The origin is the middle of the 1024 by 768 view: 100 + 512 = 612 across and 50 + 384 = 434
  // down.
  EXPECT_EQ(R(camera, iv::origX), 612);
  EXPECT_EQ(R(camera, iv::origY), 434);
  EXPECT_EQ(R(camera, iv::camFactor), 0);
}

TEST_F(GameScriptEffects, OutsideViewMarginIsTheWholeSprite) {
  Instance* self = world_.Create(obj::objDodgeLocation);
  ASSERT_NE(self, nullptr);
  SetB(self, bv::view_xview, 0, 0);
  SetB(self, bv::view_yview, 0, 0);
  double w = B(self, bv::sprite_width), h = B(self, bv::sprite_height);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 32);
  // With a 64 by 32 sprite, x = -64 is still inside and -65 outside; on the right 1088 is inside
  // and 1089 outside. A position exactly on the margin counts as inside.
  const struct {
    double x, y, outside;
  } cases[] = {{-w + 1, 100, 0}, {-w - 1, 100, 1}, {-w, 100, 0}, {1024 + w - 1, 100, 0}, {1024 + w + 1, 100, 1},
               {500, -h - 1, 1},  {500, -h, 0},     {500, 768 + h + 1, 1}, {500, 768 + h, 0}};
  for (const auto& c : cases) {
    SetB(self, bv::x, c.x);
    SetB(self, bv::y, c.y);
    // The two scripts must agree: one tests its caller, the other the instance whose id it is
    // given.
    EXPECT_EQ(Script(tdl_Script_IsOutsideView, self, nullptr).Real(), c.outside) << c.x << ", " << c.y;
    EXPECT_EQ(Script(tdl_Script_ObjectOutsideView, self, nullptr, {B(self, bv::id)}).Real(), c.outside);
  }
  // An id of no instance tests the point (0, 0).
  SetB(self, bv::view_xview, 100, 0);
  // With the view moved to x = 100, that point lies 100 left of it, beyond even a 64-pixel margin.
  EXPECT_EQ(Script(tdl_Script_ObjectOutsideView, self, nullptr, {999999}).Real(), 1);
}

TEST_F(GameScriptEffects, DebugLinesStackAndTheGamepadScanFollowsThePlatform) {
  Instance* game = world_.Create(obj::game);
  Set(game, iv::debugStringOffsetY, 80);
  Run(tdl_Script_ResetDebugString, self_);
  for (int32_t k = 0; k < 3; ++k) Run(tdl_Script_DrawDebugString, self_, {"line"});
  Run(tdl_Script_DrawFreeDebugString, self_, {10, 10, "free"});
  // The earlier 80 is gone after the reset; three lines at 16 each make 48, and the free line,
  // drawn at its own position, adds nothing.
  EXPECT_EQ(R(game, iv::debugStringOffsetY), 48);
  SetG(gv::gamePadEnabled, 0);
  SetG(gv::gamePadSupport, 7);
  SetG(gv::gamePad, 3);
  Run(tdl_Script_CheckForGamePads, self_);
  EXPECT_EQ(G(gv::gamePad), -1);
  EXPECT_EQ(G(gv::gamePadSupport), 7) << "left alone when gamepads are off";
  SetG(gv::gamePadEnabled, 1);
  Run(tdl_Script_CheckForGamePads, self_);
  EXPECT_EQ(G(gv::gamePad), -1) << "no device is connected";
  // The expected value is asked of the runtime, because it depends on the platform the test runs
  // on.
  EXPECT_EQ(G(gv::gamePadSupport), CallR(bf::gamepad_is_supported, nullptr, nullptr));
}

}  // namespace
