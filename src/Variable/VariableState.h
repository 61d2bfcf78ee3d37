// The variable module's process state in one object: the global list and its
// globalvar flags, the compiled code's global holder, the node free list, the
// user variable names and the built-in variable table. Private to Variable/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Variable/VariableInternal.h"

struct VariableModuleState {
  // VariableGlobal.cpp
  struct Globals {
    CVariableList* list = nullptr;
    // One byte per user variable id (id - 100000): declared with globalvar.
    std::vector<uint8_t> declared;
    int32_t slot_count = 0;
    GlobalHolder holder;
  } globals;

  // VariableList.cpp: nodes are never returned to the heap: cleared lists hand
  // them here, linked through all_next, and new nodes come from here first.
  struct Nodes {
    VarNode* free = nullptr;
    int32_t free_count = 0;
    bool uninitialised_are_errors = false;
    // The last epoch a list took (see CVariableList::Epoch); kept through a
    // reset, so that no epoch is ever given twice.
    uint64_t epochs = 1;
  } nodes;

  // VariableNames.cpp: names in the order first met, each a memory-manager
  // block; the map only speeds up the lookup.
  struct Names {
    std::vector<char*> names;
    // Made with the first lookup, so that the state needs no constructor run.
    std::unique_ptr<std::unordered_map<std::string, int32_t>> index;
    IBuiltinVariableTable* builtins = nullptr;  // null: user variables only
  } names;

};

// The one object (defined in VariableGlobal.cpp): constant-initialised, so
// that no static initialiser sees it half-made and no call to it tests a
// guard; never destroyed, as names and nodes outlive every instance the
// process frees at exit.
union VariableStateHolder {
  VariableModuleState state;
  constexpr VariableStateHolder() : state() {}
  ~VariableStateHolder() {}
};
extern VariableStateHolder g_variableState;
inline VariableModuleState& Variable_State() { return g_variableState.state; }
