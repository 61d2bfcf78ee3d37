// The game family's registration, in the order of its groups: motion, paths
// and motion planning, collisions, instances, activation, rooms and game
// state (with transitions and sleep last).
#include "Function/Function_Game.h"

#include "Base/Flags.h"

namespace {

void RegisterGroup(size_t (*rows_of)(const BuiltinEntry**)) {
  const BuiltinEntry* rows = nullptr;
  const size_t n = rows_of(&rows);
  Builtin_RegisterTable(rows, n);
}

}  // namespace

void InitGameFunctions() {
  RegisterGroup(GameMotionRows);
  RegisterGroup(GamePathRows);
  RegisterGroup(GameCollisionRows);
  RegisterGroup(GameInstanceRows);
  RegisterGroup(GameActivationRows);
  RegisterGroup(GameRoomRows);
}

void InitMiscGameFunctions() {
  RegisterGroup(MiscEventRows);
  // Under Steam the external calls do not exist at all.
  if (!Flags_Process().steam) RegisterGroup(MiscExternalRows);
}
