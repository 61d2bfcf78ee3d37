/*
 * Computes the numeric built-ins that scripts call, and registers them together with the random
 * and string families. A registered routine reads its arguments from args, often through the
 * Builtin_ helpers, and writes its answer into result; many store 0 first so that an early return
 * leaves a defined value. The trigonometric, distance and direction routines share helpers that
 * round to single precision, while others such as sqr and lerp stay in double. Some names exist
 * twice, as a direct-call form and as a registered routine, told apart by their parameters.
 * InitMathFunctions walks a single table whose order must stay fixed.
 */
#include "Function/Function_Math.h"

#include <cmath>
#include <vector>

#include "Base/Random.h"
#include "Function/Function_Random.h"
#include "Function/Function_String.h"

namespace {

// 0.00001 and 0.0001 as single-precision values.
constexpr float kTrigSnap = 9.999999747378752e-06f;
// An absolute tolerance on the fractional part, ten times wider than kTrigSnap; it does not grow
// with the length.
constexpr float kLengthDirSnap = 9.999999747378752e-05f;

// Gives the rounding step a name, since where it happens decides the result: 0.1 becomes
// 0.10000000149011612 once widened back.
float ToFloat(double d) { return static_cast<float>(d); }

// Argument i rounded to a float and widened again, so that the double routines
// of the C library (not their float overloads) carry out the operation.
double FloatArg(int argc, const GameValue* args, int i) {
  return static_cast<double>(ToFloat(Builtin_ArgReal(argc, args, i)));
}

// A trigonometric result rounded to a float; tiny magnitudes become exactly 0.
double SnapTrig(double r) {
  // The sine of the single-precision pi is about -0.000000087, which this turns into 0. NaN is not
  // below the limit and passes through.
  float f = ToFloat(r);
  return std::fabs(f) < kTrigSnap ? 0.0 : static_cast<double>(f);
}

// A value just beyond a whole number, away from 0, snaps to that number.
double SnapLengthDir(float v) {
  float whole = 0.0f;
  // modf gives the fraction the sign of v. So 5.00005 has fraction 0.00005 and becomes 5, while
  // 4.99995 has fraction 0.99995 and stays as it is.
  float fraction = std::modf(v, &whole);
  return std::fabs(fraction) < kLengthDirSnap ? static_cast<double>(whole)
                                              : static_cast<double>(v);
}

// Shared by arcsin and arccos: rounds, checks the domain, calls fn in double and snaps the result.
// Out-of-range input reports the given error and yields 0.
double ArcOf(double x, double (*fn)(double), const char* error) {
  float f = ToFloat(x);
  // The test is made on the rounded value, so 1.00000001 becomes exactly 1 and is accepted.
  // Writing it as a negated range also sends NaN to the error.
  if (!(f >= -1.0f && f <= 1.0f)) {
    Builtin_ReportError(error);
    return 0.0;
  }
  return SnapTrig(fn(static_cast<double>(f)));
}

// The squares are summed in double, then the sum and its root are each rounded to a float. For (3,
// 4) the sum is 25 and the length 5.
float LengthOf(const float* v, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += static_cast<double>(v[i]) * static_cast<double>(v[i]);
  return ToFloat(std::sqrt(static_cast<double>(ToFloat(sum))));
}

// Dot product of two vectors of n float coordinates over the product of their
// lengths; the divisor multiplies the lengths in the given order.
double NormalisedDot(int argc, const GameValue* args, int n, bool second_length_first) {
  // Room for three coordinates, so n must not exceed 3.
  float a[3], b[3];
  double dot = 0.0;
  for (int i = 0; i < n; ++i) {
    a[i] = ToFloat(Builtin_ArgReal(argc, args, i));
    // The second vector starts right after the first, at argument n.
    b[i] = ToFloat(Builtin_ArgReal(argc, args, n + i));
    dot += static_cast<double>(a[i]) * static_cast<double>(b[i]);
  }
  double la = LengthOf(a, n), lb = LengthOf(b, n);
  // For (3, 4) with itself this is 25 / (5 * 5) = 1.
  return dot / (second_length_first ? lb * la : la * lb);
}

// The first point is in arguments 0 to n - 1 and the second in n to 2n - 1. The coordinates are
// rounded to float, but the differences and squares are taken in double. From (0, 0) to (3, 4) the
// sum is 25 and the distance 5.
double DistanceOf(int argc, const GameValue* args, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    double p = ToFloat(Builtin_ArgReal(argc, args, i));
    double q = ToFloat(Builtin_ArgReal(argc, args, n + i));
    double d = q - p;
    sum += d * d;
  }
  return ToFloat(std::sqrt(static_cast<double>(ToFloat(sum))));
}

// min and max: the first argument, replaced by each later one that beats it.
void PickExtreme(GameValue& result, int argc, const GameValue* args, bool want_max,
                 const char* error) {
  if (argc <= 0 || !args) return;
  // Every argument is checked before any is compared, so a text anywhere in the list reports the
  // error and leaves the 0 that the caller stored.
  for (int i = 0; i < argc; ++i) {
    if (!args[i].IsReal()) {
      Builtin_ReportError(error);
      return;
    }
  }
  double best = args[0].real;
  for (int i = 1; i < argc; ++i) {
    double v = args[i].real;
    // The comparison is strict, so a later equal value changes nothing. A NaN compares false: it
    // never replaces best, and as first argument it is never replaced.
    if (want_max ? v > best : v < best) best = v;
  }
  Builtin_SetReal(result, best);
}

}  // namespace

// ---- Direct-call forms ----------------------------------------------------------

double F_Random(double x) { return Random_Real(1.0) * x; }
// Works in full double, unlike the registered abs, which rounds its argument to a float first.
double F_Abs(double x) { return std::fabs(x); }
// For x = -2 this gives -0.0 + 2 = 2. Since -0.0 < 0 is false, a negative zero is returned as it
// came.
double F_AbsDouble(double x) { return x < 0 ? -0.0 - x : x; }
double F_Sign(double x) { return x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0); }

// Only the snap to 0 is shared with the registered cos; the argument and the result keep double
// precision here.
double F_Cos(double x) {
  double r = std::cos(x);
  return std::fabs(r) < static_cast<double>(kTrigSnap) ? 0.0 : r;
}

// Multiplies before dividing, so 180 gives exactly kMathPiF.
double F_DegToRad(double x) { return x * kMathPiF / 180.0; }
// The result takes the sign of a: -5 and 3 give -2.
double F_Mod(double a, double b) { return std::fmod(a, b); }

GameValue* F_Choose(GameValue* result, int count, GameValue** values) {
  // With nothing to choose from, result keeps the value it already had.
  if (count <= 0 || !values) return result;
  int32_t index = static_cast<int32_t>(Random_Int(count));
  // Keeps the index inside the list should the generator return count itself.
  if (index >= count) index = count - 1;
  // The caller's result may already hold a value, so it is released before the copy overwrites it.
  Value_Free(result);
  Value_Copy(result, values[index]);
  return result;
}

float F_PointDirection(float x1, float y1, float x2, float y2) {
  // The difference is taken in double and only then rounded, so the coordinates lose nothing
  // before the subtraction.
  float dx = ToFloat(static_cast<double>(x2) - static_cast<double>(x1));
  float dy = ToFloat(static_cast<double>(y2) - static_cast<double>(y1));
  // Vertical directions are answered exactly, without atan2 and its rounding. Two equal points
  // also come here and give 0.
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
  }
  float a = ToFloat(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
  a = ToFloat(static_cast<double>(a) * 180.0 / kMathPiF);
  // atan2 gives -180 to 180 with y pointing down, so the sign is turned round and the result
  // brought into 0 to 360. A step of (1, -1) gives -45 and so 45; a step of (1, 1) gives 45 and so
  // 315.
  return a <= 0.0f ? -a : ToFloat(360.0 - static_cast<double>(a));
}

// ---- Type tests and array sizes -------------------------------------------------

BUILTIN_ROUTINE(F_IsReal) {
  Builtin_SetReal(result, Builtin_Arg(argc, args, 0).kind == VALUE_REAL ? 1.0 : 0.0);
}

BUILTIN_ROUTINE(F_IsString) {
  Builtin_SetReal(result, Builtin_Arg(argc, args, 0).kind == VALUE_STRING ? 1.0 : 0.0);
}

BUILTIN_ROUTINE(F_IsArray) {
  Builtin_SetReal(result, Builtin_Arg(argc, args, 0).kind == VALUE_ARRAY ? 1.0 : 0.0);
}

BUILTIN_ROUTINE(F_ArrayLength1D) {
  Builtin_SetReal(result, 0.0);
  const GameValue& a = Builtin_Arg(argc, args, 0);
  // Something that is not an array, or an array with no rows, leaves 0. Otherwise the answer is
  // the length of row 0 alone.
  if (a.kind != VALUE_ARRAY || !a.arr || !a.arr->rows || a.arr->row_count <= 0) return;
  Builtin_SetReal(result, a.arr->rows[0].length);
}

BUILTIN_ROUTINE(F_ArrayLength2D) {
  Builtin_SetReal(result, 0.0);
  if (argc != 2 || args[0].kind != VALUE_ARRAY || args[1].kind != VALUE_REAL) return;
  const GameArray* a = args[0].arr;
  double row = args[1].real;
  int64_t r = Real_ToInt64(row);
  // The row number is compared as a double too, because the converted integer cannot represent NaN
  // or a huge value; the negated test turns both away. The integer tests then catch negative rows
  // before r is used as an index.
  if (!a || !a->rows || !(row < a->row_count) || r < 0 || r >= a->row_count) return;
  Builtin_SetReal(result, a->rows[r].length);
}

// Counts the rows, whatever their lengths; a value that is not an array gives 0.
BUILTIN_ROUTINE(F_ArrayHeight2D) {
  Builtin_SetReal(result, 0.0);
  if (argc != 1 || args[0].kind != VALUE_ARRAY || !args[0].arr) return;
  Builtin_SetReal(result, args[0].arr->row_count);
}

// ---- Numbers and rounding -------------------------------------------------------

BUILTIN_ROUTINE(F_Abs) {
  // Rounded to a float before the sign is dropped, so abs(-0.1) gives 0.10000000149011612.
  Builtin_SetReal(result, std::fabs(ToFloat(Builtin_ArgReal(argc, args, 0))));
}

// The answer passes through a 32-bit integer, as it does for floor and ceil below, so it is
// confined to that range.
BUILTIN_ROUTINE(F_Round) {
  Builtin_SetReal(result, Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 0)));
}

BUILTIN_ROUTINE(F_Floor) {
  // Rounds down in double first and converts afterwards: -1.5 gives -2, where ceil gives -1.
  Builtin_SetReal(result, Real_ToInt32(std::floor(Builtin_ArgReal(argc, args, 0))));
}

BUILTIN_ROUTINE(F_Ceil) {
  Builtin_SetReal(result, Real_ToInt32(std::ceil(Builtin_ArgReal(argc, args, 0))));
}

// Calls the one-argument form above; the parameters keep the two functions of this name apart.
BUILTIN_ROUTINE(F_Sign) { Builtin_SetReal(result, F_Sign(Builtin_ArgReal(argc, args, 0))); }

BUILTIN_ROUTINE(F_Frac) {
  double x = Builtin_ArgReal(argc, args, 0);
  // trunc cuts toward 0, so the fraction keeps the sign of x: -1.25 gives -0.25.
  Builtin_SetReal(result, x - std::trunc(x));
}

BUILTIN_ROUTINE(F_Sqrt) {
  Builtin_SetReal(result, 0.0);
  double x = Builtin_ArgReal(argc, args, 0);
  // A negative number reports the error and leaves the 0 stored above. NaN is not below 0, so it
  // goes on to sqrt and comes out as NaN.
  if (x < 0) {
    Builtin_ReportError("Cannot apply sqrt to negative number.");
    return;
  }
  Builtin_SetReal(result, std::sqrt(x));
}

BUILTIN_ROUTINE(F_Sqr) {
  double x = Builtin_ArgReal(argc, args, 0);
  Builtin_SetReal(result, x * x);
}

BUILTIN_ROUTINE(F_Exp) { Builtin_SetReal(result, std::exp(Builtin_ArgReal(argc, args, 0))); }
BUILTIN_ROUTINE(F_Ln) { Builtin_SetReal(result, std::log(Builtin_ArgReal(argc, args, 0))); }
BUILTIN_ROUTINE(F_Log10) { Builtin_SetReal(result, std::log10(Builtin_ArgReal(argc, args, 0))); }

// A quotient of natural logarithms, which can differ from std::log2 in the last digits; replacing
// it could change results that scripts compare.
BUILTIN_ROUTINE(F_Log2) {
  Builtin_SetReal(result, std::log(Builtin_ArgReal(argc, args, 0)) / std::log(2.0));
}

// The base comes first and the value second: logn(2, 8) is ln 8 / ln 2 = 3.
BUILTIN_ROUTINE(F_LogN) {
  double n = Builtin_ArgReal(argc, args, 0), x = Builtin_ArgReal(argc, args, 1);
  Builtin_SetReal(result, std::log(x) / std::log(n));
}

BUILTIN_ROUTINE(F_Power) {
  Builtin_SetReal(result, std::pow(Builtin_ArgReal(argc, args, 0), Builtin_ArgReal(argc, args, 1)));
}

// ---- Trigonometry ---------------------------------------------------------------

BUILTIN_ROUTINE(F_Sin) {
  Builtin_SetReal(result, SnapTrig(std::sin(FloatArg(argc, args, 0))));
}

BUILTIN_ROUTINE(F_Cos) {
  Builtin_SetReal(result, SnapTrig(std::cos(FloatArg(argc, args, 0))));
}

BUILTIN_ROUTINE(F_Tan) {
  Builtin_SetReal(result, SnapTrig(std::tan(FloatArg(argc, args, 0))));
}

BUILTIN_ROUTINE(F_ArcSin) {
  // The lambda captures nothing, so it converts to the plain function pointer that ArcOf takes,
  // and it calls the double version of asin.
  Builtin_SetReal(result, ArcOf(Builtin_ArgReal(argc, args, 0),
                                [](double v) { return std::asin(v); },
                                "Error in function arcsin()."));
}

BUILTIN_ROUTINE(F_ArcCos) {
  Builtin_SetReal(result, ArcOf(Builtin_ArgReal(argc, args, 0),
                                [](double v) { return std::acos(v); },
                                "Error in function arccos()."));
}

BUILTIN_ROUTINE(F_ArcTan) {
  Builtin_SetReal(result, SnapTrig(std::atan(FloatArg(argc, args, 0))));
}

// Takes y before x, as the C routine does, so the quadrant is kept: (1, -1) gives about 2.356,
// three quarters of pi.
BUILTIN_ROUTINE(F_ArcTan2) {
  float y = ToFloat(Builtin_ArgReal(argc, args, 0));
  float x = ToFloat(Builtin_ArgReal(argc, args, 1));
  Builtin_SetReal(result, SnapTrig(std::atan2(static_cast<double>(y), static_cast<double>(x))));
}

BUILTIN_ROUTINE(F_DegToRad) { Builtin_SetReal(result, F_DegToRad(Builtin_ArgReal(argc, args, 0))); }

BUILTIN_ROUTINE(F_RadToDeg) {
  // Uses the single-precision pi but does not round the argument or the result to a float.
  Builtin_SetReal(result, Builtin_ArgReal(argc, args, 0) * 180.0 / kMathPiF);
}

// ---- Aggregates and blends ------------------------------------------------------

BUILTIN_ROUTINE(F_Min) {
  Builtin_SetReal(result, 0.0);
  // PickExtreme writes result only on success, so the 0 stored above is the answer after an error
  // or an empty call.
  PickExtreme(result, argc, args, false, "Error min(): illegal argument; strings not permitted");
}

BUILTIN_ROUTINE(F_Max) {
  Builtin_SetReal(result, 0.0);
  PickExtreme(result, argc, args, true, "Error max(): illegal argument; strings not permitted");
}

// Unlike min and max, this does not check the kind of each argument; it takes whatever Real()
// gives. The early return also keeps argc from being 0 in the division.
BUILTIN_ROUTINE(F_Mean) {
  Builtin_SetReal(result, 0.0);
  if (argc <= 0 || !args) return;
  double sum = 0.0;
  for (int i = 0; i < argc; ++i) sum += args[i].Real();
  Builtin_SetReal(result, sum / argc);
}

// Repeated selection of the smallest value not yet taken (the earliest of equal
// values); the pick at step count / 2 is the median. Kept literal rather than a
// sort so that NaN arguments give the same pick as before.
BUILTIN_ROUTINE(F_Median) {
  Builtin_SetReal(result, 0.0);
  if (argc <= 0 || !args) return;
  std::vector<double> values(static_cast<size_t>(argc));
  std::vector<bool> taken(static_cast<size_t>(argc), false);
  for (int i = 0; i < argc; ++i) values[i] = args[i].Real();
  double pick = 0.0;
  // For (4, 1, 3, 2) the last step is 2 and the picks are 1, 2, 3, so an even count gives the
  // upper of the two middle values, not their mean.
  for (int step = 0; step <= argc / 2; ++step) {
    // A candidate is always found, because argc / 2 + 1 steps never exceed argc, so best is a
    // valid index after the inner loop.
    int best = -1;
    for (int i = 0; i < argc; ++i) {
      if (taken[i]) continue;
      // The first value not yet taken starts as best. If that is NaN, no comparison beats it and
      // it is picked at this step.
      if (best < 0 || values[i] < values[best]) best = i;
    }
    taken[best] = true;
    pick = values[best];
  }
  Builtin_SetReal(result, pick);
}

// Copies the chosen argument whole, whatever its kind, so the result may be a text or an array as
// well as a number. That is why its table row says kAnything.
BUILTIN_ROUTINE(F_Choose) {
  Builtin_SetReal(result, 0.0);
  if (argc <= 0 || !args) return;
  int32_t index = static_cast<int32_t>(Random_Int(argc));
  if (index >= argc) index = argc - 1;
  Value_Copy(&result, &args[index]);
}

BUILTIN_ROUTINE(F_Clamp) {
  Builtin_SetReal(result, 0.0);
  if (argc <= 0) return;
  double v = Builtin_ArgReal(argc, args, 0);
  double lo = Builtin_ArgReal(argc, args, 1), hi = Builtin_ArgReal(argc, args, 2);
  // The lower bound is applied first, so the upper one wins when they are swapped: 5 with bounds
  // 10 and 3 becomes 10 and then 3.
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  Builtin_SetReal(result, v);
}

BUILTIN_ROUTINE(F_Lerp) {
  Builtin_SetReal(result, 0.0);
  if (argc != 3) return;
  double a = args[0].Real(), b = args[1].Real(), t = args[2].Real();
  // t is not limited to 0 to 1: from 10 to 20, 0.25 gives 12.5 and 1.5 gives 25.
  Builtin_SetReal(result, (b - a) * t + a);
}

// ---- Vectors and directions -----------------------------------------------------

BUILTIN_ROUTINE(F_PointDistance) { Builtin_SetReal(result, DistanceOf(argc, args, 2)); }
// Expects all three coordinates of the first point and then those of the second.
BUILTIN_ROUTINE(F_PointDistance3D) { Builtin_SetReal(result, DistanceOf(argc, args, 3)); }

BUILTIN_ROUTINE(F_PointDirection) {
  Builtin_SetReal(result, F_PointDirection(ToFloat(Builtin_ArgReal(argc, args, 0)),
                                           ToFloat(Builtin_ArgReal(argc, args, 1)),
                                           ToFloat(Builtin_ArgReal(argc, args, 2)),
                                           ToFloat(Builtin_ArgReal(argc, args, 3))));
}

namespace {
// The radian angle of a degree argument, in single precision.
float RadiansOf(double degrees) {
  // Rounded both before and after the conversion; the sine and cosine below then work on that
  // float angle in double.
  return ToFloat(static_cast<double>(ToFloat(degrees)) * kMathPiF / 180.0);
}
}  // namespace

BUILTIN_ROUTINE(F_LengthDirX) {
  float len = ToFloat(Builtin_ArgReal(argc, args, 0));
  float c = ToFloat(std::cos(static_cast<double>(RadiansOf(Builtin_ArgReal(argc, args, 1)))));
  // For length 10 at 90 degrees the cosine is about -0.00000004, so the product is far below the
  // snap limit and the result is 0.
  Builtin_SetReal(result, SnapLengthDir(ToFloat(static_cast<double>(c) * len)));
}

BUILTIN_ROUTINE(F_LengthDirY) {
  float len = ToFloat(Builtin_ArgReal(argc, args, 0));
  float s = ToFloat(std::sin(static_cast<double>(RadiansOf(Builtin_ArgReal(argc, args, 1)))));
  // Negated because y points down: length 10 at 90 degrees gives -10, which is upward and agrees
  // with F_PointDirection.
  Builtin_SetReal(result, SnapLengthDir(ToFloat(-(static_cast<double>(s) * len))));
}

BUILTIN_ROUTINE(F_DotProduct) {
  // Works in double throughout, unlike the normalised form. The vectors (1, 2) and (3, 4) give 1 *
  // 3 + 2 * 4 = 11.
  double r = Builtin_ArgReal(argc, args, 0) * Builtin_ArgReal(argc, args, 2) +
             Builtin_ArgReal(argc, args, 1) * Builtin_ArgReal(argc, args, 3);
  Builtin_SetReal(result, r);
}

BUILTIN_ROUTINE(F_DotProduct3D) {
  double r = Builtin_ArgReal(argc, args, 0) * Builtin_ArgReal(argc, args, 3) +
             Builtin_ArgReal(argc, args, 1) * Builtin_ArgReal(argc, args, 4) +
             Builtin_ArgReal(argc, args, 2) * Builtin_ArgReal(argc, args, 5);
  Builtin_SetReal(result, r);
}

BUILTIN_ROUTINE(F_DotProductNormalised) {
  Builtin_SetReal(result, NormalisedDot(argc, args, 2, false));
}

BUILTIN_ROUTINE(F_DotProduct3DNormalised) {
  Builtin_SetReal(result, NormalisedDot(argc, args, 3, true));
}

BUILTIN_ROUTINE(F_MathSetEpsilon) {
  Builtin_SetReal(result, 0.0);
  if (argc != 1 || args[0].kind != VALUE_REAL) return;
  double e = args[0].real;
  // 0 is allowed and 1 is not. NaN fails the test as well and ends in the error below, with the
  // old epsilon kept.
  if (e >= 0.0 && e < 1.0) {
    // Writes a setting that outlasts this call, which is why the table row says kAnything.
    Math_Epsilon() = e;
    return;
  }
  Builtin_ReportError("math_set_epsilon :: value should be between 0 and 1", true);
}

// ---- Registration ---------------------------------------------------------------

namespace {

// One table entry. An argument_count of -1 marks the routines that take a list of any length and
// work from argc.
struct MathRow {
  const char* name;
  BuiltinRoutine routine;
  int32_t argument_count;
  // Numbers and texts in, a new number or text out (see BuiltinReach); a row
  // that hands back an argument or changes the run's rules says kAnything.
  BuiltinReach reach = BuiltinReach::kValuesOnly;
};

// The order fixes every built-in's id.
const MathRow kMathBuiltins[] = {
    {"is_real", F_IsReal, 1},
    {"is_string", F_IsString, 1},
    {"is_array", F_IsArray, 1},
    {"array_length_1d", F_ArrayLength1D, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomize, 0},
    {"abs", F_Abs, 1},
    {"round", F_Round, 1},
    {"floor", F_Floor, 1},
    {"ceil", F_Ceil, 1},
    {"sign", F_Sign, 1},
    {"frac", F_Frac, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", F_Sqr, 1},
    {"exp", F_Exp, 1},
    {"ln", F_Ln, 1},
    {"log2", F_Log2, 1},
    {"log10", F_Log10, 1},
    {"sin", F_Sin, 1},
    {"cos", F_Cos, 1},
    {"tan", F_Tan, 1},
    {"arcsin", F_ArcSin, 1},
    {"arccos", F_ArcCos, 1},
    {"arctan", F_ArcTan, 1},
    {"arctan2", F_ArcTan2, 2},
    {"degtorad", F_DegToRad, 1},
    {"radtodeg", F_RadToDeg, 1},
    {"power", F_Power, 2},
    {"logn", F_LogN, 2},
    {"min", F_Min, -1},
    {"max", F_Max, -1},
    {"min3", F_Min, 3},
    {"max3", F_Max, 3},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"choose", F_Choose, -1, BuiltinReach::kAnything},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},
    {"real", F_Real, 1},
    {"string", F_String, 1},
    {"string_format", F_StringFormat, 3},
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_pos", F_StringPos, 2},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringLower, 1},
    {"string_upper", F_StringUpper, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersDigits, 1},
    {"string_replace", F_StringReplace, 3},
    {"string_replace_all", F_StringReplaceAll, 3},
    {"string_count", F_StringCount, 2},
    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthDirX, 2},
    {"lengthdir_y", F_LengthDirY, 2},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"math_set_epsilon", F_MathSetEpsilon, 1, BuiltinReach::kAnything},
};
// Adding or removing a row stops the build until this number is changed too, a reminder that ids
// depend on the table; the count in the header's comment has to follow.
static_assert(sizeof(kMathBuiltins) / sizeof(kMathBuiltins[0]) == 79);

}  // namespace

// Registers the rows strictly from top to bottom and passes each row's reach along with its
// argument count.
void InitMathFunctions() {
  for (const MathRow& row : kMathBuiltins) {
    Function_Register(row.name, row.routine, row.argument_count, row.reach);
  }
}
