// The game executable: the runner with the game's container and compiled code.
#include "Core/NativeCode.h"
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
  Runner_InstallHostServices();
  Runner_DeclareExecutableServices();
  return Runner_Main(argc, argv);
}
