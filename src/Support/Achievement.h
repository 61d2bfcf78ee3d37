// The achievement cache: posts waiting for a platform achievement service,
// kept in a list, saved to "playerachievementcache.dat" in the save area on
// every change and read back at start-up. This platform has no such service:
// nothing logs in, so the queue is loaded and saved but never worked off.
//
// The file is the records end to end: i32 type, the name and a NUL, 32-bit
// value (all little-endian). A record cut short by the end of the file is not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AchievementCacheEntry {
  int32_t type = 0;  // 1, 4: integer value; 2, 3, 5: single-precision value
  std::string name;
  uint32_t value = 0;
};

constexpr int32_t kAchievementMaxEntries = 2049;
constexpr int32_t kAchievementRetryDelay = 600;
extern const char kAchievementCacheName[];

void Achievement_LoadCache();
void Achievement_SaveCache();
// Appends an entry (nothing once the list holds 2049) and saves.
void Achievement_Add(int32_t type, const std::string& name, uint32_t value);
// One step of the posting state machine (once per frame).
void Achievement_Step();
void Achievement_SetLoggedIn(bool logged_in);
bool Achievement_LoggedIn();

// What a platform's post reports: state 2 (posted) or 3 (failed).
void Achievement_ReportPosted(bool ok);
int32_t Achievement_State();
int32_t Achievement_Delay();
const std::vector<AchievementCacheEntry>& Achievement_List();
// The records of the list, as saved.
std::vector<uint8_t> Achievement_Serialise();

void Achievement_Reset();
