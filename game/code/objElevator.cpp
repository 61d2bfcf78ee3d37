// The lift level's lifts: each drifts between heights carrying a dodge location
// and a cog, jitters its chain layer, and at the level's end rises out of the
// shaft (handing the run over to the boss room) while the other drops away.
#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"
#include <cmath>

#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;


// Moves a lift together with its cog and dodge location. Each step chooses velocityY, either by
// drifting towards a random height or, once goingUp or goingDown is set, by speeding steadily
// away, and then applies it to y. A lift that rises above -256 hands over once: it saves score and
// multiplier to globals, starts a fade and sets alarm 0. Alarm 0 sets alarm 1, and that one goes
// to the boss room.
void LiftHandOver(Instance* self, Instance* other) {
  Set(self, iv::offscreen, 1);
  SetG(gv::currentMultiplyer, DotR(obj::game, iv::multiplyer));
  SetG(gv::currentScore, DotR(obj::game, iv::currentScore));
  double f = CallR(bf::instance_create, self, other, {B(self, bv::x), B(self, bv::y), obj::effectScreenFade});
  // The fade counts 60 steps but the room changes only after 90 + 90 = 180, so the effect is told
  // not to remove itself when its count ends.
  DotSet(f, iv::destroyOnEnd, 0);
  DotSet(f, iv::maxFadeTimer, 60);
  DotSet(f, iv::fadeTimer, 60);
  DotSetB(f, bv::image_blend, 0);
  SetB(self, bv::alarm, 90, 0);
}

// Speeds up towards targetY until the next move would reach it, then brakes to a stop. Every 60
// steps a new target is picked and braking ends, so the lift need not have come to rest.
void LiftDrift(Instance* self, Instance* other) {
  Set(self, iv::targetYCooldown, R(self, iv::targetYCooldown) - 1);
  if (Le(R(self, iv::targetYCooldown), 0)) {
    // A height between 736 and 864, the same range as at creation.
    Set(self, iv::targetY, kit::Random(self, other, 128) + 736);
    Set(self, iv::targetYCooldown, 60);
    Set(self, iv::slowDown, 0);
  }
  double v = R(self, iv::velocityY);
  if (True(R(self, iv::slowDown))) {
    if (Gt(std::fabs(v), 0)) {
      if (Gt(v, 0)) {
        Set(self, iv::velocityY, v - 0.01);
        // Stops exactly at 0; otherwise the speed would flip between small positive and negative
        // values.
        if (Le(R(self, iv::velocityY), 0)) Set(self, iv::velocityY, 0);
      } else {
        Set(self, iv::velocityY, v + 0.01);
        if (Ge(R(self, iv::velocityY), 0)) Set(self, iv::velocityY, 0);
      }
    }
  } else {
    double y = B(self, bv::y);
    if (Gt(y, R(self, iv::targetY))) {
      Set(self, iv::velocityY, R(self, iv::velocityY) - (kit::Random(self, other, 0.01) + 0.01));
      // At y 800 with target 799.5 and velocity -0.6, the next position 799.4 is past the target,
      // so braking begins. At 0.01 a step it is gradual, and the lift glides on beyond the target.
      if (Le(y + R(self, iv::velocityY), R(self, iv::targetY))) Set(self, iv::slowDown, 1);
    } else {
      Set(self, iv::velocityY, R(self, iv::velocityY) + (kit::Random(self, other, 0.01) + 0.01));
      if (Ge(y + R(self, iv::velocityY), R(self, iv::targetY))) Set(self, iv::slowDown, 1);
    }
    Set(self, iv::velocityY, CallR(bf::clamp, self, other, {R(self, iv::velocityY), -1.5, 1.5}));
  }
}

}  // namespace

void tdl_Object_objElevator_Create_0(Instance* self, Instance* other) {
  double x = B(self, bv::x), y = B(self, bv::y);
  Set(self, iv::cog, CallR(bf::instance_create, self, other, {x - 40, y - 124, obj::objCog}));
  Set(self, iv::cogOffsetY, 0);
  Set(self, iv::targetY, kit::Random(self, other, 128) + 736);
  // The first target holds for up to 500 steps, later ones for 60.
  Set(self, iv::targetYCooldown, 500);
  Set(self, iv::slowDown, 0);
  Set(self, iv::dodgeSpot, CallR(bf::instance_create, self, other, {x, y - 96, obj::objDodgeLocation}));
  // Links the spot back to its lift, so the link works in both directions.
  DotSet(R(self, iv::dodgeSpot), iv::elevator, B(self, bv::id));
  Set(self, iv::backgroundChain, 4);
  Set(self, iv::goingUp, 0);
  Set(self, iv::goingDown, 0);
  Set(self, iv::velocityY, 0);
  Set(self, iv::offscreen, 0);
}

void tdl_Object_objElevator_Step_0(Instance* self, Instance* other) {
  double ticks = DotR(obj::game, iv::ticks);
  // At -1 the lift, cog and chain all stand still.
  if (Eq(ticks, -1)) return;
  double cog = R(self, iv::cog);
  DotSetB(cog, bv::x, B(self, bv::x) - 41);
  DotSetB(cog, bv::y, B(self, bv::y) - 124 + R(self, iv::cogOffsetY));
  // Every third tick the chain layer and the cog each get a new random shift of up to 3 pixels
  // either way.
  if (Eq(Mod(ticks, 3), 0)) {
    SetB(self, bv::background_x, (B(self, bv::x) - 10) + (3 - kit::Random(self, other, 6)),
         Int(R(self, iv::backgroundChain)));
    Set(self, iv::cogOffsetY, 3 - kit::Random(self, other, 6));
  }
  if (Int(R(self, iv::goingUp)) != 0 || Int(R(self, iv::goingDown)) != 0) {
    // If both flags are set, going up wins. Negative velocity is upwards.
    if (True(R(self, iv::goingUp))) {
      Set(self, iv::velocityY, R(self, iv::velocityY) - 0.025);
      // offscreen is set inside the call, so the handover cannot repeat on later steps and keep
      // resetting alarm 0.
      if (Lt(B(self, bv::y), -256) && Eq(R(self, iv::offscreen), 0)) LiftHandOver(self, other);
    } else {
      Set(self, iv::velocityY, R(self, iv::velocityY) + 0.025);
    }
  } else {
    LiftDrift(self, other);
  }
  // The cog turns 15 degrees a step at rest, 22.5 when rising at 1.5 and 7.5 when sinking at 1.5.
  DotSetB(cog, bv::image_angle, DotB(cog, bv::image_angle) + (15 - 5 * R(self, iv::velocityY)));
  SetB(self, bv::y, B(self, bv::y) + R(self, iv::velocityY));
  // Done after y has changed, so the dodge location stays exactly 96 above the lift.
  if (!Eq(R(self, iv::dodgeSpot), -1)) DotSetB(R(self, iv::dodgeSpot), bv::y, B(self, bv::y) - 96);
}

void tdl_Object_objElevator_Alarm_0(Instance* self, Instance* other) {
  Script(tdl_Script_SoundPlay, self, other, {gameres::sound::sndGlassBreak});
  Script(tdl_Script_StopMusic, self, other);
  SetB(self, bv::alarm, 90, 1);
}

void tdl_Object_objElevator_Alarm_1(Instance* self, Instance* other) {
  Call(bf::room_goto, self, other, {gameres::room::roomBoss});
}
