#include "FuzzReset.h"

#include "Buffer/Buffer.h"
#include "Code/Code.h"
#include "Code/Console.h"
#include "Code/Constants.h"
#include "Code/Error.h"
#include "Code/Function.h"
#include "Code/Value.h"
#include "Object/Object.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Run/FrameLoop.h"
#include "Run/Instance.h"
#include "Run/LoadGame.h"
#include "Runner/CommandLine.h"
#include "Runner/StartUp.h"
#include "Script/Script.h"
#include "TimeLine/TimeLine.h"
#include "Variable/BuiltinVariables.h"
#include "Variable/Variable.h"

void Fuzz_Init() {
  Console_SetEcho(false);
  Runner_InstallModules();
  CRC32_Init();
}

void Fuzz_StartInput() {
  LoadGame_Reset();
  Runner_ResetFlags();
  Error_Reset();
  Error_State().dialog_enabled = false;
  Code_Constant_Init();
  Run_Init();
  Variable_BuiltIn_Init();
}

void Fuzz_EndInput() {
  // The shut-down's order: constants and functions before the rooms, the
  // instances before their objects, the variables last.
  Code_Constant_Free();
  Function_Free();
  Code_FreeArguments();
  Room_FreeAll();
  Instance_DestroyAll();
  Run_FreeCarryList();
  Object_FreeAll();  // with the per-event lists
  TimeLine_Clear();
  Script_Free();
  Variable_Free();
  Variable_GlobalHolder_Free();
  Variable_SetSlotCount(0);
  LibraryCode_Free();
  Buffer_DeleteAll();
  LoadGame_Reset();
  Error_Reset();
}
