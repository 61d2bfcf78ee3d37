/*
 * Keeps the run's transition settings and a table of scripts indexed by kind, held as two parallel
 * arrays, one of function ids and one of names. Transition_Define grows both to the same length;
 * the readers check a kind against the id array alone, so the lengths must stay equal. All of it
 * sits in the room module's state, which Transition_Reset replaces as a whole.
 */
#include "Room/Transition.h"

#include <optional>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/ProcessReset.h"
#include "Core/Function.h"
#include "Room/RoomModuleState.h"

namespace {

constexpr int32_t kBuiltinKinds = 21;
constexpr int32_t kGrowth = 1000;

TransitionState& TransitionTable() { return Room_State().transitions; }

bool InTable(int32_t kind) { return kind >= 0 && kind < Transition_Capacity(); }

}  // namespace

void Transition_Define(int32_t kind, const char* name, int32_t function_id) {
  if (kind <= 0 || kind >= kTransitionKindLimit) return;
  // New slots hold -1 and no name. From an empty table, kind 5 makes 1005 slots, so kinds up to
  // 1004 then fit without growing.
  if (kind >= Transition_Capacity()) {
    size_t capacity = static_cast<size_t>(kind) + kGrowth;
    TransitionTable().function_ids.resize(capacity, -1);
    TransitionTable().names.resize(capacity);
  }
  TransitionTable().function_ids[static_cast<size_t>(kind)] = function_id;
  if (name) {
    TransitionTable().names[static_cast<size_t>(kind)] = std::string(name);
  } else {
    TransitionTable().names[static_cast<size_t>(kind)].reset();
  }
}

bool Transition_DefineByName(int32_t kind, const char* script_name) {
  int32_t id = -1;
  if (!Function_Find(script_name, &id)) return false;
  Transition_Define(kind, script_name, id);
  return true;
}

bool TransFunctionExists(int32_t kind) {
  if (kind >= 1 && kind <= kBuiltinKinds) return true;
  RunnerConsole().Output("TransFunctionExists()\n");
  return false;
}

void Transition_SetSteps(int32_t steps) { TransitionTable().steps = steps > 0 ? steps : 1; }

int32_t Transition_GetSteps() { return TransitionTable().steps; }

int32_t& Transition_Kind() { return TransitionTable().kind; }

int32_t Transition_Capacity() { return static_cast<int32_t>(TransitionTable().function_ids.size()); }

int32_t Transition_FunctionId(int32_t kind) {
  return InTable(kind) ? TransitionTable().function_ids[static_cast<size_t>(kind)] : -1;
}

const char* Transition_Name(int32_t kind) {
  if (!InTable(kind)) return nullptr;
  // The pointer returned below reaches into the table: redefining the kind, growing the table or a
  // reset can end its life.
  const auto& n = TransitionTable().names[static_cast<size_t>(kind)];
  return n ? n->c_str() : nullptr;
}

void Transition_Reset() { TransitionTable() = TransitionState{}; }

TDL_PROCESS_RESET(World, 30, Transition_Reset);
