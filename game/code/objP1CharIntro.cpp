// The first level's opening: a double of the player bursts through the left
// window in slow motion, leaps down a path to the player's floor, lands, gets up
// and hands over to the player. A viewer who has seen it once may skip it.
#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"
#include <string>

#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;
namespace spr = gameres::sprite;
namespace snd = gameres::sound;
constexpr double kIntroWhite = 16777215;
// This number stands where other calls pass an object index, so it picks out one placed window; it
// must keep matching the room's data or Alarm_0 will break the wrong thing.
constexpr double kIntroLeftWindow = 100038;
constexpr int32_t kIntroVkSpace = 32, kIntroMbLeft = 1, kIntroGpFace1 = 32769;
constexpr int32_t kIntroPathStop = 0;


// The game clock set to one tick before the first scheduled spawn.
void IntroClockToFirstSpawn(Instance* self, Instance* other) {
  // Cell (0, 0) is taken as the earliest spawn time, so the grid must already be filled and start
  // with its first entry; a value of 300 there puts the clock at 299.
  double grid = DotR(obj::managerSpawner, iv::enemyGrid);
  DotSet(obj::game, iv::ticksDecimal, CallR(bf::ds_grid_get, self, other, {grid, 0, 0}) - 1);
}

bool IntroSkipPressed(Instance* self, Instance* other) {
  double pad = 0;
  // A gamePad of -1 stands for no pad, so the pad is not queried and its result stays 0; the
  // keyboard and mouse still work.
  if (!Eq(G(gv::gamePad), -1))
    pad = CallR(bf::gamepad_button_check_pressed, self, other, {G(gv::gamePad), kIntroGpFace1});
  return True(CallR(bf::keyboard_check_pressed, self, other, {kIntroVkSpace})) ||
         True(CallR(bf::mouse_check_button_pressed, self, other, {kIntroMbLeft})) || Int(pad) != 0;
}

void IntroSkip(Instance* self, Instance* other) {
  // Skipping needs an earlier full viewing and is barred in the tutorial and Vario mode, whose
  // landings take their own routes in Other_7. The skipped flag lets a press count once.
  if (Int(G(gv::firstCutsceneSeen)) == 0 || True(G(gv::tutorial)) || True(G(gv::varioMode)) ||
      !Eq(R(self, iv::skipped), 0))
    return;
  if (!IntroSkipPressed(self, other)) return;
  // Other_7 reads this flag too, and cuts the wait after landing from 120 steps to 1.
  Set(self, iv::skipped, 1);
  if (True(R(self, iv::brokeWindow))) {
    Set(self, iv::fadeInSpeed, 1);
    // The jump is already under way here, so the skip only restores full speed and lets the path
    // run out; the landing and the handover still happen.
    Script(tdl_Script_ChangeGameSpeed, self, other, {1});
    IntroClockToFirstSpawn(self, other);
  } else if (Gt(B(self, bv::alarm, 0), 0)) {
    // The window has not broken yet, so its alarm is brought forward to the next step. Setting
    // fadeInSpeed now makes Alarm_0 leave out its slow motion.
    SetB(self, bv::alarm, 1, 0);
    Set(self, iv::fadeInSpeed, 1);
    IntroClockToFirstSpawn(self, other);
  }
}

bool IntroSpriteIs(Instance* self, double sprite) { return Eq(B(self, bv::sprite_index), sprite); }

}  // namespace

void tdl_Object_objP1CharIntro_Create_0(Instance* self, Instance* other) {
  SetG(gv::completedGame, 0);
  SetB(self, bv::visible, 0);
  // The last argument is the alarm's index: alarm 0 breaks the window after 140 steps, and alarm 1
  // starts the return to full speed 120 steps after that.
  SetB(self, bv::alarm, 140, 0);
  SetB(self, bv::alarm, 260, 1);
  Set(self, iv::fadeInSpeed, 0);
  if (True(CallR(bf::audio_is_playing, self, other, {snd::musicIntro}))) {
    Call(bf::audio_sound_gain, self, other, {snd::musicIntro, 0, 1000});
    // The fade lasts 1000 ms; at 60 steps a second, 61 steps end just after it, so the stop cuts
    // off a track that is already silent.
    SetB(self, bv::alarm, 61, 3);
  }
  Set(self, iv::brokeWindow, 0);
  Set(self, iv::skipped, 0);
  Set(self, iv::sprJump, spr::sprP1Jump);
  Set(self, iv::sprLand, spr::sprP1Land);
  Set(self, iv::sprRise, True(G(gv::varioMode)) ? spr::sprP1VarioRise : spr::sprP1Rise);
  // The current sprite doubles as the state of the sequence: Step_0 and Other_7 compare it with
  // the stored sprites to decide what to do.
  SetB(self, bv::sprite_index, R(self, iv::sprJump));
}

void tdl_Object_objP1CharIntro_Alarm_3(Instance* self, Instance* other) {
  Call(bf::audio_stop_sound, self, other, {snd::musicIntro});
}

void tdl_Object_objP1CharIntro_Alarm_0(Instance* self, Instance* other) {
  DotSetB(kIntroLeftWindow, bv::sprite_index, spr::sprWindowBroken);
  SetB(self, bv::visible, 1);
  // The final 1 makes the path absolute, so it plays at its own room coordinates and not relative
  // to the hidden double.
  Call(bf::path_start, self, other, {gameres::path::pathLevel1Intro, 18, kIntroPathStop, 1});
  Script(tdl_Script_SetScreenFlash, self, other, {kIntroWhite, 1, 0.01});
  if (!True(R(self, iv::fadeInSpeed))) Script(tdl_Script_ChangeGameSpeed, self, other, {0.025});
  Script(tdl_Script_SoundPlay, self, other, {snd::sndGlassBreak});
  Script(tdl_Script_ScreenShake, self, other, {8, 0});
  for (int32_t k = 0; k < 50; ++k) {
    // The pieces are scattered over x 512 to 662 and y 735 to 991, the area of the broken window.
    double x = 662 - kit::Random(self, other, 150);
    double y = 991 - kit::Random(self, other, 256);
    Call(bf::instance_create, self, other, {x, y, obj::objWindowDebris});
  }
  DotSet(obj::game, iv::cutscene, 1);
  // From here on IntroSkip takes its first branch, because alarm 0 has been spent.
  Set(self, iv::brokeWindow, 1);
}

void tdl_Object_objP1CharIntro_Alarm_1(Instance* self, Instance*) { Set(self, iv::fadeInSpeed, 1); }

void tdl_Object_objP1CharIntro_Step_0(Instance* self, Instance* other) {
  if (IntroSpriteIs(self, R(self, iv::sprJump))) {
    // Movement follows the game speed: at 0.025 the double covers 0.45 pixels a step, at 1 the
    // full 18. The animation is held at 0.3 or more so that it doesn't appear frozen.
    SetB(self, bv::path_speed, G(gv::gameSpeed) * 18);
    SetB(self, bv::image_speed, CallR(bf::clamp, self, other, {G(gv::gameSpeed), 0.3, 1}));
  }
  if (True(R(self, iv::fadeInSpeed)) && Lt(G(gv::gameSpeed), 1)) {
    // From 0.025 this takes 98 steps to reach 1, the last one being clamped.
    SetG(gv::gameSpeed, G(gv::gameSpeed) + 0.01);
    SetG(gv::gameSpeed, CallR(bf::clamp, self, other, {G(gv::gameSpeed), 0, 1}));
    Script(tdl_Script_ChangeGameSpeed, self, other, {G(gv::gameSpeed)});
  }
  IntroSkip(self, other);
}

// Runs at the end of the path. Full speed is forced even if the ramp is unfinished, and the ramp
// is switched off.
void tdl_Object_objP1CharIntro_Other_8(Instance* self, Instance* other) {
  SetB(self, bv::sprite_index, R(self, iv::sprLand));
  SetB(self, bv::image_speed, 0.2);
  SetB(self, bv::image_index, 0);
  Script(tdl_Script_ChangeGameSpeed, self, other, {1});
  Set(self, iv::fadeInSpeed, 0);
}

void tdl_Object_objP1CharIntro_Other_7(Instance* self, Instance* other) {
  if (!True(CallR(bf::instance_exists, self, other, {obj::objTutorial})) && IntroSpriteIs(self, R(self, iv::sprLand))) {
    if (True(G(gv::tutorial))) {
      // The tutorial hands the next move to the controller's alarm, so the double's own alarm 2 is
      // not set here.
      DotSetB(obj::game, bv::alarm, 120, 0);
    } else if (True(G(gv::varioMode))) {
      SetB(self, bv::alarm, 30, 4);
    } else if (True(R(self, iv::skipped))) {
      // An alarm that is already running is left alone, so a repeated animation end can't push the
      // rise back.
      if (Le(B(self, bv::alarm, 2), 0)) SetB(self, bv::alarm, 1, 2);
    } else {
      if (Le(B(self, bv::alarm, 2), 0)) SetB(self, bv::alarm, 120, 2);
    }
    SetB(self, bv::image_speed, 0);
    Script(tdl_Script_AnimationEnd, self, other);
  }
  if (IntroSpriteIs(self, R(self, iv::sprRise))) {
    // The player takes over only once the rise has played out; the double goes last, after the
    // player is visible and can move.
    DotSetB(obj::objP1, bv::visible, 1);
    DotSetB(obj::objP1, bv::sprite_index, DotR(obj::objP1, iv::sprIdle));
    DotSetB(obj::objP1, bv::image_index, 0);
    DotSetB(obj::objP1, bv::image_speed, 0.25);
    DotSet(obj::objP1, iv::canMove, 1);
    DotSet(obj::objTouchBtnDodge, iv::hide, 0);
    DotSet(obj::game, iv::levelStarted, 1);
    Script(tdl_Script_Destroy, self, other, {-1});
  }
  // The speed test makes this run once, since the first pass sets the speed to 0; alarm 5 then
  // moves on from the frozen frame.
  if (IntroSpriteIs(self, spr::sprP1VarioEquipMask) && !Eq(B(self, bv::image_speed), 0)) {
    SetB(self, bv::image_speed, 0);
    Script(tdl_Script_AnimationEnd, self, other);
  }
  if (IntroSpriteIs(self, spr::sprP1VarioAfterMask) && Le(B(self, bv::alarm, 2), 0)) SetB(self, bv::alarm, 1, 2);
}

void tdl_Object_objP1CharIntro_Alarm_4(Instance* self, Instance* other) {
  SetB(self, bv::sprite_index, spr::sprP1VarioEquipMask);
  SetB(self, bv::image_speed, 0.2);
  SetB(self, bv::image_index, 0);
  SetB(self, bv::alarm, 60, 5);
  Script(tdl_Script_SoundPlay, self, other, {snd::sndMaskOn});
}

void tdl_Object_objP1CharIntro_Alarm_5(Instance* self, Instance* other) {
  if (!True(G(gv::varioMode))) return;
  SetB(self, bv::sprite_index, spr::sprP1VarioAfterMask);
  SetB(self, bv::image_speed, 0.2);
  SetB(self, bv::image_index, 0);
  Script(tdl_Script_SoundPlay, self, other, {snd::sndMaskFlash});
}

void tdl_Object_objP1CharIntro_Alarm_2(Instance* self, Instance* other) {
  SetB(self, bv::sprite_index, R(self, iv::sprRise));
  SetB(self, bv::image_speed, 0.2);
  SetB(self, bv::image_index, 0);
  // The cutscene flag drops as the rise begins, but canMove waits for the end of that animation in
  // Other_7.
  DotSet(obj::game, iv::cutscene, 0);
  DotSet(obj::game, iv::showHud, 1);
  if (!True(G(gv::firstCutsceneSeen))) {
    SetG(gv::firstCutsceneSeen, 1);
    std::string path = std::string(BValue(self, bv::working_directory).Text()) + "\\score.ini";
    Call(bf::ini_open, self, other, {path.c_str()});
    Call(bf::ini_write_real, self, other, {"cutscenes", "firstCutscene", 1});
    // Closing the ini file is what commits the write to disk, so it must follow it.
    Call(bf::ini_close, self, other);
  }
}
