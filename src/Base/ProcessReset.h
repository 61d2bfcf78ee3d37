// Each module puts back its own process state: its reset is registered once,
// beside the state it clears, and the process reset runs them all. Tests start
// every fixture from a clean process this way; nothing keeps a list by hand.
//
// A reset runs in its stage, in the shut-down's order: services first (so that
// freeing tables reaches no service a finished test left installed), then the
// tables (rooms own instances, instances own variables), the graphics device
// before its window, the code engine, the world, the loader, the runner's own
// settings and the platform last. Within a stage resets run by rising rank;
// two resets of one stage and rank run in registration order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ResetStage : int32_t {
  Services, Tables, Graphics, Code, World, Loader, Runner, Platform
};

// Registers `reset` (a function with no state of its own) once; a second
// registration of the same function is ignored. Returns true so that a
// namespace-scope constant can hold the registration (TDL_PROCESS_RESET).
bool ProcessReset_Register(ResetStage stage, int32_t rank, const char* name, void (*reset)());

// Runs every registered reset in order.
void ProcessReset_RunAll();
// Runs the registered resets of one stage, by rank.
void ProcessReset_RunStage(ResetStage stage);

// "Stage/rank/name" of every registered reset, in the order they run (tests,
// and the log of what a reset covers).
std::vector<std::string> ProcessReset_Names();

#define TDL_PROCESS_RESET_JOIN2(a, b) a##b
#define TDL_PROCESS_RESET_JOIN(a, b) TDL_PROCESS_RESET_JOIN2(a, b)
// At namespace scope in the .cpp that owns the state, naming the reset without
// its namespace (a using-declaration brings one in):
//   TDL_PROCESS_RESET(Graphics, 40, Batcher_Reset);
// The flag stays in the symbol table at every optimisation level (gnu::used),
// named after the reset (kResetRegistered_Batcher_Reset_<n>): the module-state
// check (src/globals-allowed.txt) finds it, and the reset check holds the resets
// a linked program registers against the state objects it holds.
#define TDL_PROCESS_RESET(stage, rank, fn)                                       \
  [[maybe_unused, gnu::used]] static const bool TDL_PROCESS_RESET_JOIN(kResetRegistered_##fn##_, __COUNTER__) = \
      ProcessReset_Register(ResetStage::stage, rank, #fn, fn)
