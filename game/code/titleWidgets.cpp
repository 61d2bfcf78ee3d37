// The title's small widgets: the pulsing light and orb glows, the blinking
// press prompt, the soundtrack corner button and the new-patch notice.
#include "FrontCommon.h"

using namespace tdl;

namespace titlewidgets {

// The alpha swings about 0.5 with a constant pull of `pull` per step.
void Oscillate(Instance* self, double pull) {
  // Exactly 0.5 takes the else branch, so a glow that starts at the centre first moves up. The
  // step changes before alpha does: from 0.5 with a step of 0.01 and a pull of 0.001, the first
  // call gives 0.011 and then 0.511.
  if (Gt(B(self, bv::image_alpha), 0.5))
    Set(self, iv::alphaPerStep, R(self, iv::alphaPerStep) - pull);
  else
    Set(self, iv::alphaPerStep, R(self, iv::alphaPerStep) + pull);
  SetB(self, bv::image_alpha, B(self, bv::image_alpha) + R(self, iv::alphaPerStep));
}

}  // namespace titlewidgets

void tdl_Object_objIntroLight_Create_0(Instance* self, Instance*) {
  SetB(self, bv::image_alpha, 0.5);
  // The starting step sets how wide the glow swings. With a pull of 0.001 it shrinks to 0 after
  // adding 0.011, 0.010 and so on down to 0.001, so alpha peaks near 0.566.
  Set(self, iv::alphaPerStep, 0.01);
}

void tdl_Object_objIntroLight_Step_0(Instance* self, Instance*) { titlewidgets::Oscillate(self, 0.001); }

void tdl_Object_objIntroLight_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_self, self, other);
  // The overlay sits 7 pixels lower and takes the instance's own alpha, so both pulse together.
  Call(bf::draw_sprite_ext, self, other,
       {spr::sprLightOverlay, 0, B(self, bv::x), B(self, bv::y) + 7, 1, 1, 0, front::kWhite, B(self, bv::image_alpha)});
}

void tdl_Object_objOrbGlow_Create_0(Instance* self, Instance*) {
  SetB(self, bv::image_alpha, 0.5);
  // Half the light's starting step but a fifth of its pull gives a slower pulse of similar width:
  // about 26 steps to a peak near 0.57, against 11 for the light.
  Set(self, iv::alphaPerStep, 0.005);
}

void tdl_Object_objOrbGlow_Step_0(Instance* self, Instance*) { titlewidgets::Oscillate(self, 0.0002); }

void tdl_Object_objPressAny_Create_0(Instance* self, Instance*) {
  Set(self, iv::pressToStartTimer, 120);
  SetB(self, bv::visible, 0);
  if (front::ModeIs("Android")) SetB(self, bv::sprite_index, spr::sprTouch);
}

void tdl_Object_objPressAny_Step_0(Instance* self, Instance* other) {
  // The countdown stands still until the logo exists, so the first 120 steps are counted from its
  // arrival.
  if (!front::Exists(self, other, obj::objLogoRisova)) return;
  Set(self, iv::pressToStartTimer, R(self, iv::pressToStartTimer) - 1);
  if (Le(R(self, iv::pressToStartTimer), 0)) {
    Set(self, iv::pressToStartTimer, 30);
    // Create hid the prompt, so the first flip shows it; after that it changes every 30 steps.
    SetB(self, bv::visible, True(B(self, bv::visible)) ? 0 : 1);
  }
}

void tdl_Object_objOSTButton_Create_0(Instance* self, Instance*) {
  Set(self, iv::isExiting, 0);
  Set(self, iv::exitAlpha, 0);
  // The button names no sprite; a small round arrow makes it a clickable
  // corner that stays clear of the options button.
  SetB(self, bv::sprite_index, spr::sprBtnBackArrow);
}

void tdl_Object_objOSTButton_Step_2(Instance* self, Instance* other) {
  SetB(self, bv::x, front::ViewX(self) + 16);
  SetB(self, bv::y, front::ViewY(self) + front::ViewH(self) - 16);
  // Once the exit has begun the mouse is no longer looked at. The fade takes about ten steps, and
  // the room changes only when the black is full.
  if (True(R(self, iv::isExiting))) {
    Set(self, iv::exitAlpha, R(self, iv::exitAlpha) + 0.1);
    if (Ge(R(self, iv::exitAlpha), 1)) front::Goto(self, other, room::roomOSTScreen);
  } else if (front::MouseOver(self, other) && front::MousePressed(self, other, front::kMbLeft)) {
    Set(self, iv::isExiting, 1);
  }
}

void tdl_Object_objOSTButton_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_self, self, other);
  Call(bf::draw_set_alpha, self, other, {R(self, iv::exitAlpha)});
  front::FilledRect(self, other, front::ViewX(self), front::ViewY(self), front::ViewX(self) + front::ViewW(self),
                    front::ViewY(self) + front::ViewH(self), front::kBlack);
  // Draw alpha is shared by everything drawn later, so it goes back to 1 here; otherwise the fade
  // value would carry over to other instances.
  Call(bf::draw_set_alpha, self, other, {1});
}

void tdl_Object_objPatch_Draw_0(Instance* self, Instance* other) {
  // Alignment and font are shared drawing state, so the notice sets them itself instead of relying
  // on what was drawn before.
  Call(bf::draw_set_halign, self, other, {front::kFaLeft});
  Call(bf::draw_set_valign, self, other, {front::kFaTop});
  Call(bf::draw_set_font, self, other, {G(gv::fontSmall)});
  Call(bf::draw_text_colour, self, other,
       {B(self, bv::x), B(self, bv::y), "new patch available", front::kWhite, front::kWhite, front::kWhite,
        front::kWhite, 1});
}
