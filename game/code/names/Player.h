// Names used by the game's player code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

// The shot code takes many of its variables from here, such as dmg, directionPerStep, speedFactor,
// maxSpeed, hitList and fadeTimer, so renaming an entry means changing objBolt.cpp and
// objBoltBig.cpp too.
#define TDL_IV_PLAYER(V)                                                                                \
  V(shootDelay) V(checkDodgeTimer) V(switchDodgeSpot) V(checkTiltTimer) V(idleSpeedTimer) V(orb)        \
  V(splitShots) V(dodgeVortex) V(shootCooldown) V(joyX) V(joyY) V(btnRT) V(btnLT) V(btnRTPressed)      \
  V(btnLTPressed) V(btnRTReleased) V(btnLTReleased) V(tiltX) V(tiltY) V(tiltZ) V(oldTiltX) V(oldTiltY) \
  V(oldTiltZ) V(oldJoyAimX) V(oldJoyAimY) V(joyAimDistance) V(joyAimPressed) V(joyAimReleased)         \
  V(focusPoint) V(dodgeCheckX) V(dodgeCheckY) V(deadAlphaFactor) V(deathTicks) V(deathScreenFactor)    \
  V(clickToShoot) V(armAngle) V(armOffsetX) V(armOffsetY) V(chargeAnim) V(sprIdle) V(sprStartCharge)   \
  V(sprCharge) V(sprShootSide) V(sprShootDown) V(sprShootUp) V(sprDeath1) V(sprDeath2) V(reloading)    \
  V(dodgeSpotNext) V(deadFactor) V(deadFaded) V(gameOverTimer) V(jumpTimer) V(jumpOffsetY) V(leftHeld) \
  V(rightHeld) V(upHeld) V(canShootSpecial) V(shootStraight) V(missile) V(missIndex) V(screenFlash)    \
    V(dmg) V(directionPerStep) V(tailSprite) V(tail) V(speedFactor) V(maxSpeed)       \
  V(hitList) V(fadeTimer) V(imageAnglePerStep) V(offsetAngle) V(turn) V(bolt) V(active)                \
  V(connectedDodgeLocation1) V(connectedDodgeLocation2) V(hide)
// No globals are listed, so the expansion is empty.
#define TDL_GV_PLAYER(V)
// ds_list_create and ds_list_destroy are the pair that objBoltBig.cpp uses for its hit lists; the
// calls that add to, search and measure a list are in Enemies.h. abs and audio_sound_gain are also
// used by the shots.
#define TDL_BF_PLAYER(V)                                                                                \
  V(instance_nearest) V(instance_furthest) V(gamepad_button_check) V(gamepad_button_check_released)    \
  V(mouse_check_button)  V(mouse_check_button_released)                   \
  V(device_mouse_check_button) V(device_mouse_check_button_released) V(device_get_tilt_x)              \
  V(device_get_tilt_y) V(device_get_tilt_z) V(abs) V(audio_sound_gain) V(ds_list_create)               \
  V(ds_list_destroy) V(draw_rectangle_color) V(draw_circle_color)
// Empty; the movement built-ins that the shots use, such as speed and direction, come from
// Front.h.
#define TDL_BV_PLAYER(V)    
