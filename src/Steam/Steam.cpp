#include "Steam/Steam.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/Paths.h"
#include "Base/ProcessReset.h"
#include "Host/SteamClient.h"
#include "File/FileLocations.h"
#include "Run/GameData.h"
#include "Steam/SteamState.h"

namespace {

SteamState g_steamState;

constexpr int32_t kResultOk = 1, kResultInvalidParam = 8;
constexpr uint32_t kAllPlatforms = 0xFFFFFFFFu;
// A cloud file larger than this is not read into a text.
constexpr int32_t kMaxCloudRead = 64 << 20;

TConsole& Log() { return RunnerConsole(); }
ISteamClient& Client() { return HostSteam_Client(); }

bool WriteAppIdFile(uint32_t app_id) {
  std::string folder = Paths_ExecutableFolder();
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  const std::string path = folder + "/steam_appid.txt";
  Log().Output("steamfile:%s\n", path.c_str());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    Log().Output("Failed to open %s\n", path.c_str());
    return false;
  }
  std::fprintf(f, "%d", static_cast<int32_t>(app_id));
  std::fclose(f);
  return true;
}

bool StartApi() {
  if (!Client().InitApi()) {
    Log().Output("SteamAPI_Init() failed\n");
    g_steamState.message = "Steam must be running to play this game (SteamAPI_Init() failed)";
    return false;
  }
  g_steamState.stats_ready = false;
  g_steamState.store_needed = false;
  Client().RequestCurrentStats();
  Client().HookScreenshots(true);
  g_steamState.overlay_callback = true;
  g_steamState.initialised = true;
  return true;
}

// The full path of a local file by the read rule (save area first, then the
// program folder); "" when it is in neither.
std::string LocalFile(const char* name) {
  if (File_ExistsInSaveArea(name)) return File_SavePath(name);
  if (File_Exists(name)) return File_ProgramPath(name);
  return "";
}

bool StatsReady() { return g_steamState.initialised && g_steamState.stats_ready; }

int32_t Stored(bool ok) {
  if (!ok) return 0;
  g_steamState.store_needed = true;
  return 1;
}

const char* const kOverlayDialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup",
                                       "Achievements"};

}  // namespace

SteamState& Steam_State() { return g_steamState; }

void Steam_Init() {
  SteamState& s = g_steamState;
  if (s.initialised || s.start_failed) {
    Log().Output("Steam already initialised\n");
    return;
  }
  const uint32_t app_id = LoadGame_Data().general.steam_app_id;
  if (app_id == 0) return;
  if (static_cast<int32_t>(app_id) > 0) WriteAppIdFile(app_id);
  Log().Output("Steam_Init\n");
  int32_t error = 0;
  if (!Client().Load(&error)) {
    Log().Output("ERROR: Failed to load steam_api.dll error %d\n", error);
    s.message = "Error loading steam_api.dll";
  } else if (StartApi()) {
    return;
  }
  s.start_failed = true;
  if (!s.message.empty()) Log().Output("SteamInit failed: %s\n", s.message.c_str());
  Client().Unload();
}

bool Steam_IsInitialised() { return g_steamState.initialised; }
const std::string& Steam_LastMessage() { return g_steamState.message; }

void Steam_Process() {
  SteamState& s = g_steamState;
  if (!s.initialised) return;
  Client().RunCallbacks();
  if (s.stats_ready && s.store_needed) {
    Log().Output("StoreStats called\n");
    if (Client().StoreStats()) s.store_needed = false;
  }
}

void Steam_Shutdown() {
  SteamState& s = g_steamState;
  if (!s.initialised) return;
  Log().Output("Steam_Shutdown\n");
  s.stats_ready = false;
  s.store_needed = false;
  s.overlay_callback = false;
  s.overlay_active = false;
  s.screenshot_requested = false;
  Client().ShutdownApi();
  s.initialised = false;
  Client().Unload();
}

void Steam_OnStatsReceived(int32_t result) {
  if (result == kResultOk) {
    Log().Output("Received stats and achievements from Steam\n");
    g_steamState.stats_ready = true;
  } else {
    Log().Output("RequestStats - failed: %d\n", result);
  }
}

void Steam_OnStatsStored(int32_t result) {
  if (result == kResultOk)
    Log().Output("StoreStats - success\n");
  else if (result == kResultInvalidParam)
    Log().Output("StoreStats - some failed to validate\n");
  else
    Log().Output("Error storing stats\n");
}

void Steam_OnAchievementStored() { Log().Output("achievement store SUCCESS\n"); }

void Steam_OnOverlayActivated(bool active) {
  g_steamState.overlay_active = active;
  Log().Output(active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
}

void Steam_OnScreenshotRequested() { g_steamState.screenshot_requested = true; }

// ---- Statistics and achievements ----

int32_t SteamStats_SetAchievement(const char* name) { return StatsReady() ? Stored(Client().SetAchievement(name)) : 0; }

int32_t SteamStats_GetAchievement(const char* name) {
  bool achieved = false;
  return StatsReady() && Client().GetAchievement(name, &achieved) && achieved ? 1 : 0;
}

int32_t SteamStats_ClearAchievement(const char* name) {
  return StatsReady() ? Stored(Client().ClearAchievement(name)) : 0;
}

int32_t SteamStats_SetStatInt(const char* name, int32_t value) {
  return StatsReady() ? Stored(Client().SetStatInt(name, value)) : 0;
}

int32_t SteamStats_SetStatFloat(const char* name, double value) {
  return StatsReady() ? Stored(Client().SetStatFloat(name, static_cast<float>(value))) : 0;
}

int32_t SteamStats_SetStatAvgRate(const char* name, double count, double length) {
  return StatsReady() ? Stored(Client().UpdateAvgRateStat(name, static_cast<float>(count), length)) : 0;
}

int32_t SteamStats_GetStatInt(const char* name) {
  int32_t value = 0;
  return StatsReady() && Client().GetStatInt(name, &value) ? value : 0;
}

double SteamStats_GetStatFloat(const char* name) {
  float value = 0;
  return StatsReady() && Client().GetStatFloat(name, &value) ? value : 0.0;
}

int32_t SteamStats_ResetAll(bool achievements_too) {
  if (!StatsReady()) return 0;
  Client().ResetAllStats(achievements_too);
  g_steamState.store_needed = true;
  return 1;
}

int32_t SteamStats_Ready() { return StatsReady() ? 1 : 0; }

int32_t SteamLeaderboard_Create(const char*, int32_t, int32_t) {
  if (!g_steamState.initialised || !Client().LoggedOn()) return 0;
  Log().Output("Steam leaderboards are not available on this platform\n");
  return 0;
}

int32_t SteamLeaderboard_Upload(const char*, int32_t) {
  if (!g_steamState.initialised || !Client().LoggedOn()) return 0;
  Log().Output("Steam leaderboards are not available on this platform\n");
  return 0;
}

int32_t SteamLeaderboard_Download(const char*, int32_t, int32_t, int32_t) {
  if (!g_steamState.initialised || !Client().LoggedOn()) return -1;
  Log().Output("Steam leaderboards are not available on this platform\n");
  return -1;
}

// ---- Cloud, workshop, screenshots, overlay and user ----

int32_t SteamCloud_IsEnabledForApp() { return g_steamState.initialised && Client().IsCloudEnabledForApp() ? 1 : 0; }
int32_t SteamCloud_IsEnabledForAccount() {
  return g_steamState.initialised && Client().IsCloudEnabledForAccount() ? 1 : 0;
}
int32_t SteamCloud_FilePersisted(const char* name) {
  return g_steamState.initialised && Client().FilePersisted(name) ? 1 : 0;
}

double SteamCloud_QuotaTotal() {
  int32_t total = 0, available = 0;
  return g_steamState.initialised && Client().GetQuota(&total, &available) ? total : 0;
}

double SteamCloud_QuotaFree() {
  int32_t total = 0, available = 0;
  return g_steamState.initialised && Client().GetQuota(&total, &available) ? available : 0;
}

int32_t SteamCloud_FileWrite(const char* name, const std::string& data, int32_t size) {
  if (!g_steamState.initialised) return 0;
  if (size < 0) size = 0;
  if (static_cast<size_t>(size) > data.size()) size = static_cast<int32_t>(data.size());
  Client().FileForget(name);
  if (!Client().FileWrite(name, data.data(), size)) return 0;
  Client().SetSyncPlatforms(name, kAllPlatforms);
  return 1;
}

int32_t SteamCloud_FileWriteFile(const char* name, const char* local_name) {
  if (!g_steamState.initialised) return 0;
  const std::string path = LocalFile(local_name);
  if (path.empty()) {
    Log().Output("Failed to find local file %s\n", local_name);
    return 0;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log().Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return 0;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > static_cast<size_t>(kMaxCloudRead)) return 0;
  return SteamCloud_FileWrite(name, bytes, static_cast<int32_t>(bytes.size()));
}

bool SteamCloud_FileRead(const char* name, std::string* text) {
  text->clear();
  if (!g_steamState.initialised) return false;
  if (!Client().FileExists(name)) {
    Log().Output("File read failed: file does not exist\n");
    return false;
  }
  const int32_t size = Client().GetFileSize(name);
  if (size <= 0 || size > kMaxCloudRead) return false;
  std::vector<char> bytes(static_cast<size_t>(size));
  if (Client().FileRead(name, bytes.data(), size) != size) return false;
  // A text ends at its first zero byte.
  text->assign(bytes.data(), strnlen(bytes.data(), bytes.size()));
  return true;
}

int32_t SteamCloud_FileDelete(const char* name) { return g_steamState.initialised && Client().FileDelete(name) ? 1 : 0; }
int32_t SteamCloud_FileExists(const char* name) { return g_steamState.initialised && Client().FileExists(name) ? 1 : 0; }
int32_t SteamCloud_FileSize(const char* name) { return g_steamState.initialised ? Client().GetFileSize(name) : 0; }

int32_t SteamCloud_FileShare(const char* name) {
  if (!g_steamState.initialised) return 0;
  if (!Client().LoggedOn()) {
    Log().Output("File share failed: must be logged on\n");
    return 0;
  }
  if (!Client().FileExists(name)) {
    Log().Output("File share failed: \"%s\" does not exist, must write first\n", name);
    return 0;
  }
  Log().Output("File share failed: sharing is not available on this platform\n");
  return 0;
}

int32_t SteamWorkshop_Publish(const char* file, const char* preview, const char*, const char*) {
  if (!g_steamState.initialised) return 0;
  for (const char* name : {file, preview}) {
    if (name == preview && (!preview || !*preview)) continue;
    if (!Client().FileExists(name)) {
      Log().Output("Write file \"%s\" to remote storage first\n", name);
      return 0;
    }
  }
  if (!Client().LoggedOn()) {
    Log().Output("Workshop publish error - user must be logged on\n");
    return 0;
  }
  Log().Output("Workshop publish error - publishing is not available on this platform\n");
  return 0;
}

int32_t SteamScreenshots_IsRequested() {
  if (!g_steamState.screenshot_requested) return 0;
  g_steamState.screenshot_requested = false;
  return 1;
}

double SteamScreenshots_Send(const char* file, int32_t width, int32_t height) {
  if (!g_steamState.initialised) return -1;
  const std::string path = LocalFile(file);
  if (path.empty()) {
    Log().Output("steam_send_screenshot: failed to find file %s\n", file);
    return -1;
  }
  return Client().AddScreenshotToLibrary(path.c_str(), width, height);
}

int32_t SteamOverlay_Activate(int32_t index) {
  if (!g_steamState.initialised || !Client().HasFriends() || index < 0 || index > 5) return 0;
  Client().ActivateGameOverlay(kOverlayDialogs[index]);
  return 1;
}

int32_t SteamOverlay_IsEnabled() {
  return g_steamState.initialised && Client().HasUtils() && Client().IsOverlayEnabled() ? 1 : 0;
}
int32_t SteamOverlay_IsActivated() { return g_steamState.overlay_callback && g_steamState.overlay_active ? 1 : 0; }
int32_t SteamUser_IsLoggedOn() { return g_steamState.initialised && Client().LoggedOn() ? 1 : 0; }
double SteamUser_GetSteamId() { return g_steamState.initialised ? static_cast<double>(Client().GetSteamId()) : 0; }

std::string SteamUser_GetPersonaName() {
  if (!g_steamState.initialised || !Client().HasFriends()) return "Unknown";
  return Client().GetPersonaName();
}

void Steam_Reset() { g_steamState = SteamState{}; }

TDL_PROCESS_RESET(Tables, 185, Steam_Reset);
