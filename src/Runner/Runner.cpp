#include "Runner/Runner.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/Error.h"
#include "Base/Leaving.h"
#include "Base/ProcessReset.h"
#include "Function/Function_File.h"
#include "Run/LoadGame.h"
#include "Run/RunValues.h"
#include "Runner/CommandLine.h"
#include "Runner/MessagePump.h"
#include "Base/Paths.h"
#include "Runner/RunnerState.h"
#include "Runner/StartUp.h"
#include "Runner/Unflatten.h"
#include "Runner/Wiring.h"
#include "Support/OutOfMemory.h"

namespace {

RunnerStages& Stages() { return Runner_State().stages; }

int RunStages() {
  if (!Stages().init()) return Stages().exit_code ? Stages().exit_code() : 0;
  if (Stages().start_up) {
    int rc = Stages().start_up();
    if (rc != 0) return rc;
  }
  while (Run_Flags().running == 1) {
    if (Stages().tick) Stages().tick();
    ProcessMessages();
  }
  if (Stages().end_game) Stages().end_game();
  if (Stages().stop) Stages().stop();
  PostQuit();
  if (Stages().shutdown) Stages().shutdown();
  const int rc = Stages().exit_code ? Stages().exit_code() : 0;
  // A run an aborting error ended is a failed run, as a fatal exit is.
  return rc == 0 && Error_State().ended ? kRunnerFatalExitCode : rc;
}

}  // namespace

RunnerModuleState& Runner_State() {
  static RunnerModuleState state;
  return state;
}

namespace {

// The stages back to none (the start-up installs its own) and the wiring's
// notices to be shown again.
void Runner_ResetState() { Runner_State() = RunnerModuleState(); }

}  // namespace

TDL_PROCESS_RESET(Runner, 20, Runner_ResetState);

void Runner_SetStages(const RunnerStages& stages) { Stages() = stages; }

bool Runner_RecordDataWin(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  struct stat st;
  bool regular = fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode);
  std::fclose(f);
  if (regular) Runner_SetGameFile(path);
  return regular;
}

void Runner_EntrySteps(int argc, char** argv) {
  CommandLine_Store(CommandLine_Join(argc, argv).c_str());
  Support_SetParameters(argc, argv);
  std::string folder = Paths_ExecutableFolder();
  File_UnflattenFolder(folder);
  Runner_RecordDataWin((folder + "data.win").c_str());
}

int Runner_Main(int argc, char** argv) {
  Wiring_InstallProcess();
  std::vector<std::string> tokens;
  for (int i = 0; i < argc; ++i) tokens.emplace_back(argv[i] ? argv[i] : "");
  // Asking for help does nothing else: no log, no window, no sound.
  if (CommandLine_AsksForHelp(tokens)) {
    std::fputs(CommandLine_Usage(tokens.empty() ? "runner" : tokens[0]).c_str(), stdout);
    return 0;
  }
  Memory_Init();
  Runner_EntrySteps(argc, argv);
  Runner_ParseArguments(tokens);
  // Unless a test installed stages of its own, the runner's start-up runs.
  if (!Stages().init) StartUp_InstallStages();
  const int rc = RunStages();
  // Before the statics' destructors: a worker still using them (the shader
  // warm-up, whose compiler made its own statics after any exit handler of
  // ours) is joined here, not at exit.
  Leaving_RunSteps();
  return rc;
}
