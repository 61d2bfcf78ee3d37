// The services both executables take from their modules: input, graphics,
// sound and physics. Each executable still declares which of them it needs.
// Both are defined in Wiring.cpp, with every other install.
#pragma once

void Runner_InstallHostServices();
// The physics service and the physics built-in family (part of the above).
void Runner_InstallPhysics();
