// Screen feedback: instance shakes, the screen shake and flash, hit flashes and
// the camera's target. The owners of these variables draw the effects.
#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

namespace {

// Takes 0.5 off an amplitude and stops at 0, so 0.3 becomes 0 and not -0.2. The parameter is a
// variable's id, which lets one function serve both axes.
void FadeShakeAxis(Instance* self, int32_t amplitude) {
  if (!Gt(R(self, amplitude), 0)) return;
  Set(self, amplitude, R(self, amplitude) - 0.5);
  if (Lt(R(self, amplitude), 0)) Set(self, amplitude, 0);
}

// Puts the offset on the other side at the current amplitude. An offset of 0 goes to the positive
// side, and an amplitude of 0 brings the offset to rest.
void FlipShakeAxis(Instance* self, int32_t offset, int32_t amplitude) {
  Set(self, offset, Gt(R(self, offset), 0) ? -R(self, amplitude) : R(self, amplitude));
}

// One flip of the shake on every third step of the given counter.
void AdvanceShake(Instance* self, double ticks) {
  if (!Eq(Mod(ticks, 3), 0)) return;
  // Fading comes before flipping, so each swing already uses the smaller amplitude: from 2 the
  // offset goes to -1.5, 1, -0.5 and then 0.
  FadeShakeAxis(self, iv::shakeX);
  FadeShakeAxis(self, iv::shakeY);
  FlipShakeAxis(self, iv::offsetX, iv::shakeX);
  FlipShakeAxis(self, iv::offsetY, iv::shakeY);
}

}  // namespace

// Starts a shake with separate amplitudes for x and y, each on a randomly chosen side. The
// positive choice is cut to a whole number, so 2.5 starts at -2.5 or 2.
GameValue* tdl_Script_SetShake(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  SetValue(self, iv::shakeX, Arg(argc, args, 0));
  SetValue(self, iv::shakeY, Arg(argc, args, 1));
  double sx = R(self, iv::shakeX);
  SetValue(self, iv::offsetX, Call(bf::choose, self, other, {-sx, static_cast<double>(Int(sx))}).value());
  double sy = R(self, iv::shakeY);
  SetValue(self, iv::offsetY, Call(bf::choose, self, other, {-sy, static_cast<double>(Int(sy))}).value());
  return result;
}

// Timed by the game object's ticks, so all instances using it flip in the same step.
GameValue* tdl_Script_UpdateShake(Instance* self, Instance*, GameValue* result, int32_t, GameValue**) {
  AdvanceShake(self, DotR(gameres::object::game, iv::ticks));
  return result;
}

// Uses the gameover object's counter in place of the game object's.
GameValue* tdl_Script_UpdateShakeGameover(Instance* self, Instance*, GameValue* result, int32_t, GameValue**) {
  AdvanceShake(self, DotR(gameres::object::gameover, iv::ticks));
  return result;
}

// Replaces a running rumble instead of adding to it. A fade of zero or less counts as not given
// and becomes 0.25.
GameValue* tdl_Script_ScreenShake(Instance*, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  DotSetValue(gameres::object::camera, iv::rumbleAmount, Arg(argc, args, 0));
  double fade = ArgR(argc, args, 1);
  if (Gt(fade, 0)) {
    DotSetValue(gameres::object::camera, iv::rumbleFade, Arg(argc, args, 1));
  } else {
    DotSet(gameres::object::camera, iv::rumbleFade, 0.25);
  }
  return result;
}

// Takes colour, starting alpha and alpha change per step. With flashOptions below 1 the request is
// dropped and the stored flash values stay untouched.
GameValue* tdl_Script_SetScreenFlash(Instance*, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  if (Lt(G(gv::flashOptions), 1)) return result;
  DotSetValue(gameres::object::game, iv::flashColor, Arg(argc, args, 0));
  DotSetValue(gameres::object::game, iv::flashAlpha, Arg(argc, args, 1));
  DotSetValue(gameres::object::game, iv::flashAlphaPerStep, Arg(argc, args, 2));
  return result;
}

// Only counts flashDelay down by one per call; it stays put once it is no longer above 0.
GameValue* tdl_Script_UpdateFlash(Instance* self, Instance*, GameValue* result, int32_t, GameValue**) {
  if (Gt(R(self, iv::flashDelay), 0)) Set(self, iv::flashDelay, R(self, iv::flashDelay) - 1);
  return result;
}

// Starts a camera move from the centre of view 0: a view at x 100 with a width of 1024 gives an
// origX of 612. The camFactor of 0 marks the move as just begun.
GameValue* tdl_Script_SetCameraTarget(Instance* self, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  DotSetValue(gameres::object::camera, iv::camTarget, Arg(argc, args, 0));
  DotSet(gameres::object::camera, iv::origX, B(self, bv::view_xview, 0) + B(self, bv::view_wview, 0) * 0.5);
  DotSet(gameres::object::camera, iv::origY, B(self, bv::view_yview, 0) + B(self, bv::view_hview, 0) * 0.5);
  DotSet(gameres::object::camera, iv::camFactor, 0);
  return result;
}
