// The built-in functions' one state object, and its resets: one per stage its
// parts are put back in.
#include "Function/FunctionState.h"

#include "Base/ProcessReset.h"
#include "Function/Function_Action.h"
#include "Function/Function_D3D.h"
#include "Function/Function_File.h"
#include "Function/Function_Interaction.h"
#include "Function/Function_Platform.h"

FunctionModuleState& Function_State() {
  static FunctionModuleState state;
  return state;
}

namespace {

// Open files dropped (what was written and not closed is lost), the file
// search and parameters cleared, ended programs reaped, the ini file closed.
void Function_ResetFiles() { FileFunctions_Reset(); }

void Function_ResetFrustum() { FunctionD3D_Reset(); }

// The activation region and the action library's particle slots.
void Function_ResetActivation() {
  Activation_Reset();
  FunctionAction_Reset();
}

// The highscore table's settings, the date clock, the GUI size
// and the started programs.
void Function_ResetRunnerParts() {
  Highscore_Reset();
  Date_SetClock(nullptr);
  FunctionPlatform_Reset();
}

// The randomize clock, the dialog and keyboard settings and the gamepad notice.
void Function_ResetInteraction() {
  Function_SetRandomizeClock(nullptr);
  FunctionInteraction_Reset();
  FunctionGamepad_Reset();
}

}  // namespace

TDL_PROCESS_RESET(Tables, 130, Function_ResetFiles);
TDL_PROCESS_RESET(Graphics, 70, Function_ResetFrustum);
TDL_PROCESS_RESET(World, 70, Function_ResetActivation);
TDL_PROCESS_RESET(Runner, 70, Function_ResetRunnerParts);
TDL_PROCESS_RESET(Platform, 90, Function_ResetInteraction);
