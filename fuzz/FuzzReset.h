// What every fuzz target shares: a quiet runner with its modules installed, and
// the global tables made fresh before each input and freed after it, so that
// one input never sees another's state and a leak report points at the input
// that caused it.
#pragma once

// Once per process: no echo, the modules installed.
void Fuzz_Init();
// Before each input: no dialogs; constants, run state and built-in variable
// names as a fresh start-up leaves them.
void Fuzz_StartInput();
// After each input: the whole process reset (every table freed), then the
// modules installed again.
void Fuzz_EndInput();
