// Names used by the game's levels code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

#define TDL_IV_LEVELS(V)                                                                                 \
   V(angleSpeedPerStep) V(brokeWindow) V(skipped) V(sprJump) V(sprLand) V(sprRise)          \
  V(fadeInSpeed)   V(cog) V(cogOffsetY) V(targetYCooldown) V(slowDown)                   \
  V(backgroundChain) V(velocityY) V(velocityX) V(offscreen) V(destroyOnEnd) V(maxFadeTimer)   \
  V(fadeTimerMax)  V(paraX) V(paraY) V(vSpeed) V(moveCamPoint) V(camSpeed)  V(grav)         \
  V(origGrav)    V(sprPant)         \
    V(fadeDelay) V(fadeAmount) V(speedStart) V(speedPerStep) V(delay)           \
  V(circleRadius) V(circleAlpha) V(circleFactor) V(rotateSpeed)
#define TDL_GV_LEVELS(V)
#define TDL_BF_LEVELS(V)                                                                                 \
  V(tile_layer_hide) V(tile_layer_show)                     \
     
#define TDL_BV_LEVELS(V) V(background_visible)    V(gravity)
