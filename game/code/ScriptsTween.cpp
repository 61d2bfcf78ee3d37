// Easing curves and angle arithmetic. The angle scripts keep their working
// values in the caller's variables (i, angle1, angle2, returnAngle, X, Y, d,
// num, a), as every caller relies on finding them changed.
#include <cmath>

#include "GameKit.h"
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

namespace {

// Maps progress values to eased ones and reduces angles to their shortest form. The tween scripts
// compute from their arguments alone, mostly with one arc of a sine. The two angle distances end
// in NearestTurn, and DirectionDistance first sends both angles through WrapAngle, which in turn
// relies on Remainder. Angles are in degrees at the distance scripts' edges and in radians inside,
// and WrapAngle and Remainder work on the values as given.
constexpr double kHalfTurn = 3.14159265358979;
constexpr double kQuarterTurn = 1.5707963267949;
constexpr double kThreeQuarterTurns = 4.71238898038469;
constexpr double kFullTurn = 6.28318530717959;
constexpr double kInitialBest = 12.5663706143592;

GameValue* Result(GameValue* result, double d) {
  Value_SetReal(result, d);
  return result;
}


// The nearest of the three candidate turns of diff, in degrees; self.i ends at 2.
double NearestTurn(Instance* self, Instance* other, double diff) {
  // The start value is two full turns. If no candidate lies below it, best_i stays 0 and diff
  // comes back unchanged, only converted to degrees.
  double best = kInitialBest;
  double best_i = 0;
  for (Set(self, iv::i, -1); Lt(R(self, iv::i), 2); Set(self, iv::i, R(self, iv::i) + 1)) {
    // For a diff of 340 degrees the candidates are -20, 340 and 700, so -20 wins. The result is
    // within half a turn only if diff is within one and a half turns either way.
    double e = Abs(R(self, iv::i) * kFullTurn + diff);
    if (Lt(e, best)) {
      best = e;
      best_i = R(self, iv::i);
    }
  }
  return CallR(bf::radtodeg, self, other, {best_i * kFullTurn + diff});
}

}  // namespace

GameValue* tdl_Script_TweenEaseOutIn(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                     GameValue** args) {
  double t = ArgR(argc, args, 0);
  // Uses the sine from its low point at 270 degrees to its peak at 450, scaled to 0 to 1: t = 0
  // gives 0, 0.5 gives 0.5 and 1 gives 1, slow at both ends.
  return Result(result, (kit::Sin(self, other, t * kHalfTurn + kThreeQuarterTurns) + 1) * 0.5);
}

GameValue* tdl_Script_TweenEaseOut(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                   GameValue** args) {
  // The first quarter of the sine rises fast and then flattens: t = 0.5 already gives about 0.71.
  return Result(result, kit::Sin(self, other, ArgR(argc, args, 0) * kQuarterTurn));
}

GameValue* tdl_Script_TweenEaseIn(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                  GameValue** args) {
  double t = MulAssign(Arg(argc, args, 0), kQuarterTurn);
  // The mirror of the ease-out, slow at first: t = 0.5 gives about 0.29.
  return Result(result, kit::Sin(self, other, kThreeQuarterTurns + t) + 1);
}

GameValue* tdl_Script_TweenBezier(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                  GameValue** args) {
  double t = ArgR(argc, args, 0);
  auto lerp = [&](double a, double b) { return CallR(bf::lerp, self, other, {a, b, t}); };
  // Repeated interpolation of four control values, arguments 1 to 4, at the same t: three results,
  // then two, then one. Values 0, 0, 1, 1 at t = 0.5 give 0, 0.5, 1, then 0.25 and 0.75, then 0.5.
  double q0 = lerp(ArgR(argc, args, 1), ArgR(argc, args, 2));
  double q1 = lerp(ArgR(argc, args, 2), ArgR(argc, args, 3));
  double q2 = lerp(ArgR(argc, args, 3), ArgR(argc, args, 4));
  double r0 = lerp(q0, q1);
  double r1 = lerp(q1, q2);
  return Result(result, lerp(r0, r1));
}

GameValue* tdl_Script_TweenPopOut(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                  GameValue** args) {
  // Overshoots on purpose of the curve's shape: the peak of 1.2 comes at t of about 0.73, and t =
  // 1 ends near 1.01, not exactly 1.
  return Result(result, kit::Sin(self, other, ArgR(argc, args, 0) * 2.14) * 1.2);
}

GameValue* tdl_Script_TweenLinearBounce(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                        GameValue** args) {
  const double p = 0.75;
  const double h = 0.75;
  double line = MulAssign(Arg(argc, args, 0), 1 / p);
  double t = ArgR(argc, args, 0);
  double m = (1 - p) * 0.5 + p;
  double k = 1 - m;
  // Scales the parabola so it is 1 at both ends of the bounce and h in the middle: k is 0.125, a
  // is 16, and the low point 0.75 lies at t = 0.875.
  double a = (1 - h) / (k * k);
  double u = t - m;
  double bounce = a * (u * u) + h;
  // Up to t = 0.75 the line is the lower of the two and reaches 1 there; after that the parabola
  // dips and returns to 1 at t = 1.
  double low = CallR(bf::min, self, other, {line, bounce});
  return Result(result, CallR(bf::clamp, self, other, {low, 0, 1}));
}

GameValue* tdl_Script_FindAngleDistance(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                        GameValue** args) {
  // The angles aren't wrapped first, so inputs many turns apart can return more than half a turn.
  double diff = DegToRad(ArgR(argc, args, 1)) - DegToRad(ArgR(argc, args, 0));
  return Result(result, NearestTurn(self, other, diff));
}

GameValue* tdl_Script_DirectionDistance(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                        GameValue** args) {
  // Each wrapped angle is stored before the next call, because WrapAngle overwrites the same
  // working variables every time. Both then lie within half a turn of 0, so their difference
  // always suits NearestTurn.
  SetValue(self, iv::angle1, Script(tdl_Script_WrapAngle, self, other, {DegToRad(ArgR(argc, args, 0))}).value());
  SetValue(self, iv::angle2, Script(tdl_Script_WrapAngle, self, other, {DegToRad(ArgR(argc, args, 1))}).value());
  double diff = R(self, iv::angle2) - R(self, iv::angle1);
  return Result(result, NearestTurn(self, other, diff));
}

GameValue* tdl_Script_Remainder(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                GameValue** args) {
  (void)other;
  SetValue(self, iv::X, Arg(argc, args, 0));
  SetValue(self, iv::Y, Arg(argc, args, 1));
  double x = R(self, iv::X);
  double y = R(self, iv::Y);
  Set(self, iv::d, Mod(x, y));
  double d = R(self, iv::d);
  // A negative exact multiple returns a plain 0 here, and num and a keep their earlier values.
  if (Eq(d, 0) && Lt(x, 0)) return Result(result, 0);
  // num is the other candidate, one y away on the far side of zero. For x = 5 and y = 3, d is 2
  // and num is -1; the one nearer to zero, -1, is returned.
  Set(self, iv::num, d - Abs(y) * Sign(x));
  double num = R(self, iv::num);
  // On a tie the rounded quotient decides. For x = 3 and y = 2, d is 1 and num is -1; 1.5 rounds
  // to 2, which is larger, so num is returned.
  if (Eq(Abs(num), Abs(d))) {
    SetValue(self, iv::a, *SlotRead(self, iv::X));
    Set(self, iv::a, DivAssign(*SlotRead(self, iv::a), y));
    double a = R(self, iv::a);
    double rounded = CallR(bf::round, self, other, {a});
    return Result(result, Gt(Abs(rounded), Abs(a)) ? num : d);
  }
  return Result(result, Lt(Abs(num), Abs(d)) ? num : d);
}

GameValue* tdl_Script_WrapAngle(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                GameValue** args) {
  SetValue(self, iv::returnAngle, Script(tdl_Script_Remainder, self, other, {Val(Arg(argc, args, 0)), kFullTurn}).value());
  double r = R(self, iv::returnAngle);
  // Moves the lower edge to the upper one, so -180 degrees becomes 180 and each direction has one
  // form. An input of 270 degrees, in radians, comes out as -90.
  if (Le(r, -kHalfTurn)) {
    Set(self, iv::returnAngle, r + kFullTurn);
  } else if (Gt(r, kHalfTurn)) {
    Set(self, iv::returnAngle, r - kFullTurn);
  }
  return Result(result, R(self, iv::returnAngle));
}

// Writes none of the caller's variables, unlike the wrapping scripts, so the spawn code can call
// it in the middle of a loop that counts in self.i.
GameValue* tdl_Script_Rad(Instance*, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  return Result(result, DegToRad(ArgR(argc, args, 0)));
}

GameValue* tdl_Script_Deg(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  return Result(result, CallR(bf::radtodeg, self, other, {ArgR(argc, args, 0)}));
}
