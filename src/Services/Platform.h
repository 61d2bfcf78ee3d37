// What the runner's core asks of the platform services around the game: save
// paths, saved games, highscores and achievements, networking, HTTP and the
// asynchronous results, Steam, extensions, the game-file dialog and the
// options.ini hand-off, and their shut-down. The null service has none of them:
// no request finishes, no file is chosen, and every step succeeds.
#pragma once

#include <cstdint>
#include <string>

#include "Base/Error.h"
#include "Core/Function.h"
#include "Core/Value.h"

class IniFile;
struct Instance;
class EventAsyncRequest;

class IPlatformService : public IExtensionFunctions {
 public:
  virtual ~IPlatformService() = default;
  // ---- Start-up ----
  virtual void LoadSaveInit() = 0;      // LoadSave_Init
  virtual void HighscoreReset() = 0;    // Highscore_Reset
  // The open-file dialog asking for the game file; true with *path when one was chosen.
  virtual bool AskForGameFile(std::string* path) = 0;
  // options.ini, after the options read it.
  virtual void ReadOptions(IniFile& ini) = 0;
  // false stops the game's start.
  virtual bool InitialiseExtensions() = 0;
  // true when the finalisers ran (the cursor comes back then).
  virtual bool FinaliseExtensions() = 0;
  // (The extension functions: IExtensionFunctions, Core/Function.h.)

  // ---- Each frame ----
  virtual void ProcessGameLoad() = 0;    // Game_LoadQueued
  virtual void ProcessJexo() = 0;        // JexoFunctions_Process
  virtual void ProcessNetwork() = 0;     // Network_Process
  virtual void ProcessSteam() = 0;       // Steam_Process
  // The asynchronous phase: script callbacks, the HTTP poll, then each finished
  // request in turn (unlinked; the phase deletes it) and the ds_map it filled.
  virtual void ProcessCallbacks() = 0;
  virtual void PollHttp() = 0;
  virtual EventAsyncRequest* TakeFinishedRequest() = 0;
  virtual void DeleteMap(int32_t index) = 0;  // ds_map_destroy
  // Game_LoadFile of the last load request; false when it failed.
  virtual bool LoadRequestedGame() = 0;
  // The save-area path a script's file name is written to; false (or "") refuses it.
  virtual bool SavePath(const char* name, char* out, int32_t out_size) = 0;

  // ---- Runner_Shutdown, in its order ----
  virtual void SaveAchievementCache() = 0;
  virtual void DestroyNetwork() = 0;
  virtual void ShutdownSteam() = 0;
  virtual void SaveHighscoresIfChanged() = 0;
  virtual void FreeMotionGrids() = 0;
  virtual void CloseBinaryFiles() = 0;  // FileBin_CloseAll
};

class NullPlatformService : public IPlatformService {
 public:
  void LoadSaveInit() override {}
  void HighscoreReset() override {}
  bool AskForGameFile(std::string*) override { return false; }
  void ReadOptions(IniFile&) override {}
  bool InitialiseExtensions() override { return true; }
  bool FinaliseExtensions() override { return false; }
  bool FindExtensionFunction(const char*, int32_t*) override { return false; }
  int32_t ExtensionArgumentCount(int32_t) override { return -100; }
  bool CallExtension(int32_t id, Instance*, Instance*, int32_t, const GameValue*, GameValue* result) override {
    Value_SetReal(result, 0.0);
    Code_SetLastError(("No extension function has the id " + std::to_string(id)).c_str());
    return false;
  }
  void ProcessGameLoad() override {}
  void ProcessJexo() override {}
  void ProcessNetwork() override {}
  void ProcessSteam() override {}
  void ProcessCallbacks() override {}
  void PollHttp() override {}
  EventAsyncRequest* TakeFinishedRequest() override { return nullptr; }
  void DeleteMap(int32_t) override {}
  bool LoadRequestedGame() override { return true; }
  bool SavePath(const char*, char*, int32_t) override { return false; }
  void SaveAchievementCache() override {}
  void DestroyNetwork() override {}
  void ShutdownSteam() override {}
  void SaveHighscoresIfChanged() override {}
  void FreeMotionGrids() override {}
  void CloseBinaryFiles() override {}
};

// Installs the platform services (not owned); null puts back the null service.
void Services_SetPlatform(IPlatformService* platform);
IPlatformService& Services_Platform();
