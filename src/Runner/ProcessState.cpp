#include "Runner/ProcessState.h"

#include "Base/ProcessReset.h"

void Runner_ResetProcessState() {
  // Every module registered its own reset beside its state; they run in the
  // shut-down's order, services first (Base/ProcessReset.h).
  ProcessReset_RunAll();
}
