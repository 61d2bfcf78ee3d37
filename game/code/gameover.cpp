// The game-over screen's controller: view and window, the score displays, the
// owned album pieces saved, the row of album plates, the flash, beat and
// jitter the displays use, album browsing with a stick, and the way out.
#include "HudCommon.h"

namespace hud {
namespace go {

namespace obj = gameres::object;
// Step lets the counter reach 216000 and sets it back to 0 on the step after that, so it never
// grows without bound.
constexpr double kTickWrap = 216000;

// The random call gives 0 to 6, so taking 3 away centres the result on zero, between -3 and 3.
double Jitter(Instance* self, Instance* other) { return CallR(bf::random, self, other, {6}) - 3; }

void Leave(Instance* self, Instance* other) {
  LeaveResults(self, other);
  Call(bf::window_set_cursor, self, other, {kCrNone});
}

// Every owned piece goes to the settings file; a piece not owned is never
// written, so a 0 never overwrites one. The file is replaced whole at close.
void SaveOwnedPieces(Instance* self, Instance* other) {
  std::string path = std::string(BValue(self, bv::working_directory).Text()) + "\\score.ini";
  // The writes must stay between this open and the close below. introManager keeps its cutscene
  // marks in a file of the same name in the same folder, so an open file here must be closed
  // before that code opens its own.
  Call(bf::ini_open, self, other, {path.c_str()});
  // The counters are instance variables, not locals, and MakePlates and Create count with the same
  // i. Nothing called inside the loop may change them.
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::albumCount)); Set(self, iv::i, R(self, iv::i) + 1)) {
    for (Set(self, iv::j, 0); Lt(R(self, iv::j), 4); Set(self, iv::j, R(self, iv::j) + 1)) {
      int32_t album = Int(R(self, iv::i)), piece = Int(R(self, iv::j));
      if (!True(Val(ReadGElement(gv::cdPieces, album, piece)).Real())) continue;
      Set(self, iv::cdPiecesAlreadyUnlocked, R(self, iv::cdPiecesAlreadyUnlocked) + 1);
      // Album 0, piece 3 becomes section cd0, key piece3.
      std::string section = "cd" + NumberText(self, other, album);
      std::string key = "piece" + NumberText(self, other, piece);
      Call(bf::ini_write_real, self, other, {section.c_str(), key.c_str(), 1});
    }
  }
  Call(bf::ini_close, self, other);
  // The loop counted all owned pieces, including those gathered in this run. Taking the gathered
  // ones away leaves what was owned before: 9 owned with 2 gathered gives 7.
  Set(self, iv::cdPiecesAlreadyUnlocked, R(self, iv::cdPiecesAlreadyUnlocked) - G(gv::cdPiecesGathered));
}

void MakePlates(Instance* self, Instance* other) {
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::albumCount)); Set(self, iv::i, R(self, iv::i) + 1)) {
    double i = R(self, iv::i);
    // Plates start 80 below the room's bottom edge, 200 apart. With cX at 512 the first four stand
    // at x 209, 409, 609 and 809.
    Set(self, iv::cd,
        Make(self, other, R(self, iv::cX) - 303 + 200 * i, B(self, bv::room_height) + 80, obj::objPlateUnlock));
    double cd = R(self, iv::cd);
    // The timers grow by 20 for each plate, 240, 260, 280 and so on, which staggers the plates
    // along the row.
    DotSet(cd, iv::moveTimer, 240 + 20 * i);
    DotSet(cd, iv::cdId, i);
    DotSet(cd, iv::gameMaster, B(self, bv::id));
    // The list index equals the album number, and Plate depends on that when Browse and Create
    // look a plate up.
    WriteElement(self, iv::cdList, 0, Int(i), Value_Real(cd));
    // Gives the row offset at which this plate is in view: plates 0 to 3 get 0, 4 to 7 get -200, 8
    // to 11 get -400.
    DotSet(cd, iv::albumXOffsetTarget, CallR(bf::floor, self, other, {i * 0.25}) * -200);
    // From the fifth plate on, the slot starts hidden, as those plates lie beyond the first four.
    // The slot is read from the plate, so the plate must have it by the time Make returns.
    if (Ge(i, 4)) DotSetB(DotR(cd, iv::albumSlot), bv::visible, 0);
  }
}

double Plate(Instance* self, int32_t k) { return Val(ReadElement(self, iv::cdList, k)).Real(); }

void Browse(Instance* self, Instance* other) {
  // Create sets activeCDMenu and unlockedCDs to 0, so browsing stays off until both have been
  // raised. A single unlocked album leaves nothing to choose between.
  if (!True(R(self, iv::activeCDMenu)) || NoPad() || Exists(self, other, obj::objDeadBack) ||
      !Gt(R(self, iv::unlockedCDs), 1))
    return;
  // The old reading must be saved before the new one is taken, because a move needs the stick to
  // cross 0.5 between two steps. Going from 0.2 to 0.7 moves once; holding 0.7 does nothing more
  // until the stick has come back to 0.5 or less.
  Set(self, iv::joyXOld, R(self, iv::joyX));
  Set(self, iv::joyX, CallR(bf::gamepad_axis_value, self, other, {G(gv::gamePad), kGpAxisLH}));
  double x = R(self, iv::joyX), old = R(self, iv::joyXOld);
  // The index stops at unlockedCDs - 1, so with 3 albums it ends at 2. It changes before the event
  // is sent, so the event reaches the newly chosen plate.
  if (Gt(x, 0.5) && Le(old, 0.5) && Lt(R(self, iv::selectedCDIndex), R(self, iv::unlockedCDs) - 1)) {
    Set(self, iv::selectedCDIndex, R(self, iv::selectedCDIndex) + 1);
    UserEvent(Plate(self, Int(R(self, iv::selectedCDIndex))), self, 1);
  }
  if (Lt(x, -0.5) && Ge(old, -0.5) && Gt(R(self, iv::selectedCDIndex), 0)) {
    Set(self, iv::selectedCDIndex, R(self, iv::selectedCDIndex) - 1);
    UserEvent(Plate(self, Int(R(self, iv::selectedCDIndex))), self, 1);
  }
}

void Confirm(Instance* self, Instance* other) {
  // Create makes an objDeadBack, so the keys are ignored until that object has gone.
  if (Exists(self, other, obj::objDeadBack) || !ModeIs("PC")) return;
  bool pressed = KeyPressed(self, other, kVkSpace) || KeyPressed(self, other, kVkEnter);
  // The pad is asked for its buttons only after NoPad has ruled out a missing one.
  if (!NoPad()) pressed = pressed || PadPressed(self, other, kGpFace2) || PadPressed(self, other, kGpStart);
  if (pressed) Leave(self, other);
}

void Beat(Instance* self, Instance* other) {
  Set(self, iv::beatFactorTimer, R(self, iv::beatFactorTimer) - 1);
  // The timer starts at 1, so the first step already flips the direction. After that it flips
  // every 43 steps, and both displays shake on each flip, whether the beat is rising or falling.
  if (Le(R(self, iv::beatFactorTimer), 0)) {
    Set(self, iv::fadeBeatFactor, Le(R(self, iv::fadeBeatFactor), 0.5) ? 1 : 0);
    Set(self, iv::beatFactorTimer, 43);
    WithScript(obj::objHighscoreDrawer, self, tdl_Script_SetShake, {0, 6});
    WithScript(obj::objScoreDrawer, self, tdl_Script_SetShake, {0, 6});
  }
  // At 0.1 a step the beat takes ten steps from end to end, then the clamp holds it there until
  // the next flip.
  double beat = R(self, iv::beatFactor) + (True(R(self, iv::fadeBeatFactor)) ? -0.1 : 0.1);
  Set(self, iv::beatFactor, CallR(bf::clamp, self, other, {beat, 0, 1}));
}

void Spread(Instance* self, Instance* other) {
  // The countdown stands still while objDead exists. Once the timer has reached 0 this test also
  // keeps the spread from being set again.
  if (Exists(self, other, obj::objDead) || !Gt(R(self, iv::spreadScoreTimer), 0)) return;
  Set(self, iv::spreadScoreTimer, R(self, iv::spreadScoreTimer) - 1);
  if (!Le(R(self, iv::spreadScoreTimer), 0)) return;
  DotSet(obj::objScoreDrawer, iv::spread, 1);
  DotSet(obj::objHighscoreDrawer, iv::spread, 1);
}

void SlideRow(Instance* self, Instance* other) {
  // A factor of 1 means the row is at rest. Setting a target and putting the factor back to 0
  // starts a slide, which takes 40 steps at 0.025.
  if (!Lt(R(self, iv::albumXFactor), 1)) return;
  Set(self, iv::albumXFactor, CallR(bf::clamp, self, other, {R(self, iv::albumXFactor) + 0.025, 0, 1}));
  double last = R(self, iv::albumXOffsetLast), target = R(self, iv::albumXOffsetTarget);
  Set(self, iv::albumXOffset,
      last + (target - last) * Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::albumXFactor)));
  if (Ge(R(self, iv::albumXFactor), 1)) {
    // Landing on the exact target removes what rounding is left, and storing it as the last offset
    // makes the next slide begin where this one ended.
    Set(self, iv::albumXOffset, target);
    Set(self, iv::albumXOffsetLast, target);
  }
}

void Create(Instance* self, Instance* other) {
  kit::FitViewToResolution(self, other);
  Make(self, other, 0, 0, obj::objDeadBack);
  Set(self, iv::ticks, 0);
  SetG(gv::storedCharge, 0);
  Set(self, iv::deadShakeX, Jitter(self, other));
  Set(self, iv::deadShakeY, Jitter(self, other));
  Set(self, iv::fadeBeatFactor, 1);
  Set(self, iv::beatFactor, 0);
  Set(self, iv::beatFactorTimer, 1);
  // The centre must be known before the displays and the plates are made, since their positions
  // are worked out from it.
  Set(self, iv::cX, B(self, bv::room_width) * 0.5);
  Set(self, iv::cY, B(self, bv::room_height) * 0.5);
  for (int32_t v : {iv::albumXOffset, iv::albumXOffsetLast, iv::albumXOffsetTarget}) Set(self, v, 0);
  Set(self, iv::albumXFactor, 1);
  Make(self, other, R(self, iv::cX), R(self, iv::cY) - 100, obj::objScoreDrawer);
  Make(self, other, R(self, iv::cX), R(self, iv::cY) + 200, obj::objHighscoreDrawer);
  for (int32_t v : {iv::offsetX, iv::offsetY, iv::shakeX, iv::shakeY}) Set(self, v, 0);
  Set(self, iv::spreadScoreTimer, 180);
  Script(tdl_Script_MusicGain, self, other, {0.5, 3000});
  Set(self, iv::cdPiecesAlreadyUnlocked, 0);
  Set(self, iv::pieceAppearTimer, 0);
  // Both SaveOwnedPieces and MakePlates loop up to this count, so it has to be set before they
  // run.
  SetValue(self, iv::albumCount, *GSlot(gv::maxAlbums));
  Set(self, iv::unlockedCDs, 0);
  Set(self, iv::selectedCDIndex, 0);
  Set(self, iv::joyX, 0);
  Set(self, iv::joyXOld, 0);
  SaveOwnedPieces(self, other);
  MakePlates(self, other);
  // Alarm 0 fires a step later, when the objects made here already exist.
  SetB(self, bv::alarm, 1, 0);
  // The plates get their event in a second loop, so cdList is complete before the first of them
  // runs. unlockedCDs is zeroed before this loop and activeCDMenu after it, so a change the events
  // make to the latter does not last.
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::albumCount)); Set(self, iv::i, R(self, iv::i) + 1))
    UserEvent(Plate(self, Int(R(self, iv::i))), self, 0);
  Set(self, iv::whiteAlpha, 1);
  if (True(G(gv::completedGame)))
    DotSet(obj::objScoreDrawer, iv::fadeInDelay, 30);
  else
    Make(self, other, R(self, iv::cX), R(self, iv::cY), obj::objDead);
  Set(self, iv::activeCDMenu, 0);
}

void Alarm0(Instance*, Instance*) {
  // With no pieces gathered the prompt's timer is started here. Otherwise this alarm leaves it
  // alone.
  if (Le(G(gv::cdPiecesGathered), 0)) DotSet(obj::objPressAnyGameOver, iv::pressToStartTimer, 120);
}

void Step(Instance* self, Instance* other) {
  Set(self, iv::ticks, R(self, iv::ticks) + 1);
  if (Gt(R(self, iv::ticks), kTickWrap)) Set(self, iv::ticks, 0);
  Browse(self, other);
  // Leaving does not cut the step short: the jitter, beat and slide below still run once more.
  Confirm(self, other);
  Set(self, iv::deadShakeX, Jitter(self, other));
  Set(self, iv::deadShakeY, Jitter(self, other));
  Beat(self, other);
  Script(tdl_Script_UpdateShakeGameover, self, other);
  Spread(self, other);
  SlideRow(self, other);
}

void Draw(Instance* self, Instance* other) {
  if (!Gt(R(self, iv::whiteAlpha), 0)) return;
  // The alpha drops before it is used, so the first draw shows 0.9 and the flash is gone after ten
  // draws.
  Set(self, iv::whiteAlpha, R(self, iv::whiteAlpha) - 0.1);
  Call(bf::draw_set_alpha, self, other, {R(self, iv::whiteAlpha)});
  Call(bf::draw_rectangle_colour, self, other,
       {ViewX(self), ViewY(self), ViewX(self) + ViewW(self), ViewY(self) + ViewH(self), kWhite, kWhite, kWhite, kWhite, 0});
  // The draw alpha is shared state, so it must go back to 1 or whatever draws next would be faint.
  Call(bf::draw_set_alpha, self, other, {1});
}

// The multiplier goes back to 1, as every other way out sets it: a 0 would
// make the next run from the title score nothing.
void ToTitle(Instance* self, Instance* other) {
  SetG(gv::gameSpeed, 1);
  SetG(gv::currentScore, 0);
  SetG(gv::currentMultiplyer, 1);
  // Create picks its opening by this flag, so leaving it set would make the next lost run skip
  // objDead.
  SetG(gv::completedGame, 0);
  Call(bf::room_goto, self, other, {gameres::room::roomIntro});
}

}  // namespace go
}  // namespace hud

void tdl_Object_gameover_Create_0(Instance* self, Instance* other) { hud::go::Create(self, other); }
void tdl_Object_gameover_Alarm_0(Instance* self, Instance* other) { hud::go::Alarm0(self, other); }
void tdl_Object_gameover_Step_0(Instance* self, Instance* other) { hud::go::Step(self, other); }
void tdl_Object_gameover_Draw_0(Instance* self, Instance* other) { hud::go::Draw(self, other); }
// Unlike Confirm, the two key events have no objDeadBack test, so they work from the start of the
// screen.
void tdl_Object_gameover_KeyPress_8(Instance* self, Instance* other) { hud::go::ToTitle(self, other); }
void tdl_Object_gameover_KeyPress_27(Instance* self, Instance* other) { hud::go::ToTitle(self, other); }
