// The enemies' parent: the common record, the default spawn-in step, hits by
// bolts and big shots, hurting the player on touch, the defeat and its report to
// the wave's cluster, and the drawing with the hit flash. Also the cluster that
// rewards a wave's last defeat.
#include <string>

#include "EnemyKit.h"

using namespace tdl;

namespace {

namespace eobj = gameres::object;

// hp -= the bolt's damage, only when both hold numbers.
void EnmTakeDamage(Instance* self, Instance* bolt) {
  // The raw values are taken so their types can be tested before subtracting. If either is not a
  // number, hp stays as it was, though the collision handler still removes the bolt.
  const GameValue& hp = *SlotRead(self, iv::hp);
  const GameValue& dmg = *SlotRead(bolt, iv::dmg);
  if (hp.IsReal() && dmg.IsReal()) Set(self, iv::hp, hp.Real() - dmg.Real());
}

// A hit sets hurtDelay to 120, so an enemy that keeps touching the player does not take a life on
// every step. A player who cannot move or is already dead is not hurt either.
bool EnmPlayerHurtable(Instance* player) {
  const double game = eobj::game;
  if (!Le(R(player, iv::hurtDelay), 0)) return false;
  if (Int(R(player, iv::canMove)) == 0) return false;
  if (True(DotR(game, iv::dead))) return false;
  // On touch devices a dodging player cannot be hurt.
  return !(Int(DotR(game, iv::androidMode)) != 0 && Int(R(player, iv::dodging)) != 0);
}

}  // namespace

void tdl_Object_objEnemy_Create_0(Instance* self, Instance* other) {
  Script(tdl_Script_InstantiateEnemy, self, other);
}

void tdl_Object_objEnemy_Step_0(Instance* self, Instance* other) { Script(tdl_Script_UpdateBaseEnemy, self, other); }

void tdl_Object_objEnemy_Collision_5(Instance* self, Instance* other) {
  // An enemy that has not begun to spawn in ignores the bolt, which flies on.
  if (!Gt(R(self, iv::spawnFactor), 0)) return;
  ekit::Sound(self, other, gameres::sound::sndHit);
  Script(tdl_Script_SetShake, self, other, {3, 3});
  Set(self, iv::flashDelay, 7);
  // Runs the bolt's own user event 0, with the bolt as self, while the bolt still exists.
  Call(bf::event_user, other, self, {0});
  EnmTakeDamage(self, other);
  // Comes after the damage has been taken, because dmg is read from the bolt itself.
  ekit::DestroyTarget(self, other, ekit::Id(other));
  // User event 5 is Other_15 below, the defeat.
  if (Le(R(self, iv::hp), 0)) Call(bf::event_user, self, other, {5});
}

void tdl_Object_objEnemy_Collision_19(Instance* self, Instance* other) {
  // A big shot defeats the enemy whatever hp it has left.
  if (Gt(R(self, iv::spawnFactor), 0)) Call(bf::event_user, self, other, {5});
}

void tdl_Object_objEnemy_Collision_4(Instance* self, Instance* other) {
  const double game = eobj::game;
  if (!EnmPlayerHurtable(other)) return;
  DotSet(game, iv::flashColor, 255);
  DotSet(game, iv::flashAlpha, 0.75);
  DotSet(game, iv::flashAlphaPerStep, 0.1);
  DotSet(eobj::camera, iv::rumbleAmount, 10);
  ekit::Sound(self, other, gameres::sound::sndHurt);
  // Puts the cloud within 16 pixels of the player on each axis.
  double ex = ekit::X(other) + 16 - ekit::Random(self, 32);
  double ey = ekit::Y(other) + 16 - ekit::Random(self, 32);
  Set(self, iv::effect, ekit::Make(self, other, ex, ey, eobj::objAnimationEffect));
  DotSetB(R(self, iv::effect), bv::sprite_index, gameres::sprite::sprExplosionCloud);
  DotSetB(R(self, iv::effect), bv::image_speed, 0.25);
  Set(other, iv::hurtDelay, 120);
  double m = DotR(game, iv::multiplyer);
  // Halves the multiplier, rounding down, but never below 1: 7 becomes 3, 3 becomes 1, and 2 goes
  // to 1 as well.
  DotSet(game, iv::multiplyer, Gt(m, 2) ? ekit::Floor(self, m * 0.5) : 1);
  // The heart's pieces are kept in a local: the enemy's own `piece` is the album
  // piece a golden fodder carries.
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), 3); Set(self, iv::i, R(self, iv::i) + 1)) {
    // Uses life before it is lowered, so the pieces appear at the heart being lost: with 3 lives,
    // 40 + 3 * 42 = 166 from the view's left edge.
    double heart = ekit::Make(self, other, B(self, bv::view_xview, 0) + 40 + DotR(game, iv::life) * 42,
                              B(self, bv::view_yview, 0) + 744, eobj::objHeartPiece);
    DotSetB(heart, bv::image_index, R(self, iv::i));
  }
  DotSet(game, iv::life, DotR(game, iv::life) - 1);
  // The last life runs the player's user event 0, with the player as self.
  if (Le(DotR(game, iv::life), 0)) Call(bf::event_user, other, self, {0});
}

void tdl_Object_objEnemy_Other_15(Instance* self, Instance* other) {
  // A big shot can arrive here with hp left, and Destroy_0 reports a defeat only when hp is 0 or
  // less, so this must come before the enemy is destroyed.
  Set(self, iv::hp, 0);
  if (Gt(G(gv::particleOptions), 0)) ekit::Make(self, other, ekit::X(self), ekit::Y(self), eobj::effectExplode);
  Script(tdl_Script_ScreenShake, self, other, {8, 0});
  Script(tdl_Script_AddCharge, self, other, {R(self, iv::chargeAmount), 0});
  Script(tdl_Script_CheckEnemyDefeat, self, other);
  ekit::Sound(self, other, gameres::sound::sndExplosion);
  if (Gt(R(self, iv::scoreAmount), 0)) Script(tdl_Script_AddScore, self, other, {R(self, iv::scoreAmount)});
  ekit::DestroyTarget(self, other, -1);
}

void tdl_Object_objEnemy_Destroy_0(Instance* self, Instance* other) {
  double cluster = R(self, iv::enemyCluster);
  // Enemies outside a cluster, and those removed with hp left, do not count towards clearing the
  // wave.
  if (Eq(cluster, -1) || !Le(R(self, iv::hp), 0)) return;
  // The cluster moves to the fallen enemy first, so the reward text appears where the last one
  // fell.
  DotSetB(cluster, bv::x, ekit::X(self));
  DotSetB(cluster, bv::y, ekit::Y(self));
  ekit::UserEvent(self, other, cluster, 0);
}

void tdl_Object_objEnemy_Draw_0(Instance* self, Instance* other) {
  ekit::DrawFlashed(self, other, Gt(R(self, iv::flashDelay), 0), ekit::X(self) + R(self, iv::offsetX),
                    ekit::Y(self) + R(self, iv::offsetY));
}

void tdl_Object_objEnemyCluster_Create_0(Instance* self, Instance*) {
  // A default of three. Each reported defeat takes one off: 3, 2, 1, and the third one earns the
  // reward.
  Set(self, iv::numberOfEnemies, 3);
  Set(self, iv::currentCluster, 0);
}

void tdl_Object_objEnemyCluster_Other_10(Instance* self, Instance* other) {
  const double game = eobj::game, spawner = eobj::managerSpawner;
  Set(self, iv::numberOfEnemies, R(self, iv::numberOfEnemies) - 1);
  if (Gt(R(self, iv::numberOfEnemies), 0)) return;
  DotSet(game, iv::multiplyer, DotR(game, iv::multiplyer) + 1);
  Set(self, iv::text, ekit::Make(self, other, ekit::X(self), ekit::Y(self) - 48, eobj::objMultiplyerText));
  // The text shows the new total, not the gain: going from 3 to 4 reads +4.
  std::string shown = std::string("+") + Call(bf::string, self, other, {DotR(game, iv::multiplyer)}).Text();
  DotSetValue(R(self, iv::text), iv::text, Val(shown.c_str()).value());
  // Needs a flash option of at least 2, which gives a strength of 2 * 0.25 = 0.5.
  if (Ge(G(gv::flashOptions), 2))
    Script(tdl_Script_SetScreenFlash, self, other, {16777215, G(gv::flashOptions) * 0.25, 0.05});
  // In time attack the clock jumps to just before the schedule's next row.
  if (Int(G(gv::timeAttack)) != 0 || Int(G(gv::varioMode)) != 0) {
    double next = DotR(spawner, iv::currentEnemy);
    // Jumps only if the schedule has not moved beyond the row after this cluster and this is not
    // the last row. For cluster 4 with next at 5 and a time of 600 in that row, the clock becomes
    // 599.
    if (Le(next, R(self, iv::currentCluster) + 1) && Lt(R(self, iv::currentCluster), DotR(spawner, iv::maxEnemies) - 1))
      DotSet(game, iv::ticksDecimal,
             CallR(bf::ds_grid_get, self, other, {DotR(spawner, iv::enemyGrid), 0, next}) - 1);
  }
  ekit::Sound(self, other, gameres::sound::sndMultiplyer);
  ekit::DestroyTarget(self, other, -1);
}
