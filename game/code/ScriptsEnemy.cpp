// The enemies' common footing: their shared starting record, the spawn-in spin,
// the pointer's target and the defeat count at the level controller.
#include "EnemyKit.h"

using namespace tdl;

// Gives an enemy its default values. Anything an enemy wants different, such as hp or scoreAmount,
// has to be set after this call, or it is overwritten.
GameValue* tdl_Script_InstantiateEnemy(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  Set(self, iv::appearTimer, 0);
  Set(self, iv::enemyCluster, -1);
  Set(self, iv::flashDelay, 0);
  Set(self, iv::shakeX, 0);
  Set(self, iv::shakeY, 0);
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
  Set(self, iv::posX, ekit::X(self));
  Set(self, iv::posY, ekit::Y(self));
  Set(self, iv::hp, 3);
  Set(self, iv::spawnFactor, 0);
  // Scale 0 matches spawnFactor 0: the enemy has no size until UpdateBaseEnemy grows it.
  ekit::Scale(self, other, 0);
  Set(self, iv::posOffset, 0);
  Set(self, iv::posAngle, 0);
  Set(self, iv::posAnglePerStep, 0);
  Set(self, iv::attackCooldown, 300);
  Set(self, iv::attackMoveCooldown, 60);
  Set(self, iv::attackMoveSpeed, 0);
  SetB(self, bv::image_blend, 16777215);
  // The blend was just set to white, so r, g and b each start at 255.
  double blend = B(self, bv::image_blend);
  Set(self, iv::r, CallR(bf::color_get_red, self, other, {blend}));
  Set(self, iv::g, CallR(bf::color_get_green, self, other, {blend}));
  Set(self, iv::b, CallR(bf::color_get_blue, self, other, {blend}));
  Set(self, iv::beatReverse, 0);
  Set(self, iv::scoreAmount, 500);
  Set(self, iv::chargeAmount, 3);
  return result;
}

// Waits out appearTimer, then grows the enemy to full size in about 50 calls. Flash, shake and
// targeting run in every call, also during the wait.
GameValue* tdl_Script_UpdateBaseEnemy(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  if (Gt(R(self, iv::appearTimer), 0)) {
    Set(self, iv::appearTimer, R(self, iv::appearTimer) - 1);
  } else if (Lt(R(self, iv::spawnFactor), 1)) {
    Set(self, iv::spawnFactor, R(self, iv::spawnFactor) + 0.02);
    // Keeps rounding in the repeated 0.02 steps from taking the scale beyond 1.
    Set(self, iv::spawnFactor, CallR(bf::clamp, self, other, {R(self, iv::spawnFactor), 0, 1}));
    // The sine's argument runs from 0 to half pi, so the spin starts fast and slows down: halfway
    // it is at about 509 degrees, at the end at 720, which is upright again.
    SetB(self, bv::image_angle, ekit::Sin(self, R(self, iv::spawnFactor) * 1.5707963267949) * 720);
    ekit::Scale(self, other, R(self, iv::spawnFactor));
  }
  Script(tdl_Script_UpdateFlash, self, other);
  Script(tdl_Script_UpdateShake, self, other);
  Script(tdl_Script_UpdateTargeting, self, other);
  return result;
}

// The -1 stands for the calling instance, so the mouse is tested against this enemy alone. A miss
// leaves targetEnemyId as it was, and of overlapping enemies the last one updated wins.
GameValue* tdl_Script_UpdateTargeting(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  if (True(CallR(bf::position_meeting, self, other, {B(self, bv::mouse_x), B(self, bv::mouse_y), -1})))
    DotSet(gameres::object::game, iv::targetEnemyId, ekit::Id(self));
  return result;
}

// Call it once per defeated enemy. The count is lowered first, so the game object's user event 0
// already sees the new number.
GameValue* tdl_Script_CheckEnemyDefeat(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  DotSet(gameres::object::game, iv::enemiesLeft, DotR(gameres::object::game, iv::enemiesLeft) - 1);
  ekit::UserEvent(self, other, gameres::object::game, 0);
  return result;
}
