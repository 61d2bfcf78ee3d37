/*
 * Steps a 16-word generator state kept in the shared base state and shapes its words into reals
 * and bounded integers. The number draws all go through Random_Next, so a real or a 32-bit integer
 * uses up one word and a 64-bit integer two. Adding or dropping a draw therefore shifts every
 * later result of a seeded run.
 */
#include "Base/Random.h"

#include "Base/BaseState.h"
#include "Base/ProcessReset.h"

namespace {

RandomState& RandomPart() { return Base_State().random; }

// The process reset: seeded with 0 again.
void Random_Reset() { Random_SetSeed(0); }

}  // namespace

TDL_PROCESS_RESET(Platform, 80, Random_Reset);

int32_t Random_SetSeed(int32_t seed) {
  RandomPart() = Random_SeededState(seed);
  return seed;
}

int32_t Random_GetSeed() { return RandomPart().seed; }

uint32_t Random_Next() {
  RandomState& g = RandomPart();
  uint32_t* s = g.words;
  uint32_t i = static_cast<uint32_t>(g.index);
  // Read without a mask, so the stored index must already be in 0..15; the step below keeps it
  // there.
  uint32_t a = s[i];
  uint32_t c = s[(i + 13) & 15];
  uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(i + 9) & 15];
  c ^= c >> 11;
  a = s[i] = b ^ c;
  uint32_t d = a ^ ((a & 0xfed22169u) << 5);
  // Adding 15 modulo 16 steps back one slot: 5 goes to 4, and 0 to 15.
  i = (i + 15) & 15;
  a = s[i];
  s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  g.index = static_cast<int32_t>(i);
  return s[i];
}

double Random_Real(double x) {
  // Dividing by 2^32 is exact in a double, and the largest word stays below 1.
  double r = static_cast<double>(Random_Next()) / 4294967296.0;
  return x == 1.0 ? r : r * x;
}

uint32_t Random_Int(int32_t n) {
  uint32_t word = Random_Next();
  // The magnitude as unsigned, so that INT32_MIN has one.
  uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return m == 0 ? 0u : word % m;
}

int64_t Random_Int64(int64_t n) {
  uint64_t lo = Random_Next();
  uint64_t hi = Random_Next() & 0x7fffffffu;
  uint64_t r = (hi << 32) | lo;
  uint64_t m = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (m == 0) return 0;
  // r < 2^63, so r mod m fits and its negation cannot overflow.
  int64_t v = static_cast<int64_t>(r % m);
  // With n = -5 and r = 12 the remainder is 2 and the result -2.
  return n < 0 ? -v : v;
}

void Random_GetState(uint32_t out_words[kRandomStateWords], int32_t* out_index) {
  const RandomState& g = RandomPart();
  for (int i = 0; i < kRandomStateWords; ++i) out_words[i] = g.words[i];
  if (out_index) *out_index = g.index;
}
