// The store platform (Steam): the binding's life cycle and the services the
// steam_ built-ins forward to. The client is reached through the host layer
// (Host/SteamClient.h), whose callbacks and call results come back inside
// Steam_Process; on this platform no client loads, so the binding stays off
// after logging why, and every operation gives its failure value.
#pragma once

#include <cstdint>
#include <string>

// Decides from the general chunk's application id whether to start the
// binding, and starts it (once per run: a second call only logs).
void Steam_Init();
bool Steam_IsInitialised();
// Once per frame: the client's callbacks, then the statistics stored when needed.
void Steam_Process();
void Steam_Shutdown();
// The last start-up message ("" when none).
const std::string& Steam_LastMessage();

// ---- Statistics and achievements (0 while the statistics are not ready) ----
int32_t SteamStats_SetAchievement(const char* name);
int32_t SteamStats_GetAchievement(const char* name);
int32_t SteamStats_ClearAchievement(const char* name);
int32_t SteamStats_SetStatInt(const char* name, int32_t value);
int32_t SteamStats_SetStatFloat(const char* name, double value);
int32_t SteamStats_SetStatAvgRate(const char* name, double count, double length);
int32_t SteamStats_GetStatInt(const char* name);
double SteamStats_GetStatFloat(const char* name);
double SteamStats_GetStatAvgRate(const char* name);
int32_t SteamStats_ResetAll(bool achievements_too);
int32_t SteamStats_Ready();
// ---- Leaderboards (0, or -1 for a download, unless logged on) ----
// Finds the leaderboard, creating it when missing. 1 when asked for.
int32_t SteamLeaderboard_Create(const char* name, int32_t sort, int32_t display);
// Keeps the better score. 1 when sent, or queued until the handle is known.
int32_t SteamLeaderboard_Upload(const char* name, int32_t score);
// kind 0 global, 1 around the user, 2 friends. The request id; the rows come
// later as the asynchronous event 69 whose map's "id" is that id.
int32_t SteamLeaderboard_Download(const char* name, int32_t kind, int32_t start, int32_t end);

// ---- Cloud, workshop, screenshots, overlay and user ----
int32_t SteamCloud_IsEnabledForApp();
int32_t SteamCloud_IsEnabledForAccount();
int32_t SteamCloud_FilePersisted(const char* name);
double SteamCloud_QuotaTotal();
double SteamCloud_QuotaFree();
// Writes at most the text's own bytes: a size beyond them is cut to them.
int32_t SteamCloud_FileWrite(const char* name, const std::string& data, int32_t size);
int32_t SteamCloud_FileWriteFile(const char* name, const char* local_name);
// The file's text; false when there is none.
bool SteamCloud_FileRead(const char* name, std::string* text);
int32_t SteamCloud_FileDelete(const char* name);
int32_t SteamCloud_FileExists(const char* name);
int32_t SteamCloud_FileSize(const char* name);
// 1 when the share was asked for; its result is only logged.
int32_t SteamCloud_FileShare(const char* name);
// Shares the file (and a preview unless its name is empty), then publishes
// them; 1 when started. One publish at a time.
int32_t SteamWorkshop_Publish(const char* file, const char* preview, const char* title, const char* description);
int32_t SteamScreenshots_IsRequested();
double SteamScreenshots_Send(const char* file, int32_t width, int32_t height);
int32_t SteamOverlay_Activate(int32_t index);
int32_t SteamOverlay_IsEnabled();
int32_t SteamOverlay_IsActivated();
int32_t SteamUser_IsLoggedOn();
double SteamUser_GetSteamId();
std::string SteamUser_GetPersonaName();

void Steam_Reset();
