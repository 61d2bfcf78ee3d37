/*
 * Checks the random generator by comparing its state and its drawn words with known values, then
 * checks the scaled draws against raw words. The generator is one shared state, so a test that
 * needs a certain word sets the seed first. Setting the same seed again replays the same words,
 * which lets a test draw a raw word and then see what a scaling call makes of it.
 */
#include "Base/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace {

using State = std::array<uint32_t, kRandomStateWords>;

State CurrentState(int32_t* index = nullptr) {
  State s{};
  Random_GetState(s.data(), index);
  return s;
}

// Taken during static initialisation, before any test draws.
const State kStartState = CurrentState();

const State kSeedZeroState = {38,   162, 567, 1890, 6210, 20317, 849,   2811,
                              9218, 30140, 159, 557, 1857, 6102, 19965, 32467};

TEST(Random, StartsSeededWithZero) {
  EXPECT_EQ(kStartState, kSeedZeroState);
}

TEST(Random, SeedZeroFillsThePublishedState) {
  EXPECT_EQ(Random_SetSeed(0), 0);
  int32_t index = -1;
  EXPECT_EQ(CurrentState(&index), kSeedZeroState);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Random_GetSeed(), 0);
}

// Words from an independent model of the generator (the python checks' model).
TEST(Random, KnownSequences) {
  struct {
    int32_t seed;
    std::array<uint32_t, 3> words;
  } cases[] = {
      {0, {667285549u, 363950863u, 3029101428u}},
      {12345, {3527472578u, 1874148488u, 3885052726u}},
      {-1, {589101529u, 1826095846u, 145776647u}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Random_SetSeed(c.seed), c.seed);
    EXPECT_EQ(Random_GetSeed(), c.seed);
    for (size_t i = 0; i < c.words.size(); ++i) {
      EXPECT_EQ(Random_Next(), c.words[i]) << "seed " << c.seed << " word " << i;
    }
  }
}

TEST(Random, SixteenDrawsWalkTheIndexBackwards) {
  Random_SetSeed(99);
  // The index steps down and wraps: draw 1 leaves 15, draw 15 leaves 1, draw 16 leaves 0 and draw
  // 17 leaves 15 again.
  for (int i = 1; i <= 32; ++i) {
    Random_Next();
    int32_t index = -1;
    CurrentState(&index);
    EXPECT_EQ(index, (16 - i % 16) % 16) << "draw " << i;
  }
}

TEST(Random, RealScalesOneWord) {
  Random_SetSeed(5);
  uint32_t w = Random_Next();
  Random_SetSeed(5);
  // Dividing by 2 to the 32nd is exact in a double, so plain equality holds, and the largest word
  // still gives less than 1.
  EXPECT_EQ(Random_Real(1.0), w / 4294967296.0);
  Random_SetSeed(5);
  EXPECT_EQ(Random_Real(-3.0), w / 4294967296.0 * -3.0);
  for (int i = 0; i < 1000; ++i) {
    double r = Random_Real(1.0);
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

TEST(Random, IntUsesTheMagnitude) {
  std::set<uint32_t> seen;
  for (int i = 0; i < 500; ++i) seen.insert(Random_Int(-6));
  EXPECT_EQ(seen, (std::set<uint32_t>{0, 1, 2, 3, 4, 5}));
  Random_SetSeed(8);
  uint32_t w = Random_Next();
  Random_SetSeed(8);
  // The magnitude of INT32_MIN is 2147483648, which fits only the unsigned type.
  EXPECT_EQ(Random_Int(INT32_MIN), w % 2147483648u);
  // 0 draws its word and gives 0.
  Random_SetSeed(8);
  Random_Next();
  uint32_t second = Random_Next();
  Random_SetSeed(8);
  EXPECT_EQ(Random_Int(0), 0u);
  EXPECT_EQ(Random_Next(), second);
}

TEST(Random, Int64TakesTwoWordsAndTheSign) {
  Random_SetSeed(21);
  // The two initialisers run from left to right, so the first word drawn is the low half. Masking
  // the top bit of the second keeps r within 63 bits, so it can be negated as a signed value.
  uint64_t lo = Random_Next(), hi = Random_Next() & 0x7fffffffu;
  uint64_t r = (hi << 32) | lo;
  // The sign of n goes to the result. INT64_MIN has the magnitude 2 to the 63rd, above any r, so
  // the remainder is r itself, negated.
  struct {
    int64_t n;
    int64_t want;
  } cases[] = {
      {10, static_cast<int64_t>(r % 10)},
      {-10, -static_cast<int64_t>(r % 10)},
      {INT64_MAX, static_cast<int64_t>(r % INT64_MAX)},
      {INT64_MIN, -static_cast<int64_t>(r)},
      {1, 0},
      {0, 0},
  };
  for (const auto& c : cases) {
    Random_SetSeed(21);
    EXPECT_EQ(Random_Int64(c.n), c.want) << c.n;
  }
}

}  // namespace
