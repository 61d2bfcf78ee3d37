#include "Runner/ProcessState.h"

#include "Async/Async.h"
#include "Base/IniFile.h"
#include "Base/ProcessReset.h"
#include "Base/Random.h"
#include "Base/Timing.h"
#include "Buffer/Buffer.h"
#include "Code/Code.h"
#include "Code/CodeExec.h"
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
#include "Function/Function_File.h"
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
#include "Run/Instance.h"
#include "Run/InstanceObjects.h"
#include "Run/LoadGame.h"
#include "Runner/Runner.h"
#include "Runner/StartUp.h"
#include "Runner/Wiring.h"
#include "Support/DataStructures.h"
#include "Script/Script.h"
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
  Code_Constant_Free();
  Function_Free();
  Code_FreeArguments();
}

void ResetRunner() { StartUp_Reset(); }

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
  ProcessReset_RunStage(ResetStage::Graphics);
  ProcessReset_RunStage(ResetStage::Code);
  ProcessReset_RunStage(ResetStage::World);
  ProcessReset_RunStage(ResetStage::Loader);
  ResetRunner();
  ProcessReset_RunStage(ResetStage::Runner);
  ProcessReset_RunStage(ResetStage::Platform);
}
