// Instance chores: destroying, a uniform scale, holding the last frame and
// switching animation.
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

GameValue* tdl_Script_Destroy(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  WithIterator it;
  if (WithIterator_Init(&it, &self, &other, Int(ArgR(argc, args, 0))) > 0) {
    do {
      Call(bf::instance_destroy, self, other);
    } while (WithIterator_Next(&it, &self));
  }
  WithIterator_Free(&it, &self, &other);
  return result;
}

GameValue* tdl_Script_SetScale(Instance* self, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  SetB(self, bv::image_xscale, ArgR(argc, args, 0));
  SetB(self, bv::image_yscale, ArgR(argc, args, 0));
  return result;
}

GameValue* tdl_Script_AnimationEnd(Instance* self, Instance*, GameValue* result, int32_t, GameValue**) {
  SetB(self, bv::image_index, B(self, bv::image_number) - 1);
  return result;
}

GameValue* tdl_Script_SetAnimation(Instance* self, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  SetB(self, bv::sprite_index, ArgR(argc, args, 0));
  SetB(self, bv::image_index, 0);
  SetB(self, bv::image_speed, ArgR(argc, args, 1));
  return result;
}
