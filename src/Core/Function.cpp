#include "Core/Function.h"

#include <cstring>
#include <string>
#include <vector>

#include "Base/ProcessReset.h"
#include "Core/CoreState.h"
#include "Core/ScriptError.h"
#include "Platform/MemoryManager.h"

FunctionTable g_functionTableState;

namespace {

class NoScripts final : public IScriptLookup {
 public:
  // Leaves the output untouched, which is fine because Function_Find reads it only after true.
  bool Find(const char*, int32_t*) override { return false; }
};
NoScripts g_noScripts;

IExtensionFunctions* Extensions();

// Rows added each time the table is full, so the first registration makes room for 500.
constexpr int32_t kTableStep = 500;

}  // namespace

void Function_SetScriptLookup(IScriptLookup* lookup) { g_coreState.functions.scripts = lookup; }
void Function_SetExtensions(IExtensionFunctions* extensions) { g_coreState.functions.extensions = extensions; }

bool NoExtensions::FindExtensionFunction(const char*, int32_t*) { return false; }
// The same value Function_ArgCount gives for an id outside the built-in table.
int32_t NoExtensions::ExtensionArgumentCount(int32_t) { return -100; }
bool NoExtensions::CallExtension(int32_t id, Instance*, Instance*, int32_t, const GameValue*, GameValue* result) {
  // The result is set even on failure, so the caller has a real 0 to read. The text stored next is
  // what Function_CallBuiltin reports when it sees false.
  Value_SetReal(result, 0.0);
  Code_SetLastError(("No extension function has the id " + std::to_string(id)).c_str());
  return false;
}

namespace {
IExtensionFunctions* Extensions() {
  IExtensionFunctions* extensions = g_coreState.functions.extensions;
  return extensions != nullptr ? extensions : &g_coreState.functions.no_extensions;
}
}  // namespace

namespace {
// The process reset: no script lookup.
void FunctionLookup_Reset() {
  Function_SetScriptLookup(nullptr);
  Function_SetExtensions(nullptr);
}
}  // namespace
TDL_PROCESS_RESET(Services, 120, FunctionLookup_Reset);

void Function_Register(const char* name, BuiltinRoutine routine, int32_t argument_count,
                       BuiltinReach reach) {
  // Growing may move the rows, so a pointer to an entry must not be kept across a registration.
  if (g_functionTableState.count >= g_functionTableState.capacity) {
    g_functionTableState.capacity += kTableStep;
    void* holder = g_functionTableState.rows;
    MemoryManager::GrowPointer(&holder, sizeof(FunctionEntry) * static_cast<size_t>(g_functionTableState.capacity),
                               __FILE__, __LINE__);
    g_functionTableState.rows = static_cast<FunctionEntry*>(holder);
  }
  FunctionEntry& e = g_functionTableState.rows[g_functionTableState.count++];
  // Clearing first and copying at most size minus one bytes keeps the name terminated. A longer
  // name is cut, and a null name leaves it empty.
  std::memset(e.name, 0, sizeof e.name);
  if (name) std::strncpy(e.name, name, sizeof e.name - 1);
  e.routine = routine;
  e.argument_count = argument_count;
  e.calls = -1;
  e.reach = reach;
}

// The search order decides clashes: a script hides an extension function of the same name, and
// both hide a built-in. Among built-ins with equal names the earliest registered wins.
bool Function_Find(const char* name, int32_t* out_id) {
  *out_id = -1;
  if (!name || !*name) return false;
  int32_t found;
  IScriptLookup* scripts = g_coreState.functions.scripts;
  if ((scripts != nullptr ? scripts : &g_noScripts)->Find(name, &found)) {
    *out_id = kScriptIdBase + found;
    return true;
  }
  if (Extensions()->FindExtensionFunction(name, &found)) {
    *out_id = kExtensionIdBase + found;
    return true;
  }
  for (int32_t i = 0; i < g_functionTableState.count; ++i) {
    if (std::strcmp(g_functionTableState.rows[i].name, name) == 0) {
      *out_id = i;
      return true;
    }
  }
  return false;
}

int32_t Function_ArgCount(int32_t id) {
  // The highest range is tested first, since an extension id also passes the script test below.
  if (id >= kExtensionIdBase) {
    return Extensions()->ExtensionArgumentCount(id - kExtensionIdBase);
  }
  if (id >= kScriptIdBase) return -1;
  if (id < 0 || id >= g_functionTableState.count) return -100;
  return g_functionTableState.rows[id].argument_count;
}

GameValue* Function_CallBuiltin(int32_t id, Instance* self, Instance* other, GameValue* result,
                                int argc, GameValue** args) {
  if (id >= kExtensionIdBase) {
    // The interface takes one contiguous array, while the arguments arrive as separate pointers,
    // so they are copied together. A negative count is treated as none.
    std::vector<GameValue> values(static_cast<size_t>(argc > 0 ? argc : 0));
    for (size_t i = 0; i < values.size(); ++i) Value_Copy(&values[i], args[i]);
    if (!Extensions()->CallExtension(id - kExtensionIdBase, self, other, static_cast<int32_t>(values.size()),
                                           values.data(), result))
      Error_ReportRuntime(Code_LastErrorText(), false);
    for (GameValue& v : values) Value_Free(&v);
    return result;
  }
  // Ids come resolved from the loaders; one outside the table would read past it.
  if (id < 0 || id >= g_functionTableState.count || !g_functionTableState.rows[id].routine) return result;
  // The routine gets copies, so it may change its arguments freely. Calls with
  // up to 16 arguments (every drawing routine's) keep the copies on the stack.
  GameValue local[16];
  GameValue* copies = nullptr;
  if (argc > 0) {
    copies = argc <= 16 ? local
                       : static_cast<GameValue*>(MEM_ALLOC(sizeof(GameValue) * static_cast<size_t>(argc), 1));
    for (int i = 0; i < argc; ++i) {
      // Heap memory arrives without constructed values, so each cell is made an empty value before
      // it is copied into.
      copies[i] = GameValue{};
      Value_Copy(&copies[i], args[i]);
    }
  }
  g_functionTableState.rows[id].routine(*result, self, other, argc, copies);
  // The copies end with the call, so a routine that wants to keep an argument must make its own
  // copy.
  for (int i = 0; i < argc; ++i) Value_Free(&copies[i]);
  if (copies != local) MEM_FREE(copies);
  return result;
}

// Count and capacity go to zero with the pointer, so the next registration allocates afresh.
// Built-in ids obtained earlier no longer name a row.
void Function_Free() {
  MEM_FREE(g_functionTableState.rows);
  g_functionTableState.rows = nullptr;
  g_functionTableState.count = 0;
  g_functionTableState.capacity = 0;
}

int32_t Function_Count() { return g_functionTableState.count; }
int32_t Function_Capacity() { return g_functionTableState.capacity; }


TDL_PROCESS_RESET(Tables, 70, Function_Free);
