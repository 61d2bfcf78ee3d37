#include "Support/Achievement.h"

#include <algorithm>
#include <mutex>

#include "IO/FileData.h"

const char kAchievementCacheName[] = "playerachievementcache.dat";

namespace {

std::vector<AchievementCacheEntry> g_list;
bool g_loggedIn = false;
int32_t g_state = 0;
int32_t g_delay = 0;
bool g_hasCurrent = false;  // the head of the list is being posted
std::mutex g_lock;          // "comsachievementcache"

uint32_t GetU32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 3]} << 24;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool Append(int32_t type, std::string name, uint32_t value) {
  if (static_cast<int32_t>(g_list.size()) >= kAchievementMaxEntries) return false;
  g_list.push_back({type, std::move(name), value});
  return true;
}

// The platform's posts: no service exists here, so they report nothing.
void PlatformPost(const AchievementCacheEntry&) {}

}  // namespace

void Achievement_LoadCache() {
  if (!g_list.empty()) return;
  std::vector<uint8_t> data;
  if (!File_LoadFromSaveArea(kAchievementCacheName, &data)) return;
  // All records first, then one save: the file comes out with the same bytes.
  size_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < 4) break;
    int32_t type = static_cast<int32_t>(GetU32(data, at));
    size_t name_start = at + 4, nul = name_start;
    while (nul < data.size() && data[nul] != 0) ++nul;
    if (nul >= data.size() || data.size() - nul - 1 < 4) break;
    std::string name(reinterpret_cast<const char*>(data.data() + name_start), nul - name_start);
    Append(type, std::move(name), GetU32(data, nul + 1));
    at = nul + 5;
  }
  if (!g_list.empty()) Achievement_SaveCache();
}

std::vector<uint8_t> Achievement_Serialise() {
  std::vector<uint8_t> out;
  for (const AchievementCacheEntry& e : g_list) {
    PutU32(&out, static_cast<uint32_t>(e.type));
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.push_back(0);
    PutU32(&out, e.value);
  }
  return out;
}

void Achievement_SaveCache() {
  std::vector<uint8_t> bytes = Achievement_Serialise();
  File_Write(kAchievementCacheName, bytes.data(), bytes.size());
}

void Achievement_Add(int32_t type, const std::string& name, uint32_t value) {
  // A name ends at its first zero byte, as the file stores it.
  if (Append(type, name.substr(0, name.find('\0')), value)) Achievement_SaveCache();
}

void Achievement_Step() {
  if (!g_loggedIn || g_list.empty()) return;
  std::lock_guard<std::mutex> hold(g_lock);
  switch (g_state) {
    case 0: {
      const AchievementCacheEntry& head = g_list.front();
      g_hasCurrent = true;
      g_state = 1;
      if (head.type >= 1 && head.type <= 5) {
        PlatformPost(head);
      } else {
        g_list.erase(g_list.begin());
        g_hasCurrent = false;
        Achievement_SaveCache();
        g_delay = kAchievementRetryDelay;
        g_state = 4;
      }
      break;
    }
    case 2:
      if (g_hasCurrent) g_list.erase(g_list.begin());
      g_hasCurrent = false;
      Achievement_SaveCache();
      g_state = 0;
      break;
    case 3:
      g_delay = kAchievementRetryDelay;
      g_state = 4;
      if (g_hasCurrent) {
        std::rotate(g_list.begin(), g_list.begin() + 1, g_list.end());
        Achievement_SaveCache();
      }
      g_hasCurrent = false;
      break;
    case 4:
      if (g_delay <= 0) g_state = 0;
      else --g_delay;
      break;
    default:
      break;
  }
}

void Achievement_SetLoggedIn(bool logged_in) { g_loggedIn = logged_in; }
bool Achievement_LoggedIn() { return g_loggedIn; }
void Achievement_ReportPosted(bool ok) { g_state = ok ? 2 : 3; }
int32_t Achievement_State() { return g_state; }
int32_t Achievement_Delay() { return g_delay; }
const std::vector<AchievementCacheEntry>& Achievement_List() { return g_list; }

void Achievement_Reset() {
  g_list.clear();
  g_loggedIn = false;
  g_state = 0;
  g_delay = 0;
  g_hasCurrent = false;
}
