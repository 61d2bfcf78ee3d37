// The ground's state: one object, a part per source. Private to Base/. Each
// part is put back by the reset its source registers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/Error.h"
#include "Base/Flags.h"
#include "Base/IniFile.h"
#include "Base/Leaving.h"
#include "Base/Messages.h"
#include "Base/Random.h"
#include "Base/Timing.h"
#include "Base/WholeFile.h"

struct ConsoleState {
  std::string runner_log_file;
  std::string output_log_file;
  bool echo = true;
  std::string* capture = nullptr;
  ConsoleSink debug_window_sink = nullptr;
  ConsoleSink debugger_sink = nullptr;
};

struct ErrorReporterState {
  ErrorState state;
  // Set while an error is being reported: errors raised by the reporting itself
  // (hooks, dumps, the dialog) are not reported again.
  bool reporting = false;
  ErrorFatalShutdown fatal_shutdown = nullptr;
  bool leaving = false;  // the fatal exit's shut-down step has started
  ErrorHost host;        // wiring, kept across resets
  std::vector<LeaveStep> leave_steps;  // wiring, kept across resets
  bool leave_steps_at_exit = false;    // the exit's handler is in
  // The identical reports in a row so far and their text: an error inside a
  // loop comes on every pass, and past the first few only counts are logged.
  std::string repeated;
  int64_t repeats = 0;
};

struct FlagsState {
  RunnerFlags flags;
  bool game_file_known = false;
  std::string game_file;
};

struct PathsState {
  bool program_dir_built = false;
  std::string program_dir;
  bool save_dir_built = false;
  std::string save_dir;
  // The save area's real place (links resolved), once it exists: the link
  // checks of every file inside it measure against it.
  std::string save_dir_real;
  bool exe_path_built = false;
  std::string exe_path;
  bool identity_known = false;
  std::string game_name;
  bool roaming = false;
  std::string temp_dir;
};

struct TimingState {
  IClock* clock = nullptr;  // null: the system clock
  int64_t origin = 0;
  std::vector<void (*)()> idle_work;
};

struct RandomState {
  uint32_t words[kRandomStateWords] = {};
  int32_t index = 0;
  int32_t seed = 0;
};

// Each word comes from the previous 15-bit value, not from a full 32-bit state.
// Unsigned arithmetic gives the signed 32-bit wrap-around without overflow; the
// shift and mask keep bits 16..30, the same for an arithmetic or logical shift.
constexpr RandomState Random_SeededState(int32_t seed) {
  RandomState s{};
  uint32_t x = static_cast<uint32_t>(seed);
  for (int i = 0; i < kRandomStateWords; ++i) {
    x = ((x * 214013u + 2531011u) >> 16) & 0x7fffu;
    s.words[i] = x;
  }
  s.index = 0;
  s.seed = seed;
  return s;
}

struct FilesState {
  IniFileIO ini_io;                     // how ini files are read and written
  WholeFileWriteFn write = nullptr;     // the whole-file writer's write, when replaced
};

struct BaseState {
  ConsoleState console;
  ErrorReporterState error;
  MessagePump pump;  // wiring, kept across resets
  FlagsState flags;
  PathsState paths;
  TimingState timing;
  RandomState random = Random_SeededState(0);
  FilesState files;
};

// Built on first use, so that installations made while the program starts
// find it (a constant-initialised object would do only under g++); inline,
// so that each accessor tests the guard without a further call.
inline BaseState& Base_State() {
  static BaseState state;
  return state;
}
