// What the game-over screen says of a completed album: the caption, and the
// description panel that opens after it and waits to be dismissed.
#include "HudCommon.h"

namespace hud {

// Runs a caption that counts down and fades, and a panel that opens, waits for a press and closes.
// When the caption's count ends, it tells the plate in cdId to move aside and sets alarm 0 on the
// panel found through that plate's desc. The alarm raises fadeIn, and from then on the step code
// moves barFactor between 0 and 1. The eased barFactor stretches the backdrop, while the raw value
// stretches and fades the text. cdId starts at -1 in both, so it must hold the plate before either
// one uses it.
void DrawAlbumPanel(Instance* self, Instance* other, bool shadow) {
  namespace spr = gameres::sprite;
  Set(self, iv::centerX, ViewX(self) + 0.5 * ViewW(self));
  double cx = R(self, iv::centerX), f = R(self, iv::barFactor);
  double open = Tween(tdl_Script_TweenEaseOut, self, other, f);
  if (shadow) Call(bf::draw_sprite_ext, self, other, {spr::sprDescShadow, 0, cx, 360, open, 1, 0, kWhite, 1});
  Call(bf::draw_sprite_ext, self, other, {spr::sprDescScreen, 0, cx, 350, open, 1, 0, kWhite, 1});
  Call(bf::draw_set_halign, self, other, {kFaCenter});
  Call(bf::draw_set_valign, self, other, {kFaMiddle});
  Call(bf::draw_set_font, self, other, {gameres::font::fontTitle});
  Call(bf::draw_text_transformed_color, self, other,
       {cx, 260, Val(*SlotRead(self, iv::title)), f, 1, 0, kBlack, kBlack, kBlack, kBlack, f});
  Call(bf::draw_set_font, self, other, {gameres::font::fontPower});
  // Half the ability text's width, estimated at 16 pixels a character: 10 characters give 10 * 0.5
  // * 16 = 80, so the two side sprites stand at cx - 80 and cx + 80. A font of another size needs
  // another figure here.
  double half = CallR(bf::string_length, self, other, {Val(*SlotRead(self, iv::ability))}) * 0.5 * 16;
  Val desc(*GSlot(gv::descColor));
  Call(bf::draw_text_transformed_color, self, other,
       {cx, 330, Val(*SlotRead(self, iv::ability)), f, 1, 0, desc, desc, desc, desc, f});
  // The negative x scale mirrors the left sprite, so the pair is symmetrical and widens together
  // with the text.
  Call(bf::draw_sprite_ext, self, other, {spr::sprToddel, 0, cx - half, 330, -f, 1, 0, kWhite, 0.2});
  Call(bf::draw_sprite_ext, self, other, {spr::sprToddel, 0, cx + half, 330, f, 1, 0, kWhite, 0.2});
  Call(bf::draw_set_font, self, other, {gameres::font::fontDesc});
  Call(bf::draw_text_transformed_color, self, other,
       {cx, 420, Val(*SlotRead(self, iv::description)), f, 1, 0, desc, desc, desc, desc, f});
}

namespace album {

namespace obj = gameres::object;

void CaptionCreate(Instance* self, Instance*) {
  Set(self, iv::fadeTimer, 120);
  Set(self, iv::cdId, -1);
}

void CaptionStep(Instance* self, Instance* other) {
  if (Gt(R(self, iv::fadeTimer), 0)) {
    Set(self, iv::fadeTimer, R(self, iv::fadeTimer) - 1);
    // Runs once, on the step that brings the count to 0. Later steps skip the whole block and go
    // on to the fade, so the plate and the panel are signalled a single time.
    if (Le(R(self, iv::fadeTimer), 0)) {
      double plate = R(self, iv::cdId);
      DotSet(plate, iv::moveAside, 1);
      // The panel starts opening 60 steps after the plate is told to move.
      DotSetB(DotR(plate, iv::desc), bv::alarm, 60, 0);
    }
    return;
  }
  SetB(self, bv::image_alpha, B(self, bv::image_alpha) - 0.05);
  if (Lt(B(self, bv::image_alpha), 0)) Script(tdl_Script_Destroy, self, other, {-1});
}

void DescCreate(Instance* self, Instance*) {
  for (int32_t v : {iv::title, iv::ability, iv::description}) SetText(self, v, "");
  Set(self, iv::cdId, -1);
  for (int32_t v : {iv::fadeIn, iv::fadeOut, iv::barFactor, iv::barWidth}) Set(self, v, 0);
}

// Set off by the caption. Until then presses are ignored and barWidth stays 0, so nothing is
// drawn.
void DescAlarm0(Instance* self, Instance*) { Set(self, iv::fadeIn, 1); }

void BarTo(Instance* self, Instance* other, double f) {
  Set(self, iv::barFactor, f);
  // Kept in step with barFactor by setting both here; DescDraw only asks whether the width is
  // above 0.
  Set(self, iv::barWidth, 800 * Tween(tdl_Script_TweenEaseOut, self, other, f) + f);
}

// Turns a press into fadeOut and tells the plate about it. The first test makes fadeOut a latch,
// so the plate hears of it once, and ignores presses made before the panel was allowed to open.
void Dismissal(Instance* self, Instance* other) {
  if (True(R(self, iv::fadeOut)) || Int(R(self, iv::fadeIn)) == 0) return;
  if (ModeIs("PC")) {
    Set(self, iv::fadeOut, KeyPressed(self, other, kVkAnyKey) || MousePressed(self, other) ? 1 : 0);
    // This overwrites the keyboard and mouse result, so it has to come after it.
    if (!NoPad()) {
      // With a gamepad in use only its two face buttons count.
      Set(self, iv::fadeOut, PadPressed(self, other, kGpFace1) ? 1 : 0);
      // The second button is read only if the first was not pressed; otherwise its 0 would wipe
      // out the 1 just stored.
      if (!True(R(self, iv::fadeOut))) Set(self, iv::fadeOut, PadPressed(self, other, kGpFace2) ? 1 : 0);
    }
  } else {
    Set(self, iv::fadeOut, MousePressed(self, other) ? 1 : 0);
  }
  if (!True(R(self, iv::fadeOut))) return;
  double plate = R(self, iv::cdId);
  // A nextCD of -1 means no further album follows, so the dark backdrop can start to fade now
  // instead of waiting for its own alarm.
  if (Eq(DotR(plate, iv::nextCD), -1)) DotSet(obj::objDeadBack, iv::fadeAway, 1);
  DotSet(plate, iv::moveTimer, 1);
}

void DescStep(Instance* self, Instance* other) {
  // Checked first, so a press takes effect in the same step. Closing starts from wherever the bar
  // stands: dismissed at 0.3, it needs about three steps instead of ten.
  Dismissal(self, other);
  if (True(R(self, iv::fadeOut))) {
    // Dismissed on the step it could first open: nothing is left to close, and
    // the plate waits for it to be gone.
    if (Gt(R(self, iv::barFactor), 0)) BarTo(self, other, R(self, iv::barFactor) - 0.1);
    if (Le(R(self, iv::barFactor), 0)) Script(tdl_Script_Destroy, self, other, {-1});
  } else if (True(R(self, iv::fadeIn)) && Lt(R(self, iv::barFactor), 1)) {
    BarTo(self, other, R(self, iv::barFactor) + 0.1);
  }
}

void DescDraw(Instance* self, Instance* other) {
  if (Gt(R(self, iv::barWidth), 0)) DrawAlbumPanel(self, other, true);
}

}  // namespace album
}  // namespace hud

void tdl_Object_objCDCompleteText_Create_0(Instance* self, Instance* other) { hud::album::CaptionCreate(self, other); }
void tdl_Object_objCDCompleteText_Step_0(Instance* self, Instance* other) { hud::album::CaptionStep(self, other); }
void tdl_Object_objCDDescription_Create_0(Instance* self, Instance* other) { hud::album::DescCreate(self, other); }
void tdl_Object_objCDDescription_Alarm_0(Instance* self, Instance* other) { hud::album::DescAlarm0(self, other); }
void tdl_Object_objCDDescription_Step_0(Instance* self, Instance* other) { hud::album::DescStep(self, other); }
void tdl_Object_objCDDescription_Draw_0(Instance* self, Instance* other) { hud::album::DescDraw(self, other); }
