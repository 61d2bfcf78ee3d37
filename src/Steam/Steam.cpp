/*
 * Starts, runs and stops the link to the Steam client, and carries the game's statistics and
 * achievements over it. Steam_Init loads the client library and starts the services, Steam_Process
 * delivers the client's answers, and Steam_Shutdown undoes it all, with the services stopped
 * before the client goes. Everything shares one SteamState, which the other Steam files reach
 * through Steam_State. Standing callbacks live until they are unregistered, while a SteamCall
 * waits for a single result and, if pooled, is destroyed after it. Changes to statistics only set
 * a mark, and Steam_Process sends them once the client's statistics have arrived.
 */
#include "Steam/Steam.h"

#include <cstdio>
#include <string>

#include "Base/Paths.h"
#include "Base/ProcessReset.h"
#include "Run/GameData.h"
#include "Steam/SteamState.h"

namespace {

SteamState g_steamState;

constexpr int32_t kResultOk = 1, kResultInvalidParam = 8;

// Replaces any earlier file of that name beside the executable. Steam_Init does not look at the
// result, so a folder that cannot be written to does not stop the start.
bool WriteAppIdFile(uint32_t app_id) {
  std::string folder = Paths_ExecutableFolder();
  // Keeps the joined path from having two slashes: "/opt/game/" becomes "/opt/game" and then
  // "/opt/game/steam_appid.txt".
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  const std::string path = folder + "/steam_appid.txt";
  SteamLog().Output("steamfile:%s\n", path.c_str());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    SteamLog().Output("Failed to open %s\n", path.c_str());
    return false;
  }
  // Written as a signed number; the caller passes only ids that stay positive in 32 signed bits.
  std::fprintf(f, "%d", static_cast<int32_t>(app_id));
  std::fclose(f);
  return true;
}

// A failed InitApi returns before any service has started, so the caller has only the library to
// unload. The initialised flag is set last, which keeps the operations that test it off until
// every service is up.
bool StartApi() {
  if (!SteamApi().InitApi()) {
    SteamLog().Output("SteamAPI_Init() failed\n");
    g_steamState.message = "Steam must be running to play this game (SteamAPI_Init() failed)";
    return false;
  }
  SteamStats_Start();
  SteamPublish_Start();
  SteamScreenshots_Start();
  SteamOverlay_Start();
  g_steamState.initialised = true;
  return true;
}

// Being initialised is not enough: the client's values arrive later, through a callback, and until
// then the statistics functions give 0.
bool StatsReady() { return g_steamState.initialised && g_steamState.stats_ready; }

// Turns the client's answer into the 0 or 1 the game sees. Accepted changes only set the mark, so
// ten changes in one frame lead to a single StoreStats.
int32_t Stored(bool ok) {
  if (!ok) return 0;
  g_steamState.store_needed = true;
  return 1;
}

// A statistics callback counts only when it is about this game.
bool ThisGame(uint64_t game_id) { return game_id == SteamApi().GetAppId(); }

// One handler serves three callback ids and tells them apart by the type held in the result. Only
// a successful SteamStatsReceived for this game opens the statistics functions; after a failed one
// they go on giving 0.
void OnStatsCallback(const SteamResult& result) {
  if (const auto* r = std::get_if<SteamStatsReceived>(&result)) {
    if (!ThisGame(r->game_id)) return;
    if (r->result == kResultOk) {
      SteamLog().Output("Received stats and achievements from Steam\n");
      g_steamState.stats_ready = true;
    } else {
      SteamLog().Output("RequestStats - failed: %d\n", r->result);
    }
  } else if (const auto* st = std::get_if<SteamStatsStored>(&result)) {
    if (!ThisGame(st->game_id)) return;
    if (st->result == kResultOk)
      SteamLog().Output("StoreStats - success\n");
    else if (st->result == kResultInvalidParam)
      SteamLog().Output("StoreStats - some failed to validate\n");
    else
      SteamLog().Output("Error storing stats\n");
  } else if (const auto* a = std::get_if<SteamAchievementStored>(&result)) {
    if (ThisGame(a->game_id)) SteamLog().Output("achievement store SUCCESS\n");
  }
}

}  // namespace

SteamState& Steam_State() { return g_steamState; }

// ---- The objects registered with the client ----

SteamCallbacks::SteamCallbacks(std::initializer_list<int32_t> ids, Handler handler) : ids_(ids), handler_(handler) {
  // The client is given this object's address, so the object must stay where it is until
  // Unregister.
  for (int32_t id : ids_) SteamApi().RegisterCallback(this, id);
}

// Does not tell the client anything, so an owner must call Unregister before destroying the object
// while the client is running, as the Stop functions do.
SteamCallbacks::~SteamCallbacks() = default;

void SteamCallbacks::Receive(const SteamResult& result, bool) {
  if (registered_) handler_(result);
}

// A second call does nothing. The flag drops first, so a result that still comes in is ignored by
// Receive.
void SteamCallbacks::Unregister() {
  if (!registered_) return;
  registered_ = false;
  for (int32_t id : ids_) SteamApi().UnregisterCallback(this, id);
}

// Keeps at most one registration per object, with 0 meaning none. Bind(7), Bind(9), Bind(0)
// registers 7, swaps it for 9, then drops 9 and registers nothing.
void SteamCall::Bind(SteamApiCall call) {
  if (call_ != 0) SteamApi().UnregisterCallResult(this, call_);
  call_ = call;
  if (call_ != 0) SteamApi().RegisterCallResult(this, call_);
}

void SteamCall::Unbind() { Bind(0); }

void SteamCall::Receive(const SteamResult& result, bool io_failure) {
  // Cleared before Run so that Run may bind the object to a new call; a pooled object that did so
  // is kept for that next result instead of being erased.
  call_ = 0;
  Run(result, io_failure);
  // Nothing of this object is touched after the erase.
  if (pooled_ && call_ == 0) g_steamState.calls.erase(this);
}

// Takes ownership. The key is the object's own address, which lets Receive erase the object with
// nothing but this.
void SteamCalls_Adopt(SteamCall* call) {
  call->pooled_ = true;
  g_steamState.calls.emplace(call, std::unique_ptr<SteamCall>(call));
}

void SteamCalls_UnbindAll() {
  // Each call is unregistered before clear destroys it, so the client is not left with the address
  // of a dead object. Unbind does not change the table, so the loop stays valid.
  for (auto& [call, owned] : g_steamState.calls) call->Unbind();
  g_steamState.calls.clear();
}

// ---- Life cycle ----

void Steam_Init() {
  SteamState& s = g_steamState;
  // A failed start also blocks later tries, until Steam_Reset clears the state.
  if (s.initialised || s.start_failed) {
    SteamLog().Output("Steam already initialised\n");
    return;
  }
  const uint32_t app_id = LoadGame_Data().general.steam_app_id;
  if (app_id == 0) return;
  // An id above 2147483647 turns negative in the cast and gets no file, but the start goes on.
  if (static_cast<int32_t>(app_id) > 0) WriteAppIdFile(app_id);
  SteamLog().Output("Steam_Init\n");
  int32_t error = 0;
  if (!SteamApi().Load(&error)) {
    SteamLog().Output("ERROR: Failed to load steam_api.dll error %d\n", error);
    s.message = "Error loading steam_api.dll";
  } else if (StartApi()) {
    return;
  }
  // Reached when either the load or the API start failed; each has left its own text in message by
  // now.
  s.start_failed = true;
  if (!s.message.empty()) SteamLog().Output("SteamInit failed: %s\n", s.message.c_str());
  SteamApi().Unload();
}

bool Steam_IsInitialised() { return g_steamState.initialised; }
const std::string& Steam_LastMessage() { return g_steamState.message; }

void Steam_Process() {
  if (!g_steamState.initialised) return;
  // Callbacks run first, so statistics that become ready in this frame can be stored in the same
  // frame.
  SteamApi().RunCallbacks();
  SteamStats_StoreIfNeeded();
}

void Steam_Shutdown() {
  SteamState& s = g_steamState;
  if (!s.initialised) return;
  SteamLog().Output("Steam_Shutdown\n");
  // The services and waiting calls unregister through the client, so they must be finished before
  // ShutdownApi and Unload.
  SteamStats_Stop();
  SteamLeaderboard_Stop();
  SteamPublish_Stop();
  SteamScreenshots_Stop();
  SteamOverlay_Stop();
  // The finds, uploads, downloads and shares still waiting hear nothing more.
  SteamCalls_UnbindAll();
  SteamApi().ShutdownApi();
  s.initialised = false;
  SteamApi().Unload();
}

// ---- Statistics and achievements ----

void SteamStats_Start() {
  // The callbacks are registered and both flags cleared before the request, so its answer finds a
  // receiver and cannot be wiped out by the reset.
  g_steamState.stats_callbacks = std::make_unique<SteamCallbacks>(
      std::initializer_list<int32_t>{SteamStatsStored::kId, SteamAchievementStored::kId, SteamStatsReceived::kId},
      OnStatsCallback);
  g_steamState.stats_ready = false;
  g_steamState.store_needed = false;
  SteamApi().RequestCurrentStats();
}

void SteamStats_Stop() {
  SteamState& s = g_steamState;
  // Unregister has to come before reset, because the destructor leaves the registration in place.
  if (s.stats_callbacks) s.stats_callbacks->Unregister();
  s.stats_callbacks.reset();
  s.stats_ready = false;
  s.store_needed = false;
}

void SteamStats_StoreIfNeeded() {
  SteamState& s = g_steamState;
  if (s.stats_ready && s.store_needed) {
    SteamLog().Output("StoreStats called\n");
    // The mark is cleared only when the client takes the request; otherwise the next Steam_Process
    // tries again.
    if (SteamApi().StoreStats()) s.store_needed = false;
  }
}

int32_t SteamStats_SetAchievement(const char* name) {
  return StatsReady() ? Stored(SteamApi().SetAchievement(name)) : 0;
}

// 0 covers three cases alike: statistics not ready, a failed query, and an achievement not yet
// earned.
int32_t SteamStats_GetAchievement(const char* name) {
  bool achieved = false;
  return StatsReady() && SteamApi().GetAchievement(name, &achieved) && achieved ? 1 : 0;
}

int32_t SteamStats_ClearAchievement(const char* name) {
  return StatsReady() ? Stored(SteamApi().ClearAchievement(name)) : 0;
}

int32_t SteamStats_SetStatInt(const char* name, int32_t value) {
  return StatsReady() ? Stored(SteamApi().SetStatInt(name, value)) : 0;
}

int32_t SteamStats_SetStatFloat(const char* name, double value) {
  // The value is narrowed to a float, so 0.1 reads back as about 0.10000000149.
  return StatsReady() ? Stored(SteamApi().SetStatFloat(name, static_cast<float>(value))) : 0;
}

int32_t SteamStats_SetStatAvgRate(const char* name, double count, double length) {
  return StatsReady() ? Stored(SteamApi().UpdateAvgRateStat(name, static_cast<float>(count), length)) : 0;
}

// A failed read gives 0, which a caller cannot tell from a stored 0.
int32_t SteamStats_GetStatInt(const char* name) {
  int32_t value = 0;
  return StatsReady() && SteamApi().GetStatInt(name, &value) ? value : 0;
}

double SteamStats_GetStatFloat(const char* name) {
  float value = 0;
  return StatsReady() && SteamApi().GetStatFloat(name, &value) ? value : 0.0;
}

// An average-rate statistic reads back as a float one.
double SteamStats_GetStatAvgRate(const char* name) { return SteamStats_GetStatFloat(name); }

// Sets the mark itself instead of going through Stored, so the answer is 1 whenever the statistics
// are ready.
int32_t SteamStats_ResetAll(bool achievements_too) {
  if (!StatsReady()) return 0;
  SteamApi().ResetAllStats(achievements_too);
  g_steamState.store_needed = true;
  return 1;
}

int32_t SteamStats_Ready() { return StatsReady() ? 1 : 0; }

// The process reset asks nothing of the client: a test's client may be gone.
void Steam_Reset() { g_steamState = SteamState{}; }

TDL_PROCESS_RESET(Tables, 185, Steam_Reset);
