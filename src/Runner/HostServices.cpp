/*
 * Connects the process to its input, graphics, sound, physics, sprite, texture-page and debugger
 * implementations in one call, after tuning the heap.
 */
#include "Runner/HostServices.h"

#include "Debug/DebuggerService.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/TextureTable.h"
#include "IO/InputService.h"
#include "Function/Function_Physics.h"
#include "Physics/PhysicsService.h"
#include "Platform/MemoryManager.h"
#include "Runner/StartUp.h"
#include "Services/Graphics.h"
#include "Sound/Sound_Main.h"
#include "Runner/SpriteService.h"

void Runner_InstallHostServices() {
  MemoryManager::TuneHeap();
  Input_InstallService();
  Services_SetGraphics(&GraphicsService_Instance());
  Sound_InstallService();
  Runner_InstallPhysics();
  Services_SetSprites(&SpriteService_Instance());
  Texture_InstallPageCreator();
  Debug_InstallService();
}

// Installs the service and registers InitPhysicsFunctions for the start-up's physics family, so
// both halves come together.
void Runner_InstallPhysics() {
  Physics_Install();
  StartUp_SetFamily(BuiltinFamily::Physics, InitPhysicsFunctions);
}
