// Numbers: the epsilon compare, real-to-integer conversions with the x86
// results, and the arithmetic routines of compiled code.
#include <cmath>

#include "Core/CoreState.h"
#include "Core/ScriptError.h"
#include "Core/Value.h"

namespace {

// Stores a result into out, releasing what out held. out may be the value
// operand itself: the result is complete before anything is released.
GameValue* Deliver(GameValue* out, GameValue result) {
  Value_Free(out);
  *out = result;
  return out;
}

GameValue* DeliverReal(GameValue* out, double d) {
  return Deliver(out, Value_Real(d));
}

GameValue* DeliverCopy(GameValue* out, const GameValue* v) {
  GameValue copy{};
  Value_Copy(&copy, v);
  return Deliver(out, copy);
}

// Multiplication and division accept only reals. When the fatal error returns
// (the debugger is evaluating) the result is real 0.
GameValue* Refuse(GameValue* out, const char* message) {
  Error_Fatal("%s", message);
  return DeliverReal(out, 0.0);
}

}  // namespace

double& Math_Epsilon() { return g_coreState.epsilon; }

bool Real_Equal(double a, double b) { return std::fabs(a - b) < g_coreState.epsilon; }
bool Real_Less(double a, double b) { return a - b < -g_coreState.epsilon; }
bool Real_Greater(double a, double b) { return a - b > g_coreState.epsilon; }

int64_t Real_ToInt64(double d) {
  // -2^63 is exact in a double; the next double above the range is 2^63.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}

double Real_RoundEven(double d) {
  if (!std::isfinite(d)) return d;
  double below = std::floor(d);
  double rest = d - below;
  if (rest > 0.5) return below + 1.0;
  if (rest < 0.5) return below;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

float Math_FloorF(float x) { return std::floor(x); }

GameValue* Value_MulDouble(GameValue* out, const GameValue* v, double d) {
  if (!v->IsReal()) return Refuse(out, "invalid type for *=");
  return DeliverReal(out, v->real * d);
}

GameValue* Value_MulIntValue(GameValue* out, int32_t i, const GameValue* v) {
  if (!v->IsReal()) return Refuse(out, "invalid type for *=");
  return DeliverReal(out, static_cast<double>(i) * v->real);
}

GameValue* Value_MulDoubleValue(GameValue* out, double d, const GameValue* v) {
  if (!v->IsReal()) return Refuse(out, "invalid type for *=");
  return DeliverReal(out, d * v->real);
}

GameValue* Value_DivDouble(GameValue* out, const GameValue* v, double d) {
  if (!v->IsReal()) return Refuse(out, "invalid type for /=");
  return DeliverReal(out, v->real / d);
}

GameValue* Value_SubInt(GameValue* out, const GameValue* v, int32_t i) {
  if (!v->IsReal()) return DeliverCopy(out, v);
  return DeliverReal(out, v->real - static_cast<double>(i));
}

GameValue* Value_SubIntValue(GameValue* out, int32_t i, const GameValue* v) {
  return DeliverReal(out, static_cast<double>(i) - v->Real());
}

GameValue* Value_SubDoubleValue(GameValue* out, double d, const GameValue* v) {
  return DeliverReal(out, d - v->Real());
}

GameValue* Value_AddInt(GameValue* out, const GameValue* v, int32_t i) {
  if (!v->IsReal()) return DeliverCopy(out, v);
  return DeliverReal(out, v->real + static_cast<double>(i));
}

GameValue* Value_AddDouble(GameValue* out, const GameValue* v, double d) {
  if (!v->IsReal()) return DeliverCopy(out, v);
  return DeliverReal(out, v->real + d);
}

GameValue* Value_AddIntValue(GameValue* out, int32_t i, const GameValue* v) {
  return DeliverReal(out, static_cast<double>(i) + v->Real());
}

GameValue* Value_AddDoubleValue(GameValue* out, double d, const GameValue* v) {
  return DeliverReal(out, d + v->Real());
}
