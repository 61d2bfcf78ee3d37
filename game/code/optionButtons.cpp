// The options screen's buttons: the shared focus, press and two-part label of
// every option button, and the options themselves (flash, warnings, particles,
// shaders, dodge control, control scheme, resolution, display, and the two
// that no screen creates).
#include <cstring>

#include "FrontCommon.h"

using namespace tdl;

namespace optionbuttons {

// Runs the options screen's buttons, which show a setting held in globals as a label with a
// coloured value. An option's Create calls Begin, which runs the shared Create, then fills in the
// value and description, then calls Upper. The shared Step moves the focus and, on a press, raises
// user event 0, which lands in the option's Other_10 handler. That handler works out the current
// state, often from the label itself, and moves on to the next one. Resolution goes further: its
// alarms apply the new size over the following steps.
constexpr int32_t kVkF = 70;

// One state of an option: the value text, its colour and the description drawn while the button
// has focus. RowOf compares alt with lower-cased text, so alt has to be written in lower case and
// be unique within its table.
struct Row {
  const char* alt;
  double colour;
  const char* desc;
};

void Show(Instance* self, const Row& row) {
  SetText(self, iv::altText, row.alt);
  Set(self, iv::altColor, row.colour);
  SetText(self, iv::descText, row.desc);
}

void Upper(Instance* self, Instance* other) { Script(tdl_Script_OptionToUpper, self, other); }

// Must come before Show, because the shared Create empties the texts and sets the colour to red.
void Begin(Instance* self, Instance* other, const char* text) {
  tdl_Object_objOptionBtn_Create_0(self, other);
  SetText(self, iv::text, text);
}

// The row whose value text matches the button's, -1 when none does.
template <size_t N>
int32_t RowOf(Instance* self, Instance* other, const Row (&rows)[N]) {
  // The label has been through Upper, so it is lowered again before comparing. This makes the
  // label the state: a text that is not in the table gives -1, and callers then skip the change of
  // row.
  std::string now = front::Lower(self, other, iv::altText);
  for (size_t k = 0; k < N; ++k)
    if (now == rows[k].alt) return static_cast<int32_t>(k);
  return -1;
}

// The row index is the value of flashOptions, so reordering the rows would change what a stored
// setting means.
const Row kFlash[] = {
    {"none", front::kRed, "No screen flashes on enemy defeat or pickups"},
    {"medium", front::kOrange, "The screen will flash when picking up powerups"},
    {"max", front::kLime, "The screen will flash when an enemy is defeated or when picking up powerups"},
};

// Rows in press order; the two globals of each.
const Row kWarnings[] = {
    {"arrows and flashes", front::kLime,
     "When an enemy starts it's attack, you will be warned by a flash and an arrow."},
    {"flashes only", front::kOrange, "A flash will appear on the side of the screen where the enemy is approaching."},
    {"arrows only", front::kOrange,
     "An arrow will appear that points to the attacking enemy, if the enemy is off-screen."},
    {"none", front::kRed, "No warnings will be given when an enemy attacks."},
};
// One {arrow, flash} pair per row of kWarnings, in the same order: row 1, "flashes only", is {0,
// 1}.
const double kWarningValues[][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};

const Row kParticles[] = {
    {"none", front::kRed, "No particle effects"},
    {"low", front::kOrange, "Enemies defeated will create a explosion effect and some debris"},
    {"medium", front::kOrange, "Enemies defeated will create a explosion effect and moderate debris"},
    {"max", front::kLime, "Alot of delicous particles! Debris and explosions everywhere!"},
};
const double kParticleValues[] = {0, 0.33, 0.66, 1};

// Row 0 is on, so the index is the reverse of shadersEnabled. The descriptions tell what the next
// press will do.
const Row kShaders[] = {
    {"on", front::kLime, "Press to disable shader effects(might make the game run on older systems)"},
    {"off", front::kRed, "Press to enable shader effects"},
};

const Row kDodge[] = {
    {"tilt device", front::kLime, "Tilt the device to dodge."},
    {"swipe", front::kLime, "Swipe a finger across the screen in the direction you want to dodge."},
    {"button", front::kLime, "Touch the button on the left side of the screen to dodge"},
    {"border", front::kLime, "Move your finger to the border of the screen to dodge."},
};
// Same order as kDodge, so one row index picks both. kDodgeNext below holds row indices too, which
// lets the press order differ from the table order.
const int32_t kDodgeFlags[] = {gv::tiltDodge, gv::mouseDodge, gv::buttonDodge, gv::borderDodge};
// tilt device -> swipe -> border -> button -> tilt device
const int32_t kDodgeNext[] = {1, 3, 0, 2};

// The row index equals aimOptions. In GameMaker's drawn text a # starts a new line.
const Row kAim[] = {
    {"aim reticle", front::kLime,
     "Aim by using a aiming reticule in the lower right corner#Gather CD-pieces and fire charged bolts by using "
     "buttons"},
    {"screen touch", front::kLime,
     "Use your finger on the screen to shoot towards where you're touching#Touch CD-pieces to gather them, and "
     "shoot charged bolts by using two fingers"},
};

const Row kControls[] = {
    {"mouse and keyboard", front::kLime, "The game is now controlled by mouse and keyboard"},
    {"controller", front::kLime, "The game is now controlled by controller/gamepad"},
};

void ShowResolution(Instance* self, Instance* other) {
  // Builds text such as "1366x768". Sizes have no Row table, so the label is made from the globals
  // and the next size is worked out from the globals too.
  std::string text = std::string(Call(bf::string, self, other, {G(gv::resW)}).Text()) + "x" +
                     Call(bf::string, self, other, {G(gv::resH)}).Text();
  SetText(self, iv::altText, text.c_str());
}

// The next size of the cycle; 1024 x 768 when the display leaves no room.
void NextResolution(Instance* self, Instance* other) {
  double w = G(gv::resW), h = G(gv::resH);
  // The current size must be below the display in both directions and below 1680 wide. The end of
  // the cycle, 1680 x 1050, fails the width test and so wraps to 1024 x 768.
  bool room_left = Lt(w, 1680) && Lt(w, CallR(bf::display_get_width, self, other)) &&
                   Lt(h, CallR(bf::display_get_height, self, other));
  if (!room_left) {
    SetG(gv::resW, 1024);
    SetG(gv::resH, 768);
    return;
  }
  int32_t iw = Int(w), ih = Int(h);
  struct Step {
    int32_t w, h;  // h 0: any height
    int32_t to_w, to_h;
  };
  // 1280 occurs with three heights, so those steps need an exact match; the other widths occur
  // once and accept any height. On a 1920 x 1080 display, 1280 x 800 goes to 1280 x 960 and then
  // to 1360 x 768. A size with no step is left as it is.
  static const Step kCycle[] = {{1024, 0, 1280, 720},   {1280, 720, 1280, 800}, {1280, 800, 1280, 960},
                                {1280, 960, 1360, 768}, {1360, 0, 1366, 768},   {1366, 0, 1440, 900},
                                {1440, 0, 1600, 900},   {1600, 0, 1680, 1050}};
  for (const Step& s : kCycle) {
    if (s.w == iw && (s.h == 0 || s.h == ih)) {
      SetG(gv::resW, s.to_w);
      SetG(gv::resH, s.to_h);
      return;
    }
  }
}

}  // namespace optionbuttons

// ---- The shared button -------------------------------------------------------------

void tdl_Object_objOptionBtn_Create_0(Instance* self, Instance*) {
  Set(self, iv::selected, 0);
  SetText(self, iv::text, "");
  SetText(self, iv::altText, "");
  SetText(self, iv::descText, "");
  Set(self, iv::altColor, front::kRed);
}

void tdl_Object_objOptionBtn_Step_0(Instance* self, Instance* other) {
  double my = B(self, bv::mouse_y), y = B(self, bv::y);
  // Hover takes the focus only when the mouse has moved from the position kept by managerOption,
  // so a pointer at rest does not pull the focus back from a button chosen some other way.
  bool moved = !Eq(DotR(obj::managerOption, iv::mousePrevX), B(self, bv::mouse_x)) ||
               !Eq(DotR(obj::managerOption, iv::mousePrevY), my);
  if (moved && Lt(y - 32, my) && Lt(my, y + 32) && !True(R(self, iv::selected))) {
    // Clears the focus through the shared object before taking it; the other order would erase
    // this button's own flag.
    tdl::DotSet(obj::objOptionBtn, iv::selected, 0);
    Set(self, iv::selected, 1);
  }
  int32_t os = Int(B(self, bv::os_type));
  // On touch systems this overrides the hover result in every step: the button has focus only
  // while the touch is within 24 pixels of its y, so for y = 300 strictly between 276 and 324.
  if (os == front::kOsIos || os == front::kOsAndroid) {
    double ty = CallR(bf::device_mouse_y, self, other, {0});
    Set(self, iv::selected, Lt(y - 24, ty) && Lt(ty, y + 24) ? 1 : 0);
  }
  if (!Gt(R(self, iv::selected), 0.5)) return;
  Set(self, iv::padPressed, 0);
  if (!Eq(G(gv::gamePad), -1)) Set(self, iv::padPressed, front::PadFace1(self, other) ? 1 : 0);
  // The press is not tied to a position here: a click, a key or the pad button goes to whichever
  // button has the focus.
  if (True(R(self, iv::padPressed)) || front::MousePressed(self, other, front::kMbLeft) ||
      front::KeyPressed(self, other, front::kVkEnter) || front::KeyPressed(self, other, front::kVkSpace)) {
    front::Sound(self, other, snd::sndMaskFlash, 0.8);
    // User event 0 is event Other_10 in GameMaker, where the option changes its value.
    front::UserEvent(self, other, 0);
  }
}

void tdl_Object_objOptionBtn_Draw_0(Instance* self, Instance* other) {
  double x = B(self, bv::x), y = B(self, bv::y);
  // Only a focused button draws its description, as they all use the same spot near the top of the
  // room.
  if (Gt(R(self, iv::selected), 0.5)) {
    Call(bf::draw_sprite_ext, self, other, {spr::sprBtnBack, 0, x, y, 1, 1, 0, front::kWhite, 1});
    Call(bf::draw_set_halign, self, other, {front::kFaCenter});
    Call(bf::draw_set_valign, self, other, {front::kFaTop});
    Call(bf::draw_set_font, self, other, {gameres::font::fontDesc});
    Call(bf::draw_text_colour, self, other,
         {B(self, bv::room_width) / 2, 110, Val(*SlotRead(self, iv::descText)), front::kWhite, front::kWhite, front::kWhite,
          front::kWhite, 0.9});
  }
  Call(bf::draw_set_halign, self, other, {front::kFaCenter});
  Call(bf::draw_set_valign, self, other, {front::kFaMiddle});
  // The font has to be set before the string_width calls below, which measure in the current font.
  Call(bf::draw_set_font, self, other, {G(gv::fontSmall)});
  double c = B(self, bv::image_blend);
  Val text(*SlotRead(self, iv::text));
  // A button without a value, such as "Customize HUD", takes the else branch and centres its text
  // alone.
  if (!front::Text(self, iv::altText).empty()) {
    Val alt(*SlotRead(self, iv::altText));
    Set(self, iv::textW, CallR(bf::string_width, self, other, {text}));
    Set(self, iv::textAltW, CallR(bf::string_width, self, other, {alt}));
    // Both parts are centred on x as one block with a gap of 32 pixels. With widths 100 and 60 the
    // total is 192, so at x = 512 the text starts at 416 and the value at 548.
    Set(self, iv::textTotalW, R(self, iv::textW) + R(self, iv::textAltW) + 32);
    Set(self, iv::drawX, x - R(self, iv::textTotalW) / 2);
    // drawX is a left edge, so the centre alignment set above has to be replaced before drawing
    // the two parts.
    Call(bf::draw_set_halign, self, other, {front::kFaLeft});
    Call(bf::draw_text_colour, self, other, {R(self, iv::drawX), y, text, c, c, c, c, 1});
    double a = R(self, iv::altColor);
    Call(bf::draw_text_colour, self, other, {R(self, iv::drawX) + R(self, iv::textW) + 32, y, alt, a, a, a, a, 1});
  } else {
    Call(bf::draw_text_colour, self, other, {x, y, text, c, c, c, c, 1});
  }
}

// ---- Flash ------------------------------------------------------------------------------

void tdl_Object_objOptionFlash_Create_0(Instance* self, Instance* other) {
  optionbuttons::Begin(self, other, "flash");
  int32_t row = Int(G(gv::flashOptions));
  // An out-of-range setting is shown as row 2, "max", without correcting the global.
  optionbuttons::Show(self, optionbuttons::kFlash[row >= 0 && row <= 2 ? row : 2]);
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionFlash_Other_10(Instance* self, Instance* other) {
  int32_t row = optionbuttons::RowOf(self, other, optionbuttons::kFlash);
  if (row >= 0) {
    // Wraps around the three rows: from "max" the next is (2 + 1) % 3 = 0, "none".
    int32_t next = (row + 1) % 3;
    optionbuttons::Show(self, optionbuttons::kFlash[next]);
    SetG(gv::flashOptions, next);
  }
  optionbuttons::Upper(self, other);
}

// ---- Warnings ---------------------------------------------------------------------------

void tdl_Object_objOptionWarning_Create_0(Instance* self, Instance* other) {
  optionbuttons::Begin(self, other, "warnings");
  // Turns the two flags into a row: arrow 0 with flash 1 gives row 1. Row 3, "none", stays when no
  // test below holds.
  int32_t row = 3;
  if (Int(G(gv::enemyWarningArrow)) != 0 && Int(G(gv::enemyWarningFlash)) != 0)
    row = 0;
  else if (Gt(G(gv::enemyWarningArrow), 0.5))
    row = 2;
  else if (Gt(G(gv::enemyWarningFlash), 0.5))
    row = 1;
  optionbuttons::Show(self, optionbuttons::kWarnings[row]);
  // Writes the pair back, so a stored number other than 0 or 1 is replaced by one of these.
  SetG(gv::enemyWarningArrow, optionbuttons::kWarningValues[row][0]);
  SetG(gv::enemyWarningFlash, optionbuttons::kWarningValues[row][1]);
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionWarning_Other_10(Instance* self, Instance* other) {
  int32_t row = optionbuttons::RowOf(self, other, optionbuttons::kWarnings);
  if (row >= 0) {
    // The label decides the next row, and both globals are then written together so that they keep
    // matching it.
    int32_t next = (row + 1) % 4;
    optionbuttons::Show(self, optionbuttons::kWarnings[next]);
    SetG(gv::enemyWarningArrow, optionbuttons::kWarningValues[next][0]);
    SetG(gv::enemyWarningFlash, optionbuttons::kWarningValues[next][1]);
  }
  optionbuttons::Upper(self, other);
}

// ---- Particles --------------------------------------------------------------------------

void tdl_Object_objOptionParticles_Create_0(Instance* self, Instance* other) {
  optionbuttons::Begin(self, other, "particles");
  // Remains as the label when the setting matches none of the four values: 0.5 from an edited
  // settings file shows "max" while the global stays 0.5 until a press.
  optionbuttons::Show(
      self, {"max", front::kLime, "The amount of particle effects. Turning this low might increase performence"});
  // The settings' own values: 0 and 1 match exactly, the two between within the epsilon.
  double p = G(gv::particleOptions);
  if (p == 0)
    optionbuttons::Show(self, optionbuttons::kParticles[0]);
  else if (Eq(p, 0.33))
    optionbuttons::Show(self, optionbuttons::kParticles[1]);
  else if (Eq(p, 0.66))
    optionbuttons::Show(self, optionbuttons::kParticles[2]);
  else if (p == 1)
    optionbuttons::Show(self, optionbuttons::kParticles[3]);
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionParticles_Other_10(Instance* self, Instance* other) {
  int32_t row = optionbuttons::RowOf(self, other, optionbuttons::kParticles);
  if (row >= 0) {
    // From "max" this gives row 0, so a press after an unmatched value sets the particles to 0.
    int32_t next = (row + 1) % 4;
    optionbuttons::Show(self, optionbuttons::kParticles[next]);
    SetG(gv::particleOptions, optionbuttons::kParticleValues[next]);
  }
  optionbuttons::Upper(self, other);
}

// ---- Shaders ----------------------------------------------------------------------------

void tdl_Object_objOptionShader_Create_0(Instance* self, Instance* other) {
  optionbuttons::Begin(self, other, "shaders");
  optionbuttons::Show(self, optionbuttons::kShaders[Gt(G(gv::shadersEnabled), 0.5) ? 0 : 1]);
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionShader_Other_10(Instance* self, Instance* other) {
  int32_t row = optionbuttons::RowOf(self, other, optionbuttons::kShaders);
  if (row >= 0) {
    // With two rows, 1 - row is the other one; leaving row 0, "on", stores 0.
    optionbuttons::Show(self, optionbuttons::kShaders[1 - row]);
    SetG(gv::shadersEnabled, row == 0 ? 0 : 1);
  }
  optionbuttons::Upper(self, other);
}

// ---- Dodge control ------------------------------------------------------------------------

void tdl_Object_objOptionDodgeSystem_Create_0(Instance* self, Instance* other) {
  optionbuttons::Begin(self, other, "dodge control");
  // The checks are not exclusive: if several flags are set the last one wins, and "tilt device" is
  // shown when none of the three is set.
  int32_t row = 0;
  if (Gt(G(gv::mouseDodge), 0.5)) row = 1;
  if (Gt(G(gv::buttonDodge), 0.5)) row = 2;
  if (Gt(G(gv::borderDodge), 0.5)) row = 3;
  optionbuttons::Show(self, optionbuttons::kDodge[row]);
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionDodgeSystem_Other_10(Instance* self, Instance* other) {
  // Clearing all four flags first means that at most one dodge control is active after a press.
  // From "swipe", row 1, kDodgeNext gives 3 and borderDodge is set.
  for (int32_t flag : optionbuttons::kDodgeFlags) SetG(flag, 0);
  int32_t row = optionbuttons::RowOf(self, other, optionbuttons::kDodge);
  if (row >= 0) {
    int32_t next = optionbuttons::kDodgeNext[row];
    optionbuttons::Show(self, optionbuttons::kDodge[next]);
    SetG(optionbuttons::kDodgeFlags[next], 1);
  }
  optionbuttons::Upper(self, other);
}

// ---- Control scheme -----------------------------------------------------------------------

void tdl_Object_objOptionAimSystem_Create_0(Instance* self, Instance* other) {
  optionbuttons::Begin(self, other, "control scheme");
  // Only 1 selects "screen touch"; other values are shown as "aim reticle".
  optionbuttons::Show(self, optionbuttons::kAim[Int(G(gv::aimOptions)) == 1 ? 1 : 0]);
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionAimSystem_Other_10(Instance* self, Instance* other) {
  // Works from the global instead of the label, and leaves values other than 0 and 1 alone.
  int32_t aim = Int(G(gv::aimOptions));
  if (aim == 1 || aim == 0) {
    int32_t next = 1 - aim;
    optionbuttons::Show(self, optionbuttons::kAim[next]);
    SetG(gv::aimOptions, next);
    // The virtual pad goes with aim 0, so it must switch along with aimOptions; the start-up code
    // applies the same pairing in Android mode.
    SetG(gv::virtualPad, next == 0 ? 1 : 0);
  }
  optionbuttons::Upper(self, other);
}

// ---- The two buttons no screen creates ------------------------------------------------------

void tdl_Object_objOptionHUD_Create_0(Instance* self, Instance* other) {
  optionbuttons::Begin(self, other, "Customize HUD");
  optionbuttons::Show(self, {"", front::kLime, ""});
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionHUD_Other_10(Instance* self, Instance* other) {
  // Unlike the other options, a press here changes no setting but leaves for another room.
  front::Goto(self, other, room::roomLevelOptions);
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionGamePad_Create_0(Instance* self, Instance* other) {
  optionbuttons::Begin(self, other, "controls");
  optionbuttons::Show(self, optionbuttons::kControls[0]);
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionGamePad_Other_10(Instance* self, Instance* other) {
  int32_t row = optionbuttons::RowOf(self, other, optionbuttons::kControls);
  if (row >= 0) {
    optionbuttons::Show(self, optionbuttons::kControls[1 - row]);
    // Row 0 is mouse and keyboard, so leaving it turns the gamepad on and leaving row 1 turns it
    // off.
    SetG(gv::gamePadEnabled, row == 0 ? 1 : 0);
  }
  optionbuttons::Upper(self, other);
}

// ---- Resolution and display -------------------------------------------------------------------

void tdl_Object_objOptionResolution_Create_0(Instance* self, Instance* other) {
  optionbuttons::Begin(self, other, "resolution");
  optionbuttons::ShowResolution(self, other);
  // Colour and description are set directly, since a size has no row for Show; without this the
  // value would keep the red of the shared Create.
  Set(self, iv::altColor, front::kLime);
  SetText(self, iv::descText,
          "Press to change resolution.#Right click to set maximum allowed resolution for your screen(up to 1680x1050)");
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionResolution_Step_0(Instance* self, Instance* other) {
  // The shared Step runs first so that the focus is up to date for the test below. A left click
  // there has already gone through Other_10.
  tdl_Object_objOptionBtn_Step_0(self, other);
  if (!Gt(R(self, iv::selected), 0.5)) return;
  if (!front::MousePressed(self, other, front::kMbRight) && !front::KeyPressed(self, other, optionbuttons::kVkF))
    return;
  front::Sound(self, other, snd::sndMaskFlash, 0.8);
  // Takes the display size, then cuts it to the same limits as at start-up: 1920 x 1080 becomes
  // 1680 x 1050.
  SetG(gv::resW, CallR(bf::display_get_width, self, other));
  SetG(gv::resH, CallR(bf::display_get_height, self, other));
  SetG(gv::resW, CallR(bf::clamp, self, other, {G(gv::resW), 1024, 1680}));
  SetG(gv::resH, CallR(bf::clamp, self, other, {G(gv::resH), 720, 1050}));
  optionbuttons::ShowResolution(self, other);
  // alarm[0] = 1 leaves the view and window to Alarm_0 a step later. Other_10 does the same, so
  // both ways of choosing a size share one path.
  SetB(self, bv::alarm, 1, 0);
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionResolution_Other_10(Instance* self, Instance* other) {
  optionbuttons::NextResolution(self, other);
  optionbuttons::ShowResolution(self, other);
  SetB(self, bv::alarm, 1, 0);
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionResolution_Alarm_0(Instance* self, Instance* other) {
  // Keeps the 1024 x 768 play area centred: at 1280 x 720 the view starts at -128, 24.
  SetB(self, bv::view_xview, -(G(gv::resW) - 1024) / 2, 0);
  SetB(self, bv::view_yview, -(G(gv::resH) - 768) / 2, 0);
  SetB(self, bv::view_wview, G(gv::resW), 0);
  SetB(self, bv::view_hview, G(gv::resH), 0);
  SetB(self, bv::view_wport, front::ViewW(self), 0);
  SetB(self, bv::view_hport, front::ViewH(self), 0);
  // Fullscreen is left before resizing and, if the global asks for it, entered again by Alarm_1
  // one step later.
  Call(bf::window_set_fullscreen, self, other, {0});
  Call(bf::window_set_size, self, other, {front::ViewW(self), front::ViewH(self)});
  SetB(self, bv::alarm, 1, 1);
}

void tdl_Object_objOptionResolution_Alarm_1(Instance* self, Instance* other) {
  if (Gt(G(gv::fullscreen), 0.5)) {
    Call(bf::window_set_fullscreen, self, other, {1});
  } else {
    // Half the display minus half the window centres it: 1280 x 720 on a 1920 x 1080 display goes
    // to 320, 180.
    double x = CallR(bf::display_get_width, self, other) / 2 - G(gv::resW) / 2;
    double y = CallR(bf::display_get_height, self, other) / 2 - G(gv::resH) / 2;
    Call(bf::window_set_position, self, other, {x, y});
  }
}

void tdl_Object_objOptionFullscreen_Create_0(Instance* self, Instance* other) {
  optionbuttons::Begin(self, other, "display");
  optionbuttons::Show(self, {"fullscreen", front::kLime, "Press to set the display to windowed mode"});
  if (!Gt(G(gv::fullscreen), 0.5))
    optionbuttons::Show(self, {"windowed", front::kLime, "Press to set the display to fullscreen mode"});
  optionbuttons::Upper(self, other);
}

void tdl_Object_objOptionFullscreen_Other_10(Instance* self, Instance* other) {
  std::string now = front::Lower(self, other, iv::altText);
  // Each branch changes label, description, window and global together. The global has to follow,
  // because Alarm_1 of the resolution button reads it to restore the display mode after a resize.
  if (now == "fullscreen") {
    SetText(self, iv::altText, "windowed");
    SetText(self, iv::descText, "Press to set the display to fullscreen mode");
    Call(bf::window_set_fullscreen, self, other, {0});
    SetG(gv::fullscreen, 0);
  } else if (now == "windowed") {
    SetText(self, iv::altText, "fullscreen");
    SetText(self, iv::descText, "Press to set the display to windowed mode");
    Call(bf::window_set_fullscreen, self, other, {1});
    SetG(gv::fullscreen, 1);
  }
  optionbuttons::Upper(self, other);
}
