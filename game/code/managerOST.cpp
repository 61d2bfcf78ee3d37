// The soundtrack screen: the four album plates rising with the pieces the
// player holds, the best-score panel, and a complete album's music and
// description on a click.
#include <cmath>

#include "FrontCommon.h"

using namespace tdl;

namespace ostscreen {

// The best score with ":" before the last three and six digits.
std::string GroupedScore(Instance* self, Instance* other) {
  // Positions count from 1 and an insert lands before that character. For 1234567, n is 7: the
  // first insert at 5 gives 1234:567, the second at 2 gives 1:234:567. The right-hand mark goes in
  // first, so n, taken from the bare digits, still fits for the left one.
  Val text = Call(bf::string, self, other, {G(gv::highscore)});
  double n = CallR(bf::string_length, self, other, {text});
  if (Gt(n, 3)) text = Call(bf::string_insert, self, other, {":", text, n - 2});
  if (Gt(n, 6)) text = Call(bf::string_insert, self, other, {":", text, n - 5});
  return text.Text();
}

// Gives the instance id of piece q, 0 to 3, as stored by the plate's Create event.
double Piece(Instance* self, int32_t q) { return ReadElement(self, iv::pieceList, q).Real(); }

// What a completed plate takes over: its track, and two texts in which # is a line break when
// drawn.
struct Album {
  int32_t music;
  const char* title;
  const char* description;
};

// Indexed by the plate's cdId, so the order is the order of the plates from left to right. The
// user event also adds a control hint to entry 0, so moving the first album means moving that test
// too.
const Album kAlbums[] = {
    {snd::ostTesvar, "Tesvar 41#Album - Orsk",
     "Ability: Power Trip##Unlocking this Soundtrack has given you#the power to charge a special attack#Each enemy "
     "you defeat adds to your Charge Meter"},
    {snd::ostQir, "QIR#Album - QIR",
     "Ability: Malvosism##Unlocking this Soundtrack splits your first attack into 5 effective missiles"},
    {snd::ostQuint, "Quint Unto Varrow#Album - Pelva",
     "Ability: Premonition##Unlocking this Soundtrack has given you#the power to anticipate enemy attacks#When an "
     "enemy appears, the screen will flash"},
    {snd::ostMorwing, "Morwing#Album - Orsk",
     "Ability: Metamorfose##Unlocking this Soundtrack raised your Charge Meter to 5 bars#You also gain double "
     "charge from each deafeated enemy"},
};

// Must follow each change of barFactor: Draw decides from barWidth, not from the factor, whether
// the panel appears.
void SetBar(Instance* self, Instance* other) {
  Set(self, iv::barWidth, 800 * front::Ease(self, other, R(self, iv::barFactor)) + R(self, iv::barFactor));
}

// Turns the 0 to 1 lift factor into an eased offset, 32 pixels upwards where the ease reaches 1.
// Draw adds it to the disc and the pieces copy it.
void Lift(Instance* self, Instance* other) {
  Set(self, iv::offsetY, -32 * front::Ease(self, other, R(self, iv::offsetFactor)));
}

}  // namespace ostscreen

void tdl_Object_managerOST_Create_0(Instance* self, Instance* other) {
  // The view is fitted first because the centre computed next is read from it, and the score panel
  // and all four plates are placed by that centre.
  kit::FitViewToResolution(self, other);
  Set(self, iv::viewCenterX, front::ViewX(self) + front::ViewW(self) * 0.5);
  Set(self, iv::highscoreDrawer, front::Make(self, other, R(self, iv::viewCenterX), -100, obj::objOSTHighscoreDrawer));
  Set(self, iv::highscoreMoveFactor, 0);
  Set(self, iv::isExiting, 0);
  // Only the total of held pieces is kept, not which album they belong to. The plates then draw on
  // this count from left to right: with 6 pieces, plate 0 is complete, plate 1 shows two and the
  // others none.
  Set(self, iv::piecesToShow, 0);
  for (int32_t album = 0; album < 4; ++album)
    for (int32_t piece = 0; piece < 4; ++piece)
      if (Gt(ReadGElement(gv::cdPieces, album, piece).Real(), 0.5))
        Set(self, iv::piecesToShow, R(self, iv::piecesToShow) + 1);
  for (int32_t i = 0; i < 4; ++i) {
    // Puts the plates at -300, -100, 100 and 300 from the centre, starting 80 below the room's
    // bottom edge.
    double plate = front::Make(self, other, R(self, iv::viewCenterX) - 300 + 200 * i, B(self, bv::room_height) + 80,
                               obj::objOSTPlateUnlock);
    // Delays of 1, 6, 11 and 16 steps make the plates rise one after another. They are written
    // after the plate's Create event, which sets its own default.
    DotSet(plate, iv::riseDelay, 5 * i + 1);
    DotSet(plate, iv::cdId, i);
    // Runs the plate's Other_10 event. It reads cdId and takes pieces from the shared count, so it
    // has to come after both are set and in plate order.
    front::UserEventOn(plate, self, other, 0);
  }
}

void tdl_Object_managerOST_Step_0(Instance* self, Instance* other) {
  // Leaving plays the entrance backwards: the factor falls by 0.05 a step and the room changes
  // once it reaches 0, about 20 steps from fully shown.
  if (True(R(self, iv::isExiting))) {
    if (Gt(R(self, iv::highscoreMoveFactor), 0))
      Set(self, iv::highscoreMoveFactor, R(self, iv::highscoreMoveFactor) - 0.05);
    if (Le(R(self, iv::highscoreMoveFactor), 0)) {
      SetG(gv::returningToMenu, 1);
      front::Goto(self, other, room::roomIntro);
    }
  } else if (Lt(R(self, iv::highscoreMoveFactor), 1)) {
    Set(self, iv::highscoreMoveFactor, R(self, iv::highscoreMoveFactor) + 0.05);
  }
  // The panel slides from 100 above the view's top edge to 50 below it as the eased factor goes
  // from 0 to 1.
  DotSetB(R(self, iv::highscoreDrawer), bv::y,
          front::ViewY(self) - 100 + 150 * front::Ease(self, other, R(self, iv::highscoreMoveFactor)));
}

// Escape just raises the flag; Step slides the panel out and then changes the room.
void tdl_Object_managerOST_KeyPress_27(Instance* self, Instance*) { Set(self, iv::isExiting, 1); }

void tdl_Object_objOSTHighscoreDrawer_Create_0(Instance* self, Instance* other) {
  // The text is built once, at creation, so a later change of the score would not show.
  SetText(self, iv::scoreText, ostscreen::GroupedScore(self, other).c_str());
}

void tdl_Object_objOSTHighscoreDrawer_Draw_0(Instance* self, Instance* other) {
  Set(self, iv::c, front::kWhite);
  double c = R(self, iv::c), x = B(self, bv::x), y = B(self, bv::y);
  Call(bf::draw_set_halign, self, other, {front::kFaCenter});
  Call(bf::draw_set_valign, self, other, {front::kFaMiddle});
  Call(bf::draw_set_font, self, other, {gameres::font::fontScore});
  Call(bf::draw_text_transformed_colour, self, other, {x, y, "HIGHSCORE", 3, 3, 0, c, c, c, c, 0.5});
  Call(bf::draw_set_font, self, other, {G(gv::fontMultiplyer)});
  Call(bf::draw_text_transformed_colour, self, other,
       {x, y + 70, Val(*SlotRead(self, iv::scoreText)), 2, 2, 0, c, c, c, c, 1});
}

void tdl_Object_objOSTPlateUnlock_Create_0(Instance* self, Instance* other) {
  Set(self, iv::ticks, 0);
  // Step starts the rise as soon as the delay is not above 0; the manager replaces this value
  // right after creation to get the stagger.
  Set(self, iv::riseDelay, -1);
  Set(self, iv::riseFactor, 0);
  // The starting height is remembered because Step computes y from it afresh, not from the last y.
  Set(self, iv::baseY, B(self, bv::y));
  // Builds the four pieces over the plate: piece q shows frame q and lies q + 1 nearer in depth,
  // so each is drawn in front of the plate and of the pieces before it.
  for (int32_t q = 0; q < 4; ++q) {
    double piece = front::Make(self, other, B(self, bv::x), B(self, bv::y), obj::objOSTPlatePiece);
    WriteElement(self, iv::pieceList, 0, q, Value_Real(piece));
    DotSetB(piece, bv::image_index, q);
    DotSet(piece, iv::plate, front::Id(self));
    DotSetB(piece, bv::depth, B(self, bv::depth) - (q + 1));
  }
  // cdId is zeroed here too, so the manager's real number has to be written afterwards.
  for (int32_t v : {iv::shakeX, iv::shakeY, iv::offsetX, iv::offsetY, iv::offsetFactor, iv::cdId, iv::cdAngle,
                    iv::spinSpeed, iv::selected, iv::barFactor, iv::barWidth})
    Set(self, v, 0);
  SetText(self, iv::title, "");
  SetText(self, iv::description, "");
  // The track a plate keeps unless it is completed and its event picks an album's music.
  Set(self, iv::startCDAfterUnlock, snd::musicVortanReel);
}

// Claims up to four pieces from the manager's count, so this may run once per plate; a second run
// would take pieces meant for the plates after it.
void tdl_Object_objOSTPlateUnlock_Other_10(Instance* self, Instance*) {
  // Starts as unlocked and falls to 0 at the first piece the count cannot supply. With 2 left,
  // pieces 0 and 1 show and the plate stays locked.
  Set(self, iv::unlocked, 1);
  for (int32_t q = 0; q < 4; ++q) {
    if (Gt(DotR(obj::managerOST, iv::piecesToShow), 0)) {
      DotSet(obj::managerOST, iv::piecesToShow, DotR(obj::managerOST, iv::piecesToShow) - 1);
      DotSetB(ostscreen::Piece(self, q), bv::visible, 1);
    } else {
      Set(self, iv::unlocked, 0);
    }
  }
  if (!True(R(self, iv::unlocked))) return;
  // A complete plate hides its pieces, since Draw then paints the whole spinning disc itself.
  for (int32_t q = 0; q < 4; ++q) DotSetB(ostscreen::Piece(self, q), bv::visible, 0);
  int32_t id = Int(R(self, iv::cdId));
  // Keeps the table lookup within its four entries; outside them the default track and empty texts
  // stay.
  if (id < 0 || id > 3) return;
  const ostscreen::Album& album = ostscreen::kAlbums[id];
  Set(self, iv::startCDAfterUnlock, album.music);
  SetText(self, iv::title, album.title);
  std::string description = album.description;
  if (id == 0)
    description += front::ModeIs("PC") ? "##Use by pressing 'Down' or 'S'-key on your keyboard"
                                       : "##Use by tapping your second finger on the screen";
  SetText(self, iv::description, description.c_str());
}

void tdl_Object_objOSTPlateUnlock_Step_0(Instance* self, Instance* other) {
  Set(self, iv::ticks, R(self, iv::ticks) + 1);
  // Every third step the shake loses 0.5 and the offset changes side. From 4 the offsets run 3.5,
  // -3, 2.5 and so on, and the plate is still after 24 steps.
  if (Eq(Mod(R(self, iv::ticks), 3), 0)) {
    if (Gt(R(self, iv::shakeX), 0)) {
      Set(self, iv::shakeX, R(self, iv::shakeX) - 0.5);
      if (Lt(R(self, iv::shakeX), 0)) Set(self, iv::shakeX, 0);
    }
    Set(self, iv::offsetX, Gt(R(self, iv::offsetX), 0) ? -R(self, iv::shakeX) : R(self, iv::shakeX));
  }
  // Once the delay is used up, the rise takes about 50 steps at 0.02 each. The end height is set
  // outright, 200 above the start, so it does not depend on the tween's last value.
  if (Gt(R(self, iv::riseDelay), 0)) {
    Set(self, iv::riseDelay, R(self, iv::riseDelay) - 1);
  } else if (Lt(R(self, iv::riseFactor), 1)) {
    Set(self, iv::riseFactor, R(self, iv::riseFactor) + 0.02);
    if (Ge(R(self, iv::riseFactor), 1))
      SetB(self, bv::y, R(self, iv::baseY) - 200);
    else
      SetB(self, bv::y,
           R(self, iv::baseY) - 200 * Script(tdl_Script_TweenPopOut, self, other, {R(self, iv::riseFactor)}).Real());
  }
  if (!True(R(self, iv::selected)) && front::MouseOver(self, other) &&
      front::MousePressed(self, other, front::kMbLeft)) {
    if (True(R(self, iv::unlocked))) {
      // The write through the object clears selected on the plates together, this one included, so
      // its own flag must be set after it.
      DotSet(obj::objOSTPlateUnlock, iv::selected, 0);
      Set(self, iv::selected, 1);
      // The choice is stored at the click, while the music waits until the disc has finished
      // lifting.
      SetG(gv::ost, R(self, iv::startCDAfterUnlock));
      front::Sound(self, other, snd::sndAlbumSelect, 0.5);
    } else {
      Script(tdl_Script_SetShake, self, other, {4, 0});
    }
  }
  // Selecting runs in sequence: the disc lifts over about 20 steps, then the music starts and the
  // text panel opens. The spin builds up meanwhile, by 0.5 a step to 25.
  if (True(R(self, iv::selected))) {
    if (Lt(R(self, iv::spinSpeed), 25)) Set(self, iv::spinSpeed, R(self, iv::spinSpeed) + 0.5);
    if (Lt(R(self, iv::offsetFactor), 1)) {
      Set(self, iv::offsetFactor, R(self, iv::offsetFactor) + 0.05);
      ostscreen::Lift(self, other);
      // Sits inside the lift branch, so it fires on the one step where the factor reaches 1 and
      // not again while the plate stays selected.
      if (Ge(R(self, iv::offsetFactor), 1) && Eq(CallR(bf::audio_system, self, other), 1)) {
        // The running track is stopped before the new one starts looping; its gain then goes to 1
        // over 3000 milliseconds.
        if (True(CallR(bf::audio_music_is_playing, self, other))) Call(bf::audio_stop_music, self, other);
        Call(bf::audio_play_music, self, other, {R(self, iv::startCDAfterUnlock), 1});
        Call(bf::audio_music_gain, self, other, {1, 3000});
      }
    }
    if (Ge(R(self, iv::offsetFactor), 1) && Lt(R(self, iv::barFactor), 1)) {
      Set(self, iv::barFactor, R(self, iv::barFactor) + 0.1);
      ostscreen::SetBar(self, other);
    }
  } else {
    // Deselecting undoes spin, lift and panel side by side instead of in sequence. The spin falls
    // twice as fast as it rose, and spin and lift are held at 0 so neither goes past rest.
    if (Gt(R(self, iv::spinSpeed), 0)) {
      Set(self, iv::spinSpeed, R(self, iv::spinSpeed) - 1);
      if (Lt(R(self, iv::spinSpeed), 0)) Set(self, iv::spinSpeed, 0);
    }
    if (Gt(R(self, iv::offsetFactor), 0)) {
      Set(self, iv::offsetFactor, R(self, iv::offsetFactor) - 0.05);
      if (Lt(R(self, iv::offsetFactor), 0)) Set(self, iv::offsetFactor, 0);
      ostscreen::Lift(self, other);
    }
    if (Gt(R(self, iv::barFactor), 0)) {
      Set(self, iv::barFactor, R(self, iv::barFactor) - 0.1);
      ostscreen::SetBar(self, other);
    }
  }
  // Subtracting turns the disc clockwise, since angles grow anticlockwise.
  Set(self, iv::cdAngle, R(self, iv::cdAngle) - R(self, iv::spinSpeed));
}

void tdl_Object_objOSTPlateUnlock_Draw_0(Instance* self, Instance* other) {
  double px = B(self, bv::x) + R(self, iv::offsetX), py = B(self, bv::y) + R(self, iv::offsetY);
  double sx = B(self, bv::image_xscale), sy = B(self, bv::image_yscale), angle = B(self, bv::image_angle);
  double blend = B(self, bv::image_blend), alpha = B(self, bv::image_alpha), sprite = B(self, bv::sprite_index);
  // The half-transparent first frame is drawn for locked plates as well and stands as the empty
  // slot behind the pieces.
  Call(bf::draw_sprite_ext, self, other, {sprite, 0, px, py, sx, sy, angle, blend, 0.5});
  if (True(R(self, iv::unlocked))) {
    // Only the disc uses cdAngle; overlay and shine keep the instance's own angle, so the
    // reflections stay still while the disc turns beneath them.
    Call(bf::draw_sprite_ext, self, other,
         {sprite, B(self, bv::image_index), px, py, sx, sy, R(self, iv::cdAngle), blend, alpha});
    Call(bf::draw_sprite_ext, self, other, {spr::sprCDOverlay, 0, px, py, sx, sy, angle, blend, alpha});
    Call(bf::draw_sprite_ext, self, other, {spr::sprCDShine, 0, px, py, sx, sy, angle, blend, alpha});
  }
  if (!Gt(R(self, iv::barWidth), 0)) return;
  // The panel is centred on the view and not on the plate, so it opens in the same place whichever
  // album is chosen.
  Set(self, iv::centerX, front::ViewX(self) + front::ViewW(self) * 0.5);
  Set(self, iv::barHalfWidth, R(self, iv::barWidth) * 0.5);
  double cx = R(self, iv::centerX), half = R(self, iv::barHalfWidth), vy = front::ViewY(self),
         f = R(self, iv::barFactor);
  front::FilledRect(self, other, cx - half, vy + 200, cx + half, vy + 500, front::kWhite);
  Call(bf::draw_set_halign, self, other, {front::kFaCenter});
  Call(bf::draw_set_valign, self, other, {front::kFaMiddle});
  Call(bf::draw_set_font, self, other, {gameres::font::fontScore});
  // Width scale and opacity both follow the bar factor, so the text unfolds with the panel: at 0.5
  // the title is 1.5 wide, 3 high and half opaque.
  Call(bf::draw_text_transformed_colour, self, other,
       {cx, vy + 240, Val(*SlotRead(self, iv::title)), 3 * f, 3, 0, front::kBlack, front::kBlack, front::kBlack,
        front::kBlack, f});
  // 0x404040, that is 64 in each colour channel.
  constexpr double kDarkGrey = 4210752;
  Call(bf::draw_text_transformed_colour, self, other,
       {cx, vy + 400, Val(*SlotRead(self, iv::description)), 2 * f, 2, 0, kDarkGrey, kDarkGrey, kDarkGrey, kDarkGrey, f});
}

void tdl_Object_objOSTPlatePiece_Create_0(Instance* self, Instance*) {
  Set(self, iv::plate, -1);
  // Holds the piece on the frame its plate assigns after creation; otherwise it would animate
  // through all the pieces.
  SetB(self, bv::image_speed, 0);
}

void tdl_Object_objOSTPlatePiece_Step_0(Instance* self, Instance*) {
  // Following the plate each step carries the rise, the shake and the lift over to the piece,
  // which has no movement of its own.
  double plate = R(self, iv::plate);
  SetB(self, bv::x, DotB(plate, bv::x) + DotR(plate, iv::offsetX));
  SetB(self, bv::y, DotB(plate, bv::y) + DotR(plate, iv::offsetY));
}
