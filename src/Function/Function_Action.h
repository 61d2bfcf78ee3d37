// The action library: the built-ins behind the drag-and-drop actions of the
// object editor. They act on self, in absolute or relative mode (the flag the
// event runner clears before each event, Code_ArgumentRelative), and keep one
// particle system with sixteen type slots and sixteen emitter slots.
#pragma once

#include <cstdint>
#include <string>

#include "Core/Value.h"

// Sets the particle slots to their registration values, then registers the
// 136 entries in their order.
void InitActionFunctions();

// The particle slots of the action library (-1 empty); slot numbers outside
// 0..15 answer -1.
int32_t Action_ParticleSystem();
int32_t Action_ParticleTypeSlot(int32_t slot);
int32_t Action_EmitterSlot(int32_t slot);

// The text action_draw_variable draws for a value: a string whole, a whole
// real in "%d" form, any other real in "%10.2f" form.
std::string Action_VariableText(const GameValue& v);

// Back to the process's start: system -1, type and emitter slots 0.
void FunctionAction_Reset();
