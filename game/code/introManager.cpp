// The controller of every story room (title, intro pages, outro pages): the
// page clock, the fades and flashes, the title's presents and menu phases, the
// view pans, and the room sequencer (user event 0, Escape and Backspace).
#include "FrontCommon.h"

using namespace tdl;

namespace intromanager {

// The fades and pans add up small fractions that may miss 0 or 1 by a hair, so a value within this
// margin counts as arrived.
constexpr double kEps = 0.00001;
constexpr int32_t kFullScreenKey = 115, kOutroDebugKey = 79;

std::string SettingsPath(Instance* self) {
  return std::string(BValue(self, bv::working_directory).Text()) + "\\score.ini";
}

// With only_outro set, the mark is written in the first outro room alone. Create can therefore
// call this in every room, and elsewhere the file is just opened and closed.
void WriteCutscene(Instance* self, Instance* other, const char* key, bool only_outro) {
  Call(bf::ini_open, self, other, {SettingsPath(self).c_str()});
  if (!only_outro || front::RoomIs(self, room::roomOutro1))
    Call(bf::ini_write_real, self, other, {"cutscenes", key, 1});
  Call(bf::ini_close, self, other);
}

// Only stores the values; Draw shows the flash and lowers it. An alpha above 1 stays opaque for a
// while: 2 at 0.01 a draw holds for about 100 draws and then fades over another 100.
void Flash(Instance* self, double colour, double alpha, double per_step) {
  Set(self, iv::flashAlpha, alpha);
  Set(self, iv::flashColor, colour);
  Set(self, iv::flashAlphaPerStep, per_step);
}

// Runs last in Create, so what a room sets here replaces the general defaults. A room with no case
// keeps the plain fade-in from an opaque overlay.
void SetUpRoom(Instance* self, Instance* other) {
  int32_t r = Int(B(self, bv::room));
  switch (r) {
    case room::roomIntro:
      SetG(gv::completedGame, 0);
      Set(self, iv::viewTween, 0);
      Call(bf::audio_stop_all, self, other);
      Call(bf::audio_stop_music, self, other);
      Call(bf::audio_music_gain, self, other, {0, 0});
      Set(self, iv::vrelAlpha, 1.75);
      // At 0.005 a step the overlay stays opaque for 150 steps and is gone after 350. The presents
      // sprite is drawn above it and fades sooner, after about 233 draws.
      Set(self, iv::transitionAlpha, 1.75);
      Set(self, iv::fadeSpeed, 0.005);
      if (front::ModeIs("PC")) Call(bf::window_set_cursor, self, other, {front::kCrDefault});
      // Coming back from the game shortens the fade-in to about 18 steps. The flag is cleared at
      // once, so it counts for one visit.
      if (True(G(gv::returningToMenu))) {
        Set(self, iv::transitionDelay, 0);
        Set(self, iv::fadeSpeed, 0.1);
        DotSet(obj::objMalvosLogo, iv::appearDelay, 1);
        SetG(gv::returningToMenu, 0);
      }
      break;
    case room::roomIntro2: Flash(self, front::kBlack, 2, 0.01); break;
    case room::roomIntro4:
    case room::roomIntro6:
      // Dropping the overlay that Create left opaque lets the white flash open the page instead of
      // a fade from black.
      Set(self, iv::transitionAlpha, 0);
      Flash(self, front::kWhite, 1, 0.01);
      break;
    case room::roomIntro5:
      Set(self, iv::transitionAlpha, 0);
      // Holds the finished black for 30 steps. While this timer runs, OverlayStep does not raise
      // user event 0 and goes to the sixth page itself when it ends.
      Set(self, iv::roomGotoTimer, 30);
      Flash(self, front::kWhite, 1, 0.01);
      break;
    case room::roomIntro7: Set(self, iv::transitionAlpha, 0); break;
    case room::roomIntro8: Flash(self, front::kWhite, 1, 0.05); break;
    case room::roomIntro9: SetB(self, bv::background_alpha, 0, 1); break;
    case room::roomIntro10: Flash(self, front::kBlack, 1, 0.0025); break;
    // Pan reads this, and Create gives it no default, so a room that pans must set it to 0 itself.
    case room::roomIntro11: Set(self, iv::viewTween, 0); break;
    case room::roomOutro1:
      // The title sets the music gain to 0, so it is brought back to full before the outro track
      // starts.
      Call(bf::audio_music_gain, self, other, {1, 0});
      Call(bf::audio_play_music, self, other, {True(G(gv::varioMode)) ? snd::musicEndVario : snd::musicEndNormal, 1});
      Flash(self, front::kWhite, 1, 0.0025);
      // Marks the page as one that a press cannot skip: Step ignores the start press, and the
      // sequencer does not jump to a level.
      Set(self, iv::outro, 1);
      WriteCutscene(self, other, "varioDefeat", false);
      break;
    case room::roomOutro2:
      Set(self, iv::outro, 1);
      if (True(G(gv::varioMode))) SetB(self, bv::background_index, gameres::background::backOutro2Vario, 0);
      break;
    case room::roomOutro3:
      Set(self, iv::outro, 1);
      Set(self, iv::viewTween, 0);
      // Alarm 1 switches varioMode on a step later, after this page has been set up with the mode
      // still off.
      SetB(self, bv::alarm, 1, 1);
      break;
    case room::roomOutro3Vario:
      Set(self, iv::outro, 1);
      Set(self, iv::viewTween, 0);
      SetB(self, bv::background_alpha, -0.5, 1);
      break;
    default: break;
  }
}

// The fade-out that ends a page: its start values.
void FadeOut(Instance* self, double blend, double speed) {
  // The overlay's alpha is left as it is, so a fade-out asked for during the fade-in turns round
  // from the present value without a jump.
  Set(self, iv::transition, 1);
  Set(self, iv::transitionBlend, blend);
  Set(self, iv::fadeSpeed, speed);
}

// Needs the previous position that the end-of-step event stores, so it has to run after the view
// has moved in this step and before that event.
void TrackViewSpeed(Instance* self) {
  Set(self, iv::viewSpeedX, front::ViewX(self) - R(self, iv::prevViewX));
  Set(self, iv::viewSpeedY, front::ViewY(self) - R(self, iv::prevViewY));
}

// A pan of view 0 from y = height up to 0, and the parallax tile layers with it.
void Pan(Instance* self, Instance* other, double height, double rate, bool two_layers) {
  // The rate sets the length: 0.005 takes 200 steps and 0.0025 takes 400. The margin avoids one
  // more addition when the sum falls just short of 1.
  if (Lt(R(self, iv::viewTween), 1 - kEps)) Set(self, iv::viewTween, R(self, iv::viewTween) + rate);
  Set(self, iv::yView, height - front::Ease(self, other, R(self, iv::viewTween)) * height);
  // yView keeps the fraction while the view itself gets a whole number, so the picture does not
  // sit between pixels.
  SetB(self, bv::view_yview, CallR(bf::floor, self, other, {R(self, iv::yView)}), 0);
  TrackViewSpeed(self);
  if (two_layers) Script(tdl_Script_AdjustParaTiles, self, other, {1000009, 0.25});
  Script(tdl_Script_AdjustParaTiles, self, other, {1000000, 0.5});
}

bool StartPress(Instance* self, Instance* other) {
  // On the PC mode a key, a click or the pad's button will do. In other modes just the pointer
  // press counts.
  if (front::ModeIs("PC"))
    return front::KeyPressed(self, other, front::kVkAnyKey) || front::DeviceMousePressed(self, other) ||
           front::PadFace1(self, other);
  return front::DeviceMousePressed(self, other);
}

// The menu of the title comes up: a white flash, the buttons fade in.
void ShowMenu(Instance* self, Instance* other) {
  // Puts the pan at its end at once, so TitleStep sets the view to its final height.
  Set(self, iv::viewTween, 1);
  Flash(self, front::kWhite, 1, 0.075);
  // The remaining cover now clears at 0.1 a step, within 18 steps even from its starting value of
  // 1.75.
  Set(self, iv::transitionDelay, 0);
  Set(self, iv::fadeSpeed, 0.1);
  // Ends the presents phase, so from the next step TitleStep takes its second branch.
  Set(self, iv::vrelAlpha, 0);
  for (int32_t o : {obj::objMenuBtn, obj::objMenuGradient, obj::objVarioButton, obj::objOptionsButton})
    tdl::DotSet(o, iv::fadeIn, 1);
  DotSetB(obj::objOptionsButton, bv::image_alpha, 1);
  front::Kill(self, other, obj::objPressAny);
  // The soundtrack screen's corner button joins the menu on the mouse-driven mode.
  if (front::ModeIs("PC") && !front::Exists(self, other, obj::objOSTButton))
    front::Make(self, other, 0, 0, obj::objOSTButton);
}

void TitleStep(Instance* self, Instance* other) {
  // The alpha of the presents sprite is also the phase of the title. While it is above zero, a
  // press of any kind skips straight to the menu.
  if (Gt(R(self, iv::vrelAlpha), kEps)) {
    bool press = front::DeviceMousePressed(self, other) || front::KeyPressed(self, other, front::kVkAnyKey) ||
                 front::PadFace1(self, other);
    if (press) {
      DotSetB(obj::objMalvosLogo, bv::image_alpha, 1);
      DotSet(obj::objMalvosLogo, iv::appearDelay, 1);
      Set(self, iv::viewTween, 1);
      if (!front::Exists(self, other, obj::objLogoRisova)) DotSetB(obj::objMalvosLogo, bv::alarm, 1, 0);
      ShowMenu(self, other);
    }
  } else {
    // After the presents, the keyboard counts only through Space on the PC mode.
    bool press = front::ModeIs("PC") ? (front::KeyPressed(self, other, front::kVkSpace) ||
                                        front::DeviceMousePressed(self, other) || front::PadFace1(self, other))
                                     : front::DeviceMousePressed(self, other);
    if (press) {
      if (front::Exists(self, other, obj::objMenuBtnStory)) {
        // While the story button has not begun to fade in, a press brings up the menu. Once it
        // has, the press is ignored here.
        if (!True(DotR(obj::objMenuBtnStory, iv::fadeIn))) ShowMenu(self, other);
      } else {
        // With no story button in the room, the press leaves the title for a level. gotoLevel
        // makes the sequencer skip the intro pages when the overlay has closed.
        Set(self, iv::transition, 1);
        Set(self, iv::transitionDelay, 0);
        Set(self, iv::fadeSpeed, 0.1);
        Set(self, iv::gotoLevel, 1);
      }
    }
  }
  // The pan waits until the cover has come down to 1, so none of it is spent behind full black. At
  // 0.002 a step it then takes 500 steps.
  if (Lt(R(self, iv::viewTween), 1 - kEps) && Le(R(self, iv::transitionAlpha), 1 + kEps))
    Set(self, iv::viewTween, R(self, iv::viewTween) + 0.002);
  Set(self, iv::yView, 320 - front::Ease(self, other, R(self, iv::viewTween)) * 320);
  SetB(self, bv::view_yview, CallR(bf::floor, self, other, {R(self, iv::yView)}), 0);
  TrackViewSpeed(self);
}

// The page's own timed actions. A cut asks for the next room; the rest of the
// step still runs, as after any room change.
void PageStep(Instance* self, Instance* other) {
  // Step adds one to the clock before this runs, so the first step sees 1 and each time below is
  // met once. A clock that skipped values would miss its page change.
  double t = R(self, iv::ticks);
  switch (Int(B(self, bv::room))) {
    case room::roomIntro: TitleStep(self, other); break;
    case room::roomIntro2:
      // Uses the default speed of 0.025, so the overlay closes in 40 steps, counting this one, and
      // the page ends at tick 499.
      if (Eq(t, 460)) Set(self, iv::transition, 1);
      break;
    case room::roomIntro3:
      if (Eq(t, 320)) front::Goto(self, other, room::roomIntro4);
      break;
    case room::roomIntro4:
      if (Eq(t, 160)) front::Goto(self, other, room::roomIntro5);
      break;
    case room::roomIntro5:
      if (Eq(t, 120)) FadeOut(self, front::kBlack, 0.05);
      break;
    case room::roomIntro6:
      if (Eq(t, 180)) front::Goto(self, other, room::roomIntro7);
      break;
    case room::roomIntro7:
      // Passing the present blend back in keeps the fade's colour and changes just its speed.
      if (Eq(t, 180)) FadeOut(self, R(self, iv::transitionBlend), 0.01);
      break;
    case room::roomIntro8:
      if (Eq(t, 120)) FadeOut(self, front::kWhite, 0.01);
      break;
    case room::roomIntro9:
      // The second background jumps to full at tick 80, then loses 0.05 a step until it is no
      // longer above 0.75. Before tick 80 it is 0, so the second branch does nothing.
      if (Eq(t, 80))
        SetB(self, bv::background_alpha, 1, 1);
      else if (Gt(B(self, bv::background_alpha, 1), 0.75))
        SetB(self, bv::background_alpha, B(self, bv::background_alpha, 1) - 0.05, 1);
      if (Eq(t, 140)) FadeOut(self, front::kWhite, 0.01);
      break;
    case room::roomIntro10:
      if (Eq(t, 240)) FadeOut(self, R(self, iv::transitionBlend), 0.015);
      break;
    case room::roomIntro11:
      Pan(self, other, 96, 0.005, false);
      if (Eq(t, 480)) FadeOut(self, R(self, iv::transitionBlend), 0.02);
      break;
    case room::roomOutro1:
      if (Eq(t, 240)) FadeOut(self, front::kBlack, 0.01);
      break;
    case room::roomOutro2:
      if (Eq(t, 380)) FadeOut(self, front::kBlack, 0.01);
      break;
    case room::roomOutro3:
    case room::roomOutro3Vario:
      Pan(self, other, 82, 0.0025, true);
      if (Eq(t, 600)) FadeOut(self, R(self, iv::transitionBlend), 0.02);
      break;
    default: break;
  }
}

void OverlayStep(Instance* self, Instance* other) {
  // While a delay is left, the overlay neither fades nor ends the page.
  if (Gt(R(self, iv::transitionDelay), kEps)) {
    Set(self, iv::transitionDelay, R(self, iv::transitionDelay) - 1);
    return;
  }
  if (True(R(self, iv::transition))) {
    // Fading out raises user event 0 on the step that closes the overlay. With a room timer set,
    // the event is held back and the branch below counts the timer down over the closed overlay.
    if (Lt(R(self, iv::transitionAlpha), 1 - kEps)) {
      Set(self, iv::transitionAlpha, R(self, iv::transitionAlpha) + R(self, iv::fadeSpeed));
      if (Ge(R(self, iv::transitionAlpha), 1 - kEps) && Le(R(self, iv::roomGotoTimer), kEps))
        front::UserEvent(self, other, 0);
    } else if (Gt(R(self, iv::roomGotoTimer), kEps)) {
      Set(self, iv::roomGotoTimer, R(self, iv::roomGotoTimer) - 1);
      if (Le(R(self, iv::roomGotoTimer), kEps)) front::Goto(self, other, room::roomIntro6);
    } else {
      // A fade-out asked for while the overlay was already opaque (a press on a
      // page's first step) still ends the page.
      front::UserEvent(self, other, 0);
    }
  } else if (Gt(R(self, iv::transitionAlpha), kEps)) {
    // With no transition asked for, the overlay fades in from whatever alpha the room set.
    Set(self, iv::transitionAlpha, R(self, iv::transitionAlpha) - R(self, iv::fadeSpeed));
  }
}

void BackToTitle(Instance* self, Instance* other) {
  // On the title itself there is nowhere further back, so the game ends there, after the fonts
  // have been unloaded. From other pages the score and multiplier are reset first.
  if (front::RoomIs(self, room::roomIntro)) {
    Script(tdl_Script_UnloadFonts, self, other);
    Call(bf::game_end, self, other);
    return;
  }
  SetG(gv::currentScore, 0);
  SetG(gv::currentMultiplyer, 1);
  front::Goto(self, other, room::roomIntro);
}

}  // namespace intromanager

void tdl_Object_introManager_Create_0(Instance* self, Instance* other) {
  // Must be stored before TrackViewSpeed, so the first speed comes out as 0.
  Set(self, iv::prevViewX, front::ViewX(self));
  Set(self, iv::prevViewY, front::ViewY(self));
  intromanager::TrackViewSpeed(self);
  Call(bf::draw_texture_flush, self, other);
  Set(self, iv::currentVersion, 0);
  Set(self, iv::foundVersion, 0);
  SetText(self, iv::debugString, "");
  Set(self, iv::ticks, 0);
  Set(self, iv::transitionBlend, 0);
  SetG(gv::storedCharge, 0);
  Set(self, iv::roomGotoTimer, 0);
  SetG(gv::time, 0);
  SetG(gv::enemyHpMultiplyer, 1);
  SetG(gv::timeAttack, 0);
  SetG(gv::endless, 0);
  Set(self, iv::flashAlpha, 0);
  Set(self, iv::flashAlphaPerStep, 0);
  Set(self, iv::flashColor, front::kWhite);
  Set(self, iv::outro, 0);
  intromanager::WriteCutscene(self, other, "outroSeen", true);
  Set(self, iv::gotoLevel, 0);
  // When the window does not have the wanted size, alarm 4 centres it four ticks' index apart from
  // the other alarms, one step later.
  if (!Eq(CallR(bf::window_get_width, self, other), G(gv::resW)) ||
      !Eq(CallR(bf::window_get_height, self, other), G(gv::resH)))
    SetB(self, bv::alarm, 1, 4);
  kit::FitViewToResolution(self, other);
  Set(self, iv::yView, front::ViewY(self));
  // The default is an opaque overlay that clears in 40 steps. SetUpRoom below may replace it, so
  // these lines must stay above that call.
  Set(self, iv::transitionAlpha, 1);
  Set(self, iv::fadeSpeed, 0.025);
  Set(self, iv::transition, 0);
  Set(self, iv::transitionDelay, 0);
  Set(self, iv::vrelAlpha, 0);
  SetB(self, bv::alarm, 3, 3);
  intromanager::SetUpRoom(self, other);
}

void tdl_Object_introManager_Step_0(Instance* self, Instance* other) {
  Set(self, iv::ticks, R(self, iv::ticks) + 1);
  if (front::KeyPressed(self, other, intromanager::kFullScreenKey))
    Call(bf::window_set_fullscreen, self, other, {True(CallR(bf::window_get_fullscreen, self, other)) ? 0 : 1});
  intromanager::PageStep(self, other);
  // Runs after PageStep, so a press on the step of a page's own fade-out overrides its speed. The
  // title is left out because TitleStep handles its presses.
  if (!front::RoomIs(self, room::roomIntro) && intromanager::StartPress(self, other) && !True(R(self, iv::outro))) {
    Set(self, iv::fadeSpeed, 0.1);
    Set(self, iv::transition, 1);
    Set(self, iv::gotoLevel, 1);
  }
  // Comes after the page and the press, so a fade asked for in this step starts in this step.
  intromanager::OverlayStep(self, other);
  if (True(G(gv::debugging)) && front::KeyPressed(self, other, intromanager::kOutroDebugKey))
    front::Goto(self, other, room::roomOutro1);
}

void tdl_Object_introManager_Step_2(Instance* self, Instance*) {
  // Stored at the end of the step, once the view has moved, so the next step's TrackViewSpeed
  // measures one step of movement.
  Set(self, iv::prevViewX, front::ViewX(self));
  Set(self, iv::prevViewY, front::ViewY(self));
}

// The room sequencer.
void tdl_Object_introManager_Other_10(Instance* self, Instance* other) {
  // A press sets gotoLevel, and that takes precedence over the page order. On an outro page the
  // event then returns without changing rooms.
  if (True(R(self, iv::gotoLevel))) {
    // Create clears endless, so the elevator level is chosen only if the flag was raised after
    // that.
    if (!True(R(self, iv::outro)))
      front::Goto(self, other, True(G(gv::endless)) ? room::roomLevelElevator : room::roomLevelStart);
    return;
  }
  switch (Int(B(self, bv::room))) {
    case room::roomIntro: front::Goto(self, other, room::roomIntro2); break;
    case room::roomIntro2: front::Goto(self, other, room::roomIntro3); break;
    case room::roomIntro3: front::Goto(self, other, room::roomIntro4); break;
    case room::roomIntro4: front::Goto(self, other, room::roomIntro5); break;
    case room::roomIntro5: front::Goto(self, other, room::roomIntro6); break;
    case room::roomIntro6:
      Script(tdl_Script_SoundPlay, self, other, {snd::sndGlassBreak});
      front::Goto(self, other, room::roomIntro7);
      break;
    case room::roomIntro7: front::Goto(self, other, room::roomIntro8); break;
    case room::roomIntro8: front::Goto(self, other, room::roomIntro9); break;
    case room::roomIntro9: front::Goto(self, other, room::roomIntro10); break;
    case room::roomIntro10: front::Goto(self, other, room::roomIntro11); break;
    case room::roomIntro11: front::Goto(self, other, room::roomLevelStart); break;
    case room::roomOutro1: front::Goto(self, other, room::roomOutro2); break;
    case room::roomOutro2:
      front::Goto(self, other, True(G(gv::varioMode)) ? room::roomOutro3Vario : room::roomOutro3);
      break;
    case room::roomOutro3:
    case room::roomOutro3Vario:
      // Finishing either last outro page turns varioMode on and unlocks it, before the game-over
      // room is entered.
      SetG(gv::varioMode, 1);
      SetG(gv::varioUnlocked, 1);
      front::Goto(self, other, room::roomGameOver);
      break;
    default: break;
  }
}

void tdl_Object_introManager_Other_62(Instance*, Instance*) {}

void tdl_Object_introManager_KeyPress_27(Instance* self, Instance* other) { intromanager::BackToTitle(self, other); }
void tdl_Object_introManager_KeyPress_8(Instance* self, Instance* other) { intromanager::BackToTitle(self, other); }

void tdl_Object_introManager_Alarm_0(Instance* self, Instance* other) {
  // The old music is stopped first. The title has set the gain to 0, so the last call brings the
  // new track up to full over three seconds.
  Call(bf::audio_stop_music, self, other);
  Call(bf::audio_play_music, self, other, {snd::musicIntro, 1});
  Call(bf::audio_music_gain, self, other, {1, 3000});
}

void tdl_Object_introManager_Alarm_1(Instance*, Instance*) { SetG(gv::varioMode, 1); }

void tdl_Object_introManager_Alarm_2(Instance* self, Instance* other) {
  if (!Eq(R(self, iv::currentVersion), R(self, iv::foundVersion))) front::Make(self, other, 4, 4, obj::objPatch);
}

void tdl_Object_introManager_Alarm_3(Instance* self, Instance* other) {
  Script(tdl_Script_CheckForGamePads, self, other);
}

void tdl_Object_introManager_Alarm_4(Instance* self, Instance* other) { Call(bf::window_center, self, other); }

void tdl_Object_introManager_Draw_0(Instance* self, Instance* other) {
  // The draw order matters: the flash lies under the transition overlay, the presents sprite lies
  // above it so that it shows on black, and the borders cover them all.
  Set(self, iv::viewRight, front::ViewX(self) + front::ViewW(self));
  Set(self, iv::viewBot, front::ViewY(self) + front::ViewH(self));
  Set(self, iv::centerX, front::ViewX(self) + front::ViewW(self) * 0.5);
  Set(self, iv::centerY, front::ViewY(self) + front::ViewH(self) * 0.5);
  if (Gt(R(self, iv::flashAlpha), intromanager::kEps)) {
    Call(bf::draw_set_alpha, self, other, {R(self, iv::flashAlpha)});
    front::FilledRect(self, other, front::ViewX(self), front::ViewY(self), R(self, iv::viewRight), R(self, iv::viewBot),
                      R(self, iv::flashColor));
    Call(bf::draw_set_alpha, self, other, {1});
    // The flash fades by draws, while the overlay fades by steps in OverlayStep.
    Set(self, iv::flashAlpha, R(self, iv::flashAlpha) - R(self, iv::flashAlphaPerStep));
  }
  if (True(G(gv::debugging))) {
    Script(tdl_Script_DrawFreeDebugString, self, other, {32, 64, "TURN OFF DEBUG FOR RELEASE!"});
    Script(tdl_Script_DrawFreeDebugString, self, other, {32, 80, Val(*SlotRead(self, iv::debugString))});
  }
  if (Gt(R(self, iv::transitionAlpha), intromanager::kEps)) {
    Call(bf::draw_set_alpha, self, other, {R(self, iv::transitionAlpha)});
    front::FilledRect(self, other, front::ViewX(self), front::ViewY(self), R(self, iv::viewRight), R(self, iv::viewBot),
                      R(self, iv::transitionBlend));
    Call(bf::draw_set_alpha, self, other, {1});
  }
  if (Gt(R(self, iv::vrelAlpha), intromanager::kEps)) {
    // This also moves the title on, since TitleStep changes phase when the value runs out.
    Set(self, iv::vrelAlpha, R(self, iv::vrelAlpha) - 0.0075);
    Call(bf::draw_sprite_ext, self, other,
         {spr::sprVrelPresents, 0, R(self, iv::centerX), R(self, iv::centerY), 1, 1, 0, front::kWhite,
          R(self, iv::vrelAlpha)});
  }
  if (front::RoomIs(self, room::roomIntro)) {
    Call(bf::draw_set_font, self, other, {gameres::font::fontScore});
    Call(bf::draw_set_halign, self, other, {front::kFaLeft});
    Call(bf::draw_set_valign, self, other, {front::kFaTop});
    Val version(*GSlot(gv::buildVersion));
    // The position is in room coordinates, near the room's top. The title's view starts 320 lower,
    // so the text comes into sight only as the pan reaches the top.
    Call(bf::draw_text_colour, self, other,
         {4, 4, version, front::kWhite, front::kWhite, front::kWhite, front::kWhite, 0.25});
  }
  front::DrawRoomBorders(self, other);
}
