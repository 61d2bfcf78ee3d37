#include "FuzzReset.h"

#include "Base/Console.h"
#include "Core/Constants.h"
#include "Core/ScriptError.h"
#include "Core/Value.h"
#include "Room/FrameLoop.h"
#include "Runner/ProcessState.h"
#include "Runner/StartUp.h"
#include "Run/BuiltinVariables.h"

void Fuzz_Init() {
  Console_SetEcho(false);
  Runner_InstallModules();
  CRC32_Init();
}

void Fuzz_StartInput() {
  Error_State().dialog_enabled = false;
  Code_Constant_Init();
  Run_Init();
  Variable_BuiltIn_Init();
}

void Fuzz_EndInput() {
  // The reset also takes the modules out: put them back for the next input.
  Runner_ResetProcessState();
  Fuzz_Init();
}
