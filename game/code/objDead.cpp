// The death sign of the game-over screen, which pops in, shatters and fades,
// and the dark picture behind the screen's first seconds.
#include <algorithm>

#include "HudCommon.h"

namespace hud {
namespace dead {

namespace obj = gameres::object;

// Times the dark backdrop and the sign in front of it, mostly through alarms. The sign's alarm 0
// lets it pop in after 30 steps, alarm 1 shatters it after 120, and the shatter sets alarm 2,
// which starts the fade another 120 steps later. A press cuts this short by bringing the shatter
// forward and starting the fade at once. The backdrop fades after 480 steps, or sooner when the
// last album's panel is dismissed and sets its fadeAway.
void BackCreate(Instance* self, Instance*) {
  SetB(self, bv::alarm, 480, 0);
  Set(self, iv::fadeAway, 0);
}

void BackAlarm0(Instance* self, Instance*) { Set(self, iv::fadeAway, 1); }

void BackStep(Instance* self, Instance* other) {
  if (!True(R(self, iv::fadeAway))) return;
  // From full alpha the backdrop is gone after about 20 steps.
  SetB(self, bv::image_alpha, B(self, bv::image_alpha) - 0.05);
  if (!Le(B(self, bv::image_alpha), 0)) return;
  // The PC cursor is restored only when the backdrop has fully faded, just before it goes.
  if (ModeIs("PC")) Call(bf::window_set_cursor, self, other, {kCrDefault});
  Script(tdl_Script_Destroy, self, other, {-1});
}

void SignCreate(Instance* self, Instance* other) {
  SetB(self, bv::image_speed, 0);
  // At scale 0 the sign cannot be seen until alarm 0 lets it grow.
  Script(tdl_Script_SetScale, self, other, {0});
  SetB(self, bv::alarm, 30, 0);
  SetB(self, bv::alarm, 120, 1);
  Set(self, iv::appear, 0);
  Set(self, iv::appearFactor, 0);
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
  Set(self, iv::fadeAway, 0);
}

void SignAlarm0(Instance* self, Instance*) { Set(self, iv::appear, 1); }

// Runs from alarm 1, either on time or brought forward by a press.
void Shatter(Instance* self, Instance* other) {
  double x = B(self, bv::x), y = B(self, bv::y);
  Set(self, iv::effect, Make(self, other, x, y, obj::effectScreenFadeIn));
  DotSet(R(self, iv::effect), iv::fadeTimer, 60);
  // Lower depths are drawn later, so the fade effect at -100002 covers the bits at -100001.
  DotSetB(R(self, iv::effect), bv::depth, -100002);
  Script(tdl_Script_SoundPlay, self, other, {gameres::sound::sndGlassBreak});
  // Frame 1 also serves as the record that the sign has shattered, which SignStep checks. It stays
  // put because image_speed is 0.
  SetB(self, bv::image_index, 1);
  for (int32_t k = 0; k < 25; ++k) {
    // The bits start within 64 pixels of the sign's centre sideways and 16 up or down.
    double bx = x - 64 + CallR(bf::random, self, other, {128});
    double by = y - 16 + CallR(bf::random, self, other, {32});
    DotSetB(Make(self, other, bx, by, obj::objDeadBit), bv::depth, -100001);
  }
  SetB(self, bv::alarm, 120, 2);
}

void SignAlarm2(Instance* self, Instance*) { Set(self, iv::fadeAway, 1); }

void SignStep(Instance* self, Instance* other) {
  if (True(R(self, iv::appear)) && Lt(R(self, iv::appearFactor), 1)) {
    // The cap keeps rounding in the repeated 0.1 steps from carrying the factor past 1.
    Set(self, iv::appearFactor, std::min(R(self, iv::appearFactor) + 0.1, 1.0));
    Script(tdl_Script_SetScale, self, other,
           {Tween(tdl_Script_TweenPopOut, self, other, R(self, iv::appearFactor))});
  }
  if (True(R(self, iv::fadeAway))) {
    // The fade takes about 40 steps from full alpha. The return below also makes a second press
    // during it do nothing.
    SetB(self, bv::image_alpha, B(self, bv::image_alpha) - 0.025);
    if (Le(B(self, bv::image_alpha), 0)) Script(tdl_Script_Destroy, self, other, {-1});
    return;
  }
  bool pressed = KeyPressed(self, other, kVkAnyKey) || MousePressed(self, other) ||
                 (!NoPad() && PadPressed(self, other, kGpFace1));
  if (!pressed) return;
  // Replaces whatever is left of alarm 1 with a single step. A sign that has already shattered is
  // left alone, or the sound and the bits would come twice.
  if (!Eq(B(self, bv::image_index), 1)) SetB(self, bv::alarm, 1, 1);
  // Only a press writes this delay; a sign that fades through alarm 2 leaves objScoreDrawer
  // untouched.
  DotSet(obj::objScoreDrawer, iv::fadeInDelay, 30);
  Set(self, iv::fadeAway, 1);
}

void SignDraw(Instance* self, Instance* other) {
  // Angle and colour are fixed here, so image_angle and image_blend have no effect on the sign.
  Call(bf::draw_sprite_ext, self, other,
       {BValue(self, bv::sprite_index), BValue(self, bv::image_index), B(self, bv::x) + R(self, iv::offsetX),
        B(self, bv::y) + R(self, iv::offsetY), BValue(self, bv::image_xscale), BValue(self, bv::image_yscale), 0,
        kWhite, BValue(self, bv::image_alpha)});
}

}  // namespace dead
}  // namespace hud

void tdl_Object_objDeadBack_Create_0(Instance* self, Instance* other) { hud::dead::BackCreate(self, other); }
void tdl_Object_objDeadBack_Alarm_0(Instance* self, Instance* other) { hud::dead::BackAlarm0(self, other); }
void tdl_Object_objDeadBack_Step_0(Instance* self, Instance* other) { hud::dead::BackStep(self, other); }
void tdl_Object_objDead_Create_0(Instance* self, Instance* other) { hud::dead::SignCreate(self, other); }
void tdl_Object_objDead_Alarm_0(Instance* self, Instance* other) { hud::dead::SignAlarm0(self, other); }
void tdl_Object_objDead_Alarm_1(Instance* self, Instance* other) { hud::dead::Shatter(self, other); }
void tdl_Object_objDead_Alarm_2(Instance* self, Instance* other) { hud::dead::SignAlarm2(self, other); }
void tdl_Object_objDead_Step_0(Instance* self, Instance* other) { hud::dead::SignStep(self, other); }
void tdl_Object_objDead_Draw_0(Instance* self, Instance* other) { hud::dead::SignDraw(self, other); }
