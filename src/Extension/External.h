// External calls: native functions of libraries shipped with the game,
// declared by name and called with script values.
//
// Libraries load from the game's folder or the executable's folder only (never
// the save area, never a name with a folder in it); a ".dll" name tries the
// ".so" of the same stem first. Each argument is a double (real) or a text
// (string; "" for a value without text), the result a double or a string
// copied at once (NULL read as ""). Both calling conventions are the
// platform's one. The loader and the calls live in the host layer
// (Host/NativeLibrary.h).
#pragma once

#include <cstdint>
#include <string>

#include "Core/Value.h"

constexpr int32_t kExternalMaxArguments = 16;
// String arguments are allowed only up to this many arguments.
constexpr int32_t kExternalMaxMixedArguments = 4;

// The new function's id (its position in the table), or -1 when the signature
// is not allowed (more than 16 arguments, a string among more than 4), the
// library cannot be loaded from the allowed folders or does not export the
// name; *error (when given) then says which. arg_is_string has `count`
// entries (count 0 to 16).
int32_t DLL_Define(const char* library, const char* name, int32_t convention, int32_t count,
                   const bool* arg_is_string, bool result_is_string, std::string* error = nullptr);
// Sets *result to real 0, then, when the id names a declared function whose
// library is loaded and count equals its declared count, calls it and stores
// its result. With "-ext" on the command line nothing is called.
void DLL_Call(int32_t id, int32_t count, const GameValue* args, GameValue* result);
// Unloads the library of every function declared with exactly this library
// name; those functions stay declared and then return 0.
void DLL_Free(const char* library);

// The full path a library name loads from ("" when it is in neither allowed
// folder, or names a folder of its own).
std::string External_ResolveLibrary(const std::string& name);

// The number of functions declared so far, and the undoing of every
// declaration made since that number (their libraries unloaded).
int32_t External_Count();
void External_DropFrom(int32_t count);

// Back to the start: every library unloaded, no function declared.
void External_Reset();
