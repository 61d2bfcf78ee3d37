// The first level's lift ride out of the shaft, and the falling, spinning,
// bouncing debris of the window and of the lift's burst.
#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"
#include <cmath>

#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;
// Carries the first level's lift upwards until the next level loads, and moves debris that falls,
// bounces and fades. The lift's step does nothing until the lift is made visible; alarm 1 then
// lets the camera point follow and alarm 0 brings the global gameSpeed back up to 1. Lift and
// debris both scale their movement by gameSpeed, so slow motion affects them alike. Debris goes
// when it has faded or left the view.
constexpr double kRideDodgeSpot = 100044;
constexpr double kRideChainDepth = 999999;


}  // namespace

void tdl_Object_objElevatorStart_Create_0(Instance* self, Instance* other) {
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
  SetB(self, bv::visible, 0);
  // The spot is addressed by a fixed instance number, so this works only while the room gives it
  // that number. Step moves whatever dodgeSpot holds.
  if (True(CallR(bf::instance_exists, self, other, {kRideDodgeSpot}))) Set(self, iv::dodgeSpot, DotB(kRideDodgeSpot, bv::id));
  Set(self, iv::vSpeed, 0);
  Set(self, iv::fadeInSpeed, 0);
  Set(self, iv::moveCamPoint, 0);
  Set(self, iv::camSpeed, 0);
}

void tdl_Object_objElevatorStart_Alarm_0(Instance* self, Instance*) { Set(self, iv::fadeInSpeed, 1); }

void tdl_Object_objElevatorStart_Alarm_1(Instance* self, Instance*) {
  Set(self, iv::moveCamPoint, 1);
  // Removes the camera's upper limit in effect, as the lift climbs to -2500 before the room
  // changes.
  DotSet(obj::camera, iv::borderMinY, -99999);
}

void tdl_Object_objElevatorStart_Step_0(Instance* self, Instance* other) {
  if (!True(B(self, bv::visible))) return;
  SetB(self, bv::y, B(self, bv::y) + R(self, iv::vSpeed) * G(gv::gameSpeed));
  if (True(R(self, iv::moveCamPoint)) && Gt(R(self, iv::camSpeed), -64)) {
    // Not scaled by gameSpeed, so the camera gathers pace at the same rate in slow motion. It
    // takes about 214 steps to reach -64.
    Set(self, iv::camSpeed, R(self, iv::camSpeed) - 0.3);
    DotSetB(obj::objCamPoint, bv::y, DotB(obj::objCamPoint, bv::y) + R(self, iv::camSpeed));
  }
  if (True(R(self, iv::fadeInSpeed)) && Lt(G(gv::gameSpeed), 1)) {
    // A rise from 0 to 1 takes about 100 steps, and each new value is passed on to
    // ChangeGameSpeed. The clamp stops rounding from going past 1.
    SetG(gv::gameSpeed, G(gv::gameSpeed) + 0.01);
    SetG(gv::gameSpeed, CallR(bf::clamp, self, other, {G(gv::gameSpeed), 0, 1}));
    Script(tdl_Script_ChangeGameSpeed, self, other, {G(gv::gameSpeed)});
  }
  // The chain tiles move by the same vSpeed as the lift, which is why vSpeed changes only further
  // down.
  Call(bf::tile_layer_shift, self, other, {kRideChainDepth, 0, R(self, iv::vSpeed) * G(gv::gameSpeed)});
  // Animation speeds follow gameSpeed by hand: 0.2 for the player and 0.4 for the orb at full
  // speed.
  DotSetB(obj::objP1, bv::image_speed, G(gv::gameSpeed) * 0.2);
  DotSetB(DotR(obj::objP1, iv::orb), bv::image_speed, G(gv::gameSpeed) * 0.4);
  DotSetB(R(self, iv::dodgeSpot), bv::y, B(self, bv::y) - 96);
  // At full game speed the limit of -32 is reached after 64 steps.
  Set(self, iv::vSpeed, R(self, iv::vSpeed) - G(gv::gameSpeed) * 0.5);
  if (Lt(R(self, iv::vSpeed), -32)) Set(self, iv::vSpeed, -32);
  if (Lt(B(self, bv::y), -2500)) {
    // Globals outlive the room, so the score and multiplier are kept there for the next level.
    SetG(gv::currentScore, DotR(obj::game, iv::currentScore));
    SetG(gv::currentMultiplyer, DotR(obj::game, iv::multiplyer));
    Call(bf::room_goto, self, other, {gameres::room::roomLevelElevator});
  }
}

void tdl_Object_objElevatorStart_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_sprite, self, other,
       {B(self, bv::sprite_index), B(self, bv::image_index), B(self, bv::x) + R(self, iv::offsetX),
        B(self, bv::y) + R(self, iv::offsetY)});
}

void tdl_Object_objWindowDebris_Create_0(Instance* self, Instance* other) {
  SetB(self, bv::image_speed, 0);
  // Picks one frame at random, and image_speed 0 keeps the piece on it.
  SetB(self, bv::image_index, kit::Random(self, other, B(self, bv::image_number) - 1));
  SetB(self, bv::image_angle, kit::Random(self, other, 360));
  // Pieces start with a slight upward speed and fly right at 6 to 10 pixels a step.
  Set(self, iv::velocityY, -kit::Random(self, other, 1));
  Set(self, iv::velocityX, kit::Random(self, other, 4) + 6);
  Set(self, iv::grav, kit::Random(self, other, 0.1) + 0.2);
  Set(self, iv::origGrav, R(self, iv::grav));
  Set(self, iv::fade, 0);
  // After 240 to 360 steps the piece starts fading even if it is still bouncing.
  SetB(self, bv::alarm, kit::Random(self, other, 120) + 240, 0);
  Script(tdl_Script_SetScale, self, other, {kit::Random(self, other, 0.2) + 0.3});
  Set(self, iv::angleSpeed, 6 - kit::Random(self, other, 12));
  // Depths from -1000 to 1000 spread the pieces in front of and behind other things.
  SetB(self, bv::depth, 1000 - kit::Random(self, other, 2000));
}

void tdl_Object_objWindowDebris_Alarm_0(Instance* self, Instance*) { Set(self, iv::fade, 1); }

void tdl_Object_objWindowDebris_Step_0(Instance* self, Instance* other) {
  double gs = G(gv::gameSpeed);
  Set(self, iv::velocityY, R(self, iv::velocityY) + R(self, iv::grav) * gs);
  // Gravity doubles while falling. It is worked out from origGrav each time, so 0.25 becomes 0.5
  // and stays there instead of doubling every step.
  if (Gt(R(self, iv::velocityY), 0)) Set(self, iv::grav, R(self, iv::origGrav) * 2);
  SetB(self, bv::image_angle, B(self, bv::image_angle) + R(self, iv::angleSpeed) * gs);
  SetB(self, bv::x, B(self, bv::x) + R(self, iv::velocityX) * gs);
  SetB(self, bv::y, B(self, bv::y) + R(self, iv::velocityY) * gs);
  // The floor is redrawn between 1128 and 1134 on each step, so pieces do not all land on one
  // line.
  if (Gt(B(self, bv::y), kit::Random(self, other, 6) + 1128)) {
    // A bounce keeps half the fall speed and three quarters of the sideways speed: 8 down and 8
    // across become 4 up and 6 across, with a spin of 12 at full game speed.
    Set(self, iv::velocityY, R(self, iv::velocityY) * -0.5);
    Set(self, iv::velocityX, R(self, iv::velocityX) * 0.75);
    Set(self, iv::angleSpeed, R(self, iv::velocityX) * 2 * gs);
    // Too slow to bounce again: the piece rests and begins to fade. With velocityY at 0 the
    // doubling above is skipped, so gravity stays 0, while the sideways speed shrinks each step
    // the piece is past the floor.
    if (Lt(std::fabs(R(self, iv::velocityY)), 0.5)) {
      Set(self, iv::velocityY, 0);
      Set(self, iv::grav, 0);
      Set(self, iv::fade, 1);
      Set(self, iv::angleSpeed, 0);
    }
  }
  if (True(R(self, iv::fade))) {
    SetB(self, bv::image_alpha, B(self, bv::image_alpha) - 0.01);
    if (Le(B(self, bv::image_alpha), 0)) Script(tdl_Script_Destroy, self, other, {-1});
  }
  if (True(Script(tdl_Script_IsOutsideView, self, other).Real())) Script(tdl_Script_Destroy, self, other, {-1});
}
