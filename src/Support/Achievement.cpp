/*
 * Keeps a list of achievement posts in the shared support state and mirrors it to a file in the
 * save area. Loading parses the file into the list, and changes to the list's contents or order
 * are followed by a save of the whole list. Achievement_Step works on the head entry: it starts a
 * post, waits in state 1 for Achievement_ReportPosted, then removes the entry or moves it to the
 * back and waits. Steps do nothing until Achievement_SetLoggedIn(true) has been called.
 */
#include "Support/Achievement.h"

#include <algorithm>
#include <mutex>

#include "File/FileData.h"
#include "Support/SupportState.h"

const char kAchievementCacheName[] = "playerachievementcache.dat";

namespace {

SupportModuleState::Achievements& Cache() { return Support_State().achievements; }

uint32_t GetU32(const std::vector<uint8_t>& d, size_t at) {
  // Needs four readable bytes from `at`; the callers check this first. Each byte is widened before
  // its shift, so the top one cannot reach a sign bit.
  return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 3]} << 24;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool Append(int32_t type, std::string name, uint32_t value) {
  // Both loading and adding come through here, so records past the limit in a file are dropped as
  // well.
  if (static_cast<int32_t>(Cache().list.size()) >= kAchievementMaxEntries) return false;
  Cache().list.push_back({type, std::move(name), value});
  return true;
}

// The platform's posts: no service exists here, so they report nothing.
void PlatformPost(const AchievementCacheEntry&) {}

}  // namespace

void Achievement_LoadCache() {
  // A list that already has entries is left alone, so a second load cannot double them.
  if (!Cache().list.empty()) return;
  std::vector<uint8_t> data;
  if (!File_LoadFromSaveArea(kAchievementCacheName, &data)) return;
  // All records first, then one save: the file comes out with the same bytes.
  size_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < 4) break;
    int32_t type = static_cast<int32_t>(GetU32(data, at));
    size_t name_start = at + 4, nul = name_start;
    while (nul < data.size() && data[nul] != 0) ++nul;
    // The name needs its zero byte and four value bytes after it. For type 1, name "ab", value 7,
    // the zero is at 6, the value starts at 7 and the next record at 11.
    if (nul >= data.size() || data.size() - nul - 1 < 4) break;
    std::string name(reinterpret_cast<const char*>(data.data() + name_start), nul - name_start);
    Append(type, std::move(name), GetU32(data, nul + 1));
    at = nul + 5;
  }
  if (!Cache().list.empty()) Achievement_SaveCache();
}

// The zero byte ends a name on reading, so names must hold none; loading and Achievement_Add both
// see to that.
std::vector<uint8_t> Achievement_Serialise() {
  std::vector<uint8_t> out;
  for (const AchievementCacheEntry& e : Cache().list) {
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
  // The delay stands still too while logged out. The cases below rely on the list not being empty.
  if (!Cache().logged_in || Cache().list.empty()) return;
  std::lock_guard<std::mutex> hold(Cache().lock);
  switch (Cache().state) {
    case 0: {
      const AchievementCacheEntry& head = Cache().list.front();
      Cache().has_current = true;
      // Set before the post, so that a result reported from inside the post would not be
      // overwritten.
      Cache().state = 1;
      if (head.type >= 1 && head.type <= 5) {
        PlatformPost(head);
      } else {
        Cache().list.erase(Cache().list.begin());
        Cache().has_current = false;
        Achievement_SaveCache();
        Cache().delay = kAchievementRetryDelay;
        Cache().state = 4;
      }
      break;
    }
    case 2:
      if (Cache().has_current) Cache().list.erase(Cache().list.begin());
      Cache().has_current = false;
      Achievement_SaveCache();
      Cache().state = 0;
      break;
    case 3:
      Cache().delay = kAchievementRetryDelay;
      Cache().state = 4;
      if (Cache().has_current) {
        // The failed head goes to the back, so the others get a turn: A, B, C becomes B, C, A.
        std::rotate(Cache().list.begin(), Cache().list.begin() + 1, Cache().list.end());
        Achievement_SaveCache();
      }
      Cache().has_current = false;
      break;
    case 4:
      // A delay of 600 takes 600 steps to reach 0; the next step returns to state 0, and the one
      // after that posts.
      if (Cache().delay <= 0) Cache().state = 0;
      else --Cache().delay;
      break;
    default:
      break;
  }
}

void Achievement_SetLoggedIn(bool logged_in) { Cache().logged_in = logged_in; }
bool Achievement_LoggedIn() { return Cache().logged_in; }
void Achievement_ReportPosted(bool ok) { Cache().state = ok ? 2 : 3; }
int32_t Achievement_State() { return Cache().state; }
int32_t Achievement_Delay() { return Cache().delay; }
const std::vector<AchievementCacheEntry>& Achievement_List() { return Cache().list; }

void Achievement_Reset() {
  // Only memory is cleared; the saved file stays as it is.
  Cache().list.clear();
  Cache().logged_in = false;
  Cache().state = 0;
  Cache().delay = 0;
  Cache().has_current = false;
}
