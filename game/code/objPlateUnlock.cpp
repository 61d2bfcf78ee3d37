// The album plates of the game-over screen with their quarter pieces, disc
// overlay and sparkles: owned pieces show at once, the run's new pieces fly in
// album by album, a completed album is announced, and complete albums can be
// chosen to hear their music. Also the drawer of the black margins.
#include <algorithm>
#include <cmath>

#include "HudCommon.h"

namespace hud {
namespace plate {

namespace obj = gameres::object;
namespace spr = gameres::sprite;
namespace snd = gameres::sound;
// Drives the plates of the game-over screen with their quarters and overlays. SetUp hands out
// owned and then new quarters from two shared counters, so plates have to be set up in album
// order. Sequence fades a plate in, waits, and flies it to its place in the row, while new
// quarters fly in on their own timers once the plate has faded in. A completed album with quarters
// left over links the next plate through nextCD and prevCD, which makes that plate wait its turn.
// Later clicks choose an album, tracked by selected and the global ost.
constexpr double kLevelMusic = 21;  // musicVortanReel

struct Album {
  int32_t music;
  const char* title;
  const char* ability;
  const char* description;
};

// Indexed by cdId, so the order of entries must follow the album numbers; Description also relies
// on entry 0. In these strings # starts a new line and ## leaves a blank one.
const Album kAlbums[] = {
    {gameres::sound::ostTesvar, "Tesvar 47#Album - Orsk", "Ability: Power Trip",
     "Each enemy you defeat adds to your Charge Meter#allowing for a powerful burst attack."},
    {gameres::sound::ostQir, "QIR#Album - QIR", "Ability: Malvosism",
     "Unlocking this soundtrack splits#your first attack into 5 effective missiles."},
    {gameres::sound::ostQuint, "Quint Unto Varrow#Album - Pelva", "Ability: Premonition",
     "Unlocking this soundtrack has given you#the power to anticipate when an enemy appears.#When an enemy shows up, "
     "the screen will flash."},
    {gameres::sound::ostMorwing, "Morwing#Album - Orsk", "Ability: Metamorphose",
     "Unlocking this soundtrack raises your Charge Meter to 5 bars.#When fully charged, your normal missiles deal "
     "double damage."},
    {gameres::sound::ostTamberRevel, "Tamber Revel#Album - Drosmere", "Ability: Trapeze Shuffle",
     "Unlocking this soundtrack will boost the Charge Meter by dodging.#Every dodge performed will add power to the "
     "Charge Meter,#aswell as increasing the speed of dodges until an attack is performed."},
};

// Album 0 is the one whose text explains a control, so it varies with the input in use: keyboard
// and mouse, on-screen button, or second finger.
std::string Description(int32_t album) {
  std::string text = kAlbums[album].description;
  if (album != 0) return text;
  if (ModeIs("PC")) return text + "##When a bar is charged, press 'Down'-key, 'S'-key or the Right Mouse Button.";
  if (True(G(gv::virtualPad)))
    return text +
           "##When a bar is charged, press the 'Burst'-button to unleash a powerful blast#that rips through enemies.";
  return text + "##While shooting, tap a second finger on the screen to unleash a powerful blast#that rips through "
                "enemies.";
}

double Piece(Instance* self, int32_t k) { return Val(ReadElement(self, iv::pieceList, k)).Real(); }
double Master(Instance* self) { return R(self, iv::gameMaster); }
// The value 1 stands for the engine's newer audio system; the music gain and play calls below are
// made just when it is active.
bool NewAudio(Instance* self, Instance* other) { return Eq(CallR(bf::audio_system, self, other), 1); }
bool MusicPlaying(Instance* self, Instance* other) { return True(CallR(bf::audio_music_is_playing, self, other)); }

// Each piece of the plate, with the ones owned before the run picked out.
template <typename F>
void EachPiece(Instance* self, bool owned_only, F f) {
  for (int32_t k = 0; k < 4; ++k) {
    double piece = Piece(self, k);
    if (!Find(piece)) continue;
    if (owned_only && !True(DotR(piece, iv::alreadyUnlocked))) continue;
    f(piece);
  }
}

void ScrollRowHere(Instance* self) {
  double master = Master(self);
  // Asking again for the current target would restart the scroll, so it is ignored. Otherwise the
  // present offset becomes the starting point and the factor begins at 0.
  if (Eq(DotR(master, iv::albumXOffsetTarget), R(self, iv::albumXOffsetTarget))) return;
  DotSet(master, iv::albumXOffsetTarget, R(self, iv::albumXOffsetTarget));
  DotSet(master, iv::albumXFactor, 0);
  DotSet(master, iv::albumXOffsetLast, DotR(master, iv::albumXOffset));
}

void Create(Instance* self, Instance* other) {
  SetB(self, bv::y, B(self, bv::y) - 200);
  double x = B(self, bv::x), y = B(self, bv::y), id = B(self, bv::id);
  for (int32_t i = 0; i < 4; ++i) {
    double piece = Make(self, other, x, y, obj::objPlateUnlockPiece);
    WriteElement(self, iv::pieceList, 0, i, Value_Real(piece));
    // The piece's own create event has already run inside Make, so these values replace its
    // defaults.
    DotSetB(piece, bv::image_index, i);
    DotSet(piece, iv::moveTimer, 120 + 10 * i);
    DotSet(piece, iv::flyFactor, 1);
    // The angles 135, 45, -45 and -135 send the quarters to the upper right, lower right, lower
    // left and upper left, since 0 points down in the sin and cos pair of PieceStep.
    DotSet(piece, iv::flyAngle, Script(tdl_Script_Rad, self, other, {135 - 90 * i}).Real());
    DotSet(piece, iv::plate, id);
  }
  Set(self, iv::moveAside, 0);
  for (int32_t v : {iv::shakeX, iv::shakeY, iv::offsetX, iv::offsetY, iv::offsetFactor, iv::cdId}) Set(self, v, 0);
  for (int32_t v : {iv::title, iv::ability, iv::description}) SetText(self, v, "");
  for (int32_t v : {iv::selected, iv::barFactor, iv::barWidth, iv::cdAngle, iv::spinSpeed, iv::ticks}) Set(self, v, 0);
  Set(self, iv::gameMaster, -1);
  Set(self, iv::albumXOffsetTarget, 0);
  SetB(self, bv::image_alpha, 0.2);
  Set(self, iv::overlay, Make(self, other, x, y, obj::objPlateOverlay));
  DotSetB(R(self, iv::overlay), bv::image_alpha, 0.2);
  Set(self, iv::flyFactor, 0);
  Set(self, iv::moveCD, 0);
  Set(self, iv::moveTimer, 320);
  // Sequence adds 0.05 a step, so reaching 1 takes 260 steps, and the first 240 of them act as a
  // delay below 0.
  Set(self, iv::moveAlpha, -12);
  Set(self, iv::moveUnlockedFactor, 0);
  Set(self, iv::origX, x);
  Set(self, iv::origY, y);
  Set(self, iv::finalX, x);
  // -1 means that there is no such instance; Sequence, EndSequence and Release compare the links
  // against it.
  for (int32_t v : {iv::nextCD, iv::prevCD, iv::desc, iv::prevCDBootup}) Set(self, v, -1);
  Set(self, iv::albumSlot, Make(self, other, x - 2, y + 1, obj::objAlbumSlot));
}

// A quarter gathered in this run: it will fly in, and the plate comes to the front.
void TakeNewPiece(Instance* self, Instance* other, int32_t i) {
  // Each call spends one gathered quarter. User event 1 leads to PieceNew, which books the time of
  // its flight.
  SetG(gv::cdPiecesGathered, G(gv::cdPiecesGathered) - 1);
  UserEvent(Piece(self, i), self, 1);
  Set(self, iv::onePiece, 1);
  Set(self, iv::onePieceGathered, 1);
  // A smaller depth is drawn further in front, which gives plate, pieces, overlay from back to
  // front.
  SetB(self, bv::depth, -100001);
  EachPiece(self, false, [](double piece) { DotSetB(piece, bv::depth, -100002); });
  Set(self, iv::moveTimer, 1);
  DotSetB(R(self, iv::overlay), bv::depth, -100003);
  DotSetB(R(self, iv::overlay), bv::image_alpha, 0);
  SetB(self, bv::image_alpha, 0.1);
  SetB(self, bv::alarm, 1, 0);
  // SetUp fills the quarters in order and stops at the first missing one, so getting to index 3
  // completes the album.
  if (i == 3) {
    Set(self, iv::unlockedNow, 1);
    WriteGElement(gv::cdUnlocked, 0, Int(R(self, iv::cdId)), 1);
  }
  (void)other;
}

void ChainNext(Instance* self, Instance* other) {
  // Written to every plate, so just the end of a chain keeps its link back: with albums 0, 1 and 2
  // chained, plate 2 points to plate 1, but plate 1 no longer points to plate 0.
  DotSet(obj::objPlateUnlock, iv::prevCDBootup, -1);
  Instance* master = Find(Master(self));
  if (!master) return;
  double next = Val(ReadElement(master, iv::cdList, Int(R(self, iv::cdId)) + 1)).Real();
  Set(self, iv::nextCD, next);
  DotSet(next, iv::prevCD, B(self, bv::id));
  DotSet(next, iv::prevCDBootup, B(self, bv::id));
  // Holds the next album's quarters until Release, so that they do not fly in while this plate is
  // being shown.
  if (Instance* n = Find(next)) EachPiece(n, false, [](double piece) { DotSet(piece, iv::startMoving, 0); });
  (void)other;
}

void SetUp(Instance* self, Instance* other) {
  Set(self, iv::unlocked, 1);
  Set(self, iv::unlockedNow, 0);
  Set(self, iv::onePiece, 0);
  Set(self, iv::onePieceGathered, 0);
  double last = G(gv::maxAlbums) - 1;
  // Both counters run down across plates. With 6 owned and 3 new quarters and the last album still
  // locked, plate 0 takes 4 owned, plate 1 takes 2 owned and 2 new and is completed now, and plate
  // 2 takes the remaining new one and stays locked.
  for (int32_t i = 0; i < 4; ++i) {
    if (Gt(DotR(obj::gameover, iv::cdPiecesAlreadyUnlocked), 0)) {
      DotSet(obj::gameover, iv::cdPiecesAlreadyUnlocked, DotR(obj::gameover, iv::cdPiecesAlreadyUnlocked) - 1);
      UserEvent(Piece(self, i), self, 0);
      Set(self, iv::onePiece, 1);
    } else if (Gt(G(gv::cdPiecesGathered), 0)) {
      if (True(Val(ReadGElement(gv::cdUnlocked, 0, Int(last))).Real())) continue;
      TakeNewPiece(self, other, i);
    } else {
      Set(self, iv::unlocked, 0);
      break;
    }
  }
  if (True(R(self, iv::onePiece))) {
    if (Gt(R(self, iv::cdId), 3)) DotSetB(R(self, iv::albumSlot), bv::visible, 1);
  } else {
    SetB(self, bv::visible, 0);
    DotSetB(R(self, iv::overlay), bv::visible, 0);
  }
  if (True(R(self, iv::onePieceGathered))) {
    // A plate with new quarters starts at the centre of the view, and the travel values hold the
    // way to its place in the row. Its owned quarters come along at alpha 0 and are faded in by
    // Sequence.
    SetB(self, bv::x, ViewX(self) + ViewW(self) * 0.5);
    SetB(self, bv::y, ViewY(self) + ViewH(self) * 0.5);
    Set(self, iv::travelX, R(self, iv::origX) - B(self, bv::x));
    Set(self, iv::travelY, R(self, iv::origY) - B(self, bv::y));
    Set(self, iv::moveCD, 1);
    Set(self, iv::flyFactor, 1);
    Set(self, iv::moveTimer, 1);
    double x = B(self, bv::x), y = B(self, bv::y);
    EachPiece(self, true, [x, y](double piece) {
      DotSetB(piece, bv::image_alpha, 0);
      DotSetB(piece, bv::x, x);
      DotSetB(piece, bv::y, y);
    });
  }
  if (!True(R(self, iv::unlocked))) return;
  DotSet(obj::gameover, iv::unlockedCDs, DotR(obj::gameover, iv::unlockedCDs) + 1);
  int32_t album = Int(R(self, iv::cdId));
  // Protects the table lookup: a number outside 0 to 4 uses entry 0.
  if (album < 0 || album > 4) album = 0;
  Set(self, iv::startCDAfterUnlock, kAlbums[album].music);
  SetText(self, iv::title, kAlbums[album].title);
  SetText(self, iv::ability, kAlbums[album].ability);
  SetText(self, iv::description, Description(album).c_str());
  if (True(R(self, iv::unlockedNow))) {
    Set(self, iv::moveUnlockedFactor, 1);
    Set(self, iv::moveCD, 1);
    Set(self, iv::flyFactor, 1);
    Set(self, iv::moveTimer, 1);
    // Restarts the stagger so that the next album's first new quarter again waits 15 steps. The
    // quarters of this plate have already copied their own times.
    DotSet(obj::gameover, iv::pieceAppearTimer, 0);
    if (Gt(G(gv::cdPiecesGathered), 0) && Lt(R(self, iv::cdId), G(gv::maxAlbums) - 2)) ChainNext(self, other);
    Set(self, iv::desc, Make(self, other, B(self, bv::x), B(self, bv::y), obj::objCDDescription));
    double desc = R(self, iv::desc);
    for (int32_t v : {iv::title, iv::ability, iv::description}) DotSetValue(desc, v, *SlotRead(self, v));
    // Receives the plate's instance id, not the album number; Land does the same for the caption.
    DotSet(desc, iv::cdId, B(self, bv::id));
  } else {
    // An album completed earlier is drawn as one sprite, so its quarters are hidden, and moveAlpha
    // goes straight to 1 because Sequence will not run for it.
    SetB(self, bv::image_alpha, 1);
    DotSetB(R(self, iv::overlay), bv::image_alpha, 1);
    Set(self, iv::moveAlpha, 1);
    EachPiece(self, false, [](double piece) {
      DotSetB(piece, bv::visible, 0);
      DotSetB(piece, bv::image_alpha, 0);
    });
  }
}

void Select(Instance* self, Instance* other) {
  if (!True(R(self, iv::unlocked))) {
    Script(tdl_Script_SetShake, self, other, {4, 0});
    Sound(self, other, snd::sndCrush, 1.5);
    return;
  }
  ScrollRowHere(self);
  if (True(R(self, iv::selected)) && NewAudio(self, other) && MusicPlaying(self, other))
    Call(bf::audio_music_gain, self, other, {0, 350});
  // Clears every plate, this one included, so its own flag has to be set afterwards.
  DotSet(obj::objPlateUnlock, iv::selected, 0);
  Set(self, iv::selected, 1);
  // Just records the choice; the track itself starts in WhileSelected once the plate has risen.
  SetGValue(gv::ost, *SlotRead(self, iv::startCDAfterUnlock));
  Sound(self, other, snd::sndAlbumSelect, 0.5);
}

// Armed by TakeNewPiece with a delay of one step; several new quarters simply set the same alarm
// again.
void Alarm0(Instance*, Instance*) {
  DotSetB(obj::objDeadBack, bv::alarm, 0, 0);
  DotSet(obj::objScoreDrawer, iv::fadeWhenDone, 1);
}

// The factor falls from 1 by 0.03 a step, about 34 steps, while the plate sinks from the view
// centre to 220 pixels below it. The album's music starts on arrival and is brought to full gain
// over 3000 milliseconds.
void Lower(Instance* self, Instance* other) {
  if (!True(R(self, iv::moveAside)) || !Gt(R(self, iv::moveUnlockedFactor), 0)) return;
  Set(self, iv::moveUnlockedFactor, R(self, iv::moveUnlockedFactor) - 0.03);
  if (Le(R(self, iv::moveUnlockedFactor), 0)) {
    Set(self, iv::moveUnlockedFactor, 0);
    if (NewAudio(self, other)) {
      if (MusicPlaying(self, other)) Call(bf::audio_stop_music, self, other);
      Call(bf::audio_play_music, self, other, {Val(*SlotRead(self, iv::startCDAfterUnlock)), 1});
      Call(bf::audio_music_gain, self, other, {1, 3000});
      SetGValue(gv::ost, *SlotRead(self, iv::startCDAfterUnlock));
    }
  }
  SetB(self, bv::x, ViewX(self) + 0.5 * ViewW(self));
  SetB(self, bv::y, ViewY(self) + 0.5 * ViewH(self) + 220 -
                        220 * Tween(tdl_Script_TweenEaseIn, self, other, R(self, iv::moveUnlockedFactor)));
}

void EndSequence(Instance* self) {
  double master = Master(self);
  // A completed album without neighbours selects itself. In a chain, the last plate selects the
  // completed one before it, and the earlier plates do nothing here.
  if (Int(R(self, iv::unlockedNow)) != 0 && Eq(R(self, iv::nextCD), -1) && Eq(R(self, iv::prevCDBootup), -1)) {
    Set(self, iv::selected, 1);
    DotSet(master, iv::activeCDMenu, 1);
    DotSet(obj::objPressAnyGameOver, iv::pressToStartTimer, 120);
  }
  if (!Eq(R(self, iv::prevCDBootup), -1)) {
    DotSet(R(self, iv::prevCDBootup), iv::selected, 1);
    DotSet(master, iv::activeCDMenu, 1);
    DotSet(obj::objPressAnyGameOver, iv::pressToStartTimer, 120);
  }
}

void Release(Instance* self) {
  double next = R(self, iv::nextCD);
  if (Eq(next, -1)) return;
  if (Instance* n = Find(next)) EachPiece(n, false, [](double piece) { DotSet(piece, iv::startMoving, 1); });
  // Clearing prevCD lets the next plate's Sequence run. Its alpha now starts at -1, which takes 40
  // steps to reach 1 instead of 260.
  DotSet(next, iv::prevCD, -1);
  DotSet(next, iv::moveAlpha, -1);
}

void Sequence(Instance* self, Instance* other) {
  // moveCD marks a plate that still has to travel, and a set prevCD makes it wait for the plate
  // before it.
  if (Int(R(self, iv::moveCD)) == 0 || !Eq(R(self, iv::prevCD), -1)) return;
  if (Lt(R(self, iv::moveAlpha), 1) && !Exists(self, other, obj::objDead)) {
    Set(self, iv::moveAlpha, R(self, iv::moveAlpha) + 0.05);
    double alpha = R(self, iv::moveAlpha);
    DotSetB(R(self, iv::overlay), bv::image_alpha, B(self, bv::image_alpha) * alpha);
    EachPiece(self, true, [alpha](double piece) { DotSetB(piece, bv::image_alpha, alpha); });
  }
  if (!Ge(R(self, iv::moveAlpha), 1)) return;
  Set(self, iv::moveNow, 0);
  // A completed album waits until its description is gone, a partial one until the backdrop is
  // fading or gone.
  if (Eq(R(self, iv::unlockedNow), 1)) {
    if (!Find(R(self, iv::desc))) Set(self, iv::moveNow, 1);
  } else {
    Instance* back = Find(obj::objDeadBack);
    if (!back || True(R(back, iv::fadeAway))) Set(self, iv::moveNow, 1);
  }
  if (!True(R(self, iv::moveNow))) return;
  if (Gt(R(self, iv::moveTimer), 0)) {
    Set(self, iv::moveTimer, R(self, iv::moveTimer) - 1);
    if (Le(R(self, iv::moveTimer), 0)) {
      Set(self, iv::moveAside, 0);
      // Measured again from the present position, because Lower may have moved the plate and
      // finalX shifts with the scrolling row.
      Set(self, iv::travelX, R(self, iv::finalX) - B(self, bv::x));
      Set(self, iv::travelY, R(self, iv::origY) - B(self, bv::y));
      ScrollRowHere(self);
      Release(self);
    }
    return;
  }
  if (!Gt(R(self, iv::flyFactor), 0)) return;
  Set(self, iv::flyFactor, R(self, iv::flyFactor) - 0.05);
  if (Gt(R(self, iv::flyFactor), 0)) {
    // An ease of 1 gives the starting point and 0 the end, and the factor covers that range in 20
    // steps. finalX is read anew each step, so the flight still ends in place when the row
    // scrolls.
    double e = Tween(tdl_Script_TweenEaseIn, self, other, R(self, iv::flyFactor));
    SetB(self, bv::x, R(self, iv::finalX) - R(self, iv::travelX) * e);
    SetB(self, bv::y, R(self, iv::origY) - R(self, iv::travelY) * e);
    return;
  }
  SetB(self, bv::x, R(self, iv::finalX));
  SetB(self, bv::y, R(self, iv::origY));
  Set(self, iv::moveCD, 0);
  EndSequence(self);
}

bool MouseOver(Instance* self, Instance* other) {
  return True(CallR(bf::position_meeting, self, other,
                    {B(self, bv::mouse_x), B(self, bv::mouse_y), B(self, bv::id)}));
}

void BarTo(Instance* self, Instance* other, double f) {
  Set(self, iv::barFactor, f);
  Set(self, iv::barWidth, 800 * Tween(tdl_Script_TweenEaseOut, self, other, f) + f);
}

void WhileSelected(Instance* self, Instance* other) {
  // Clicking the selected plate drops the choice: its music fades out over 350 milliseconds and
  // ost returns to the level track.
  if (!Exists(self, other, obj::objDeadBack) && MouseOver(self, other) && MousePressed(self, other)) {
    if (NewAudio(self, other) && MusicPlaying(self, other)) Call(bf::audio_music_gain, self, other, {0, 350});
    Set(self, iv::selected, 0);
    SetG(gv::ost, kLevelMusic);
    Sound(self, other, snd::sndAlbumSelect, 0.75);
  }
  if (Lt(R(self, iv::spinSpeed), 10)) Set(self, iv::spinSpeed, R(self, iv::spinSpeed) + 0.1);
  if (Eq(Mod(R(self, iv::ticks), 15), 0)) {
    // A random angle and a length of up to 60 place the sparkle within a circle around the lifted
    // plate.
    Set(self, iv::randAng, CallR(bf::degtorad, self, other, {CallR(bf::random, self, other, {360})}));
    Set(self, iv::randLength, CallR(bf::random, self, other, {60}));
    double a = R(self, iv::randAng), l = R(self, iv::randLength);
    Make(self, other, B(self, bv::x) + l * CallR(bf::sin, self, other, {a}),
         B(self, bv::y) + R(self, iv::offsetY) + l * CallR(bf::cos, self, other, {a}), obj::objPlateSparkle);
  }
  if (Lt(R(self, iv::offsetFactor), 1)) {
    Set(self, iv::offsetFactor, R(self, iv::offsetFactor) + 0.05);
    // The track starts when the lift ends. If it is already playing, as it can be after Lower, it
    // is not restarted but still brought to full gain.
    if (Eq(R(self, iv::offsetFactor), 1)) {
      Set(self, iv::offsetFactor, 1);
      if (NewAudio(self, other)) {
        if (!True(CallR(bf::audio_is_playing, self, other, {Val(*SlotRead(self, iv::startCDAfterUnlock))}))) {
          if (MusicPlaying(self, other)) Call(bf::audio_stop_music, self, other);
          Call(bf::audio_play_music, self, other, {Val(*SlotRead(self, iv::startCDAfterUnlock)), 1});
        }
        Call(bf::audio_music_gain, self, other, {1, 3000});
      }
    }
    Set(self, iv::offsetY, -32 * Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::offsetFactor)));
  }
  if (Ge(R(self, iv::offsetFactor), 1)) {
    if (Le(R(self, iv::barFactor), 0)) Sound(self, other, snd::sndPageFlip, 1.2);
    if (Lt(R(self, iv::barFactor), 1)) BarTo(self, other, R(self, iv::barFactor) + 0.1);
  }
}

void WhileNotSelected(Instance* self, Instance* other) {
  if (MouseOver(self, other) && !Exists(self, other, obj::objDeadBack) && MousePressed(self, other))
    Call(bf::event_user, self, other, {1});
  // Spin fades faster than it builds: from 10 it is gone in 40 steps, against 100 for speeding up.
  // The 32 pixel lift sinks back in 20 steps, and max keeps both values from passing below 0.
  if (Gt(R(self, iv::spinSpeed), 0)) Set(self, iv::spinSpeed, std::max(R(self, iv::spinSpeed) - 0.25, 0.0));
  if (Gt(R(self, iv::offsetFactor), 0)) {
    Set(self, iv::offsetFactor, std::max(R(self, iv::offsetFactor) - 0.05, 0.0));
    Set(self, iv::offsetY, -32 * Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::offsetFactor)));
  }
  if (Gt(R(self, iv::barFactor), 0)) BarTo(self, other, R(self, iv::barFactor) - 0.1);
}

void Step(Instance* self, Instance* other) {
  // Comes first because Sequence and the line that pins the plate to the row read finalX in this
  // same step.
  Set(self, iv::finalX, R(self, iv::origX) + DotR(Master(self), iv::albumXOffset));
  Lower(self, other);
  Sequence(self, other);
  // When neither Sequence nor Lower is moving the plate, x follows the scrolling row.
  if (!True(R(self, iv::moveCD)) && !True(R(self, iv::moveAside))) SetB(self, bv::x, R(self, iv::finalX));
  Set(self, iv::ticks, R(self, iv::ticks) + 1);
  if (Eq(Mod(R(self, iv::ticks), 3), 0)) {
    if (Gt(R(self, iv::shakeX), 0)) {
      Set(self, iv::shakeX, R(self, iv::shakeX) - 0.5);
      if (Lt(R(self, iv::shakeX), 0)) Set(self, iv::shakeX, 0);
    }
    Set(self, iv::offsetX, Gt(R(self, iv::offsetX), 0) ? -R(self, iv::shakeX) : R(self, iv::shakeX));
  }
  if (True(R(self, iv::selected)))
    WhileSelected(self, other);
  else
    WhileNotSelected(self, other);
  if (Gt(R(self, iv::spinSpeed), 0)) Set(self, iv::cdAngle, R(self, iv::cdAngle) - R(self, iv::spinSpeed));
}

// Runs in the end step, after Step has moved the plate, so the overlay does not trail behind. The
// slot is tied to the row position instead and stays there while the plate flies in.
void EndStep(Instance* self, Instance*) {
  double overlay = R(self, iv::overlay);
  DotSetB(overlay, bv::x, B(self, bv::x));
  DotSetB(overlay, bv::y, B(self, bv::y));
  DotSet(overlay, iv::offsetX, R(self, iv::offsetX));
  DotSet(overlay, iv::offsetY, R(self, iv::offsetY));
  DotSetB(R(self, iv::albumSlot), bv::x, R(self, iv::origX) + DotR(Master(self), iv::albumXOffset));
  DotSetB(R(self, iv::albumSlot), bv::y, R(self, iv::origY));
}

void Draw(Instance* self, Instance* other) {
  double x = B(self, bv::x), y = B(self, bv::y);
  // The two alphas multiply: a plate with new quarters has image_alpha 0.1, so it stays faint even
  // at moveAlpha 1, until Land completes the album and raises it.
  Call(bf::draw_sprite_ext, self, other,
       {BValue(self, bv::sprite_index), BValue(self, bv::image_index), x + R(self, iv::offsetX), y + R(self, iv::offsetY),
        BValue(self, bv::image_xscale), BValue(self, bv::image_yscale), R(self, iv::cdAngle),
        BValue(self, bv::image_blend), B(self, bv::image_alpha) * R(self, iv::moveAlpha)});
  if (True(R(self, iv::selected))) {
    Call(bf::draw_sprite_ext, self, other, {spr::sprAimPC, 0, x + 110, y, 1, 1, 0, kWhite, 1});
    Call(bf::draw_sprite_ext, self, other, {spr::sprAimPC, 0, x - 110, y, -1, 1, 0, kWhite, 1});
  }
  if (Gt(R(self, iv::barWidth), 0)) DrawAlbumPanel(self, other, false);
}

// ---- Pieces ----

void PieceCreate(Instance* self, Instance*) {
  Set(self, iv::plate, -1);
  Set(self, iv::moveTimer, 120);
  Set(self, iv::flyFactor, 1);
  Set(self, iv::flyAngle, 0);
  Set(self, iv::unlocked, 0);
  Set(self, iv::alreadyUnlocked, 0);
  Set(self, iv::startMoving, 1);
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_alpha, 0);
}

// With flyFactor at 0, PieceStep leaves this quarter where it is. alreadyUnlocked lets EachPiece
// tell it from a new one.
void PieceOwned(Instance* self, Instance*) {
  Set(self, iv::moveTimer, 0);
  Set(self, iv::flyFactor, 0);
  Set(self, iv::flyAngle, 0);
  Set(self, iv::unlocked, 1);
  SetB(self, bv::image_alpha, 1);
  SetB(self, bv::visible, 1);
  Set(self, iv::alreadyUnlocked, 1);
}

void PieceNew(Instance* self, Instance*) {
  Set(self, iv::unlocked, 1);
  SetB(self, bv::visible, 1);
  // The shared timer spaces the flights 15 steps apart: three new quarters wait 15, 30 and 45
  // steps.
  DotSet(obj::gameover, iv::pieceAppearTimer, DotR(obj::gameover, iv::pieceAppearTimer) + 15);
  Set(self, iv::moveTimer, DotR(obj::gameover, iv::pieceAppearTimer));
}

void Land(Instance* self, Instance* other) {
  double plate = R(self, iv::plate);
  SetB(self, bv::image_alpha, 1);
  WithScript(plate, self, tdl_Script_SetShake, {4, 0});
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
  // Quarters are filled and timed in index order, so index 3 lands last and completes the album.
  // The others shake the plate and set the backdrop's alarm to 120 steps, which each further
  // landing pushes back.
  if (!Ge(B(self, bv::image_index), 3)) {
    Sound(self, other, snd::sndShake, 1.5);
    Sound(self, other, snd::sndCrush, 0.8);
    DotSetB(obj::objDeadBack, bv::alarm, 120, 0);
    return;
  }
  Set(self, iv::effect, Make(self, other, B(self, bv::x), B(self, bv::y), obj::effectScreenFadeIn));
  DotSet(R(self, iv::effect), iv::fadeTimer, 60);
  DotSetB(R(self, iv::effect), bv::depth, -100002);
  double caption = Make(self, other, ViewX(self) + 0.5 * ViewW(self), ViewY(self) + 200, obj::objCDCompleteText);
  DotSet(caption, iv::cdId, plate);
  Sound(self, other, snd::sndGlassBreak, 1.5);
  Script(tdl_Script_StopMusic, self, other);
  if (Instance* p = Find(plate)) {
    // The quarters give way to the plate's own sprite, which becomes fully opaque.
    EachPiece(p, false, [](double piece) { DotSetB(piece, bv::visible, 0); });
    SetB(p, bv::image_alpha, 1);
    DotSetB(R(p, iv::overlay), bv::image_alpha, 1);
  }
  DotSetB(obj::objDeadBack, bv::alarm, 0, 0);
}

void PieceStep(Instance* self, Instance* other) {
  if (Int(R(self, iv::unlocked)) == 0 || Int(R(self, iv::startMoving)) == 0) return;
  // The timer below does not count until the plate has faded in, so flights are not lost behind an
  // invisible plate.
  if (!Ge(DotR(R(self, iv::plate), iv::moveAlpha), 1)) return;
  if (Gt(R(self, iv::moveTimer), 0)) {
    Set(self, iv::moveTimer, R(self, iv::moveTimer) - 1);
    return;
  }
  if (!Gt(R(self, iv::flyFactor), 0)) return;
  Set(self, iv::flyFactor, R(self, iv::flyFactor) - 0.05);
  double f = R(self, iv::flyFactor);
  if (!Gt(f, 0)) {
    Land(self, other);
    return;
  }
  // The quarter closes in from up to 320 pixels away as f falls to 0. Its alpha is 1 - 2f,
  // clamped, so it is invisible until f drops below 0.5 and half visible at 0.25.
  double out = 320 * Tween(tdl_Script_TweenEaseOut, self, other, f);
  double a = R(self, iv::flyAngle);
  Set(self, iv::offsetX, out * CallR(bf::sin, self, other, {a}));
  Set(self, iv::offsetY, out * CallR(bf::cos, self, other, {a}));
  SetB(self, bv::image_alpha, CallR(bf::clamp, self, other, {1 - 2 * f, 0, 1}));
}

// Follows the plate, shake included, once the Step events are done; the quarter's own flight
// offset is added when it is drawn.
void PieceEndStep(Instance* self, Instance*) {
  double plate = R(self, iv::plate);
  SetB(self, bv::x, DotB(plate, bv::x) + DotR(plate, iv::offsetX));
  SetB(self, bv::y, DotB(plate, bv::y) + DotR(plate, iv::offsetY));
}

void PieceDraw(Instance* self, Instance* other) {
  Call(bf::draw_sprite_ext, self, other,
       {BValue(self, bv::sprite_index), BValue(self, bv::image_index), B(self, bv::x) + R(self, iv::offsetX),
        B(self, bv::y) + R(self, iv::offsetY), BValue(self, bv::image_xscale), BValue(self, bv::image_yscale),
        BValue(self, bv::image_angle), BValue(self, bv::image_blend), BValue(self, bv::image_alpha)});
}

// ---- Overlay, sparkles, margins ----

void OverlayCreate(Instance* self, Instance*) {
  for (int32_t v : {iv::shakeX, iv::shakeY, iv::offsetX, iv::offsetY}) Set(self, v, 0);
}

void OverlayDraw(Instance* self, Instance* other) {
  for (int32_t sprite : {spr::sprCDOverlay, spr::sprCDShine})
    Call(bf::draw_sprite_ext, self, other,
         {sprite, 0, B(self, bv::x) + R(self, iv::offsetX), B(self, bv::y) + R(self, iv::offsetY),
          BValue(self, bv::image_xscale), BValue(self, bv::image_yscale), BValue(self, bv::image_angle),
          BValue(self, bv::image_blend), BValue(self, bv::image_alpha)});
}

void SparkleCreate(Instance* self, Instance* other) {
  // A shrink of 0.05 to 0.075 a step gives the sparkle a life of roughly 14 to 20 steps.
  Set(self, iv::scalePerStep, CallR(bf::random, self, other, {0.025}) + 0.05);
  Set(self, iv::scale, 1);
}

void SparkleStep(Instance* self, Instance* other) {
  Set(self, iv::scale, R(self, iv::scale) - R(self, iv::scalePerStep));
  if (Gt(R(self, iv::scale), 0))
    Script(tdl_Script_SetScale, self, other, {R(self, iv::scale)});
  else
    Script(tdl_Script_Destroy, self, other, {-1});
}

void BorderDraw(Instance* self, Instance* other) { Script(tdl_Script_DrawRoomBorders, self, other); }

}  // namespace plate
}  // namespace hud

// In these event names Other_10 and Other_11 are user events 0 and 1, so UserEvent and event_user
// calls reach SetUp, Select, PieceOwned and PieceNew through them; Step_2 is the end step.
void tdl_Object_objPlateUnlock_Create_0(Instance* self, Instance* other) { hud::plate::Create(self, other); }
void tdl_Object_objPlateUnlock_Alarm_0(Instance* self, Instance* other) { hud::plate::Alarm0(self, other); }
void tdl_Object_objPlateUnlock_Step_0(Instance* self, Instance* other) { hud::plate::Step(self, other); }
void tdl_Object_objPlateUnlock_Step_2(Instance* self, Instance* other) { hud::plate::EndStep(self, other); }
void tdl_Object_objPlateUnlock_Other_10(Instance* self, Instance* other) { hud::plate::SetUp(self, other); }
void tdl_Object_objPlateUnlock_Other_11(Instance* self, Instance* other) { hud::plate::Select(self, other); }
void tdl_Object_objPlateUnlock_Draw_0(Instance* self, Instance* other) { hud::plate::Draw(self, other); }
void tdl_Object_objPlateUnlockPiece_Create_0(Instance* self, Instance* other) { hud::plate::PieceCreate(self, other); }
void tdl_Object_objPlateUnlockPiece_Step_0(Instance* self, Instance* other) { hud::plate::PieceStep(self, other); }
void tdl_Object_objPlateUnlockPiece_Step_2(Instance* self, Instance* other) { hud::plate::PieceEndStep(self, other); }
void tdl_Object_objPlateUnlockPiece_Other_10(Instance* self, Instance* other) { hud::plate::PieceOwned(self, other); }
void tdl_Object_objPlateUnlockPiece_Other_11(Instance* self, Instance* other) { hud::plate::PieceNew(self, other); }
void tdl_Object_objPlateUnlockPiece_Draw_0(Instance* self, Instance* other) { hud::plate::PieceDraw(self, other); }
void tdl_Object_objPlateOverlay_Create_0(Instance* self, Instance* other) { hud::plate::OverlayCreate(self, other); }
void tdl_Object_objPlateOverlay_Draw_0(Instance* self, Instance* other) { hud::plate::OverlayDraw(self, other); }
void tdl_Object_objPlateSparkle_Create_0(Instance* self, Instance* other) { hud::plate::SparkleCreate(self, other); }
void tdl_Object_objPlateSparkle_Step_0(Instance* self, Instance* other) { hud::plate::SparkleStep(self, other); }
void tdl_Object_objBlackborderDrawer_Draw_0(Instance* self, Instance* other) { hud::plate::BorderDraw(self, other); }
