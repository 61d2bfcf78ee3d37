// The runner module's process state in one object: the stages the process
// entry runs, what the start-up was told and the notices the wiring shows
// once. Private to Runner/.
#pragma once

#include <cstdint>
#include <vector>

#include "Run/Chunks.h"
#include "Runner/Runner.h"
#include "Runner/StartUp.h"
#include "Services/Services.h"

struct RunnerModuleState {
  RunnerStages stages;  // Runner.cpp

  // Wiring.cpp: each notice is shown once a process.
  struct Wiring {
    bool said_no_title = false;
    bool said_no_handle = false;
  } wiring;

  // StartUp.cpp: what the start-up was told before it runs, and its outcome.
  // Put back by StartUp_Reset (the signal handlers with it).
  struct StartUp {
    std::vector<ServiceRequirement> needs = Services_AllRequired();
    void (*families[static_cast<int>(BuiltinFamily::Count)])() = {};
    bool families_defaulted = false;
    int32_t exit_code = 0;
    CompiledNameRecord* compiled_variables = nullptr;
    CompiledNameRecord* compiled_functions = nullptr;
    int32_t compiled_global_slots = 0;
    bool handlers_installed = false;
  } start_up;
};

RunnerModuleState& Runner_State();
