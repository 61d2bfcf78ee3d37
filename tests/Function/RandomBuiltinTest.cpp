/*
 * Tests the random built-ins against the generator they share: how many words each call draws,
 * which values can turn up, how seeds are reduced to 32 bits, and how randomize makes a seed from
 * a clock. Since the generator is one global state, tests that depend on its sequence seed it
 * first. Scripts rely on a seed giving the same run again, so a change in the number of words
 * drawn breaks them even if the values still look random.
 */
#include <cmath>
#include <ctime>
#include <set>

#include "BuiltinCall.h"
#include "Base/Random.h"
#include "Function/Function_Random.h"

namespace builtintest {
namespace {

// How many generator words each call draws: the word after the call must be
// the (drawn + 1)-th word of the freshly seeded sequence.
struct DrawCase {
  const char* name;
  std::vector<double> args;
  int words;
};

// Lets gtest print the case by name when a test fails.
std::ostream& operator<<(std::ostream& os, const DrawCase& c) { return os << c.name; }

class RandomDraws : public BuiltinTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(RandomDraws, DrawExactlyTheirWords) {
  const DrawCase& c = GetParam();
  Random_SetSeed(4242);
  uint32_t expected = 0;
  // The loop runs once more than the call draws: for irandom with two words it takes three and
  // keeps the third. After reseeding, the call uses up two, and the next word must be that third
  // one.
  for (int i = 0; i <= c.words; ++i) expected = Random_Next();
  Random_SetSeed(4242);
  std::vector<GameValue> args;
  for (double d : c.args) args.push_back(R(d));
  Call(c.name, args);
  EXPECT_EQ(Random_Next(), expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Words, RandomDraws, ::testing::Values(
    DrawCase{"random", {10}, 1}, DrawCase{"random_range", {1, 5}, 1},
    DrawCase{"irandom", {10}, 2}, DrawCase{"irandom", {-10}, 2}, DrawCase{"irandom", {0}, 2},
    DrawCase{"irandom_range", {1, 5}, 2}, DrawCase{"choose", {1, 2, 3}, 1},
    DrawCase{"random_get_seed", {}, 0}));

TEST_F(BuiltinTest, SeedsKeepTheirLow32Bits) {
  struct {
    double given;
    // The fraction is cut towards zero, then the low 32 bits are kept as unsigned: -2.9 becomes -2
    // and reads back as 4294967294, and 2^32 + 7 becomes 7. 1e300 is too large for an integer and
    // ends as 0.
    double kept;
  } cases[] = {{0, 0}, {5, 5}, {-1, 4294967295.0}, {2.9, 2}, {-2.9, 4294967294.0},
               {4294967296.0 + 7, 7}, {2147483648.0, 2147483648.0}, {1e300, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Call("random_set_seed", {R(c.given)}).real, 0) << c.given;
    EXPECT_EQ(Call("random_get_seed", {}).real, c.kept) << c.given;
  }
}

TEST_F(BuiltinTest, SameSeedSameSequence) {
  auto run = [] {
    Call("random_set_seed", {R(31337)});
    std::vector<double> seen;
    for (int i = 0; i < 20; ++i) {
      // The three calls are interleaved so that they share one sequence; a draw made by one of
      // them shows in the results of the others.
      seen.push_back(Call("irandom", {R(1000)}).real);
      seen.push_back(Call("random", {R(1)}).real);
      seen.push_back(Call("choose", {R(1), R(2), R(3), R(4)}).real);
    }
    return seen;
  };
  EXPECT_EQ(run(), run());
}

// Every value of a small range turns up and nothing outside it does.
struct RangeCase {
  const char* name;
  std::vector<double> args;
  std::set<double> values;
};

std::ostream& operator<<(std::ostream& os, const RangeCase& c) {
  os << c.name << "(";
  for (size_t i = 0; i < c.args.size(); ++i) os << (i ? ", " : "") << c.args[i];
  return os << ")";
}

class RandomRanges : public BuiltinTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RandomRanges, CoverExactlyTheirValues) {
  const RangeCase& c = GetParam();
  Random_SetSeed(1);
  std::set<double> seen;
  // With at most three possible values, 300 draws meet each of them in practice, and the fixed
  // seed makes the outcome the same on every run.
  for (int i = 0; i < 300; ++i) {
    std::vector<GameValue> args;
    for (double d : c.args) args.push_back(R(d));
    seen.insert(Call(c.name, args).real);
  }
  EXPECT_EQ(seen, c.values) << c.name << " " << c.args[0];
}

INSTANTIATE_TEST_SUITE_P(Integers, RandomRanges, ::testing::Values(
    RangeCase{"irandom", {0}, {0}}, RangeCase{"irandom", {0.5}, {0}},
    RangeCase{"irandom", {2.7}, {0, 1, 2}}, RangeCase{"irandom", {-2.7}, {-2, -1, 0}},
    RangeCase{"irandom_range", {1.5, 3.5}, {1, 2, 3}},
    RangeCase{"irandom_range", {3, 1}, {1, 2, 3}},
    RangeCase{"irandom_range", {-1.5, 1}, {-1, 0, 1}},
    RangeCase{"irandom_range", {-7, -7}, {-7}}));

TEST_F(BuiltinTest, RealRanges) {
  EXPECT_EQ(Call("random_range", {R(5), R(5)}).real, 5);
  EXPECT_EQ(Call("random", {R(0)}).real, 0);
  for (int i = 0; i < 200; ++i) {
    // The ends are given in reverse, and the result still lies from -2 up to but not including 10.
    // For random with -3 the open end is the argument: 0 is possible and -3 is not.
    double r = Call("random_range", {R(10), R(-2)}).real;
    EXPECT_GE(r, -2);
    EXPECT_LT(r, 10);
    double n = Call("random", {R(-3)}).real;
    EXPECT_LE(n, 0);
    EXPECT_GT(n, -3);
  }
}

TEST_F(BuiltinTest, NaNAndHugeArgumentsStayDefined) {
  // NaN and out-of-range counts become INT64_MIN, whose magnitude is kept unsigned.
  for (double x : {double{NAN}, 1e19, -1e19, double{INFINITY}}) {
    CallResult r = Call("irandom", {R(x)});
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(std::isnan(r.real)) << x;
  }
  CallResult r = Call("irandom_range", {R(-1e300), R(1e300)});
  EXPECT_FALSE(std::isnan(r.real));
}

TEST_F(BuiltinTest, RandomizeSeedsFromTheClock) {
  struct {
    int64_t reading;
    int32_t seed;
  } cases[] = {
      {0, 0},
      {0x0000000100000002LL, 0x00020003},  // hi + lo, then lo's halves swapped in
      {0x8000, static_cast<int32_t>(0x80008000u)},
      {0x12345678, static_cast<int32_t>(0x12345678u ^ 0x1234u ^ 0x56780000u)},
  };
  // Static because the clock hook is a lambda without captures and can reach the value only this
  // way.
  static int64_t reading = 0;
  Function_SetRandomizeClock([] { return reading; });
  for (const auto& c : cases) {
    reading = c.reading;
    EXPECT_EQ(Random_SeedFromClock(c.reading), c.seed);
    CallResult r = Call("randomize", {});
    EXPECT_EQ(r.real, c.seed) << c.reading;
    // randomize returns the seed as signed, while random_get_seed reads it as unsigned: 0x80008000
    // is -2147450880 from the first and 2147516416 from the second.
    EXPECT_EQ(Call("random_get_seed", {}).real, static_cast<double>(static_cast<uint32_t>(c.seed)));
  }
  Function_SetRandomizeClock(nullptr);
  // The stand-in clock moves, so two readings a while apart differ.
  int32_t a = Real_ToInt32(Call("randomize", {}).real);
  // Waits 2 ms so that the clock has moved on between the two readings.
  timespec pause{0, 2000000};
  nanosleep(&pause, nullptr);
  int32_t b = Real_ToInt32(Call("randomize", {}).real);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace builtintest
