// The game executable: the runner with the game's container and compiled code.
#include "Code/NativeCode.h"
#include "GameCode.h"
#include "Run/LoadGame.h"
#include "Runner/Runner.h"

int main(int argc, char** argv) {
  NativeCode_SetTable(GameCode_Table());
  LoadGame_SetEmbeddedContainer(GameContainer_Data(), GameContainer_Size());
  return Runner_Main(argc, argv);
}
