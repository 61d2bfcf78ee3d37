// The title's logo objects: the main logo that fades in and brings the second
// word, the cape figure whose animation leads into the story, and the animated
// logo family of the unused logo room.
#include "FrontCommon.h"

using namespace tdl;

// Times the title's logos through countdowns, alarms and animation ends. The main logo waits,
// fades in and, in roomIntro, sets an alarm that creates the second word below it. The cape stays
// hidden until its alarm plays the animation once, and the end of that animation hands over to
// introManager's transition. The animated logo runs independent timers for its lightning, gradient
// and particles, and its Draw stacks the layers from the values Step leaves behind.
void tdl_Object_objMalvosLogo_Create_0(Instance* self, Instance*) {
  Set(self, iv::fadeIn, 0);
  SetB(self, bv::image_alpha, 0);
  Set(self, iv::appearDelay, 660);
  Set(self, iv::alphaPerStep, 0.02);
  if (front::RoomIs(self, room::roomIntro11)) {
    Set(self, iv::appearDelay, 240);
    // At 0.005 a step the fade takes about 200 steps, against about 50 at 0.02.
    Set(self, iv::alphaPerStep, 0.005);
  }
}

void tdl_Object_objMalvosLogo_Step_0(Instance* self, Instance*) {
  if (Gt(R(self, iv::appearDelay), 0)) {
    Set(self, iv::appearDelay, R(self, iv::appearDelay) - 1);
    // The delay passes through 0 once, so fadeIn is raised once. A start button that later sets
    // fadeIn back to 0 therefore keeps the logo hidden.
    if (Eq(R(self, iv::appearDelay), 0)) Set(self, iv::fadeIn, 1);
  }
  if (True(R(self, iv::fadeIn)) && Lt(B(self, bv::image_alpha), 1)) {
    SetB(self, bv::image_alpha, B(self, bv::image_alpha) + R(self, iv::alphaPerStep));
    // Reached only on the step where the fade completes, because the outer test fails from then
    // on; the alarm is not set again.
    if (Ge(B(self, bv::image_alpha), 1) && front::RoomIs(self, room::roomIntro)) SetB(self, bv::alarm, 60, 0);
  }
}

void tdl_Object_objMalvosLogo_Alarm_0(Instance* self, Instance* other) {
  front::Make(self, other, B(self, bv::x), B(self, bv::y) + 256, obj::objLogoRisova);
}

void tdl_Object_objMalvosCape_Create_0(Instance* self, Instance*) {
  SetB(self, bv::image_alpha, 0);
  SetB(self, bv::image_speed, 0);
  Set(self, iv::comeForth, 0);
}

void tdl_Object_objMalvosCape_Alarm_0(Instance* self, Instance*) {
  SetB(self, bv::image_alpha, 1);
  SetB(self, bv::image_index, 0);
  SetB(self, bv::image_speed, 0.15);
}

void tdl_Object_objMalvosCape_Other_7(Instance* self, Instance*) {
  // The animation end counts only while the cape is playing. Hidden or parked on its last frame it
  // has speed 0, so the transition is not requested again.
  if (!Gt(B(self, bv::image_speed), 0)) return;
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_index, B(self, bv::image_number) - 1);
  DotSet(obj::introManager, iv::transitionDelay, 30);
  DotSet(obj::introManager, iv::fadeSpeed, 0.01);
  DotSet(obj::introManager, iv::transition, 1);
}

// The four layers and the back layer name no sprites of their own in the game's
// data; these are the nearest art by role.
void tdl_Object_objMalvosLogoAnimated_Create_0(Instance* self, Instance* other) {
  // Both lightning timers reload with 240, so starting them at 120 and 240 keeps the two sides
  // flashing in turn, 120 steps apart.
  Set(self, iv::lightningRTimer, 120);
  Set(self, iv::lightningLTimer, 240);
  Set(self, iv::lightRAlpha, 0);
  Set(self, iv::lightLAlpha, 0);
  Set(self, iv::particleTimer, 30);
  Set(self, iv::gradientAlpha, 1);
  Set(self, iv::gradientFactor, 0);
  Set(self, iv::gradientAlphaPerStep, 0.1);
  Set(self, iv::sprLightningL, spr::sprThinLight);
  Set(self, iv::sprLightningR, spr::sprThinLight);
  Set(self, iv::sprLogoGradient, spr::sprMenuGradient);
  Set(self, iv::sprLogoWhiteness, spr::sprMalvosLogo);
  double back = front::Make(self, other, B(self, bv::x), B(self, bv::y), obj::objMalvosLogoAnimatedBack);
  // The back layer's Draw reads this variable, so it is set on the new instance as soon as that
  // exists.
  DotSet(back, iv::sprLogoPurple, spr::sprLight);
}

void tdl_Object_objMalvosLogoAnimated_Step_0(Instance* self, Instance* other) {
  if (Lt(R(self, iv::gradientFactor), 2)) {
    Set(self, iv::gradientFactor, R(self, iv::gradientFactor) + R(self, iv::gradientAlphaPerStep));
    double f = R(self, iv::gradientFactor);
    if (Gt(f, 1))
      Set(self, iv::gradientAlpha, 0.5 + 0.5 * Script(tdl_Script_TweenEaseOutIn, self, other, {f}).Real());
    else
      Set(self, iv::gradientAlpha, 1 - 0.5 * Script(tdl_Script_TweenEaseOutIn, self, other, {f - 1}).Real());
    if (Ge(R(self, iv::gradientFactor), 2)) {
      Set(self, iv::gradientFactor, 0);
      // The next cycle gets a new rate between 0.05 and 0.2. As the factor runs from 0 to 2, a
      // cycle lasts from about 40 steps down to about 10.
      Set(self, iv::gradientAlphaPerStep, 0.05 + CallR(bf::random, self, other, {0.15}));
    }
  }
  // Pairs each timer with the opacity it sets off. A flash jumps to 1 and loses 0.15 in the loop
  // below on that same step, so it is first drawn at 0.85 and is gone after seven steps.
  const int32_t timers[][2] = {{iv::lightningRTimer, iv::lightRAlpha}, {iv::lightningLTimer, iv::lightLAlpha}};
  for (const auto& t : timers) {
    Set(self, t[0], R(self, t[0]) - 1);
    if (Le(R(self, t[0]), 0)) {
      Set(self, t[0], 240);
      Set(self, t[1], 1);
    }
  }
  for (int32_t alpha : {iv::lightRAlpha, iv::lightLAlpha})
    if (Gt(R(self, alpha), 0)) Set(self, alpha, R(self, alpha) - 0.15);
  Set(self, iv::particleTimer, R(self, iv::particleTimer) - 1);
  if (Le(R(self, iv::particleTimer), 0)) {
    // After the first wait of 30 steps a particle appears every second step, within 300 to either
    // side of the logo and 128 to 152 below its y.
    Set(self, iv::particleTimer, 2);
    double px = B(self, bv::x) + 300 - CallR(bf::random, self, other, {600});
    double py = B(self, bv::y) + 128 + CallR(bf::random, self, other, {24});
    front::Make(self, other, px, py, obj::objLogoParticle);
  }
}

void tdl_Object_objMalvosLogoAnimated_Draw_0(Instance* self, Instance* other) {
  double x = B(self, bv::x), y = B(self, bv::y);
  // Columns are sprite, x, y and opacity. Rows are drawn in order, so later ones cover earlier
  // ones, and the whiteness layer stays on top at full opacity.
  const double layers[][4] = {{R(self, iv::sprLightningL), x - 20, y + 97, R(self, iv::lightLAlpha)},
                              {R(self, iv::sprLightningR), x - 4, y + 69, R(self, iv::lightRAlpha)},
                              {R(self, iv::sprLogoGradient), x, y + 81, R(self, iv::gradientAlpha)},
                              {R(self, iv::sprLogoWhiteness), x + 3, y - 8, 1}};
  for (const auto& l : layers)
    Call(bf::draw_sprite_ext, self, other, {l[0], 0, l[1], l[2], 1, 1, 0, front::kWhite, l[3]});
  // The logo object has no sprite: drawing itself would stop every frame on an error.
  if (Ge(B(self, bv::sprite_index), 0)) Call(bf::draw_self, self, other);
}

void tdl_Object_objMalvosLogoAnimatedBack_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_sprite, self, other, {R(self, iv::sprLogoPurple), 0, B(self, bv::x) + 5, B(self, bv::y) - 2});
}

void tdl_Object_objLogoParticle_Create_0(Instance* self, Instance* other) {
  // A particle has no sprite of its own: it shows a piece of the orb's crack.
  SetB(self, bv::sprite_index, spr::sprOrbCrackBits);
  SetB(self, bv::image_speed, 0);
  // The sprite has to be set before this, because image_number counts the frames of the current
  // sprite.
  SetB(self, bv::image_index, CallR(bf::random, self, other, {B(self, bv::image_number) - 1}));
  Script(tdl_Script_SetScale, self, other, {1 + CallR(bf::random, self, other, {2})});
}

void tdl_Object_objLogoParticle_Step_0(Instance* self, Instance* other) {
  // Negative speed is upward, so a particle accelerates as it rises, by 0.025 to 0.05 a step,
  // until it is held at -1.5.
  double vspeed = B(self, bv::vspeed) - (0.025 + CallR(bf::random, self, other, {0.025}));
  SetB(self, bv::vspeed, Lt(vspeed, -1.5) ? -1.5 : vspeed);
  SetB(self, bv::image_alpha, B(self, bv::image_alpha) - 0.0075);
  SetB(self, bv::image_xscale, B(self, bv::image_xscale) - 0.02);
  SetB(self, bv::image_yscale, B(self, bv::image_yscale) - 0.02);
  // Whichever runs out first ends the particle. From full opacity the fade takes about 134 steps,
  // while a scale of 1 shrinks away in about 50, so small particles go by size and the largest by
  // fading.
  if (Le(B(self, bv::image_alpha), 0) || Le(B(self, bv::image_xscale), 0)) front::Kill(self, other, front::Id(self));
}
