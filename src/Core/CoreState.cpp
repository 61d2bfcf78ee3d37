#include "Core/CoreState.h"

#include "Base/ProcessReset.h"

// g++ proves the state constant-initialised, so no static initialiser can see
// it half-made. clang's constant evaluator refuses libstdc++'s std::string in
// it: the fuzz build (clang) initialises it dynamically, before main.
#if defined(__clang__)
CoreState g_coreState;
#else
constinit CoreState g_coreState;
#endif

void Core_ResetState() {
  for (CodeResourceFind& find : g_coreState.constants.resource_finders) find = nullptr;
  g_coreState.objects.argument_count = 0;
  g_coreState.objects.cells_at = &g_coreState.objects.cells;
  g_coreState.objects.count_at = &g_coreState.objects.argument_count;
  g_coreState.objects.argument_relative = false;
  g_coreState.events.object_name = nullptr;
  g_coreState.native = NativeCodeTable();
  g_coreState.array_index_error = ArrayIndexErrorRecord();
  g_coreState.epsilon = kMathStartEpsilon;
  g_coreState.text_bytes_measured = 0;
  g_coreState.events = CoreState::Events{};
}

namespace {

// The error report's part goes first, as the ground's own reset does.
void CoreErrors_Reset() { g_coreState.errors = CoreState::Errors{}; }

}  // namespace

TDL_PROCESS_RESET(Code, 10, CoreErrors_Reset);
TDL_PROCESS_RESET(Code, 120, Core_ResetState);
