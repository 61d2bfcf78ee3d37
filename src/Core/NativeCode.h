// The contract between the game's compiled code and the runner.
//
// The game's logic is linked in as native functions, one per script, object event
// and room creation code, listed in a NativeCodeTable in code-entry order. Code
// entries bind to the table by position only; names serve messages and the check
// that container and table were built from the same list.
//
// Also here: the with-statement targets and the element helpers that compiled
// code calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Value.h"

struct Instance;

// Event handlers and room creation code: (self, other), no result.
using NativeEventFunction = void (*)(Instance* self, Instance* other);
// Scripts: (self, other, result, argument count, argument pointers) -> result.
using NativeScriptFunction = GameValue* (*)(Instance* self, Instance* other, GameValue* result,
                                            int32_t argc, GameValue** args);

// One {name, function} pair. Exactly one of the two function pointers is set for a
// written code unit; both are null for a slot whose function is not written yet.
struct NativeCodeEntry {
  const char* name;
  NativeEventFunction event;
  NativeScriptFunction script;
};

struct NativeCodeTable {
  const NativeCodeEntry* entries = nullptr;
  int32_t count = 0;
  bool compiled = false;  // the game's code is compiled (the runner binds to the table)
};

// Installs the table the game links in (or a test's); the entries are not copied
// and must outlive their use. An empty table (the default) means no compiled code.
void NativeCode_SetTable(const NativeCodeTable& table);
const NativeCodeTable& NativeCode_Table();
// Whether the installed table says the game's code is compiled.
bool NativeCode_IsCompiled();
// The pair at a code index, or null outside the table.
const NativeCodeEntry* NativeCode_Entry(int32_t index);

// Checks the container's code entry names against the table, position by position.
// A count mismatch or the first differing name fails with a message naming it.
bool NativeCode_CheckBinding(const std::vector<std::string>& code_entry_names,
                             std::string* error);

// Targets of a with-statement besides object indices and instance ids.
enum : int32_t {
  TARGET_SELF = -1,
  TARGET_OTHER = -2,
  TARGET_ALL = -3,
  TARGET_NOONE = -4,
  TARGET_GLOBAL = -5,
  TARGET_UNQUALIFIED = -6,
  TARGET_LOCAL = -7,
};

// --- Element access of compiled code.
// Reads element [row, column] (row 0 for a one-index access); stops through
// Error_Fatal on a non-array or an index out of bounds, and gives real 0 without
// touching the array when Error_Fatal returns (the debugger is evaluating).
GameValue Code_ReadElement(const GameValue* v, int32_t row, int32_t column);
// The cell a write of element `index` (row * 32000 + column) goes to, grown as
// needed; raises an aborting error and gives null when no cell can be had.
GameValue* Code_WriteElementRef(GameValue* v, int32_t index);

// Truth and the epsilon comparisons of compiled code.
inline bool Code_IsTrue(double d) { return d > 0.5; }
bool Code_RealEqual(double a, double b);
bool Code_RealLess(double a, double b);
bool Code_RealGreater(double a, double b);
