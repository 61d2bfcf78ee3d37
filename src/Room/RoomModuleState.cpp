#include "Room/RoomModuleState.h"

RoomModuleState& RoomModule_State() {
  static RoomModuleState state;
  return state;
}
