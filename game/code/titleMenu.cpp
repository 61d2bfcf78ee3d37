// The title menu: the focus controller with its list of buttons, the mode
// buttons (story, endless, time attack, quit), the corner buttons (Vario mode,
// options), the mode banner, the second title word and the menu's gradient.
#include <cmath>
#include <vector>

#include "FrontCommon.h"

using namespace tdl;

namespace titlemenu {

// Runs the title menu from fade-in to the start of a run. The manager builds an ordered list of
// button objects one step after its creation, and keyboard or stick input moves an index through
// it and marks one entry as selected. Buttons read that shared selected flag in their own Step,
// and a moving mouse can claim it directly. An activated mode button raises user event 0, whose
// handler (Other_10) sets the mode globals, drives introManager and takes the menu down. The
// manager stores the mouse position at the end of a step, which is how buttons tell a moving
// pointer from a resting one.
constexpr int32_t kVkA = 65, kVkD = 68, kVkS = 83, kVkW = 87;

// The start-up marks a touch platform (os_type 3 or 4) with the mobile layout.
bool TouchLayout() { return True(G(gv::mobileLayout)); }

// Entries are object indices rather than instance ids, so a DotSet through the list addresses the
// button by its object.
double ListAt(Instance* self, int32_t k) { return ReadElement(self, iv::buttonList, k).Real(); }
void ListSet(Instance* self, int32_t k, double object) { WriteElement(self, iv::buttonList, 0, k, Value_Real(object)); }

bool Selected(Instance* self) { return Int(R(self, iv::selected)) != 0; }

// The stick crossing 0.5 in one direction this step.
bool CrossedBelow(double now, double last) { return Lt(now, -0.5) && Ge(last, -0.5); }
// Going from 0.2 to 0.7 counts, but 0.7 to 0.9 does not. A held stick therefore moves the focus
// once and must come back to 0.5 or less before it counts again.
bool CrossedAbove(double now, double last) { return Gt(now, 0.5) && Le(last, 0.5); }

// Compares the pointer with the position saved in the manager's Step_2. A resting mouse gives
// false, so it cannot take back a focus that the keyboard or pad has moved.
bool MouseMoved(Instance* self) {
  return !Eq(B(self, bv::mouse_x), DotR(obj::objButtonManager, iv::mousePrevX)) ||
         !Eq(B(self, bv::mouse_y), DotR(obj::objButtonManager, iv::mousePrevY));
}

// Does nothing until fadeIn is set. A step of 0.025 takes about 40 steps to reach full opacity.
void FadeInStep(Instance* self, double by) {
  if (True(R(self, iv::fadeIn)) && Lt(B(self, bv::image_alpha), 1))
    SetB(self, bv::image_alpha, B(self, bv::image_alpha) + by);
}

// The others are cleared before this one is set, because a mode button calling this is itself
// among objMenuBtn and would otherwise deselect itself.
void TakeFocus(Instance* self, Instance* other) {
  tdl::DotSet(obj::objMenuBtn, iv::selected, 0);
  Set(self, iv::selected, 1);
  front::Sound(self, other, snd::sndAlbumSelect, 1.75);
}

// A corner button takes the focus from a moving mouse over it and loses it
// when the mouse moves off it.
void CornerMouseFocus(Instance* self, Instance* other) {
  // Leaving early here lets a corner button that was selected by key or stick keep the focus while
  // the pointer rests elsewhere.
  if (!MouseMoved(self)) return;
  bool over = front::MouseOver(self, other);
  if (over && !Selected(self))
    TakeFocus(self, other);
  else if (!over && Selected(self))
    Set(self, iv::selected, 0);
}

void ReadPad(Instance* self, Instance* other) {
  // Cleared first so that a press does not linger when no pad is present, which gamePad marks with
  // -1.
  Set(self, iv::padPressed, 0);
  if (!Eq(G(gv::gamePad), -1)) Set(self, iv::padPressed, front::PadFace1(self, other) ? 1 : 0);
}

// What every run start does to the title: the menu goes, the cursor hides.
void LeaveMenu(Instance* self, Instance* other) {
  front::Kill(self, other, obj::objMenuGradient);
  front::Sound(self, other, snd::sndStart, 0.8);
  front::Sound(self, other, snd::sndCrush, 1.25);
  if (front::ModeIs("PC")) Call(bf::window_set_cursor, self, other, {front::kCrNone});
}

// Mode buttons get fadeOut and remove themselves in their Step once transparent, about 20 steps
// from full opacity. The two corner buttons go at once.
void HideMenu(Instance* self, Instance* other) {
  tdl::DotSet(obj::objMenuBtn, iv::fadeOut, 1);
  front::Kill(self, other, obj::objVarioButton);
  front::Kill(self, other, obj::objOptionsButton);
}

void StartPlay(Instance* self, Instance* other) {
  DotSet(obj::introManager, iv::gotoLevel, 1);
  DotSetB(obj::objMalvosLogo, bv::image_alpha, 0);
  // With the opacity at 0 and fadeIn still set, the logo's Step would fade it straight back in.
  DotSet(obj::objMalvosLogo, iv::fadeIn, 0);
  DotSet(obj::introManager, iv::flashAlpha, 1);
  DotSet(obj::introManager, iv::flashAlphaPerStep, 0.075);
  DotSet(obj::introManager, iv::flashColor, front::kWhite);
  DotSet(obj::introManager, iv::transitionDelay, 30);
  DotSet(obj::introManager, iv::fadeSpeed, 0.01);
  DotSet(obj::introManager, iv::transition, 1);
  if (front::Exists(self, other, obj::objLogoRisova)) front::Kill(self, other, obj::objLogoRisova);
  LeaveMenu(self, other);
  HideMenu(self, other);
}

void DrawCorner(Instance* self, Instance* other, double alpha) {
  // The highlight goes down first so the button covers it. It sits 10 higher and is drawn at full
  // opacity, whatever alpha the button itself gets.
  if (Selected(self))
    Call(bf::draw_sprite_ext, self, other,
         {spr::sprButtonVarioBack, 0, B(self, bv::x), B(self, bv::y) - 10, 1, 1, 0, front::kWhite, 1});
  Call(bf::draw_sprite_ext, self, other,
       {B(self, bv::sprite_index), B(self, bv::image_index), B(self, bv::x), B(self, bv::y), B(self, bv::image_xscale),
        B(self, bv::image_yscale), 0, front::kWhite, alpha});
}

}  // namespace titlemenu

// ---- Focus controller -------------------------------------------------------------

void tdl_Object_objButtonManager_Create_0(Instance* self, Instance*) {
  // A placeholder: slot 0 holds no button until the alarm fills the list.
  titlemenu::ListSet(self, 0, -1);
  for (int32_t v : {iv::buttonIndex, iv::buttonIndexMax, iv::padX, iv::padY, iv::padXLast, iv::padYLast})
    Set(self, v, 0);
  // Starting from the current pointer position keeps the first step from counting as a mouse
  // movement.
  Set(self, iv::mousePrevX, B(self, bv::mouse_x));
  Set(self, iv::mousePrevY, B(self, bv::mouse_y));
  // The story button's Create may make the time attack and endless buttons. Building the list a
  // step later lets the alarm find them whichever object was created first.
  SetB(self, bv::alarm, 1, 0);
}

// Slot 0 is the story button and the rest follow. With time attack present, Vario unlocked and no
// touch layout the order is story 0, time attack 1, endless 2, quit 3, options 4, Vario 5, so
// optionIndex is 4 and buttonIndexMax 5. On touch quit is left out and both numbers drop by one.
// Without time attack the options button is last.
void tdl_Object_objButtonManager_Alarm_0(Instance* self, Instance* other) {
  titlemenu::ListSet(self, 0, obj::objMenuBtnStory);
  Set(self, iv::optionIndex, 4);
  bool touch = titlemenu::TouchLayout();
  bool vario = True(G(gv::varioUnlocked));
  std::vector<int32_t> rest;
  if (front::Exists(self, other, obj::objMenuBtnTimeAttack)) {
    rest = {obj::objMenuBtnTimeAttack, obj::objMenuBtnEndless};
    if (!touch) rest.push_back(obj::objMenuBtnQuit);
    rest.push_back(obj::objOptionsButton);
    // Taken right after the options button is added: the size of rest equals that button's slot,
    // because slot 0 lies outside rest. Adding Vario before this line would make the index point
    // at the wrong button.
    Set(self, iv::optionIndex, static_cast<double>(rest.size()));
    if (vario) rest.push_back(obj::objVarioButton);
  } else {
    if (!touch) rest.push_back(obj::objMenuBtnQuit);
    rest.push_back(obj::objOptionsButton);
    Set(self, iv::optionIndex, static_cast<double>(rest.size()));
  }
  for (size_t k = 0; k < rest.size(); ++k) titlemenu::ListSet(self, static_cast<int32_t>(k + 1), rest[k]);
  Set(self, iv::buttonIndexMax, static_cast<double>(rest.size()));
  // Quit was left out of the list for touch, so its button is removed too.
  if (touch) front::Kill(self, other, obj::objMenuBtnQuit);
  DotSet(titlemenu::ListAt(self, 0), iv::selected, 1);
}

void tdl_Object_objButtonManager_Step_0(Instance* self, Instance* other) {
  // The direction flags last a single step; left set, they would move the focus again on the
  // following step.
  for (int32_t v : {iv::padDown, iv::padUp, iv::padLeft, iv::padRight}) Set(self, v, 0);
  int32_t chosen = -1;
  if (!Eq(G(gv::gamePad), -1)) {
    // The old reading has to be saved before the new one is taken, or a crossing of the threshold
    // could not be seen.
    Set(self, iv::padXLast, R(self, iv::padX));
    Set(self, iv::padYLast, R(self, iv::padY));
    Set(self, iv::padX, CallR(bf::gamepad_axis_value, self, other, {G(gv::gamePad), front::kPadAxisLH}));
    Set(self, iv::padY, CallR(bf::gamepad_axis_value, self, other, {G(gv::gamePad), front::kPadAxisLV}));
    double x = R(self, iv::padX), y = R(self, iv::padY), xl = R(self, iv::padXLast), yl = R(self, iv::padYLast);
    if (titlemenu::CrossedBelow(y, yl)) Set(self, iv::padUp, 1);
    if (titlemenu::CrossedAbove(y, yl)) Set(self, iv::padDown, 1);
    if (titlemenu::CrossedBelow(x, xl)) Set(self, iv::padLeft, 1);
    if (titlemenu::CrossedAbove(x, xl)) Set(self, iv::padRight, 1);
  }
  if (True(R(self, iv::padDown)) || front::KeyPressed(self, other, front::kVkDown) ||
      front::KeyPressed(self, other, titlemenu::kVkS)) {
    Set(self, iv::buttonIndex, R(self, iv::buttonIndex) + 1);
    // buttonIndexMax is the last valid slot, not a count. With 5, moving down from 5 gives 6 and
    // wraps to 0, and moving up from 0 wraps to 5.
    if (Gt(R(self, iv::buttonIndex), R(self, iv::buttonIndexMax))) Set(self, iv::buttonIndex, 0);
    chosen = Int(R(self, iv::buttonIndex));
  }
  if (True(R(self, iv::padUp)) || front::KeyPressed(self, other, front::kVkUp) ||
      front::KeyPressed(self, other, titlemenu::kVkW)) {
    Set(self, iv::buttonIndex, R(self, iv::buttonIndex) - 1);
    if (Lt(R(self, iv::buttonIndex), 0)) Set(self, iv::buttonIndex, R(self, iv::buttonIndexMax));
    chosen = Int(R(self, iv::buttonIndex));
  }
  if (True(R(self, iv::padLeft)) || front::KeyPressed(self, other, front::kVkLeft) ||
      front::KeyPressed(self, other, titlemenu::kVkA)) {
    // Left jumps straight to the options button from anywhere in the list.
    Set(self, iv::buttonIndex, R(self, iv::optionIndex));
    chosen = Int(R(self, iv::buttonIndex));
  }
  // Right jumps to the last slot, which belongs to Vario only when that mode is unlocked. Without
  // the check it would land on the options button.
  if ((True(R(self, iv::padRight)) || front::KeyPressed(self, other, front::kVkRight) ||
       front::KeyPressed(self, other, titlemenu::kVkD)) &&
      True(G(gv::varioUnlocked))) {
    Set(self, iv::buttonIndex, R(self, iv::buttonIndexMax));
    chosen = Int(R(self, iv::buttonIndex));
  }
  // The blocks above share one result, so several inputs in a step make one sound and the final
  // index wins. The loop includes buttonIndexMax, so the last button is cleared as well.
  if (chosen != -1) {
    front::Sound(self, other, snd::sndAlbumSelect, 1.75);
    for (int32_t k = 0; k <= Int(R(self, iv::buttonIndexMax)); ++k) DotSet(titlemenu::ListAt(self, k), iv::selected, 0);
    DotSet(titlemenu::ListAt(self, chosen), iv::selected, 1);
  }
}

// Runs in the end step, after the buttons' Step events. Saving the position earlier would let
// buttons that step after the manager see no movement at all.
void tdl_Object_objButtonManager_Step_2(Instance* self, Instance*) {
  Set(self, iv::mousePrevX, B(self, bv::mouse_x));
  Set(self, iv::mousePrevY, B(self, bv::mouse_y));
}

// ---- Mode buttons ---------------------------------------------------------------------

void tdl_Object_objMenuBtn_Create_0(Instance* self, Instance*) {
  Set(self, iv::scaleX, 1);
  Set(self, iv::scaleY, 1);
  SetB(self, bv::image_alpha, 0);
  Set(self, iv::fadeIn, 0);
  Set(self, iv::fadeOut, 0);
  Set(self, iv::selected, 0);
}

void tdl_Object_objMenuBtn_Step_0(Instance* self, Instance* other) {
  titlemenu::FadeInStep(self, 0.025);
  // A button that is leaving takes no input. Since starting a run sets fadeOut on the mode
  // buttons, this return also keeps a second press from starting the run again.
  if (True(R(self, iv::fadeOut))) {
    SetB(self, bv::image_alpha, B(self, bv::image_alpha) - 0.05);
    if (Le(B(self, bv::image_alpha), 0)) front::Kill(self, other, front::Id(self));
    return;
  }
  // Input is ignored until the button is visible enough, so a press during the first moments of
  // the fade does nothing.
  if (!Gt(B(self, bv::image_alpha), 0.1)) return;
  if (True(R(self, iv::selected))) {
    titlemenu::ReadPad(self, other);
    // A click counts only with the pointer over the button, while the pad button, Enter and Space
    // work wherever it is. They reach the selected button alone.
    if ((front::MouseOver(self, other) && front::MousePressed(self, other, front::kMbLeft)) ||
        True(R(self, iv::padPressed)) || front::KeyPressed(self, other, front::kVkEnter) ||
        front::KeyPressed(self, other, front::kVkSpace))
      front::UserEvent(self, other, 0);
  }
  if (!titlemenu::MouseMoved(self)) return;
  // Moving off a mode button does not drop its focus, unlike with the corner buttons, so a choice
  // remains for the keys.
  if (front::MouseOver(self, other) && !True(R(self, iv::selected))) titlemenu::TakeFocus(self, other);
}

void tdl_Object_objMenuBtn_Draw_0(Instance* self, Instance* other) {
  if (titlemenu::Selected(self) && !True(R(self, iv::fadeOut)))
    Call(bf::draw_sprite_ext, self, other,
         {spr::sprBtnBack, 0, B(self, bv::x), B(self, bv::y), R(self, iv::scaleX), R(self, iv::scaleY), 0,
          front::kWhite, B(self, bv::image_alpha)});
  Call(bf::draw_self, self, other);
}

void tdl_Object_objMenuBtnStory_Create_0(Instance* self, Instance* other) {
  tdl_Object_objMenuBtn_Create_0(self, other);
  Set(self, iv::selected, 1);
  // The two extra modes exist only once Vario is unlocked. The manager's alarm relies on this when
  // it looks for the time attack button.
  if (!True(G(gv::varioUnlocked))) return;
  // Position is read before the button moves itself. For y = 400, os_device 0 gives story 310,
  // time attack 400 and endless 490. Other values give 244, 322 and 400, so the lowest button
  // keeps the original spot.
  double x = B(self, bv::x), y = B(self, bv::y);
  if (Eq(B(self, bv::os_device), 0)) {
    front::Make(self, other, x, y, obj::objMenuBtnTimeAttack);
    front::Make(self, other, x, y + 90, obj::objMenuBtnEndless);
    SetB(self, bv::y, y - 90);
  } else {
    front::Make(self, other, x, y - 78, obj::objMenuBtnTimeAttack);
    front::Make(self, other, x, y, obj::objMenuBtnEndless);
    SetB(self, bv::y, y - 156);
  }
}

void tdl_Object_objMenuBtnEndless_Create_0(Instance* self, Instance* other) {
  tdl_Object_objMenuBtn_Create_0(self, other);
}
void tdl_Object_objMenuBtnTimeAttack_Create_0(Instance* self, Instance* other) {
  tdl_Object_objMenuBtn_Create_0(self, other);
}
void tdl_Object_objMenuBtnStory_Draw_0(Instance* self, Instance* other) { tdl_Object_objMenuBtn_Draw_0(self, other); }
void tdl_Object_objMenuBtnEndless_Draw_0(Instance* self, Instance* other) { tdl_Object_objMenuBtn_Draw_0(self, other); }
void tdl_Object_objMenuBtnTimeAttack_Draw_0(Instance* self, Instance* other) {
  tdl_Object_objMenuBtn_Draw_0(self, other);
}

void tdl_Object_objMenuBtnStory_Other_10(Instance* self, Instance* other) {
  SetG(gv::timeAttack, 0);
  // Once the cape is fully visible its sequence has already begun, so the flash and the alarms are
  // not set again. Otherwise the cape appears after 120 steps, and introManager's own alarm is set
  // to 160. Unlike endless and time attack, this handler leaves varioMode as the player set it.
  if (!Eq(DotB(obj::objMalvosCape, bv::image_alpha), 1)) {
    DotSetB(obj::objMalvosLogo, bv::image_alpha, 0);
    DotSet(obj::objMalvosLogo, iv::fadeIn, 0);
    DotSetB(obj::objMalvosCape, bv::alarm, 120, 0);
    if (front::Exists(self, other, obj::objLogoRisova)) front::Kill(self, other, obj::objLogoRisova);
    DotSet(obj::introManager, iv::flashAlpha, 1);
    DotSet(obj::introManager, iv::flashAlphaPerStep, 0.075);
    DotSet(obj::introManager, iv::flashColor, front::kWhite);
    DotSetB(obj::introManager, bv::alarm, 160, 0);
  }
  titlemenu::LeaveMenu(self, other);
  titlemenu::HideMenu(self, other);
}

void tdl_Object_objMenuBtnEndless_Other_10(Instance* self, Instance* other) {
  titlemenu::StartPlay(self, other);
  SetG(gv::endless, 1);
  SetG(gv::varioMode, 0);
}

void tdl_Object_objMenuBtnTimeAttack_Other_10(Instance* self, Instance* other) {
  titlemenu::StartPlay(self, other);
  SetG(gv::timeAttack, 1);
  SetG(gv::varioMode, 0);
}

void tdl_Object_objMenuBtnQuit_Other_10(Instance* self, Instance* other) { Call(bf::game_end, self, other); }

// ---- Corner buttons -----------------------------------------------------------------

void tdl_Object_objVarioButton_Create_0(Instance* self, Instance* other) {
  // This opacity shows the mode, 0.5 for off and 1 for on. It stays apart from image_alpha, which
  // handles the fade, and Draw multiplies the two.
  Set(self, iv::alpha, 0.5);
  Set(self, iv::fadeIn, 0);
  Set(self, iv::selected, 0);
  SetB(self, bv::image_alpha, 0);
  if (True(G(gv::varioMode))) Set(self, iv::alpha, 1);
  if (!True(G(gv::varioUnlocked))) Call(bf::instance_destroy, self, other);
  SetB(self, bv::alarm, 1, 0);
}

void tdl_Object_objVarioButton_Alarm_0(Instance* self, Instance*) { SetB(self, bv::y, front::ViewH(self) - 64); }

void tdl_Object_objVarioButton_Step_0(Instance* self, Instance* other) {
  titlemenu::FadeInStep(self, 0.025);
  if (!Gt(B(self, bv::image_alpha), 0.1)) return;
  titlemenu::CornerMouseFocus(self, other);
  if (!True(R(self, iv::selected))) return;
  titlemenu::ReadPad(self, other);
  // The pointer is not tested here. CornerMouseFocus has just dropped the focus if the mouse moved
  // off, so being selected stands in for being under the pointer.
  if (!front::MousePressed(self, other, front::kMbLeft) && !True(R(self, iv::padPressed))) return;
  bool on = !True(G(gv::varioMode));
  SetG(gv::varioMode, on ? 1 : 0);
  // The previous banner goes first, so quick toggling does not stack several. The new one starts
  // at the middle of the view's lower edge, with frame 0 for on and 1 for off.
  front::Kill(self, other, obj::objVarioText);
  double banner = front::Make(self, other, front::ViewX(self) + front::ViewW(self) * 0.5,
                              front::ViewY(self) + front::ViewH(self), obj::objVarioText);
  DotSetB(banner, bv::image_index, on ? 0 : 1);
  Script(tdl_Script_SoundPlay, self, other, {snd::sndGold});
  Set(self, iv::alpha, on ? 1 : 0.5);
}

void tdl_Object_objVarioButton_Draw_0(Instance* self, Instance* other) {
  titlemenu::DrawCorner(self, other, B(self, bv::image_alpha) * R(self, iv::alpha));
}

void tdl_Object_objOptionsButton_Create_0(Instance* self, Instance*) {
  Set(self, iv::fadeIn, 0);
  Set(self, iv::selected, 0);
  SetB(self, bv::image_alpha, 0);
  SetB(self, bv::alarm, 1, 0);
}

void tdl_Object_objOptionsButton_Alarm_0(Instance* self, Instance*) { SetB(self, bv::y, front::ViewH(self) - 56); }

void tdl_Object_objOptionsButton_Step_0(Instance* self, Instance* other) {
  titlemenu::FadeInStep(self, 0.025);
  if (!Gt(B(self, bv::image_alpha), 0.1)) return;
  // Android has no hovering pointer to give focus beforehand, so there a tap must hit the button
  // itself and does the focusing and opening in one go.
  if (!front::ModeIs("Android")) {
    titlemenu::CornerMouseFocus(self, other);
    titlemenu::ReadPad(self, other);
    if (titlemenu::Selected(self) &&
        (front::MousePressed(self, other, front::kMbLeft) || True(R(self, iv::padPressed))))
      front::Goto(self, other, room::roomOptions);
  } else if (front::MousePressed(self, other, front::kMbLeft) && front::MouseOver(self, other)) {
    titlemenu::TakeFocus(self, other);
    front::Goto(self, other, room::roomOptions);
  }
}

void tdl_Object_objOptionsButton_Draw_0(Instance* self, Instance* other) {
  titlemenu::DrawCorner(self, other, B(self, bv::image_alpha));
}

// ---- Banner, second title word, gradient ----------------------------------------------

void tdl_Object_objVarioText_Create_0(Instance* self, Instance*) {
  Set(self, iv::ticks, 0);
  SetB(self, bv::vspeed, -12);
  Set(self, iv::destroyTimer, 60);
  SetB(self, bv::image_speed, 0);
}

void tdl_Object_objVarioText_Step_0(Instance* self, Instance* other) {
  Set(self, iv::ticks, R(self, iv::ticks) + 1);
  if (Lt(B(self, bv::vspeed), 0)) {
    SetB(self, bv::vspeed, B(self, bv::vspeed) + 1.5);
    if (Ge(B(self, bv::vspeed), 0)) SetB(self, bv::vspeed, 0);
  }
  // Speed climbs from -12 by 1.5 a step, so it is -4.5 after five steps and -3 after six. Blinking
  // and the 60-step countdown begin on that sixth step, and the banner is gone on the 65th.
  if (!Gt(B(self, bv::vspeed), -4)) return;
  // Flips between hidden and shown on even ticks, so each state lasts two steps.
  if (Eq(Mod(R(self, iv::ticks), 2), 0)) SetB(self, bv::image_alpha, Eq(B(self, bv::image_alpha), 0) ? 1 : 0);
  Set(self, iv::destroyTimer, R(self, iv::destroyTimer) - 1);
  if (Le(R(self, iv::destroyTimer), 0)) front::Kill(self, other, front::Id(self));
}

void tdl_Object_objLogoRisova_Create_0(Instance* self, Instance*) { SetB(self, bv::image_speed, 0.15); }

// Starts the second half: the shadow sprite plays from its first frame. Other_7 then sees a
// different sprite and simply holds the last frame.
void tdl_Object_objLogoRisova_Alarm_0(Instance* self, Instance*) {
  SetB(self, bv::image_speed, 0.15);
  SetB(self, bv::sprite_index, spr::sprLogoRisovaShadow);
  SetB(self, bv::image_index, 0);
}

void tdl_Object_objLogoRisova_Other_7(Instance* self, Instance*) {
  if (Int(B(self, bv::sprite_index)) == spr::sprLogoRisova) {
    // An alarm that is already running is left alone; setting it again at a later animation end
    // would keep pushing the change of sprite back.
    if (Le(B(self, bv::alarm, 0), 0)) {
      SetB(self, bv::image_speed, 0);
      SetB(self, bv::image_index, B(self, bv::image_number) - 1);
      SetB(self, bv::alarm, 60, 0);
    }
  } else {
    SetB(self, bv::image_speed, 0);
    SetB(self, bv::image_index, B(self, bv::image_number) - 1);
  }
}

void tdl_Object_objMenuGradient_Create_0(Instance* self, Instance*) {
  Set(self, iv::fadeIn, 0);
  SetB(self, bv::image_alpha, 0);
}

void tdl_Object_objMenuGradient_Step_0(Instance* self, Instance*) { titlemenu::FadeInStep(self, 0.05); }

void tdl_Object_objMenuGradient_Draw_0(Instance* self, Instance* other) {
  // Anchored at the view's lower left corner and stretched by the view's width as x scale, so a
  // sprite one pixel wide would span the view exactly.
  Call(bf::draw_sprite_ext, self, other,
       {B(self, bv::sprite_index), 0, front::ViewX(self), front::ViewY(self) + front::ViewH(self), front::ViewW(self),
        1, 0, front::kWhite, B(self, bv::image_alpha)});
}
