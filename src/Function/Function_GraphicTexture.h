// What the texture group of the graphic family offers other built-ins.
#pragma once

#include <cstdint>

#include "Core/Value.h"

// Makes the result an array value owned by it, of one row holding the n reals.
void Array_CreateFromReals(GameValue& result, int32_t n, const double* reals);
