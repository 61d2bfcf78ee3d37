// An instance: one live copy of a game object in the current room.
//
// A plain record made with new and deleted with delete, with no virtual
// operations. Its fields keep the order of the record; this first version holds
// the fields the variable layer reads, and the instance module fills in the rest
// around them (image, motion, bounding box, alarms, path, time line, room links).
#pragma once

#include <cstdint>

#include "Code/Value.h"

class CVariableList;

struct Instance {
  GameValue* slots = nullptr;  // the slot array when the game carries compiled code, else null
  uint8_t marked = 0;          // marked for deletion; removed by the room after the phase
  uint8_t deactivated = 0;     // in the room's deactivated list; receives no events
  int32_t id = 0;              // 100000 and up
  int32_t object_index = 0;
  CVariableList* vars = nullptr;  // the variables when the game carries no compiled code, else null

  // Neither marked for destruction nor deactivated.
  bool IsLive() const { return !marked && !deactivated; }
};
