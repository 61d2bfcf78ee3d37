// Small helpers that built-in routines share: reading arguments safely, setting
// results, whole-number conversions and reporting run-time errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Function.h"
#include "Core/Value.h"

// Declares or defines a registered built-in routine.
#define BUILTIN_ROUTINE(name)                                                        \
  void name([[maybe_unused]] GameValue& result, [[maybe_unused]] Instance* self, \
            [[maybe_unused]] Instance* other, [[maybe_unused]] int argc,             \
            [[maybe_unused]] GameValue* args)

// What a routine reads for an argument the caller did not pass.
inline const GameValue kBuiltinMissingArgument{};

// Argument i, or a real 0 when the caller passed fewer: a routine never reads
// outside its argument array. (Every caller hands an array of argc values,
// null only when argc is 0, so the count alone decides. The readers are
// inline: most routines are a few operations on their arguments.)
inline const GameValue& Builtin_Arg(int argc, const GameValue* args, int i) {
  if (i < 0 || i >= argc) return kBuiltinMissingArgument;
  return args[i];
}
// The real part of argument i (0 for a string, an array or a missing argument).
inline double Builtin_ArgReal(int argc, const GameValue* args, int i) { return Builtin_Arg(argc, args, i).Real(); }
// The text of argument i when it is a string with a text; null otherwise (a
// real, an array, a missing argument or a string without a text).
inline const char* Builtin_ArgText(int argc, const GameValue* args, int i) {
  const GameValue& v = Builtin_Arg(argc, args, i);
  return v.IsString() ? v.str : nullptr;
}
// Releases what the result held and makes it a real.
inline void Builtin_SetReal(GameValue& result, double d) {
  Value_Free(&result);
  result.kind = VALUE_REAL;
  result.real = d;
}
// Releases what the result held and makes it a new string holding these bytes
// (up to the first zero byte, which would end the text anyway).
void Builtin_SetText(GameValue& result, std::string_view bytes);

// Nearest whole number with halves to even, as a 32-bit integer (NaN and out of
// range give INT32_MIN). A whole number in range (an index, a count) is itself.
inline int32_t Builtin_RoundToInt32(double d) {
  if (d > -2147483649.0 && d < 2147483648.0) {
    const auto whole = static_cast<int32_t>(d);
    if (static_cast<double>(whole) == d) return whole;
  }
  return Real_ToInt32(Real_RoundEven(d));
}

// The longest text a built-in makes; a longer result is refused with an error
// instead of asking the memory manager for more than it can give.
constexpr size_t kBuiltinMaxTextBytes = size_t{1} << 27;

// Reports a run-time error from a built-in.
void Builtin_ReportError(const std::string& message, bool abort = false);

// ---- The argument forms of the game-API built-ins ------------------------------
// Every form reads the argument's real without looking at its kind (a string
// reads as 0).

// Converted to single precision (positions, speeds, directions).
float Builtin_ArgSingle(int argc, const GameValue* args, int i);
// Nearest 32-bit integer, halves to even; NaN and out of range give INT32_MIN.
int32_t Builtin_ArgRounded(int argc, const GameValue* args, int i);
// Toward zero; NaN and out of range give INT32_MIN.
int32_t Builtin_ArgTruncated(int argc, const GameValue* args, int i);
// True from 0.5 up (NaN false).
bool Builtin_ArgFlag(int argc, const GameValue* args, int i);
// Converted to single precision first, then compared with 0.5.
bool Builtin_ArgSingleFlag(int argc, const GameValue* args, int i);
// True only above 0.5.
bool Builtin_ArgStrictFlag(int argc, const GameValue* args, int i);
// The text of argument i, "" where there is none (a real, a missing argument).
const char* Builtin_ArgTextOrEmpty(int argc, const GameValue* args, int i);
// Whether argument i is a string value.
bool Builtin_ArgIsString(int argc, const GameValue* args, int i);

// Real 1 or real 0.
void Builtin_SetBool(GameValue& result, bool b);
// The instance's id, or -4 (noone) for none.
void Builtin_SetInstance(GameValue& result, const Instance* inst);

// Target values of the instance-naming arguments.
constexpr int32_t kBuiltinTargetSelf = -1;
constexpr int32_t kBuiltinTargetOther = -2;
constexpr int32_t kBuiltinTargetAll = -3;
constexpr int32_t kBuiltinTargetNoone = -4;
constexpr int32_t kBuiltinTargetFirstId = 100000;

// The fixed error texts of argument checking shared by the built-ins.
constexpr const char* kBuiltinWrongCount = "Wrong number of arguments to function or script.";
// Reports "<name>( ) error: Illegal type" (non-aborting).
void Builtin_ReportIllegalType(const char* name);

// One row of a family's registration table.
struct BuiltinEntry {
  const char* name;
  BuiltinRoutine routine;
  int32_t argument_count;  // -1 for any
};
// Registers the rows in order.
void Builtin_RegisterTable(const BuiltinEntry* rows, size_t count);
template <size_t N>
void Builtin_RegisterTable(const BuiltinEntry (&rows)[N]) {
  Builtin_RegisterTable(rows, N);
}
