// The charged special shot: every full segment of the charge meter becomes one
// big shot, fired as a fan along the aim; the meter empties.
#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;
namespace spr = gameres::sprite;
// Spends the controller's charge on big shots when the player may move and shoot. The whole
// segments are counted first; one segment fires straight along the aim, several fire as a fan.
// SpecialShotAt places each shot and leaves its id in self.bolt, which the caller then uses to set
// the direction. Sound, flash, rumble, shot delay and the meter reset follow only when something
// was fired.
constexpr double kSpecialWhite = 16777215, kSpecialLime = 65280;

// Without the upgrade a charge of 100 gives 3 segments of 33, so the sprites for 4 and 5 need the
// upgraded segments of 20.
double BigBoltSprite(double charges) {
  switch (Int(charges)) {
    case 1: return spr::sprBoltBigYellow;
    case 2: return spr::sprBoltBigBlue;
    case 3: return spr::sprBoltBigPurple;
    case 4: return spr::sprBoltBigRed;
    case 5: return spr::sprBoltBigSilver;
    default: return spr::sprBoltBig;
  }
}

// Creates a shot 92 pixels from the player along angle a; its id goes to `bolt`.
double SpecialShotAt(Instance* self, Instance* other, double a, int32_t object) {
  // Adding 90 turns the aim into the sine-for-x, cosine-for-y form: angle 0 gives 92 pixels to the
  // right, angle 90 gives 92 pixels up.
  double rad = CallR(bf::degtorad, self, other, {a + 90});
  double px = B(self, bv::x) + CallR(bf::sin, self, other, {rad}) * 92;
  double py = B(self, bv::y) + CallR(bf::cos, self, other, {rad}) * 92;
  Set(self, iv::bolt, CallR(bf::instance_create, self, other, {px, py, object}));
  return R(self, iv::bolt);
}

}  // namespace

GameValue* tdl_Script_CheckShootSpecial(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  if (Int(R(self, iv::canMove)) == 0 || Int(R(self, iv::canShootSpecial)) == 0) return result;
  bool upgraded = Gt(DotR(obj::game, iv::barUpgrade), 0.5);
  // Only whole segments count: 70 / 33 floors to 2. The remainder is lost too, since firing sets
  // the charge to 0.
  Set(self, iv::charges, CallR(bf::floor, self, other, {DotR(obj::game, iv::charge) / (upgraded ? 20 : 33)}));
  double n = R(self, iv::charges);
  // With less than one segment nothing is fired and the charge is kept.
  if (Le(n, 0)) return result;
  double sprite = BigBoltSprite(n);
  Set(self, iv::bolt, -1);
  bool vario = Gt(G(gv::varioMode), 0.5);
  if (Eq(n, 1)) {
    double a = R(self, iv::armAngle);
    if (vario) {
      double b = SpecialShotAt(self, other, a, obj::objVarioBigBolt);
      DotSetB(b, bv::image_angle, a - 90);
    } else {
      double b = SpecialShotAt(self, other, a, obj::objBoltBig);
      DotSetB(b, bv::sprite_index, sprite);
      DotSetB(b, bv::image_angle, a);
    }
    DotSetB(R(self, iv::bolt), bv::direction, a);
  } else {
    // j starts at -n/2 and stops before n/2, giving n shots 10 degrees apart. For n = 3 it takes
    // -1.5, -0.5 and 0.5, so the shots leave at -15, -5 and 5 degrees from the arm.
    Set(self, iv::j, -n / 2);
    while (Lt(R(self, iv::j), n / 2)) {
      double a = 10 * R(self, iv::j) + R(self, iv::armAngle);
      if (vario) {
        if (Ge(n, 5)) {
          double b = SpecialShotAt(self, other, a, obj::objVarioBigShield);
          DotSet(b, iv::offsetAngle, 15 * R(self, iv::j));
        } else {
          double b = SpecialShotAt(self, other, a, obj::objVarioBigBolt);
          // More segments last longer: n = 2 gives 336 and n = 4 gives 432.
          DotSet(b, iv::fadeTimer, (0.8 * n + 4) * 60);
        }
        DotSetB(R(self, iv::bolt), bv::image_angle, a - 90);
      } else {
        double b = SpecialShotAt(self, other, a, obj::objBoltBig);
        DotSetB(b, bv::sprite_index, sprite);
        DotSetB(b, bv::image_angle, a);
      }
      DotSetB(R(self, iv::bolt), bv::direction, a);
      Set(self, iv::j, R(self, iv::j) + 1);
    }
  }
  Script(tdl_Script_SoundPlay, self, other, {gameres::sound::sndBass});
  if (Ge(G(gv::flashOptions), 1)) {
    DotSet(obj::game, iv::flashColor, kSpecialLime);
    DotSet(obj::game, iv::flashAlpha, 0.75);
    DotSet(obj::game, iv::flashAlphaPerStep, 0.1);
  }
  DotSet(obj::camera, iv::rumbleAmount, 8);
  Set(self, iv::shootDelay, 30);
  DotSet(obj::game, iv::charge, 0);
  DotSet(obj::game, iv::chargeBlend, kSpecialWhite);
  // The threshold must restart with the empty meter, at one segment, or AddCharge would go on from
  // the old, higher value.
  DotSet(obj::game, iv::nextCharge, upgraded ? 20 : 33);
  DotSetB(R(self, iv::orb), bv::image_blend, kSpecialWhite);
  return result;
}
