// The store client where none exists: its library is never found.
#include <cerrno>

#include "Host/HostState.h"
#include "Host/SteamClient.h"

namespace {

// Lets callers use HostSteam_Client() without a null test. Calls that return bool give false,
// numbers and call handles are 0, and names are empty. Apart from the error code of Load(), output
// parameters are not written, so a caller must check the result before reading them.
class NullSteamClient : public ISteamClient {
 public:
  // The error pointer must be non-null. ENOENT is the errno value for a missing file, so the
  // failure reads as an ordinary absent library.
  bool Load(int32_t* error) override {
    *error = ENOENT;
    return false;
  }
  bool InitApi() override { return false; }
  void RunCallbacks() override {}
  void ShutdownApi() override {}
  void Unload() override {}
  // Receivers are not stored, so RunCallbacks() has nobody to call and no pointer can be left
  // dangling here.
  void RegisterCallback(ISteamReceiver*, int32_t) override {}
  void UnregisterCallback(ISteamReceiver*, int32_t) override {}
  void RegisterCallResult(ISteamReceiver*, SteamApiCall) override {}
  void UnregisterCallResult(ISteamReceiver*, SteamApiCall) override {}
  uint32_t GetAppId() override { return 0; }
  bool RequestCurrentStats() override { return false; }
  bool SetAchievement(const char*) override { return false; }
  bool GetAchievement(const char*, bool*) override { return false; }
  bool ClearAchievement(const char*) override { return false; }
  bool SetStatInt(const char*, int32_t) override { return false; }
  bool SetStatFloat(const char*, float) override { return false; }
  bool UpdateAvgRateStat(const char*, float, double) override { return false; }
  // A default the caller put in the output variable survives the failed read.
  bool GetStatInt(const char*, int32_t*) override { return false; }
  bool GetStatFloat(const char*, float*) override { return false; }
  bool ResetAllStats(bool) override { return false; }
  bool StoreStats() override { return false; }
  // 0 is the invalid call handle in Steamworks, so a caller should not wait for a result.
  SteamApiCall FindOrCreateLeaderboard(const char*, int32_t, int32_t) override { return 0; }
  SteamApiCall FindLeaderboard(const char*) override { return 0; }
  std::string GetLeaderboardName(uint64_t) override { return ""; }
  SteamApiCall DownloadLeaderboardEntries(uint64_t, int32_t, int32_t, int32_t) override { return 0; }
  bool GetDownloadedLeaderboardEntry(uint64_t, int32_t, SteamLeaderboardEntry*) override { return false; }
  SteamApiCall UploadLeaderboardScore(uint64_t, int32_t, int32_t) override { return 0; }
  bool IsCloudEnabledForApp() override { return false; }
  bool IsCloudEnabledForAccount() override { return false; }
  bool FilePersisted(const char*) override { return false; }
  bool GetQuota(int32_t*, int32_t*) override { return false; }
  bool FileForget(const char*) override { return false; }
  bool FileWrite(const char*, const void*, int32_t) override { return false; }
  bool SetSyncPlatforms(const char*, uint32_t) override { return false; }
  int32_t FileRead(const char*, void*, int32_t) override { return 0; }
  bool FileDelete(const char*) override { return false; }
  bool FileExists(const char*) override { return false; }
  // 0 is also the size of an empty file; FileExists() is the call that reports the file as absent.
  int32_t GetFileSize(const char*) override { return 0; }
  SteamApiCall FileShare(const char*) override { return 0; }
  SteamApiCall PublishWorkshopFile(const char*, const char*, uint32_t, const char*, const char*, int32_t,
                                   int32_t) override {
    return 0;
  }
  void HookScreenshots(bool) override {}
  uint32_t AddScreenshotToLibrary(const char*, int32_t, int32_t) override { return 0; }
  bool HasUtils() override { return false; }
  bool IsOverlayEnabled() override { return false; }
  bool HasFriends() override { return false; }
  void ActivateGameOverlay(const char*) override {}
  bool LoggedOn() override { return false; }
  uint64_t GetSteamId() override { return 0; }
  std::string GetPersonaName() override { return ""; }
  std::string GetFriendPersonaName(uint64_t) override { return ""; }
};

NullSteamClient g_nullSteamClient;  // keeps nothing

}  // namespace

// Keeps the bare pointer without taking ownership: the client must stay alive until another is
// set. Passing null brings the null client back.
void HostSteam_SetClient(ISteamClient* client) { Host_State().steam = client; }
// The pointer is looked up on each call, so a change takes effect at the next one, while a
// reference kept from earlier still names the old client.
ISteamClient& HostSteam_Client() {
  ISteamClient* client = Host_State().steam;
  return client != nullptr ? *client : g_nullSteamClient;
}
