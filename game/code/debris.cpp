// Debris thrown by what breaks: enemy and boss pieces (on level ticks only), the
// surprise block's pieces that end as sparks, the glass bits of the game-over
// screen, the life display's heart pieces and the dead player's body pieces.
#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"

#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;
namespace spr = gameres::sprite;

double DebChoose(Instance* self, Instance* other, double a, double b) {
  return CallR(bf::choose, self, other, {a, b});
}

void DebLaunch(Instance* self, Instance* other, double rise) {
  SetB(self, bv::image_speed, 0);
  Set(self, iv::velocityY, -(kit::Random(self, other, rise) + 4));
  Set(self, iv::velocityX, 6 - kit::Random(self, other, 12));
  SetB(self, bv::image_angle, kit::Random(self, other, 360));
  Set(self, iv::grav, kit::Random(self, other, 0.1) + 0.2);
  Set(self, iv::origGrav, R(self, iv::grav));
}

// Picks a still frame from 0 up to the last index, so with 4 frames the value never passes 3.
void DebRandomFrame(Instance* self, Instance* other) {
  SetB(self, bv::image_index, kit::Random(self, other, B(self, bv::image_number) - 1));
}

// One moving step of a thrown piece: gravity (doubled once falling), spin along
// the sideways speed, motion, and removal once outside the view.
void DebFly(Instance* self, Instance* other) {
  Set(self, iv::velocityY, R(self, iv::velocityY) + R(self, iv::grav));
  // Doubling starts from origGrav, not from grav, so the pull settles at twice the base, such as
  // 0.25 to 0.5, instead of doubling again each step. The speed was already updated above, so the
  // stronger pull counts from the next step.
  if (Gt(R(self, iv::velocityY), 0)) Set(self, iv::grav, R(self, iv::origGrav) * 2);
  // Two degrees for each pixel of sideways speed: a piece moving 3 to the right turns by 6 a step,
  // and one moving left turns the other way.
  SetB(self, bv::image_angle, B(self, bv::image_angle) + R(self, iv::velocityX) * 2);
  SetB(self, bv::x, B(self, bv::x) + R(self, iv::velocityX));
  SetB(self, bv::y, B(self, bv::y) + R(self, iv::velocityY));
  if (True(Script(tdl_Script_IsOutsideView, self, other).Real())) Script(tdl_Script_Destroy, self, other, {-1});
}

// While ticks is -1 the callers skip DebFly, so their pieces hang still in the air and resume with
// their speeds unchanged.
bool DebLevelTick() { return !Eq(DotR(obj::game, iv::ticks), -1); }

}  // namespace

void tdl_Object_objDebris_Create_0(Instance* self, Instance* other) { DebLaunch(self, other, 4); }
void tdl_Object_objDebris_Other_10(Instance* self, Instance* other) { DebRandomFrame(self, other); }

void tdl_Object_objDebris_Step_0(Instance* self, Instance* other) {
  if (DebLevelTick()) DebFly(self, other);
}

void tdl_Object_objBlockDebris_Create_0(Instance* self, Instance* other) {
  DebLaunch(self, other, 6);
  // The piece flies for 15 to 60 steps before its alarm turns it into a spark, so the pieces of
  // one block don't all change together.
  SetB(self, bv::alarm, 15 + kit::Random(self, other, 45), 0);
}

void tdl_Object_objBlockDebris_Other_10(Instance* self, Instance* other) { DebRandomFrame(self, other); }

// The step event keeps calling DebFly, so speeds and gravity must all be 0 for the spark to stay
// in place. origGrav may keep its value, as it is used only while velocityY is above 0.
void tdl_Object_objBlockDebris_Alarm_0(Instance* self, Instance* other) {
  SetB(self, bv::sprite_index, spr::sprBlockPieceEffect);
  SetB(self, bv::image_speed, 0.2 + kit::Random(self, other, 0.2));
  SetB(self, bv::image_index, 0);
  Set(self, iv::velocityX, 0);
  Set(self, iv::velocityY, 0);
  Set(self, iv::grav, 0);
  SetB(self, bv::image_angle, 0);
  // Random mirroring on both axes gives the same spark four looks.
  SetB(self, bv::image_xscale, DebChoose(self, other, -1, 1));
  SetB(self, bv::image_yscale, DebChoose(self, other, -1, 1));
}

void tdl_Object_objBlockDebris_Step_0(Instance* self, Instance* other) {
  if (DebLevelTick()) DebFly(self, other);
}

void tdl_Object_objBlockDebris_Other_7(Instance* self, Instance* other) {
  // This animation-end event removes only the spark; a piece still in its thrown shape is left to
  // its alarm or to the view test.
  if (Eq(B(self, bv::sprite_index), spr::sprBlockPieceEffect)) Script(tdl_Script_Destroy, self, other, {-1});
}

void tdl_Object_objDeadBit_Create_0(Instance* self, Instance* other) {
  DebLaunch(self, other, 4);
  Script(tdl_Script_SetScale, self, other, {0.5});
  DebRandomFrame(self, other);
}

// No tick test here, unlike the other thrown pieces: these keep flying even while ticks is -1.
void tdl_Object_objDeadBit_Step_0(Instance* self, Instance* other) { DebFly(self, other); }

void tdl_Object_objHeartPiece_Create_0(Instance* self, Instance* other) {
  SetB(self, bv::image_speed, 0);
  DebRandomFrame(self, other);
  // Uses the built-in speed and gravity, which GameMaker applies by itself, so the step event only
  // has to remove the piece once it is out of view.
  SetB(self, bv::hspeed, 4 - kit::Random(self, other, 8));
  SetB(self, bv::vspeed, -(4 + kit::Random(self, other, 2)));
  SetB(self, bv::gravity, 0.2 + kit::Random(self, other, 0.1));
}

void tdl_Object_objHeartPiece_Step_0(Instance* self, Instance* other) {
  if (True(Script(tdl_Script_IsOutsideView, self, other).Real())) Script(tdl_Script_Destroy, self, other, {-1});
}

void tdl_Object_objDeathDebris_Create_0(Instance* self, Instance* other) {
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_angle, kit::Random(self, other, 360));
  SetB(self, bv::image_xscale, DebChoose(self, other, -1, 1));
  SetB(self, bv::image_yscale, DebChoose(self, other, -1, 1));
  DebRandomFrame(self, other);
  SetB(self, bv::vspeed, -4);
  Set(self, iv::rotateSpeed, 0.2 + kit::Random(self, other, 0.3));
  // The negated speed or its whole part, which is 0 below 1: a piece turns one
  // way or not at all.
  Set(self, iv::rotateSpeed, DebChoose(self, other, -R(self, iv::rotateSpeed), Int(R(self, iv::rotateSpeed))));
}

void tdl_Object_objDeathDebris_Step_0(Instance* self, Instance* other) {
  // The rise slows by 0.1 a step from -4 to -0.1, in about 39 steps, and the inner test stops it
  // from overshooting. The piece then keeps drifting slowly upwards.
  if (Lt(B(self, bv::vspeed), -0.1)) {
    SetB(self, bv::vspeed, B(self, bv::vspeed) + 0.1);
    if (Gt(B(self, bv::vspeed), -0.1)) SetB(self, bv::vspeed, -0.1);
  }
  // The fade follows the player's death animation instead of a timer: frame 2 gives an alpha of
  // 0.6, and at frame 5 the alpha is 0 and the piece is removed.
  if (Eq(DotB(obj::objP1, bv::sprite_index), spr::sprP1DeathPart2)) {
    double frame = DotB(obj::objP1, bv::image_index);
    SetB(self, bv::image_alpha, 1 - frame / 5);
    if (Eq(frame, 5)) Script(tdl_Script_Destroy, self, other, {-1});
  }
  SetB(self, bv::image_angle, B(self, bv::image_angle) + R(self, iv::rotateSpeed));
}
