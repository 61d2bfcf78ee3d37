// The first level's manager: keeps the shaft hidden while the level runs, then
// plays the closing (four strikes of the clockwork, the lift's burst through the
// floor in slow motion) and moves the game on to the lift level.
#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"

#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;
namespace snd = gameres::sound;
// All 24 colour bits set (0xFFFFFF), the full white handed to the flash script.
constexpr double kLm1White = 16777215;
constexpr double kLm1CamPoint = 100047;
// Create hides these three tile layers and Alarm_3 shows the same three, so a layer added to one
// list must be added to the other or it stays in the wrong state.
constexpr double kLm1ShaftDepth = 7000000, kLm1FrontDepth = -1000, kLm1ChainDepth = 999998;

// One strike of the clockwork: cogs spinning, both shaken, the screen shaken
// and flashed, a sound.
void Lm1Strike(Instance* self, Instance* other, double cog_speed, double shake, double flash_per_step,
               int32_t sound) {
  // Speed goes in before the shake and flash; the callers differ only in speed, shake, flash rate
  // and sound, which is why those four are parameters.
  DotSet(obj::objClockCog, iv::angleSpeed, cog_speed);
  With(obj::objClockCog, self, other, [](Instance* s, Instance* o) { Script(tdl_Script_SetShake, s, o, {3, 3}); });
  With(obj::objClockChain, self, other, [](Instance* s, Instance* o) { Script(tdl_Script_SetShake, s, o, {5, 5}); });
  Script(tdl_Script_ScreenShake, self, other, {shake, 0});
  Script(tdl_Script_SetScreenFlash, self, other, {kLm1White, 0.5, flash_per_step});
  // A negative index means a silent strike: Alarm_2 passes -1 because it plays a different
  // explosion itself.
  if (sound >= 0) Script(tdl_Script_SoundPlay, self, other, {sound});
}


}  // namespace

// Sets the hidden state that Alarm_3 later undoes. In the indexed writes the value comes before
// the index, so this turns background 1 off.
void tdl_Object_levelManager1_Create_0(Instance* self, Instance* other) {
  Call(bf::tile_layer_hide, self, other, {kLm1ShaftDepth});
  Call(bf::tile_layer_hide, self, other, {kLm1FrontDepth});
  Call(bf::tile_layer_hide, self, other, {kLm1ChainDepth});
  SetB(self, bv::background_visible, 0, 1);
}

// Runs in the scope of the performer (the game controller); every write names
// its object.
static void Lm1Closing(Instance* self, Instance* other) {
  DotSet(obj::game, iv::levelComplete, 1);
  DotSet(obj::game, iv::cutscene, 1);
  DotSet(obj::objP1, iv::canMove, 0);
  // The point is moved before its id goes to the camera script, so the camera is aimed at the new
  // height.
  DotSetB(kLm1CamPoint, bv::y, 1056);
  Script(tdl_Script_SetCameraTarget, self, other, {DotB(kLm1CamPoint, bv::id)});
  Script(tdl_Script_MusicGain, self, other, {0, 1});
  // A player at dodge spot 0 is sent through the shift script; at another spot the player stays
  // put and just drops to the idle sprite.
  if (Eq(DotR(obj::objP1, iv::dodgeSpotIndex), 0)) {
    With(obj::objP1, self, other, [](Instance* s, Instance* o) { Script(tdl_Script_ShiftDodgeSpot, s, o); });
  } else {
    DotSetB(obj::objP1, bv::sprite_index, DotR(obj::objP1, iv::sprIdle));
  }
  // The alarm must be written through levelManager1: self here is the performer, and a plain write
  // would set the performer's alarm and the chain would never start.
  DotSetB(obj::levelManager1, bv::alarm, 60, 0);
  Lm1Strike(self, other, 12, 3, 0.05, snd::sndExplosion);
}

// User event 0 starts the closing. It borrows the caller's scope for the body, while the alarms
// that follow run in the manager's own scope.
void tdl_Object_levelManager1_Other_10(Instance* self, Instance* other) {
  With(TARGET_OTHER, self, other, Lm1Closing);
}

// Each alarm arms the next. Counted from the user event, the strikes fall at steps 0, 60, 105 and
// 175, the burst at 295 and the room change at 895; breaking one link stops everything after it.
void tdl_Object_levelManager1_Alarm_0(Instance* self, Instance* other) {
  Lm1Strike(self, other, 12, 3, 0.05, snd::sndExplosion);
  DotSetB(obj::objP1, bv::image_xscale, -1);
  SetB(self, bv::alarm, 45, 1);
}

void tdl_Object_levelManager1_Alarm_1(Instance* self, Instance* other) {
  Lm1Strike(self, other, 12, 3, 0.05, snd::sndExplosion);
  SetB(self, bv::alarm, 70, 2);
}

void tdl_Object_levelManager1_Alarm_2(Instance* self, Instance* other) {
  // The last strike differs: cogs at 8 instead of 12, a shake of 5 instead of 3 and half the flash
  // rate.
  Lm1Strike(self, other, 8, 5, 0.025, -1);
  Script(tdl_Script_SoundLoop, self, other, {snd::sndElevator});
  Script(tdl_Script_SoundPlay, self, other, {snd::sndExplosion2});
  DotSet(obj::objClockCog, iv::angleSpeedPerStep, 0);
  SetB(self, bv::alarm, 120, 3);
}

// The burst: reveals what Create hid, ends the lift's sound loop begun in Alarm_2 and launches the
// lift from below.
void tdl_Object_levelManager1_Alarm_3(Instance* self, Instance* other) {
  Call(bf::tile_layer_show, self, other, {kLm1ShaftDepth});
  Call(bf::tile_layer_show, self, other, {kLm1ChainDepth});
  Call(bf::tile_layer_show, self, other, {kLm1FrontDepth});
  SetB(self, bv::background_visible, 1, 1);
  SetB(self, bv::background_visible, 1, 2);
  SetB(self, bv::background_visible, 1, 3);
  Script(tdl_Script_SoundPlay, self, other, {snd::sndGlassBreak});
  Script(tdl_Script_SoundStop, self, other, {snd::sndElevator});
  Script(tdl_Script_SetScreenFlash, self, other, {kLm1White, 1, 0.1});
  DotSetB(obj::objElevatorStart, bv::visible, 1);
  // Negative speed is upwards, since y grows downwards; the lift starts at y 1200.
  DotSet(obj::objElevatorStart, iv::vSpeed, -24);
  DotSetB(obj::objElevatorStart, bv::y, 1200);
  DotSetB(obj::objElevatorStart, bv::alarm, 120, 0);
  DotSetB(obj::objElevatorStart, bv::alarm, 130, 1);
  Script(tdl_Script_ChangeGameSpeed, self, other, {0.025});
  DotSetB(obj::objP1, bv::sprite_index, DotR(obj::objP1, iv::sprIdle));
  // Placed on the view's horizontal centre, left edge plus half the width, and far above the
  // room's top.
  Call(bf::instance_create, self, other,
       {B(self, bv::view_xview, 0) + B(self, bv::view_wview, 0) * 0.5, -2000, obj::objArcExit});
  for (int32_t k = 0; k < 75; ++k) {
    // Debris starts at x from 880 to 1152, whose middle is the 1016 used for the sideways speed
    // below.
    double rx = kit::Random(self, other, 272);
    double ry = kit::Random(self, other, 96);
    double d = CallR(bf::instance_create, self, other, {880 + rx, 1040 + ry, obj::objWindowDebris});
    DotSetB(d, bv::sprite_index, gameres::sprite::sprElevatorDebris);
    // The sprite must be set first, because image_number is the frame count of the current sprite.
    DotSetB(d, bv::image_index, kit::Random(self, other, DotB(d, bv::image_number) - 1));
    With(d, self, other, [](Instance* s, Instance* o) { Script(tdl_Script_SetScale, s, o, {1}); });
    // Pieces fly away from the middle: one at x 880 gets -136 / 25 = -5.44, one at 1152 gets
    // +5.44. Change the spawn range and 1016 must move with it.
    DotSet(d, iv::velocityX, (DotB(d, bv::x) - 1016) / 25);
    DotSet(d, iv::velocityY, -(kit::Random(self, other, 8) + 4));
    // Depths run from -3000 up to -1000, and lower depths draw in front, so debris passes before
    // the front tile layer.
    DotSetB(d, bv::depth, kit::Random(self, other, 2000) - 3000);
  }
  SetB(self, bv::alarm, 600, 4);
}

void tdl_Object_levelManager1_Alarm_4(Instance* self, Instance* other) {
  Call(bf::room_goto, self, other, {gameres::room::roomLevelElevator});
}
