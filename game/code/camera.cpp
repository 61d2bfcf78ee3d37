// The level camera: moves view 0 to a target or follows the focus point with a
// look offset, lays the shake over it, keeps it inside the room's limits, and
// moves the parallax layers after it.
#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"
#include <algorithm>
#include <cmath>
#include <string_view>

#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;
namespace room = gameres::room;
// Marks prevViewX as not recorded yet, so that the first step measures a speed of 0 instead of a
// huge jump.
constexpr double kNoStep = -9999999;
// Stand for "no limit" at the top and bottom. KeepInsideLimits compares with them exactly, so a
// vertical border is switched off by storing precisely these values.
constexpr double kNoLimitUp = -99999, kNoLimitDown = 99999;

void SetViewX(Instance* self, double v) { SetB(self, bv::view_xview, v, 0); }
void SetViewY(Instance* self, double v) { SetB(self, bv::view_yview, v, 0); }
int32_t Room(Instance* self) { return Int(B(self, bv::room)); }


// Overrides the borders for the rooms in the table; other rooms keep what they had, so the
// defaults must be stored before this is called. The table is built on each call because one
// border depends on room_width.
void SetRoomLimits(Instance* self) {
  const struct {
    int32_t room;
    double min_x, max_x, min_y, max_y;
  } limits[] = {{room::roomBoss, -128, 2064, -256, 1380},
                {room::roomLevelElevator, -75, B(self, bv::room_width) - 100, -256, kNoLimitDown},
                {room::roomLevelStart, 23, 1703, 256, 1750}};
  for (const auto& l : limits) {
    if (Room(self) != l.room) continue;
    Set(self, iv::borderMinX, l.min_x);
    Set(self, iv::borderMaxX, l.max_x);
    Set(self, iv::borderMinY, l.min_y);
    Set(self, iv::borderMaxY, l.max_y);
  }
}

// The move to camTarget, and the hand-over at its end.
void MoveToTarget(Instance* self, Instance* other) {
  // At the default step of 0.05 the move takes about 20 steps. The clamp makes the factor land on
  // exactly 1, which the arrival test further down relies on.
  if (Lt(R(self, iv::camFactor), 1)) Set(self, iv::camFactor, R(self, iv::camFactor) + R(self, iv::camFactorPerStep));
  Set(self, iv::camFactor, CallR(bf::clamp, self, other, {R(self, iv::camFactor), 0, 1}));
  double e = kit::Tween(tdl_Script_TweenEaseOutIn, self, other, R(self, iv::camFactor));
  // The target's position is read anew each step, so a moving target is still met at the end of
  // the move.
  double target = R(self, iv::camTarget);
  double ox = R(self, iv::origX), oy = R(self, iv::origY);
  // Slides the view's centre from the origin to the target. With origin 500, target 900, view
  // width 1024 and e at 0.5, the view goes to 500 - 512 + 200 = 188, which puts its centre at 700.
  SetViewX(self, ox - kit::ViewW(self) * 0.5 + (DotB(target, bv::x) - ox) * e);
  SetViewY(self, oy - kit::ViewH(self) * 0.5 + (DotB(target, bv::y) - oy) * e);
  // Past this point the move is complete. A target that is neither of the two below keeps
  // camTarget and a factor of 1, so the camera stays on it until another target is set.
  if (!Eq(R(self, iv::camFactor), 1)) return;
  // Arrival at the focus point frees the camera: camTarget -1 sends the next step to FreeCamera.
  // camFactor restarts at 0 so that the mouse look grows in again, and with the old and new pad
  // offsets both 0 the pad look begins centred.
  if (Eq(target, obj::objFocusPoint)) {
    Set(self, iv::camTarget, -1);
    Set(self, iv::camFactor, 0);
    Set(self, iv::touchFactor, 0);
    for (int32_t v : {iv::oldJoyLocationX, iv::oldJoyLocationY, iv::joyLocationX, iv::joyLocationY}) Set(self, v, 0);
    Set(self, iv::joyLocationFactor, 1);
  } else if (Eq(target, obj::objP1)) {
    // Borders waiting for the player to be reached. They take effect only now, so the old limits
    // hold during the move, and -1 means "leave this border as it is", so -1 can't be used as a
    // real border here.
    const int32_t pending[][2] = {{iv::newBorderMinX, iv::borderMinX}, {iv::newBorderMinY, iv::borderMinY},
                                  {iv::newBorderMaxX, iv::borderMaxX}, {iv::newBorderMaxY, iv::borderMaxY}};
    for (const auto& p : pending)
      if (!Eq(R(self, p[0]), -1)) Set(self, p[1], R(self, p[0]));
    // The second leg goes on to the focus point, and reaching that one releases the camera.
    Script(tdl_Script_SetCameraTarget, self, other, {obj::objFocusPoint});
  }
}

// B.5: a new gamepad look offset when the aim moved far enough.
void UpdateGamepadLook(Instance* self, Instance* other) {
  // The first call only clears the offsets and returns, so the aim is not looked at until the
  // following step.
  if (!True(R(self, iv::gotJoyLocation))) {
    Set(self, iv::gotJoyLocation, 1);
    for (int32_t v : {iv::oldJoyLocationX, iv::oldJoyLocationY, iv::joyLocationX, iv::joyLocationY}) Set(self, v, 0);
    Set(self, iv::joyLocationFactor, 1);
    return;
  }
  double jx = DotR(obj::objP1, iv::joyAimX), jy = DotR(obj::objP1, iv::joyAimY);
  // GameMaker angles run counter-clockwise while y grows downwards; adding 90 degrees lets sine
  // give x and cosine give y. Aim (0, 1), straight down, has direction 270, becomes 360, and
  // yields the offset (0, 420).
  double a = CallR(bf::degtorad, self, other, {CallR(bf::point_direction, self, other, {0, 0, jx, jy}) + 90});
  double d = CallR(bf::point_distance, self, other, {0, 0, jx, jy}) * 420;
  double nx = CallR(bf::sin, self, other, {a}) * d, ny = CallR(bf::cos, self, other, {a}) * d;
  double jump = CallR(bf::point_distance, self, other, {R(self, iv::joyLocationX), R(self, iv::joyLocationY), nx, ny});
  // Small changes of aim are ignored so that the view doesn't tremble with the stick. From rest,
  // an aim length of 0.3 gives 126 pixels and is dropped, while 0.31 gives about 130 and is taken.
  if (!Gt(jump, 128)) return;
  // The new glide must start where the view is now, so the old offset is moved to the point
  // already reached, with the same tween that FreeCamera draws with. From 0 towards 200 at 0.5 it
  // becomes 100. This has to happen before joyLocationX and joyLocationY are overwritten.
  double reached = kit::Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::joyLocationFactor));
  Set(self, iv::oldJoyLocationX,
      R(self, iv::oldJoyLocationX) + (R(self, iv::joyLocationX) - R(self, iv::oldJoyLocationX)) * reached);
  Set(self, iv::oldJoyLocationY,
      R(self, iv::oldJoyLocationY) + (R(self, iv::joyLocationY) - R(self, iv::oldJoyLocationY)) * reached);
  Set(self, iv::joyLocationX, nx);
  Set(self, iv::joyLocationY, ny);
  Set(self, iv::joyLocationFactor, 0);
}

// Despite their names, viewW and viewH hold half the view's size, ready to be subtracted from a
// centre point.
void CentreOnFocus(Instance* self) {
  Set(self, iv::viewW, kit::ViewW(self) * 0.5);
  Set(self, iv::viewH, kit::ViewH(self) * 0.5);
}

// The free camera around the focus point.
void FreeCamera(Instance* self, Instance* other) {
  Set(self, iv::ignoreCam, 0);
  // With borderDodge on, the camera holds still while the pointer is within 130 pixels of the top
  // edge and of the left or right edge. The flag is cleared at the start of each call, so the hold
  // ends as soon as the pointer leaves the corner.
  if (True(G(gv::borderDodge))) {
    double mx = CallR(bf::device_mouse_x, self, other, {0}), my = CallR(bf::device_mouse_y, self, other, {0});
    if (Lt(my, kit::ViewY(self) + 130) && (Lt(mx, kit::ViewX(self) + 130) || Gt(mx, kit::ViewX(self) + kit::ViewW(self) - 130)))
      Set(self, iv::ignoreCam, 1);
  }
  // Returning here leaves the view where the last step put it; the shake and the limits are still
  // applied by the step event. It also keeps the reads of objP1 below from running without a
  // player.
  if (!True(CallR(bf::instance_exists, self, other, {obj::objP1})) || True(R(self, iv::ignoreCam))) return;
  bool dead = True(DotR(obj::objP1, iv::dead));
  // After death the mouse look fades out by 0.1 a step, so a full look is gone in about ten steps.
  // The pad look isn't updated any more and finishes its glide to the last goal.
  if (dead && Gt(R(self, iv::camFactor), 0))
    Set(self, iv::camFactor, CallR(bf::clamp, self, other, {R(self, iv::camFactor) - 0.1, 0, 1}));
  bool pad = !Eq(G(gv::gamePad), -1);
  if (!dead && pad) UpdateGamepadLook(self, other);
  double fx = DotB(obj::objFocusPoint, bv::x), fy = DotB(obj::objFocusPoint, bv::y);
  if (pad) {
    // A glide to a new pad offset takes about 20 steps. UpdateGamepadLook restarts it by setting
    // the factor to 0.
    if (Lt(R(self, iv::joyLocationFactor), 1))
      Set(self, iv::joyLocationFactor, std::min(R(self, iv::joyLocationFactor) + 0.05, 1.0));
    CentreOnFocus(self);
    Set(self, iv::baseX, fx - R(self, iv::viewW));
    Set(self, iv::baseY, fy - R(self, iv::viewH));
    double t = kit::Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::joyLocationFactor));
    double ox = R(self, iv::oldJoyLocationX), oy = R(self, iv::oldJoyLocationY);
    // Focus point centred, plus the offset on its way from old to new. At factor 1 only the new
    // offset should remain.
    SetViewX(self, R(self, iv::baseX) + ox + (R(self, iv::joyLocationX) - ox) * t);
    SetViewY(self, R(self, iv::baseY) + oy + (R(self, iv::joyLocationY) - oy) * t);
  } else if (std::string_view(GSlot(gv::mode)->Text()) != "Android") {
    // The mouse look comes in within seven steps of 0.15, the last one cut off at 1 by the clamp.
    if (Lt(R(self, iv::camFactor), 1) && !dead)
      Set(self, iv::camFactor, CallR(bf::clamp, self, other, {R(self, iv::camFactor) + 0.15, 0, 1}));
    CentreOnFocus(self);
    double t = kit::Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::camFactor));
    // The view leans half way to the mouse, and sideways only 0.7 of that. With a full tween value
    // of 1, a mouse 400 pixels right of the focus point moves the view 140, and one 400 below
    // moves it 200.
    SetViewX(self, fx - R(self, iv::viewW) + ((B(self, bv::mouse_x) - fx) / 2) * t * 0.7);
    SetViewY(self, fy - R(self, iv::viewH) + ((B(self, bv::mouse_y) - fy) / 2) * t);
  } else if (True(G(gv::virtualPad))) {
    // On Android without a gamepad the view is left to one of two touch scripts, chosen by
    // virtualPad.
    Script(tdl_Script_UpdateVirtualPadCam, self, other);
  } else {
    Script(tdl_Script_UpdatePadTouchCam, self, other);
  }
}

// The shake over whichever view the step chose.
void Shake(Instance* self, Instance* other) {
  // Each axis gets its own random offset between -amount and +amount. The amount then drops by
  // rumbleFade, so a rumble of 4 at the default 0.25 lasts 16 steps.
  double amount = R(self, iv::rumbleAmount);
  if (!Gt(amount, 0)) return;
  SetViewX(self, kit::ViewX(self) - amount + CallR(bf::random, self, other, {2 * amount}));
  SetViewY(self, kit::ViewY(self) - amount + CallR(bf::random, self, other, {2 * amount}));
  Set(self, iv::rumbleAmount, amount - R(self, iv::rumbleFade));
}

// The limits; the right one wins over the left, the bottom over the top.
void KeepInsideLimits(Instance* self) {
  // Borders bound the view's edges, not its centre: with borders 23 and 1703 and a 1024 wide view,
  // x stays between 23 and 679. A view wider than the 1680 between them is held at its right edge
  // and shows past the left border.
  if (Lt(kit::ViewX(self), R(self, iv::borderMinX))) SetViewX(self, R(self, iv::borderMinX));
  if (Gt(kit::ViewX(self) + kit::ViewW(self), R(self, iv::borderMaxX))) SetViewX(self, R(self, iv::borderMaxX) - kit::ViewW(self));
  // Without the test for the no-limit value, a view far enough up would be stopped at -99999 as if
  // that were a real border.
  if (!Eq(R(self, iv::borderMinY), kNoLimitUp) && Lt(kit::ViewY(self), R(self, iv::borderMinY)))
    SetViewY(self, R(self, iv::borderMinY));
  if (!Eq(R(self, iv::borderMaxY), kNoLimitDown) && Gt(kit::ViewY(self) + kit::ViewH(self), R(self, iv::borderMaxY)))
    SetViewY(self, R(self, iv::borderMaxY) - kit::ViewH(self));
}

double ParallaxX(Instance* self, Instance* other, double f) { return Script(tdl_Script_GetParallaxX, self, other, {f}).Real(); }
double ParallaxY(Instance* self, Instance* other, double f) { return Script(tdl_Script_GetParallaxY, self, other, {f}).Real(); }

void ElevatorLayers(Instance* self, Instance* other) {
  if (True(R(self, iv::showCastle))) {
    // The castle sinks by 0.05 pixels a step at game speed 1, and more slowly during slow motion.
    Set(self, iv::castleOffsetY, R(self, iv::castleOffsetY) + G(gv::gameSpeed) * 0.05);
    // Backgrounds 1 and 2 share the factor 0.05 and the castle offset, so they move as one
    // picture; the second keeps its place 64 pixels right and 98 below the first.
    SetB(self, bv::background_x, ParallaxX(self, other, 0.05) + 300, 1);
    SetB(self, bv::background_y, R(self, iv::castleOffsetY) + 40 + ParallaxY(self, other, 0.05), 1);
    SetB(self, bv::background_x, ParallaxX(self, other, 0.05) + 364, 2);
    SetB(self, bv::background_y, R(self, iv::castleOffsetY) + 138 + ParallaxY(self, other, 0.05), 2);
    // Every fifth tick the alpha of background 2 switches between 0.5 and 0.4, which makes it
    // flicker.
    if (Eq(Mod(DotR(obj::game, iv::ticks), 5), 0))
      SetB(self, bv::background_alpha, Eq(B(self, bv::background_alpha, 2), 0.4) ? 0.5 : 0.4, 2);
  }
  // When moveGorgoyles is off, as on views wider than 1024, the layer takes the smaller factor and
  // follows the view more closely.
  SetB(self, bv::background_x,
       True(R(self, iv::moveGorgoyles)) ? ParallaxX(self, other, 0.45) - 64 : ParallaxX(self, other, 0.075) + 16, 3);
  // A factor above 1 moves the pillars against the view faster than the room itself, so they seem
  // to stand in front. At scale 1 their bases are -254 and 1784; at 1.5 they are -206 and 1736,
  // each 48 pixels further in.
  SetB(self, bv::background_x, R(self, iv::pillarScale) * 96 - 350 + ParallaxX(self, other, 1.05), 6);
  SetB(self, bv::background_x, 1880 - R(self, iv::pillarScale) * 96 + ParallaxX(self, other, 1.05), 7);
}

// The parallax layers of the room.
void MoveLayers(Instance* self, Instance* other) {
  // Factor 0 returns the view position itself, so background 0 stays fixed on the screen, starting
  // 200 pixels outside its top left corner.
  SetB(self, bv::background_x, ParallaxX(self, other, 0) - 200, 0);
  SetB(self, bv::background_y, ParallaxY(self, other, 0) - 200, 0);
  if (Room(self) == room::roomBoss) {
    // Pairs of tile layer depth and factor. Tiles are shifted by this step's view movement rather
    // than placed, so a skipped or repeated call would leave them displaced. Negative factors let
    // them trail along with the view, the positive one moves them against it.
    const double tiles[][2] = {{12000, -0.2}, {11001, -0.1}, {11000, -0.1}, {-11000, 0.1}};
    for (const auto& t : tiles) Script(tdl_Script_AdjustParaTiles, self, other, {t[0], t[1]});
  } else if (Room(self) == room::roomLevelElevator) {
    ElevatorLayers(self, other);
  }
}

}  // namespace

void tdl_Object_camera_Create_0(Instance* self, Instance*) {
  Set(self, iv::camFactor, 0);
  Set(self, iv::rumbleAmount, 0);
  Set(self, iv::rumbleFade, 0.25);
  Set(self, iv::castleOffsetY, 0);
  // Alarm 0 does the sizing that depends on the view one step later rather than here.
  SetB(self, bv::alarm, 1, 0);
  Set(self, iv::virtualPadDist, 0);
  Set(self, iv::pillarScale, 1);
  Set(self, iv::showCastle, 1);
  double device = B(self, bv::os_device);
  // On these two device values the castle is dropped: its flag stops the updates in
  // ElevatorLayers, and index -1 removes both backgrounds from the elevator room.
  if (Eq(device, 0) || Eq(device, 1)) {
    Set(self, iv::showCastle, 0);
    if (Room(self) == room::roomLevelElevator) {
      SetB(self, bv::background_index, -1, 1);
      SetB(self, bv::background_index, -1, 2);
    }
  }
  // -1 means that no border is waiting; MoveToTarget skips such entries.
  for (int32_t v : {iv::newBorderMinX, iv::newBorderMinY, iv::newBorderMaxX, iv::newBorderMaxY}) Set(self, v, -1);
  SetB(self, bv::background_alpha, 0.5, 2);
  Set(self, iv::camTarget, -1);
  Set(self, iv::origX, 0);
  Set(self, iv::origY, 0);
  // Defaults for rooms without an entry of their own. They must come before SetRoomLimits, which
  // would otherwise be overwritten.
  Set(self, iv::borderMinX, -75);
  Set(self, iv::borderMaxX, B(self, bv::room_width) - 100);
  Set(self, iv::borderMinY, kNoLimitUp);
  Set(self, iv::borderMaxY, kNoLimitDown);
  Set(self, iv::moveGorgoyles, 1);
  SetRoomLimits(self);
  Set(self, iv::camFactorPerStep, 0.05);
  Set(self, iv::prevViewX, kNoStep);
  Set(self, iv::prevViewY, kNoStep);
  for (int32_t v : {iv::viewSpeedX, iv::viewSpeedY, iv::gotJoyLocation, iv::joyLocationX, iv::joyLocationY}) Set(self, v, 0);
  Set(self, iv::joyLocationFactor, 1);
  for (int32_t v : {iv::gotTouch, iv::touchXNew, iv::touchYNew, iv::touchXOld, iv::touchYOld}) Set(self, v, 0);
  Set(self, iv::touchFactor, 1);
  Set(self, iv::touchTimer, 0);
}

void tdl_Object_camera_Alarm_0(Instance* self, Instance* other) {
  // Scales are relative to a 1024 by 768 view: a width of 1536 gives a pillarScale of 1.5.
  Set(self, iv::pillarScale, kit::ViewW(self) / 1024);
  // A taller view starts the castle lower by the extra height, 132 pixels for a height of 900.
  if (Gt(kit::ViewH(self), 768)) Set(self, iv::castleOffsetY, kit::ViewH(self) - 768);
  // Holds from a pillarScale above 4/3, a view wider than about 1365 pixels. Background 3 is then
  // enlarged, by 0.975 at scale 1.5.
  if (Room(self) == room::roomLevelElevator && Gt(R(self, iv::pillarScale) * 0.75, 1)) {
    SetB(self, bv::background_xscale, R(self, iv::pillarScale) * 0.65, 3);
    SetB(self, bv::background_yscale, R(self, iv::pillarScale) * 0.65, 3);
  }
  if (Gt(kit::ViewW(self), 1024)) {
    Set(self, iv::moveGorgoyles, 0);
    // Background 0 is stretched by the window's size, not the view's.
    SetB(self, bv::background_xscale, CallR(bf::window_get_width, self, other) / 1024, 0);
    SetB(self, bv::background_yscale, CallR(bf::window_get_height, self, other) / 768, 0);
  }
}

// The order matters: the view is placed, shaken and then limited, so a shake can't push it over a
// border. Only the final position is used for the speeds, which must be ready before MoveLayers
// shifts the tiles.
void tdl_Object_camera_Step_0(Instance* self, Instance* other) {
  if (!Eq(R(self, iv::camTarget), -1)) {
    MoveToTarget(self, other);
  } else {
    FreeCamera(self, other);
  }
  Shake(self, other);
  KeepInsideLimits(self);
  if (Eq(R(self, iv::prevViewX), kNoStep)) {
    Set(self, iv::prevViewX, kit::ViewX(self));
    Set(self, iv::prevViewY, kit::ViewY(self));
  }
  Set(self, iv::viewSpeedX, kit::ViewX(self) - R(self, iv::prevViewX));
  Set(self, iv::viewSpeedY, kit::ViewY(self) - R(self, iv::prevViewY));
  MoveLayers(self, other);
  // Kept for the next step, after the layers have used this step's speed.
  Set(self, iv::prevViewX, kit::ViewX(self));
  Set(self, iv::prevViewY, kit::ViewY(self));
}

// In GameMaker an object with its own draw event isn't drawn by default, so an empty one keeps the
// camera invisible.
void tdl_Object_camera_Draw_0(Instance*, Instance*) {}
