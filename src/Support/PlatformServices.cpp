#include "Support/PlatformServices.h"

#include <cstring>
#include <mutex>

#include "Async/Async.h"
#include "Async/AsyncRequest.h"
#include "Async/Dialogs.h"
#include "Base/Console.h"
#include "Function/Function_File.h"
#include "Function/Function_Platform.h"
#include "Host/Clipboard.h"
#include "Host/Dialog.h"
#include "IO/FileLocations.h"
#include "IO/Score.h"
#include "Network/Network.h"
#include "Run/GlobalBuiltins.h"
#include "Runner/StartUp.h"
#include "Services/Platform.h"
#include "Services/Services.h"
#include "Support/Achievement.h"
#include "Support/DataStructures.h"

namespace {

bool g_raised = false;
bool g_paused = false;
int32_t g_callbackQueue = -1;
std::mutex g_callbackLock;  // "comstdlcallbacks"

class RunnerPlatformService : public NullPlatformService {
 public:
  void HighscoreReset() override { Score_Init(); }
  void ProcessJexo() override { PlatformServices_Process(); }
  void ProcessCallbacks() override { PlatformServices_DeliverCallbacks(); }
  bool AskForGameFile(std::string* path) override { return LoadSave_AskForGameFile(path); }
  void PollHttp() override { Async_Poll(); }
  void ProcessNetwork() override { Network_Process(); }
  void DestroyNetwork() override { Network_Shutdown(); }
  EventAsyncRequest* TakeFinishedRequest() override { return AsyncRequest_TakeFinished(); }
  void DeleteMap(int32_t index) override { DS_DestroyMap(index); }
  void SaveAchievementCache() override { PlatformServices_Shutdown(); }
  void SaveHighscoresIfChanged() override { Score_SaveAtEnd(); }
  void CloseBinaryFiles() override {
    FileBin_CloseAll();
    FileText_CloseAll();
    Registry_Flush();
  }
  bool SavePath(const char* name, char* out, int32_t out_size) override {
    std::string path = File_SavePath(name);
    if (path.empty() || out_size <= 0 || path.size() >= static_cast<size_t>(out_size)) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
  }
};

RunnerPlatformService g_service;

}  // namespace

void PlatformServices_Init() {
  Achievement_Reset();
  Achievement_LoadCache();
  Achievement_SetLoggedIn(false);
  InitPlatformFunctions();
}

void PlatformServices_Process() {
  Achievement_Step();
  OS_PauseEventStep();
}

void PlatformServices_Shutdown() { Achievement_SaveCache(); }

void PlatformServices_DeliverCallbacks() {
  std::lock_guard<std::mutex> hold(g_callbackLock);
  // No producer fills the queue on this platform; it stays -1.
}

void OS_RaisePauseEvent() {
  RunnerConsole().Output("OS has raised a pause event\n");
  g_raised = true;
}

void OS_PauseEventStep() {
  if (g_raised) {
    RunnerConsole().Output("Pause event has been registered for this frame\n");
    g_paused = true;
    g_raised = false;
  } else if (g_paused) {
    RunnerConsole().Output("Pause event has been unregistered\n");
    g_paused = false;
  }
}

bool OS_IsPaused() { return g_paused; }

int32_t& PlatformServices_CallbackQueue() { return g_callbackQueue; }

void PlatformServices_Install() {
  // A service installed before (a test's, another module's) is kept.
  if (!Services_Installed(Service::Platform)) Services_SetPlatform(&g_service);
  StartUp_SetFamily(BuiltinFamily::Highscore, Score_LoadAtStart);
  GlobalBuiltins_SetPlatformRegistrar(RegisterPlatformVariables);
  Dialog_SetClipboard(Clipboard_SetTextHook);
  StartUp_SetFamily(BuiltinFamily::Jexo, PlatformServices_Init);
  StartUp_SetFamily(BuiltinFamily::Win8, InitWin8Functions);
  Network_Install();
}

void PlatformServices_Reset() {
  g_raised = g_paused = false;
  g_callbackQueue = -1;
  Achievement_Reset();
}
