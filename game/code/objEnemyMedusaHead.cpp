// The medusa head: crosses the room along its zig-zag path in dashes on every
// second beat, and bursts into parts when it goes.
#include "EnemyKit.h"

using namespace tdl;

void tdl_Object_objEnemy_Destroy_0(Instance* self, Instance* other);

namespace {

namespace mdspr = gameres::sprite;

void MdsAnimate(Instance* self) {
  double index = B(self, bv::image_index), speed = R(self, iv::imageSpeed);
  if (!Gt(index + speed, B(self, bv::image_number) - 1)) {
    SetB(self, bv::image_index, index + speed);
    return;
  }
  // After a dash the plain head plays once and holds its last frame.
  if (Int(B(self, bv::sprite_index)) == mdspr::sprMedusaRykk) {
    SetB(self, bv::sprite_index, mdspr::sprMedusa);
    SetB(self, bv::image_index, 0);
  }
}

void MdsBeat(Instance* self) {
  if (Eq(DotR(gameres::object::game, iv::beatFactorTimer), 43)) {
    if (True(R(self, iv::move))) {
      Set(self, iv::move, 0);
      Set(self, iv::pathSpeed, 16);
      SetB(self, bv::sprite_index, mdspr::sprMedusaRykk);
      SetB(self, bv::image_index, 0);
    } else {
      Set(self, iv::move, 1);
    }
  }
  if (Gt(R(self, iv::pathSpeed), 0)) {
    Set(self, iv::pathSpeed, R(self, iv::pathSpeed) - 1);
    if (Lt(R(self, iv::pathSpeed), 0)) Set(self, iv::pathSpeed, 0);
  }
}

}  // namespace

void tdl_Object_objEnemyMedusaHead_Create_0(Instance* self, Instance* other) {
  Script(tdl_Script_InstantiateEnemy, self, other);
  Set(self, iv::hp, ekit::Floor(self, G(gv::enemyHpMultiplyer) * 10));
  Set(self, iv::pathSpeed, 0);
  Set(self, iv::scoreAmount, 1000);
  Set(self, iv::spawnFactor, 1);
  ekit::Scale(self, other, 1);
  // The side it starts on picks the path and the facing.
  if (Lt(ekit::X(self), 0)) {
    Call(bf::path_start, self, other, {gameres::path::pathMedusaReversed, 0, 0, 1});
    SetB(self, bv::image_xscale, 1);
  } else {
    Call(bf::path_start, self, other, {gameres::path::pathMedusa, 0, 0, 1});
    SetB(self, bv::image_xscale, -1);
  }
  Set(self, iv::chargeAmount, 10);
  Set(self, iv::imageSpeed, 0.2);
  SetB(self, bv::image_speed, 0);
  Set(self, iv::move, 1);
}

void tdl_Object_objEnemyMedusaHead_Step_0(Instance* self, Instance* other) {
  if (ekit::Ticking()) {
    Script(tdl_Script_UpdateFlash, self, other);
    Script(tdl_Script_UpdateShake, self, other);
    Script(tdl_Script_UpdateTargeting, self, other);
    MdsAnimate(self);
    if (Gt(R(self, iv::appearTimer), 0))
      Set(self, iv::appearTimer, R(self, iv::appearTimer) - 1);
    else
      MdsBeat(self);
  }
  // Between ticks the head keeps its last speed, scaled by the game speed.
  SetB(self, bv::path_speed, R(self, iv::pathSpeed) * G(gv::gameSpeed));
}

void tdl_Object_objEnemyMedusaHead_Other_8(Instance* self, Instance* other) { ekit::DestroyTarget(self, other, -1); }

void tdl_Object_objEnemyMedusaHead_Destroy_0(Instance* self, Instance* other) {
  tdl_Object_objEnemy_Destroy_0(self, other);
  Set(self, iv::numP, G(gv::particleOptions) * 8);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::numP)); Set(self, iv::i, R(self, iv::i) + 1)) {
    double dx = ekit::X(self) - 8 + ekit::Random(self, 16);
    double dy = ekit::Y(self) - 8 + ekit::Random(self, 16);
    ekit::DebrisPiece(self, other, dx, dy, mdspr::sprMedusaParts);
  }
}
