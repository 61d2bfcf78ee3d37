// The Steam client library of the host system, as the store binding calls it.
// There is no client library for this platform: the null client, installed
// until a backend is, fails to load the way a missing library does, so the
// binding takes its "did not start" path and every store built-in gives its
// off value. A test installs a client of its own to drive a started binding.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

// A call the client answers later: its handle, 0 when the call was not made.
using SteamApiCall = uint64_t;

// What the client hands back from inside RunCallbacks, each record with its
// callback id: the callbacks a receiver registered for by id, and the result
// of one asynchronous call.
struct SteamOverlayActivated {
  static constexpr int32_t kId = 331;
  bool active = false;
};
struct SteamScreenshotRequested {
  static constexpr int32_t kId = 2302;
};
struct SteamStatsReceived {
  static constexpr int32_t kId = 1101;
  uint64_t game_id = 0;
  int32_t result = 0;
};
struct SteamStatsStored {
  static constexpr int32_t kId = 1102;
  uint64_t game_id = 0;
  int32_t result = 0;
};
struct SteamAchievementStored {
  static constexpr int32_t kId = 1103;
  uint64_t game_id = 0;
};
struct SteamLeaderboardFound {
  static constexpr int32_t kId = 1104;
  uint64_t leaderboard = 0;
  bool found = false;
};
struct SteamScoresDownloaded {
  static constexpr int32_t kId = 1105;
  uint64_t leaderboard = 0;
  uint64_t entries = 0;  // read with GetDownloadedLeaderboardEntry
  int32_t count = 0;
};
struct SteamScoreUploaded {
  static constexpr int32_t kId = 1106;
  bool success = false;
  uint64_t leaderboard = 0;
  int32_t score = 0;
};
struct SteamFileShared {
  static constexpr int32_t kId = 1307;
  int32_t result = 0;  // 1 is success
};
struct SteamFilePublished {
  static constexpr int32_t kId = 1309;
  int32_t result = 0;  // 1 is success
};
using SteamResult = std::variant<SteamOverlayActivated, SteamScreenshotRequested, SteamStatsReceived, SteamStatsStored,
                                 SteamAchievementStored, SteamLeaderboardFound, SteamScoresDownloaded,
                                 SteamScoreUploaded, SteamFileShared, SteamFilePublished>;

inline int32_t SteamResult_Id(const SteamResult& result) {
  return std::visit([](const auto& r) { return r.kId; }, result);
}

// One downloaded leaderboard row.
struct SteamLeaderboardEntry {
  uint64_t user = 0;
  int32_t global_rank = 0;
  int32_t score = 0;
  int32_t details = 0;
  uint64_t ugc = 0;
};

// A callback or call-result object of the binding. The client calls it only
// from inside RunCallbacks; a call result comes once and ends its registration
// before Receive runs, so the receiver may register again or be deleted there.
class ISteamReceiver {
 public:
  virtual void Receive(const SteamResult& result, bool io_failure) = 0;

 protected:
  ~ISteamReceiver() = default;
};

class ISteamClient {
 public:
  virtual ~ISteamClient() = default;
  // ---- Life cycle ----
  // Loads the library; false with *error (the system's error number) when it
  // cannot be loaded.
  virtual bool Load(int32_t* error) = 0;
  virtual bool InitApi() = 0;       // SteamAPI_Init
  virtual void RunCallbacks() = 0;  // SteamAPI_RunCallbacks
  virtual void ShutdownApi() = 0;   // SteamAPI_Shutdown
  virtual void Unload() = 0;
  // ---- Callbacks (by id) and call results (by call handle) ----
  virtual void RegisterCallback(ISteamReceiver* receiver, int32_t id) = 0;
  virtual void UnregisterCallback(ISteamReceiver* receiver, int32_t id) = 0;
  virtual void RegisterCallResult(ISteamReceiver* receiver, SteamApiCall call) = 0;
  virtual void UnregisterCallResult(ISteamReceiver* receiver, SteamApiCall call) = 0;
  virtual uint32_t GetAppId() = 0;
  // ---- Statistics and achievements (ISteamUserStats) ----
  virtual bool RequestCurrentStats() = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  virtual bool SetStatInt(const char* name, int32_t value) = 0;
  virtual bool SetStatFloat(const char* name, float value) = 0;
  virtual bool UpdateAvgRateStat(const char* name, float count, double length) = 0;
  virtual bool GetStatInt(const char* name, int32_t* value) = 0;
  virtual bool GetStatFloat(const char* name, float* value) = 0;
  virtual bool ResetAllStats(bool achievements_too) = 0;
  virtual bool StoreStats() = 0;
  // ---- Leaderboards (ISteamUserStats) ----
  virtual SteamApiCall FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) = 0;
  virtual SteamApiCall FindLeaderboard(const char* name) = 0;
  virtual std::string GetLeaderboardName(uint64_t leaderboard) = 0;
  // kind: 0 global, 1 around the user, 2 friends.
  virtual SteamApiCall DownloadLeaderboardEntries(uint64_t leaderboard, int32_t kind, int32_t start, int32_t end) = 0;
  virtual bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, SteamLeaderboardEntry* entry) = 0;
  // method 1 keeps the better of the stored and the new score; no details.
  virtual SteamApiCall UploadLeaderboardScore(uint64_t leaderboard, int32_t method, int32_t score) = 0;
  // ---- Remote storage (ISteamRemoteStorage) ----
  virtual bool IsCloudEnabledForApp() = 0;
  virtual bool IsCloudEnabledForAccount() = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
  virtual bool FileForget(const char* name) = 0;
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
  virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
  virtual bool FileDelete(const char* name) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual int32_t GetFileSize(const char* name) = 0;
  virtual SteamApiCall FileShare(const char* name) = 0;
  // No tags.
  virtual SteamApiCall PublishWorkshopFile(const char* file, const char* preview, uint32_t app_id, const char* title,
                                           const char* description, int32_t visibility, int32_t file_type) = 0;
  // ---- Screenshots, overlay, user ----
  virtual void HookScreenshots(bool hook) = 0;
  virtual uint32_t AddScreenshotToLibrary(const char* path, int32_t width, int32_t height) = 0;
  virtual bool HasUtils() = 0;
  virtual bool IsOverlayEnabled() = 0;
  virtual bool HasFriends() = 0;
  virtual void ActivateGameOverlay(const char* dialog) = 0;
  virtual bool LoggedOn() = 0;
  virtual uint64_t GetSteamId() = 0;
  virtual std::string GetPersonaName() = 0;
  virtual std::string GetFriendPersonaName(uint64_t user) = 0;
};

// Installs a client (not owned); null puts back the null client.
void HostSteam_SetClient(ISteamClient* client);
ISteamClient& HostSteam_Client();
