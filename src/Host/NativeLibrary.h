// Native libraries of the host system: loaded by full path, their exported
// names looked up, and their functions called with doubles and text pointers.
// Only the host layer sees the loader and the call builder (dlopen, libffi).
#pragma once

#include <cstdint>
#include <string>

// An opaque loaded library; null when none.
using HostLibrary = void*;
using HostSymbol = void*;

// Loads the library at `path` (a full path: the caller has chosen the folder);
// null with *error set when it cannot be loaded.
HostLibrary HostLibrary_Open(const std::string& path, std::string* error);
// The address of an exported name, or null.
HostSymbol HostLibrary_Symbol(HostLibrary library, const char* name);
void HostLibrary_Close(HostLibrary library);

constexpr int32_t kHostCallMaxArguments = 16;
// One call of `symbol` with `count` arguments (0 to 16), argument i a double
// (reals[i]) or a text pointer (texts[i], never null) as is_string[i] says,
// returning a double (*real_out) or a text pointer (*text_out, may be null).
// False when the call cannot be built (nothing called).
bool HostLibrary_Call(HostSymbol symbol, int32_t count, const bool* is_string, const double* reals,
                      const char* const* texts, bool result_is_string, double* real_out, const char** text_out);
