// The start-up object of the first room: the game's globals and defaults, the
// settings file "score.ini", the window size, then the logo splash.
#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"
#include <string>
#include <string_view>

#include "GameScripts.h"

using namespace tdl;

namespace {

namespace spr = gameres::sprite;
// Boots the game from the logo room: Create fills the globals with defaults, overrides them from
// score.ini and sizes the view and window, then Step runs the splash until it leaves for
// roomIntro. The order in Create matters, because ReadSettings needs the mode and album count from
// SetStartValues, and the view and album unlocking need what ReadSettings loaded. Alarms carry
// work that has to wait: alarm 0 starts the last logo part, alarm 1 looks for gamepads and alarm 2
// centres the window. Other_7 chains the logo sprites, while Step owns the skip and fade timers.
constexpr int32_t kOsWindows = 0, kOsMac = 1, kOsIos = 3, kOsAndroid = 4, kOsLinux = 6;
constexpr int32_t kVkAnyKey = 1, kMouseLeft = 1, kPadFace1 = 32769;

Val IniRead(Instance* self, Instance* other, const char* section, const char* key, double fallback) {
  return Call(bf::ini_read_real, self, other, {section, key, fallback});
}

void SetGFromIni(Instance* self, Instance* other, int32_t g, const char* section, const char* key,
                 double fallback) {
  SetG(g, IniRead(self, other, section, key, fallback).Real());
}

// The platform's mode and the flags it sets, by os_type.
void ChoosePlatformMode(Instance* self) {
  // An os_type outside these five leaves the globals as SetStartValues set them just before: mode
  // "PC" with gamePadEnabled 0.
  int32_t os = Int(B(self, bv::os_type));
  if (os == kOsWindows || os == kOsMac || os == kOsLinux) {
    SetGText(gv::mode, "PC");
    SetG(gv::gamePadEnabled, 1);
  } else if (os == kOsIos || os == kOsAndroid) {
    SetGText(gv::mode, "Android");
    SetG(gv::mobileLayout, 1);
    SetG(gv::circleArrows, 1);
    if (os == kOsIos) SetG(gv::IPadControls, 1);
  }
}


// font_add_sprite maps the sprite's frames to consecutive character codes from first on: 48 starts
// at '0', 43 at '+' and 97 at 'a'.
double Font(Instance* self, Instance* other, int32_t sprite, int32_t first, int32_t proportional) {
  return CallR(bf::font_add_sprite, self, other, {sprite, first, proportional, 1});
}

void SetStartValues(Instance* self, Instance* other) {
  SetG(gv::debugging, 0);
  SetG(gv::varioMode, 0);
  SetG(gv::resW, 1024);
  SetG(gv::resH, 768);
  SetGText(gv::buildVersion, "v1.0.0.85");
  SetG(gv::fullscreen, 0);
  SetGText(gv::mode, "PC");
  for (int32_t g : {gv::IPadControls, gv::mobileLayout, gv::gamePadEnabled}) SetG(g, 0);
  SetG(gv::gamePad, -1);
  for (int32_t g : {gv::virtualPad, gv::aimOptions, gv::circleArrows}) SetG(g, 0);
  // Must follow the resets above, or they would clear the flags it sets for the platform.
  ChoosePlatformMode(self);
  SetG(gv::enemyWarningArrow, 1);
  SetG(gv::enemyWarningFlash, 1);
  SetG(gv::flashOptions, 2);
  SetG(gv::particleOptions, 1);
  SetG(gv::shadersEnabled, 1);
  for (int32_t g : {gv::tiltDodge, gv::mouseDodge, gv::buttonDodge, gv::borderDodge, gv::completedGame,
                    gv::timeMin, gv::timeSec, gv::timeMillisec, gv::highscore, gv::currentScore})
    SetG(g, 0);
  SetG(gv::currentMultiplyer, 1);
  SetG(gv::timeAttack, 0);
  SetG(gv::endless, 0);
  SetG(gv::enemyHpMultiplyer, 1);
  SetG(gv::highTime, 0);
  SetG(gv::fontCustom, Font(self, other, spr::sprNumbers, 48, 1));
  SetG(gv::fontMultiplyer, Font(self, other, spr::sprMultiFont, 43, 1));
  SetG(gv::font, Font(self, other, spr::sprFont, 97, 1));
  SetG(gv::fontSmall, Font(self, other, spr::sprFontSmall, 48, 1));
  // Same sprite as fontCustom but not proportional: characters take equal width, so a number does
  // not shift sideways as its digits change.
  SetG(gv::fontTime, Font(self, other, spr::sprNumbers, 48, 0));
  SetG(gv::gameSpeed, 1);
  SetG(gv::ost, gameres::sound::musicVortanReel);
  SetG(gv::returningToMenu, 0);
  SetG(gv::descColor, CallR(bf::make_colour_rgb, self, other, {88, 71, 71}));
  for (int32_t g : {gv::cdPiecesGathered, gv::tutorial, gv::varioUnlocked}) SetG(g, 0);
  // The last argument is the index: alarm[1] = 3, which runs Alarm_1 three steps later.
  SetB(self, bv::alarm, 3, 1);
  SetG(gv::maxAlbums, 5);
}

// The progress of every album; the number of collected pieces.
int32_t ReadProgress(Instance* self, Instance* other) {
  int32_t collected = 0;
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), G(gv::maxAlbums)); Set(self, iv::i, R(self, iv::i) + 1)) {
    int32_t album = Int(R(self, iv::i));
    WriteGElement(gv::cdUnlocked, 0, album, 0);
    // Sections and keys use zero-based indices, so the third piece of the second album is "piece2"
    // in section "cd1".
    std::string section = std::string("cd") + Call(bf::string, self, other, {album}).Text();
    for (Set(self, iv::j, 0); Lt(R(self, iv::j), 4); Set(self, iv::j, R(self, iv::j) + 1)) {
      int32_t piece = Int(R(self, iv::j));
      std::string key = std::string("piece") + Call(bf::string, self, other, {piece}).Text();
      double stored = IniRead(self, other, section.c_str(), key.c_str(), 0).Real();
      WriteGElement(gv::cdPieces, album, piece, stored);
      // With five albums of four pieces the result ranges from 0 to 20, and UnlockAlbums relies on
      // that limit to stay within the albums.
      if (True(stored)) ++collected;
    }
  }
  return collected;
}

void ReadSettings(Instance* self, Instance* other, int32_t* collected) {
  std::string path = std::string(BValue(self, bv::working_directory).Text()) + "\\score.ini";
  Call(bf::ini_open, self, other, {path.c_str()});
  SetGFromIni(self, other, gv::highscore, "save1", "score", 0);
  SetGFromIni(self, other, gv::highTime, "save1", "time", 999999999);
  *collected = ReadProgress(self, other);
  SetGFromIni(self, other, gv::firstCutsceneSeen, "cutscenes", "firstCutscene", 0);
  // On the first start the key is missing and reads 0, so the tutorial is switched on and 1 is
  // stored. On later starts the key reads 1 and the global keeps its 0.
  if (!True(IniRead(self, other, "cutscenes", "tutorial", 0).Real())) {
    SetG(gv::tutorial, 1);
    Call(bf::ini_write_real, self, other, {"cutscenes", "tutorial", 1});
  }
  SetGFromIni(self, other, gv::varioMode, "cutscenes", "varioDefeat", 0);
  if (True(G(gv::varioMode))) SetG(gv::varioUnlocked, 1);
  SetGFromIni(self, other, gv::enemyWarningArrow, "options", "warningArrow", 1);
  SetGFromIni(self, other, gv::enemyWarningFlash, "options", "warningFlash", 1);
  SetGFromIni(self, other, gv::flashOptions, "options", "flashOptions", 2);
  SetGFromIni(self, other, gv::shadersEnabled, "options", "shaders", 1);
  SetGFromIni(self, other, gv::aimOptions, "options", "aim", 0);
  if (kit::ModeIs("PC")) {
    SetGFromIni(self, other, gv::resW, "options", "resW", 1024);
    SetGFromIni(self, other, gv::resH, "options", "resH", 768);
  } else {
    SetG(gv::resW, 1024);
    SetG(gv::resH, 768);
  }
  // A stored 1920 x 1080 becomes 1680 x 1050, while 1366 x 768 passes unchanged. The lower height
  // limit is 720, not 768, so 1280 x 720 from the options screen survives a restart.
  SetG(gv::resW, CallR(bf::clamp, self, other, {G(gv::resW), 1024, 1680}));
  SetG(gv::resH, CallR(bf::clamp, self, other, {G(gv::resH), 720, 1050}));
  double particles_default = Eq(B(self, bv::os_device), 0) ? 0.33 : 1;
  // The file is the player's to edit: a particle factor beyond the options
  // screen's range would make every burst enormous.
  double particles = IniRead(self, other, "options", "particles", particles_default).Real();
  SetG(gv::particleOptions, CallR(bf::clamp, self, other, {particles, 0, 1}));
  Set(self, iv::dodgeSystem, Int(IniRead(self, other, "options", "dodgeSystem", 0).Real()));
  // These codes do not follow the row order of the options screen's dodge table, where tilt is row
  // 0 and button row 2. An unknown code leaves all four flags at 0.
  switch (Int(R(self, iv::dodgeSystem))) {
    case 0: SetG(gv::buttonDodge, 1); break;
    case 1: SetG(gv::tiltDodge, 1); break;
    case 2: SetG(gv::mouseDodge, 1); break;
    case 3: SetG(gv::borderDodge, 1); break;
    default: break;
  }
  if (kit::ModeIs("Android") && Eq(G(gv::aimOptions), 0)) SetG(gv::virtualPad, 1);
  SetG(gv::fullscreen, Eq(IniRead(self, other, "options", "fullscreen", 0).Real(), 1) ? 1 : 0);
  // GameMaker writes ini changes to disk on close, so the tutorial flag set above is saved here.
  Call(bf::ini_close, self, other);
}

// View 0 centred on the 1024 x 768 play area at the chosen size; the window to match.
void FitViewAndWindow(Instance* self, Instance* other) {
  // A view larger than the play area starts at a negative position, showing a border on both
  // sides: 1280 x 800 gives -128 and -16. With 1280 x 720 the y start is +24, which trims top and
  // bottom.
  SetB(self, bv::view_xview, (1024 - G(gv::resW)) / 2, 0);
  SetB(self, bv::view_yview, (768 - G(gv::resH)) / 2, 0);
  SetB(self, bv::view_wview, G(gv::resW), 0);
  SetB(self, bv::view_hview, G(gv::resH), 0);
  SetB(self, bv::view_wport, B(self, bv::view_wview, 0), 0);
  SetB(self, bv::view_hport, B(self, bv::view_hview, 0), 0);
  Call(bf::window_set_size, self, other, {B(self, bv::view_wview, 0), B(self, bv::view_hview, 0)});
}

// One album unlocks per four collected pieces, in album order.
void UnlockAlbums(Instance* self, int32_t collected) {
  // ReadProgress clears cdUnlocked, so this must run after it. Pieces count as a total, whichever
  // album they came from: 9 pieces unlock albums 0 and 1 and leave currentCD 2 with currentPiece
  // 1.
  Set(self, iv::currentCD, 0);
  Set(self, iv::currentPiece, 0);
  for (int32_t k = 0; k < collected; ++k) {
    Set(self, iv::currentPiece, R(self, iv::currentPiece) + 1);
    if (Eq(R(self, iv::currentPiece), 4)) {
      WriteGElement(gv::cdUnlocked, 0, Int(R(self, iv::currentCD)), 1);
      Set(self, iv::currentCD, R(self, iv::currentCD) + 1);
      Set(self, iv::currentPiece, 0);
    }
  }
}

void GotoTitle(Instance* self, Instance* other) { Call(bf::room_goto, self, other, {gameres::room::roomIntro}); }

}  // namespace

void tdl_Object_objVrelLogo_Create_0(Instance* self, Instance* other) {
  Set(self, iv::showTimer, 30);
  // -1 means no countdown; Step acts only on values above 0.
  Set(self, iv::skipTimer, -1);
  SetB(self, bv::image_speed, 0);
  SetStartValues(self, other);
  int32_t collected = 0;
  ReadSettings(self, other, &collected);
  FitViewAndWindow(self, other);
  // alarm[2] = 1: centring waits a step so that the new window size has taken effect.
  SetB(self, bv::alarm, 1, 2);
  UnlockAlbums(self, collected);
  if (True(G(gv::debugging))) SetG(gv::varioUnlocked, 1);
  Set(self, iv::fade, 0);
  Set(self, iv::fadePerStep, 0.03);
}

void tdl_Object_objVrelLogo_Alarm_0(Instance* self, Instance*) {
  SetB(self, bv::sprite_index, spr::sprVrelLogoPart4);
  SetB(self, bv::image_speed, 0.25);
  SetB(self, bv::image_index, 0);
}

void tdl_Object_objVrelLogo_Alarm_1(Instance* self, Instance* other) {
  Script(tdl_Script_CheckForGamePads, self, other);
}

void tdl_Object_objVrelLogo_Alarm_2(Instance* self, Instance* other) {
  Call(bf::window_center, self, other);
  if (True(G(gv::fullscreen))) Call(bf::window_set_fullscreen, self, other, {1});
}

void tdl_Object_objVrelLogo_Step_0(Instance* self, Instance* other) {
  if (Gt(R(self, iv::showTimer), 0)) {
    Set(self, iv::showTimer, R(self, iv::showTimer) - 1);
    if (Eq(R(self, iv::showTimer), 0)) {
      SetB(self, bv::visible, 1);
      Script(tdl_Script_SoundPlay, self, other, {gameres::sound::sndVrelLogo});
      SetB(self, bv::image_speed, 0.25);
    }
  }
  Set(self, iv::padPressed, 0);
  if (!Eq(G(gv::gamePad), -1))
    Set(self, iv::padPressed, CallR(bf::gamepad_button_check_pressed, self, other, {G(gv::gamePad), kPadFace1}));
  // keyboard_check stays true while a key is held, unlike the two pressed checks, so a key held
  // for two steps starts the fade in the first and leaves in the second.
  if (True(R(self, iv::padPressed)) || True(CallR(bf::device_mouse_check_button_pressed, self, other, {0, kMouseLeft})) ||
      True(CallR(bf::keyboard_check, self, other, {kVkAnyKey}))) {
    if (Eq(R(self, iv::fade), 1)) {
      GotoTitle(self, other);
    } else {
      // A timer of 1 runs out in the block below during this same step, so a skip begins fading at
      // once.
      Set(self, iv::skipTimer, 1);
      Set(self, iv::fadePerStep, 0.25);
    }
  }
  if (Gt(R(self, iv::skipTimer), 0)) {
    Set(self, iv::skipTimer, R(self, iv::skipTimer) - 1);
    if (Eq(R(self, iv::skipTimer), 0)) Set(self, iv::fade, 1);
  }
  if (Eq(R(self, iv::fade), 1)) {
    // Alpha runs on past 0 to -3, which holds the screen without the logo before the room changes.
    // From 1 this takes 16 steps at 0.25 after a skip, or 134 at 0.03 when the logo ends by
    // itself.
    SetB(self, bv::image_alpha, B(self, bv::image_alpha) - R(self, iv::fadePerStep));
    if (Le(B(self, bv::image_alpha), -3)) GotoTitle(self, other);
  }
}

// Other_7 is GameMaker's animation end event. Parts 1 and 2 hand over directly; part 3 freezes on
// its last frame while alarm[0] waits 30 steps to start part 4; part 4 freezes too and gives the
// skip timer 180 steps before the fade.
void tdl_Object_objVrelLogo_Other_7(Instance* self, Instance*) {
  int32_t sprite = Int(B(self, bv::sprite_index));
  if (sprite == spr::sprVrelLogoPart1 || sprite == spr::sprVrelLogoPart2) {
    SetB(self, bv::sprite_index, sprite == spr::sprVrelLogoPart1 ? spr::sprVrelLogoPart2 : spr::sprVrelLogoPart3);
    SetB(self, bv::image_index, 0);
  } else if (sprite == spr::sprVrelLogoPart3) {
    SetB(self, bv::alarm, 30, 0);
    SetB(self, bv::image_speed, 0);
    SetB(self, bv::image_index, B(self, bv::image_number) - 1);
  } else if (sprite == spr::sprVrelLogoPart4) {
    SetB(self, bv::image_index, B(self, bv::image_number) - 1);
    SetB(self, bv::image_speed, 0);
    Set(self, iv::skipTimer, 180);
  }
}
