// Names used by the game's hud code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

// Gaps between entries have no effect, but a backslash must be the last character on its line for
// the list to go on.
#define TDL_IV_HUD(V)                                                                                  \
   V(scoreLength) V(scoreOffsetX) V(chargeBarWidth) V(pX) V(pY)   V(iconOffsetY)    \
   V(drawY) V(pressing) V(deadShakeX) V(deadShakeY)   V(albumXOffset)                 \
  V(albumXOffsetLast) V(albumXOffsetTarget) V(albumXFactor) V(spreadScoreTimer)                         \
  V(cdPiecesAlreadyUnlocked) V(pieceAppearTimer) V(unlockedCDs) V(selectedCDIndex)  V(joyXOld)   \
  V(cdList) V(whiteAlpha) V(activeCDMenu)  V(albumCount)   V(fadeInDelay)         \
  V(fadeInFactor) V(spread) V(spreadFactor) V(textAlpha) V(maxScore) V(scoreFactor)         \
  V(newHighscore) V(fadeWhenDone) V(tween)  V(theY) V(newTime)   V(gameMaster)  \
   V(overlay) V(albumSlot) V(finalX)  V(onePiece) V(onePieceGathered)            \
  V(unlockedNow)  V(ability)   V(moveCD) V(moveAlpha)        \
  V(moveAside) V(moveUnlockedFactor) V(moveNow) V(flyFactor) V(travelX) V(travelY) V(nextCD) V(prevCD)  \
  V(prevCDBootup) V(desc)        \
  V(randAng) V(randLength)  V(flyAngle) V(alreadyUnlocked) V(startMoving) V(scalePerStep)       \
  V(fadeAway) V(appear) V(appearFactor)    V(canTouch)        \
  V(pressText) V(insideTap) V(android)  V(alphaFactor) V(faded)
// The single global listed here is read through gv, apart from the instance names above.
#define TDL_GV_HUD(V) V(levelRoom)
// The list runs on through a backslash line into a blank one, and that blank line ends it.
// Deleting it would pull the next #define into this macro and break the build.
#define TDL_BF_HUD(V)                                                                                  \
   V(draw_text_color)                     \
                    \
     
// Takes V but applies it to nothing.
#define TDL_BV_HUD(V)  
