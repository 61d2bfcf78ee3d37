/*
 * Keeps the room module's state in one object, built on the first call.
 */
#include "Room/RoomModuleState.h"

RoomModuleState& Room_State() {
  static RoomModuleState state;
  return state;
}
