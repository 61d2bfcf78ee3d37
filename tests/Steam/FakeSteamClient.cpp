/*
 * Plays the store's client for the binding's tests, entirely in memory. An asynchronous call is
 * only recorded and given a handle; its result is queued by the test or by the model, and the next
 * RunCallbacks hands it to the receiver registered for that handle. Posted callbacks share that
 * queue but go to the receivers registered for their id. A result whose call has no registration
 * when it is delivered is dropped, so the binding must register between making a call and the run
 * that answers it.
 */
#include "FakeSteamClient.h"

#include <algorithm>
#include <cstring>

namespace steamtest {

void FakeSteamClient::Post(const SteamResult& result) { pending_.push_back({false, 0, result, false}); }

// Marking the handle as answered keeps AnswerFromModel from queuing a second result for a call the
// test has scripted itself.
void FakeSteamClient::Answer(SteamApiCall call, const SteamResult& result, bool io_failure) {
  answered.insert(call);
  pending_.push_back({true, call, result, io_failure});
}

void FakeSteamClient::AnswerFromModel() {
  const std::vector<FakeCall> made = calls;  // answers may make new calls
  for (const FakeCall& c : made) {
    // Handle 0 means the call was refused, so no result can belong to it.
    if (c.handle == 0 || answered.count(c.handle)) continue;
    if (c.what == "find" || c.what == "create") {
      // Only create adds a board, the first as 77 and the next as 78; a find for an unknown name
      // is answered with found false and board 0.
      if (c.what == "create" && !boards.count(c.name)) boards[c.name] = next_board_++;
      const auto it = boards.find(c.name);
      SteamLeaderboardFound r;
      r.found = it != boards.end();
      r.leaderboard = r.found ? it->second : 0;
      Answer(c.handle, r);
    } else if (c.what == "upload") {
      SteamScoreUploaded r;
      r.success = true;
      r.leaderboard = c.board;
      // The score is echoed from the call, and rows stays as the test filled it.
      r.score = c.b;
      Answer(c.handle, r);
    } else if (c.what == "download") {
      SteamScoresDownloaded r;
      r.leaderboard = c.board;
      // The board id doubles as the entries handle, which is why GetDownloadedLeaderboardEntry can
      // look it up in rows. The count covers the board's whole list, whatever range was asked for.
      r.entries = c.board;
      r.count = static_cast<int32_t>(rows[c.board].size());
      Answer(c.handle, r);
    } else if (c.what == "share") {
      Answer(c.handle, SteamFileShared{1});
    } else if (c.what == "publish") {
      Answer(c.handle, SteamFilePublished{1});
    }
  }
}

std::vector<FakeCall> FakeSteamClient::CallsOf(const std::string& what) const {
  std::vector<FakeCall> out;
  for (const FakeCall& c : calls)
    if (c.what == what) out.push_back(c);
  return out;
}

// The pointer leads into calls, so it holds only until the next recorded call may move the vector.
const FakeCall* FakeSteamClient::LastCall(const std::string& what) const {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->what == what) return &*it;
  return nullptr;
}

bool FakeSteamClient::Load(int32_t* error) {
  *error = 0;
  return loaded;
}

void FakeSteamClient::RunCallbacks() {
  ++runs;
  // What the handlers post or answer waits for the next run.
  std::vector<Delivery> now;
  now.swap(pending_);
  for (const Delivery& d : now) {
    if (d.is_call) {
      const auto it = call_results.find(d.call);
      if (it == call_results.end()) continue;
      ISteamReceiver* receiver = it->second;
      // A call result is delivered once. Its registration goes before the receiver runs, so the
      // handler is free to change call_results, and a later unregister finds nothing to remove.
      call_results.erase(it);
      receiver->Receive(d.result, d.io_failure);
    } else {
      // Handlers may register or unregister while they run, which could invalidate an iterator
      // into callbacks, so the receivers are gathered first.
      std::vector<ISteamReceiver*> to;
      const auto range = callbacks.equal_range(SteamResult_Id(d.result));
      for (auto it = range.first; it != range.second; ++it) to.push_back(it->second);
      for (ISteamReceiver* receiver : to) receiver->Receive(d.result, false);
    }
  }
}

void FakeSteamClient::RegisterCallback(ISteamReceiver* receiver, int32_t id) { callbacks.emplace(id, receiver); }

// Removes one registration at most: a receiver registered twice for an id must unregister twice.
void FakeSteamClient::UnregisterCallback(ISteamReceiver* receiver, int32_t id) {
  const auto range = callbacks.equal_range(id);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == receiver) {
      callbacks.erase(it);
      return;
    }
  }
}

void FakeSteamClient::RegisterCallResult(ISteamReceiver* receiver, SteamApiCall call) { call_results[call] = receiver; }

void FakeSteamClient::UnregisterCallResult(ISteamReceiver* receiver, SteamApiCall call) {
  const auto it = call_results.find(call);
  // The receiver must match, so an old owner cannot remove a registration that has since been
  // replaced for the same call.
  if (it != call_results.end() && it->second == receiver) call_results.erase(it);
}

bool FakeSteamClient::SetAchievement(const char* name) {
  achievements.insert(name);
  return true;
}

bool FakeSteamClient::GetAchievement(const char* name, bool* achieved) {
  *achieved = achievements.count(name) > 0;
  return true;
}

bool FakeSteamClient::UpdateAvgRateStat(const char* name, float count, double length) {
  // A length of zero or less is refused before the division and leaves the stored value alone.
  if (length <= 0) return false;
  stats[name] = count / length;
  return true;
}

bool FakeSteamClient::GetStatInt(const char* name, int32_t* v) {
  // Checked before the lookup, because operator[] would add a missing statistic as 0.
  if (!stats.count(name)) return false;
  *v = static_cast<int32_t>(stats[name]);
  return true;
}

bool FakeSteamClient::GetStatFloat(const char* name, float* v) {
  if (!stats.count(name)) return false;
  *v = static_cast<float>(stats[name]);
  return true;
}

SteamApiCall FakeSteamClient::Record(FakeCall call) {
  // A refused call uses up no number: after 1000, a refusal gives 0 and the next accepted call
  // still gets 1001.
  call.handle = refused.count(call.what) ? 0 : next_call_++;
  calls.push_back(call);
  return call.handle;
}

SteamApiCall FakeSteamClient::FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) {
  FakeCall c;
  c.what = "create";
  c.name = name;
  c.a = sort;
  c.b = display;
  return Record(c);
}

SteamApiCall FakeSteamClient::FindLeaderboard(const char* name) {
  FakeCall c;
  c.what = "find";
  c.name = name;
  return Record(c);
}

std::string FakeSteamClient::GetLeaderboardName(uint64_t leaderboard) {
  for (const auto& [name, handle] : boards)
    if (handle == leaderboard) return name;
  return "";
}

SteamApiCall FakeSteamClient::DownloadLeaderboardEntries(uint64_t leaderboard, int32_t kind, int32_t start,
                                                         int32_t end) {
  FakeCall c;
  c.what = "download";
  c.board = leaderboard;
  c.a = kind;
  c.b = start;
  c.c = end;
  return Record(c);
}

bool FakeSteamClient::GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, SteamLeaderboardEntry* entry) {
  const auto it = rows.find(entries);
  if (it == rows.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return false;
  *entry = it->second[static_cast<size_t>(index)];
  return true;
}

SteamApiCall FakeSteamClient::UploadLeaderboardScore(uint64_t leaderboard, int32_t method, int32_t score) {
  FakeCall c;
  c.what = "upload";
  c.board = leaderboard;
  c.a = method;
  c.b = score;
  return Record(c);
}

bool FakeSteamClient::GetQuota(int32_t* total, int32_t* available) {
  *total = 1000;
  *available = 400;
  return true;
}

bool FakeSteamClient::FileWrite(const char* name, const void* data, int32_t size) {
  // Built from the size and not from a terminator, so zero bytes inside the data are kept.
  files[name] = std::string(static_cast<const char*>(data), static_cast<size_t>(size));
  return true;
}

int32_t FakeSteamClient::FileRead(const char* name, void* data, int32_t size) {
  const std::string& f = files[name];
  // Copies no more than the caller's buffer holds and returns that count; no terminating zero is
  // added.
  const int32_t n = std::min<int32_t>(size, static_cast<int32_t>(f.size()));
  std::memcpy(data, f.data(), static_cast<size_t>(n));
  return n;
}

int32_t FakeSteamClient::GetFileSize(const char* name) {
  return files.count(name) ? static_cast<int32_t>(files[name].size()) : 0;
}

SteamApiCall FakeSteamClient::FileShare(const char* name) {
  FakeCall c;
  c.what = "share";
  c.name = name;
  return Record(c);
}

SteamApiCall FakeSteamClient::PublishWorkshopFile(const char* file, const char* preview, uint32_t app_id,
                                                  const char* title, const char* description, int32_t visibility,
                                                  int32_t file_type) {
  FakeCall c;
  c.what = "publish";
  c.name = file;
  c.preview = preview;
  c.app_id = app_id;
  c.title = title;
  c.description = description;
  c.visibility = visibility;
  c.file_type = file_type;
  return Record(c);
}

uint32_t FakeSteamClient::AddScreenshotToLibrary(const char* path, int32_t, int32_t) {
  screenshot_path = path;
  // Above the largest int32_t, so a test can tell whether the handle stays unsigned on its way to
  // the game.
  return 0xFFFFFFF0u;
}

std::string FakeSteamClient::GetFriendPersonaName(uint64_t user) {
  const auto it = personas.find(user);
  return it != personas.end() ? it->second : "";
}

}  // namespace steamtest
