// The process-wide pseudo-random generator behind random, irandom, choose, the
// particle system and motion: WELL512 over 16 words of state, seeded by a small
// linear congruential sequence. It starts seeded with 0, so a game that never
// randomises draws the same numbers on every run.
#pragma once

#include <cstdint>

constexpr int kRandomStateWords = 16;

// Seeds the generator and keeps the seed; returns the seed.
int32_t Random_SetSeed(int32_t seed);
// The last seed given to Random_SetSeed (0 at process start).
int32_t Random_GetSeed();
// The next 32-bit word.
uint32_t Random_Next();
// One word scaled to [0, x) (to (x, 0] for negative x); x == 1 skips the product.
double Random_Real(double x);
// One word modulo |n|, in [0, |n|). n == 0 draws a word and gives 0.
uint32_t Random_Int(int32_t n);
// Two words (low, then high with its top bit cleared) form r in [0, 2^63);
// the result is r mod |n| carrying the sign of n. n == 0 draws and gives 0.
int64_t Random_Int64(int64_t n);

// The state words and index, for tests and the debugger's dumps.
void Random_GetState(uint32_t out_words[kRandomStateWords], int32_t* out_index);
