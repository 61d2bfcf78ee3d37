/*
 * Script-facing random built-ins that turn script reals into ranges, draw from the generator and
 * shift the draw back into place. For seeding, F_Randomize takes a clock reading,
 * Random_SeedFromClock folds it to 32 bits, and the seed is both installed and returned.
 */
#include "Function/Function_Random.h"
#include "Function/FunctionState.h"

#include <cmath>
#include <ctime>

#include "Base/Random.h"
#include "Function/Function_Math.h"

namespace {

int64_t MonotonicMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t RandomizeNow() {
  RandomizeClock clock = Function_State().randomize_clock;
  return clock ? clock() : MonotonicMicroseconds();
}


// The smaller and the larger of two reals.
void Order(double a, double b, double* smaller, double* larger) {
  *smaller = a < b ? a : b;
  *larger = a < b ? b : a;
}

}  // namespace

void Function_SetRandomizeClock(RandomizeClock clock) {
  Function_State().randomize_clock = clock;
}

// Mixes both halves of the reading in unsigned arithmetic, so wrapping is well defined. For
// 0x100020003, hi + lo is 0x20004; the XORs with 0x2 and 0x30000 give 0x10006.
int32_t Random_SeedFromClock(int64_t reading) {
  uint64_t t = static_cast<uint64_t>(reading);
  uint32_t lo = static_cast<uint32_t>(t), hi = static_cast<uint32_t>(t >> 32);
  uint32_t seed = (hi + lo) ^ (lo >> 16) ^ (lo << 16);
  return static_cast<int32_t>(seed);
}

BUILTIN_ROUTINE(F_Random) { Builtin_SetReal(result, F_Random(Builtin_ArgReal(argc, args, 0))); }

BUILTIN_ROUTINE(F_RandomRange) {
  double smaller, larger;
  Order(Builtin_ArgReal(argc, args, 0), Builtin_ArgReal(argc, args, 1), &smaller, &larger);
  // The limits may come in either order: with 10 and 2, a draw of 0.25 gives 0.25 * 8 + 2 = 4.
  Builtin_SetReal(result, Random_Real(1.0) * (larger - smaller) + smaller);
}

BUILTIN_ROUTINE(F_IRandom) {
  double x = Builtin_ArgReal(argc, args, 0);
  // The bound moves one away from zero before conversion: 5 becomes 6, -5 becomes -6, and 0
  // becomes 1.
  int64_t n = Real_ToInt64(x >= 0 ? x + 1.0 : x - 1.0);
  Builtin_SetReal(result, static_cast<double>(Random_Int64(n)));
}

BUILTIN_ROUTINE(F_IRandomRange) {
  double smaller, larger;
  Order(Builtin_ArgReal(argc, args, 0), Builtin_ArgReal(argc, args, 1), &smaller, &larger);
  uint64_t base = static_cast<uint64_t>(Real_ToInt64(smaller));
  // The width counts both ends: 3 to 7 asks for 5 values, counted from 3.
  uint64_t offset = static_cast<uint64_t>(Random_Int64(Real_ToInt64(larger - smaller + 1.0)));
  // Wrapping sum: the extremes of the 64-bit range must not overflow.
  Builtin_SetReal(result, static_cast<double>(static_cast<int64_t>(base + offset)));
}

BUILTIN_ROUTINE(F_RandomSetSeed) {
  Builtin_SetReal(result, 0.0);
  uint64_t s = static_cast<uint64_t>(Real_ToInt64(Builtin_ArgReal(argc, args, 0)));
  Random_SetSeed(static_cast<int32_t>(static_cast<uint32_t>(s)));
}

BUILTIN_ROUTINE(F_RandomGetSeed) {
  // Reported as unsigned, so a stored seed of -1 reads as 4294967295.
  Builtin_SetReal(result, static_cast<double>(static_cast<uint32_t>(Random_GetSeed())));
}

BUILTIN_ROUTINE(F_Randomize) {
  int32_t seed = Random_SeedFromClock(RandomizeNow());
  Random_SetSeed(seed);
  // Returned signed, unlike in F_RandomGetSeed, so the same seed bits can show as a negative
  // number here.
  Builtin_SetReal(result, seed);
}
