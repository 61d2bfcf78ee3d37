// The run module's one state object, and its resets.
#include "Run/RunValues.h"

#include "Base/ProcessReset.h"
#include "Run/LoadGame.h"
#include "Run/RunModuleState.h"

RunModuleState& Run_State() {
  static RunModuleState state;
  return state;
}

RunFlags& Run_Flags() { return Run_State().flags; }
RunValues& Run_Values() { return Run_State().values; }
FrameTiming& Run_Timing() { return Run_State().timing; }

namespace {

// The instances go right after the rooms that hold them, before their objects.
void Run_ResetInstances() { Instance_Reset(); }

// The loaded game goes after the sound that streams out of its container.
void Run_ResetGameData() { LoadGame_Reset(); }

// What the start-up installed: the chunk readers and hooks, the embedded
// container and the preparation steps. The run values and timing are put back
// by the frame loop's Run_Init, the object table by the services' reset.
void Run_ResetLoader() {
  LoadGame_ResetHooks();
  RunModuleState& s = Run_State();
  s.load = RunModuleState::Load();
  for (auto*& step : s.prepare_steps) step = nullptr;
}

}  // namespace

TDL_PROCESS_RESET(Tables, 20, Run_ResetInstances);
TDL_PROCESS_RESET(Tables, 220, Run_ResetGameData);
TDL_PROCESS_RESET(Loader, 10, Run_ResetLoader);
