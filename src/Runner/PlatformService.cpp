/*
 * Forwards the core's platform calls to the modules that do the work: scores, Steam, extensions,
 * saved games, HTTP, network and files. The service object holds no data, so the order of calls
 * matters only to the modules behind it. Runner_InstallPlatformService puts it in place together
 * with two hooks.
 */
#include "Runner/PlatformService.h"

#include <cstring>
#include <string>

#include "Async/Async.h"
#include "Async/AsyncRequest.h"
#include "Async/Dialogs.h"
#include "Extension/Extension.h"
#include "Function/Function_File.h"
#include "Function/Function_Platform.h"
#include "Host/Clipboard.h"
#include "Host/Dialog.h"
#include "File/FileLocations.h"
#include "IO/Score.h"
#include "Network/Network.h"
#include "Room/GlobalBuiltins.h"
#include "Room/SaveGame.h"
#include "Services/Platform.h"
#include "Services/Services.h"
#include "Steam/Steam.h"
#include "Support/DataStructures.h"
#include "Support/PlatformServices.h"

namespace {

// Methods not overridden here keep the behaviour of NullPlatformService.
class RunnerPlatformService : public NullPlatformService {
 public:
  void HighscoreReset() override { Score_Init(); }
  void ProcessSteam() override { Steam_Process(); }
  void ShutdownSteam() override { Steam_Shutdown(); }
  bool InitialiseExtensions() override { return Extension_Initialise(); }
  bool FinaliseExtensions() override { return Extension_Finalise(); }
  // The id is written even when the lookup fails; a negative id is what makes the result false.
  bool FindExtensionFunction(const char* name, int32_t* out_id) override {
    *out_id = Extension_FindFunction(name);
    return *out_id >= 0;
  }
  int32_t ExtensionArgumentCount(int32_t id) override { return Extension_GetArgCount(id); }
  bool CallExtension(int32_t id, Instance* self, Instance* other, int32_t argc, const GameValue* args,
                     GameValue* result) override {
    return Extension_Call(id, self, other, argc, args, result);
  }
  void ProcessJexo() override { PlatformServices_Process(); }
  void ProcessGameLoad() override { Game_LoadQueued(); }
  bool LoadRequestedGame() override { return Game_LoadRequested(); }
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
    // Runner_Shutdown calls this before File_AwaitWrites, so what closing and flushing start is
    // still waited for.
    FileBin_CloseAll();
    FileText_CloseAll();
    Registry_Flush();
  }
  bool SavePath(const char* name, char* out, int32_t out_size) override {
    std::string path = File_SavePath(name);
    // The strict size test leaves room for the terminator: a path of 9 characters needs an
    // out_size of at least 10. On false the buffer is left untouched, never filled with a
    // shortened path.
    if (path.empty() || out_size <= 0 || path.size() >= static_cast<size_t>(out_size)) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
  }
};

// Stateless: every call goes to the modules' own state.
RunnerPlatformService g_service;

}  // namespace

void Runner_InstallPlatformService() {
  // Only the service gives way to one installed earlier; the registrar and the clipboard hook
  // below are set on every call.
  if (!Services_Installed(Service::Platform)) Services_SetPlatform(&g_service);
  GlobalBuiltins_SetPlatformRegistrar(RegisterPlatformVariables);
  Dialog_SetClipboard(Clipboard_SetTextHook);
}
