// The game executable: the runner with the game's container and compiled code.
#include "Code/NativeCode.h"
#include "code/GameRuntime.h"
#include "GameCode.h"
#include "Run/LoadGame.h"
#include "Runner/HostServices.h"
#include "Runner/Runner.h"
#include "Runner/StartUp.h"

int main(int argc, char** argv) {
  NativeCode_SetTable(GameCode_Table());
  GameCode_Install();
  LoadGame_SetEmbeddedContainer(GameContainer_Data(), GameContainer_Size());
  // The game's code is compiled in, so it never needs the code engine; the
  // other subsystems' modules do not exist yet and become required as they land.
  Runner_InstallHostServices();
  Runner_DeclareServices({
      {Service::World, ServiceNeed::Required},
      {Service::Graphics, ServiceNeed::Required},
      {Service::Sprites, ServiceNeed::NotBuiltYet},
      {Service::Sound, ServiceNeed::Required},
      {Service::Input, ServiceNeed::Required},
      {Service::Platform, ServiceNeed::NotBuiltYet},
      {Service::Debugger, ServiceNeed::NotBuiltYet},
      {Service::Physics, ServiceNeed::Required},
      {Service::CodeEngine, ServiceNeed::Optional},
  });
  return Runner_Main(argc, argv);
}
