#include "Runner/Runner.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Function/Function_File.h"
#include "Run/LoadGame.h"
#include "Run/RunState.h"
#include "Runner/CommandLine.h"
#include "Runner/Messages.h"
#include "Base/Paths.h"
#include "Runner/StartUp.h"
#include "Runner/Unflatten.h"
#include "Support/OutOfMemory.h"

namespace {

RunnerStages g_stages;

int RunStages() {
  if (!g_stages.init()) return g_stages.exit_code ? g_stages.exit_code() : 0;
  if (g_stages.start_up) {
    int rc = g_stages.start_up();
    if (rc != 0) return rc;
  }
  while (Run_State().running == 1) {
    if (g_stages.tick) g_stages.tick();
    ProcessMessages();
  }
  if (g_stages.end_game) g_stages.end_game();
  if (g_stages.stop) g_stages.stop();
  PostQuit();
  if (g_stages.shutdown) g_stages.shutdown();
  return g_stages.exit_code ? g_stages.exit_code() : 0;
}

}  // namespace

void Runner_SetStages(const RunnerStages& stages) { g_stages = stages; }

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
  if (!g_stages.init) StartUp_InstallStages();
  return RunStages();
}
