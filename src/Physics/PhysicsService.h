// The physics module's entry points: the physics service of the runner's core
// (rooms' worlds, instance bodies, the phy_* built-in variables) and the
// physics built-in family.
#pragma once

#include "Services/Physics.h"

// Installs the physics service (the runner registers the physics built-in family).
void Physics_Install();
IPhysicsService& Physics_Service();
// Every process-wide physics table back to its start: templates, joints, the
// assertion report and the drawing sink.
void Physics_Reset();
