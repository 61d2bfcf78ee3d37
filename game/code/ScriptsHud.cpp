// The heads-up display in its two layouts, the touch aiming camera and the
// black margins outside the room.
#include "HudCommon.h"


namespace hud {
namespace scripts {



namespace spr = gameres::sprite;

// Draws one heart per life, 42 pixels apart from 40 inside the view's left edge. It counts in the
// instance's own i, so callers must not rely on that variable.
void Hearts(Instance* self, Instance* other, double y) {
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::life)); Set(self, iv::i, R(self, iv::i) + 1)) {
    // The eased beat p swaps the sizes: at 0 even hearts have scale 0.8 and odd ones 1, at 1 it is
    // the other way round.
    double p = Tween(tdl_Script_TweenLinearBounce, self, other, R(self, iv::beatFactor));
    // Neighbouring hearts pulse against each other.
    double s = (Int(R(self, iv::i)) % 2 != 0) ? 1 - 0.2 * p : 0.8 + 0.2 * p;
    Call(bf::draw_sprite_ext, self, other,
         {spr::sprHeart, 0, ViewX(self) + 40 + 42 * R(self, iv::i), y, s, s, 0, Val(*SlotRead(self, iv::c)), 0.75});
  }
}

// Sizes the box by 24 per character. It must run before Multiplier and Score, which both place
// their text with the scoreOffsetX set here.
void ScoreBox(Instance* self, Instance* other, double y) {
  Set(self, iv::scoreLength, CallR(bf::string_length, self, other, {Val(*SlotRead(self, iv::scoreString))}));
  Set(self, iv::scoreOffsetX, 12 * R(self, iv::scoreLength) + 16);
  // The right cap stays 32 inside viewRight and the box grows to the left. With 6 characters the
  // offset is 88, x0 is viewRight - 184, and the cap lands at x0 + 152.
  double x0 = R(self, iv::viewRight) - 2 * R(self, iv::scoreOffsetX) - 8;
  double length = R(self, iv::scoreLength);
  Call(bf::draw_sprite, self, other, {spr::sprScoreContainerL, 0, x0, y});
  Call(bf::draw_sprite_ext, self, other, {spr::sprScoreContainerFragment, 0, x0 + 4, y, 24 * length, 1, 0, kWhite, 1});
  Call(bf::draw_sprite, self, other, {spr::sprScoreContainerR, 0, x0 + 8 + 24 * length, y});
}

// Shown only above 1. The text shrinks to 0.9 as beatFactor goes to 1, while the score grows from
// 0.9 to 1, so the two pulse in opposite directions.
void Multiplier(Instance* self, Instance* other, double y) {
  if (!Gt(R(self, iv::multiplyer), 1)) return;
  double k1 = 1 - 0.1 * R(self, iv::beatFactor);
  std::string text = "+" + NumberText(self, other, R(self, iv::multiplyer));
  Val c(*SlotRead(self, iv::c));
  Call(bf::draw_text_transformed_color, self, other,
       {R(self, iv::viewRight) - R(self, iv::scoreOffsetX), y, text.c_str(), k1, k1, R(self, iv::multiplyerAngle), c,
        c, c, c, 1});
}

// Switches the font to fontCustom and leaves it set, so the number in the charge bar is drawn with
// it too.
void Score(Instance* self, Instance* other, double y) {
  Call(bf::draw_set_font, self, other, {Val(*GSlot(gv::fontCustom))});
  double k2 = 0.9 + 0.1 * R(self, iv::beatFactor);
  Val c(*SlotRead(self, iv::c));
  // The extra 21 puts the centred text over the middle of the box: with 6 characters at viewRight
  // - 109, where the stretched part has its middle at viewRight - 108.
  Call(bf::draw_text_transformed_color, self, other,
       {R(self, iv::viewRight) - R(self, iv::scoreOffsetX) - 21, y, Val(*SlotRead(self, iv::scoreString)), k2, k2,
        R(self, iv::scoreAngle), c, c, c, c, 0.75});
}

// The charge bar over its base line yb (the bounce included).
void ChargeBar(Instance* self, Instance* other, double yb) {
  // Nothing is drawn or updated while the bar is locked, so charges and chargeBarWidth then keep
  // their last values.
  if (!True(R(self, iv::barUnlocked))) return;
  bool five = True(R(self, iv::barUpgrade));
  // The upgraded bar has five segments of 20 charge, the plain one three of 33. Either way the
  // full row is 255 wide, 5 * 51 or 3 * 85, so step and width must be changed together.
  const double step = five ? 20 : 33, width = five ? 51 : 85, frame = five ? 1 : 0;
  double cx = R(self, iv::centerX);
  Val blend(*SlotRead(self, iv::chargeBlend));
  Val c(*SlotRead(self, iv::c));
  Call(bf::draw_sprite, self, other, {spr::sprPowerBarBack, 0, cx, yb - 32});
  // The dark fill follows the charge without steps: 50 gives 128.5 and 100 gives 257.
  Set(self, iv::chargeBarWidth, R(self, iv::charge) / 100 * 257);
  Call(bf::draw_sprite_ext, self, other,
       {Val(*SlotRead(self, iv::sprPwrFragDark)), 0, cx - 128, yb - 38, R(self, iv::chargeBarWidth), 1, 0, blend, 1});
  // Only complete segments count. A charge of 70 gives 3 lit segments, 153 wide, on the upgraded
  // bar and 2, 170 wide, on the plain one.
  Set(self, iv::charges, CallR(bf::floor, self, other, {R(self, iv::charge) / step}));
  if (Le(R(self, iv::charges), 0)) {
    Call(bf::draw_text_color, self, other, {cx + 2, yb - 42, "0", c, c, c, c, 1});
  } else {
    Call(bf::draw_sprite_ext, self, other,
         {Val(*SlotRead(self, iv::sprPwrFragLit)), 0, cx - 128, yb - 38, R(self, iv::charges) * width, 1, 0, blend, 1});
    Call(bf::draw_text_color, self, other,
         {cx + 2, yb - 42, NumberText(self, other, R(self, iv::charges)).c_str(), c, c, c, c, 1});
  }
  // The front goes over the fills and the number, and the glows follow so that they lie on top of
  // it.
  Call(bf::draw_sprite, self, other, {spr::sprPowerBarFront, frame, cx, yb - 32});
  Call(bf::draw_sprite_ext, self, other,
       {Val(*SlotRead(self, iv::sprPwrBarGlow)), 0, cx - 128, yb - 50, R(self, iv::chargeBarWidth), 1, 0, blend, 1});
  if (Gt(R(self, iv::charges), 0))
    Call(bf::draw_sprite_ext, self, other,
         {Val(*SlotRead(self, iv::sprPwrBarFullGlow)), 0, cx - 128, yb - 75, R(self, iv::charges) * width, 1, 0, blend,
          Val(*SlotRead(self, iv::barGlowAlpha))});
}

// These settings stay in force for all later drawing until they are changed again.
void Align(Instance* self, Instance* other, int32_t h, int32_t v, const GameValue& font) {
  Call(bf::draw_set_halign, self, other, {h});
  Call(bf::draw_set_valign, self, other, {v});
  Call(bf::draw_set_font, self, other, {Val(font)});
}

// Has to run before Elements, whose parts read their colour from the variable c set here.
void BeginHud(Instance* self, Instance* other) {
  Align(self, other, kFaLeft, kFaTop, Value_Real(gameres::font::fontScore));
  Set(self, iv::c, kWhite);
}

// The aiming pad in the lower right corner, its knob up to 32 pixels out.
void AimingPad(Instance* self, Instance* other) {
  // Shown only with the virtual pad on, a living player instance to read from, and no cut-scene
  // running.
  if (!True(G(gv::virtualPad)) || !Exists(self, other, gameres::object::objP1) ||
      !Le(DotR(gameres::object::game, iv::cutscene), 0.5))
    return;
  double px = ViewX(self) + R(self, iv::vPadOffsetX), py = ViewY(self) + R(self, iv::vPadOffsetY);
  Call(bf::draw_sprite_ext, self, other, {spr::sprVPad, 0, px, py, 1, 1, 0, kWhite, 1});
  // The 90 degrees make sine and cosine fit the screen, where y grows downwards: angle 0 puts the
  // knob to the right and angle 90 puts it above the centre.
  double a = CallR(bf::degtorad, self, other, {DotR(gameres::object::objP1, iv::vPadAngle) + 90});
  double d = CallR(bf::clamp, self, other, {DotR(gameres::object::objP1, iv::vPadDist), 0, 32});
  Set(self, iv::pX, CallR(bf::sin, self, other, {a}) * d);
  Set(self, iv::pY, d * CallR(bf::cos, self, other, {a}));
  Call(bf::draw_sprite_ext, self, other,
       {spr::sprVPadTouch, 0, px + R(self, iv::pX), py + R(self, iv::pY), 1, 1, 0, kWhite, 1});
}

// Both layouts draw the same elements; only their y anchors differ.
void Elements(Instance* self, Instance* other, double hearts_y, double score_y, double multiplier_y, double bar_y) {
  // The order matters: the alignment set after the hearts centres all the texts, and ScoreBox has
  // to work out its offset before the two texts that use it.
  Hearts(self, other, hearts_y);
  Align(self, other, kFaCenter, kFaMiddle, *GSlot(gv::fontMultiplyer));
  ScoreBox(self, other, score_y);
  Multiplier(self, other, multiplier_y);
  Score(self, other, score_y);
  ChargeBar(self, other, bar_y + R(self, iv::barOffsetY));
}

// Stores half the view's size in viewW and viewH, not the full size. Base relies on these halves,
// so this runs first.
void Centre(Instance* self) {
  Set(self, iv::viewW, ViewW(self) * 0.5);
  Set(self, iv::viewH, ViewH(self) * 0.5);
}

// The view corner that would put the focus point in the middle of the view; both touch cameras add
// their offset to it.
void Base(Instance* self) {
  Set(self, iv::baseX, DotB(gameres::object::objFocusPoint, bv::x) - R(self, iv::viewW));
  Set(self, iv::baseY, DotB(gameres::object::objFocusPoint, bv::y) - R(self, iv::viewH));
}

// Measures the first touch from the middle of the display, so a touch at x 1500 on a display 1920
// wide gives 540.
void TouchOffset(Instance* self, Instance* other) {
  Set(self, iv::touchXNew,
      CallR(bf::device_mouse_raw_x, self, other, {0}) - CallR(bf::display_get_width, self, other) * 0.5);
  Set(self, iv::touchYNew,
      CallR(bf::device_mouse_raw_y, self, other, {0}) - CallR(bf::display_get_height, self, other) * 0.5);
}

// The final 0 turns the outline off, which makes it a filled rectangle.
void Rect(Instance* self, Instance* other, double x1, double y1, double x2, double y2) {
  Call(bf::draw_rectangle_colour, self, other, {x1, y1, x2, y2, kBlack, kBlack, kBlack, kBlack, 0});
}



// Anchors everything to viewBot. Like viewRight, it is only read here, so both must be up to date
// before drawing.
GameValue* Script_DrawHudPC(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  BeginHud(self, other);
  double bot = R(self, iv::viewBot);
  Elements(self, other, bot - 24, bot - 16, bot - 48, bot);
  return result;
}

// Anchors the elements to the top of the view and adds the aiming pad, which is drawn first and so
// lies beneath the rest.
GameValue* Script_DrawHudMobile(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  BeginHud(self, other);
  AimingPad(self, other);
  double top = ViewY(self);
  Elements(self, other, top + 32, top + 24, top + 56, top + 64);
  return result;
}

// Shifts the view from the focus point by the touch offset. Each press glides from the old offset
// to the new one over about 20 calls: from 0 to 200 at factor 0.25 the shift is 50.
GameValue* Script_UpdatePadTouchCam(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  if (True(CallR(bf::device_mouse_check_button_pressed, self, other, {0, kMbLeft}))) {
    // The very first touch has no earlier offset to start from, so its glide begins at the centred
    // view.
    if (!True(R(self, iv::gotTouch))) {
      Set(self, iv::gotTouch, 1);
      Set(self, iv::touchXOld, 0);
      Set(self, iv::touchYOld, 0);
    }
    TouchOffset(self, other);
    Set(self, iv::touchFactor, 0);
  }
  Centre(self);
  if (True(CallR(bf::device_mouse_check_button, self, other, {0, kMbLeft}))) TouchOffset(self, other);
  // Stores the offset as the start of the next glide. With old and new equal the view stays where
  // the finger left it, whatever the factor is.
  if (True(CallR(bf::device_mouse_check_button_released, self, other, {0, kMbLeft}))) {
    Set(self, iv::touchXOld, R(self, iv::touchXNew));
    Set(self, iv::touchYOld, R(self, iv::touchYNew));
  }
  if (Lt(R(self, iv::touchFactor), 1)) {
    Set(self, iv::touchFactor, R(self, iv::touchFactor) + 0.05);
    if (Ge(R(self, iv::touchFactor), 1)) Set(self, iv::touchFactor, 1);
  }
  Base(self);
  double f = R(self, iv::touchFactor);
  SetB(self, bv::view_xview,
       R(self, iv::baseX) + R(self, iv::touchXOld) + (R(self, iv::touchXNew) - R(self, iv::touchXOld)) * f, 0);
  SetB(self, bv::view_yview,
       R(self, iv::baseY) + R(self, iv::touchYOld) + (R(self, iv::touchYNew) - R(self, iv::touchYOld)) * f, 0);
  return result;
}

// Moves the view in the direction in which the player aims. The factor rises by 0.05 per call
// while the touch is held and falls by as much otherwise, so the view eases out and back.
GameValue* Script_UpdateVirtualPadCam(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  // A dead player or a virtualPadDist of 256 or more counts as released and lets the view return.
  bool held = True(CallR(bf::device_mouse_check_button, self, other, {0, kMbLeft})) &&
              Le(DotR(gameres::object::game, iv::dead), 0.5) && Lt(R(self, iv::virtualPadDist), 256);
  if (held) {
    if (Lt(R(self, iv::touchFactor), 1)) {
      Set(self, iv::touchFactor, R(self, iv::touchFactor) + 0.05);
      if (Ge(R(self, iv::touchFactor), 1)) Set(self, iv::touchFactor, 1);
    }
  } else if (Gt(R(self, iv::touchFactor), 0)) {
    Set(self, iv::touchFactor, R(self, iv::touchFactor) - 0.05);
    if (Le(R(self, iv::touchFactor), 0)) Set(self, iv::touchFactor, 0);
  }
  Centre(self);
  Base(self);
  // Same direction rule as the aiming pad's knob. Angle and distance are still used after release,
  // so the way back runs along the same line.
  double a = CallR(bf::degtorad, self, other, {DotR(gameres::object::objP1, iv::vPadAngle) + 90});
  double d = DotR(gameres::object::objP1, iv::vPadDistance);
  double f = R(self, iv::touchFactor);
  SetB(self, bv::view_xview, R(self, iv::baseX) + CallR(bf::sin, self, other, {a}) * d * f, 0);
  SetB(self, bv::view_yview, R(self, iv::baseY) + d * CallR(bf::cos, self, other, {a}) * f, 0);
  return result;
}

// Covers whatever part of the view lies outside the room. The four sides are tested separately,
// since a view can stick out on several; with vx at -40 the left strip runs from -40 to 0.
GameValue* Script_DrawRoomBorders(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  double vx = ViewX(self), vy = ViewY(self), vw = ViewW(self), vh = ViewH(self);
  double rw = B(self, bv::room_width), rh = B(self, bv::room_height);
  if (Lt(vx, 0)) Rect(self, other, vx, vy, 0, vy + vh);
  if (Lt(vy, 0)) Rect(self, other, vx, vy, vx + vw, 0);
  if (Gt(vx + vw, rw)) Rect(self, other, rw, vy, vx + vw, vy + vh);
  if (Gt(vy + vh, rh)) Rect(self, other, vx, rh, vx + vw, vy + vh);
  return result;
}

}  // namespace scripts
}  // namespace hud

// The global script names only pass their arguments on; the work is done in hud::scripts.
GameValue* tdl_Script_DrawHudPC(Instance* self, Instance* other, GameValue* result, int32_t a3, GameValue** a4) { return hud::scripts::Script_DrawHudPC(self, other, result, a3, a4); }
GameValue* tdl_Script_DrawHudMobile(Instance* self, Instance* other, GameValue* result, int32_t a3, GameValue** a4) { return hud::scripts::Script_DrawHudMobile(self, other, result, a3, a4); }
GameValue* tdl_Script_UpdatePadTouchCam(Instance* self, Instance* other, GameValue* result, int32_t a3, GameValue** a4) { return hud::scripts::Script_UpdatePadTouchCam(self, other, result, a3, a4); }
GameValue* tdl_Script_UpdateVirtualPadCam(Instance* self, Instance* other, GameValue* result, int32_t a3, GameValue** a4) { return hud::scripts::Script_UpdateVirtualPadCam(self, other, result, a3, a4); }
GameValue* tdl_Script_DrawRoomBorders(Instance* self, Instance* other, GameValue* result, int32_t a3, GameValue** a4) { return hud::scripts::Script_DrawRoomBorders(self, other, result, a3, a4); }
