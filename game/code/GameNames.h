// The names the game's code uses, one list per kind. Each list becomes an enum of
// indices (GameRuntime.h): instance variables are slots of every instance, globals
// cells of the global holder, built-ins and built-in variables records whose ids
// the loader fills by name. Append new names at the end of a list: the
// names of one area of the game (front, player, enemies, ...) go in names/<Area>.h.
// A name lives in one list only; reuse one that another area already declares.
#pragma once

#include "names/Front.h"
#include "names/Player.h"
#include "names/Enemies.h"
#include "names/Levels.h"
#include "names/Bosses.h"
#include "names/Hud.h"

// Instance variables (one slot each on every instance).
#define TDL_IV_CORE(V)                                                                     \
  V(showTimer) V(skipTimer) V(fade) V(fadePerStep) V(padPressed) V(dodgeSystem) V(i) V(j)              \
  V(currentCD) V(currentPiece)                                                                         \
  V(enemyGrid) V(maxEnemies) V(numberOfGoldens) V(goldenCD) V(goldenPiece) V(goldenType)               \
  V(angle1) V(angle2) V(returnAngle) V(X) V(Y) V(d) V(num) V(a)                                        \
  V(shakeX) V(shakeY) V(offsetX) V(offsetY) V(flashDelay) V(ticks) V(flashColor) V(flashAlpha)         \
  V(flashAlphaPerStep) V(rumbleAmount) V(rumbleFade) V(camTarget) V(origX) V(origY) V(camFactor)       \
  V(multiplyer) V(charges) V(currentScore) V(scoreRumble) V(scoreString) V(barUnlocked) V(charge)      \
  V(nextCharge) V(barUpgrade) V(text)                                                                  \
  V(viewSpeedX) V(viewSpeedY)                                                                          \
  V(dodgeSpot) V(dodgeSpotList) V(dodgeSpotIndex) V(dodgeSpotId) V(currentDodgeSpot)                   \
  V(dodgeChargeAbility) V(jumpDodge) V(dodgeChargeFactor) V(dodgeFactorPerStep) V(dodgeFactor)         \
  V(dodging) V(origPosX) V(origPosY) V(dodgePosX) V(dodgePosY) V(targetDodgeAngle) V(origDodgeAngle)   \
  V(arm) V(anim) V(effect) V(shootAnimActive) V(sprDodge) V(sprRecover) V(jumpUp) V(elevator)          \
  V(currentElevator) V(lastElevator) V(factor) V(targetX) V(targetY) V(move)                           \
  V(yOffsetFromDodgeSpot) V(isFlying) V(sprOmbriRoll) V(sprOmbriRollFloor)                             \
  V(debugStringOffsetY) V(debugging) V(jumpGrav)                                                     \
  V(camFactorPerStep) V(borderMinX) V(borderMaxX) V(borderMinY) V(borderMaxY) V(newBorderMinX)         \
  V(newBorderMinY) V(newBorderMaxX) V(newBorderMaxY) V(prevViewX) V(prevViewY) V(viewW) V(viewH)       \
  V(baseX) V(baseY) V(ignoreCam) V(gotJoyLocation) V(joyLocationX) V(joyLocationY) V(oldJoyLocationX)  \
  V(oldJoyLocationY) V(joyLocationFactor) V(gotTouch) V(touchXOld) V(touchYOld) V(touchXNew)           \
  V(touchYNew) V(touchFactor) V(touchTimer) V(virtualPadDist) V(castleOffsetY) V(pillarScale)          \
  V(showCastle) V(moveGorgoyles) V(dead) V(joyAimX) V(joyAimY) \
  V(viewRight) V(viewBot) V(centerX) V(centerY) V(platePieces) V(regainFocusTimer) V(mode)            \
  V(androidMode) V(vButtonsOffset) V(vPadRadius) V(vPadOffsetX) V(vPadOffsetY) V(ticksOld)            \
  V(ticksDecimal) V(timeX) V(timeY) V(timePosFactor) V(timeTextAlpha) V(iPadExitBtn) V(iPadExitTimer) \
  V(levelStarted) V(gameComplete) V(pause) V(time) V(timeString) V(cutscene) V(cutsceneFrameOffset)   \
  V(cutsceneFrameFactor) V(tutorial) V(life) V(levelComplete) V(showHud) V(deathFlashAlpha)           \
  V(deathFlashY) V(scoreAngle) V(multiplyerAngle) V(multiplyerRumble) V(chargeBlend) V(sprPwrFragLit) \
  V(sprPwrFragDark) V(sprPwrBarGlow) V(sprPwrBarFullGlow) V(barGlowAlpha) V(alphaPerStep)             \
  V(enableCrosshair) V(crosshairAngle) V(crosshairAnglePerStep) V(aimAlpha) V(crosshairAlpha)         \
  V(fadeBeatFactor) V(beatFactor) V(beatFactorTimer) V(enemyBeatReverse) V(barShake) V(barOffsetY)    \
  V(frontPillarCooldown) V(targetEnemyId) V(enemiesLeft) V(spawnLength) V(addAngle)                   \
  V(enemyAngleSpeed) V(baseSpawnX) V(baseSpawnY) V(crossX) V(crossY) V(ctrlHeld) V(shiftHeld)         \
  V(spaceHeld) V(spawner) V(flash) V(canMove) V(hurtDelay) V(crossAngleRad) V(distance) V(blend1)     \
  V(blend2) V(vPadDistance) V(vPadAngle) V(vPadDist) V(goingUp) V(goingDown) \
  V(numberOfEnemies) V(posOffset) V(posAngle) V(appearTimer) V(posAnglePerStep) V(beatReverse)        \
  V(enemyCluster) V(enemyId) V(startSawTimer) V(medusaCount) V(medusaReverse) V(swoopReverse) V(wyrm)  \
  V(goldenFodder) V(arrow) V(sound) V(pitch) V(angle)

// Global variables.
#define TDL_GV_CORE(V)                                                                        \
  V(debugging) V(varioMode) V(resW) V(resH) V(buildVersion) V(fullscreen) V(mode) V(IPadControls)      \
  V(mobileLayout) V(gamePadEnabled) V(gamePad) V(virtualPad) V(aimOptions) V(circleArrows)             \
  V(enemyWarningArrow) V(enemyWarningFlash) V(flashOptions) V(particleOptions) V(shadersEnabled)       \
  V(tiltDodge) V(mouseDodge) V(buttonDodge) V(borderDodge) V(completedGame) V(timeMin) V(timeSec)      \
  V(timeMillisec) V(highscore) V(currentScore) V(currentMultiplyer) V(timeAttack) V(endless)           \
  V(enemyHpMultiplyer) V(highTime) V(fontCustom) V(fontMultiplyer) V(font) V(fontSmall) V(fontTime)    \
  V(gameSpeed) V(ost) V(returningToMenu) V(descColor) V(cdPiecesGathered) V(tutorial)                  \
  V(varioUnlocked) V(maxAlbums) V(cdUnlocked) V(cdPieces) V(firstCutsceneSeen) V(ombriMode)            \
  V(gamePadSupport) V(time) V(storedCharge) V(music)

// Built-in functions the game calls through the registry.
#define TDL_BF_CORE(V)                                                                                \
  V(sin) V(lerp) V(min) V(clamp) V(round) V(radtodeg) V(ceil) V(choose) V(random)                      \
  V(instance_create) V(instance_destroy) V(string) V(string_length) V(string_insert)                   \
  V(ds_grid_resize) V(ds_grid_set)                                                                     \
  V(sound_play) V(sound_loop) V(sound_stop) V(sound_stop_all) V(sound_isplaying)                       \
  V(audio_play_sound) V(audio_stop_sound) V(audio_play_music) V(audio_stop_music)                      \
  V(audio_music_is_playing) V(audio_is_playing) V(audio_music_gain) V(audio_sound_pitch)               \
  V(audio_stop_all) V(audio_system)                                                                    \
  V(tile_layer_shift) V(instance_number) V(font_delete) V(font_add_sprite) V(make_colour_rgb)                             \
  V(gamepad_is_supported) V(gamepad_get_device_count) V(gamepad_is_connected)                          \
  V(gamepad_button_check_pressed) V(device_mouse_check_button_pressed) V(keyboard_check)               \
  V(keyboard_check_pressed) V(draw_set_font) V(draw_set_halign) V(draw_set_valign)                     \
  V(draw_text_transformed_color) V(sprite_get_xoffset) V(sprite_get_yoffset) V(sprite_set_offset)      \
  V(ini_open) V(ini_read_real) V(ini_write_real) V(ini_close)                                          \
  V(window_set_size) V(window_center) V(window_set_fullscreen) V(room_goto)                          \
  V(instance_exists) V(window_get_width) V(window_get_height) V(device_mouse_x) V(device_mouse_y)      \
  V(cos) V(degtorad) V(point_direction) V(point_distance) \
  V(event_user) V(screen_save) V(draw_texture_flush) V(window_get_fullscreen) V(draw_set_alpha)  \
  V(draw_rectangle_colour) V(draw_sprite_ext) V(draw_text_transformed_colour) V(gamepad_axis_value)   \
  V(floor) V(string_delete) V(draw_set_blend_mode_ext) V(draw_set_blend_mode) \
  V(device_mouse_raw_x) V(device_mouse_raw_y) V(display_get_width) V(display_get_height) V(sqrt)

// Built-in variables the game reads or writes.
#define TDL_BV_CORE(V)                                                                       \
  V(x) V(y) V(sprite_index) V(image_index) V(image_number) V(image_speed) V(image_xscale)              \
  V(image_yscale) V(image_angle) V(image_alpha) V(visible) V(depth) V(sprite_width) V(sprite_height)   \
  V(alarm) V(room) V(view_xview) V(view_yview) V(view_wview) V(view_hview) V(view_wport)               \
  V(view_hport) V(background_vspeed) V(os_type) V(os_device) V(working_directory) V(id) V(object_index)  \
  V(room_width) V(background_index) V(background_alpha) V(background_xscale) V(background_yscale)      \
  V(background_x) V(background_y) V(mouse_x) V(mouse_y) \
  V(room_speed) V(image_blend)

// Every list: the core names above, then each area's own (names/<Area>.h).
#define TDL_INSTANCE_VARIABLES(V) TDL_IV_CORE(V) TDL_IV_FRONT(V) TDL_IV_PLAYER(V) TDL_IV_ENEMIES(V) TDL_IV_LEVELS(V) TDL_IV_BOSSES(V) TDL_IV_HUD(V)
// The position in this joined list is the index: gv::debugging is 0, gv::varioMode 1, gv::resW 2,
// and the area lists carry on where the core list stops. A name added to the core list or to an
// early area therefore moves every global after it, so code should use the gv:: names and never a
// stored number. One name twice in the joined list breaks the enum, yet the same name may also be
// an instance variable, as debugging, mode and time are, because iv and gv are separate
// namespaces. For globals the runtime hands the start-up only gv::kCount, not the names.
#define TDL_GLOBAL_VARIABLES(V) TDL_GV_CORE(V) TDL_GV_FRONT(V) TDL_GV_PLAYER(V) TDL_GV_ENEMIES(V) TDL_GV_LEVELS(V) TDL_GV_BOSSES(V) TDL_GV_HUD(V)
// This list is expanded twice, into the bf:: enum and into the name records of GameRuntime.cpp, so
// an index and its record stay in step: bf::lerp is 1 and record 1 holds the text "lerp". The
// spelling is the key the loader matches, which is why draw_text_transformed_color and
// draw_text_transformed_colour are separate entries. A misspelled name still compiles, but its id
// stays -1 and Call then returns real 0 without running anything. Each entry also has to be a
// valid C++ identifier, since it becomes an enumerator.
#define TDL_BUILTINS(V) TDL_BF_CORE(V) TDL_BF_FRONT(V) TDL_BF_PLAYER(V) TDL_BF_ENEMIES(V) TDL_BF_LEVELS(V) TDL_BF_BOSSES(V) TDL_BF_HUD(V)
// Expanded twice like the built-ins, into bv:: and into the variable records, so bv::x is 0 and
// record 0 holds "x". Case counts: x here is the runner's own variable, while X in the instance
// list is a slot of the game. An array such as view_xview takes one entry, and the element is
// chosen by the index argument of B and SetB, as in B(self, bv::view_xview, 0). With an unresolved
// name, B reads from an empty value and SetB does nothing.
#define TDL_BUILTIN_VARIABLES(V) TDL_BV_CORE(V) TDL_BV_FRONT(V) TDL_BV_PLAYER(V) TDL_BV_ENEMIES(V) TDL_BV_LEVELS(V) TDL_BV_BOSSES(V) TDL_BV_HUD(V)
