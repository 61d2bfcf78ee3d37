// The golden fodder: hangs beside a dodge spot with an album piece, grows in,
// sparkles, leaves again unless shot, and at its defeat bursts into pieces and
// releases the album plate.
#include <string>

#include "EnemyKit.h"
#include "GameKit.h"

using namespace tdl;

// Takes the golden fodder from set-up to its end. Create fills in defaults, user event 0
// (Other_10) adapts them to the type, and Step then places the fodder relative to its dodge spot
// and runs one phase per tick: grow, wait or leave. spawnFactor and dissapear choose the phase.
// Both a defeat and a time-out end in Destroy, where hp tells them apart: only a defeat yields
// pieces and a plate.
void tdl_Object_objEnemy_Collision_5(Instance* self, Instance* other);
void tdl_Object_objEnemy_Destroy_0(Instance* self, Instance* other);

namespace {

namespace gobj = gameres::object;
namespace gspr = gameres::sprite;


bool GldOwned(Instance* self) {
  return True(Val(ReadGElement(gv::cdPieces, Int(R(self, iv::cd)), Int(R(self, iv::piece)))).Real());
}

void GldMakeGuards(Instance* self, Instance* other) {
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), 4); Set(self, iv::i, R(self, iv::i) + 1)) {
    // The guards stand at 45, 135, 225 and 315 degrees, and the same angle becomes the start of
    // their orbit.
    double a = R(self, iv::i) * 90 + 45;
    double r = ekit::Rad(self, a);
    // The guard's Create has already run when the values below are set, so they replace its own,
    // such as hp 3 with 1. The distance of 96 lasts only until the guard's first tick, when its
    // orbit places it at 64 plus the pulse.
    double g = ekit::Make(self, other, ekit::X(self) + ekit::Sin(self, r) * 96, ekit::Y(self) + ekit::Cos(self, r) * 96,
                          gobj::objEnemyFodderGuard);
    DotSet(g, iv::posOffset, 64);
    DotSet(g, iv::posAngle, a);
    DotSet(g, iv::origX, ekit::X(self));
    DotSet(g, iv::origY, ekit::Y(self));
    DotSet(g, iv::hp, 1);
    DotSet(g, iv::appearTimer, 1);
    DotSet(g, iv::posAnglePerStep, 5);
    DotSet(g, iv::beatReverse, R(self, iv::reverse));
    DotSet(g, iv::guardId, ekit::Id(self));
    // Flipping reverse makes neighbouring guards pulse against each other: from a start of 1 they
    // get 1, 0, 1, 0.
    Set(self, iv::reverse, True(R(self, iv::reverse)) ? 0 : 1);
  }
}

// Shrinking away after the time-out; removed without plate, score or charge.
void GldLeave(Instance* self, Instance* other) {
  // Once the factor has reached 0 nothing more happens, so the destroy is requested only once.
  if (!Gt(R(self, iv::spawnFactor), 0)) return;
  Set(self, iv::spawnFactor, R(self, iv::spawnFactor) - 0.05);
  double eased = kit::Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::spawnFactor));
  ekit::Scale(self, other, eased);
  SetB(self, bv::image_angle, kit::Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::spawnFactor)) * -360);
  if (Le(R(self, iv::spawnFactor), 0)) ekit::DestroyTarget(self, other, -1);
}

void GldGrow(Instance* self, Instance* other) {
  Set(self, iv::spawnFactor, R(self, iv::spawnFactor) + 0.05);
  ekit::Scale(self, other, kit::Tween(tdl_Script_TweenLinearBounce, self, other, R(self, iv::spawnFactor)));
  SetB(self, bv::image_angle, kit::Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::spawnFactor)) * 360);
  if (Ge(R(self, iv::spawnFactor), 1)) {
    Set(self, iv::spawnFactor, 1);
    // The spin ends near 360 degrees, so going back to 0 does not show as a turn.
    SetB(self, bv::image_angle, 0);
    ekit::Scale(self, other, 1);
  }
}

void GldWait(Instance* self, Instance* other) {
  if (Eq(Abs(Mod(ekit::GameTicks(), 15)), 0)) {
    double ex = ekit::X(self) + 24 - ekit::Random(self, 48);
    double ey = ekit::Y(self) + 24 - ekit::Random(self, 48);
    double e = ekit::Make(self, other, ex, ey, gobj::objAnimationEffect);
    ekit::With(self, other, e, [](Instance* s, Instance* o) { ekit::Scale(s, o, 2); });
    DotSetB(e, bv::sprite_index, gspr::sprGlow);
    DotSetB(e, bv::image_speed, 0.1 + ekit::Random(self, 0.1));
  }
  // The countdown starts only after growth is complete. A timer of -1 never passes this test, so
  // guarded and weak fodders do not time out.
  if (Gt(R(self, iv::dissapearTimer), 0)) {
    Set(self, iv::dissapearTimer, R(self, iv::dissapearTimer) - 1);
    if (Le(R(self, iv::dissapearTimer), 0)) Set(self, iv::dissapear, 1);
  }
}

// Pieces land up to spread pixels from the centre on each axis: 16 for a hit, 8 for the final
// burst.
void GldPiece(Instance* self, Instance* other, double spread) {
  double dx = ekit::X(self) - spread + ekit::Random(self, spread * 2);
  double dy = ekit::Y(self) - spread + ekit::Random(self, spread * 2);
  ekit::DebrisPiece(self, other, dx, dy, R(self, iv::pieceSprite));
}

}  // namespace

void tdl_Object_objEnemyFodderGold_Create_0(Instance* self, Instance* other) {
  Script(tdl_Script_InstantiateEnemy, self, other);
  Set(self, iv::hp, 50);
  Set(self, iv::dissapear, 0);
  Set(self, iv::dissapearTimer, 900);
  SetB(self, bv::image_speed, 0);
  Set(self, iv::imageSpeed, 0.25);
  Set(self, iv::length, 600);
  // This angle is in radians, unlike the guards' posAngle: Step hands it to Sin and Cos
  // unconverted.
  Set(self, iv::angle, 0);
  Set(self, iv::dodgeSpot, 0);
  SetText(self, iv::type, "normal");
  Set(self, iv::cd, 0);
  Set(self, iv::piece, 0);
  Set(self, iv::pieceSprite, gspr::sprFodderGoldPieces);
}

void tdl_Object_objEnemyFodderGold_Other_10(Instance* self, Instance* other) {
  const GameValue& type = *SlotRead(self, iv::type);
  std::string kind = type.IsString() ? type.Text() : "";
  if (kind == "guarded") {
    // Destroy recognises a guarded fodder by this length of 300, so the two numbers must change
    // together.
    Set(self, iv::length, 300);
    Set(self, iv::dissapearTimer, -1);
    Set(self, iv::reverse, 1);
    SetB(self, bv::sprite_index, gspr::sprFodderSilver);
    Set(self, iv::pieceSprite, gspr::sprFodderSilverPiece);
    GldMakeGuards(self, other);
  }
  if (kind == "guarded" || kind == "weak") {
    Set(self, iv::hp, 20);
    Set(self, iv::dissapearTimer, -1);
  }
  // cd and piece must be set before this event is raised, or the look-up uses the zeros from
  // Create.
  if (GldOwned(self)) SetB(self, bv::image_alpha, 0.75);
}

void tdl_Object_objEnemyFodderGold_Step_0(Instance* self, Instance* other) {
  if (!ekit::Ticking()) return;
  Script(tdl_Script_UpdateFlash, self, other);
  Script(tdl_Script_UpdateTargeting, self, other);
  Script(tdl_Script_UpdateShake, self, other);
  double spot = R(self, iv::dodgeSpot), angle = R(self, iv::angle), length = R(self, iv::length);
  // With angle 0 and length 600 the fodder hangs 600 - 80 = 520 pixels below the spot.
  SetB(self, bv::x, DotB(spot, bv::x) + ekit::Sin(self, angle) * length);
  SetB(self, bv::y, DotB(spot, bv::y) - 80 + ekit::Cos(self, angle) * length);
  // dissapear is tested first because GldLeave brings spawnFactor below 1, which would otherwise
  // lead back to GldGrow.
  if (True(R(self, iv::dissapear)))
    GldLeave(self, other);
  else if (Lt(R(self, iv::spawnFactor), 1))
    GldGrow(self, other);
  else
    GldWait(self, other);
  double index = B(self, bv::image_index), speed = R(self, iv::imageSpeed);
  SetB(self, bv::image_index, Gt(index + speed, B(self, bv::image_number) - 1) ? 0 : index + speed);
}

void tdl_Object_objEnemyFodderGold_Collision_5(Instance* self, Instance* other) {
  tdl_Object_objEnemy_Collision_5(self, other);
  ekit::Sound(self, other, gameres::sound::sndCrush);
  if (Ge(G(gv::particleOptions), 1)) GldPiece(self, other, 16);
}

void tdl_Object_objEnemyFodderGold_Destroy_0(Instance* self, Instance* other) {
  tdl_Object_objEnemy_Destroy_0(self, other);
  // A fodder that timed out arrives here with hp above 0 and leaves nothing behind.
  if (!Le(R(self, iv::hp), 0)) return;
  Set(self, iv::numP, G(gv::particleOptions) * 12);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::numP)); Set(self, iv::i, R(self, iv::i) + 1))
    GldPiece(self, other, 8);
  ekit::Sound(self, other, gameres::sound::sndGold);
  if (Ge(G(gv::flashOptions), 2)) {
    Set(self, iv::flash, ekit::Make(self, other, ekit::X(self), ekit::Y(self), gobj::effectCircleFlash));
    // The very low depth draws the flash in front of objects with a higher one.
    DotSetB(R(self, iv::flash), bv::depth, -10000);
  }
  Set(self, iv::plate, ekit::Make(self, other, ekit::X(self), ekit::Y(self), gobj::objPlate));
  double plate = R(self, iv::plate);
  DotSet(plate, iv::spawnAngle, R(self, iv::angle));
  DotSet(plate, iv::dodgeSpot, R(self, iv::dodgeSpot));
  DotSet(plate, iv::cd, R(self, iv::cd));
  DotSet(plate, iv::piece, R(self, iv::piece));
  if (GldOwned(self)) DotSetB(plate, bv::sprite_index, gspr::sprPlatePiecesBlue);
  if (Eq(R(self, iv::length), 300)) ekit::UserEvent(self, other, plate, 1);
}
