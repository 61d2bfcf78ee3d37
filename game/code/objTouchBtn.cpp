// The touch buttons at the left edge of the view (album plate, special shot,
// dodge) and the held leave button of the iOS layout.
#include "GameScripts.h"
#include "HudCommon.h"

namespace hud {
namespace touch {

namespace obj = gameres::object;
// Key codes of letters are the ASCII values of their capitals: S, D and A.
constexpr int32_t kVkS = 83, kVkD = 68, kVkA = 65;

bool Hidden(Instance* self) { return True(R(self, iv::hide)) || True(DotR(obj::game, iv::cutscene)); }

// Moves factor by 0.05 a step towards 0 (out of view) or 1 (in place), so a full slide takes about
// 20 steps. The clamps keep it in that range, since 0.05 has no exact binary form and the sum may
// miss the ends.
void Slide(Instance* self, bool out) {
  double f = R(self, iv::factor);
  if (out) {
    if (Gt(f, 0)) {
      f -= 0.05;
      if (Lt(f, 0)) f = 0;
    }
  } else if (Lt(f, 1)) {
    f += 0.05;
    if (Gt(f, 1)) f = 1;
  }
  Set(self, iv::factor, f);
}

// The Step handlers count down before they look for a press, so a flash set to 7 in one step is
// still 7 at that step's draw and shows for seven draws.
void CountFlash(Instance* self) {
  if (Gt(R(self, iv::flashDelay), 0)) Set(self, iv::flashDelay, R(self, iv::flashDelay) - 1);
}

// A listed key, or a touch beginning (point 0 or 1) within the hit circle of
// the button as it was drawn last.
bool Pressed(Instance* self, Instance* other, std::initializer_list<int32_t> keys) {
  // Keys come first and end the search at once, so the touch points are looked at only when no
  // listed key was pressed.
  for (int32_t key : keys)
    if (KeyPressed(self, other, key)) return true;
  for (int32_t d = 0; d <= 1; ++d) {
    if (!True(CallR(bf::device_mouse_check_button_pressed, self, other, {d, kMbLeft}))) continue;
    // The distance is taken from drawX and drawY, not from the instance's x and y, because Draw
    // places the button from the view and leaves x and y alone. Draw must therefore keep storing
    // them.
    double dist = CallR(bf::point_distance, self, other,
                        {CallR(bf::device_mouse_x, self, other, {d}), CallR(bf::device_mouse_y, self, other, {d}),
                         R(self, iv::drawX), R(self, iv::drawY)});
    // The radius grows with the button: 64 pixels at scale 1 and 96 at the scale of 1.5 set in
    // Create.
    if (Lt(dist, 64 * B(self, bv::image_xscale))) return true;
  }
  return false;
}

// Devices 0 and 1 get the larger button, and with it the wider spacing of 192 instead of 150 from
// the middle of the view.
bool IsIPhone(Instance* self) {
  double device = B(self, bv::os_device);
  return Eq(device, 0) || Eq(device, 1);
}

bool PlayerCanMove() { return Int(DotR(obj::objP1, iv::canMove)) != 0; }

// Both conditions must hold, so a finger that slides off the button counts as released although it
// is still down.
bool TouchHeld(Instance* self, Instance* other, int32_t point) {
  return True(CallR(bf::position_meeting, self, other,
                    {CallR(bf::device_mouse_x, self, other, {point}), CallR(bf::device_mouse_y, self, other, {point}),
                     B(self, bv::id)})) &&
         True(CallR(bf::device_mouse_check_button, self, other, {point, kMbLeft}));
}



void Object_objTouchBtn_Create_0(Instance* self, Instance*) {
  // The button starts hidden with factor 0, so it slides in only after hide is cleared. The dodge
  // button replaces this value in its own Create.
  Set(self, iv::hide, 1);
  Set(self, iv::factor, 0);
  Set(self, iv::frame, 0);
  Set(self, iv::flashDelay, 0);
  Set(self, iv::iconOffsetY, 0);
  Set(self, iv::drawX, 0);
  Set(self, iv::drawY, 0);
  if (IsIPhone(self)) {
    SetB(self, bv::image_xscale, 1.5);
    SetB(self, bv::image_yscale, 1.5);
  }
}

void Object_objTouchBtn_Step_0(Instance* self, Instance*) {
  Slide(self, Hidden(self));
  CountFlash(self);
}

void Object_objTouchBtn_Draw_0(Instance* self, Instance* other) {
  double w = B(self, bv::sprite_width);
  // The x position runs from half a width left of the view's edge to 0.6 of a width inside it as
  // the tween goes from 0 to 1: for a width of 100, from -50 to 60. In GameMaker sprite_width
  // already includes the scale, so larger buttons move further.
  Set(self, iv::drawX, ViewX(self) - w * 0.5 + w * 1.1 * Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::factor)));
  Set(self, iv::drawY, ViewY(self) + ViewH(self) * 0.5 + R(self, iv::iconOffsetY) + DotR(obj::game, iv::vButtonsOffset));
  Val sprite = BValue(self, bv::sprite_index);
  double sx = B(self, bv::image_xscale), sy = B(self, bv::image_yscale);
  if (Le(R(self, iv::flashDelay), 0)) {
    Call(bf::draw_sprite_ext, self, other,
         {sprite, R(self, iv::frame), R(self, iv::drawX), R(self, iv::drawY), sx, sy, 0, kWhite, 1});
    return;
  }
  bool shader = True(G(gv::shadersEnabled));
  if (shader) Call(bf::shader_set, self, other, {gameres::shader::shaderFlash});
  // A flashing button is drawn 2 pixels lower. Without shaders this nudge is the only sign of the
  // press.
  Call(bf::draw_sprite_ext, self, other,
       {sprite, R(self, iv::frame), R(self, iv::drawX), R(self, iv::drawY) + 2, sx, sy, 0, kWhite, 1});
  if (shader) Call(bf::shader_reset, self, other);
}

void Object_objTouchBtnCD_Create_0(Instance* self, Instance* other) {
  // The shared Create runs first because it sets iconOffsetY to 0, which would undo the value
  // below.
  Object_objTouchBtn_Create_0(self, other);
  Set(self, iv::iconOffsetY, IsIPhone(self) ? -192 : -150);
}

void Object_objTouchBtnCD_Step_0(Instance* self, Instance* other) {
  Object_objTouchBtn_Step_0(self, other);
  // These tests come before Pressed, so a press made while the button is hidden or the player is
  // locked neither flashes nor takes a plate.
  if (True(R(self, iv::hide)) || True(DotR(obj::game, iv::cutscene)) || !PlayerCanMove()) return;
  if (!Pressed(self, other, {kVkShift})) return;
  Set(self, iv::flashDelay, 7);
  // With one plate or none left, this press uses up the button's purpose and it slides away. The
  // count is taken before the plate gets its event.
  if (Le(CallR(bf::instance_number, self, other, {obj::objPlate}), 1)) Set(self, iv::hide, 1);
  // The nearest plate is measured from the player, not from the button.
  double plate = CallR(bf::instance_nearest, self, other,
                       {DotB(obj::objP1, bv::x), DotB(obj::objP1, bv::y), obj::objPlate});
  // GameMaker numbers instances from 100000 up, while a search that finds nothing returns a
  // negative value. The test therefore skips the event when there is no plate.
  if (Int(plate) >= 100000) UserEvent(plate, self, 2);
}

void Object_objTouchBtnBolt_Step_0(Instance* self, Instance* other) {
  // This handler does not call the shared Step. The number of charges picks the sprite's frame and
  // also decides whether the button is out, so the hide field plays no part here.
  SetValue(self, iv::frame, DotValue(obj::game, iv::charges).value());
  bool cutscene = True(DotR(obj::game, iv::cutscene));
  double charges = DotR(obj::game, iv::charges);
  Slide(self, cutscene || Le(charges, 0));
  CountFlash(self);
  if (cutscene || !Gt(charges, 0) || !Pressed(self, other, {kVkS})) return;
  Set(self, iv::flashDelay, 12);
  // The player's special shot comes with the player's code; until it is
  // linked in the press only flashes.
  WithScript(obj::objP1, self, tdl_Script_CheckShootSpecial, {});
}

void Object_objTouchBtnDodge_Create_0(Instance* self, Instance* other) {
  Object_objTouchBtn_Create_0(self, other);
  // Overrides the hidden start of the shared Create: the button is available at once except in the
  // level start room.
  Set(self, iv::hide, Int(B(self, bv::room)) == gameres::room::roomLevelStart ? 1 : 0);
  Set(self, iv::iconOffsetY, IsIPhone(self) ? 192 : 150);
}

void Object_objTouchBtnDodge_Step_0(Instance* self, Instance* other) {
  Object_objTouchBtn_Step_0(self, other);
  if (True(R(self, iv::hide)) || True(DotR(obj::game, iv::cutscene))) return;
  if (!Pressed(self, other, {kVkD, kVkA})) return;
  // The flash comes before the player is asked, so a press shows even when no dodge follows. The
  // plate button does it the other way round.
  Set(self, iv::flashDelay, 7);
  // A dodge already under way blocks a new one.
  if (PlayerCanMove() && Le(DotR(obj::objP1, iv::dodging), 0.5))
    WithScript(obj::objP1, self, tdl_Script_ShiftDodgeSpot, {});
}

void Object_objBtnHUDBack_Create_0(Instance* self, Instance*) {
  // The value -1 means that no finger holds the button; 0 or 1 names the touch point that does.
  Set(self, iv::pressing, -1);
  Set(self, iv::offsetX, ViewW(self) * 0.5);
  Set(self, iv::offsetY, ViewH(self) - 75);
  // Matches what Step computes for factor 0, so the arrow does not jump on the first step.
  Set(self, iv::angle, -90);
  Set(self, iv::factor, 0);
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_alpha, 0.2);
}

void Object_objBtnHUDBack_Step_0(Instance* self, Instance* other) {
  // Only a touch that begins on the button claims it; sliding onto it does nothing. If both points
  // begin in the same step, point 1 is kept.
  for (int32_t point = 0; point <= 1; ++point) {
    bool over = True(CallR(bf::position_meeting, self, other,
                           {CallR(bf::device_mouse_x, self, other, {point}),
                            CallR(bf::device_mouse_y, self, other, {point}), B(self, bv::id)}));
    if (over && True(CallR(bf::device_mouse_check_button_pressed, self, other, {point, kMbLeft})))
      Set(self, iv::pressing, point);
  }
  // Released or in a cutscene, factor drains by 0.025 a step, so a full hold is gone after about
  // 40 steps. Opacity falls back more slowly, to its resting 0.2.
  if (Eq(R(self, iv::pressing), -1) || True(DotR(obj::game, iv::cutscene))) {
    if (Gt(R(self, iv::factor), 0)) {
      Set(self, iv::factor, R(self, iv::factor) - 0.025);
      if (Le(R(self, iv::factor), 0)) Set(self, iv::factor, 0);
    }
    if (Gt(B(self, bv::image_alpha), 0.2)) SetB(self, bv::image_alpha, B(self, bv::image_alpha) - 0.01);
  } else {
    if (Lt(B(self, bv::image_alpha), 1)) SetB(self, bv::image_alpha, B(self, bv::image_alpha) + 0.05);
    // Holding fills factor by 0.01 a step, so leaving takes about 100 steps of unbroken hold.
    Set(self, iv::factor, R(self, iv::factor) + 0.01);
    if (Ge(R(self, iv::factor), 1)) {
      Set(self, iv::factor, 1);
      // Score and multiplier are reset before the room changes, because globals outlive the room.
      SetG(gv::currentScore, 0);
      SetG(gv::currentMultiplyer, 1);
      Call(bf::room_goto, self, other, {gameres::room::roomIntro});
    }
    for (int32_t point = 0; point <= 1; ++point)
      if (Eq(R(self, iv::pressing), point) && !TouchHeld(self, other, point)) Set(self, iv::pressing, -1);
  }
  // One full turn over the hold, from -90 to 270 degrees.
  Set(self, iv::angle, Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::factor)) * 360 - 90);
}

void Object_objBtnHUDBack_Draw_0(Instance* self, Instance* other) {
  // These writes also move the collision mask with the view, and the next Step tests touches
  // against it. Without them the button would be drawn in one place and pressed in another.
  SetB(self, bv::x, ViewX(self) + R(self, iv::offsetX));
  SetB(self, bv::y, ViewY(self) + R(self, iv::offsetY));
  Val sprite = BValue(self, bv::sprite_index);
  double x = B(self, bv::x), y = B(self, bv::y), sx = B(self, bv::image_xscale), sy = B(self, bv::image_yscale);
  Val angle = BValue(self, bv::image_angle), blend = BValue(self, bv::image_blend), alpha = BValue(self, bv::image_alpha);
  Call(bf::draw_sprite_ext, self, other, {sprite, 0, x, y, sx, sy, angle, blend, alpha});
  // The second frame lies over the first with factor as its opacity, so it shows the progress of
  // the hold.
  Call(bf::draw_sprite_ext, self, other, {sprite, 1, x, y, sx, sy, angle, blend, R(self, iv::factor)});
  Call(bf::draw_sprite_ext, self, other,
       {gameres::sprite::sprBtnBackArrow, 0, x, y, 1, 1, R(self, iv::angle), blend, alpha});
}

}  // namespace touch
}  // namespace hud

// The events are exposed under these global names and forward unchanged to the handlers above.
void tdl_Object_objTouchBtn_Create_0(Instance* self, Instance* a1) { hud::touch::Object_objTouchBtn_Create_0(self, a1); }
void tdl_Object_objTouchBtn_Step_0(Instance* self, Instance* a1) { hud::touch::Object_objTouchBtn_Step_0(self, a1); }
void tdl_Object_objTouchBtn_Draw_0(Instance* self, Instance* other) { hud::touch::Object_objTouchBtn_Draw_0(self, other); }
void tdl_Object_objTouchBtnCD_Create_0(Instance* self, Instance* other) { hud::touch::Object_objTouchBtnCD_Create_0(self, other); }
void tdl_Object_objTouchBtnCD_Step_0(Instance* self, Instance* other) { hud::touch::Object_objTouchBtnCD_Step_0(self, other); }
void tdl_Object_objTouchBtnBolt_Step_0(Instance* self, Instance* other) { hud::touch::Object_objTouchBtnBolt_Step_0(self, other); }
void tdl_Object_objTouchBtnDodge_Create_0(Instance* self, Instance* other) { hud::touch::Object_objTouchBtnDodge_Create_0(self, other); }
void tdl_Object_objTouchBtnDodge_Step_0(Instance* self, Instance* other) { hud::touch::Object_objTouchBtnDodge_Step_0(self, other); }
void tdl_Object_objBtnHUDBack_Create_0(Instance* self, Instance* a1) { hud::touch::Object_objBtnHUDBack_Create_0(self, a1); }
void tdl_Object_objBtnHUDBack_Step_0(Instance* self, Instance* other) { hud::touch::Object_objBtnHUDBack_Step_0(self, other); }
void tdl_Object_objBtnHUDBack_Draw_0(Instance* self, Instance* other) { hud::touch::Object_objBtnHUDBack_Draw_0(self, other); }
