// Steps every way out of the process runs, the quick ones that skip the
// exit's handlers (_exit after a fatal error, a close while code loops, a lost
// display) included: what the run made for itself and must not leave behind.
// Installed by the wiring, kept across resets; a step added twice runs once.
#pragma once

using LeaveStep = void (*)();
void Leaving_AddStep(LeaveStep step);
void Leaving_RunSteps();
