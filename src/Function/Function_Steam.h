// The steam_ built-ins: each checks its argument count and kinds ("Illegal
// argument count", "Illegal argument type", not aborting), does nothing more
// while the store binding is off, and otherwise forwards to one operation of
// Steam/Steam.h. Their off value is -1, or "" for the two text built-ins;
// steam_initialised checks nothing and gives 0 while off.
#pragma once

#include <cstddef>

struct BuiltinEntry;

// Starts the binding (Steam_Init), then registers the family in its order.
void InitSteamFunctions();
// The family's rows in registration order.
size_t SteamRows(const BuiltinEntry** rows);
