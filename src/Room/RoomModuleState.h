// The room module's process state, gathered per source; the process reset
// puts each part back in its stage (the resets registered beside them).
// Private to Room/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

struct RoomModuleState {
  FrameLoopState frame_loop;
  GlobalBuiltinsState builtins;
};

RoomModuleState& RoomModule_State();
