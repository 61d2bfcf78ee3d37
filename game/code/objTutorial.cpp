// The tutorial's two cards, shown once on a fresh save with the level halted,
// and the blinking prompt under each.
#include "HudCommon.h"

namespace hud {
namespace tutorial {

namespace obj = gameres::object;
namespace spr = gameres::sprite;

// The character # is a line break in GameMaker's text drawing. The flag only swaps the break
// before "Collect" for a space in the mouse version; the two Android texts ignore it.
const char* AttacksText(bool one_line_less) {
  if (!ModeIs("Android"))
    return one_line_less ? "Aim with the mouse. Hold down the left mouse button to#fire a stream of missiles towards "
                           "your target.##Golden enemies drop CD pieces, click to collect them. Collect 4 unique "
                           "pieces to complete a CD and unlock a new power."
                         : "Aim with the mouse. Hold down the left mouse button to#fire a stream of missiles towards "
                           "your target.##Golden enemies drop CD pieces, click to collect them.#Collect 4 unique "
                           "pieces to complete a CD and unlock a new power.";
  if (True(G(gv::virtualPad)))
    return "Shoot by using the aiming reticle in the lower right.#Keep your finger on the screen to fire missiles "
           "towards your target.##Golden enemies drop CD pieces, collect it by pressing the CD button.#Collect 4 "
           "unique pieces to complete a CD and unlock a new power.";
  return "Shoot by dragging your finger across the screen.#Keep your finger on the screen to fire missiles towards "
         "your target.##Golden enemies drop CD pieces, collect a piece by tapping it.#Collect 4 unique pieces to "
         "complete a CD and unlock a new power.";
}

// Keyboard text off Android; on Android the buttonDodge setting chooses between the button and the
// tilt text. All results are string literals, so the returned pointer stays valid.
const char* DodgingText() {
  if (!ModeIs("Android"))
    return "Use arrow-keys or A and D keys to dodge between two points to#avoid enemies. To jump over them, press "
           "W-key.##Some enemies can only be avoided by dodging.";
  if (True(G(gv::buttonDodge)))
    return "Press the dodge button to shift between two points and avoid enemies.#While doding, enemies cannot harm "
           "you.##You can change your preffered method of dodging in the#options menu on the start screen.";
  return "Tilt your device to dodge between two points and avoid enemies.#While doding, enemies cannot harm you.##You "
         "can change your preffered method of dodging in the#options menu on the start screen.";
}

// Draw calls this each time, so the card follows the view if it moves.
void Centre(Instance* self) {
  Set(self, iv::centerX, ViewX(self) + ViewW(self) * 0.5);
  Set(self, iv::centerY, ViewY(self) + ViewH(self) * 0.5);
}

// Sets up the attacks card by default, halts the level and makes the prompt. For the second card,
// Closed changes the sprite afterwards and raises the event that swaps in the other text.
void Create(Instance* self, Instance* other) {
  SetText(self, iv::title, "Attacks");
  SetText(self, iv::text, AttacksText(false));
  Set(self, iv::barFactor, 0);
  Script(tdl_Script_ChangeGameSpeed, self, other, {0});
  // Lets Step open the card, and also lets ReadContinue accept input.
  Set(self, iv::fadeIn, 1);
  Set(self, iv::fadeOut, 0);
  Sound(self, other, gameres::sound::sndPageFlip, 1.2);
  Centre(self);
  // The prompt is placed once, 300 pixels below the centre of this moment; unlike the card it is
  // not centred again in Draw.
  Set(self, iv::pressText, Make(self, other, R(self, iv::centerX), R(self, iv::centerY) + 300, obj::objBlinkyText));
  Val prompt = Call(bf::string_upper, self, other,
                    {ModeIs("Android") ? "tap here to continue" : "press space to continue"});
  // Has to follow the creation of the prompt, because BlinkyCreate sets text and android to its
  // own start values.
  DotSetValue(R(self, iv::pressText), iv::text, prompt.value());
  if (ModeIs("Android")) DotSet(R(self, iv::pressText), iv::android, 1);
}

void ReadContinue(Instance* self, Instance* other) {
  // Once a card is confirmed its prompt has been destroyed, so this early return also keeps the
  // code below from reading the old id.
  if (True(R(self, iv::fadeOut)) || Int(R(self, iv::fadeIn)) == 0) return;
  if (ModeIs("PC")) {
    Set(self, iv::fadeOut, KeyPressed(self, other, kVkSpace) ? 1 : 0);
  } else {
    double px = DotB(R(self, iv::pressText), bv::x), py = DotB(R(self, iv::pressText), bv::y);
    double mx = B(self, bv::mouse_x), my = B(self, bv::mouse_y);
    // A box of 100 by 100 pixels around the prompt, edges excluded: for px = 400, an mx of 351
    // counts and 350 does not.
    Set(self, iv::insideTap, Gt(mx, px - 50) && Lt(mx, px + 50) && Gt(my, py - 50) && Lt(my, py + 50) ? 1 : 0);
    if (Eq(R(self, iv::insideTap), 1)) Set(self, iv::fadeOut, MousePressed(self, other) ? 1 : 0);
  }
  if (!NoPad()) Set(self, iv::fadeOut, PadPressed(self, other, kGpFace1) ? 1 : 0);
  // Runs once per card, in the step that confirms it, since the first line of this function turns
  // later steps away.
  if (True(R(self, iv::fadeOut))) Script(tdl_Script_Destroy, self, other, {R(self, iv::pressText)});
}

void Closed(Instance* self, Instance* other) {
  if (Int(B(self, bv::sprite_index)) == spr::sprTutorialShoot) {
    // The new card's Create halts the level again and starts as the attacks card. The sprite must
    // be set before user event 0, because Choose reads it to pick the text.
    double n = Make(self, other, B(self, bv::x), B(self, bv::y), obj::objTutorial);
    DotSetB(n, bv::sprite_index, spr::sprTutorialDodge);
    UserEvent(n, self, 0);
  } else {
    // Reached from the dodge card, whether it has the plain or the touch sprite. The tutorial flag
    // is cleared both in the global and in the game object, then the waiting alarms are armed and
    // the speed goes back to 1.
    SetG(gv::tutorial, 0);
    DotSet(obj::game, iv::tutorial, 0);
    DotSetB(obj::game, bv::alarm, 120, 0);
    DotSetB(obj::objP1CharIntro, bv::alarm, 60, 2);
    Script(tdl_Script_ChangeGameSpeed, self, other, {1});
    DotSet(obj::effectScreenFlash, iv::fade, 1);
  }
  // Either way the finished card goes; after the first one, its successor already exists.
  Script(tdl_Script_Destroy, self, other, {-1});
}

void Step(Instance* self, Instance* other) {
  // Input is read first, so a confirmed card begins to close in the same step.
  ReadContinue(self, other);
  if (True(R(self, iv::fadeOut))) {
    // A card confirmed before it opened has nothing left to close: it ends at
    // once rather than leave the level halted.
    if (Gt(R(self, iv::barFactor), 0)) Set(self, iv::barFactor, R(self, iv::barFactor) - 0.1);
    if (Le(R(self, iv::barFactor), 0)) Closed(self, other);
  } else if (True(R(self, iv::fadeIn)) && Lt(R(self, iv::barFactor), 1)) {
    // The card opens by 0.1 a step, about ten steps in all, and closes at the same rate.
    Set(self, iv::barFactor, R(self, iv::barFactor) + 0.1);
  }
}

void Choose(Instance* self, Instance*) {
  if (Int(B(self, bv::sprite_index)) == spr::sprTutorialDodge) {
    SetText(self, iv::title, "Dodging");
    SetText(self, iv::text, DodgingText());
    // The sprite is swapped after the test above has read it. The touch variant also makes Closed
    // take the final branch.
    if (ModeIs("Android")) SetB(self, bv::sprite_index, spr::sprTutorialDodgeTouch);
  } else {
    SetText(self, iv::title, "Attacks");
    SetText(self, iv::text, AttacksText(true));
  }
}

void Draw(Instance* self, Instance* other) {
  Centre(self);
  double cx = R(self, iv::centerX), cy = R(self, iv::centerY), f = R(self, iv::barFactor);
  // The card's width follows the eased value, while the texts use the plain factor for both width
  // and opacity. Height stays at 1, so the card unfolds sideways.
  double s = Tween(tdl_Script_TweenEaseOut, self, other, f);
  // The shadow goes first, 10 pixels lower, so the card covers it.
  Call(bf::draw_sprite_ext, self, other, {spr::sprTutorialShadow, 0, cx, cy + 10, s, 1, 0, kWhite, 1});
  Call(bf::draw_sprite_ext, self, other, {BValue(self, bv::sprite_index), 0, cx, cy, s, 1, 0, kWhite, 1});
  Call(bf::draw_set_halign, self, other, {kFaCenter});
  Call(bf::draw_set_valign, self, other, {kFaMiddle});
  Call(bf::draw_set_font, self, other, {gameres::font::fontTitle});
  Call(bf::draw_text_transformed_color, self, other,
       {cx, cy - 182, Val(*SlotRead(self, iv::title)), f, 1, 0, kBlack, kBlack, kBlack, kBlack, f});
  Call(bf::draw_set_font, self, other, {gameres::font::fontDesc});
  Val desc(*GSlot(gv::descColor));
  Call(bf::draw_text_transformed_color, self, other,
       {cx, cy - 80, Val(*SlotRead(self, iv::text)), f, 1, 0, desc, desc, desc, desc, f});
}

void BlinkyCreate(Instance* self, Instance*) {
  // The prompt stays hidden for its first 60 steps.
  Set(self, iv::showTimer, 60);
  SetText(self, iv::text, "");
  SetB(self, bv::visible, 0);
  Set(self, iv::android, 0);
}

void BlinkyStep(Instance* self, Instance*) {
  // Step events run for invisible instances too, so the hidden prompt can bring itself back. It
  // appears at step 60, vanishes at 90, returns at 120 and so on.
  Set(self, iv::showTimer, R(self, iv::showTimer) - 1);
  if (!Eq(R(self, iv::showTimer), 0)) return;
  Set(self, iv::showTimer, 30);
  SetB(self, bv::visible, True(B(self, bv::visible)) ? 0 : 1);
}

void BlinkyDraw(Instance* self, Instance* other) {
  Call(bf::draw_set_halign, self, other, {kFaCenter});
  Call(bf::draw_set_valign, self, other, {kFaMiddle});
  Call(bf::draw_set_font, self, other, {Val(*GSlot(gv::fontSmall))});
  double x = B(self, bv::x), y = B(self, bv::y);
  if (True(R(self, iv::android)))
    Call(bf::draw_sprite_ext, self, other, {spr::sprButtonVarioBack, 0, x, y, 0.75, 0.75, 0, kWhite, 0.75});
  Val text(*SlotRead(self, iv::text));
  // The black copy, 5 pixels right and down, is drawn first and becomes the shadow of the white
  // text.
  Call(bf::draw_text_color, self, other, {x + 5, y + 5, text, kBlack, kBlack, kBlack, kBlack, 0.9});
  Call(bf::draw_text_color, self, other, {x, y, text, kWhite, kWhite, kWhite, kWhite, 1});
}

}  // namespace tutorial
}  // namespace hud

void tdl_Object_objTutorial_Create_0(Instance* self, Instance* other) { hud::tutorial::Create(self, other); }
void tdl_Object_objTutorial_Step_0(Instance* self, Instance* other) { hud::tutorial::Step(self, other); }
// In GameMaker the event Other_10 is user event 0, the one Closed raises on the second card.
void tdl_Object_objTutorial_Other_10(Instance* self, Instance* other) { hud::tutorial::Choose(self, other); }
void tdl_Object_objTutorial_Draw_0(Instance* self, Instance* other) { hud::tutorial::Draw(self, other); }
void tdl_Object_objBlinkyText_Create_0(Instance* self, Instance* other) { hud::tutorial::BlinkyCreate(self, other); }
void tdl_Object_objBlinkyText_Step_0(Instance* self, Instance* other) { hud::tutorial::BlinkyStep(self, other); }
void tdl_Object_objBlinkyText_Draw_0(Instance* self, Instance* other) { hud::tutorial::BlinkyDraw(self, other); }
