// Names used by the game's bosses code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

#define TDL_IV_BOSSES(V)                                                                        \
  V(maxHp) V(lastHp) V(floatY) V(floatYSpeed) V(spawnWyrmTimer) V(firstSpawn) V(glowObject)    \
  V(shimmerAlpha) V(shimmerTimer) V(deathTimer) V(varioY) V(varioShakeX) V(varioShakeY)        \
  V(varioAlpha) V(phil2) V(oX) V(oY) V(moveLength) V(moveAngle) V(status) V(stage)             \
  V(actionTimer) V(stompX) V(varioTimer) V(block) V(angryTimer) V(shakeAngle) V(fuzzTimer)     \
  V(fuzzHide) V(fuzzX) V(fuzzY) V(fuzzOffsetX) V(fuzzOffsetY) V(fuzzXScale) V(fuzzYScale)      \
  V(frontFuzzAlpha)
#define TDL_GV_BOSSES(V)
#define TDL_BF_BOSSES(V)
#define TDL_BV_BOSSES(V) V(background_hspeed)
