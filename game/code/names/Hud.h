// Names used by the game's hud code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

#define TDL_IV_HUD(V)                                                                                  \
  V(c) V(scoreLength) V(scoreOffsetX) V(chargeBarWidth) V(pX) V(pY)   V(iconOffsetY)    \
  V(drawX) V(drawY) V(pressing) V(deadShakeX) V(deadShakeY) V(cX) V(cY) V(albumXOffset)                 \
  V(albumXOffsetLast) V(albumXOffsetTarget) V(albumXFactor) V(spreadScoreTimer)                         \
  V(cdPiecesAlreadyUnlocked) V(pieceAppearTimer) V(unlockedCDs) V(selectedCDIndex)  V(joyXOld)   \
  V(cdList) V(whiteAlpha) V(activeCDMenu)  V(albumCount)  V(fadeIn) V(fadeInDelay)         \
  V(fadeInFactor) V(spread) V(spreadFactor) V(textAlpha) V(maxScore) V(scoreFactor) V(scoreText)        \
  V(newHighscore) V(fadeWhenDone) V(tween) V(cB) V(theY) V(newTime)  V(cdId) V(gameMaster)  \
  V(pieceList) V(overlay) V(albumSlot) V(finalX) V(unlocked) V(onePiece) V(onePieceGathered)            \
  V(unlockedNow) V(title) V(ability) V(description) V(startCDAfterUnlock) V(moveCD) V(moveAlpha)        \
  V(moveAside) V(moveUnlockedFactor) V(moveNow) V(flyFactor) V(travelX) V(travelY) V(nextCD) V(prevCD)  \
  V(prevCDBootup) V(desc) V(selected) V(offsetFactor) V(barFactor) V(barWidth) V(spinSpeed) V(cdAngle)  \
  V(randAng) V(randLength)  V(flyAngle) V(alreadyUnlocked) V(startMoving) V(scalePerStep)       \
  V(fadeAway) V(appear) V(appearFactor)  V(fadeOut) V(pressToStartTimer) V(canTouch)        \
  V(pressText) V(insideTap) V(android)  V(alphaFactor) V(faded)
#define TDL_GV_HUD(V) V(levelRoom)
#define TDL_BF_HUD(V)                                                                                  \
   V(draw_text_color)                     \
                    \
  V(window_set_cursor)   V(string_upper)
#define TDL_BV_HUD(V) V(room_height) 
