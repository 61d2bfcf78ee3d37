// The effects' process state in one object: their two systems and 35 types.
// Private to Effect/.
#pragma once

#include <cstdint>

#include "Effect/Effect.h"

struct EffectModuleState {
  int32_t below = -1, above = -1;
  bool types_made = false;
  int32_t types[kEffectTypeCount] = {};
};

EffectModuleState& Effect_State();
