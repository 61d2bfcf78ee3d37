// The options screen's controller: the buttons of the platform's layout, the
// view fitted to the window, keyboard and stick focus, the build text, and the
// two ways back to the title (Escape keeps three keys, DONE saves them all).
#include "FrontCommon.h"

using namespace tdl;

namespace optionscreen {

// Key codes equal to the capital letters S and W, second keys for down and up.
constexpr int32_t kVkS = 83, kVkW = 87;

// Both ways out build the path here, so they write to the same file.
std::string OptionsPath(Instance* self) {
  return std::string(BValue(self, bv::working_directory).Text()) + "\\score.ini";
}

double Button(Instance* self, int32_t k) { return ReadElement(self, iv::buttonList, k).Real(); }

// Needs the ini file open: both callers open it first and close it after their last write.
void WriteOption(Instance* self, Instance* other, const char* key, double value) {
  Call(bf::ini_write_real, self, other, {"options", key, value});
}

// The three keys every way out of the screen saves.
void WriteWarnings(Instance* self, Instance* other) {
  WriteOption(self, other, "warningArrow", G(gv::enemyWarningArrow));
  WriteOption(self, other, "warningFlash", G(gv::enemyWarningFlash));
  WriteOption(self, other, "flashOptions", G(gv::flashOptions));
}

}  // namespace optionscreen

void tdl_Object_managerOption_Create_0(Instance* self, Instance* other) {
  Script(tdl_Script_CheckForGamePads, self, other);
  // Gives slot 0 a value before any layout is chosen. Step walks the slots from 0 to
  // buttonIndexMax, so slot 0 is read even where that maximum stays 0.
  WriteElement(self, iv::buttonList, 0, 0, Value_Real(-1));
  for (int32_t v : {iv::buttonIndex, iv::buttonIndexMax, iv::padX, iv::padY, iv::padXLast, iv::padYLast})
    Set(self, v, 0);
  Set(self, iv::mousePrevX, B(self, bv::mouse_x));
  Set(self, iv::mousePrevY, B(self, bv::mouse_y));
  Set(self, iv::offsetY, 250);
  Set(self, iv::spacing, 65);
  if (front::ModeIs("PC")) {
    Set(self, iv::offsetY, 220);
    const int32_t layout[] = {obj::objOptionFlash,      obj::objOptionWarning,   obj::objOptionResolution,
                              obj::objOptionFullscreen, obj::objOptionParticles, obj::objOptionShader,
                              obj::objOptionClearSave};
    // Seven options at 220 + 65k, so from 220 to 610, go into slots 0 to 6; DONE takes slot 7 at y
    // 704.
    int32_t k = 0;
    for (int32_t object : layout) {
      double y = R(self, iv::offsetY) + k * R(self, iv::spacing);
      WriteElement(self, iv::buttonList, 0, k, Value_Real(front::Make(self, other, 512, y, object)));
      ++k;
    }
    WriteElement(self, iv::buttonList, 0, k, Value_Real(front::Make(self, other, 512, 704, obj::objBtnDone)));
    // The last slot in use, not the number of buttons; it must grow with the layout or the focus
    // never reaches the new end.
    Set(self, iv::buttonIndexMax, 7);
    // With a gamepad present (-1 means none) the first button starts focused, as there may be no
    // pointer to choose with.
    if (!Eq(G(gv::gamePad), -1)) DotSet(optionscreen::Button(self, 0), iv::selected, 1);
  } else if (front::ModeIs("Android")) {
    Set(self, iv::spacing, 72);
    // Six options at 250 + 72k, from 250 to 610. Only the flash option is stored, in slot 0, so a
    // focus request here always lands on it.
    const int32_t layout[] = {obj::objOptionAimSystem, obj::objOptionDodgeSystem, obj::objOptionFlash,
                              obj::objOptionWarning,   obj::objOptionClearSave,   obj::objOptionShader};
    int32_t k = 0;
    for (int32_t object : layout) {
      double id = front::Make(self, other, 512, R(self, iv::offsetY) + k * R(self, iv::spacing), object);
      if (object == obj::objOptionFlash) WriteElement(self, iv::buttonList, 0, 0, Value_Real(id));
      ++k;
    }
    front::Make(self, other, 512, 704, obj::objBtnDone);
  }
  // Centres the 1024 by 768 layout in the chosen resolution. A width of 1280 gives a left edge of
  // -128, with 128 spare on both sides; a height of 720 gives 24, cutting 24 off top and bottom.
  SetB(self, bv::view_xview, -(G(gv::resW) - 1024) / 2, 0);
  SetB(self, bv::view_yview, -(G(gv::resH) - 768) / 2, 0);
  SetB(self, bv::view_wview, G(gv::resW), 0);
  SetB(self, bv::view_hview, G(gv::resH), 0);
  // Port and window take the view's new size, so the view must be set first; one room unit then
  // covers one pixel.
  SetB(self, bv::view_wport, front::ViewW(self), 0);
  SetB(self, bv::view_hport, front::ViewH(self), 0);
  Call(bf::window_set_size, self, other, {front::ViewW(self), front::ViewH(self)});
}

void tdl_Object_managerOption_Step_0(Instance* self, Instance* other) {
  // -1 means the focus does not move in this step.
  int32_t request = -1;
  Set(self, iv::padDown, 0);
  Set(self, iv::padUp, 0);
  if (!Eq(G(gv::gamePad), -1)) {
    // The old reading is saved before the new one, so a push counts once: going from -0.3 to -0.7
    // sets padUp, holding -0.7 does not, until the stick comes back to -0.5 or above.
    Set(self, iv::padXLast, R(self, iv::padX));
    Set(self, iv::padYLast, R(self, iv::padY));
    Set(self, iv::padX, CallR(bf::gamepad_axis_value, self, other, {G(gv::gamePad), front::kPadAxisLH}));
    Set(self, iv::padY, CallR(bf::gamepad_axis_value, self, other, {G(gv::gamePad), front::kPadAxisLV}));
    if (Lt(R(self, iv::padY), -0.5) && Ge(R(self, iv::padYLast), -0.5)) Set(self, iv::padUp, 1);
    if (Gt(R(self, iv::padY), 0.5) && Le(R(self, iv::padYLast), 0.5)) Set(self, iv::padDown, 1);
  }
  if (True(R(self, iv::padDown)) || front::KeyPressed(self, other, front::kVkDown) ||
      front::KeyPressed(self, other, optionscreen::kVkS)) {
    // Wraps at both ends: on PC, down from slot 7 goes to 0, and up from 0 goes to 7.
    Set(self, iv::buttonIndex, R(self, iv::buttonIndex) + 1);
    if (Gt(R(self, iv::buttonIndex), R(self, iv::buttonIndexMax))) Set(self, iv::buttonIndex, 0);
    request = Int(R(self, iv::buttonIndex));
  }
  if (True(R(self, iv::padUp)) || front::KeyPressed(self, other, front::kVkUp) ||
      front::KeyPressed(self, other, optionscreen::kVkW)) {
    Set(self, iv::buttonIndex, R(self, iv::buttonIndex) - 1);
    if (Lt(R(self, iv::buttonIndex), 0)) Set(self, iv::buttonIndex, R(self, iv::buttonIndexMax));
    request = Int(R(self, iv::buttonIndex));
  }
  if (request != -1) {
    front::Sound(self, other, snd::sndAlbumSelect, 1.75);
    // Clears every listed button before selecting one, so two are never left focused together.
    for (int32_t k = 0; k <= Int(R(self, iv::buttonIndexMax)); ++k)
      DotSet(optionscreen::Button(self, k), iv::selected, 0);
    DotSet(optionscreen::Button(self, request), iv::selected, 1);
  }
  if (front::KeyPressed(self, other, front::kVkEscape)) {
    // Set before the room change, as in the DONE event. Escape leaves the setting globals alone;
    // it just writes fewer of them to the file.
    SetG(gv::returningToMenu, 1);
    Call(bf::ini_open, self, other, {optionscreen::OptionsPath(self).c_str()});
    optionscreen::WriteWarnings(self, other);
    Call(bf::ini_close, self, other);
    front::Goto(self, other, room::roomIntro);
  }
}

// End Step runs after the Step events, so during Step these still hold the previous position and
// can be compared with the current one.
void tdl_Object_managerOption_Step_2(Instance* self, Instance*) {
  Set(self, iv::mousePrevX, B(self, bv::mouse_x));
  Set(self, iv::mousePrevY, B(self, bv::mouse_y));
}

void tdl_Object_managerOption_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_set_halign, self, other, {front::kFaLeft});
  Call(bf::draw_set_valign, self, other, {front::kFaBottom});
  Call(bf::draw_set_font, self, other, {gameres::font::fontDesc});
  // Keeps the text 6 above the room's bottom when the view is taller than the room, and 6 above
  // the view's bottom otherwise, so it never falls in the border.
  double y = Gt(front::ViewH(self), B(self, bv::room_height)) ? B(self, bv::room_height) - 6
                                                              : front::ViewY(self) + front::ViewH(self) - 6;
  Val version(*GSlot(gv::buildVersion));
  Call(bf::draw_text_colour, self, other,
       {3, y, version, front::kWhite, front::kWhite, front::kWhite, front::kWhite, 0.75});
  front::DrawRoomBorders(self, other);
}

void tdl_Object_objBtnDone_Create_0(Instance* self, Instance* other) {
  // The shared button setup runs first so that the label set below is the one that stays.
  tdl_Object_objOptionBtn_Create_0(self, other);
  SetText(self, iv::text, "DONE");
}

void tdl_Object_objBtnDone_Other_10(Instance* self, Instance* other) {
  SetG(gv::returningToMenu, 1);
  Call(bf::ini_open, self, other, {optionscreen::OptionsPath(self).c_str()});
  optionscreen::WriteWarnings(self, other);
  optionscreen::WriteOption(self, other, "particles", G(gv::particleOptions));
  optionscreen::WriteOption(self, other, "shaders", G(gv::shadersEnabled));
  optionscreen::WriteOption(self, other, "aim", G(gv::aimOptions));
  optionscreen::WriteOption(self, other, "resW", G(gv::resW));
  optionscreen::WriteOption(self, other, "resH", G(gv::resH));
  optionscreen::WriteOption(self, other, "fullscreen", G(gv::fullscreen));
  // Packs three switches into one number, 1 when none is on. Later tests win: border (3) beats
  // button (0), which beats mouse (2), so mouse and border together give 3.
  Set(self, iv::dodgeSystem, 1);
  if (Gt(G(gv::mouseDodge), 0.5)) Set(self, iv::dodgeSystem, 2);
  if (Gt(G(gv::buttonDodge), 0.5)) Set(self, iv::dodgeSystem, 0);
  if (Gt(G(gv::borderDodge), 0.5)) Set(self, iv::dodgeSystem, 3);
  optionscreen::WriteOption(self, other, "dodgeSystem", R(self, iv::dodgeSystem));
  Call(bf::ini_close, self, other);
  front::Goto(self, other, room::roomIntro);
}
