// The random built-ins. All of them draw from the one generator (Base/Random.h):
// random, random_range and choose take one word per call, irandom and
// irandom_range two.
#pragma once

#include <cstdint>

#include "Function/BuiltinArgs.h"

// randomize's clock reading: the microseconds since the clock started plus the
// clock's raw start count. The timing module installs its own; until then a
// monotonic clock in microseconds stands in. Null restores the stand-in.
using RandomizeClock = int64_t (*)();
void Function_SetRandomizeClock(RandomizeClock clock);
// The seed randomize derives from a clock reading.
int32_t Random_SeedFromClock(int64_t reading);

BUILTIN_ROUTINE(F_Random);
BUILTIN_ROUTINE(F_RandomRange);
BUILTIN_ROUTINE(F_IRandom);
BUILTIN_ROUTINE(F_IRandomRange);
BUILTIN_ROUTINE(F_RandomSetSeed);
BUILTIN_ROUTINE(F_RandomGetSeed);
BUILTIN_ROUTINE(F_Randomize);
