// External calls: native functions of libraries shipped with the game,
// declared by name and called with script values.
//
// Libraries load from the program folder only (never the save area, never a
// name outside the folder); a ".dll" name tries the ".so" of the same stem
// first. Calls are built with libffi: each argument a double (real) or a
// const char* (string; "" for a value without text), the result a double or a
// string copied at once (NULL read as ""). Both calling conventions are the
// platform's one.
#pragma once

#include <cstdint>

#include "Code/Value.h"

constexpr int32_t kExternalMaxArguments = 16;

// The new function's id (its position in the table), or -1 when the library
// cannot be loaded from the program folder or does not export the name.
// arg_is_string has `count` entries (count 0 to 16).
int32_t DLL_Define(const char* library, const char* name, int32_t convention, int32_t count,
                   const bool* arg_is_string, bool result_is_string);
// Sets *result to real 0, then, when the id names a declared function whose
// library is loaded and count equals its declared count, calls it and stores
// its result.
void DLL_Call(int32_t id, int32_t count, const GameValue* args, GameValue* result);
// Unloads the library of every function declared with exactly this library
// name; those functions stay declared and then return 0.
void DLL_Free(const char* library);

// Back to the start: every library unloaded, no function declared.
void External_Reset();
