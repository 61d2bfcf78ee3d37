// The player's ordinary shots: the bolt with its shrinking trail, and the Vario
// character's bolt that slows to a stop and vanishes. Enemies handle the hits
// and run the bolt's user event 0 with the bolt as self.
#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;
namespace spr = gameres::sprite;
namespace snd = gameres::sound;

// The result is a fraction from 0 up to n, so a caller that needs a whole number has to floor it.
double BoltRnd(Instance* self, double n) { return CallR(bf::random, self, nullptr, {n}); }

// An animation effect at (x, y) with the sprite and speed given.
double BoltEffect(Instance* self, double x, double y, double sprite, double speed) {
  // The variable effect holds just the newest effect. Callers work through the returned id, and
  // those here pass speed 0 and then set a random one.
  Set(self, iv::effect, CallR(bf::instance_create, self, nullptr, {x, y, obj::objAnimationEffect}));
  double e = R(self, iv::effect);
  DotSetB(e, bv::sprite_index, sprite);
  DotSetB(e, bv::image_speed, speed);
  return e;
}

// Sets the size outright, whatever scale the effect was created with.
void BoltScaleOne(double e) {
  DotSetB(e, bv::image_xscale, 1);
  DotSetB(e, bv::image_yscale, 1);
}

}  // namespace

void tdl_Object_objBolt_Create_0(Instance* self, Instance* other) {
  // Counted down once a step and tested for below 0, so the bolt is removed on its 61st step, not
  // its 60th.
  Set(self, iv::life, 60);
  Set(self, iv::dmg, 1);
  Set(self, iv::directionPerStep, 0);
  Set(self, iv::tailSprite, spr::sprBoltTail);
  Script(tdl_Script_SetScale, self, other, {2});
  // Speed 0 holds the random frame chosen on the next line for the whole flight.
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_index, BoltRnd(self, B(self, bv::image_number) - 1));
}

void tdl_Object_objBolt_Alarm_0(Instance* self, Instance*) { SetB(self, bv::image_alpha, 1); }

void tdl_Object_objBolt_Step_0(Instance* self, Instance* other) {
  Set(self, iv::life, R(self, iv::life) - 1);
  // There is no return after this, so the rest of the step still runs and one last tail is made.
  if (Lt(R(self, iv::life), 0)) Script(tdl_Script_Destroy, self, other, {-1});
  // Adds 1 a step until the speed reaches 42; a bolt launched faster than that is left alone.
  if (Lt(B(self, bv::speed), 42)) SetB(self, bv::speed, B(self, bv::speed) + 1);
  SetB(self, bv::direction, B(self, bv::direction) + R(self, iv::directionPerStep));
  SetB(self, bv::image_angle, B(self, bv::direction));
  // One tail is made per step. Its Create event has run by the time the id comes back, so the
  // values copied below replace the scale of 2 set there.
  Set(self, iv::tail, CallR(bf::instance_create, self, other, {B(self, bv::x), B(self, bv::y), obj::objBoltTail}));
  double tail = R(self, iv::tail);
  DotSetB(tail, bv::sprite_index, R(self, iv::tailSprite));
  DotSetB(tail, bv::image_xscale, B(self, bv::image_xscale));
  DotSetB(tail, bv::image_yscale, B(self, bv::image_yscale));
  DotSetB(tail, bv::image_angle, B(self, bv::image_angle));
  DotSetB(tail, bv::image_alpha, B(self, bv::image_alpha));
  DotSetB(tail, bv::image_blend, B(self, bv::image_blend));
}

void tdl_Object_objBolt_Other_10(Instance* self, Instance*) {
  // Shifts the cut by up to 3 pixels either way on each axis, so repeated hits don't stack
  // exactly.
  double x = B(self, bv::x) + 3 - BoltRnd(self, 6);
  double y = B(self, bv::y) + 3 - BoltRnd(self, 6);
  double e = BoltEffect(self, x, y, spr::sprCut, 0);
  DotSetB(e, bv::image_speed, 0.25 + BoltRnd(self, 0.25));
  DotSetB(e, bv::image_angle, B(self, bv::image_angle));
}

void tdl_Object_objVarioBolt_Create_0(Instance* self, Instance*) {
  // Sets alarm 0 to 1, so the launch effect in Alarm_0 comes a step later, at the place the bolt
  // has then.
  SetB(self, bv::alarm, 1, 0);
  Set(self, iv::dmg, 1);
  SetB(self, bv::image_alpha, 0);
  Set(self, iv::directionPerStep, 0);
  SetB(self, bv::image_speed, 0);
  // Floored to a whole frame: 0, 1 or 2.
  SetB(self, bv::image_index, CallR(bf::floor, self, nullptr, {BoltRnd(self, 3)}));
  SetB(self, bv::image_blend, CallR(bf::make_colour_rgb, self, nullptr, {223, 223, 223}));
  Set(self, iv::speedFactor, 1);
  // Between 16 and 24. With speedFactor falling by 0.02 a step, the bolt stops after about 50
  // steps, having covered 24.5 times this value, or some 390 to 590 pixels.
  Set(self, iv::maxSpeed, 16 + BoltRnd(self, 8));
}

void tdl_Object_objVarioBolt_Alarm_0(Instance* self, Instance*) {
  double e = BoltEffect(self, B(self, bv::x), B(self, bv::y), spr::sprBlockPieceEffect, 0);
  DotSetB(e, bv::image_speed, 0.5 + BoltRnd(self, 0.25));
  DotSetB(e, bv::image_angle, BoltRnd(self, 360));
  BoltScaleOne(e);
}

void tdl_Object_objVarioBolt_Step_0(Instance* self, Instance* other) {
  if (Gt(R(self, iv::speedFactor), 0)) {
    Set(self, iv::speedFactor, R(self, iv::speedFactor) - 0.02);
    SetB(self, bv::speed, R(self, iv::maxSpeed) * R(self, iv::speedFactor));
  } else {
    SetB(self, bv::speed, 0);
    // The check lets the vanishing animation start once. Restarted on each step, it would not
    // reach its end, and Other_7 would not remove the bolt.
    if (!Eq(B(self, bv::sprite_index), spr::sprVarioShotDissapear)) {
      Script(tdl_Script_SetAnimation, self, other, {spr::sprVarioShotDissapear, 0.2 + BoltRnd(self, 0.1)});
      Script(tdl_Script_SoundPlay, self, other, {snd::sndGone});
    }
  }
  // Scaling the turn by speedFactor makes the curve ease off together with the speed.
  SetB(self, bv::direction, B(self, bv::direction) + R(self, iv::directionPerStep) * R(self, iv::speedFactor));
  SetB(self, bv::image_angle, B(self, bv::direction) + 90);
  // Create starts the bolt at alpha 0, so it fades in over five steps.
  if (Lt(B(self, bv::image_alpha), 1)) SetB(self, bv::image_alpha, B(self, bv::image_alpha) + 0.2);
}

void tdl_Object_objVarioBolt_Other_10(Instance* self, Instance* other) {
  double e = BoltEffect(self, B(self, bv::x), B(self, bv::y), spr::sprVarioShotDissapear, 0);
  DotSetB(e, bv::image_speed, 0.2 + BoltRnd(self, 0.1));
  DotSetB(e, bv::image_angle, B(self, bv::image_angle));
  BoltScaleOne(e);
  // The gain is set on the sound with a fade time of 0, so it already holds when the sound is
  // played below.
  Call(bf::audio_sound_gain, self, other, {snd::varioAttackFinish, 0.2, 0});
  Script(tdl_Script_SoundPlayPitched, self, other, {snd::varioAttackFinish, 1 - BoltRnd(self, 0.2)});
  Script(tdl_Script_SoundPlayPitched, self, other, {snd::sndCrush, 1 + BoltRnd(self, 0.1)});
}

void tdl_Object_objVarioBolt_Other_7(Instance* self, Instance* other) {
  // The animation end is also raised for other sprites, so only the vanishing one may remove the
  // bolt.
  if (Eq(B(self, bv::sprite_index), spr::sprVarioShotDissapear)) Script(tdl_Script_Destroy, self, other, {-1});
}

void tdl_Object_objBoltTail_Create_0(Instance* self, Instance* other) {
  Script(tdl_Script_SetScale, self, other, {2});
  SetB(self, bv::image_speed, 0);
}

void tdl_Object_objBoltTail_Step_0(Instance* self, Instance* other) {
  // The height shrinks towards 0 from either side, because a mirrored bolt hands its tail a
  // negative yscale. From 2 that takes about 20 steps. A tail that starts at exactly 0 takes the
  // other branch and goes at once.
  if (Gt(B(self, bv::image_yscale), 0)) {
    SetB(self, bv::image_yscale, B(self, bv::image_yscale) - 0.1);
    if (Le(B(self, bv::image_yscale), 0)) Script(tdl_Script_Destroy, self, other, {-1});
  } else {
    SetB(self, bv::image_yscale, B(self, bv::image_yscale) + 0.1);
    if (Ge(B(self, bv::image_yscale), 0)) Script(tdl_Script_Destroy, self, other, {-1});
  }
}

// The trail's animation end: nothing to do.
void tdl_Object_objBoltTail_Other_7(Instance*, Instance*) {}

void tdl_Object_objVarioBoltTail_Create_0(Instance* self, Instance*) {
  SetB(self, bv::image_alpha, 0.5);
  SetB(self, bv::image_speed, 0);
}

void tdl_Object_objVarioBoltTail_Step_0(Instance* self, Instance* other) {
  // From 0.5 the tail lasts about five steps.
  SetB(self, bv::image_alpha, B(self, bv::image_alpha) - 0.1);
  if (Le(B(self, bv::image_alpha), 0)) Script(tdl_Script_Destroy, self, other, {-1});
}
