#include "Runner/ProcessState.h"

#include "Async/Async.h"
#include "Base/IniFile.h"
#include "Base/ProcessReset.h"
#include "Base/Random.h"
#include "Base/Timing.h"
#include "Buffer/Buffer.h"
#include "Code/Code.h"
#include "Code/CodeExec.h"
#include "Code/Console.h"
#include "Code/Constants.h"
#include "Code/Error.h"
#include "Code/EventNames.h"
#include "Code/Function.h"
#include "Code/NativeCode.h"
#include "Code/VM.h"
#include "Code/Value.h"
#include "Extension/External.h"
#include "Font/Font.h"
#include "Function/Function_Date.h"
#include "Function/Function_Game.h"
#include "Function/Function_Interaction.h"
#include "Function/Function_Highscore.h"
#include "Function/Function_Platform.h"
#include "Function/Function_Random.h"
#include "Host/Clipboard.h"
#include "Function/Function_D3D.h"
#include "Graphics/GraphicsRecorder.h"
#include "Graphics/Light.h"
#include "Graphics/Model.h"
#include "Graphics/Primitive3D.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DState.h"
#include "Graphics/Draw.h"
#include "Graphics/Surface.h"
#include "Graphics/TextureTable.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/RenderState.h"
#include "Graphics/Shader.h"
#include "Graphics/VertexFormat.h"
#include "Graphics/Window.h"
#include "Motion/MotionCommands.h"
#include "Motion/MotionGrid.h"
#include "Path/Path.h"
#include "Sprite/Sprite.h"
#include "Host/Dialog.h"
#include "Host/Null/NullWindow.h"
#include "Host/Window.h"
#include "Function/Function_File.h"
#include "IO/InputService.h"
#include "IO/FileLocations.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Option/Options.h"
#include "Physics/Physics.h"
#include "Platform/MemoryManager.h"
#include "Room/Command.h"
#include "Room/Room.h"
#include "Room/RoomDraw.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Room/Transition.h"
#include "Run/FrameLoop.h"
#include "Run/GlobalBuiltins.h"
#include "Run/Instance.h"
#include "Run/InstanceObjects.h"
#include "Run/LoadGame.h"
#include "Network/Network.h"
#include "Runner/CommandLine.h"
#include "Runner/Messages.h"
#include "Runner/Paths.h"
#include "Runner/Runner.h"
#include "Runner/StartUp.h"
#include "Runner/Wiring.h"
#include "Support/DataStructures.h"
#include "Script/Script.h"
#include "Support/PlatformServices.h"
#include "Support/ProcessServices.h"
#include "Services/Services.h"
#include "Sound/Sound_Main.h"
#include "TimeLine/TimeLine.h"
#include "Variable/BuiltinVariables.h"
#include "Variable/Variable.h"
#include "Variable/World.h"

namespace {

// The tables, in the shut-down's order: rooms own instances, instances own
// variable lists whose nodes go back to the variable layer.
void FreeTables() {
  Room_FreeAll();
  Instance_Reset();
  Object_FreeAll();
  Script_Free();
  TimeLine_Clear();
  Code_Constant_Free();
  Function_Free();
  Code_FreeArguments();
  Variable_ResetState();
  LibraryCode_Free();
  Network_Reset();
  Buffer_DeleteAll();
  FileFunctions_Reset();
  Path_Free();
  Sprite_Reset();
  Font_Reset();
  MotionGrid_FreeAll();
  External_Reset();
  Physics_Reset();
  DS_ResetAll();
  // The streaming threads read Ogg sounds out of the container: stop them first.
  Sound_Reset();
  LoadGame_Reset();
  TempDir_Remove();
}

void ResetCode() {
  Error_Reset();
  Error_SetTimeLineNameHook(nullptr);
  Error_SetVMView(nullptr);
  Error_SetGlobalVariablesHook(nullptr, nullptr);
  Error_SetFatalShutdown(nullptr);
  Console_SetLogFile(true, "");
  Console_SetLogFile(false, "");
  Console_SetEcho(true);
  Console_SetCapture(nullptr);
  Console_SetDebugWindowSink(nullptr);
  Console_SetDebuggerSink(nullptr);
}

void ResetWorld() {
  Event_Reset();
  Room_SetLastTileId(0);
  Transition_Reset();
  Run_Init();
  GlobalBuiltins_Reset();
  Options_Reset();
  Activation_Reset();
  MotionCommands_Reset();
  MotionGrid_SetRectangleDrawer(nullptr);
}

void ResetLoader() {
  LoadGame_ResetHooks();
  LoadGame_SetEmbeddedContainer(nullptr, 0);
  for (int step = 0; step < static_cast<int>(PrepareStep::Count); ++step)
    PrepareGame_SetStep(static_cast<PrepareStep>(step), nullptr);
}

void ResetRunner() {
  StartUp_Reset();
  Runner_SetStages(RunnerStages());
  Runner_ResetFlags();
  CommandLine_ResetArea();
  Paths_Reset();
  FileLocations_Reset();
  Highscore_Reset();
  Date_SetClock(nullptr);
  Clipboard_Reset();
  ProcessServices_Reset();
  Wiring_Reset();
  PlatformServices_Reset();
  Async_Reset();
  FunctionPlatform_Reset();
  Messages_SetDialogFilter(nullptr);
  Messages_SetDebugWindowHook(nullptr);
}

// The device goes before the window it was made on.
void ResetGraphics() {
  Surface_Reset();
  Texture_Reset();
  Model_Reset();
  Prim3D_Reset();
  GraphicsRecorder_Reset();
  Light_Reset();
  FunctionD3D_Reset();
  Batcher_Reset();
  Shader_Reset();
  VertexFormat_Reset();
  Draw_Reset();
  Display_Reset();
  GraphicsService_Instance().Release();
  D3DTexture_ResetStateCache();
  D3DState_Clear();
  RenderState_Reset();
  Window_Reset();
  RoomDraw_Reset();
}

void ResetPlatform() {
  HostWindow_SetBackend(nullptr);
  NullWindow_Instance().Clear();
  Dialog_SetBackend(nullptr);
  Dialog_SetCaption("");
  Dialog_SetClipboard(nullptr);
  IniFile_SetIO(IniFileIO());
  IniFile_SetWriteFunction(nullptr);
  Random_SetSeed(0);
  Function_SetRandomizeClock(nullptr);
  MemoryManager::SetOutOfMemoryHandler(nullptr);
  MemoryManager::ResetPeak();
  Input_ResetProcessState();
  FunctionInteraction_Reset();
  FunctionGamepad_Reset();
}

}  // namespace

void Runner_ResetProcessState() {
  // First, so that freeing the tables reaches no service a finished test left
  // installed: every null object, the interfaces between the runner's own
  // modules in their empty forms, and the system clock. Each stage runs what
  // is still listed here, then the resets the modules registered themselves.
  Services_Reset();
  ProcessReset_RunStage(ResetStage::Services);
  FreeTables();
  ProcessReset_RunStage(ResetStage::Tables);
  ResetGraphics();
  ProcessReset_RunStage(ResetStage::Graphics);
  ResetCode();
  ProcessReset_RunStage(ResetStage::Code);
  ResetWorld();
  ProcessReset_RunStage(ResetStage::World);
  ResetLoader();
  ProcessReset_RunStage(ResetStage::Loader);
  ResetRunner();
  ProcessReset_RunStage(ResetStage::Runner);
  ResetPlatform();
  ProcessReset_RunStage(ResetStage::Platform);
}
