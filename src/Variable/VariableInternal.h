// Shared between the variable layer's own source files; not for other modules.
#pragma once

#include "Variable/Variable.h"


// Start-state resets of the layer's own tables, run by Variable_ResetState.
void Code_Variable_ResetNames();
void Variable_ResetNodes();
