/*
 * Keeps the table of built-in functions, turns names into ids and calls functions by id. One id
 * space covers three kinds: built-ins use their table index, while scripts and extension functions
 * are offset by kScriptIdBase and kExtensionIdBase. Function_Register fills the table,
 * Function_Find resolves a name, and Function_ArgCount and Function_CallBuiltin pick the kind back
 * out of the id. The table and the script lookup live in g_codeState, and process resets clear
 * both.
 */
#include "Code/Function.h"

#include <cstring>
#include <vector>

#include "Base/ProcessReset.h"
#include "Code/CodeState.h"
#include "Code/Error.h"
#include "Platform/MemoryManager.h"
#include "Services/Platform.h"

namespace {

// Takes the place of a lookup that is not set: it finds nothing, so Function_Find goes on to the
// extensions.
class NoScripts final : public IScriptLookup {
 public:
  bool Find(const char*, int32_t*) override { return false; }
};
NoScripts g_noScripts;

constexpr int32_t kTableStep = 500;

}  // namespace

// The lookup is borrowed and must stay alive until it is replaced; null returns to g_noScripts.
void Function_SetScriptLookup(IScriptLookup* lookup) { g_codeState.functions.scripts = lookup; }

namespace {
// The process reset: no script lookup.
void FunctionLookup_Reset() { Function_SetScriptLookup(nullptr); }
}  // namespace
TDL_PROCESS_RESET(Services, 120, FunctionLookup_Reset);

// Appends, so the new entry's id is the old count and ids follow the order of registration. Names
// are not checked for duplicates; Function_Find scans from 0 and returns the earliest. Growing may
// move the table, so pointers from Function_Entry must not be kept across a registration.
void Function_Register(const char* name, BuiltinRoutine routine, int32_t argument_count,
                       BuiltinReach reach) {
  if (g_codeState.functions.count >= g_codeState.functions.capacity) {
    g_codeState.functions.capacity += kTableStep;
    void* holder = g_codeState.functions.table;
    MemoryManager::GrowPointer(&holder, sizeof(FunctionEntry) * static_cast<size_t>(g_codeState.functions.capacity),
                               __FILE__, __LINE__);
    g_codeState.functions.table = static_cast<FunctionEntry*>(holder);
  }
  FunctionEntry& e = g_codeState.functions.table[g_codeState.functions.count++];
  // Clearing the whole field and copying one byte less than its size keeps the name terminated,
  // even when it is cut.
  std::memset(e.name, 0, sizeof e.name);
  if (name) std::strncpy(e.name, name, sizeof e.name - 1);
  e.routine = routine;
  e.argument_count = argument_count;
  e.calls = -1;
  e.reach = reach;
}

// Scripts are asked first, then extensions, then built-ins, so a script hides a built-in of the
// same name. *out_id is -1 when nothing matches.
bool Function_Find(const char* name, int32_t* out_id) {
  *out_id = -1;
  if (!name || !*name) return false;
  int32_t found;
  IScriptLookup* scripts = g_codeState.functions.scripts;
  if ((scripts != nullptr ? scripts : &g_noScripts)->Find(name, &found)) {
    *out_id = kScriptIdBase + found;
    return true;
  }
  if (Services_Platform().FindExtensionFunction(name, &found)) {
    *out_id = kExtensionIdBase + found;
    return true;
  }
  for (int32_t i = 0; i < g_codeState.functions.count; ++i) {
    if (std::strcmp(g_codeState.functions.table[i].name, name) == 0) {
      *out_id = i;
      return true;
    }
  }
  return false;
}

// The tests go from the highest id range down, which relies on extension ids lying above script
// ids. Scripts give -1 without being looked up, and an id outside the table gives -100.
int32_t Function_ArgCount(int32_t id) {
  if (id >= kExtensionIdBase) {
    return Services_Platform().ExtensionArgumentCount(id - kExtensionIdBase);
  }
  if (id >= kScriptIdBase) return -1;
  if (id < 0 || id >= g_codeState.functions.count) return -100;
  return g_codeState.functions.table[id].argument_count;
}

GameValue* Function_CallBuiltin(int32_t id, Instance* self, Instance* other, GameValue* result,
                                int argc, GameValue** args) {
  if (id >= kExtensionIdBase) {
    std::vector<GameValue> values(static_cast<size_t>(argc > 0 ? argc : 0));
    // Extensions also get copies, here as one contiguous array, since args holds separate
    // pointers.
    for (size_t i = 0; i < values.size(); ++i) Value_Copy(&values[i], args[i]);
    // A failed call is reported as a non-aborting error with the last code error text; the copies
    // are still freed and result is returned.
    if (!Services_Platform().CallExtension(id - kExtensionIdBase, self, other, static_cast<int32_t>(values.size()),
                                           values.data(), result))
      Error_ReportRuntime(Code_LastErrorText(), false);
    for (GameValue& v : values) Value_Free(&v);
    return result;
  }
  // Ids come resolved from the loaders; one outside the table would read past it.
  if (id < 0 || id >= g_codeState.functions.count || !g_codeState.functions.table[id].routine) return result;
  // The routine gets copies, so it may change its arguments freely. Calls with
  // up to 16 arguments (every drawing routine's) keep the copies on the stack.
  GameValue local[16];
  GameValue* copies = nullptr;
  if (argc > 0) {
    // 16 arguments still fit in local; 17 take a heap block, which is released below.
    copies = argc <= 16 ? local
                       : static_cast<GameValue*>(MEM_ALLOC(sizeof(GameValue) * static_cast<size_t>(argc), 1));
    for (int i = 0; i < argc; ++i) {
      // The heap block holds no constructed values, so each slot is made a fresh GameValue before
      // it is copied into.
      copies[i] = GameValue{};
      Value_Copy(&copies[i], args[i]);
    }
  }
  // result is handed over as the caller left it, so a routine that does not set it leaves the
  // earlier value in place.
  g_codeState.functions.table[id].routine(*result, self, other, argc, copies);
  for (int i = 0; i < argc; ++i) Value_Free(&copies[i]);
  if (copies != local) MEM_FREE(copies);
  return result;
}

// Setting count and capacity to 0 along with the pointer lets registration start again: the next
// Function_Register grows the table to 500 entries and hands out id 0.
void Function_Free() {
  MEM_FREE(g_codeState.functions.table);
  g_codeState.functions.table = nullptr;
  g_codeState.functions.count = 0;
  g_codeState.functions.capacity = 0;
}

int32_t Function_Count() { return g_codeState.functions.count; }
int32_t Function_Capacity() { return g_codeState.functions.capacity; }

// Accepts built-in ids only; others outside the table give null. The pointer is into the table
// itself and is valid until the table grows or is freed.
FunctionEntry* Function_Entry(int32_t id) {
  if (id < 0 || id >= g_codeState.functions.count) return nullptr;
  return &g_codeState.functions.table[id];
}

TDL_PROCESS_RESET(Tables, 70, Function_Free);
