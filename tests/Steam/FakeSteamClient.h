// A store client of the tests' own behind the host interface: it keeps what
// the binding asked (every asynchronous call with its arguments), holds the
// registrations, and hands results back from inside RunCallbacks, scripted by
// the test or answered from a small model of the store.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Host/SteamClient.h"

namespace steamtest {

constexpr uint32_t kAppId = 480;

// One asynchronous call the binding made.
struct FakeCall {
  SteamApiCall handle = 0;
  std::string what;  // find, create, upload, download, share, publish
  std::string name;  // leaderboard or file
  uint64_t board = 0;
  int32_t a = 0, b = 0, c = 0;  // create: sort, display; upload: method, score; download: kind, start, end
  std::string preview, title, description;  // publish
  uint32_t app_id = 0;
  int32_t visibility = -1, file_type = -1;
};

class FakeSteamClient : public ISteamClient {
 public:
  // ---- What the test scripts ----
  // A callback record for every receiver registered for its id, at the next run.
  void Post(const SteamResult& result);
  // The result of a call, at the next run.
  void Answer(SteamApiCall call, const SteamResult& result, bool io_failure = false);
  // Answers every call not answered yet from the model below.
  void AnswerFromModel();
  // The calls of one kind, in the order made.
  std::vector<FakeCall> CallsOf(const std::string& what) const;
  const FakeCall* LastCall(const std::string& what) const;
  size_t Registrations() const { return call_results.size() + callbacks.size(); }

  // ---- The model: leaderboards by name, their rows, persona names ----
  std::map<std::string, uint64_t> boards;
  std::map<uint64_t, std::vector<SteamLeaderboardEntry>> rows;
  std::map<uint64_t, std::string> personas;
  std::map<std::string, std::string> files;

  bool loaded = true, api_ok = true, logged_on = true, friends = true;
  bool shut = false, hooked = false;
  // The calls whose kind is here get no handle (0), as the store's client
  // answers a call it cannot make; they are still kept in `calls`.
  std::set<std::string> refused;
  int runs = 0, stores = 0;
  uint32_t synced = 0;
  std::set<std::string> achievements;
  std::map<std::string, double> stats;
  std::string overlay;
  std::string screenshot_path;
  std::vector<FakeCall> calls;
  std::set<SteamApiCall> answered;
  std::multimap<int32_t, ISteamReceiver*> callbacks;
  std::map<SteamApiCall, ISteamReceiver*> call_results;

  // ---- ISteamClient ----
  bool Load(int32_t* error) override;
  bool InitApi() override { return api_ok; }
  void RunCallbacks() override;
  void ShutdownApi() override { shut = true; }
  void Unload() override {}
  void RegisterCallback(ISteamReceiver* receiver, int32_t id) override;
  void UnregisterCallback(ISteamReceiver* receiver, int32_t id) override;
  void RegisterCallResult(ISteamReceiver* receiver, SteamApiCall call) override;
  void UnregisterCallResult(ISteamReceiver* receiver, SteamApiCall call) override;
  uint32_t GetAppId() override { return kAppId; }
  bool RequestCurrentStats() override { return true; }
  bool SetAchievement(const char* name) override;
  bool GetAchievement(const char* name, bool* achieved) override;
  bool ClearAchievement(const char* name) override { return achievements.erase(name) > 0; }
  bool SetStatInt(const char* name, int32_t v) override { return stats[name] = v, true; }
  bool SetStatFloat(const char* name, float v) override { return stats[name] = v, true; }
  bool UpdateAvgRateStat(const char* name, float count, double length) override;
  bool GetStatInt(const char* name, int32_t* v) override;
  bool GetStatFloat(const char* name, float* v) override;
  bool ResetAllStats(bool) override { return true; }
  bool StoreStats() override { return ++stores, true; }
  SteamApiCall FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override;
  SteamApiCall FindLeaderboard(const char* name) override;
  std::string GetLeaderboardName(uint64_t leaderboard) override;
  SteamApiCall DownloadLeaderboardEntries(uint64_t leaderboard, int32_t kind, int32_t start, int32_t end) override;
  bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, SteamLeaderboardEntry* entry) override;
  SteamApiCall UploadLeaderboardScore(uint64_t leaderboard, int32_t method, int32_t score) override;
  bool IsCloudEnabledForApp() override { return true; }
  bool IsCloudEnabledForAccount() override { return false; }
  bool FilePersisted(const char* name) override { return files.count(name) > 0; }
  bool GetQuota(int32_t* total, int32_t* available) override;
  bool FileForget(const char*) override { return true; }
  bool FileWrite(const char* name, const void* data, int32_t size) override;
  bool SetSyncPlatforms(const char*, uint32_t platforms) override { return synced = platforms, true; }
  int32_t FileRead(const char* name, void* data, int32_t size) override;
  bool FileDelete(const char* name) override { return files.erase(name) > 0; }
  bool FileExists(const char* name) override { return files.count(name) > 0; }
  int32_t GetFileSize(const char* name) override;
  SteamApiCall FileShare(const char* name) override;
  SteamApiCall PublishWorkshopFile(const char* file, const char* preview, uint32_t app_id, const char* title,
                                   const char* description, int32_t visibility, int32_t file_type) override;
  void HookScreenshots(bool hook) override { hooked = hook; }
  uint32_t AddScreenshotToLibrary(const char* path, int32_t, int32_t) override;
  bool HasUtils() override { return true; }
  bool IsOverlayEnabled() override { return true; }
  bool HasFriends() override { return friends; }
  void ActivateGameOverlay(const char* dialog) override { overlay = dialog; }
  bool LoggedOn() override { return logged_on; }
  uint64_t GetSteamId() override { return (uint64_t{1} << 56) + 1; }
  std::string GetPersonaName() override { return "Player"; }
  std::string GetFriendPersonaName(uint64_t user) override;

 private:
  struct Delivery {
    bool is_call = false;
    SteamApiCall call = 0;
    SteamResult result;
    bool io_failure = false;
  };
  SteamApiCall Record(FakeCall call);
  std::vector<Delivery> pending_;
  SteamApiCall next_call_ = 1000;
  uint64_t next_board_ = 77;
};

}  // namespace steamtest
