// Small helpers that built-in routines share: reading arguments safely, setting
// results, whole-number conversions and reporting run-time errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Code/Function.h"
#include "Code/Value.h"

// Declares or defines a registered built-in routine.
#define BUILTIN_ROUTINE(name)                                                        \
  void name(GameValue& result, [[maybe_unused]] Instance* self,                      \
            [[maybe_unused]] Instance* other, [[maybe_unused]] int argc,             \
            [[maybe_unused]] GameValue* args)

// Argument i, or a real 0 when the caller passed fewer: a routine never reads
// outside its argument array.
const GameValue& Builtin_Arg(int argc, const GameValue* args, int i);
// The real part of argument i (0 for a string, an array or a missing argument).
double Builtin_ArgReal(int argc, const GameValue* args, int i);
// The text of argument i when it is a string with a text; null otherwise (a
// real, an array, a missing argument or a string without a text).
const char* Builtin_ArgText(int argc, const GameValue* args, int i);

// Releases what the result held and makes it a real.
void Builtin_SetReal(GameValue& result, double d);
// Releases what the result held and makes it a new string holding these bytes
// (up to the first zero byte, which would end the text anyway).
void Builtin_SetText(GameValue& result, std::string_view bytes);

// Nearest whole number with halves to even, as a 32-bit integer (NaN and out of
// range give INT32_MIN).
int32_t Builtin_RoundToInt32(double d);

// The longest text a built-in makes; a longer result is refused with an error
// instead of asking the memory manager for more than it can give.
constexpr size_t kBuiltinMaxTextBytes = size_t{1} << 27;

// Reports a run-time error from a built-in.
void Builtin_ReportError(const std::string& message, bool abort = false);
