// Dodges of the player between its dodge locations, and the game-wide speed.
#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;
// Height above a dodge location at which the player stops; the other variant reads its height from
// yOffsetFromDodgeSpot.
constexpr double kDodgeHeight = 80;

// Twenty debris effects at the player's current position.
void DebrisBurst(Instance* self, Instance* other) {
  // Subtracting a random part of 64 from x + 32 spreads the pieces up to 32 to either side; in y
  // it is up to 64. The centre is read in each pass, so the burst belongs to wherever the instance
  // stands at the time of the call.
  for (int32_t k = 0; k < 20; ++k) {
    double x = B(self, bv::x) + 32 - CallR(bf::random, self, other, {64});
    double y = B(self, bv::y) + 64 - CallR(bf::random, self, other, {128});
    Set(self, iv::effect, CallR(bf::instance_create, self, other, {x, y, obj::objAnimationEffect}));
    double e = R(self, iv::effect);
    DotSetB(e, bv::sprite_index, gameres::sprite::sprBlockPieceEffect);
    // Gives each piece an animation speed between 0.5 and 0.75, so the pieces do not run in step.
    DotSetB(e, bv::image_speed, CallR(bf::random, self, other, {0.25}) + 0.5);
    DotSetB(e, bv::image_xscale, CallR(bf::choose, self, other, {-1, 1}));
    DotSetB(e, bv::image_yscale, CallR(bf::choose, self, other, {-1, 1}));
    // Lower depths are drawn later, which puts the pieces in front of instances with a greater
    // depth.
    DotSetB(e, bv::depth, -4000);
  }
}

// A dodge to spot_arg; `ombri` takes the unused variant's differences.
void Dodge(Instance* self, Instance* other, const GameValue& spot_arg, bool ombri) {
  // The id is cut to a whole number for the lookups below, while dodgeSpot keeps the argument as
  // it was given.
  double spot = Int(spot_arg.Real());
  double height = ombri ? R(self, iv::yOffsetFromDodgeSpot) : kDodgeHeight;
  SetValue(self, iv::dodgeSpot, spot_arg);
  // The charge is paid from the factor as it stands before this dodge raises it. At 1.1 a plain
  // dodge pays ceil(1.1) = 2 and a jump dodge ceil(2.2) = 3.
  if (!ombri && True(R(self, iv::dodgeChargeAbility))) {
    bool jump = True(R(self, iv::jumpDodge));
    double factor = R(self, iv::dodgeChargeFactor);
    Script(tdl_Script_AddCharge, self, other, {CallR(bf::ceil, self, other, {jump ? factor * 2 : factor}), 1});
    // The factor grows until it has reached 2 and then stays; a jump dodge raises it twice as
    // fast.
    if (Lt(R(self, iv::dodgeChargeFactor), 2))
      Set(self, iv::dodgeChargeFactor, R(self, iv::dodgeChargeFactor) + (jump ? 0.2 : 0.1));
  }
  // Uses the factor just raised, so a chain of dodges gets faster: from 1 a plain dodge goes to
  // 1.1, which gives 0.055 per step.
  Set(self, iv::dodgeFactorPerStep, ombri ? 0.05 : R(self, iv::dodgeChargeFactor) * 0.05);
  SetValue(self, iv::dodgeSpotId, *SlotRead(self, iv::dodgeSpot));
  // The old elevator has to be saved before the next line replaces it with the one the new
  // location belongs to.
  DotSetValue(obj::game, iv::lastElevator, DotValue(obj::game, iv::currentElevator).value());
  DotSet(obj::game, iv::currentElevator, DotB(DotR(spot, iv::elevator), bv::id));
  Script(tdl_Script_SoundPlay, self, other, {gameres::sound::sndDodge});
  Set(self, iv::dodging, 1);
  Set(self, iv::dodgePosX, DotB(spot, bv::x));
  // y grows downwards, so subtracting the height puts the target above the location.
  Set(self, iv::dodgePosY, DotB(spot, bv::y) - height);
  if (!ombri) DotSetB(R(self, iv::arm), bv::visible, 0);
  // Start point of the move; with dodgePosX, dodgePosY and a dodgeFactor of 0 it describes the
  // whole path from its beginning.
  Set(self, iv::origPosX, B(self, bv::x));
  Set(self, iv::origPosY, B(self, bv::y));
  Set(self, iv::dodgeFactor, 0);
  SetValue(self, iv::currentDodgeSpot, *SlotRead(self, iv::dodgeSpot));
  // Two full turns, negative when the location lies to the right and positive otherwise, also for
  // an equal x. They are added to the former target angle, so the player ends at the same
  // orientation.
  double turn = Lt(B(self, bv::x), DotB(spot, bv::x)) ? -720 : 720;
  Set(self, iv::targetDodgeAngle, R(self, iv::targetDodgeAngle) + turn);
  // The focus point starts a move of its own from where it is now, towards the same raised target
  // as the player.
  DotSet(obj::objFocusPoint, iv::origX, DotB(obj::objFocusPoint, bv::x));
  DotSet(obj::objFocusPoint, iv::origY, DotB(obj::objFocusPoint, bv::y));
  DotSet(obj::objFocusPoint, iv::factor, 0);
  DotSet(obj::objFocusPoint, iv::targetX, DotB(spot, bv::x));
  DotSet(obj::objFocusPoint, iv::targetY, DotB(spot, bv::y) - height);
  DotSet(obj::objFocusPoint, iv::move, 1);
  // The dust is left out only for the variant while ombriMode is on. Its image is mirrored and
  // doubled in width for a dodge to the right.
  if (!ombri || !True(G(gv::ombriMode))) {
    Set(self, iv::anim,
        CallR(bf::instance_create, self, other, {B(self, bv::x), B(self, bv::y) + 76, obj::effectAnimationFade}));
    DotSetB(R(self, iv::anim), bv::sprite_index, gameres::sprite::sprDodgeDust);
    if (Lt(B(self, bv::x), DotB(spot, bv::x))) DotSetB(R(self, iv::anim), bv::image_xscale, -2);
  }
  Set(self, iv::shootAnimActive, 0);
  if (ombri) {
    SetB(self, bv::sprite_index, True(R(self, iv::isFlying)) ? R(self, iv::sprOmbriRoll) : R(self, iv::sprOmbriRollFloor));
  } else {
    SetB(self, bv::sprite_index, R(self, iv::sprDodge));
  }
  // From here on only a dodge with varioMode set and jumpDodge clear continues; all others have
  // their sprite and path set and are finished.
  if (Int(G(gv::varioMode)) == 0 || True(R(self, iv::jumpDodge))) return;
  // The Vario jump: gone in a burst, back in another at the location.
  Script(tdl_Script_SoundPlay, self, other, {gameres::sound::sndExplosion});
  Script(tdl_Script_ScreenShake, self, other, {3, 0.1});
  // Must come before LandOnDodgeSpot, since the burst takes its centre from the instance's current
  // position.
  DebrisBurst(self, other);
  SetB(self, bv::sprite_index, R(self, iv::sprRecover));
  SetB(self, bv::image_speed, 0.5);
  kit::LandOnDodgeSpot(self, height);
  Set(self, iv::jumpDodge, 0);
  Set(self, iv::jumpUp, 0);
  DebrisBurst(self, other);
}

}  // namespace

// The argument is the id of the dodge location; this is the path that earns charge and hides the
// arm.
GameValue* tdl_Script_SetDodgePoint(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                    GameValue** args) {
  Dodge(self, other, Arg(argc, args, 0), false);
  return result;
}

// Takes the same argument, but uses a fixed step of 0.05, gives no charge and leaves the arm's
// visibility alone.
GameValue* tdl_Script_SetDodgePointOmbri(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                         GameValue** args) {
  Dodge(self, other, Arg(argc, args, 0), true);
  return result;
}

// Toggles between entries 0 and 1 of dodgeSpotList and dodges there. An index other than 1 leads
// to 1.
GameValue* tdl_Script_ShiftDodgeSpot(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  Set(self, iv::dodgeSpotIndex, Eq(R(self, iv::dodgeSpotIndex), 1) ? 0 : 1);
  GameValue spot = ReadElement(self, iv::dodgeSpotList, Int(R(self, iv::dodgeSpotIndex)));
  SetValue(self, iv::dodgeSpot, spot);
  // The value read from the list has to be released here. The call below therefore takes the
  // location from dodgeSpot and not from this local.
  Value_Free(&spot);
  Script(tdl_Script_SetDodgePoint, self, other, {Val(*SlotRead(self, iv::dodgeSpot))});
  return result;
}

// The speed is stored in every room, but only roomLevelElevator has its backgrounds adjusted. At a
// speed of 0.5 layers 3 to 7 scroll at 24, 16, 16, 32 and 32.
GameValue* tdl_Script_ChangeGameSpeed(Instance* self, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  SetGValue(gv::gameSpeed, Arg(argc, args, 0));
  if (Int(B(self, bv::room)) != gameres::room::roomLevelElevator) return result;
  double s = G(gv::gameSpeed);
  SetB(self, bv::background_vspeed, s * 48, 3);
  SetB(self, bv::background_vspeed, s * 32, 4);
  SetB(self, bv::background_vspeed, 32 * s, 5);
  SetB(self, bv::background_vspeed, s * 64, 6);
  SetB(self, bv::background_vspeed, 64 * s, 7);
  return result;
}
