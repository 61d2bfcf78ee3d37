// The resource family's registration (sprite and background groups).
#pragma once

void InitResourceFunctions();
// Installs InitResourceFunctions as the resource family's registration.
void FunctionResource_Install();
