// The process's out-of-memory handler and the memory start-up of the platform layer.
//
// When the heap cannot satisfy a request (through new or the memory manager) the
// user is told "Out of Memory!" in a box titled "Fatal Memory Error" and the
// process ends with exit code -1.
#pragma once

// Installs the handler for new and for the memory manager. Idempotent; Runner_Main
// calls it first thing.
void OutOfMemory_Install();
[[noreturn]] void OutOfMemory_Handler();

// Installs the handler, then starts the memory manager; returns 0.
int Memory_Init();
int Memory_Shutdown();
