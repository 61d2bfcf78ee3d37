// Room transitions: the kind chosen for the next room change, the step count
// and the table of transitions defined by script. Nothing draws them: the kind
// always reads back 0.
#pragma once

#include <cstdint>

// Kinds from 1 up to (not including) this can be defined.
constexpr int32_t kTransitionKindLimit = 1000000;

// Stores the drawing script of `kind`; nothing for kinds outside 1..999999.
// The table grows to kind + 1000 entries when the kind does not fit.
void Transition_Define(int32_t kind, const char* name, int32_t function_id);
// Looks the script up by name and defines the kind with it; false when not found.
bool Transition_DefineByName(int32_t kind, const char* script_name);
// True for the built-in kinds 1..21; any other kind logs "TransFunctionExists()".
bool TransFunctionExists(int32_t kind);

void Transition_SetSteps(int32_t steps);  // at least 1
int32_t Transition_GetSteps();

// transition_kind, a run global saved with the game.
int32_t& Transition_Kind();

// The table, for the game save and the tests.
int32_t Transition_Capacity();
int32_t Transition_FunctionId(int32_t kind);  // -1 for none or out of range
const char* Transition_Name(int32_t kind);    // null for none or out of range
// Empties the table and resets the step count and kind (game restart, tests).
void Transition_Reset();
