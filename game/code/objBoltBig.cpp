// The special shots: the big bolt that slows and fades, the Vario creature that
// wakes up and chases the cursor, the Vario shield that circles the focus point,
// and the unused lightning ball. Each shot keeps the list of wyrm parts it hit
// and frees it when it removes itself.
#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

namespace {

namespace spr = gameres::sprite;

// Each shot owns its list, and the runtime does not free a ds_list with the instance. An object
// that calls this must therefore leave through ShotRemove, or the list leaks.
void ShotNewHitList(Instance* self, Instance* other) {
  Set(self, iv::hitList, CallR(bf::ds_list_create, self, other));
}

// The shot removes itself; nothing reads its list once it is gone.
void ShotRemove(Instance* self, Instance* other) {
  Script(tdl_Script_Destroy, self, other, {-1});
  // Reads hitList from self after the Destroy call, so it relies on the instance's variables
  // lasting until the event is over.
  Call(bf::ds_list_destroy, self, other, {R(self, iv::hitList)});
}

// The last 1/step steps fade the shot out, then it removes itself.
void ShotFade(Instance* self, Instance* other, double per_step) {
  // From full alpha, 0.075 takes 14 steps, 0.05 takes 20 and 0.025 takes 40.
  SetB(self, bv::image_alpha, B(self, bv::image_alpha) - per_step);
  if (Le(B(self, bv::image_alpha), 0)) ShotRemove(self, other);
}

// Called at each animation end, it moves the sprite one stage on. The spin loop matches neither
// branch, so it keeps repeating.
void ShotWakeUp(Instance* self, Instance* other) {
  int32_t sprite = Int(B(self, bv::sprite_index));
  if (sprite == spr::sprSurpriseBlockWakeStart) {
    Script(tdl_Script_SetAnimation, self, other, {spr::sprSurpriseBlockWake, 0.2});
  } else if (sprite == spr::sprSurpriseBlockWake) {
    Script(tdl_Script_SetAnimation, self, other, {spr::sprSurpriseBlockSpinLoop, 0.2});
  }
}

void ShotSpinUp(Instance* self) {
  // From 0.2 this takes about 5 steps to reach the 0.25 at which the big bolt starts its chase,
  // and about 55 to reach 0.75.
  if (Lt(B(self, bv::image_speed), 0.75)) SetB(self, bv::image_speed, B(self, bv::image_speed) + 0.01);
}

void ShotChase(Instance* self, Instance* other) {
  double d = Script(tdl_Script_DirectionDistance, self, other, {B(self, bv::image_angle), 0}).Real();
  // Snaps to 0 once the rest is no more than one turn; turning further would overshoot and rock
  // back and forth around upright.
  if (Le(CallR(bf::abs, self, other, {d}), R(self, iv::imageAnglePerStep))) {
    SetB(self, bv::image_angle, 0);
  } else {
    // The turn rate starts at 0.01 and grows by 0.03 a step, so it reaches its cap of 3 after
    // about 100 steps.
    Set(self, iv::imageAnglePerStep, R(self, iv::imageAnglePerStep) + 0.03);
    if (Gt(R(self, iv::imageAnglePerStep), 3)) Set(self, iv::imageAnglePerStep, 3);
    double turn = Gt(d, 0) ? R(self, iv::imageAnglePerStep) : -R(self, iv::imageAnglePerStep);
    SetB(self, bv::image_angle, B(self, bv::image_angle) + turn);
  }
  double mx = B(self, bv::mouse_x), my = B(self, bv::mouse_y);
  // Each axis is pushed by half a pixel towards the cursor with no dead zone, so the shot
  // overshoots and swings around it.
  SetB(self, bv::hspeed, B(self, bv::hspeed) + (Lt(mx, B(self, bv::x)) ? -0.5 : 0.5));
  SetB(self, bv::vspeed, B(self, bv::vspeed) + (Lt(my, B(self, bv::y)) ? -0.5 : 0.5));
  double limit = R(self, iv::maxSpeed);
  // The limit applies per axis: with 11, a diagonal flight can reach about 15.6.
  SetB(self, bv::hspeed, CallR(bf::clamp, self, other, {B(self, bv::hspeed), -limit, limit}));
  SetB(self, bv::vspeed, CallR(bf::clamp, self, other, {B(self, bv::vspeed), -limit, limit}));
}

}  // namespace

void tdl_Object_objBoltBig_Create_0(Instance* self, Instance* other) {
  Script(tdl_Script_SetScale, self, other, {2});
  // Holds until the first Step, which sets the speed from factor: 0.97 * 64, about 62.
  SetB(self, bv::speed, 32);
  Set(self, iv::factor, 1);
  ShotNewHitList(self, other);
}

void tdl_Object_objBoltBig_Step_0(Instance* self, Instance* other) {
  if (Gt(R(self, iv::factor), 0)) {
    Set(self, iv::factor, R(self, iv::factor) - 0.03);
    // Held at 0 so that the speed can't turn negative and send the shot backwards.
    if (Le(R(self, iv::factor), 0)) Set(self, iv::factor, 0);
  }
  SetB(self, bv::speed, R(self, iv::factor) * 64);
  // factor falls to 0.49 on step 17, and from full alpha the fade ends on step 30, while the shot
  // is still moving.
  if (Le(R(self, iv::factor), 0.5)) ShotFade(self, other, 0.075);
}

void tdl_Object_objVarioBigBolt_Create_0(Instance* self, Instance* other) {
  SetB(self, bv::speed, 24);
  SetB(self, bv::image_speed, 0.2);
  Set(self, iv::factor, 1);
  Set(self, iv::fadeTimer, 240);
  Set(self, iv::imageAnglePerStep, 0.01);
  Set(self, iv::maxSpeed, 11);
  ShotNewHitList(self, other);
}

void tdl_Object_objVarioBigBolt_Step_0(Instance* self, Instance* other) {
  if (Gt(R(self, iv::factor), 0)) {
    Set(self, iv::factor, R(self, iv::factor) - 0.03);
    // While factor is above 0 the speed is set anew on each step, so a chase that starts this
    // early can turn the shot but not build up speed. After about 34 steps the chase alone moves
    // it.
    SetB(self, bv::speed, R(self, iv::factor) * 24);
    if (Le(R(self, iv::factor), 0)) {
      Set(self, iv::factor, 0);
      SetB(self, bv::speed, 0);
    }
  }
  if (Int(B(self, bv::sprite_index)) == spr::sprSurpriseBlockSpinLoop) {
    ShotSpinUp(self);
    if (Ge(B(self, bv::image_speed), 0.25)) ShotChase(self, other);
  }
  Set(self, iv::fadeTimer, R(self, iv::fadeTimer) - 1);
  // The timer starts at 240, so from full alpha the shot is gone after about 260 steps; it goes on
  // chasing while it fades.
  if (Le(R(self, iv::fadeTimer), 0)) ShotFade(self, other, 0.05);
}

void tdl_Object_objVarioBigBolt_Other_7(Instance* self, Instance* other) { ShotWakeUp(self, other); }

void tdl_Object_objVarioBigShield_Create_0(Instance* self, Instance* other) {
  SetB(self, bv::image_speed, 0.2);
  Set(self, iv::factor, 0);
  Set(self, iv::fadeTimer, 300);
  ShotNewHitList(self, other);
  // 0 puts the shield on the line from the focus point to the cursor; another value turns it
  // around the focus point by that many degrees.
  Set(self, iv::offsetAngle, 0);
}

void tdl_Object_objVarioBigShield_Step_0(Instance* self, Instance* other) {
  if (Lt(R(self, iv::factor), 1)) {
    // Takes 40 steps to reach 1, during which the shield moves out from the focus point.
    Set(self, iv::factor, R(self, iv::factor) + 0.025);
    if (Ge(R(self, iv::factor), 1)) Set(self, iv::factor, 1);
  }
  double fx = DotB(gameres::object::objFocusPoint, bv::x), fy = DotB(gameres::object::objFocusPoint, bv::y);
  double mx = B(self, bv::mouse_x), my = B(self, bv::mouse_y);
  double r = CallR(bf::point_distance, self, other, {fx, fy, mx, my}) *
             Script(tdl_Script_TweenEaseOut, self, other, {R(self, iv::factor)}).Real();
  // The added 90 suits sine for x and cosine for y below. With the cursor straight to the right
  // the direction is 0, a is 90 and the shield lies at (fx + r, fy).
  double a = CallR(bf::point_direction, self, other, {fx, fy, mx, my}) + 90 + R(self, iv::offsetAngle);
  double rad = CallR(bf::degtorad, self, other, {a});
  SetB(self, bv::x, fx + CallR(bf::sin, self, other, {rad}) * r);
  SetB(self, bv::y, fy + CallR(bf::cos, self, other, {rad}) * r);
  SetB(self, bv::image_angle, a);
  if (Int(B(self, bv::sprite_index)) == spr::sprSurpriseBlockSpinLoop) ShotSpinUp(self);
  Set(self, iv::fadeTimer, R(self, iv::fadeTimer) - 1);
  // Starts after 300 steps and takes another 40 from full alpha.
  if (Le(R(self, iv::fadeTimer), 0)) ShotFade(self, other, 0.025);
}

void tdl_Object_objVarioBigShield_Other_7(Instance* self, Instance* other) { ShotWakeUp(self, other); }

void tdl_Object_objLightningBall_Create_0(Instance* self, Instance* other) {
  Script(tdl_Script_SetScale, self, other, {2});
  SetB(self, bv::image_speed, 0.2);
  SetB(self, bv::image_index, CallR(bf::random, self, other, {B(self, bv::image_number) - 1}));
  // The target starts as the ball's own position, so unless it is changed the ball keeps turning
  // back towards where it was made.
  Set(self, iv::targetX, B(self, bv::x));
  Set(self, iv::targetY, B(self, bv::y));
  SetB(self, bv::speed, 6);
  Set(self, iv::turn, 1);
}

void tdl_Object_objLightningBall_Step_0(Instance* self, Instance* other) {
  // With turn off the ball flies straight on.
  if (!True(R(self, iv::turn))) return;
  double toward = CallR(bf::point_direction, self, other,
                        {B(self, bv::x), B(self, bv::y), R(self, iv::targetX), R(self, iv::targetY)});
  double d = Script(tdl_Script_FindAngleDistance, self, other, {B(self, bv::direction), toward}).Real();
  // One degree a step at speed 6 gives a circle of about 344 pixels in radius, the tightest curve
  // it can fly. A difference of exactly 0 counts as a turn of -1, so the ball wavers around its
  // course.
  SetB(self, bv::direction, B(self, bv::direction) + (Gt(d, 0) ? 1 : -1));
}
