// The runner's process entry: what main() hands its command line to.
//
// Runner_Main takes the entry steps (the command-line area, the '@' files beside
// the executable, "data.win" beside it, the options), then runs the stages that
// the start-up, loader and frame loop install: init, start-up, ticks while the
// run state is 1 (each followed by the message pump), then the end of the game
// and the shut-down.
#pragma once

// The later stages of the process, installed by the modules that own them.
struct RunnerStages {
  bool (*init)() = nullptr;      // Runner_Init: false ends the process with exit_code's code (0 without)
  int (*start_up)() = nullptr;   // Runner_StartUp: non-zero is the exit code of a failed start
  void (*tick)() = nullptr;      // Run_Tick
  void (*end_game)() = nullptr;  // Run_EndGame
  void (*stop)() = nullptr;      // Runner_Stop
  void (*shutdown)() = nullptr;  // Runner_Shutdown
  int (*exit_code)() = nullptr;  // the code after a normal end (0 when not set)
};
void Runner_SetStages(const RunnerStages& stages);

// Runs the whole program; returns the process exit code: 255 (the -1 of a
// fatal exit) when an aborting run-time error ended the run.
constexpr int kRunnerFatalExitCode = 255;
int Runner_Main(int argc, char** argv);

// The entry steps alone: stores the command line, unflattens the '@' files of
// the executable's folder and records "data.win" beside the executable as the
// game file when it opens. Runner_Main calls it first.
void Runner_EntrySteps(int argc, char** argv);
// Records `path` as the game file when it names a readable file; true then.
bool Runner_RecordDataWin(const char* path);
