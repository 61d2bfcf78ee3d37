// Shared between the variable layer's own source files; not for other modules.
#pragma once

#include "Variable/Variable.h"

// What a read of an unset variable gives: real 0 and true, or the marker value
// and false under the uninitialised-variables option.
bool Variable_MissValue(GameValue* out);

// Start-state resets of the layer's own tables, run by Variable_ResetState.
void Code_Variable_ResetNames();
void Variable_ResetNodes();
