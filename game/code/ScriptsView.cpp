// View 0 tests and parallax offsets for scenery.
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

namespace {

GameValue* ViewResult(GameValue* result, double d) {
  Value_SetReal(result, d);
  return result;
}

// Whether (px, py) lies outside view 0 by more than self's sprite size.
bool OutsideViewBy(Instance* self, double px, double py) {
  // The view rectangle and the sprite size are both read from self, so a caller that passes
  // another instance's position still gets the margin of its own sprite.
  double vx = B(self, bv::view_xview, 0), vy = B(self, bv::view_yview, 0);
  double vw = B(self, bv::view_wview, 0), vh = B(self, bv::view_hview, 0);
  double w = B(self, bv::sprite_width), h = B(self, bv::sprite_height);
  // The full sprite size is the margin on both sides, wherever the origin sits. With a view from 0
  // to 1024 and a 32 wide sprite, x must be below -32 or above 1056 to count as outside.
  return Lt(px + w, vx) || Gt(px - w, vx + vw) || Lt(py + h, vy) || Gt(py - h, vy + vh);
}

}  // namespace

GameValue* tdl_Script_IsOutsideView(Instance* self, Instance*, GameValue* result, int32_t, GameValue**) {
  return ViewResult(result, OutsideViewBy(self, B(self, bv::x), B(self, bv::y)) ? 1 : 0);
}

GameValue* tdl_Script_ObjectOutsideView(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                        GameValue** args) {
  double target = Int(ArgR(argc, args, 0));
  // self and other by their keywords: a destroy event asks about its own instance,
  // which its id no longer reaches.
  Instance* named = target == -1 ? self : target == -2 ? other : nullptr;
  if (named) return ViewResult(result, OutsideViewBy(self, B(named, bv::x), B(named, bv::y)) ? 1 : 0);
  return ViewResult(result, OutsideViewBy(self, DotB(target, bv::x), DotB(target, bv::y)) ? 1 : 0);
}

// Returns the view position less its share: at view x 400 and factor 0.05 the result is 400 - 20 =
// 380. Factor 0 keeps a layer fixed on the screen, factor 1 fixes it in the room.
GameValue* tdl_Script_GetParallaxX(Instance* self, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  Val v = BValue(self, bv::view_xview, 0);
  double moved = MulAssign(v.value(), Arg(argc, args, 0));
  return ViewResult(result, B(self, bv::view_xview, 0) - moved);
}

GameValue* tdl_Script_GetParallaxY(Instance* self, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  Val v = BValue(self, bv::view_yview, 0);
  double moved = MulAssign(v.value(), Arg(argc, args, 0));
  return ViewResult(result, B(self, bv::view_yview, 0) - moved);
}

GameValue* tdl_Script_AdjustParaTiles(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                      GameValue** args) {
  // Self must carry viewSpeedX and viewSpeedY for the current step. At speed 10 and factor -0.2
  // the layer named by the first argument shifts by -10 * -0.2 = 2.
  double dx = MulAssign(Val(-R(self, iv::viewSpeedX)).value(), Arg(argc, args, 1));
  double dy = MulAssign(Val(-R(self, iv::viewSpeedY)).value(), Arg(argc, args, 1));
  Call(bf::tile_layer_shift, self, other, {Val(Arg(argc, args, 0)), dx, dy});
  return result;
}
