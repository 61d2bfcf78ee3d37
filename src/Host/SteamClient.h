// The Steam client library of the host system, as the store binding calls it.
// There is no client library for this platform: the null client, installed
// until a backend is, fails to load the way a missing library does, so the
// binding takes its "did not start" path and every store built-in gives its
// off value. A test installs a client of its own to drive a started binding.
#pragma once

#include <cstdint>
#include <string>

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
};

// Installs a client (not owned); null puts back the null client.
void HostSteam_SetClient(ISteamClient* client);
ISteamClient& HostSteam_Client();
