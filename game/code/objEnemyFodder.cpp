// Fodders: the ring enemy that pulses round its centre on the beat and charges
// through the player's place, the guard that circles a golden fodder until it is
// gone, and the opening fodder that waits for its alarm before it joins in.
#include "EnemyKit.h"
#include "GameKit.h"

using namespace tdl;

// Runs three kinds of fodder through one per-tick routine, FdrStep, which takes the kind and
// branches where they differ. Create fills the instance variables, Step leads to FdrStep, and
// Destroy bursts the fodder unless outsideRoom is set. A tick first handles growth, then orbits,
// winds up or charges, and last stores the beat for the next comparison and advances the frame.
// The phase is not held in one variable: timers, flags and the current sprite tell it together.
void tdl_Object_objEnemy_Collision_5(Instance* self, Instance* other);
void tdl_Object_objEnemy_Destroy_0(Instance* self, Instance* other);

namespace {

namespace fobj = gameres::object;
namespace fspr = gameres::sprite;

enum class FodderKind { kFodder, kGuard, kStart };


// Appearing after the wait, then growing in 20 ticks with a bounce.
void FdrAppear(Instance* self, Instance* other, FodderKind kind) {
  if (Gt(R(self, iv::appearTimer), 0)) {
    Set(self, iv::appearTimer, R(self, iv::appearTimer) - 1);
    if (Le(R(self, iv::appearTimer), 0) && kind == FodderKind::kFodder)
      ekit::SoundPitched(self, other, gameres::sound::sndSpawn, R(self, iv::spawnPitch));
    return;
  }
  if (!Lt(R(self, iv::spawnFactor), 1)) return;
  Set(self, iv::spawnFactor, CallR(bf::clamp, self, other, {R(self, iv::spawnFactor) + 0.05, 0, 1}));
  ekit::Scale(self, other, kit::Tween(tdl_Script_TweenLinearBounce, self, other, R(self, iv::spawnFactor)));
  // The factor is pinned to 1 because FdrStep tests it for equality before it takes over the
  // facing.
  if (Ge(R(self, iv::spawnFactor), 1)) {
    Set(self, iv::spawnFactor, 1);
    ekit::Scale(self, other, 1);
  }
  if (Gt(ekit::X(self), R(self, iv::origX))) SetB(self, bv::image_xscale, -B(self, bv::image_xscale));
}

// The frame speed has to be set again here because FdrAnimate leaves it at 0 once a burst sprite
// has played out.
void FdrPulseSprite(Instance* self, double sprite) {
  SetB(self, bv::sprite_index, sprite);
  SetB(self, bv::image_index, 0);
  Set(self, iv::imageSpeed, 0.15);
}

// Moves along the ring while the beat ramps and picks the pulse sprite; gives the
// ring angle in radians and the pulse distance for the given depth.
double FdrOrbitAngle(Instance* self, Instance* other, double depth, double* pulse) {
  double beat = DotR(fobj::game, iv::beatFactor);
  // The ring turns only while the beat is strictly between 0 and 1, so the fodder rests between
  // ramps.
  if (!Eq(beat, 0) && !Eq(beat, 1)) Set(self, iv::posAngle, R(self, iv::posAngle) + R(self, iv::posAnglePerStep));
  double rad = ekit::Rad(self, R(self, iv::posAngle));
  bool reverse = True(R(self, iv::beatReverse));
  double old = R(self, iv::oldBeatFactor);
  // oldBeatFactor is last tick's beat, so these two tests catch the tick on which the beat leaves
  // 0 or leaves 1. A reversed fodder swaps the sprites because its pulse runs the other way.
  if (Gt(beat, 0) && Eq(old, 0)) FdrPulseSprite(self, R(self, reverse ? iv::sprBack : iv::sprFront));
  if (Lt(beat, 1) && Eq(old, 1)) FdrPulseSprite(self, R(self, reverse ? iv::sprFront : iv::sprBack));
  // With depth 48 and an eased beat of 0.25 the pulse is 12, or 48 - 12 = 36 when reversed.
  double eased = kit::Tween(tdl_Script_TweenEaseOutIn, self, other, beat);
  *pulse = reverse ? depth - depth * eased : depth * eased;
  return rad;
}

void FdrOrbit(Instance* self, Instance* other) {
  double pulse = 0;
  double rad = FdrOrbitAngle(self, other, 48, &pulse);
  // Sine drives x and cosine y, so angle 0 points down the screen and 90 to the right. posX and
  // posY hold the point on the ring, and the pulse is added along the same ray.
  Set(self, iv::posX, R(self, iv::origX) + ekit::Sin(self, rad) * R(self, iv::posOffset));
  Set(self, iv::posY, R(self, iv::origY) + ekit::Cos(self, rad) * R(self, iv::posOffset));
  SetB(self, bv::x, R(self, iv::posX) + ekit::Sin(self, rad) * pulse);
  SetB(self, bv::y, R(self, iv::posY) + ekit::Cos(self, rad) * pulse);
}

// A guard circles its golden fodder wherever it is.
void FdrGuardOrbit(Instance* self, Instance* other) {
  double pulse = 0;
  double rad = FdrOrbitAngle(self, other, 8, &pulse);
  // The centre is read afresh each tick, so the caller must first check that the golden fodder
  // exists. With posOffset 64 the radius goes from 64 to 72 as the eased beat goes from 0 to 1, or
  // back when reversed.
  double gold = R(self, iv::guardId);
  SetB(self, bv::x, DotB(gold, bv::x) + ekit::Sin(self, rad) * (R(self, iv::posOffset) + pulse));
  SetB(self, bv::y, DotB(gold, bv::y) + ekit::Cos(self, rad) * (R(self, iv::posOffset) + pulse));
}

// The wind-up: shake, flash, the ready sound and the charge animation; only the
// ring fodder raises an attack arrow.
void FdrAttackStart(Instance* self, Instance* other, FodderKind kind) {
  Set(self, iv::shakeX, 6);
  Set(self, iv::shakeY, 6);
  Set(self, iv::flashDelay, 7);
  ekit::Sound(self, other, gameres::sound::sndEnemyReady);
  if (kind == FodderKind::kFodder) {
    Set(self, iv::arrow, ekit::Make(self, other, ekit::X(self), ekit::Y(self), fobj::objEnemyArrowWarning));
    DotSet(R(self, iv::arrow), iv::enemyId, ekit::Id(self));
    if (True(R(self, iv::master))) {
      DotSet(R(self, iv::arrow), iv::pitch, 0.8);
      DotSet(R(self, iv::arrow), iv::playSound, 1);
    }
  }
  // FdrAnimate swaps this for sprFodderCharge when it has played through; only then does FdrAttack
  // start raising the frame speed.
  SetB(self, bv::sprite_index, fspr::sprFodderStartCharge);
  SetB(self, bv::image_index, 0);
  Set(self, iv::imageSpeed, 0.1);
}

// Backs away from the player, then charges through his old place until it is
// out of view at full speed.
void FdrAttack(Instance* self, Instance* other) {
  if (Int(B(self, bv::sprite_index)) == fspr::sprFodderCharge && Lt(R(self, iv::imageSpeed), 0.3))
    Set(self, iv::imageSpeed, R(self, iv::imageSpeed) + 0.001);
  // During this cooldown attackSpeed is still the 0 from Create, so the position update below
  // leaves the fodder in place.
  if (Gt(R(self, iv::attackMoveCooldown), 0)) {
    Set(self, iv::attackMoveCooldown, R(self, iv::attackMoveCooldown) - 1);
    if (Le(R(self, iv::attackMoveCooldown), 0)) {
      Set(self, iv::attackSpeed, 3);
      // The direction points away from the player and is taken once, so the charge does not follow
      // him. Speed 3 backs off, and losing 0.1 a tick turns it negative, which drives the fodder
      // the opposite way. The retreat adds up to 3 + 2.9 + ... + 0.1 = 46.5 pixels, and -16 is
      // reached after about 190 ticks.
      SetB(self, bv::direction,
           CallR(bf::point_direction, self, other,
                 {ekit::X(self), ekit::Y(self), DotB(fobj::objP1, bv::x), DotB(fobj::objP1, bv::y)}) +
               180);
    }
  } else {
    Set(self, iv::attackSpeed, R(self, iv::attackSpeed) - 0.1);
    // The clamp gives exactly -16, which the equality test below relies on.
    if (Lt(R(self, iv::attackSpeed), -16)) Set(self, iv::attackSpeed, -16);
  }
  if (Eq(R(self, iv::attackSpeed), -16) && True(Script(tdl_Script_IsOutsideView, self, other).Real())) {
    // Set before the destroy so that the Destroy event finds it and skips the burst.
    Set(self, iv::outsideRoom, 1);
    ekit::DestroyTarget(self, other, -1);
  }
  // The extra 90 degrees turn sine and cosine into the engine's own direction, where angles run
  // anticlockwise and y grows downwards.
  double rad = ekit::Rad(self, B(self, bv::direction) + 90);
  SetB(self, bv::x, ekit::X(self) + ekit::Sin(self, rad) * R(self, iv::attackSpeed));
  SetB(self, bv::y, ekit::Y(self) + ekit::Cos(self, rad) * R(self, iv::attackSpeed));
}

// Runs the attack timer's branch; false when the tick skips the facing.
bool FdrAttackTimer(Instance* self, Instance* other, FodderKind kind) {
  if (kind == FodderKind::kGuard) {
    if (True(R(self, iv::attack))) {
      FdrAttack(self, other);
      return false;
    }
    // On the first tick without its golden fodder the guard only winds up and sets attack; the
    // charge begins on the next tick.
    if (ekit::Exists(self, R(self, iv::guardId))) {
      FdrGuardOrbit(self, other);
    } else {
      FdrAttackStart(self, other, kind);
      Set(self, iv::attack, 1);
    }
    return true;
  }
  // A cooldown of 1 drops to 0 in this tick and winds up, and the next tick enters FdrAttack. The
  // charge returns false so that the facing stays as it was.
  if (!Gt(R(self, iv::attackCooldown), 0)) {
    FdrAttack(self, other);
    return false;
  }
  Set(self, iv::attackCooldown, R(self, iv::attackCooldown) - 1);
  if (Le(R(self, iv::attackCooldown), 0))
    FdrAttackStart(self, other, kind);
  else
    FdrOrbit(self, other);
  return true;
}

// Frames are advanced by hand because Create sets image_speed to 0. When a step would pass the
// last frame, a burst sprite holds frame 5 until the next pulse, idle and charge loop, and the
// wind-up hands over to the charge.
void FdrAnimate(Instance* self) {
  double index = B(self, bv::image_index), speed = R(self, iv::imageSpeed);
  if (!Gt(index + speed, B(self, bv::image_number) - 1)) {
    SetB(self, bv::image_index, index + speed);
    return;
  }
  int32_t sprite = Int(B(self, bv::sprite_index));
  if (sprite == fspr::sprFodderBurstBack || sprite == fspr::sprFodderBurstFront) {
    SetB(self, bv::image_index, 5);
    Set(self, iv::imageSpeed, 0);
  } else if (sprite == fspr::sprFodderIdle || sprite == fspr::sprFodderCharge) {
    SetB(self, bv::image_index, 0);
  } else if (sprite == fspr::sprFodderStartCharge) {
    SetB(self, bv::sprite_index, fspr::sprFodderCharge);
    SetB(self, bv::image_index, 0);
  }
}

void FdrStep(Instance* self, Instance* other, FodderKind kind) {
  if (!ekit::Ticking()) return;
  FdrAppear(self, other, kind);
  Script(tdl_Script_UpdateFlash, self, other);
  Script(tdl_Script_UpdateTargeting, self, other);
  Script(tdl_Script_UpdateShake, self, other);
  bool facing = true;
  // The opening fodder neither orbits, attacks nor turns before its alarm.
  if (kind != FodderKind::kStart || True(R(self, iv::active))) {
    facing = FdrAttackTimer(self, other, kind);
    if (facing && Eq(R(self, iv::spawnFactor), 1))
      SetB(self, bv::image_xscale, Lt(ekit::X(self), R(self, iv::origX)) ? 1 : -1);
  }
  // This must follow FdrAttackTimer, which compares the old beat with the new one; stored earlier,
  // the two would be equal and no pulse sprite would be picked.
  Set(self, iv::oldBeatFactor, DotR(fobj::game, iv::beatFactor));
  FdrAnimate(self);
}

// count_var is the slot that keeps the count, as fodder and guard use different ones. A
// particleOptions of 2 gives 12 pieces and 0 gives none, each placed within 8 pixels of the
// centre.
void FdrBurst(Instance* self, Instance* other, int32_t count_var) {
  Set(self, count_var, G(gv::particleOptions) * 6);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, count_var)); Set(self, iv::i, R(self, iv::i) + 1)) {
    double dx = ekit::X(self) - 8 + ekit::Random(self, 16);
    double dy = ekit::Y(self) - 8 + ekit::Random(self, 16);
    ekit::DebrisPiece(self, other, dx, dy, fspr::sprFodderPieces);
  }
}

void FdrSetPulseSprites(Instance* self) {
  Set(self, iv::sprFront, fspr::sprFodderBurstFront);
  Set(self, iv::sprBack, fspr::sprFodderBurstBack);
}

void FdrTakeColour(Instance* self, Instance* other) {
  double blend = B(self, bv::image_blend);
  Set(self, iv::r, CallR(bf::color_get_red, self, other, {blend}));
  Set(self, iv::g, CallR(bf::color_get_green, self, other, {blend}));
  Set(self, iv::b, CallR(bf::color_get_blue, self, other, {blend}));
}

}  // namespace

void tdl_Object_objEnemyFodder_Create_0(Instance* self, Instance* other) {
  Script(tdl_Script_InstantiateEnemy, self, other);
  Set(self, iv::hp, ekit::Floor(self, G(gv::enemyHpMultiplyer) * 3));
  Set(self, iv::origX, ekit::X(self));
  Set(self, iv::origY, ekit::Y(self));
  SetB(self, bv::image_blend, 16777215);
  FdrTakeColour(self, other);
  Set(self, iv::oldBeatFactor, 0);
  Set(self, iv::arrow, -1);
  Set(self, iv::imageSpeed, 0.25);
  FdrSetPulseSprites(self);
  Set(self, iv::attackSpeed, 0);
  Set(self, iv::chargeAmount, 2);
  SetB(self, bv::image_speed, 0);
  Set(self, iv::outsideRoom, 0);
  Set(self, iv::master, 0);
  Set(self, iv::spawnPitch, 0.8);
}

void tdl_Object_objEnemyFodder_Step_0(Instance* self, Instance* other) { FdrStep(self, other, FodderKind::kFodder); }

void tdl_Object_objEnemyFodder_Collision_5(Instance* self, Instance* other) {
  tdl_Object_objEnemy_Collision_5(self, other);
  if (!Gt(G(gv::particleOptions), 0)) return;
  double dx = ekit::X(self) - 8 + ekit::Random(self, 16);
  double dy = ekit::Y(self) - 8 + ekit::Random(self, 16);
  double d = ekit::Make(self, other, dx, dy, fobj::objDebris);
  DotSetB(d, bv::sprite_index, fspr::sprFodderPieces);
  // A larger depth is drawn further back, so the piece lies behind the fodder.
  DotSetB(d, bv::depth, B(self, bv::depth) + 1);
  ekit::UserEvent(self, other, d, 0);
}

void tdl_Object_objEnemyFodder_Destroy_0(Instance* self, Instance* other) {
  tdl_Object_objEnemy_Destroy_0(self, other);
  if (!True(R(self, iv::outsideRoom))) FdrBurst(self, other, iv::numberOfParticles);
}

void tdl_Object_objEnemyFodderGuard_Create_0(Instance* self, Instance* other) {
  Script(tdl_Script_InstantiateEnemy, self, other);
  Set(self, iv::hp, 3);
  Set(self, iv::origX, ekit::X(self));
  Set(self, iv::origY, ekit::Y(self));
  SetB(self, bv::image_blend, 16777215);
  FdrSetPulseSprites(self);
  Set(self, iv::oldBeatFactor, 0);
  Set(self, iv::imageSpeed, 0.25);
  Set(self, iv::attackSpeed, 0);
  Set(self, iv::chargeAmount, 2);
  SetB(self, bv::image_speed, 0);
  Set(self, iv::outsideRoom, 0);
  // The creator fills this in once Create has run; GldMakeGuards does so at once.
  Set(self, iv::guardId, -1);
  Set(self, iv::attack, 0);
}

void tdl_Object_objEnemyFodderGuard_Step_0(Instance* self, Instance* other) {
  FdrStep(self, other, FodderKind::kGuard);
}

void tdl_Object_objEnemyFodderGuard_Destroy_0(Instance* self, Instance* other) {
  tdl_Object_objEnemy_Destroy_0(self, other);
  if (!True(R(self, iv::outsideRoom))) FdrBurst(self, other, iv::numP);
}

void tdl_Object_objEnemyFodderStart_Create_0(Instance* self, Instance* other) {
  Set(self, iv::appearTimer, 0);
  Script(tdl_Script_InstantiateEnemy, self, other);
  // This value holds only during the wait: the alarm sets hp to 3, whatever damage came before.
  Set(self, iv::hp, 3000);
  Set(self, iv::origX, ekit::X(self));
  Set(self, iv::origY, ekit::Y(self));
  FdrTakeColour(self, other);
  Set(self, iv::oldBeatFactor, 0);
  FdrSetPulseSprites(self);
  Set(self, iv::attackSpeed, 0);
  Set(self, iv::chargeAmount, 2);
  SetB(self, bv::image_speed, 0);
  Set(self, iv::imageSpeed, 0.2);
  SetB(self, bv::alarm, 90, 0);
  Set(self, iv::outsideRoom, 0);
  Set(self, iv::active, 0);
}

void tdl_Object_objEnemyFodderStart_Alarm_0(Instance* self, Instance* other) {
  Set(self, iv::active, 1);
  Set(self, iv::hp, 3);
  // The focus point is moved onto the camera point before it becomes the camera's target.
  DotSetB(fobj::objFocusPoint, bv::x, DotB(fobj::objCamPoint, bv::x));
  DotSetB(fobj::objFocusPoint, bv::y, DotB(fobj::objCamPoint, bv::y));
  Script(tdl_Script_SetCameraTarget, self, other, {fobj::objFocusPoint});
  Script(tdl_Script_MusicPlay, self, other, {Val(*GSlot(gv::ost))});
}

void tdl_Object_objEnemyFodderStart_Step_0(Instance* self, Instance* other) {
  ekit::With(self, other, fobj::objEnemyFodderStart,
             [](Instance* s, Instance* o) { FdrStep(s, o, FodderKind::kStart); });
}

void tdl_Object_objEnemyFodderStart_Destroy_0(Instance* self, Instance* other) {
  tdl_Object_objEnemyFodder_Destroy_0(self, other);
}
