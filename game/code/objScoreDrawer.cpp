// The game-over screen's score and best-score displays (and the two time
// displays of the family, which nothing creates): the wait, the pop-in, the
// count-up, the new-best mark and the move to the corners.
#include <cmath>

#include "HudCommon.h"

namespace hud {
namespace score {

namespace obj = gameres::object;
namespace spr = gameres::sprite;
namespace snd = gameres::sound;

// Animates the displays through factors kept on each instance: fadeInDelay counts down,
// fadeInFactor runs 0 to 1 for the pop-in, scoreFactor 0 to 1 for the count-up and spreadFactor 1
// to 0 for the move. The score display leads, and as it moves it raises the best score's
// textAlpha. Draw events copy the beat from the gameover object before drawing the text in three
// layers. This shared setup must run while x and y still hold the position the move should start
// from.
void FamilyCreate(Instance* self) {
  Set(self, iv::fadeIn, 1);
  Set(self, iv::fadeInFactor, 0);
  for (int32_t v : {iv::shakeX, iv::shakeY, iv::offsetX, iv::offsetY}) Set(self, v, 0);
  Set(self, iv::spread, 0);
  Set(self, iv::spreadFactor, 1);
  Set(self, iv::origX, B(self, bv::x));
  Set(self, iv::origY, B(self, bv::y));
}

// The pad is only asked when NoPad says one is there.
bool SkipPressed(Instance* self, Instance* other) {
  if (KeyPressed(self, other, kVkAnyKey) || MousePressed(self, other)) return true;
  return !NoPad() && PadPressed(self, other, kGpFace1);
}

// A screen flash of the given remaining time over everything.
void Flash(Instance* self, Instance* other, double steps, double blend) {
  Set(self, iv::effect, Make(self, other, B(self, bv::x), B(self, bv::y), obj::effectScreenFadeIn));
  double effect = R(self, iv::effect);
  DotSet(effect, iv::fadeTimer, steps);
  // A negative blend leaves the effect's own colour alone.
  if (Ge(blend, 0)) DotSetB(effect, bv::image_blend, blend);
  // Lower depths draw in front, so the flash also covers a score that has settled at depth -1000.
  DotSetB(effect, bv::depth, -100002);
}

void Wait(Instance* self, Instance* other) {
  Set(self, iv::fadeInDelay, R(self, iv::fadeInDelay) - 1);
  // A press counts only once the delay is under 30. From 260, that is from the 231st step on, when
  // it reaches 29.
  if (!Lt(R(self, iv::fadeInDelay), 30) || !SkipPressed(self, other)) return;
  // Zero sends the next step to PopIn. The head start of 0.095 leaves 19 additions of 0.05 to
  // reach 1.
  Set(self, iv::fadeInDelay, 0);
  Set(self, iv::fadeInFactor, 0.095);
  // One addition of 0.016 short of 1, so Count shows the full score on its first active step
  // instead of running up.
  Set(self, iv::scoreFactor, 0.984);
  // ScoreStep calls MoveToCorner after this, so the move begins in the same step as the press.
  Set(self, iv::spread, 1);
}

void PopIn(Instance* self, Instance* other) {
  // Without a skip, the factor climbs from 0 to 1 in about 20 steps; the clamp keeps the tween's
  // input within range.
  Set(self, iv::fadeInFactor, CallR(bf::clamp, self, other, {R(self, iv::fadeInFactor) + 0.05, 0, 1}));
  Set(self, iv::scale, 2 * Tween(tdl_Script_TweenLinearBounce, self, other, R(self, iv::fadeInFactor)));
  if (!Ge(R(self, iv::fadeInFactor), 1)) return;
  Set(self, iv::fadeInFactor, 1);
  Set(self, iv::scale, 2);
  // Ends the pop-in for good, so the new-best sound and flash below happen once.
  Set(self, iv::fadeIn, 0);
  if (!True(R(self, iv::newHighscore))) return;
  Sound(self, other, snd::sndGold, 1.2);
  Flash(self, other, 15, 65535);
}

void Count(Instance* self, Instance* other) {
  // Counting waits for the pop-in to finish and stops for good once scoreFactor is 1. From 0,
  // steps of 0.016 take 63 steps.
  if (!Ge(R(self, iv::fadeInFactor), 1) || !Lt(R(self, iv::scoreFactor), 1)) return;
  Set(self, iv::scoreFactor, R(self, iv::scoreFactor) + 0.016);
  double n = CallR(bf::floor, self, other,
                   {R(self, iv::maxScore) * Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::scoreFactor))});
  // The ticking sound follows the gameover object's clock, playing when its ticks are a multiple
  // of 7.
  if (Eq(Mod(DotR(obj::gameover, iv::ticks), 7), 0)) Sound(self, other, snd::sndBolt, 2);
  if (Ge(R(self, iv::scoreFactor), 1)) {
    Set(self, iv::scoreFactor, 1);
    // The last text uses the exact score rather than the floored tween, so rounding can't leave it
    // a point short.
    n = R(self, iv::maxScore);
    Flash(self, other, 30, -1);
    Script(tdl_Script_SetShake, self, other, {6, 0});
    Sound(self, other, snd::sndCD, 2);
  }
  SetText(self, iv::scoreString, GroupedNumber(self, other, n).c_str());
}

// Does nothing until spread is set, then takes about 20 steps. Once spreadFactor reaches 0 the
// first test keeps it from running again.
void MoveToCorner(Instance* self, Instance* other) {
  if (!True(R(self, iv::spread)) || !Gt(R(self, iv::spreadFactor), 0)) return;
  Set(self, iv::spreadFactor, R(self, iv::spreadFactor) - 0.05);
  // The last step writes the end values directly, so no rounding remains, and restores full alpha
  // in case fadeWhenDone had faded the text.
  if (Le(R(self, iv::spreadFactor), 0)) {
    SetB(self, bv::x, 304);
    SetB(self, bv::y, 32);
    Set(self, iv::scale, 1.5);
    DotSet(obj::objHighscoreDrawer, iv::textAlpha, 1);
    SetB(self, bv::image_alpha, 1);
    SetB(self, bv::depth, -1000);
    return;
  }
  if (True(R(self, iv::fadeWhenDone)))
    SetB(self, bv::image_alpha, R(self, iv::spreadFactor));
  else
    DotSet(obj::objDeadBack, iv::fadeAway, 1);
  Set(self, iv::tween, Tween(tdl_Script_TweenEaseIn, self, other, R(self, iv::spreadFactor)));
  double t = R(self, iv::tween);
  // t is the weight of the starting point. With origX 640 and t 0.5, x is 336 * 0.5 + 304 = 472
  // and the scale is 1.75.
  SetB(self, bv::x, (R(self, iv::origX) - 304) * t + 304);
  SetB(self, bv::y, (R(self, iv::origY) - 32) * t + 32);
  Set(self, iv::scale, t * 0.5 + 1.5);
  // Uses the untweened factor: at 0.25 the best score is drawn at alpha 0.75.
  DotSet(obj::objHighscoreDrawer, iv::textAlpha, 1 - R(self, iv::spreadFactor));
}

// Works on copies, so a display can change its own shake before drawing, as ScoreDraw does. Must
// run before ThreeCopies, which reads these values.
void TakeBeat(Instance* self) {
  Set(self, iv::cB, 0);
  Set(self, iv::c, kWhite);
  Set(self, iv::deadShakeX, DotR(obj::gameover, iv::deadShakeX));
  Set(self, iv::deadShakeY, DotR(obj::gameover, iv::deadShakeY));
  Set(self, iv::beatFactor, DotR(obj::gameover, iv::beatFactor));
}

// Two dark copies swaying with the beat, the white one on top.
void ThreeCopies(Instance* self, Instance* other, int32_t text, double alpha) {
  double x = B(self, bv::x), y = R(self, iv::theY) + 70, s = R(self, iv::scale);
  double dx = R(self, iv::deadShakeX), dy = R(self, iv::deadShakeY), beat = R(self, iv::beatFactor);
  Val t(*SlotRead(self, text));
  double cb = R(self, iv::cB), c = R(self, iv::c);
  // The dark copies take opposite offsets and opposite angles: beat 0 tilts them 3 and -3 degrees,
  // 0.5 leaves them level, and 1 swaps the tilt.
  Call(bf::draw_text_transformed_color, self, other, {x + dx, y + dy, t, s, s, 3 - 6 * beat, cb, cb, cb, cb, alpha});
  Call(bf::draw_text_transformed_color, self, other, {x - dx, y - dy, t, s, s, 6 * beat - 3, cb, cb, cb, cb, alpha});
  Call(bf::draw_text_transformed_color, self, other, {x, y, t, s, s, 0, c, c, c, c, alpha});
}

// Alignment is shared drawing state that stays as last set, so each draw sets it again before its
// text.
void Centred(Instance* self, Instance* other) {
  Call(bf::draw_set_halign, self, other, {kFaCenter});
  Call(bf::draw_set_valign, self, other, {kFaMiddle});
}

void ScoreCreate(Instance* self, Instance*) {
  Set(self, iv::scale, 0);
  SetValue(self, iv::maxScore, *GSlot(gv::currentScore));
  SetText(self, iv::scoreString, "");
  Set(self, iv::scoreFactor, 0);
  Set(self, iv::fadeInDelay, 260);
  FamilyCreate(self);
  Set(self, iv::textAlpha, 1);
  Set(self, iv::fadeWhenDone, 0);
  Set(self, iv::newHighscore, 0);
  // Equalling the highscore counts as a new best too.
  if (Ge(R(self, iv::maxScore), G(gv::highscore))) Set(self, iv::newHighscore, 1);
}

void ScoreStep(Instance* self, Instance* other) {
  Script(tdl_Script_UpdateShakeGameover, self, other);
  if (True(R(self, iv::fadeIn))) {
    if (Gt(R(self, iv::fadeInDelay), 0))
      Wait(self, other);
    else
      PopIn(self, other);
  }
  Count(self, other);
  // Must come last: after a skip, PopIn and this both write scale in the same step, and the move's
  // value has to win.
  MoveToCorner(self, other);
}

void ScoreDraw(Instance* self, Instance* other) {
  TakeBeat(self);
  // Holds the dark copies free of vertical shake until the count is done.
  if (Lt(R(self, iv::scoreFactor), 1)) Set(self, iv::deadShakeY, 0);
  Set(self, iv::theY, B(self, bv::y) + R(self, iv::offsetY));
  Centred(self, other);
  double alpha = B(self, bv::image_alpha);
  // The mark disappears when the move ends. It sits at theY, 70 above the text that ThreeCopies
  // draws.
  if (Int(R(self, iv::newHighscore)) != 0 && Gt(R(self, iv::spreadFactor), 0)) {
    double half = R(self, iv::scale) * 0.5;
    Call(bf::draw_sprite_ext, self, other,
         {spr::sprNewHighscore, 0, B(self, bv::x), R(self, iv::theY), half, half, 0, kWhite, alpha});
  }
  Call(bf::draw_set_font, self, other, {Val(*GSlot(gv::fontCustom))});
  ThreeCopies(self, other, iv::scoreString, alpha);
}

void BestCreate(Instance* self, Instance* other) {
  Set(self, iv::scale, 1.5);
  SetText(self, iv::scoreText, GroupedNumber(self, other, G(gv::highscore)).c_str());
  Set(self, iv::fadeInDelay, 60);
  FamilyCreate(self);
  // Hidden at first; the score display's MoveToCorner brings it up.
  Set(self, iv::textAlpha, 0);
  SetB(self, bv::x, 720);
  SetB(self, bv::y, 32);
}

// Enough for the best score, since its reveal is driven by the score display.
void ShakeOnly(Instance* self, Instance* other) { Script(tdl_Script_UpdateShakeGameover, self, other); }

void BestDraw(Instance* self, Instance* other) {
  TakeBeat(self);
  Set(self, iv::theY, B(self, bv::y) + R(self, iv::offsetY));
  Centred(self, other);
  if (!Gt(R(self, iv::textAlpha), 0)) return;
  Call(bf::draw_set_font, self, other, {Val(*GSlot(gv::fontMultiplyer))});
  ThreeCopies(self, other, iv::scoreText, R(self, iv::textAlpha));
}

// Minutes ";" seconds ";" two characters of the milliseconds.
std::string TimeText(Instance* self, Instance* other, double t) {
  // Minutes wrap at 60, so whole hours are dropped, and they aren't padded. 125000 gives
  // "2;05;00".
  std::string minutes = NumberText(self, other, Floor(Mod(t / 60000, 60)));
  std::string seconds = NumberText(self, other, Floor(Mod(t / 1000, 60)));
  std::string millis = NumberText(self, other, Floor(Mod(t, 1000)));
  if (seconds.size() < 2) seconds = "0" + seconds;
  if (millis.size() < 2) millis = "0" + millis;
  if (millis.size() > 2) millis.erase(0, 1);
  return minutes + ";" + seconds + ";" + millis;
}

// The time displays are never created by the game. They keep the settled
// values and text; their unsettled move (which would hold the score display
// back for good) is left out, so they pop in and stay.
void TimeCreate(Instance* self, Instance* other) {
  Set(self, iv::scale, 0);
  SetValue(self, iv::time, *GSlot(gv::time));
  SetText(self, iv::timeString, TimeText(self, other, R(self, iv::time)).c_str());
  // A lower time is better, and a tie counts as a new best.
  Set(self, iv::newTime, Le(R(self, iv::time), G(gv::highTime)) ? 1 : 0);
  Set(self, iv::fadeInDelay, 260);
  FamilyCreate(self);
  // PopIn tests newHighscore, so copying the flag gives a best time the same sound and flash.
  Set(self, iv::newHighscore, R(self, iv::newTime));
  Set(self, iv::scoreFactor, 1);
}

// No key shortens this wait: the pop-in starts only after all 260 steps.
void TimeStep(Instance* self, Instance* other) {
  Script(tdl_Script_UpdateShakeGameover, self, other);
  if (!True(R(self, iv::fadeIn))) return;
  if (Gt(R(self, iv::fadeInDelay), 0))
    Set(self, iv::fadeInDelay, R(self, iv::fadeInDelay) - 1);
  else
    PopIn(self, other);
}

void TimeDraw(Instance* self, Instance* other) {
  TakeBeat(self);
  Set(self, iv::theY, B(self, bv::y) + R(self, iv::offsetY));
  Centred(self, other);
  double alpha = B(self, bv::image_alpha);
  // TimeStep never lowers spreadFactor, so the label stays for as long as the display does.
  if (True(R(self, iv::newTime)) && Gt(R(self, iv::spreadFactor), 0)) {
    Call(bf::draw_set_font, self, other, {Val(*GSlot(gv::font))});
    double half = R(self, iv::scale) * 0.5;
    Call(bf::draw_text_transformed_color, self, other,
         {B(self, bv::x), R(self, iv::theY) - 16, "new best time", half, half, 0, kWhite, kWhite, kWhite, kWhite, alpha});
  }
  Call(bf::draw_set_font, self, other, {Val(*GSlot(gv::fontCustom))});
  ThreeCopies(self, other, iv::timeString, alpha);
}

void HighTimeCreate(Instance* self, Instance* other) {
  Set(self, iv::scale, 1.5);
  SetValue(self, iv::time, *GSlot(gv::highTime));
  // From this limit up, fixed text replaces the formatted time, because the wrapped minutes would
  // mislead: 999999999 would read "46;39;99".
  SetText(self, iv::timeString,
          Ge(R(self, iv::time), 999999999) ? "99;99;99" : TimeText(self, other, R(self, iv::time)).c_str());
  FamilyCreate(self);
}

void HighTimeDraw(Instance* self, Instance* other) {
  TakeBeat(self);
  Set(self, iv::theY, B(self, bv::y) + R(self, iv::offsetY));
  Centred(self, other);
  Call(bf::draw_set_font, self, other, {Val(*GSlot(gv::fontMultiplyer))});
  ThreeCopies(self, other, iv::timeString, B(self, bv::image_alpha));
}

}  // namespace score
}  // namespace hud

void tdl_Object_objScoreDrawer_Create_0(Instance* self, Instance* other) { hud::score::ScoreCreate(self, other); }
void tdl_Object_objScoreDrawer_Step_0(Instance* self, Instance* other) { hud::score::ScoreStep(self, other); }
void tdl_Object_objScoreDrawer_Draw_0(Instance* self, Instance* other) { hud::score::ScoreDraw(self, other); }
void tdl_Object_objHighscoreDrawer_Create_0(Instance* self, Instance* other) { hud::score::BestCreate(self, other); }
void tdl_Object_objHighscoreDrawer_Step_0(Instance* self, Instance* other) { hud::score::ShakeOnly(self, other); }
void tdl_Object_objHighscoreDrawer_Draw_0(Instance* self, Instance* other) { hud::score::BestDraw(self, other); }
void tdl_Object_objTimeDrawer_Create_0(Instance* self, Instance* other) { hud::score::TimeCreate(self, other); }
void tdl_Object_objTimeDrawer_Step_0(Instance* self, Instance* other) { hud::score::TimeStep(self, other); }
void tdl_Object_objTimeDrawer_Draw_0(Instance* self, Instance* other) { hud::score::TimeDraw(self, other); }
void tdl_Object_objHighTimeDrawer_Create_0(Instance* self, Instance* other) { hud::score::HighTimeCreate(self, other); }
void tdl_Object_objHighTimeDrawer_Step_0(Instance* self, Instance* other) { hud::score::ShakeOnly(self, other); }
void tdl_Object_objHighTimeDrawer_Draw_0(Instance* self, Instance* other) { hud::score::HighTimeDraw(self, other); }
