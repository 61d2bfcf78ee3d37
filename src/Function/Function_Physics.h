// The physics built-in family: the current world's settings, fixture
// templates and their binding to instances, forces and mass of self's body,
// the values of bound fixtures, the overlap test and joints. Each routine
// converts pixels and degrees into the engine's units and reports misuse as a
// non-fatal run-time error with a fixed text.
#pragma once

#include "Function/BuiltinArgs.h"

// Registers the 48 physics_* built-ins in their fixed order.
void InitPhysicsFunctions();
