// The runner module's process state in one object: the stages the process
// entry runs and the notices the wiring shows once. Private to Runner/.
#pragma once

#include "Runner/Runner.h"

struct RunnerModuleState {
  RunnerStages stages;  // Runner.cpp

  // Wiring.cpp: each notice is shown once a process.
  struct Wiring {
    bool said_no_title = false;
    bool said_no_handle = false;
  } wiring;
};

RunnerModuleState& Runner_ModuleState();
