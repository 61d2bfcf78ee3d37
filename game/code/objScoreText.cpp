// The floating texts of a hit's points and of a multiplier gain.
#include <cmath>

#include "HudCommon.h"

namespace hud {
namespace floating {

namespace obj = gameres::object;

// The launch values that ScoreStep works from: the rise starts at 12 pixels a step, and
// destroyTimer does not count until that rise has nearly ended.
void ScoreCreate(Instance* self, Instance*) {
  SetText(self, iv::text, "0");
  SetB(self, bv::vspeed, -12);
  Set(self, iv::destroyTimer, 60);
  Set(self, iv::scale, 1);
}

void ScoreStep(Instance* self, Instance* other) {
  // The brake adds 1.5 a step and stops at zero, so the text cannot start to fall: -12, -10.5, -9
  // and so on.
  if (Lt(B(self, bv::vspeed), 0)) {
    SetB(self, bv::vspeed, B(self, bv::vspeed) + 1.5);
    if (!Lt(B(self, bv::vspeed), 0)) SetB(self, bv::vspeed, 0);
  }
  // The first five steps leave the speed at -4.5 or faster and end here. The sixth brings it to
  // -3, so blinking and the countdown begin while the text still drifts up.
  if (!Gt(B(self, bv::vspeed), -4)) return;
  if (Eq(Mod(DotR(obj::game, iv::ticks), 2), 0))
    SetB(self, bv::image_alpha, Eq(B(self, bv::image_alpha), 0) ? 1 : 0);
  // The countdown runs only past the speed test above, so the 60 steps are counted from the sixth
  // step of the text's life, not from its creation.
  Set(self, iv::destroyTimer, R(self, iv::destroyTimer) - 1);
  if (Le(R(self, iv::destroyTimer), 0)) Script(tdl_Script_Destroy, self, other, {-1});
}

// The parameter font is the slot of a global that holds the font, not the font itself. Font and
// alignment are global drawing state in GameMaker, so both are set before each text rather than
// taken over from whatever drew last.
void Text(Instance* self, Instance* other, int32_t font, double scale) {
  Call(bf::draw_set_font, self, other, {Val(*GSlot(font))});
  Call(bf::draw_set_halign, self, other, {kFaCenter});
  Call(bf::draw_set_valign, self, other, {kFaMiddle});
  Val alpha = BValue(self, bv::image_alpha);
  Call(bf::draw_text_transformed_color, self, other,
       {B(self, bv::x), B(self, bv::y), Val(*SlotRead(self, iv::text)), scale, scale, 0, kWhite, kWhite, kWhite, kWhite,
        alpha});
}

void ScoreDraw(Instance* self, Instance* other) { Text(self, other, gv::fontCustom, R(self, iv::scale)); }

void MultiplierCreate(Instance* self, Instance*) {
  SetText(self, iv::text, "+");
  // It always travels towards the player's height.
  if (Lt(B(self, bv::y), DotB(obj::objP1, bv::y))) {
    Set(self, iv::goingUp, 0);
    SetB(self, bv::vspeed, 16);
  } else {
    Set(self, iv::goingUp, 1);
    SetB(self, bv::vspeed, -16);
  }
  // With faded at 1, the first fade in MultiplierStep takes the bright branch: alpha goes to 0.97,
  // then to 0.94 * 0.25 = 0.235, and so on in turn.
  Set(self, iv::alphaFactor, 1);
  Set(self, iv::faded, 1);
}

void MultiplierStep(Instance* self, Instance* other) {
  // Each direction brakes by 1 a step towards zero from its own side and is clamped there, so a
  // start at 16 is at rest after 16 steps.
  if (True(R(self, iv::goingUp))) {
    if (Lt(B(self, bv::vspeed), 0)) {
      SetB(self, bv::vspeed, B(self, bv::vspeed) + 1);
      if (!Lt(B(self, bv::vspeed), 0)) SetB(self, bv::vspeed, 0);
    }
  } else if (Gt(B(self, bv::vspeed), 0)) {
    SetB(self, bv::vspeed, B(self, bv::vspeed) - 1);
    if (!Gt(B(self, bv::vspeed), 0)) SetB(self, bv::vspeed, 0);
  }
  // Fading waits for a full stop and then acts on every third game tick. At 0.03 a time,
  // alphaFactor passes zero on the 34th fade, roughly 100 ticks later.
  if (!Eq(B(self, bv::vspeed), 0) || !Eq(Mod(DotR(obj::game, iv::ticks), 3), 0)) return;
  Set(self, iv::alphaFactor, R(self, iv::alphaFactor) - 0.03);
  if (True(R(self, iv::faded))) {
    Set(self, iv::faded, 0);
    SetB(self, bv::image_alpha, R(self, iv::alphaFactor));
  } else {
    Set(self, iv::faded, 1);
    SetB(self, bv::image_alpha, R(self, iv::alphaFactor) * 0.25);
  }
  if (Le(R(self, iv::alphaFactor), 0)) Script(tdl_Script_Destroy, self, other, {-1});
}

void MultiplierDraw(Instance* self, Instance* other) { Text(self, other, gv::fontMultiplyer, 2); }

}  // namespace floating
}  // namespace hud

void tdl_Object_objScoreText_Create_0(Instance* self, Instance* other) { hud::floating::ScoreCreate(self, other); }
void tdl_Object_objScoreText_Step_0(Instance* self, Instance* other) { hud::floating::ScoreStep(self, other); }
void tdl_Object_objScoreText_Draw_0(Instance* self, Instance* other) { hud::floating::ScoreDraw(self, other); }
void tdl_Object_objMultiplyerText_Create_0(Instance* self, Instance* other) { hud::floating::MultiplierCreate(self, other); }
void tdl_Object_objMultiplyerText_Step_0(Instance* self, Instance* other) { hud::floating::MultiplierStep(self, other); }
void tdl_Object_objMultiplyerText_Draw_0(Instance* self, Instance* other) { hud::floating::MultiplierDraw(self, other); }
