// Clearing the save on the options screen (ready, armed, done) and the two
// records read-outs that slide in at its top corners.
#include <cmath>

#include "FrontCommon.h"

using namespace tdl;

namespace clearsave {

// Runs the options entry that wipes saved progress, and the two read-outs of best score and best
// time. The entry keeps its state in its own label: one activation arms it, the next resets the
// globals in memory, deletes the matching sections of score.ini and removes both read-outs. Each
// read-out formats its text once in Create, eases in from beyond a side edge in Step by way of
// xFactor, and draws through the shared DrawRecord. Because the text is cached, a later change to
// the globals does not reach a read-out that already exists.
void SlideIn(Instance* self, Instance* other) {
  if (Lt(R(self, iv::xFactor), 1)) {
    Set(self, iv::xFactor, R(self, iv::xFactor) + 0.05);
    Set(self, iv::xFactor, CallR(bf::clamp, self, other, {R(self, iv::xFactor), 0, 1}));
  }
}

// Just under the top of the view when the view starts below the room's top.
void PlaceAtTop(Instance* self, double x) {
  SetB(self, bv::x, x);
  SetB(self, bv::y, 8);
  // A view starting at 100 gives y = 108. One starting at 10 leaves y at 8, since 8 + 8 is not
  // less than 10.
  if (Lt(B(self, bv::y) + 8, front::ViewY(self))) SetB(self, bv::y, front::ViewY(self) + 8);
}

// Takes the slot number of an instance variable in value, not the text itself, and reads that slot
// when drawing. The text is drawn twice, first in black at y + 42 and then in white at y + 38, so
// the black copy shows as a shadow; swapping the calls would cover the white one.
void DrawRecord(Instance* self, Instance* other, int32_t align, const char* title, double font, int32_t value) {
  Set(self, iv::cB, 0);
  Set(self, iv::c, front::kWhite);
  double c = R(self, iv::c), cb = R(self, iv::cB), x = B(self, bv::x), y = B(self, bv::y);
  Call(bf::draw_set_halign, self, other, {align});
  Call(bf::draw_set_valign, self, other, {front::kFaTop});
  Call(bf::draw_set_font, self, other, {G(gv::fontSmall)});
  Call(bf::draw_text_colour, self, other, {x, y, title, c, c, c, c, 1});
  Call(bf::draw_set_font, self, other, {font});
  Val text(*SlotRead(self, value));
  Call(bf::draw_text_transformed_colour, self, other, {x, y + 42, text, 1, 1, 0, cb, cb, cb, cb, 1});
  Call(bf::draw_text_transformed_colour, self, other, {x, y + 38, text, 1, 1, 0, c, c, c, c, 1});
}

// Flooring first keeps decimals out of the text, since string() prints fractions of a real.
std::string Field(Instance* self, Instance* other, double value) {
  return Call(bf::string, self, other, {CallR(bf::floor, self, other, {value})}).Text();
}

void ClearSave(Instance* self, Instance* other) {
  SetB(self, bv::image_blend, front::kRed);
  SetText(self, iv::text, "save cleared");
  Script(tdl_Script_SoundPlay, self, other, {snd::sndGold});
  SetG(gv::highscore, 0);
  // This value means that no time is set: optionTime's Create tests for it and then keeps its
  // placeholder text.
  SetG(gv::highTime, 999999999);
  front::Kill(self, other, obj::optionHighscore);
  front::Kill(self, other, obj::optionTime);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), G(gv::maxAlbums)); Set(self, iv::i, R(self, iv::i) + 1)) {
    int32_t album = Int(R(self, iv::i));
    WriteGElement(gv::cdUnlocked, 0, album, 0);
    for (int32_t piece = 0; piece < 4; ++piece) WriteGElement(gv::cdPieces, album, piece, 0);
  }
  SetG(gv::firstCutsceneSeen, 0);
  SetG(gv::tutorial, 1);
  SetG(gv::varioMode, 0);
  SetG(gv::varioUnlocked, 0);
  std::string path = std::string(BValue(self, bv::working_directory).Text()) + "\\score.ini";
  Call(bf::ini_open, self, other, {path.c_str()});
  Call(bf::ini_section_delete, self, other, {"save1"});
  Call(bf::ini_section_delete, self, other, {"cutscenes"});
  // The sections are named by album number, cd0, cd1 and so on up to maxAlbums - 1. They must go
  // while the ini file is open.
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), G(gv::maxAlbums)); Set(self, iv::i, R(self, iv::i) + 1)) {
    std::string section = std::string("cd") + Call(bf::string, self, other, {R(self, iv::i)}).Text();
    Call(bf::ini_section_delete, self, other, {section.c_str()});
  }
  Call(bf::ini_close, self, other);
}

}  // namespace clearsave

void tdl_Object_objOptionClearSave_Create_0(Instance* self, Instance* other) {
  // The shared button set-up runs first so that the texts and colour below override what it
  // leaves.
  tdl_Object_objOptionBtn_Create_0(self, other);
  SetText(self, iv::text, "clear save data");
  SetText(self, iv::altText, "");
  Set(self, iv::altColor, front::kLime);
  SetText(self, iv::descText, "Click twice to delete saved data(collected cd's, modes, etc.)");
  Script(tdl_Script_OptionToUpper, self, other);
}

void tdl_Object_objOptionClearSave_Other_10(Instance* self, Instance* other) {
  // The label doubles as the state, so changing a wording means changing it in Create and here
  // alike. After clearing it reads "save cleared", which matches neither branch, so further clicks
  // clear nothing.
  std::string state = front::Lower(self, other, iv::text);
  if (state == "clear save data") {
    SetText(self, iv::text, "click again to clear save data");
    SetB(self, bv::image_blend, front::kOrange);
  } else if (state == "click again to clear save data") {
    clearsave::ClearSave(self, other);
  }
  Script(tdl_Script_OptionToUpper, self, other);
}

void tdl_Object_optionHighscore_Create_0(Instance* self, Instance* other) {
  Val text = Call(bf::string, self, other, {G(gv::highscore)});
  double n = CallR(bf::string_length, self, other, {text});
  // Separators go in from the right, using the original length n. For 1234567, n is 7: inserting
  // at 5 gives 1234:567, then at 2 gives 1:234:567. The second position lies left of the first, so
  // the earlier insertion does not shift it.
  if (Gt(n, 3)) text = Call(bf::string_insert, self, other, {":", text, n - 2});
  if (Gt(n, 6)) text = Call(bf::string_insert, self, other, {":", text, n - 5});
  SetValue(self, iv::scoreText, text.value());
  clearsave::PlaceAtTop(self, -256);
  Set(self, iv::xFactor, 0);
}

void tdl_Object_optionTime_Create_0(Instance* self, Instance* other) {
  Set(self, iv::time, G(gv::highTime));
  SetText(self, iv::timeString, "99;99;99");
  double t = R(self, iv::time);
  if (Lt(t, 999999999)) {
    // The time is in milliseconds. For 83456, t / 60000 floors to 1 minute and t / 1000 is 83.456,
    // which leaves 23 seconds after the modulo.
    std::string m = clearsave::Field(self, other, Mod(t / 60000, 60));
    std::string s = clearsave::Field(self, other, Mod(t / 1000, 60));
    if (s.size() < 2) s = "0" + s;
    std::string f = clearsave::Field(self, other, Mod(t, 1000));
    if (f.size() < 2) f = "0" + f;
    if (f.size() > 2) f = Call(bf::string_delete, self, other, {f.c_str(), 1, 1}).Text();
    SetText(self, iv::timeString, (m + ";" + s + ";" + f).c_str());
  }
  clearsave::PlaceAtTop(self, B(self, bv::room_width) + 256);
  Set(self, iv::xFactor, 0);
}

void tdl_Object_optionHighscore_Step_0(Instance* self, Instance* other) {
  clearsave::SlideIn(self, other);
  // An eased value of 0 puts x at -256, off the left side, and 1 puts it at 6. The time read-out
  // mirrors this, ending 6 short of the room's right edge.
  SetB(self, bv::x, front::Ease(self, other, R(self, iv::xFactor)) * 262 - 256);
}

void tdl_Object_optionTime_Step_0(Instance* self, Instance* other) {
  clearsave::SlideIn(self, other);
  SetB(self, bv::x, B(self, bv::room_width) + 256 - 262 * front::Ease(self, other, R(self, iv::xFactor)));
}

void tdl_Object_optionHighscore_Draw_0(Instance* self, Instance* other) {
  clearsave::DrawRecord(self, other, front::kFaLeft, "HIGHSCORE", G(gv::fontMultiplyer), iv::scoreText);
}

void tdl_Object_optionTime_Draw_0(Instance* self, Instance* other) {
  clearsave::DrawRecord(self, other, front::kFaRight, "BEST TIME", G(gv::fontCustom), iv::timeString);
}
