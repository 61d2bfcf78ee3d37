// The miscellaneous family's built-ins for variables by name, debug output,
// program priority, the window's title and handle, and the clipboard.
#pragma once

#include "Function/BuiltinArgs.h"

// Registers them in their order, after the external-call built-ins and before
// the date built-ins.
void InitProcessFunctions();
