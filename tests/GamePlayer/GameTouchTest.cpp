// The touch layouts in process, with the mode globals set as a touch device
// sets them: the aiming camera's two schemes, a touch button's hit circle, the
// black margins of a view wider than the room, and the floating texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../Graphics/GraphicsTestUtil.h"
#include "GameResources.h"
#include "GameWorld.h"
#include "IO/IO.h"
#include "Run/Instance.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "code/GameRuntime.h"
#include "code/GameScripts.h"

namespace {

using gameworld::GameWorld;
using namespace tdl;
namespace obj = gameres::object;
namespace room = gameres::room;

Instance* TouchFirst(int32_t object) { return tdl::FindLive(object); }

void DrawEvents(bool on) {
  GameValue r = gameworld::CallBuiltin("draw_enable_drawevent", {Value_Real(on ? 1 : 0)});
  Value_Free(&r);
}

class GameTouch : public ::testing::Test {
 protected:
  void Enter(int32_t r, bool draw) {
    world_.UseDisplayHost(&host_);
    ASSERT_TRUE(world_.Start()) << world_.Log();
    SetGText(gv::mode, "Android");
    SetG(gv::mobileLayout, 1);
    SetG(gv::gamePad, -1);
    DrawEvents(draw);
    ASSERT_TRUE(world_.GotoRoom(r));
    world_.Frames(1);  // the input's first snapshot, which takes no message
  }
  RecordingHost host_;
  GameWorld world_;
};

// The aiming-pad scheme: the look-ahead fades in over 20 steps while the pad
// is held, out over 20 once it is let go, and a touch 256 pixels or more from
// the pad counts as none.
TEST_F(GameTouch, PadCameraLooksAheadWhileHeld) {
  Enter(room::roomGameOver, false);
  SetG(gv::virtualPad, 1);
  Instance* focus = world_.Create(obj::objFocusPoint, 1000, 700);
  Instance* player = world_.Create(obj::objP1, 1000, 700);
  Instance* cam = world_.Spare();
  ASSERT_TRUE(focus && player && cam);
  Set(cam, iv::touchFactor, 0);
  Set(player, iv::vPadDistance, 420);
  Set(player, iv::vPadAngle, 0);
  const double base_x = 1000 - B(cam, bv::view_wview, 0) / 2, base_y = 700 - B(cam, bv::view_hview, 0) / 2;
  IO_OnMouseDown(1, 900, 600);
  std::vector<double> xs;
  for (int k = 0; k < 22; ++k) {
    world_.Frames(1);
    Script(tdl_Script_UpdateVirtualPadCam, cam, cam);
    xs.push_back(B(cam, bv::view_xview, 0));
    EXPECT_NEAR(B(cam, bv::view_yview, 0), base_y, 1e-3) << "angle 0 looks right only";
  }
  EXPECT_NEAR(xs[0], base_x + 420 * 0.05, 1e-3);
  EXPECT_NEAR(xs[18], base_x + 420 * 0.95, 1e-3);
  EXPECT_NEAR(xs[19], base_x + 420, 1e-3) << "reached after 20 steps";
  EXPECT_NEAR(xs[21], base_x + 420, 1e-3);
  Set(cam, iv::virtualPadDist, 256);
  world_.Frames(1);
  Script(tdl_Script_UpdateVirtualPadCam, cam, cam);
  EXPECT_NEAR(B(cam, bv::view_xview, 0), base_x + 420 * 0.95, 1e-3) << "too far from the pad: no touch";
  Set(cam, iv::virtualPadDist, 0);
  IO_OnMouseUp(1, 900, 600);
  for (int k = 0; k < 19; ++k) {
    world_.Frames(1);
    Script(tdl_Script_UpdateVirtualPadCam, cam, cam);
  }
  EXPECT_NEAR(B(cam, bv::view_xview, 0), base_x, 1e-3) << "back to centred 20 steps after the release";
}

// The screen-touch scheme glides to the touch's offset from the display's
// centre over 20 steps and keeps it after the release.
TEST_F(GameTouch, ScreenTouchCameraGlidesAndKeepsItsOffset) {
  Enter(room::roomGameOver, false);
  world_.Create(obj::objFocusPoint, 1000, 700);
  Instance* cam = world_.Spare();
  Set(cam, iv::touchFactor, 1);
  const double base_x = 1000 - B(cam, bv::view_wview, 0) / 2;
  const double raw = Val(gameworld::CallBuiltin("device_mouse_raw_x", {Value_Real(0)})).Real();
  const double dx = raw - Val(gameworld::CallBuiltin("display_get_width", {})).Real() * 0.5;
  IO_OnMouseDown(1, 500, 300);
  std::vector<double> xs;
  for (int k = 0; k < 20; ++k) {
    world_.Frames(1);
    if (k == 1) IO_OnMouseUp(1, 500, 300);
    Script(tdl_Script_UpdatePadTouchCam, cam, cam);
    xs.push_back(B(cam, bv::view_xview, 0));
  }
  EXPECT_EQ(R(cam, iv::gotTouch), 1);
  EXPECT_NEAR(xs[0], base_x + dx * 0.05, 1e-3) << "the first touch glides from the centred view";
  EXPECT_NEAR(xs[19], base_x + dx, 1e-3) << "there after 20 steps, the finger lifted on the way";
  world_.Frames(5);
  Script(tdl_Script_UpdatePadTouchCam, cam, cam);
  EXPECT_NEAR(B(cam, bv::view_xview, 0), base_x + dx, 1e-3) << "kept after the release";
}

// A touch 63 pixels from the dodge button's centre presses it (it flashes);
// 64 does not.
TEST_F(GameTouch, AButtonTakesTouchesInsideItsCircle) {
  Enter(room::roomGameOver, true);
  Instance* button = world_.Create(obj::objTouchBtnDodge, -10000, -10000);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(R(button, iv::hide), 0) << "shown outside the first level";
  world_.Frames(21);
  ASSERT_NEAR(R(button, iv::factor), 1, 1e-9) << "slid in over 20 steps";
  const double w = B(button, bv::sprite_width);
  EXPECT_NEAR(R(button, iv::drawX), -w * 0.5 + w * 1.1, 1e-3);
  EXPECT_NEAR(R(button, iv::drawY), 384 + 150, 1e-3);
  const int32_t cx = static_cast<int32_t>(R(button, iv::drawX)), cy = static_cast<int32_t>(R(button, iv::drawY));
  for (int32_t d : {64, 63}) {
    IO_OnMouseMove(cx + d, cy);
    IO_OnMouseDown(1, cx + d, cy);
    world_.Frames(1);
    IO_OnMouseUp(1, cx + d, cy);
    EXPECT_EQ(R(button, iv::flashDelay), d == 63 ? 7 : 0) << d << " pixels out";
    world_.Frames(8);
  }
}

// A view of 1280 x 800 centred on the 1024 x 768 room: four black bands.
TEST_F(GameTouch, BordersBlackOutTheViewOutsideTheRoom) {
  world_.UseDisplayHost(&host_);
  ASSERT_TRUE(world_.Start()) << world_.Log();
  SetG(gv::resW, 1280);
  SetG(gv::resH, 800);
  ASSERT_TRUE(world_.GotoRoom(room::roomGameOver));
  world_.Frames(12);  // past the white flash
  host_.device->draws.clear();
  world_.Frames(1);
  struct Box {
    float x0, y0, x1, y1;
  };
  std::vector<Box> black;
  // Each filled rectangle is one untextured draw of its own.
  for (const auto& d : host_.device->draws) {
    if (d.texture != 0 || d.stride < 16) continue;
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    uint32_t colour = 0;
    for (size_t k = 0; k + d.stride <= d.vertices.size(); k += d.stride) {
      float x, y;
      std::memcpy(&x, &d.vertices[k], 4);
      std::memcpy(&y, &d.vertices[k + 4], 4);
      std::memcpy(&colour, &d.vertices[k + 12], 4);
      b = {std::fmin(b.x0, x), std::fmin(b.y0, y), std::fmax(b.x1, x), std::fmax(b.y1, y)};
    }
    if ((colour & 0xFFFFFF) == 0) black.push_back(b);
  }
  const Box want[] = {{-128, -16, 0, 784}, {-128, -16, 1152, 0}, {1024, -16, 1152, 784}, {-128, 768, 1152, 784}};
  ASSERT_EQ(black.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    // A filled rectangle covers its corner pixels: one more to the right and below.
    EXPECT_NEAR(black[k].x0, want[k].x0, 1) << k;
    EXPECT_NEAR(black[k].y0, want[k].y0, 1) << k;
    EXPECT_NEAR(black[k].x1, want[k].x1, 1.02) << k;
    EXPECT_NEAR(black[k].y1, want[k].y1, 1.02) << k;
  }
}

// A score text stands after 8 steps, blinks from its 6th and is gone in its
// 65th; a multiplier text made at the player's height rises.
TEST_F(GameTouch, FloatingTextsRiseBlinkAndGo) {
  Enter(room::roomLevelStart, false);
  Instance* text = world_.Create(obj::objScoreText, 400, 400);
  ASSERT_NE(text, nullptr);
  const int32_t id = Int(B(text, bv::id));
  for (int k = 1; k <= 5; ++k) {
    world_.Frames(1);
    EXPECT_EQ(B(text, bv::image_alpha), 1) << "no blink in step " << k;
  }
  world_.Frames(59);
  EXPECT_NE(Services_World().FindInstance(id), nullptr) << "alive after 64 steps";
  world_.Frames(1);
  Instance* gone = Services_World().FindInstance(id);
  EXPECT_TRUE(!gone || !gone->IsLive()) << "gone in its 65th step";

  Instance* player = TouchFirst(obj::objP1);
  if (!player) player = world_.Create(obj::objP1, 300, 500);
  Instance* multi = world_.Create(obj::objMultiplyerText, 300, B(player, bv::y));
  EXPECT_EQ(R(multi, iv::goingUp), 1);
  EXPECT_EQ(B(multi, bv::vspeed), -16);
}

// The bolt button shows the full segments, and answers (to S or a touch) only
// while there is one.
TEST_F(GameTouch, BoltButtonNeedsAFullSegment) {
  Enter(room::roomLevelStart, false);
  Instance* game = TouchFirst(obj::game);
  ASSERT_NE(game, nullptr);
  Set(game, iv::barUnlocked, 0);  // the HUD leaves charges alone
  Instance* bolt = world_.Create(obj::objTouchBtnBolt, -10000, -10000);
  ASSERT_NE(bolt, nullptr);
  const struct {
    double charges, flash, frame;
  } cases[] = {{0, 0, 0}, {2, 12, 2}};
  for (const auto& c : cases) {
    Set(game, iv::charges, c.charges);
    world_.Frames(1);
    IO_OnKeyDown(83, 0, false);
    world_.Frames(1);
    IO_OnKeyUp(83, 0);
    EXPECT_EQ(R(bolt, iv::flashDelay), c.flash) << c.charges << " segments";
    EXPECT_EQ(R(bolt, iv::frame), c.frame) << c.charges << " segments";
    world_.Frames(12);
  }
  EXPECT_GT(R(bolt, iv::factor), 0) << "slides in while a segment is full";
  Set(game, iv::charges, 0);
  world_.Frames(20);
  EXPECT_NEAR(R(bolt, iv::factor), 0, 1e-9) << "and out without one";
}

// The leave button: held it fills in 100 steps and leaves for the title; let
// go at 60 % it drains in 24 steps.
TEST_F(GameTouch, LeaveButtonFillsWhileHeldAndDrainsWhenLetGo) {
  Enter(room::roomGameOver, true);  // a view that stays where it is
  Instance* back = world_.Create(obj::objBtnHUDBack, 0, 0);
  ASSERT_NE(back, nullptr);
  world_.Frames(1);  // its draw places it, where it stays in this still view
  DrawEvents(false);
  const int32_t bx = static_cast<int32_t>(B(back, bv::x) - B(back, bv::view_xview, 0));
  const int32_t by = static_cast<int32_t>(B(back, bv::y) - B(back, bv::view_yview, 0));
  IO_OnMouseMove(bx, by);
  IO_OnMouseDown(1, bx, by);
  world_.Frames(59);
  EXPECT_NEAR(R(back, iv::factor), 0.59, 1e-9);
  EXPECT_EQ(R(back, iv::pressing), 0);
  // The step that finds the finger gone still counts it as held.
  IO_OnMouseUp(1, bx, by);
  world_.Frames(1);
  EXPECT_NEAR(R(back, iv::factor), 0.6, 1e-9);
  EXPECT_EQ(R(back, iv::pressing), -1) << "let go";
  world_.Frames(23);
  EXPECT_GT(R(back, iv::factor), 0);
  world_.Frames(1);
  EXPECT_EQ(R(back, iv::factor), 0) << "drained in 24 steps";
  SetG(gv::currentMultiplyer, 3);
  IO_OnMouseDown(1, bx, by);
  world_.Frames(100);
  IO_OnMouseUp(1, bx, by);
  EXPECT_EQ(world_.CurrentRoom(), room::roomIntro) << "a full hold leaves for the title";
  EXPECT_EQ(G(gv::currentMultiplyer), 1);
}

}  // namespace
