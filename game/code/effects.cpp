// Small effect objects: one-shot animations, a fading animation, the two-stage
// explosion, smoke puffs, and the fades of the view to and from a colour.
#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"

#include "GameScripts.h"

using namespace tdl;

namespace {

namespace spr = gameres::sprite;
// All three colour bytes at 255: 255 + 255 * 256 + 255 * 65536.
constexpr double kFxWhite = 16777215;

void FxScale(Instance* self, Instance* other, double s) { Script(tdl_Script_SetScale, self, other, {s}); }
void FxDestroy(Instance* self, Instance* other) { Script(tdl_Script_Destroy, self, other, {-1}); }

// View 0 covered with the instance's colour at the given alpha.
void FxCoverView(Instance* self, Instance* other, double alpha) {
  Call(bf::draw_set_alpha, self, other, {alpha});
  double x = B(self, bv::view_xview, 0), y = B(self, bv::view_yview, 0);
  double c = B(self, bv::image_blend);
  // The same colour goes to all four corners, so the cover is flat, and the last 0 asks for a
  // filled rectangle rather than an outline.
  Call(bf::draw_rectangle_colour, self, other,
       {x, y, x + B(self, bv::view_wview, 0), y + B(self, bv::view_hview, 0), c, c, c, c, 0});
  // Draw alpha is shared by everything drawn afterwards, so it has to go back to 1 or later
  // drawing would be faded too.
  Call(bf::draw_set_alpha, self, other, {1});
}

}  // namespace

void tdl_Object_objAnimationEffect_Create_0(Instance* self, Instance* other) { FxScale(self, other, 2); }
// GameMaker raises this event when the animation ends, so the effect plays once and is gone.
void tdl_Object_objAnimationEffect_Other_7(Instance* self, Instance* other) { FxDestroy(self, other); }

void tdl_Object_effectAnimationFade_Create_0(Instance* self, Instance* other) {
  // Stays 0 while the animation plays; the step event does nothing until the animation-end event
  // sets it.
  Set(self, iv::fade, 0);
  SetB(self, bv::image_speed, kit::Random(self, other, 0.1) + 0.2);
  FxScale(self, other, 2);
}

void tdl_Object_effectAnimationFade_Step_0(Instance* self, Instance* other) {
  if (!True(R(self, iv::fade))) return;
  // From full alpha the fade takes about ten steps.
  SetB(self, bv::image_alpha, B(self, bv::image_alpha) - 0.1);
  if (Le(B(self, bv::image_alpha), 0)) FxDestroy(self, other);
}

void tdl_Object_effectAnimationFade_Other_7(Instance* self, Instance*) {
  Set(self, iv::fade, 1);
  // The animation has to be stopped on its last frame, or it would start over while the picture
  // fades.
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_index, B(self, bv::image_number) - 1);
}

void tdl_Object_effectExplode_Create_0(Instance* self, Instance* other) {
  SetB(self, bv::image_speed, kit::Random(self, other, 0.1) + 0.2);
  SetB(self, bv::image_angle, kit::Random(self, other, 360));
  FxScale(self, other, 2);
}

// Runs once for each stage: the end of the first sprite swaps in the second and restarts it from
// frame 0, and the end of the second destroys the instance.
void tdl_Object_effectExplode_Other_7(Instance* self, Instance* other) {
  if (Eq(B(self, bv::sprite_index), spr::sprExplode1)) {
    SetB(self, bv::sprite_index, spr::sprExplode2);
    SetB(self, bv::image_speed, kit::Random(self, other, 0.1) + 0.2);
    SetB(self, bv::image_index, 0);
    SetB(self, bv::image_angle, 0);
    // Rounding a random value between 0 and 1 gives 0 about half the time. -2 then mirrors the
    // second stage while keeping the size of 2 set at creation.
    if (Eq(CallR(bf::round, self, other, {kit::Random(self, other, 1)}), 0)) SetB(self, bv::image_xscale, -2);
  } else {
    FxDestroy(self, other);
  }
}

void tdl_Object_effectSmoke_Create_0(Instance* self, Instance* other) {
  SetB(self, bv::image_index, kit::Random(self, other, B(self, bv::image_number)));
  SetB(self, bv::image_speed, 0.2);
  // The puff stays at full alpha for 15 to 30 steps, then loses 0.05 to 0.1 a step, so it fades
  // within roughly 10 to 20 more. Random values keep neighbouring puffs from vanishing together.
  Set(self, iv::fadeDelay, kit::Random(self, other, 15) + 15);
  Set(self, iv::fadeAmount, kit::Random(self, other, 0.05) + 0.05);
  SetB(self, bv::hspeed, 3 - kit::Random(self, other, 6));
  SetB(self, bv::vspeed, -kit::Random(self, other, 1));
  FxScale(self, other, 2);
}

void tdl_Object_effectSmoke_Step_0(Instance* self, Instance* other) {
  Set(self, iv::fadeDelay, R(self, iv::fadeDelay) - 1);
  if (Le(R(self, iv::fadeDelay), 0)) {
    SetB(self, bv::image_alpha, B(self, bv::image_alpha) - R(self, iv::fadeAmount));
    if (Le(B(self, bv::image_alpha), 0)) FxDestroy(self, other);
  }
  // Drag of 0.1 a step towards 0 from either side. The inner tests stop at 0 when a step would
  // cross it: 0.05 becomes -0.05 and is set to 0, so the second block then leaves it alone and the
  // puff doesn't jitter.
  if (Gt(B(self, bv::hspeed), 0)) {
    SetB(self, bv::hspeed, B(self, bv::hspeed) - 0.1);
    if (Lt(B(self, bv::hspeed), 0)) SetB(self, bv::hspeed, 0);
  }
  if (Lt(B(self, bv::hspeed), 0)) {
    SetB(self, bv::hspeed, B(self, bv::hspeed) + 0.1);
    if (Gt(B(self, bv::hspeed), 0)) SetB(self, bv::hspeed, 0);
  }
  // Upward speed grows by 0.01 to 0.02 a step, so the smoke rises faster the longer it lives.
  SetB(self, bv::vspeed, B(self, bv::vspeed) - (kit::Random(self, other, 0.01) + 0.01));
}

void tdl_Object_effectScreenFade_Create_0(Instance* self, Instance*) {
  Set(self, iv::maxFadeTimer, 240);
  // The draw event divides by maxFadeTimer, so a different length needs both values changed
  // together, and the maximum must not be 0.
  Set(self, iv::fadeTimer, R(self, iv::maxFadeTimer));
  SetB(self, bv::image_blend, kFxWhite);
  Set(self, iv::destroyOnEnd, 1);
}

void tdl_Object_effectScreenFade_Step_0(Instance* self, Instance* other) {
  Set(self, iv::fadeTimer, R(self, iv::fadeTimer) - 1);
  // With destroyOnEnd at 0 the instance outlives its timer, and the view remains covered until
  // something else removes it.
  if (Le(R(self, iv::fadeTimer), 0) && Int(R(self, iv::destroyOnEnd)) != 0) FxDestroy(self, other);
}

void tdl_Object_effectScreenFade_Draw_0(Instance* self, Instance* other) {
  // Alpha rises as the timer runs down: with 180 of 240 steps left it is 1 - 0.75 = 0.25.
  Set(self, iv::alpha, 1 - R(self, iv::fadeTimer) / R(self, iv::maxFadeTimer));
  FxCoverView(self, other, R(self, iv::alpha));
}

void tdl_Object_effectScreenFadeIn_Create_0(Instance* self, Instance*) {
  // Covers the view fully at first and clears it over 120 steps, the reverse of effectScreenFade.
  Set(self, iv::fadeTimer, 120);
  Set(self, iv::fadeTimerMax, 120);
  SetB(self, bv::image_blend, kFxWhite);
}

void tdl_Object_effectScreenFadeIn_Step_0(Instance* self, Instance* other) {
  Set(self, iv::fadeTimer, R(self, iv::fadeTimer) - 1);
  if (Le(R(self, iv::fadeTimer), 0)) FxDestroy(self, other);
}

void tdl_Object_effectScreenFadeIn_Draw_0(Instance* self, Instance* other) {
  // With 30 of 120 steps left the alpha is 0.25.
  Set(self, iv::alpha, R(self, iv::fadeTimer) / R(self, iv::fadeTimerMax));
  FxCoverView(self, other, R(self, iv::alpha));
}

// The boss's glow, the special shot's orb and the self-running slow motion.
void tdl_Object_objPhilGlow_Create_0(Instance* self, Instance*) {
  SetB(self, bv::image_speed, 0.2);
  SetB(self, bv::image_alpha, 0.6);
}

void tdl_Object_objPowerOrb_Create_0(Instance* self, Instance*) { SetB(self, bv::image_speed, 0.4); }

void tdl_Object_effectSlowdown_Create_0(Instance* self, Instance*) {
  Set(self, iv::speedStart, 0.25);
  Set(self, iv::speedPerStep, 0.05);
  Set(self, iv::delay, 60);
  // The slow motion is applied by the alarm a step later, so a speedStart changed right after
  // creation is still the one used.
  SetB(self, bv::alarm, 1, 0);
}

void tdl_Object_effectSlowdown_Alarm_0(Instance* self, Instance* other) {
  Script(tdl_Script_ChangeGameSpeed, self, other, {R(self, iv::speedStart)});
}

void tdl_Object_effectSlowdown_Step_0(Instance* self, Instance* other) {
  // Holds the slow speed for 60 steps before the recovery starts.
  if (Gt(R(self, iv::delay), 0)) {
    Set(self, iv::delay, R(self, iv::delay) - 1);
    return;
  }
  // Recovery stops once the speed is back at 1. From 0.25 in steps of 0.05 that takes about 15
  // steps.
  if (!Lt(G(gv::gameSpeed), 1)) return;
  SetG(gv::gameSpeed, G(gv::gameSpeed) + R(self, iv::speedPerStep));
  // The script is given at most 1, so a last step that passes it, such as 0.98 to 1.03, doesn't
  // leave the game running too fast.
  Script(tdl_Script_ChangeGameSpeed, self, other, {Lt(G(gv::gameSpeed), 1) ? G(gv::gameSpeed) : 1.0});
}
