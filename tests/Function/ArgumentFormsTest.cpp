// The argument forms every game-API built-in reads its numbers with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Value.h"
#include "Function/BuiltinArgs.h"

namespace {

// The rows pin how the forms differ. Rounding sends halves to the even neighbour, so 2.5 gives 2
// and 3.5 gives 4, while truncation drops the fraction. The flag accepts 0.5 and the strict flag
// wants more. A result outside 32 bits becomes INT32_MIN: 2147483647.5 rounds out of range but
// truncates to INT32_MAX.
TEST(ArgumentForms, RoundedTruncatedAndFlags) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double in;
    int32_t rounded, truncated;
    bool flag, strict;
  } cases[] = {
      {2.5, 2, 2, true, true},       {3.5, 4, 3, true, true},       {-2.5, -2, -2, false, false},
      {2.7, 3, 2, true, true},       {-2.7, -3, -2, false, false},  {0.5, 0, 0, true, false},
      {0.4999, 0, 0, false, false},  {nan, INT32_MIN, INT32_MIN, false, false},
      {1e12, INT32_MIN, INT32_MIN, true, true},
      // Whole numbers are themselves up to the ends of 32 bits, and nothing past them.
      {7.0, 7, 7, true, true},       {-0.0, 0, 0, false, false},
      {2147483647.0, INT32_MAX, INT32_MAX, true, true},
      {-2147483647.0, -INT32_MAX, -INT32_MAX, false, false},
      {2147483647.5, INT32_MIN, INT32_MAX, true, true},
      {2147483648.0, INT32_MIN, INT32_MIN, true, true},
      {-2147483649.0, INT32_MIN, INT32_MIN, false, false},
  };
  for (const Case& c : cases) {
    GameValue v = Value_Real(c.in);
    EXPECT_EQ(Builtin_ArgRounded(1, &v, 0), c.rounded) << c.in;
    EXPECT_EQ(Builtin_ArgTruncated(1, &v, 0), c.truncated) << c.in;
    EXPECT_EQ(Builtin_ArgFlag(1, &v, 0), c.flag) << c.in;
    EXPECT_EQ(Builtin_ArgStrictFlag(1, &v, 0), c.strict) << c.in;
  }
}

TEST(ArgumentForms, SingleFlagRoundsFirst) {
  // 0.49999999 is below 0.5 as a double but rounds to 0.5 in single precision.
  GameValue v = Value_Real(0.49999999);
  // The double is compared as it stands, so it stays below one half. The single form narrows it
  // first, and the value is nearer to 0.5f than to the next float below.
  EXPECT_FALSE(Builtin_ArgFlag(1, &v, 0));
  EXPECT_TRUE(Builtin_ArgSingleFlag(1, &v, 0));
  EXPECT_EQ(Builtin_ArgSingle(1, &v, 0), 0.5f);
}

TEST(ArgumentForms, StringsReadAsZeroAndMissingArgumentsAreSafe) {
  GameValue s = Value_String("12");
  EXPECT_EQ(Builtin_ArgRounded(1, &s, 0), 0);
  EXPECT_TRUE(Builtin_ArgIsString(1, &s, 0));
  EXPECT_STREQ(Builtin_ArgTextOrEmpty(1, &s, 0), "12");
  // Index 3 lies past the count of 1, so the count must be tested before the value array is read.
  EXPECT_STREQ(Builtin_ArgTextOrEmpty(1, &s, 3), "") << "a missing argument reads as an empty text";
  GameValue r = Value_Real(4);
  EXPECT_STREQ(Builtin_ArgTextOrEmpty(1, &r, 0), "") << "a real where a text is expected";
  Value_Free(&s);
}

}  // namespace
