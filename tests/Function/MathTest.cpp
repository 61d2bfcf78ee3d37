/*
 * Checks the math built-ins, both called by name through the function table and directly as C++
 * functions. Tables of cases feed two parameterised tests, one for exact results and one for
 * domain errors, and single tests cover argument kinds, arrays, the comparison epsilon and random
 * choice. Expected values are compared without tolerance, so they state the rounding and the
 * single or double precision of each result. Epsilon and the random generator are shared state:
 * tests set the value or seed they need before relying on it.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "BuiltinCall.h"
#include "Base/Random.h"
#include "Core/Function.h"
#include "Function/Function_Math.h"

namespace builtintest {
namespace {

// Serves both as an argument and as an expected result; the latter needs its own check, since NaN
// equals nothing.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One call and its exact result. Where a routine works in single precision, the expected value is
// the float widened to double: abs of -0.1 wants 0.10000000149011612, not 0.1.
struct RealCase {
  const char* name;
  std::vector<double> args;
  double want;
};

// GoogleTest prints parameters through this operator, so a failing case shows up as a call such as
// "round(0.5)".
std::ostream& operator<<(std::ostream& os, const RealCase& c) {
  os << c.name << "(";
  for (size_t i = 0; i < c.args.size(); ++i) os << (i ? ", " : "") << c.args[i];
  return os << ")";
}

// Some cases fix less obvious choices. The median of 1, 2, 3, 4 is 3, the upper of the two middle
// values, not 2.5. clamp(5, 10, 0), with its limits swapped, gives 0. Directions count y
// downwards, so (0, 0) to (0, 10) is 270 degrees.
class MathReal : public BuiltinTest, public ::testing::WithParamInterface<RealCase> {};

TEST_P(MathReal, GivesTheExactResult) {
  const RealCase& c = GetParam();
  std::vector<GameValue> args;
  for (double d : c.args) args.push_back(R(d));
  CallResult r = Call(c.name, args);
  EXPECT_FALSE(r.error) << r.message;
  // Asserted first, because the number means something only when the result is a real.
  ASSERT_EQ(r.kind, VALUE_REAL);
  if (std::isnan(c.want)) {
    EXPECT_TRUE(std::isnan(r.real)) << r.real;
  } else {
    // Exact equality, but -0.0 equals 0 here, so rounding -0.5 passes with either sign of zero.
    EXPECT_EQ(r.real, c.want);
  }
}

// Rounding: halves to even, 32-bit results, INT32_MIN for NaN and out of range.
INSTANTIATE_TEST_SUITE_P(Rounding, MathReal, ::testing::Values(
    RealCase{"round", {0.5}, 0}, RealCase{"round", {1.5}, 2}, RealCase{"round", {2.5}, 2},
    RealCase{"round", {3.5}, 4}, RealCase{"round", {-2.5}, -2}, RealCase{"round", {-0.5}, 0},
    RealCase{"round", {0.49999999999999994}, 0}, RealCase{"round", {2147483647.4}, 2147483647},
    RealCase{"round", {2147483647.5}, -2147483648.0}, RealCase{"round", {3e9}, -2147483648.0},
    RealCase{"round", {kNaN}, -2147483648.0}, RealCase{"floor", {-0.5}, -1},
    RealCase{"floor", {3e9}, -2147483648.0}, RealCase{"floor", {2.999}, 2},
    RealCase{"ceil", {-0.5}, 0}, RealCase{"ceil", {3e9}, -2147483648.0},
    RealCase{"ceil", {0.001}, 1}, RealCase{"ceil", {-2147483648.5}, -2147483648.0},
    RealCase{"frac", {2.75}, 0.75}, RealCase{"frac", {-1.25}, -0.25},
    RealCase{"sign", {-3}, -1}, RealCase{"sign", {0}, 0}, RealCase{"sign", {1e-300}, 1},
    RealCase{"abs", {-0.1}, 0.10000000149011612}, RealCase{"abs", {-3}, 3},
    RealCase{"sqr", {-3}, 9}, RealCase{"sqrt", {16}, 4}, RealCase{"power", {2, 10}, 1024},
    RealCase{"logn", {2, 8}, 3}, RealCase{"log2", {1024}, 10}, RealCase{"log10", {1000}, 3},
    RealCase{"ln", {0}, -INFINITY}, RealCase{"ln", {-1}, kNaN}, RealCase{"exp", {0}, 1}));

// Trigonometry in single precision with tiny results snapped to 0; directions in degrees.
INSTANTIATE_TEST_SUITE_P(Trigonometry, MathReal, ::testing::Values(
    RealCase{"sin", {0.000001}, 0}, RealCase{"cos", {0}, 1},
    RealCase{"sin", {kMathPiF}, 0}, RealCase{"cos", {kMathPiF / 2}, 0},
    RealCase{"sin", {kMathPiF / 6}, static_cast<double>(0.5f)},
    RealCase{"arctan2", {1, 0}, static_cast<double>(static_cast<float>(kMathPiF / 2))},
    RealCase{"arcsin", {1}, static_cast<double>(static_cast<float>(std::asin(1.0)))},
    RealCase{"degtorad", {180}, kMathPiF}, RealCase{"radtodeg", {kMathPiF}, 180},
    RealCase{"point_direction", {0, 0, 10, 0}, 0}, RealCase{"point_direction", {0, 0, 0, 10}, 270},
    RealCase{"point_direction", {0, 0, -10, 0}, 180}, RealCase{"point_direction", {0, 0, 0, -10}, 90},
    RealCase{"point_direction", {0, 0, 0, 0}, 0}, RealCase{"point_direction", {0, 0, 10, -10}, 45},
    RealCase{"point_direction", {0, 0, 10, 10}, 315},
    RealCase{"lengthdir_x", {10, 90}, 0}, RealCase{"lengthdir_y", {10, 90}, -10},
    RealCase{"lengthdir_x", {10, 180}, -10}, RealCase{"lengthdir_y", {10, 270}, 10},
    RealCase{"lengthdir_x", {10, 0}, 10}, RealCase{"lengthdir_y", {10, 0}, 0},
    RealCase{"point_distance", {0, 0, 3, 4}, 5}, RealCase{"point_distance_3d", {0, 0, 0, 2, 3, 6}, 7},
    RealCase{"point_distance", {0, 0, 0.1, 0}, static_cast<double>(0.1f)},
    RealCase{"dot_product", {1, 2, 3, 4}, 11}, RealCase{"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
    RealCase{"dot_product_normalised", {2, 0, 0, 5}, 0},
    RealCase{"dot_product_normalised", {3, 0, -7, 0}, -1},
    RealCase{"dot_product_3d_normalised", {0, 0, 2, 0, 0, 9}, 1}));

// Aggregates and blends.
INSTANTIATE_TEST_SUITE_P(Aggregates, MathReal, ::testing::Values(
    RealCase{"min", {3, 1, 1}, 1}, RealCase{"min", {}, 0}, RealCase{"max", {-1, -5}, -1},
    RealCase{"min3", {4, 2, 3}, 2}, RealCase{"max3", {4, 2, 9}, 9},
    RealCase{"mean", {1, 2, 3, 4}, 2.5}, RealCase{"mean", {}, 0},
    RealCase{"median", {5, 1, 3}, 3}, RealCase{"median", {1, 2, 3, 4}, 3},
    RealCase{"median", {3000000000.0, 1}, 3000000000.0}, RealCase{"median", {}, 0},
    RealCase{"median", {7}, 7}, RealCase{"clamp", {5, 10, 0}, 0}, RealCase{"clamp", {-5, 0, 10}, 0},
    RealCase{"clamp", {15, 0, 10}, 10}, RealCase{"clamp", {5, 0, 10}, 5},
    RealCase{"lerp", {0, 10, 1.5}, 15}, RealCase{"lerp", {2, 4, 0.5}, 3}));

struct ErrorCase {
  const char* name;
  std::vector<double> args;
  const char* message;
};

class MathError : public BuiltinTest, public ::testing::WithParamInterface<ErrorCase> {};

// A domain error is reported but not fatal, and the result stays a real 0 rather than NaN.
TEST_P(MathError, ReportsAndLeavesZero) {
  const ErrorCase& c = GetParam();
  std::vector<GameValue> args;
  for (double d : c.args) args.push_back(R(d));
  CallResult r = Call(c.name, args);
  EXPECT_TRUE(r.error) << c.name;
  EXPECT_FALSE(r.fatal) << c.name;
  EXPECT_EQ(r.message, c.message) << c.name;
  EXPECT_EQ(r.kind, VALUE_REAL) << c.name;
  EXPECT_EQ(r.real, 0) << c.name;
}

// Even -1e-300 is refused by sqrt, so no epsilon softens the test. NaN is an error for arcsin,
// too. 1.0000001 stays above 1 in single precision, where the next value after 1 is about
// 1.00000012.
INSTANTIATE_TEST_SUITE_P(Domain, MathError, ::testing::Values(
    ErrorCase{"sqrt", {-1}, "Cannot apply sqrt to negative number."},
    ErrorCase{"sqrt", {-1e-300}, "Cannot apply sqrt to negative number."},
    ErrorCase{"arcsin", {1.5}, "Error in function arcsin()."},
    ErrorCase{"arcsin", {kNaN}, "Error in function arcsin()."},
    ErrorCase{"arccos", {-2}, "Error in function arccos()."},
    ErrorCase{"arccos", {1.0000001}, "Error in function arccos()."}));

// 1.00000001 is closer to 1 than to the next float, so it becomes exactly 1 before the domain
// check and gives arccos 0.
TEST_F(BuiltinTest, ArcCosJustAboveOneRoundsIntoTheDomain) {
  CallResult r = Call("arccos", {R(1.00000001)});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.real, 0);
}

// min3 and max3 report under the names min and max, because they share those routines.
TEST_F(BuiltinTest, MinAndMaxRefuseNonReals) {
  struct {
    const char* name;
    const char* message;
  } cases[] = {{"min", "Error min(): illegal argument; strings not permitted"},
               {"min3", "Error min(): illegal argument; strings not permitted"},
               {"max", "Error max(): illegal argument; strings not permitted"},
               {"max3", "Error max(): illegal argument; strings not permitted"}};
  for (const auto& c : cases) {
    // The string sits between two reals, so checking only the first argument would not be enough.
    CallResult r = Call(c.name, {R(1), S("a"), R(0)});
    EXPECT_TRUE(r.error) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_EQ(r.real, 0) << c.name;
    CallResult a = Call(c.name, {R(1), Array({{1}}), R(0)});
    EXPECT_TRUE(a.error) << c.name << " with an array";
  }
}

TEST_F(BuiltinTest, MeanAndMedianReadStringsAsZero) {
  // The string still counts as an element: (1 + 2 + 0) / 3 is 1, whereas leaving it out would give
  // 1.5.
  EXPECT_EQ(Call("mean", {R(1), R(2), S("x")}).real, 1);
  // The text is not parsed: "9" becomes 0, so the sorted values are -1, 0, 5. Read as 9 it would
  // make the median 5.
  EXPECT_EQ(Call("median", {S("9"), R(-1), R(5)}).real, 0);
}

TEST_F(BuiltinTest, LerpNeedsExactlyThreeArguments) {
  // With too few arguments the result is a plain 0 instead of a blend of those given.
  EXPECT_EQ(Call("lerp", {R(0), R(10)}).real, 0);
  EXPECT_EQ(Call("clamp", {}).real, 0);
}

TEST_F(BuiltinTest, EpsilonIsSetOnlyInsideItsRange) {
  CallResult ok = Call("math_set_epsilon", {R(0.5)});
  EXPECT_FALSE(ok.error);
  EXPECT_EQ(Math_Epsilon(), 0.5);
  // The values are 0.4 apart, within the epsilon of 0.5, so they count as equal and, on the next
  // line, neither is less than the other.
  EXPECT_TRUE(Real_Equal(1.0, 1.4));
  EXPECT_FALSE(Real_Less(1.0, 1.4));

  // 0 is a permitted value and makes comparison exact; the upper bound 1 is not permitted. It is
  // also the value that the refused calls below must leave in place.
  EXPECT_FALSE(Call("math_set_epsilon", {R(0)}).error);
  EXPECT_EQ(Math_Epsilon(), 0.0);
  EXPECT_FALSE(Real_Equal(1.0, 1.0000001));

  // Unlike the domain errors of sqrt or arcsin, a bad epsilon is fatal. NaN is refused along with
  // the values outside the range.
  for (double bad : {1.0, -0.001, 7.0, kNaN}) {
    CallResult r = Call("math_set_epsilon", {R(bad)});
    EXPECT_TRUE(r.error) << bad;
    EXPECT_TRUE(r.fatal) << bad;
    EXPECT_EQ(r.message, "math_set_epsilon :: value should be between 0 and 1") << bad;
    EXPECT_EQ(Math_Epsilon(), 0.0) << bad;
  }
  // A string is ignored: no error, and epsilon does not become 0.5.
  CallResult text = Call("math_set_epsilon", {S("0.5")});
  EXPECT_FALSE(text.error);
  EXPECT_EQ(Math_Epsilon(), 0.0);
}

TEST_F(BuiltinTest, TypeTestsCompareTheWholeKind) {
  EXPECT_EQ(Call("is_real", {R(1)}).real, 1);
  EXPECT_EQ(Call("is_real", {S("1")}).real, 0);
  EXPECT_EQ(Call("is_string", {S("")}).real, 1);
  EXPECT_EQ(Call("is_string", {NullText()}).real, 1);
  EXPECT_EQ(Call("is_array", {Array({})}).real, 1);
  EXPECT_EQ(Call("is_array", {R(2)}).real, 0);
  // An extra flag bit in the kind makes is_real answer 0, even though the value underneath is a
  // real.
  GameValue marked = R(3);
  marked.kind |= VALUE_DS_LIST_FLAG;
  EXPECT_EQ(Call("is_real", {marked}).real, 0);
}

TEST_F(BuiltinTest, ArraySizes) {
  // The one-dimensional length is that of row 0, so the second row does not count.
  EXPECT_EQ(Call("array_length_1d", {Array({{1, 2, 3}, {4}})}).real, 3);
  EXPECT_EQ(Call("array_length_1d", {Array({})}).real, 0);
  EXPECT_EQ(Call("array_length_1d", {R(5)}).real, 0);
  EXPECT_EQ(Call("array_height_2d", {Array({{1}, {}, {2, 3}})}).real, 3);
  EXPECT_EQ(Call("array_height_2d", {R(5)}).real, 0);
  // Row numbers are cut towards zero: 2.9 reads row 2, and -0.5 reads row 0 with its length of 1.
  // The empty row 1, rows outside the array and NaN all give 0.
  struct {
    double row;
    double want;
  } rows[] = {{0, 1}, {1, 0}, {2, 2}, {2.9, 2}, {3, 0}, {-1, 0}, {-0.5, 1}, {kNaN, 0}};
  for (const auto& c : rows) {
    CallResult r = Call("array_length_2d", {Array({{1}, {}, {2, 3}}), R(c.row)});
    EXPECT_EQ(r.real, c.want) << "row " << c.row;
  }
  // The row "0" is not converted; row 0 would have given 2.
  EXPECT_EQ(Call("array_length_2d", {Array({{1, 2}}), S("0")}).real, 0);
}

TEST_F(BuiltinTest, ChooseCopiesOneArgumentDrawingOneWord) {
  // The first pass notes the word that choose will draw and the one after it; seeding again with
  // 77 replays the same sequence for the real call.
  Random_SetSeed(77);
  uint32_t word = Random_Next();
  uint32_t after = Random_Next();
  Random_SetSeed(77);
  CallResult r = Call("choose", {S("a"), S("b"), S("c")});
  EXPECT_EQ(r.kind, VALUE_STRING);
  EXPECT_EQ(r.text, std::string(1, static_cast<char>('a' + word % 3)));
  // Had choose drawn no word or more than one, the generator would not be at this position.
  EXPECT_EQ(Random_Next(), after);
  EXPECT_EQ(Call("choose", {}).real, 0);
}

TEST(MathDirect, DirectCallForms) {
  // The direct forms keep double precision, where the built-in abs narrows the same argument to a
  // float.
  EXPECT_EQ(F_Abs(-0.1), 0.1);
  EXPECT_EQ(F_AbsDouble(-0.1), 0.1);
  // Negative zero comes back with its sign. Only signbit can show this, as -0.0 compares equal to
  // 0.0.
  EXPECT_TRUE(std::signbit(F_AbsDouble(-0.0)));
  EXPECT_EQ(F_Sign(-2), -1);
  EXPECT_EQ(F_Cos(kMathPiF / 2), 0);
  EXPECT_EQ(F_Cos(0), 1);
  EXPECT_EQ(F_DegToRad(90), kMathPiF / 2);
  // The remainder takes the sign of the dividend: -7 is -2 * 3 - 1, and 7.5 is -3 * -2 + 1.5.
  EXPECT_EQ(F_Mod(-7, 3), -1);
  EXPECT_EQ(F_Mod(7.5, -2), 1.5);
  EXPECT_EQ(F_PointDirection(0, 0, -10, 0), 180.0f);

  Random_SetSeed(3);
  // One 32-bit word divided by 2^32 lies from 0 up to but not including 1, so the result stays
  // below 50.
  double expect = static_cast<double>(Random_Next()) / 4294967296.0 * 50;
  Random_SetSeed(3);
  EXPECT_EQ(F_Random(50), expect);

  GameValue a = Value_Real(1), b = Value_String("two");
  GameValue* values[] = {&a, &b};
  Random_SetSeed(9);
  // Predicts the index by the same word-modulo-count rule as the built-in choose, then reseeds so
  // that F_Choose draws the same word.
  uint32_t pick = Random_Next() % 2;
  Random_SetSeed(9);
  GameValue out{};
  EXPECT_EQ(F_Choose(&out, 2, values), &out);
  EXPECT_EQ(out.Kind(), pick == 0 ? VALUE_REAL : VALUE_STRING);
  // The result and the source string are freed separately; the real in a needs no freeing.
  Value_Free(&out);
  Value_Free(&b);
}

TEST(MathRegistration, RegistersTheFamilyInOrder) {
  // A count of -1 marks routines that take any number of arguments, such as min, mean and choose.
  static const struct {
    const char* name;
    int32_t count;
  } kOrder[] = {
      {"is_real", 1}, {"is_string", 1}, {"is_array", 1}, {"array_length_1d", 1},
      {"array_length_2d", 2}, {"array_height_2d", 1}, {"random", 1}, {"random_range", 2},
      {"irandom", 1}, {"irandom_range", 2}, {"random_set_seed", 1}, {"random_get_seed", 0},
      {"randomize", 0}, {"abs", 1}, {"round", 1}, {"floor", 1}, {"ceil", 1}, {"sign", 1},
      {"frac", 1}, {"sqrt", 1}, {"sqr", 1}, {"exp", 1}, {"ln", 1}, {"log2", 1}, {"log10", 1},
      {"sin", 1}, {"cos", 1}, {"tan", 1}, {"arcsin", 1}, {"arccos", 1}, {"arctan", 1},
      {"arctan2", 2}, {"degtorad", 1}, {"radtodeg", 1}, {"power", 2}, {"logn", 2}, {"min", -1},
      {"max", -1}, {"min3", 3}, {"max3", 3}, {"mean", -1}, {"median", -1}, {"choose", -1},
      {"clamp", 3}, {"lerp", 3}, {"real", 1}, {"string", 1}, {"string_format", 3}, {"chr", 1},
      {"ansi_char", 1}, {"ord", 1}, {"string_length", 1}, {"string_pos", 2}, {"string_copy", 3},
      {"string_char_at", 2}, {"string_byte_length", 1}, {"string_byte_at", 2},
      {"string_set_byte_at", 3}, {"string_delete", 3}, {"string_insert", 3},
      {"string_lower", 1}, {"string_upper", 1}, {"string_repeat", 2}, {"string_letters", 1},
      {"string_digits", 1}, {"string_lettersdigits", 1}, {"string_replace", 3},
      {"string_replace_all", 3}, {"string_count", 2}, {"point_distance", 4},
      {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2}, {"point_distance_3d", 6},
      {"dot_product", 4}, {"dot_product_normalised", 4}, {"dot_product_3d", 6},
      {"dot_product_3d_normalised", 6}, {"math_set_epsilon", 1}};
  // Taken before registering, so the positions below are relative and hold even when other
  // functions are already in the table.
  int32_t base = Function_Count();
  InitMathFunctions();
  // Asserted because the loop relies on it. A new row in kOrder means raising 79 both here and in
  // the loop bound.
  ASSERT_EQ(Function_Count() - base, 79);
  for (int32_t i = 0; i < 79; ++i) {
    const FunctionEntry* e = Function_Entry(base + i);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, kOrder[i].name) << "entry " << i;
    EXPECT_EQ(e->argument_count, kOrder[i].count) << kOrder[i].name;
  }
  // min3 and max3 are the min and max routines.
  EXPECT_EQ(Function_Entry(base + 38)->routine, Function_Entry(base + 36)->routine);
  // Offsets 36 to 39 are min, max, min3 and max3; an entry inserted before them shifts all four.
  EXPECT_EQ(Function_Entry(base + 39)->routine, Function_Entry(base + 37)->routine);
}

}  // namespace
}  // namespace builtintest
