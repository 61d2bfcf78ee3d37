// Names used by the game's enemies code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

// The includer passes a macro as V, and the list applies it to each name in turn with nothing
// between the entries. Lines are joined at the backslashes before comments are stripped, so a //
// comment inside the list would swallow the names after it.
#define TDL_IV_ENEMIES(V) \
  V(posX) V(posY) V(hp) V(spawnFactor) V(attackCooldown) V(attackMoveCooldown) V(attackMoveSpeed) V(r) \
  V(g) V(b) V(scoreAmount) V(chargeAmount) V(enemyList) V(warning) V(enemiesToSpawn) V(currentCluster) \
  V(currentEnemy) V(fodderSpawnPitch)  V(spawnPitch) V(spawnAngle) V(minSpawnLength) \
  V(maxSpawnLength) V(oldEnemiesToSpawn) V(foddersPerSpawn) V(maxSwoopers) V(wyrmAngle) V(currentWyrm) \
  V(numberOfWyrms) V(cd) V(piece) V(type) V(currentGolden) V(nextFodderTick) V(enemySpawnTimerOld) \
  V(enemySpawnTimer) V(stopSpawn) V(goldenTimer) V(wyrmTimer) V(medusaTimer) V(swoopTimer) \
  V(swoopTimerLast) V(swoopTimeDecrease) V(swoopTimeMin) V(levelDuration) V(currentWave) \
  V(canContinue)  V(viewCX) V(viewCY) V(show)  V(drawTop)  V(drawBot) V(drawL) \
  V(drawR) V(enemyIndex) V(enemyFound) V(nextEnemy) V(playSound) V(timer) V(color) V(imageSpeed) \
  V(oldBeatFactor) V(sprBack) V(sprFront) V(guardId) V(attackSpeed) V(outsideRoom) V(attack)  \
  V(numberOfParticles) V(numP) V(reverse) V(dissapearTimer) V(dissapear) V(pieceSprite)  \
   V(pathSpeed) V(swoopAngle)  V(startSwoop) V(swoopAngleSpeed) V(reversed) \
  V(xList) V(yList) V(indexList) V(partList) V(part) V(cam) V(camTimer) V(travelSpeed) \
   V(targetDirection) V(part1) V(part2) V(partTail) V(isActive) V(back) \
  V(listLength) V(backAngleOffset)  V(frame)    \
   V(scale) V(wholePiece) V(grabbed) V(playerDodging)  V(camX) V(camY) \
  V(numberOfChains) V(half) V(chain) V(stretchDelay) V(stretchFactor) 
// Empty, so it expands to nothing, yet it must stay defined: code that used an undefined
// TDL_GV_ENEMIES(V) would not compile.
#define TDL_GV_ENEMIES(V)
// The ds_grid calls here serve the spawn manager's schedule. For lists, creating and destroying
// are named in Player.h instead.
#define TDL_BF_ENEMIES(V) \
  V(color_get_red) V(color_get_green) V(color_get_blue)  V(ds_list_add) \
  V(ds_grid_sort) V(ds_grid_destroy) V(ds_grid_create) V(ds_grid_get) V(ds_exists)  \
   V(ds_list_find_index) V(ds_list_delete) V(ds_list_size) V(ds_list_find_value) \
   V(path_start)   \
    V(shader_set) V(shader_reset)
// The plain speed variable is a separate entry, in Front.h.
#define TDL_BV_ENEMIES(V) \
   V(path_speed) 
