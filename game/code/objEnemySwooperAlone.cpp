// The swooper: revs its saw, swings like a pendulum through its spawn point on a
// 320-pixel circle with a fading blade trail, stops its saw and swings back.
#include "EnemyKit.h"

using namespace tdl;

// Drives the swooper through a repeating cycle of idling, revving up, swinging to the other side
// and stopping the saw. Timers and finished animations pass control on: startSawTimer starts the
// rev, the end of that animation starts moveTimer, and moveTimer starts the swing, whose end sets
// startSawTimer again. Step runs the cycle, the swing, the animation and then the trail history,
// which Draw reads during a swing. The loops share the instance variable i, so they must not be
// nested.
void tdl_Object_objEnemy_Destroy_0(Instance* self, Instance* other);

namespace {

namespace swspr = gameres::sprite;
constexpr int32_t kSwpHistory = 10;

int32_t SwpSprite(Instance* self) { return Int(B(self, bv::sprite_index)); }

void SwpPlace(Instance* self, Instance* other) {
  double a = Script(tdl_Script_Rad, self, other, {R(self, iv::swoopAngle)}).Real();
  SetB(self, bv::x, R(self, iv::centerX) + ekit::Sin(self, a) * R(self, iv::length));
  SetB(self, bv::y, R(self, iv::centerY) + ekit::Cos(self, a) * R(self, iv::length));
}

void SwpSawCycle(Instance* self) {
  if (Gt(R(self, iv::startSawTimer), 0)) {
    Set(self, iv::startSawTimer, R(self, iv::startSawTimer) - 1);
    if (Le(R(self, iv::startSawTimer), 0)) {
      SetB(self, bv::sprite_index, swspr::sprSwooperStartSaw);
      SetB(self, bv::image_index, 0);
    }
  }
  // From 0 the frame speed needs about 50 ticks to reach 0.5 and the saw sprite, then about 25
  // more to reach 1. That fits within the 90 ticks of moveTimer, so the saw is at full speed
  // before the swing.
  if (SwpSprite(self) == swspr::sprSwooperLoop) {
    if (Lt(R(self, iv::imageSpeed), 1)) Set(self, iv::imageSpeed, R(self, iv::imageSpeed) + 0.01);
    if (Ge(R(self, iv::imageSpeed), 0.5)) SetB(self, bv::sprite_index, swspr::sprSwooperSawLoop);
  }
  if (SwpSprite(self) == swspr::sprSwooperSawLoop && Lt(R(self, iv::imageSpeed), 1))
    Set(self, iv::imageSpeed, R(self, iv::imageSpeed) + 0.02);
  if (Gt(R(self, iv::moveTimer), 0)) {
    Set(self, iv::moveTimer, R(self, iv::moveTimer) - 1);
    if (Le(R(self, iv::moveTimer), 0)) {
      Set(self, iv::startSwoop, 1);
      // A positive speed first carries the swooper backwards, away from the lowest point, as a
      // wind-up.
      Set(self, iv::swoopAngleSpeed, 2);
    }
  }
}

void SwpEndSwing(Instance* self) {
  SetB(self, bv::sprite_index, swspr::sprSwooperStopSaw);
  SetB(self, bv::image_index, 0);
  Set(self, iv::imageSpeed, 0.2);
  Set(self, iv::swoopAngleSpeed, 0);
  Set(self, iv::startSwoop, 0);
  // The side is flipped before the angle is chosen, so the next swing starts where this one ended:
  // a swing from 90 ends at -90, with reversed now 1.
  Set(self, iv::reversed, True(R(self, iv::reversed)) ? 0 : 1);
  Set(self, iv::startSawTimer, 120);
  Set(self, iv::swoopAngle, True(R(self, iv::reversed)) ? -90 : 90);
}

// One tick of the pendulum: slowing on the near side, regaining speed past the
// lowest point, ending at the far side point.
void SwpSwing(Instance* self, Instance* other) {
  bool reversed = True(R(self, iv::reversed));
  double speed = R(self, iv::swoopAngleSpeed);
  // Negative speed is forward motion for both sides; reversed only mirrors the angle. From 90 the
  // wind-up adds 2 + 1.95 + ... + 0.05 = 41 degrees, to about 131, and the swooper then passes 0
  // at a speed of about -3.6.
  Set(self, iv::swoopAngle, R(self, iv::swoopAngle) + (reversed ? -speed : speed));
  double angle = R(self, iv::swoopAngle);
  bool end = false;
  if ((Le(angle, 0) && !reversed) || (Ge(angle, 0) && reversed)) {
    Set(self, iv::swoopAngleSpeed, R(self, iv::swoopAngleSpeed) + 0.06);
    // Past the lowest point the swing ends when its speed is used up or the far side is reached,
    // whichever comes first.
    end = Ge(R(self, iv::swoopAngleSpeed), 0) || (reversed && Ge(angle, 90)) || (!reversed && Le(angle, -90));
  } else {
    Set(self, iv::swoopAngleSpeed, R(self, iv::swoopAngleSpeed) - 0.05);
    if (Lt(R(self, iv::swoopAngleSpeed), -5)) Set(self, iv::swoopAngleSpeed, -5);
  }
  // This comes before SwpPlace, so an overshoot such as -90.04 is snapped to -90 before the
  // position is set.
  if (end) SwpEndSwing(self);
  SwpPlace(self, other);
}

void SwpAnimate(Instance* self) {
  double index = B(self, bv::image_index), speed = R(self, iv::imageSpeed);
  if (!Gt(index + speed, B(self, bv::image_number) - 1)) {
    SetB(self, bv::image_index, index + speed);
    return;
  }
  SetB(self, bv::image_index, 0);
  int32_t sprite = SwpSprite(self);
  if (sprite == swspr::sprSwooperAppear || sprite == swspr::sprSwooperStopSaw) {
    SetB(self, bv::sprite_index, swspr::sprSwooperIdle);
    // A random start frame keeps several idle swoopers from moving in step.
    SetB(self, bv::image_index, ekit::Random(self, B(self, bv::image_number) - 1));
  } else if (sprite == swspr::sprSwooperStartSaw) {
    SetB(self, bv::sprite_index, swspr::sprSwooperLoop);
    // The loop starts at a standstill, and SwpSawCycle speeds it up from here.
    Set(self, iv::imageSpeed, 0);
    SetB(self, bv::image_index, 0);
    Set(self, iv::moveTimer, 90);
  }
}

// The three lists run in parallel: entry k of each describes the same past tick.
void SwpRecord(Instance* self, int32_t k, double x, double y, double index) {
  WriteElement(self, iv::xList, 0, k, Value_Real(x));
  WriteElement(self, iv::yList, 0, k, Value_Real(y));
  WriteElement(self, iv::indexList, 0, k, Value_Real(index));
}

double SwpHistory(Instance* self, int32_t list, int32_t k) { return Val(ReadElement(self, list, k)).Real(); }

void SwpShiftHistory(Instance* self) {
  // Copying from the oldest entry down keeps each value until it has been moved on; the other way
  // round, entry 0 would fill the whole list.
  for (Set(self, iv::i, kSwpHistory - 1); Ge(R(self, iv::i), 1); Set(self, iv::i, R(self, iv::i) - 1)) {
    int32_t k = Int(R(self, iv::i));
    SwpRecord(self, k, SwpHistory(self, iv::xList, k - 1), SwpHistory(self, iv::yList, k - 1),
              SwpHistory(self, iv::indexList, k - 1));
  }
  SwpRecord(self, 0, ekit::X(self), ekit::Y(self), B(self, bv::image_index));
}

}  // namespace

void tdl_Object_objEnemySwooperAlone_Create_0(Instance* self, Instance* other) {
  Script(tdl_Script_InstantiateEnemy, self, other);
  ekit::Scale(self, other, 1);
  Set(self, iv::spawnFactor, 1);
  SetB(self, bv::image_speed, 0);
  Set(self, iv::imageSpeed, 0.2);
  Set(self, iv::hp, ekit::Floor(self, G(gv::enemyHpMultiplyer) * 0.5 * 10));
  Set(self, iv::startSwoop, 0);
  Set(self, iv::swoopAngle, 90);
  Set(self, iv::swoopAngleSpeed, 0);
  Set(self, iv::reversed, 0);
  // A swooper placed in the left half of the room starts at -90, left of its centre, and one in
  // the right half at 90.
  if (Lt(ekit::X(self) - 0.5 * B(self, bv::room_width), 0)) {
    Set(self, iv::reversed, 1);
    Set(self, iv::swoopAngle, -90);
  }
  Set(self, iv::centerX, ekit::X(self));
  // With the centre 320 above the spawn point, angle 0 leads exactly through that point, while
  // both ends of the swing lie 320 higher and 320 to the side.
  Set(self, iv::centerY, ekit::Y(self) - 320);
  Set(self, iv::length,
      CallR(bf::point_distance, self, other, {R(self, iv::centerX), R(self, iv::centerY), ekit::X(self), ekit::Y(self)}));
  double a = ekit::Rad(self, R(self, iv::swoopAngle));
  SetB(self, bv::x, R(self, iv::centerX) + ekit::Sin(self, a) * R(self, iv::length));
  SetB(self, bv::y, R(self, iv::centerY) + ekit::Cos(self, a) * R(self, iv::length));
  Set(self, iv::scoreAmount, 500);
  Set(self, iv::chargeAmount, 5);
  Set(self, iv::startSawTimer, 90);
  Set(self, iv::moveTimer, 0);
  // Filling all entries now gives the first shift and the first trail valid values to read.
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), kSwpHistory); Set(self, iv::i, R(self, iv::i) + 1))
    SwpRecord(self, Int(R(self, iv::i)), ekit::X(self), ekit::Y(self), B(self, bv::image_index));
}

void tdl_Object_objEnemySwooperAlone_Step_0(Instance* self, Instance* other) {
  if (!ekit::Ticking()) return;
  Script(tdl_Script_UpdateFlash, self, other);
  Script(tdl_Script_UpdateShake, self, other);
  Script(tdl_Script_UpdateTargeting, self, other);
  SwpSawCycle(self);
  if (True(R(self, iv::startSwoop))) SwpSwing(self, other);
  SwpAnimate(self);
  // Recorded last, so entry 0 holds this tick's final position and frame.
  SwpShiftHistory(self);
}

void tdl_Object_objEnemySwooperAlone_Collision_5(Instance* self, Instance* other) {
  Script(tdl_Script_SetShake, self, other, {3, 3});
  Set(self, iv::flashDelay, 7);
  // self and other are swapped so that the event runs on the object that hit the swooper.
  Call(bf::event_user, other, self, {0});
  const GameValue& hp = *SlotRead(self, iv::hp);
  const GameValue& dmg = *SlotRead(other, iv::dmg);
  // The damage is taken off before the other object is destroyed, and only if both values are
  // numbers; otherwise hp stays as it is.
  if (hp.IsReal() && dmg.IsReal()) Set(self, iv::hp, hp.Real() - dmg.Real());
  ekit::DestroyTarget(self, other, ekit::Id(other));
  if (Le(R(self, iv::hp), 0)) Call(bf::event_user, self, other, {5});
}

void tdl_Object_objEnemySwooperAlone_Draw_0(Instance* self, Instance* other) {
  if (True(R(self, iv::startSwoop))) {
    for (Set(self, iv::i, 0); Lt(R(self, iv::i), kSwpHistory); Set(self, iv::i, R(self, iv::i) + 1)) {
      int32_t k = Int(R(self, iv::i));
      // Older blades are fainter: the alpha is 0.9 for entry 0, 0.4 for entry 4 and 0.025 for
      // entry 7. The trail is drawn before the body and so lies under it.
      Call(bf::draw_sprite_ext, self, other,
           {swspr::sprSwooperBlade, Int(SwpHistory(self, iv::indexList, k)), SwpHistory(self, iv::xList, k),
            SwpHistory(self, iv::yList, k), B(self, bv::image_xscale), 1, 0, 16777215, 0.9 - 0.125 * k});
    }
  }
  ekit::DrawFlashed(self, other, Gt(R(self, iv::flashDelay), 0), ekit::X(self) + R(self, iv::offsetX),
                    ekit::Y(self) + R(self, iv::offsetY));
}

void tdl_Object_objEnemySwooperAlone_Destroy_0(Instance* self, Instance* other) {
  tdl_Object_objEnemy_Destroy_0(self, other);
  // A particleOptions of 2 gives 18 pieces, and 0 gives none.
  Set(self, iv::numP, G(gv::particleOptions) * 9);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::numP)); Set(self, iv::i, R(self, iv::i) + 1)) {
    double dx = ekit::X(self) - 8 + ekit::Random(self, 16);
    double dy = ekit::Y(self) - 8 + ekit::Random(self, 16);
    ekit::DebrisPiece(self, other, dx, dy, swspr::sprSwooperBits);
  }
}
