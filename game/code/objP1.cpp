// The player: its companions and dodge spots, input per control scheme, the
// dodge between the two spots, the death sequence, aiming and firing, and its
// drawing. The arm only sets its animation speed.
#include <cmath>
#include <cstring>
#include <string>

#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;
namespace spr = gameres::sprite;
namespace snd = gameres::sound;
constexpr double kP1White = 16777215;
// Stands for nothing in several fields: no dodge requested, no vortex, no gamepad, no spot, no
// missile.
constexpr double kP1None = -1;
// The player's y lies this far above the y of the dodge location it stands on.
constexpr double kP1StandHeight = 80;
constexpr int32_t kP1VkLeft = 37, kP1VkUp = 38, kP1VkRight = 39, kP1VkDown = 40;
constexpr int32_t kP1KeyA = 65, kP1KeyD = 68, kP1KeyS = 83, kP1KeyW = 87;
constexpr int32_t kP1GpShoulderLB = 32775, kP1GpShoulderRB = 32776;
constexpr int32_t kP1GpAxisLH = 32785, kP1GpAxisLV = 32786, kP1GpAxisRH = 32787, kP1GpAxisRV = 32788;
constexpr int32_t kP1MbLeft = 1, kP1MbRight = 2;

double P1Rnd(Instance* self, double n) { return CallR(bf::random, self, nullptr, {n}); }
bool P1KeyPressed(Instance* self, int32_t key) { return True(CallR(bf::keyboard_check_pressed, self, nullptr, {key})); }
bool P1KeyHeld(Instance* self, int32_t key) { return True(CallR(bf::keyboard_check, self, nullptr, {key})); }
bool P1Flag(Instance* self, int32_t v) { return True(R(self, v)); }
// "As an integer": truncated and tested for non-zero.
bool P1IntFlag(double d) { return Int(d) != 0; }
double P1Tween(NativeScriptFunction script, Instance* self, double t) { return Script(script, self, nullptr, {t}).Real(); }
// The current sprite serves as the player's state: idle, charging, shooting, recovering or dying.
// It is compared with a field and not a fixed sprite because vario mode fills those fields with
// another set.
bool P1SpriteIs(Instance* self, int32_t sprite_var) { return Eq(B(self, bv::sprite_index), R(self, sprite_var)); }

// A value that isn't a string counts as no match, so its text is not read.
bool P1TextIs(const Val& v, const char* text) { return v.IsString() && std::strcmp(v.Text(), text) == 0; }
bool P1GameModeIs(const char* text) { return P1TextIs(DotValue(obj::game, iv::mode), text); }

double P1SpotAt(Instance* self, double k) {
  // The element comes back as a value this function has to free, so the number is copied out
  // before Value_Free.
  GameValue cell = ReadElement(self, iv::dodgeSpotList, Int(k));
  double spot = cell.Real();
  Value_Free(&cell);
  return spot;
}

double P1Colour(Instance* self, double r, double g, double b) {
  return CallR(bf::make_colour_rgb, self, nullptr, {r, g, b});
}
double P1ChargeBlend(Instance* self) {
  // Fades from white to yellow as the dodge charge grows: factor 1 gives blue 255, factor 2 gives
  // 127.
  return P1Colour(self, 255, 255, (R(self, iv::dodgeChargeFactor) - 1) * -128 + 255);
}
void P1DropVortex(Instance* self) {
  if (Eq(R(self, iv::dodgeVortex), kP1None)) return;
  Script(tdl_Script_Destroy, self, nullptr, {R(self, iv::dodgeVortex)});
  // Resetting the field matters as much as the destroying, since the other code decides by it
  // whether there is a vortex to move or size.
  Set(self, iv::dodgeVortex, kP1None);
}
void P1SizeVortex(Instance* self) {
  // Factor 1 gives radius 32 and opacity 0, factor 2 gives 96 and full opacity. Callers make sure
  // there is a vortex first.
  double f = R(self, iv::dodgeChargeFactor);
  DotSet(R(self, iv::dodgeVortex), iv::radius, (f - 1) * 64 + 32);
  DotSetB(R(self, iv::dodgeVortex), bv::image_alpha, f - 1);
}

// ---- Step: death, idle speed, hurt blink ------------------------------------------------

void P1DeathStep(Instance* self) {
  Set(self, iv::deathTicks, R(self, iv::deathTicks) + 1);
  // The stages follow one another, one round every third step: the shake dies down by 0.5 a round,
  // and only then does deadAlphaFactor start to fall by 0.05, which takes 20 rounds or 60 steps.
  if (Eq(Mod(R(self, iv::deathTicks), 3), 0)) {
    if (Gt(R(self, iv::shakeX), 0)) {
      Set(self, iv::shakeX, R(self, iv::shakeX) - 0.5);
      if (Le(R(self, iv::shakeX), 0)) Set(self, iv::shakeX, 0);
      // The offset changes side on every round, with the current shake as its size.
      Set(self, iv::offsetX, Gt(R(self, iv::offsetX), 0) ? -R(self, iv::shakeX) : R(self, iv::shakeX));
    } else if (Gt(R(self, iv::deadAlphaFactor), 0)) {
      Set(self, iv::deadAlphaFactor, R(self, iv::deadAlphaFactor) - 0.05);
    }
  }
  // The body starts upwards at 2 pixels a step and loses 0.05 each step, so the drift settles near
  // 0.1 after about 38 steps.
  if (Lt(B(self, bv::vspeed), -0.1)) SetB(self, bv::vspeed, B(self, bv::vspeed) + 0.05);
  // The white screen waits until deadAlphaFactor is used up, then fills in 40 steps. Reaching 1
  // starts the second death animation, and the test for below 1 keeps it from being restarted.
  if (Le(R(self, iv::deadAlphaFactor), 0) && Lt(R(self, iv::deathScreenFactor), 1)) {
    Set(self, iv::deathScreenFactor, CallR(bf::clamp, self, nullptr, {R(self, iv::deathScreenFactor) + 0.025, 0, 1}));
    if (Ge(R(self, iv::deathScreenFactor), 1)) {
      SetB(self, bv::sprite_index, R(self, iv::sprDeath2));
      SetB(self, bv::image_speed, 0.1);
      SetB(self, bv::image_index, 0);
    }
  }
}

void P1IdleSpeed(Instance* self) {
  // The timer runs in every state, but the new speed of 0.15 to 0.45 is applied only to the idle
  // sprite. The next change comes 30 to 90 steps later.
  Set(self, iv::idleSpeedTimer, R(self, iv::idleSpeedTimer) - 1);
  if (!Le(R(self, iv::idleSpeedTimer), 0)) return;
  if (P1SpriteIs(self, iv::sprIdle)) SetB(self, bv::image_speed, P1Rnd(self, 0.3) + 0.15);
  Set(self, iv::idleSpeedTimer, P1Rnd(self, 60) + 30);
}

void P1HurtBlink(Instance* self) {
  if (!Gt(R(self, iv::hurtDelay), 0)) return;
  Set(self, iv::hurtDelay, R(self, iv::hurtDelay) - 1);
  if (Eq(Mod(DotR(obj::game, iv::ticks), 3), 0)) SetB(self, bv::visible, True(B(self, bv::visible)) ? 0 : 1);
  // The toggling may stop on a hidden step, so the end of the delay forces the player visible.
  if (Le(R(self, iv::hurtDelay), 0)) SetB(self, bv::visible, 1);
}

// ---- Step: input -------------------------------------------------------------------------

void P1ReadGamepad(Instance* self) {
  double pad = G(gv::gamePad);
  // Without a pad the stick and button fields keep their last values.
  if (Eq(pad, kP1None)) return;
  auto axis = [&](int32_t a) { return CallR(bf::gamepad_axis_value, self, nullptr, {pad, a}); };
  Set(self, iv::joyX, axis(kP1GpAxisLH));
  Set(self, iv::joyY, axis(kP1GpAxisLV));
  // The old aim is saved before the new one is read, because a press or release is a crossing of
  // 0.75 between two steps. Going from 0.6 to 0.8 is a press, while staying at 0.8 is neither.
  Set(self, iv::oldJoyAimX, R(self, iv::joyAimX));
  Set(self, iv::oldJoyAimY, R(self, iv::joyAimY));
  double old_distance =
      CallR(bf::point_distance, self, nullptr, {0, 0, R(self, iv::oldJoyAimX), R(self, iv::oldJoyAimY)});
  Set(self, iv::joyAimX, axis(kP1GpAxisRH));
  Set(self, iv::joyAimY, axis(kP1GpAxisRV));
  double distance = CallR(bf::point_distance, self, nullptr, {0, 0, R(self, iv::joyAimX), R(self, iv::joyAimY)});
  Set(self, iv::joyAimDistance, distance);
  Set(self, iv::joyAimPressed, Lt(old_distance, 0.75) && Ge(distance, 0.75) ? 1 : 0);
  Set(self, iv::joyAimReleased, Ge(old_distance, 0.75) && Lt(distance, 0.75) ? 1 : 0);
  auto button = [&](int32_t fn, int32_t b) { return CallR(fn, self, nullptr, {pad, b}); };
  Set(self, iv::btnRT, button(bf::gamepad_button_check, kP1GpShoulderRB));
  Set(self, iv::btnLT, button(bf::gamepad_button_check, kP1GpShoulderLB));
  Set(self, iv::btnRTPressed, button(bf::gamepad_button_check_pressed, kP1GpShoulderRB));
  Set(self, iv::btnLTPressed, button(bf::gamepad_button_check_pressed, kP1GpShoulderLB));
  Set(self, iv::btnRTReleased, button(bf::gamepad_button_check_released, kP1GpShoulderRB));
  Set(self, iv::btnLTReleased, button(bf::gamepad_button_check_released, kP1GpShoulderLB));
  // The connection is checked on every 60th tick. Losing the pad sets the global to -1, and aiming
  // falls back to the pointer.
  if (Eq(Mod(DotR(obj::game, iv::ticks), 60), 0) &&
      !True(CallR(bf::gamepad_is_connected, self, nullptr, {pad})))
    SetG(gv::gamePad, kP1None);
}

void P1ReleasePointerShot(Instance* self) {
  if (!P1Flag(self, iv::clickToShoot)) return;
  // P1Fire holds back while clickToShoot is set, so the button or stick has to be let go once
  // before shooting can begin.
  bool held = True(CallR(bf::mouse_check_button, self, nullptr, {kP1MbLeft})) || Gt(R(self, iv::joyAimDistance), 0.5);
  if (!held) Set(self, iv::clickToShoot, 0);
}

// The dodge requested this step: a dodge location's id, or -1.
struct P1Request {
  // Passed by reference through the arrival and the input schemes, so a later pick replaces an
  // earlier one. Step acts on what is left at the end.
  double target = kP1None;
};

void P1Pick(Instance* self, P1Request& req, double index) {
  // The index changes as soon as the dodge is picked, not on landing, so during a dodge it already
  // names the destination.
  Set(self, iv::dodgeSpotIndex, index);
  req.target = P1SpotAt(self, index);
}
void P1DodgeLeft(Instance* self, P1Request& req) {
  // Index 0 is the left spot and 1 the right one. A dodge to the side needs the player standing on
  // the opposite spot, and the sprite is mirrored to face the way it goes.
  if (!Eq(R(self, iv::dodgeSpotIndex), 1) || P1Flag(self, iv::dodging)) return;
  P1Pick(self, req, 0);
  SetB(self, bv::image_xscale, -1);
}
void P1DodgeRight(Instance* self, P1Request& req) {
  if (!Eq(R(self, iv::dodgeSpotIndex), 0) || P1Flag(self, iv::dodging)) return;
  P1Pick(self, req, 1);
  SetB(self, bv::image_xscale, 1);
}
void P1PickOther(Instance* self, P1Request& req) { P1Pick(self, req, Eq(R(self, iv::dodgeSpotIndex), 0) ? 1 : 0); }

void P1PcTriggers(Instance* self, P1Request& req) {
  if (!P1Flag(self, iv::canMove)) return;
  if (P1KeyPressed(self, kP1VkLeft) || P1KeyPressed(self, kP1KeyA) || Lt(R(self, iv::joyX), -0.5)) P1DodgeLeft(self, req);
  if (P1KeyPressed(self, kP1VkRight) || P1KeyPressed(self, kP1KeyD) || Gt(R(self, iv::joyX), 0.5)) P1DodgeRight(self, req);
  // Unlike the side dodges, a jump may start in the middle of a running dodge and turn it round.
  // The jumpDodge flag stops a second jump until P1ChainedDodge clears it on landing.
  if ((P1KeyPressed(self, kP1VkUp) || P1KeyPressed(self, kP1KeyW) || Lt(R(self, iv::joyY), -0.5)) &&
      !P1Flag(self, iv::jumpDodge)) {
    // A charge factor of 2 or more turns the jump into a charged one, which sets 120 steps of
    // hurtDelay, the same counter the hurt blink runs on.
    if (Ge(R(self, iv::dodgeChargeFactor), 2)) Set(self, iv::hurtDelay, 120);
    if (P1Flag(self, iv::dodging)) {
      // The dodge is reversed in mid-flight, so its two end angles change places and the body
      // turns back the way it came.
      double from = R(self, iv::origDodgeAngle);
      Set(self, iv::origDodgeAngle, R(self, iv::targetDodgeAngle));
      Set(self, iv::targetDodgeAngle, from);
    }
    P1PickOther(self, req);
    Set(self, iv::jumpDodge, 1);
  }
}

void P1VirtualPad(Instance* self) {
  // Turns raw display pixels into view units: 960 on a display 1920 wide, with a view of 1280,
  // gives 640. The view's position is left out because the pad's offset is measured the same way.
  double px = CallR(bf::device_mouse_raw_x, self, nullptr, {0}) / CallR(bf::display_get_width, self, nullptr) *
              B(self, bv::view_wview, 0);
  double py = CallR(bf::device_mouse_raw_y, self, nullptr, {0}) / CallR(bf::display_get_height, self, nullptr) *
              B(self, bv::view_hview, 0);
  double ox = DotR(obj::game, iv::vPadOffsetX), oy = DotR(obj::game, iv::vPadOffsetY);
  Set(self, iv::vPadDist, CallR(bf::point_distance, self, nullptr, {ox, oy, px, py}));
  // The camera receives the distance before it is cut to the pad's radius, so this has to stay
  // above the clamp.
  DotSet(obj::camera, iv::virtualPadDist, R(self, iv::vPadDist));
  double radius = DotR(obj::game, iv::vPadRadius);
  Set(self, iv::vPadDist, CallR(bf::min, self, nullptr, {R(self, iv::vPadDist), radius}));
  Set(self, iv::vPadAngle, CallR(bf::point_direction, self, nullptr, {ox, oy, px, py}));
  // Rescales the clamped distance to 0 to 420: halfway out on the pad gives 210.
  Set(self, iv::vPadDistance, R(self, iv::vPadDist) / radius * 420);
}

void P1SwipeDodge(Instance* self, P1Request& req) {
  double mx = CallR(bf::device_mouse_x, self, nullptr, {0}), my = CallR(bf::device_mouse_y, self, nullptr, {0});
  if (True(CallR(bf::device_mouse_check_button_pressed, self, nullptr, {0, kP1MbLeft}))) {
    // A new touch opens a window of 10 steps and remembers where it began. Outside the window dx
    // and dy stay 0, so a slow drag isn't taken for a swipe.
    Set(self, iv::checkDodgeTimer, 10);
    Set(self, iv::dodgeCheckX, mx);
    Set(self, iv::dodgeCheckY, my);
  }
  double dx = 0, dy = 0;
  if (Gt(R(self, iv::checkDodgeTimer), 0)) {
    Set(self, iv::checkDodgeTimer, R(self, iv::checkDodgeTimer) - 1);
    dx = mx - R(self, iv::dodgeCheckX);
    dy = my - R(self, iv::dodgeCheckY);
  }
  // A press sets the cooldown to 30 and the end step counts it down, so a swipe has to come early
  // in the charge, with the finger still down.
  if (!Gt(R(self, iv::shootCooldown), 15) || !True(CallR(bf::device_mouse_check_button, self, nullptr, {0, kP1MbLeft})))
    return;
  if (Gt(CallR(bf::abs, self, nullptr, {dx}), 200)) {
    // Closing the window keeps one long swipe from asking for a second dodge on the following
    // steps.
    Set(self, iv::checkDodgeTimer, 0);
    if (Gt(dx, 0) && Eq(R(self, iv::dodgeSpotIndex), 0)) {
      P1Pick(self, req, 1);
      SetB(self, bv::image_xscale, 1);
    }
    if (Le(dx, 0) && Eq(R(self, iv::dodgeSpotIndex), 1)) {
      P1Pick(self, req, 0);
      SetB(self, bv::image_xscale, -1);
    }
  }
  // y grows downwards, so -200 is an upward swipe. It jumps to the other spot whichever that is.
  if (Lt(dy, -200) && !P1Flag(self, iv::dodging)) {
    Set(self, iv::checkDodgeTimer, 0);
    P1PickOther(self, req);
    Set(self, iv::jumpDodge, 1);
  }
}

void P1TiltDodge(Instance* self, P1Request& req) {
  Set(self, iv::tiltX, CallR(bf::device_get_tilt_x, self, nullptr));
  Set(self, iv::tiltY, CallR(bf::device_get_tilt_y, self, nullptr));
  Set(self, iv::tiltZ, CallR(bf::device_get_tilt_z, self, nullptr));
  // A touch suspends tilt dodging for the next 3 steps, and the timer is counted down further
  // below.
  if (True(CallR(bf::device_mouse_check_button_pressed, self, nullptr, {0, kP1MbLeft}))) Set(self, iv::checkTiltTimer, 3);
  double tilt = R(self, iv::tiltY), old = R(self, iv::oldTiltY);
  bool left, right;
  if (True(G(gv::IPadControls))) {
    // With the iPad controls a tilt held past 0.35 keeps counting. The other branch wants a
    // crossing of 0.2 on this step: from 0.1 to 0.25 triggers, staying at 0.25 doesn't. The signs
    // for left and right are opposite in the two branches.
    left = Ge(tilt, 0.35);
    right = Le(tilt, -0.35);
  } else {
    left = Le(tilt, -0.2) && Gt(old, -0.2);
    right = Ge(tilt, 0.2) && Lt(old, 0.2);
  }
  if (Le(R(self, iv::checkTiltTimer), 0)) {
    if (left) {
      P1DodgeLeft(self, req);
    } else if (right) {
      P1DodgeRight(self, req);
    }
  } else {
    Set(self, iv::checkTiltTimer, R(self, iv::checkTiltTimer) - 1);
  }
  Set(self, iv::oldTiltX, R(self, iv::tiltX));
  // Saved after the comparison above, so the next step can see a crossing.
  Set(self, iv::oldTiltY, R(self, iv::tiltY));
  Set(self, iv::oldTiltZ, R(self, iv::tiltZ));
}

void P1BorderDodge(Instance* self, P1Request& req) {
  if (!True(CallR(bf::device_mouse_check_button, self, nullptr, {0, kP1MbLeft}))) return;
  double mx = CallR(bf::device_mouse_x, self, nullptr, {0});
  // The pointer is given in room coordinates, so the view's left edge is added to the 200-pixel
  // strips on either side.
  double vx = B(self, bv::view_xview, 0);
  if (Gt(mx, vx + B(self, bv::view_wview, 0) - 200)) {
    P1DodgeRight(self, req);
  } else if (Lt(mx, vx + 200)) {
    P1DodgeLeft(self, req);
  }
}

void P1DodgeTriggers(Instance* self, P1Request& req) {
  if (P1GameModeIs("PC")) {
    P1PcTriggers(self, req);
  } else if (P1GameModeIs("Android")) {
    if (True(G(gv::virtualPad))) P1VirtualPad(self);
    if (True(G(gv::mouseDodge))) P1SwipeDodge(self, req);
    if (True(G(gv::tiltDodge))) P1TiltDodge(self, req);
    if (True(G(gv::borderDodge))) P1BorderDodge(self, req);
  }
}

// ---- Step: the dodge ------------------------------------------------------------------------

void P1ChainedDodge(Instance* self, P1Request& req) {
  // Read before the flag is cleared, because the payout for a charged jump below still has to know
  // how the player arrived.
  bool was_jump = P1Flag(self, iv::jumpDodge);
  Set(self, iv::jumpDodge, 0);
  Set(self, iv::leftHeld, P1KeyHeld(self, kP1VkLeft) || P1KeyHeld(self, kP1KeyA) || Lt(R(self, iv::joyX), -0.5) ? 1 : 0);
  Set(self, iv::rightHeld, P1KeyHeld(self, kP1VkRight) || P1KeyHeld(self, kP1KeyD) || Gt(R(self, iv::joyX), 0.5) ? 1 : 0);
  Set(self, iv::upHeld, P1KeyHeld(self, kP1VkUp) || P1KeyHeld(self, kP1KeyW) || Lt(R(self, iv::joyY), -0.5) ? 1 : 0);
  bool left = P1Flag(self, iv::leftHeld), right = P1Flag(self, iv::rightHeld), up = P1Flag(self, iv::upHeld);
  if (P1Flag(self, iv::dodgeChargeAbility)) {
    // With the charge ability any held direction leads to the other spot, even one pointing away
    // from it, so holding a key chains dodges. The sound's pitch rises with the charge: factor 2
    // plays at 2.4.
    if (left || right || up) {
      P1PickOther(self, req);
      if (up) {
        Set(self, iv::jumpDodge, 1);
        if (Ge(R(self, iv::dodgeChargeFactor), 2)) Set(self, iv::hurtDelay, 120);
      }
      Script(tdl_Script_SoundPlayPitched, self, nullptr, {snd::sndDodgeCharge, R(self, iv::dodgeChargeFactor) * 1.2});
    } else if (was_jump && Ge(R(self, iv::dodgeChargeFactor), 2)) {
      // Landing a fully charged jump with no direction held cashes the dodge charge in: 20 charge
      // is added, the factor returns to 1 and the vortex goes.
      Script(tdl_Script_AddCharge, self, nullptr, {20, 0});
      Set(self, iv::dodgeChargeFactor, 1);
      P1DropVortex(self);
      CallR(bf::instance_create, self, nullptr, {B(self, bv::x), B(self, bv::y), obj::effectCircleFlashSmall});
      Script(tdl_Script_SoundPlayPitched, self, nullptr, {snd::sndGold, 2.5});
    }
    return;
  }
  // Without the ability the held direction has to point at the other spot. Holding left on the
  // left spot lets the dodge end.
  if (left && Eq(R(self, iv::dodgeSpotIndex), 1)) {
    P1Pick(self, req, 0);
    SetB(self, bv::image_xscale, -1);
  } else if (right && Eq(R(self, iv::dodgeSpotIndex), 0)) {
    P1Pick(self, req, 1);
    SetB(self, bv::image_xscale, 1);
  } else if (up) {
    P1PickOther(self, req);
    Set(self, iv::jumpDodge, 1);
  }
}

void P1Arrive(Instance* self, P1Request& req) {
  // Landing comes first, so a chained dodge sets out from the spot just reached. It may leave a
  // new request in req.
  kit::LandOnDodgeSpot(self, kP1StandHeight);
  Set(self, iv::jumpUp, 0);
  if (P1Flag(self, iv::canMove)) P1ChainedDodge(self, req);
  // With another dodge already asked for, the recover and charge sprites are skipped.
  if (!Eq(req.target, kP1None)) return;
  bool fire_held = True(CallR(bf::mouse_check_button, self, nullptr, {kP1MbLeft})) || Ge(R(self, iv::joyAimDistance), 0.75);
  if (fire_held && P1Flag(self, iv::canMove)) {
    SetB(self, bv::sprite_index, R(self, iv::sprCharge));
    Set(self, iv::dodgeChargeFactor, 1);
    SetB(self, bv::image_blend, P1Colour(self, 255, 255, 255));
    P1DropVortex(self);
    // Fire held through the dodge goes straight to the charge sprite with a wait of 10 steps,
    // where a fresh press waits 30.
    Set(self, iv::shootCooldown, 10);
    Set(self, iv::shootDelay, 0);
    Script(tdl_Script_SoundPlay, self, nullptr, {snd::sndBass});
  } else {
    // The animation-end event takes the recover sprite on to idle.
    SetB(self, bv::sprite_index, R(self, iv::sprRecover));
    SetB(self, bv::image_speed, 0.5);
  }
}

void P1DodgeMove(Instance* self, P1Request& req) {
  double spot = R(self, iv::dodgeSpotId);
  Set(self, iv::jumpOffsetY, 0);
  if (P1Flag(self, iv::jumpDodge)) {
    // A charged jump covers the way in 25 steps, a normal one in 34.
    Set(self, iv::dodgeFactor, R(self, iv::dodgeFactor) + (Ge(R(self, iv::dodgeChargeFactor), 2) ? 0.04 : 0.03));
    double f = R(self, iv::dodgeFactor);
    if (Lt(f, 0.5)) {
      // f runs from 0 to 0.5 in the first half, so f * 2 takes the tween over its full range and
      // the whole rise of up to 256 pixels fits into that half.
      Set(self, iv::jumpOffsetY, P1Tween(tdl_Script_TweenEaseOut, self, f * 2) * 256);
      SetB(self, bv::image_index, 0);
    } else {
      Set(self, iv::jumpOffsetY, 256 - (P1Tween(tdl_Script_TweenEaseIn, self, f * 2) - 1) * 256);
      SetB(self, bv::image_index, 1);
    }
    double orig_y = R(self, iv::origPosY);
    // A straight line from the starting height to the standing height on the spot, less the jump's
    // offset because y grows downwards. The spot's y is read each step, so a moving spot is still
    // met.
    SetB(self, bv::y, (DotB(spot, bv::y) - kP1StandHeight - orig_y) * f + orig_y - R(self, iv::jumpOffsetY));
  } else {
    // With the 0.05 set in Create a flat dodge takes about 20 steps.
    Set(self, iv::dodgeFactor, R(self, iv::dodgeFactor) + R(self, iv::dodgeFactorPerStep));
    double orig_y = R(self, iv::origPosY);
    SetB(self, bv::y, (DotB(spot, bv::y) - kP1StandHeight - orig_y) * R(self, iv::dodgeFactor) + orig_y);
    SetB(self, bv::image_index, 0);
  }
  double eased = P1Tween(tdl_Script_TweenEaseOut, self, R(self, iv::dodgeFactor));
  double from = R(self, iv::origDodgeAngle);
  SetB(self, bv::image_angle, from + (R(self, iv::targetDodgeAngle) - from) * eased);
  eased = P1Tween(tdl_Script_TweenEaseOut, self, R(self, iv::dodgeFactor));
  SetB(self, bv::x, R(self, iv::origPosX) + (DotB(spot, bv::x) - R(self, iv::origPosX)) * eased);
  if (P1Flag(self, iv::dodgeChargeAbility)) {
    SetB(self, bv::image_blend, P1ChargeBlend(self));
    // The vortex is created on one step and sized from the next one on.
    if (Eq(R(self, iv::dodgeVortex), kP1None)) {
      Set(self, iv::dodgeVortex,
          CallR(bf::instance_create, self, nullptr, {B(self, bv::x), B(self, bv::y), obj::objVortexEffect}));
    } else {
      P1SizeVortex(self);
    }
  }
  // Arrival comes last, after the move, and doesn't happen while jumpUp is set.
  if (Ge(R(self, iv::dodgeFactor), 1) && !P1Flag(self, iv::jumpUp)) P1Arrive(self, req);
}

void P1Stand(Instance* self) {
  if (P1Flag(self, iv::dodgeChargeAbility) && Gt(R(self, iv::dodgeChargeFactor), 1)) {
    // Standing still drains the dodge charge: from factor 2 back to 1 takes 40 steps. The clamp
    // below restores plain white at the end.
    Set(self, iv::dodgeChargeFactor, R(self, iv::dodgeChargeFactor) - 0.025);
    SetB(self, bv::image_blend, P1ChargeBlend(self));
    if (Le(R(self, iv::dodgeChargeFactor), 1)) {
      Set(self, iv::dodgeChargeFactor, 1);
      SetB(self, bv::image_blend, P1Colour(self, 255, 255, 255));
    }
    // The vortex shrinks and fades along with the charge but isn't removed here, so a quick new
    // dodge goes on using it.
    if (!Eq(R(self, iv::dodgeVortex), kP1None)) P1SizeVortex(self);
  }
  // The height is taken from the spot again on every step, so the player rides along when the spot
  // moves. x is left alone.
  if (!Eq(R(self, iv::dodgeSpotId), kP1None)) SetB(self, bv::y, DotB(R(self, iv::dodgeSpotId), bv::y) - kP1StandHeight);
}

// ---- End step: firing -----------------------------------------------------------------------

struct P1Pose {
  // The body's sprite is given as the number of a field, because its sprites differ in vario mode.
  // The arm's is the sprite itself.
  int32_t player_sprite_var;
  double arm_sprite;
  double offset_x, offset_y;
};

P1Pose P1PoseFor(double angle) {
  // Angles run counter-clockwise from the right, so the side pose covers both left and right: 0
  // and 180 land here, 90 is up and 270 is down. The offsets place the arm relative to the player.
  if (Lt(angle, 45) || Gt(angle, 315) || (Gt(angle, 135) && Lt(angle, 225)))
    return {iv::sprShootSide, spr::sprArmStraight, -5, -25};
  if (Gt(angle, 45) && Lt(angle, 135)) return {iv::sprShootUp, spr::sprArmUp, -8, -26};
  return {iv::sprShootDown, spr::sprArmDown, -12, -10};
}

struct P1BoltKind {
  double sprite, tail, damage;
};

P1BoltKind P1KindFor(double charges) {
  // The colour follows the number of full bars, and at 5 the damage doubles. No full bar, or more
  // than 5, falls to the plain bolt.
  switch (Int(charges)) {
    case 1: return {spr::sprBoltYellow, spr::sprBoltTailYellow, 1};
    case 2: return {spr::sprBoltBlue, spr::sprBoltTailBlue, 1};
    case 3: return {spr::sprBoltPurple, spr::sprBoltTailPurple, 1};
    case 4: return {spr::sprBoltRed, spr::sprBoltTailRed, 1};
    case 5: return {spr::sprBoltSilver, spr::sprBoltTailSilver, 2};
    default: return {spr::sprBolt, spr::sprBoltTail, 1};
  }
}

double P1Charges(Instance* self) {
  // The upgrade makes a bar smaller, so the same charge fills more of them: a charge of 70 makes 2
  // bars at 33 each and 3 at 20.
  double divisor = True(DotR(obj::game, iv::barUpgrade)) ? 20 : 33;
  return CallR(bf::floor, self, nullptr, {DotR(obj::game, iv::charge) / divisor});
}

void P1Volley(Instance* self, bool charged, double mx, double my) {
  P1BoltKind kind{spr::sprBolt, spr::sprBoltTail, 1};
  // Counted before the bolt's kind is chosen, and read again for its frame. In vario mode the
  // count is stored but doesn't affect the bolts.
  Set(self, iv::charges, P1Charges(self));
  bool vario = True(G(gv::varioMode));
  if (!vario) kind = P1KindFor(R(self, iv::charges));
  // The end step counts this down, so holding fire gives a volley every 7 steps.
  Set(self, iv::shootDelay, 7);
  Set(self, iv::shootStraight, 1);
  // The arm's x offset is mirrored with the player, so the shot starts at the arm whichever way it
  // faces.
  double spawn_x = B(self, bv::x) + R(self, iv::armOffsetX) * B(self, bv::image_xscale);
  double spawn_y = B(self, bv::y) + R(self, iv::armOffsetY);
  // Five bolts need both the unlocked split shots and a volley that comes out of a charge.
  // Otherwise one is fired.
  bool split = charged && P1IntFlag(R(self, iv::splitShots));
  double count = split ? 5 : 1;
  Set(self, iv::i, 0);
  while (Lt(R(self, iv::i), count)) {
    Set(self, iv::missile, kP1None);
    if (vario) {
      Set(self, iv::missile, CallR(bf::instance_create, self, nullptr, {spawn_x, spawn_y, obj::objVarioBolt}));
      double m = R(self, iv::missile);
      DotSetB(m, bv::speed, 12 + P1Rnd(self, 4));
      DotSetB(m, bv::image_angle, DotB(m, bv::direction));
    } else {
      Set(self, iv::missile, CallR(bf::instance_create, self, nullptr, {spawn_x, spawn_y, obj::objBolt}));
      double m = R(self, iv::missile);
      DotSetB(m, bv::sprite_index, kind.sprite);
      DotSet(m, iv::tailSprite, kind.tail);
      DotSetB(m, bv::image_yscale, CallR(bf::choose, self, nullptr, {-2, 2}));
      // The frame stops at 3, so more than 3 bars changes the sprite but not the frame.
      Set(self, iv::missIndex, Gt(R(self, iv::charges), 3) ? 3 : R(self, iv::charges));
      DotSetB(m, bv::image_index, R(self, iv::missIndex));
      DotSetB(m, bv::image_angle, DotB(m, bv::direction));
      DotSetB(m, bv::speed, 32 + P1Rnd(self, 4));
      DotSetB(m, bv::image_alpha, 0);
      DotSetB(m, bv::alarm, 1, 0);
    }
    double m = R(self, iv::missile);
    double spread = 45 - P1Rnd(self, 90);
    // The distance-based value is used in vario mode alone; the other two cases below replace it.
    // The factor is 2 minus distance / 512, so aiming 768 pixels away halves a roll of 20 to 10,
    // and the clamp keeps the result within 15 degrees.
    spread = (2 - CallR(bf::point_distance, self, nullptr, {spawn_x, spawn_y, mx, my}) * 0.001953125) * spread;
    DotSet(m, iv::dmg, kind.damage);
    if (vario) {
      spread = CallR(bf::clamp, self, nullptr, {spread, -15, 15});
    } else if (split) {
      spread = 25 - P1Rnd(self, 50);
      // Split bolts carry 3 damage whatever their colour, in place of the kind's own value set
      // above.
      DotSet(m, iv::dmg, 3);
    } else {
      spread = 5 - P1Rnd(self, 10);
    }
    DotSetB(m, bv::direction, R(self, iv::armAngle) + spread);
    // The turn per step is opposite to the spread and sized to cancel it over 25 steps, or 15 in
    // vario mode: a spread of 10 degrees gives -0.4.
    DotSet(m, iv::directionPerStep, spread / (vario ? -15 : -25));
    // The bolt starts 115 pixels out from the arm along its own direction. The 90 added degrees
    // suit sine for x and cosine for a y that grows downwards.
    double theta = CallR(bf::degtorad, self, nullptr, {DotB(m, bv::direction) + 90});
    DotSetB(m, bv::x, spawn_x + CallR(bf::sin, self, nullptr, {theta}) * 115);
    DotSetB(m, bv::y, spawn_y + CallR(bf::cos, self, nullptr, {theta}) * 115);
    Set(self, iv::i, R(self, iv::i) + 1);
  }
  Script(tdl_Script_SoundPlayPitched, self, nullptr, {snd::sndBolt, 0.9 + P1Rnd(self, 0.2)});
  if (vario) {
    CallR(bf::audio_sound_gain, self, nullptr, {snd::varioAttackStart, 0.3, 0});
    Script(tdl_Script_SoundPlayPitched, self, nullptr, {snd::varioAttackStart, 1 - P1Rnd(self, 0.2)});
  }
}

bool P1SpecialInput(Instance* self) {
  if (P1GameModeIs("PC")) {
    return P1KeyPressed(self, kP1VkDown) || P1KeyPressed(self, kP1KeyS) ||
           True(CallR(bf::mouse_check_button_pressed, self, nullptr, {kP1MbRight})) ||
           P1IntFlag(R(self, iv::btnRTPressed));
  }
  // With the virtual pad on, a second finger has other uses, so two touches don't fire the special
  // shot then.
  if (P1GameModeIs("Android") && !True(G(gv::virtualPad))) {
    auto touch = [self](int32_t device, int32_t button) {
      return True(CallR(bf::device_mouse_check_button, self, nullptr, {device, button}));
    };
    return touch(0, 1) && (touch(1, 1) || touch(0, 2));
  }
  return false;
}

void P1Aim(Instance* self, double mx, double my) {
  // Read from the global, while P1GameModeIs asks the game object's field, so the two must agree
  // for aim and input to match.
  Val mode(*GSlot(gv::mode));
  if (P1TextIs(mode, "PC") && !Eq(G(gv::gamePad), kP1None)) {
    // Measured from the stick's rest at (0, 0), so the stick's tilt gives the angle and the
    // player's position plays no part.
    Set(self, iv::armAngle, CallR(bf::point_direction, self, nullptr, {0, 0, R(self, iv::joyAimX), R(self, iv::joyAimY)}));
  } else if (True(G(gv::virtualPad))) {
    Set(self, iv::armAngle, R(self, iv::vPadAngle));
  } else {
    Set(self, iv::armAngle, CallR(bf::point_direction, self, nullptr, {B(self, bv::x), B(self, bv::y), mx, my}));
  }
}

void P1ChargePress(Instance* self) {
  // A press during a dodge is ignored here. P1Arrive picks up a button still held on landing.
  if (P1Flag(self, iv::dodging)) return;
  bool press = True(CallR(bf::device_mouse_check_button_pressed, self, nullptr, {0, kP1MbLeft})) ||
               P1IntFlag(R(self, iv::joyAimPressed)) || P1IntFlag(R(self, iv::btnLTPressed));
  if (!press) return;
  // The wait before the first shot: P1Fire refuses until the end step has counted these 30 down.
  Set(self, iv::shootCooldown, 30);
  Set(self, iv::shootDelay, 0);
  // A press restarts the charge from any standing state, idle or recovering, shooting or already
  // charging.
  if (P1SpriteIs(self, iv::sprIdle) || P1SpriteIs(self, iv::sprRecover) || P1IntFlag(R(self, iv::shootAnimActive)) ||
      P1IntFlag(R(self, iv::chargeAnim))) {
    SetB(self, bv::sprite_index, R(self, iv::sprStartCharge));
    Set(self, iv::dodgeChargeFactor, 1);
    SetB(self, bv::image_blend, kP1White);
    SetB(self, bv::image_speed, 0.2);
    P1DropVortex(self);
  }
  SetB(self, bv::image_index, 0);
  Script(tdl_Script_SoundPlay, self, nullptr, {snd::sndBass});
}

void P1Fire(Instance* self, double mx, double my) {
  bool held = True(CallR(bf::mouse_check_button, self, nullptr, {kP1MbLeft})) || Ge(R(self, iv::joyAimDistance), 0.75);
  // Besides the held button, firing needs the player to be standing, the pointer to have been let
  // go since clickToShoot was set, and the charge time to have run out.
  if (!held || P1Flag(self, iv::dodging) || P1Flag(self, iv::clickToShoot) || Gt(R(self, iv::shootCooldown), 0)) return;
  bool charged = false;
  double arm = R(self, iv::arm);
  P1Pose pose{iv::sprShootSide, spr::sprArmStraight, -5, -25};
  if (P1IntFlag(R(self, iv::shootAnimActive)) || P1IntFlag(R(self, iv::chargeAnim))) {
    double angle = R(self, iv::armAngle);
    // The body turns to the side it aims at: between 90 and 270 degrees is the left half.
    SetB(self, bv::image_xscale, Gt(angle, 90) && Lt(angle, 270) ? -1 : 1);
    // The first volley out of a charge counts as charged. The sprite changes to a shooting pose
    // below, so on the next step chargeAnim is 0 and the following volleys are normal.
    if (True(R(self, iv::chargeAnim))) {
      Script(tdl_Script_SoundPlay, self, nullptr, {snd::sndExplosion2});
      if (Ge(G(gv::flashOptions), 1)) {
        DotSet(obj::game, iv::flashColor, kP1White);
        DotSet(obj::game, iv::flashAlpha, 0.75);
        DotSet(obj::game, iv::flashAlphaPerStep, 0.025);
      }
      SetB(self, bv::image_speed, 0.5);
      charged = true;
    }
    DotSetB(arm, bv::image_speed, 0.5);
    pose = P1PoseFor(angle);
  }
  SetB(self, bv::sprite_index, R(self, pose.player_sprite_var));
  DotSetB(arm, bv::sprite_index, pose.arm_sprite);
  // Set before the volley, which starts its bolts from these offsets.
  Set(self, iv::armOffsetX, pose.offset_x);
  Set(self, iv::armOffsetY, pose.offset_y);
  if (Le(R(self, iv::shootDelay), 0)) P1Volley(self, charged, mx, my);
  // Runs on each step of held fire and not per volley, so the rumble climbs by 0.5 a step towards
  // 5 while shots leave every 7 steps.
  if (Lt(DotR(obj::camera, iv::rumbleAmount), 5)) DotSet(obj::camera, iv::rumbleAmount, DotR(obj::camera, iv::rumbleAmount) + 0.5);
}

void P1Release(Instance* self) {
  // A release matters only while charging or shooting, so a click in another state doesn't cut its
  // animation short.
  if (!P1IntFlag(R(self, iv::shootAnimActive)) && !P1IntFlag(R(self, iv::chargeAnim))) return;
  bool released = True(CallR(bf::mouse_check_button_released, self, nullptr, {kP1MbLeft})) ||
                  True(CallR(bf::device_mouse_check_button_released, self, nullptr, {0, kP1MbLeft})) ||
                  P1IntFlag(R(self, iv::joyAimReleased));
  if (!released) return;
  SetB(self, bv::sprite_index, R(self, iv::sprIdle));
  SetB(self, bv::image_speed, 0.2 + P1Rnd(self, 0.1));
  // Cleared at once and not on the next step, because the caller shows or hides the arm by this
  // flag straight afterwards.
  Set(self, iv::shootAnimActive, 0);
  Set(self, iv::chargeAnim, 0);
}

void P1KeepCompanions(Instance* self) {
  double arm = R(self, iv::arm), orb = R(self, iv::orb);
  // This comes before the visibility test, so in a cutscene the arm is hidden and the copying
  // below is skipped.
  if (True(DotR(obj::game, iv::cutscene))) DotSetB(arm, bv::visible, 0);
  double xs = B(self, bv::image_xscale);
  if (True(DotB(arm, bv::visible))) {
    DotSetB(arm, bv::x, B(self, bv::x) + R(self, iv::armOffsetX) * xs);
    DotSetB(arm, bv::y, B(self, bv::y) + R(self, iv::armOffsetY));
    DotSetB(arm, bv::image_xscale, xs);
    DotSetB(arm, bv::image_yscale, xs);
    DotSetB(arm, bv::image_angle, R(self, iv::armAngle));
    DotSetB(arm, bv::image_blend, B(self, bv::image_blend));
    DotSetB(arm, bv::image_alpha, B(self, bv::image_alpha));
  }
  // The orb floats behind the player's back, at a different place for charging and for standing
  // idle, and is hidden in every other state.
  if (P1SpriteIs(self, iv::sprCharge) || P1SpriteIs(self, iv::sprStartCharge)) {
    DotSetB(orb, bv::visible, 1);
    DotSetB(orb, bv::x, B(self, bv::x) - 32 * xs);
    DotSetB(orb, bv::y, B(self, bv::y) + 4);
  } else if (P1SpriteIs(self, iv::sprIdle)) {
    DotSetB(orb, bv::visible, 1);
    DotSetB(orb, bv::x, B(self, bv::x) - 24 * xs);
    DotSetB(orb, bv::y, B(self, bv::y) - 14);
  } else {
    DotSetB(orb, bv::visible, 0);
  }
  double focus = R(self, iv::focusPoint);
  // While a dodge runs or the focus point glides, its own Step eases the height, so the player's y
  // is copied only when both are at rest.
  if (!P1Flag(self, iv::dodging) && Eq(DotR(focus, iv::factor), 0)) DotSetB(focus, bv::y, B(self, bv::y));
  if (!Eq(R(self, iv::dodgeVortex), kP1None)) {
    DotSetB(R(self, iv::dodgeVortex), bv::x, B(self, bv::x));
    DotSetB(R(self, iv::dodgeVortex), bv::y, B(self, bv::y));
  }
}

}  // namespace

void tdl_Object_objP1_Create_0(Instance* self, Instance* other) {
  for (int32_t v : {iv::reloading, iv::shootDelay, iv::hurtDelay, iv::checkDodgeTimer, iv::switchDodgeSpot,
                    iv::checkTiltTimer, iv::dodging, iv::jumpDodge})
    Set(self, v, 0);
  Set(self, iv::idleSpeedTimer, P1Rnd(self, 60) + 120);
  double x = B(self, bv::x), y = B(self, bv::y);
  Set(self, iv::orb, CallR(bf::instance_create, self, other, {x, y, obj::objPowerOrb}));
  DotSetB(R(self, iv::orb), bv::visible, 0);
  Set(self, iv::canMove, 1);
  // Both abilities are copied once, when the player is created, so an unlock changing later
  // doesn't by itself reach this instance.
  SetValue(self, iv::splitShots, Val(ReadGElement(gv::cdUnlocked, 0, 1)).value());
  SetValue(self, iv::dodgeChargeAbility, Val(ReadGElement(gv::cdUnlocked, 0, 4)).value());
  Set(self, iv::dodgeChargeFactor, 1);
  Set(self, iv::dodgeVortex, kP1None);
  Set(self, iv::shootCooldown, 0);
  Set(self, iv::dodgeSpotNext, kP1None);
  Set(self, iv::dodgePosX, x);
  Set(self, iv::dodgePosY, y);
  Set(self, iv::origPosX, x);
  Set(self, iv::origPosY, y);
  for (int32_t v : {iv::dodgeFactor, iv::origDodgeAngle, iv::targetDodgeAngle, iv::joyX, iv::joyY, iv::joyAimX,
                    iv::joyAimY, iv::btnRT, iv::btnLT, iv::btnRTPressed, iv::btnLTPressed, iv::btnRTReleased,
                    iv::btnLTReleased, iv::tiltX, iv::tiltY, iv::tiltZ, iv::oldTiltX, iv::oldTiltY, iv::oldTiltZ,
                    iv::oldJoyAimX, iv::oldJoyAimY, iv::joyAimDistance, iv::joyAimPressed, iv::joyAimReleased,
                    iv::vPadAngle, iv::vPadDistance, iv::vPadDist})
    Set(self, v, 0);
  SetB(self, bv::image_speed, 0.2);
  Set(self, iv::focusPoint, CallR(bf::instance_create, self, other, {x, y, obj::objFocusPoint}));
  if (Int(B(self, bv::room)) == gameres::room::roomLevelStart) DotSetB(R(self, iv::focusPoint), bv::x, 880);
  Set(self, iv::dodgeSpotIndex, 0);
  // The dodge spots are looked up one step later, when the room's other instances have been
  // created too.
  SetB(self, bv::alarm, 1, 0);
  Set(self, iv::dodgeCheckX, -100000);
  Set(self, iv::dodgeCheckY, -100000);
  Set(self, iv::dead, 0);
  Set(self, iv::deadFactor, 0);
  Set(self, iv::deadAlphaFactor, 1);
  for (int32_t v : {iv::deadFaded, iv::deathTicks, iv::deathScreenFactor, iv::gameOverTimer, iv::clickToShoot,
                    iv::armAngle, iv::armOffsetX, iv::armOffsetY, iv::jumpUp, iv::jumpGrav})
    Set(self, v, 0);
  Set(self, iv::jumpTimer, 30);
  Set(self, iv::shootAnimActive, 0);
  Set(self, iv::chargeAnim, 0);
  Set(self, iv::arm, CallR(bf::instance_create, self, other, {x, y, obj::objP1Arm}));
  DotSetB(R(self, iv::arm), bv::visible, 0);
  Set(self, iv::dodgeFactorPerStep, 0.05);
  for (int32_t v : {iv::shakeX, iv::shakeY, iv::offsetX, iv::offsetY}) Set(self, v, 0);
  Set(self, iv::sprIdle, spr::sprP1Idle);
  Set(self, iv::sprDodge, spr::sprP1Dodge);
  Set(self, iv::sprRecover, spr::sprP1RecoverFromDodge);
  Set(self, iv::sprStartCharge, spr::sprP1StartCharge);
  Set(self, iv::sprCharge, spr::sprP1ShootCharge);
  Set(self, iv::sprShootSide, spr::sprP1ShootSide);
  Set(self, iv::sprShootDown, spr::sprP1ShootDown);
  Set(self, iv::sprShootUp, spr::sprP1ShootUp);
  Set(self, iv::sprDeath1, spr::sprP1DeathPart1);
  Set(self, iv::sprDeath2, spr::sprP1DeathPart2);
  // Vario mode swaps the sprite fields after the normal set is in place. State tests compare
  // against these fields, so the sprites in one set have to differ from each other.
  if (True(G(gv::varioMode))) {
    Set(self, iv::sprIdle, spr::sprP1VarioIdle);
    Set(self, iv::sprDodge, spr::sprP1Dodge);
    Set(self, iv::sprRecover, spr::sprP1VarioRecover);
    Set(self, iv::sprStartCharge, spr::sprP1VarioStartCharge);
    Set(self, iv::sprCharge, spr::sprP1VarioCharge);
    Set(self, iv::sprShootSide, spr::sprP1VarioShootSide);
    Set(self, iv::sprShootDown, spr::sprP1VarioShootDown);
    Set(self, iv::sprShootUp, spr::sprP1VarioShootUp);
    Set(self, iv::sprDeath1, spr::sprP1VarioDeathPart1);
    Set(self, iv::sprDeath2, spr::sprP1VarioDeathPart2);
  }
  SetB(self, bv::sprite_index, R(self, iv::sprIdle));
}

void tdl_Object_objP1_Alarm_0(Instance* self, Instance* other) {
  double x = B(self, bv::x), y = B(self, bv::y);
  // Takes the two ends of the room as the two spots. The nearest becomes index 0, which the dodge
  // code treats as the left one, so the player has to be placed closer to the left location.
  double nearest = CallR(bf::instance_nearest, self, other, {x, y, obj::objDodgeLocation});
  double furthest = CallR(bf::instance_furthest, self, other, {x, y, obj::objDodgeLocation});
  WriteElement(self, iv::dodgeSpotList, 0, 0, Val(nearest).value());
  WriteElement(self, iv::dodgeSpotList, 0, 1, Val(furthest).value());
  // switchDodgeSpot can be set between Create and this alarm to start the player on the farther
  // spot.
  double index = True(R(self, iv::switchDodgeSpot)) ? 1 : 0;
  Set(self, iv::dodgeSpotId, P1SpotAt(self, index));
  Set(self, iv::dodgeSpotIndex, index);
  SetB(self, bv::x, DotB(R(self, iv::dodgeSpotId), bv::x));
  Set(self, iv::dodgePosX, B(self, bv::x));
  DotSetB(R(self, iv::focusPoint), bv::x, B(self, bv::x));
  DotSetB(R(self, iv::focusPoint), bv::y, B(self, bv::y));
  DotSetValue(obj::game, iv::currentElevator, DotValue(R(self, iv::dodgeSpotId), iv::elevator).value());
}

void tdl_Object_objP1_Alarm_1(Instance* self, Instance* other) {
  if (True(G(gv::timeAttack))) {
    // In time attack a run with no pieces gathered skips the game-over room: score and multiplier
    // are reset and the level starts again.
    if (Gt(G(gv::cdPiecesGathered), 0)) {
      Call(bf::room_goto, self, other, {gameres::room::roomGameOver});
    } else {
      SetG(gv::currentScore, 0);
      SetG(gv::currentMultiplyer, 1);
      Call(bf::room_goto, self, other, {gameres::room::roomLevelStart});
    }
    return;
  }
  Call(bf::room_goto, self, other, {gameres::room::roomGameOver});
}

void tdl_Object_objP1_Step_0(Instance* self, Instance*) {
  if (True(DotR(obj::game, iv::pause))) return;
  // A dead player runs its death sequence and nothing else, so input and dodging stop here.
  if (P1Flag(self, iv::dead)) {
    P1DeathStep(self);
    return;
  }
  // The pad is read first because the release test, the arrival and the dodge triggers below all
  // use its fields.
  P1ReadGamepad(self);
  P1ReleasePointerShot(self);
  P1IdleSpeed(self);
  P1HurtBlink(self);
  // A fresh request for each step. A landing may fill it with a chained dodge, then the input
  // schemes may replace it, and the dodge is started once, at the end.
  P1Request req;
  if (P1Flag(self, iv::dodging)) {
    P1DodgeMove(self, req);
  } else {
    P1Stand(self);
  }
  P1DodgeTriggers(self, req);
  if (!Eq(req.target, kP1None) && P1Flag(self, iv::canMove))
    Script(tdl_Script_SetDodgePoint, self, nullptr, {req.target});
}

void tdl_Object_objP1_Step_2(Instance* self, Instance*) {
  // This is the end step, which runs after the ordinary Step events, so aim, shots and companions
  // use the position the dodge has reached.
  if (P1IntFlag(R(self, iv::dead)) || P1IntFlag(DotR(obj::game, iv::pause))) return;
  if (Gt(R(self, iv::shootDelay), 0)) Set(self, iv::shootDelay, R(self, iv::shootDelay) - 1);
  bool special = P1SpecialInput(self);
  Set(self, iv::canShootSpecial, 1);
  // In the middle of a dodge with a charge factor of 1.2 or more the special shot is blocked. The
  // flag has to be settled before CheckShootSpecial runs.
  if (P1IntFlag(R(self, iv::dodging)) && Ge(R(self, iv::dodgeChargeFactor), 1.2)) Set(self, iv::canShootSpecial, 0);
  if (special) Script(tdl_Script_CheckShootSpecial, self, nullptr);
  if (Gt(R(self, iv::shootCooldown), 0)) Set(self, iv::shootCooldown, R(self, iv::shootCooldown) - 1);
  if (P1Flag(self, iv::canMove)) {
    double mx = CallR(bf::device_mouse_x, self, nullptr, {0}), my = CallR(bf::device_mouse_y, self, nullptr, {0});
    P1Aim(self, mx, my);
    // The animation flags are worked out from the sprite before the press, fire and release steps
    // change it. A first shot therefore still counts as charging, and the arm appears one step
    // later.
    bool shooting = P1SpriteIs(self, iv::sprShootSide) || P1SpriteIs(self, iv::sprShootUp) || P1SpriteIs(self, iv::sprShootDown);
    Set(self, iv::shootAnimActive, shooting ? 1 : 0);
    Set(self, iv::chargeAnim, P1SpriteIs(self, iv::sprCharge) || P1SpriteIs(self, iv::sprStartCharge) ? 1 : 0);
    P1ChargePress(self);
    P1Fire(self, mx, my);
    P1Release(self);
    DotSetB(R(self, iv::arm), bv::visible, P1Flag(self, iv::shootAnimActive) ? 1 : 0);
  }
  // Last, so the arm and orb follow the sprite and offsets chosen on this step.
  P1KeepCompanions(self);
}

void tdl_Object_objP1_Other_10(Instance* self, Instance* other) {
  // The dead flag makes the sequence run once, however many times the event arrives.
  if (P1Flag(self, iv::dead)) return;
  if (True(CallR(bf::instance_exists, self, other, {obj::objTouchBtnCD}))) DotSet(obj::objTouchBtnCD, iv::hide, 1);
  SetG(gv::storedCharge, 0);
  SetB(self, bv::image_blend, kP1White);
  DotSet(obj::game, iv::dead, 1);
  Set(self, iv::dead, 1);
  Set(self, iv::canMove, 0);
  Set(self, iv::origY, B(self, bv::y));
  Script(tdl_Script_ChangeGameSpeed, self, other, {0});
  DotSetB(R(self, iv::orb), bv::visible, 0);
  DotSetB(R(self, iv::arm), bv::visible, 0);
  SetB(self, bv::image_angle, 0);
  for (int32_t k = 0; k < 30; ++k) {
    // Each of the 30 pieces starts within 64 pixels of the player: a roll of 0 gives +64, one of
    // 100 gives -36.
    double dx = B(self, bv::x) + 64 - P1Rnd(self, 128);
    double dy = B(self, bv::y) + 64 - P1Rnd(self, 128);
    CallR(bf::instance_create, self, other, {dx, dy, obj::objDeathDebris});
  }
  DotSet(obj::game, iv::showHud, 0);
  Set(self, iv::screenFlash, CallR(bf::instance_create, self, other, {B(self, bv::x), B(self, bv::y), obj::effectScreenFlash}));
  DotSetB(R(self, iv::screenFlash), bv::depth, -1500);
  SetB(self, bv::sprite_index, R(self, iv::sprDeath1));
  SetB(self, bv::image_speed, 0.2);
  SetB(self, bv::image_index, 0);
  Script(tdl_Script_AudioPitch, self, other, {snd::sndDeath, 0.75});
  Script(tdl_Script_SoundPlay, self, other, {snd::sndDeath});
  if (Eq(CallR(bf::audio_system, self, other), 1)) Call(bf::audio_music_gain, self, other, {0, 1});
  Script(tdl_Script_SetShake, self, other, {8, 0});
  if (Ge(G(gv::flashOptions), 1)) Script(tdl_Script_SetScreenFlash, self, other, {kP1White, 1, 0.1});
  // Starts the upward drift that P1DeathStep slows down.
  SetB(self, bv::vspeed, -2);
  DotSet(obj::game, iv::deathFlashAlpha, 1);
  DotSet(obj::game, iv::deathFlashY, B(self, bv::y));
  Script(tdl_Script_Destroy, self, other, {obj::objScoreText});
  Script(tdl_Script_Destroy, self, other, {obj::objMultiplyerText});
  // The game object's score goes to the global first, since the comparison with the high score
  // reads it from there.
  SetG(gv::currentScore, DotR(obj::game, iv::currentScore));
  const GameValue& score = *GSlot(gv::currentScore);
  const GameValue& best = *GSlot(gv::highscore);
  // A new high score has to be strictly greater, so a tie writes nothing, and values that aren't
  // numbers are skipped.
  if (score.IsReal() && best.IsReal() && Gt(score.Real(), best.Real())) {
    SetG(gv::highscore, score.Real());
    std::string path = std::string(BValue(self, bv::working_directory).Text()) + "\\score.ini";
    Call(bf::ini_open, self, other, {path.c_str()});
    Call(bf::ini_write_real, self, other, {"save1", "score", G(gv::highscore)});
    Call(bf::ini_close, self, other);
  }
}

void tdl_Object_objP1_Other_7(Instance* self, Instance*) {
  // This is the animation-end event, which moves the sprite states on: recover to idle, start of
  // charge to charge. The first death sprite freezes on its last frame until P1DeathStep brings in
  // the second.
  if (P1SpriteIs(self, iv::sprRecover)) {
    SetB(self, bv::sprite_index, R(self, iv::sprIdle));
    SetB(self, bv::image_speed, 0.2 + P1Rnd(self, 0.1));
  } else if (P1SpriteIs(self, iv::sprStartCharge)) {
    SetB(self, bv::sprite_index, R(self, iv::sprCharge));
    SetB(self, bv::image_index, 0);
  } else if (P1SpriteIs(self, iv::sprDeath1)) {
    SetB(self, bv::image_index, B(self, bv::image_number) - 1);
    SetB(self, bv::image_speed, 0);
  } else if (P1SpriteIs(self, iv::sprDeath2)) {
    // Alarm 1, which leaves the room 120 steps later, is set only when it isn't already running,
    // so a repeated animation end can't push it back.
    if (Le(B(self, bv::alarm, 1), 0)) {
      SetB(self, bv::image_index, B(self, bv::image_number) - 1);
      SetB(self, bv::image_speed, 0);
      SetB(self, bv::alarm, 120, 1);
    }
  }
}

void tdl_Object_objP1_Draw_0(Instance* self, Instance* other) {
  // The white screen is drawn before the player, so the death animation stays visible on top of
  // it.
  if (Gt(R(self, iv::deathScreenFactor), 0)) {
    double w = B(self, bv::view_wview, 0), h = B(self, bv::view_hview, 0);
    Set(self, iv::centerX, B(self, bv::view_xview, 0) + w * 0.5);
    Set(self, iv::centerY, B(self, bv::view_yview, 0) + h * 0.5);
    Call(bf::draw_set_alpha, self, other, {P1Tween(tdl_Script_TweenEaseOut, self, R(self, iv::deathScreenFactor))});
    double cx = R(self, iv::centerX), cy = R(self, iv::centerY);
    Call(bf::draw_rectangle_color, self, other,
         {cx - w * 0.5, cy - h * 0.5, cx + w * 0.5, cy + h * 0.5, kP1White, kP1White, kP1White, kP1White, 0});
  }
  Call(bf::draw_sprite_ext, self, other,
       {B(self, bv::sprite_index), B(self, bv::image_index), B(self, bv::x) + R(self, iv::offsetX),
        B(self, bv::y) + R(self, iv::offsetY), B(self, bv::image_xscale), B(self, bv::image_yscale),
        B(self, bv::image_angle), B(self, bv::image_blend), B(self, bv::image_alpha)});
  if (!P1SpriteIs(self, iv::sprCharge)) return;
  // The ring shows the charge time left. At a cooldown of 30 it is 320 pixels wide in radius and
  // fully transparent; as the cooldown falls it closes in and grows more solid, and at 0 it is no
  // longer drawn.
  double t = P1Tween(tdl_Script_TweenEaseOut, self, R(self, iv::shootCooldown) / 30);
  Set(self, iv::radius, t * 320);
  Set(self, iv::alpha, 1 - t);
  if (Gt(R(self, iv::radius), 0) && Gt(R(self, iv::alpha), 0)) {
    Call(bf::draw_set_alpha, self, other, {R(self, iv::alpha)});
    Call(bf::draw_circle_color, self, other,
         {B(self, bv::x) + B(self, bv::image_xscale) * -28, B(self, bv::y) - 27, R(self, iv::radius), kP1White, kP1White, 0});
    // Puts the shared draw alpha back after the ring, so later drawing isn't faded by it.
    Call(bf::draw_set_alpha, self, other, {1});
  }
}

void tdl_Object_objP1Arm_Create_0(Instance* self, Instance*) { SetB(self, bv::image_speed, 0.5); }
