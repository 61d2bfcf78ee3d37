// Names used by the game's front code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

// The names stand in ASCII order, capitals before small letters, which is why cY comes before
// cdAngle and texY before textAltW. A name appended at the end breaks that order, so nothing
// should count on the list being sorted.
#define TDL_IV_FRONT(V) \
  V(alpha) V(altColor) V(altText) V(angleSpeed) V(appearDelay) V(barFactor) V(barHalfWidth) V(barWidth) \
  V(bit) V(buttonIndex) V(buttonIndexMax) V(buttonList) V(c) V(cB) V(cX) V(cY) \
  V(cdAngle) V(cdId) V(comeForth) V(currentMove) V(currentVersion) V(debugString) V(descText) V(description) \
  V(destroyTimer) V(drawX) V(exitAlpha) V(fadeIn) V(fadeOut) V(fadeSpeed) V(foundVersion) V(gotoLevel) \
  V(gradientAlpha) V(gradientAlphaPerStep) V(gradientFactor) V(handFactor) V(handLeft) V(handRight) V(handTimer) V(highscoreDrawer) \
  V(highscoreMoveFactor) V(isExiting) V(lastX) V(lastY) V(length) V(lightLAlpha) V(lightRAlpha) V(lightningLTimer) \
  V(lightningRTimer) V(master) V(mousePrevX) V(mousePrevY) V(moveCycle) V(moveFactor) V(moveFactorPerStep) V(moveTimer) \
  V(moving) V(nextX) V(nextY) V(offsetFactor) V(optionIndex) V(orbBit) V(outro) V(overlayAlpha) \
  V(padDown) V(padLeft) V(padRight) V(padUp) V(padX) V(padXLast) V(padY) V(padYLast) \
  V(particleTimer) V(pieceList) V(piecesToShow) V(plate) V(pressToStartTimer) V(rad) V(radius) V(riseDelay) \
  V(riseFactor) V(roomGotoTimer) V(scaleX) V(scaleY) V(scoreText) V(selected) V(spacing) V(spinSpeed) \
  V(sprLightningL) V(sprLightningR) V(sprLogoGradient) V(sprLogoPurple) V(sprLogoWhiteness) V(startCDAfterUnlock) V(stepLengthX) V(stepLengthY) \
  V(texX) V(texY) V(textAltW) V(textTotalW) V(textW) V(title) V(transition) V(transitionAlpha) \
  V(transitionBlend) V(transitionDelay) V(unlocked) V(viewCenterX) V(viewTween) V(vortexFactor1) V(vortexFactor2) V(vortexFactor3) \
  V(vrelAlpha) V(xFactor) V(yOrig) V(yTarget) V(yView)
// With no entries, V is not applied at all here.
#define TDL_GV_FRONT(V)
// Spelling matters, as each entry is a name of its own: this list has draw_text_colour and
// draw_circle_colour, while Hud.h has draw_text_color and Player.h has draw_circle_color.
#define TDL_BF_FRONT(V) \
  V(draw_circle_colour) V(draw_primitive_begin_texture) V(draw_primitive_end) V(draw_self) V(draw_set_colour) V(draw_sprite) V(draw_text_colour) V(draw_vertex_texture) \
  V(game_end) V(ini_section_delete) V(mouse_check_button_pressed) V(position_meeting) V(sprite_get_texture) V(string_lower) V(string_upper) V(string_width) \
  V(window_set_cursor) V(window_set_position)
// The shots in objBolt.cpp and objBoltBig.cpp steer through these built-ins, so the list reaches
// beyond the front code; removing speed or direction would break them.
#define TDL_BV_FRONT(V) \
  V(direction) V(hspeed) V(room_height) V(speed) V(vspeed)
