// The run state shared by the frame loop, errors and the built-ins that end or
// change rooms.
#pragma once

#include <cstdint>

// Values of the pending room change other than a room index.
enum : int32_t {
  ROOM_CHANGE_NONE = -1,
  ROOM_CHANGE_END_GAME = -100,
  ROOM_CHANGE_RESTART = -200,
  ROOM_CHANGE_LOAD_GAME = -300,
  ROOM_CHANGE_ABORT = -400,
};

struct RunState {
  uint8_t running = 0;             // 1 while the frame loop runs
  uint8_t paused = 0;
  int32_t new_room = ROOM_CHANGE_NONE;  // the pending room change
};
RunState& Run_State();
