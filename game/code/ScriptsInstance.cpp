// Instance chores: destroying, a uniform scale, holding the last frame and
// switching animation.
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

// The callback destroys the instance that With hands it and not the caller, which may be a
// different one.
GameValue* tdl_Script_Destroy(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  With(ArgR(argc, args, 0), self, other, [](Instance* s, Instance* o) { Call(bf::instance_destroy, s, o); });
  return result;
}

// One argument serves both axes; a negative one also mirrors the image in both.
GameValue* tdl_Script_SetScale(Instance* self, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  SetB(self, bv::image_xscale, ArgR(argc, args, 0));
  SetB(self, bv::image_yscale, ArgR(argc, args, 0));
  return result;
}

// Frames count from 0, so with 8 frames the last is 7. The animation speed is left as it is.
GameValue* tdl_Script_AnimationEnd(Instance* self, Instance*, GameValue* result, int32_t, GameValue**) {
  SetB(self, bv::image_index, B(self, bv::image_number) - 1);
  return result;
}

// Frame 0 is set because a change of sprite alone would go on from the old frame number.
GameValue* tdl_Script_SetAnimation(Instance* self, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  SetB(self, bv::sprite_index, ArgR(argc, args, 0));
  SetB(self, bv::image_index, 0);
  SetB(self, bv::image_speed, ArgR(argc, args, 1));
  return result;
}
