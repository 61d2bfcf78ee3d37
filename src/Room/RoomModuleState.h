// The room module's process state, gathered per source; the process reset
// puts each part back in its stage (the resets registered beside them, in the
// shut-down's order: the rooms with the tables, the drawing with the graphics,
// the rest with the world).
// Private to Room/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Room/RoomDraw.h"

class CRoom;
struct Instance;

// RoomTable.cpp: the templates by room number (null: no room), their names,
// the room order and the last tile id given out.
struct RoomTableState {
  std::vector<CRoom*> rooms;
  std::vector<std::string> names;
  std::vector<int32_t> order;
  int32_t last_tile_id = 0;
};

// RoomLive.cpp: the live copies by room number, the current room and the
// instances carried to the next room.
struct RoomLiveState {
  std::vector<CRoom*> live;
  CRoom* current = nullptr;
  int32_t current_index = -1;
  std::vector<Instance*> carry;
};

// Transition.cpp: the defined transition kinds, the steps and the pending kind.
struct TransitionState {
  std::vector<int32_t> function_ids;
  std::vector<std::optional<std::string>> names;
  int32_t steps = 1;
  int32_t kind = 0;
};

// RoomDraw.cpp: the particle hooks, the cursor image, the view port's scale,
// whether a view's surface is pushed, the GUI layer's size.
struct RoomDrawState {
  RoomParticleHooks particles;
  int32_t cursor_image = 0;
  float port_scale_x = 1.0f, port_scale_y = 1.0f;
  bool view_target_pushed = false;
  int32_t gui_width = -1, gui_height = -1;
};

// Command.cpp: the text Command_TextWithNumber last made (valid until its next call).
struct CommandState {
  char message[1024] = {};
};

// FrameLoop.cpp: the action libraries' texts, whether a game runs, the exit
// code of a failed start.
struct FrameLoopState {
  std::vector<std::string> library_texts;
  bool game_running = false;
  int32_t start_failure = 0;
};

// GlobalBuiltins.cpp: the platform variables' registrar and working_directory.
struct GlobalBuiltinsState {
  void (*platform_registrar)() = nullptr;
  std::string working_directory;
  bool working_directory_set = false;
};

// SaveGame.cpp: the queued load (a buffer index: a script may delete the
// buffer before the next frame), the buffer of a file load, the last load request.
struct SaveGameState {
  int32_t queued = -1;
  int32_t file_buffer = -1;
  std::string last_request;
};

struct RoomModuleState {
  RoomTableState table;
  RoomLiveState live;
  TransitionState transitions;
  RoomDrawState draw;
  CommandState command;
  FrameLoopState frame_loop;
  GlobalBuiltinsState builtins;
  SaveGameState save_game;
};

RoomModuleState& Room_State();
