// Leaderboards: found or created by name, scores uploaded and rows
// downloaded. A request made before its leaderboard's handle is known waits in
// the queue and goes out when the handle comes. A search or upload the store
// keeps failing is given up after a few tries.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Async/AsyncRequest.h"
#include "Steam/Steam.h"
#include "Steam/SteamState.h"
#include "Support/DataStructures.h"

namespace {

constexpr size_t kBoardNameMax = 128;
constexpr size_t kMaxBoards = 31;
constexpr int32_t kMaxRows = 100;
constexpr int32_t kKeepBest = 1;
constexpr int32_t kSteamAsyncEvent = 69;
// Calls made for one search or upload when the store keeps failing them: a
// retry comes with each failed result, so without a bound it never ends.
constexpr int32_t kMostTries = 5;

SteamState& State() { return Steam_State(); }

// Names are kept and compared over their first 128 bytes.
std::string BoardName(const char* name) { return std::string(name, strnlen(name, kBoardNameMax)); }

// A download's request: the rows it got, for its completion.
class LeaderboardDownload final : public AsyncRequest {
 public:
  LeaderboardDownload();
  uint64_t leaderboard = 0;
  std::string name;
  std::vector<SteamLeaderboardEntry> rows;  // at most 100
};

LeaderboardEntry* FindBoard(const std::string& name) {
  for (LeaderboardEntry& e : State().boards)
    if (e.name == name) return &e;
  return nullptr;
}

// A new entry, or null when the table is full.
LeaderboardEntry* AddBoard(const std::string& name, bool creating) {
  if (State().boards.size() >= kMaxBoards) return nullptr;
  LeaderboardEntry e;
  e.name = name;
  e.creating = creating;
  State().boards.push_back(e);
  return &State().boards.back();
}

class FindCall final : public SteamCall {
 public:
  FindCall(std::string name_, bool create_, int32_t sort_, int32_t display_)
      : name(std::move(name_)), create(create_), sort(sort_), display(display_) {}
  // False when the client gave the search no handle.
  bool Ask() {
    Bind(create ? SteamApi().FindOrCreateLeaderboard(name.c_str(), sort, display)
                : SteamApi().FindLeaderboard(name.c_str()));
    return Bound();
  }
  void TryAgain();

 private:
  void Run(const SteamResult& result, bool io_failure) override;
  std::string name;
  bool create;
  int32_t sort, display;
  int32_t tries = 1;
};

class UploadCall final : public SteamCall {
  void Run(const SteamResult& result, bool io_failure) override;
  int32_t tries = 1;
};

class DownloadCall final : public SteamCall {
 public:
  explicit DownloadCall(int32_t id_) : id(id_) {}

 private:
  void Run(const SteamResult& result, bool io_failure) override;
  int32_t id;
};

// A call the client gives no handle is never answered: it fails at once, the
// way a failed result would, and leaves the pool.
void AskFind(const std::string& name, bool create, int32_t sort, int32_t display) {
  auto* call = SteamCalls_New<FindCall>(name, create, sort, display);
  if (call->Ask()) return;
  call->TryAgain();
  if (!call->Bound()) State().calls.erase(call);
}

void UploadNow(uint64_t leaderboard, int32_t score) {
  auto* call = SteamCalls_New<UploadCall>();
  call->Bind(SteamApi().UploadLeaderboardScore(leaderboard, kKeepBest, score));
  if (call->Bound()) return;
  SteamLog().Output("Upload of score %d to \"%s\" could not be sent\n", score,
                    SteamApi().GetLeaderboardName(leaderboard).c_str());
  State().calls.erase(call);
}

void DownloadNow(uint64_t leaderboard, int32_t id, int32_t kind, int32_t start, int32_t end) {
  auto* call = SteamCalls_New<DownloadCall>(id);
  call->Bind(SteamApi().DownloadLeaderboardEntries(leaderboard, kind, start, end));
  if (call->Bound()) return;
  SteamLog().Output("Download leaderboard scores: the download could not be started\n");
  if (AsyncRequest* context = AsyncRequest_Find(id)) {
    context->status = -1;
    context->state = kAsyncFinished;
  }
  State().calls.erase(call);
}

// Sent at once when the handle is known, else queued. The name is looked for
// only after the request is queued: a search that fails at once ends what
// waits for it.
void SendOrQueue(LeaderboardRequest r) {
  LeaderboardEntry* e = FindBoard(r.name);
  if (e != nullptr && e->found) {
    if (r.upload)
      UploadNow(e->handle, r.score);
    else
      DownloadNow(e->handle, r.context->id, r.kind, r.start, r.end);
    return;
  }
  const std::string name = r.name;
  State().queue.push_front(std::move(r));
  if (e != nullptr) return;  // already looked for
  AddBoard(name, false);  // a name past the table's end is still looked for
  AskFind(name, false, 0, 0);
}

void Send(const LeaderboardRequest& r, uint64_t leaderboard) {
  const std::string name = SteamApi().GetLeaderboardName(leaderboard);
  if (r.upload) {
    SteamLog().Output("Sending queued LB post: %s, %d \n", name.c_str(), r.score);
    UploadNow(leaderboard, r.score);
  } else {
    SteamLog().Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name.c_str(), r.context->id, r.kind, r.start,
                      r.end);
    DownloadNow(leaderboard, r.context->id, r.kind, r.start, r.end);
  }
}

void SendQueued() {
  auto& queue = State().queue;
  for (auto it = queue.begin(); it != queue.end();) {
    const LeaderboardEntry* e = FindBoard(it->name);
    if (e != nullptr && e->found) {
      const LeaderboardRequest r = *it;
      it = queue.erase(it);
      Send(r, e->handle);
    } else {
      ++it;
    }
  }
}

// The leaderboard does not exist: its uploads go, its downloads fail.
void DropQueued(const std::string& name) {
  auto& queue = State().queue;
  for (auto it = queue.begin(); it != queue.end();) {
    if (it->name != name) {
      ++it;
      continue;
    }
    if (it->context != nullptr) {
      it->context->status = -1;
      it->context->state = kAsyncFinished;
    }
    it = queue.erase(it);
  }
}

void RemoveBoard(LeaderboardEntry* e) {
  auto& boards = State().boards;
  *e = boards.back();
  boards.pop_back();
}

void FindCall::Run(const SteamResult& result, bool io_failure) {
  const auto* r = std::get_if<SteamLeaderboardFound>(&result);
  if (r == nullptr) return;
  LeaderboardEntry* e = FindBoard(name);
  if (e == nullptr) {
    // Past the table's end: what waits for this name would wait for ever.
    SteamLog().Output("ERROR: failed to find entry for leaderboard: %s\n", name.c_str());
    DropQueued(name);
    return;
  }
  if (io_failure) {
    TryAgain();
    return;
  }
  if (r->found) {
    SteamLog().Output("found leaderboard: %s\n", name.c_str());
    e->handle = r->leaderboard;
    e->found = true;
    SendQueued();
  } else {
    SteamLog().Output("Failed to find leaderboard \"%s\"\n", name.c_str());
    DropQueued(name);
    RemoveBoard(e);
  }
}

// A failed try: another while tries are left, else the search is given up and
// what waits for it ends.
void FindCall::TryAgain() {
  while (tries < kMostTries) {
    SteamLog().Output("IO Error finding leaderboard \"%s\" - retrying\n", name.c_str());
    ++tries;
    if (Ask()) return;
  }
  SteamLog().Output("IO Error finding leaderboard \"%s\" - given up\n", name.c_str());
  DropQueued(name);
  if (LeaderboardEntry* e = FindBoard(name)) RemoveBoard(e);
}

void UploadCall::Run(const SteamResult& result, bool io_failure) {
  const auto* r = std::get_if<SteamScoreUploaded>(&result);
  if (r == nullptr) return;
  const std::string name = SteamApi().GetLeaderboardName(r->leaderboard);
  if (!io_failure && r->success) {
    SteamLog().Output("uploaded score %d to lb %s\n", r->score, name.c_str());
    return;
  }
  if (io_failure)
    SteamLog().Output("IO Error uploading score %d to \"%s\"\n", r->score, name.c_str());
  else
    SteamLog().Output("Failed to upload score %d to \"%s\"\n", r->score, name.c_str());
  if (tries >= kMostTries) {
    SteamLog().Output("Upload of score %d to \"%s\" given up\n", r->score, name.c_str());
    return;
  }
  ++tries;
  SteamLog().Output("Retrying upload...\n");
  Bind(SteamApi().UploadLeaderboardScore(r->leaderboard, kKeepBest, r->score));
  if (!Bound()) SteamLog().Output("Upload of score %d to \"%s\" could not be sent\n", r->score, name.c_str());
}

void DownloadCall::Run(const SteamResult& result, bool io_failure) {
  const auto* r = std::get_if<SteamScoresDownloaded>(&result);
  if (r == nullptr) return;
  auto* context = dynamic_cast<LeaderboardDownload*>(AsyncRequest_Find(id));
  if (context == nullptr) {
    SteamLog().Output("ERROR: failed to identify context for leaderboard download result\n");
    return;
  }
  context->state = kAsyncFinished;
  if (io_failure) {
    context->status = -1;
    SteamLog().Output("Download leaderboard scores: IO Failure\n");
    return;
  }
  context->status = 1;
  context->leaderboard = r->leaderboard;
  context->name = BoardName(SteamApi().GetLeaderboardName(r->leaderboard).c_str());
  const int32_t count = std::clamp(r->count, 0, kMaxRows);
  SteamLog().Output("got scores for lb:%s %d entries\n", context->name.c_str(), count);
  context->rows.assign(static_cast<size_t>(count), SteamLeaderboardEntry{});
  for (int32_t i = 0; i < count; ++i)
    SteamApi().GetDownloadedLeaderboardEntry(r->entries, i, &context->rows[static_cast<size_t>(i)]);
}

void AppendEscaped(std::string* out, const std::string& text) {
  for (char c : text) {
    if (c == '"' || c == '\\') out->push_back('\\');
    out->push_back(c);
  }
}

std::string RowsText(const std::vector<SteamLeaderboardEntry>& rows) {
  std::string text = "{\n\"entries\": [\n";
  char numbers[64];
  for (size_t i = 0; i < rows.size(); ++i) {
    text += "{ \"name\":\"";
    AppendEscaped(&text, SteamApi().GetFriendPersonaName(rows[i].user));
    std::snprintf(numbers, sizeof numbers, "\" , \"score\":%d , \"rank\":%d }", rows[i].score, rows[i].global_rank);
    text += numbers;
    text += i + 1 < rows.size() ? ",\n" : "\n";
  }
  text += "]}";
  return text;
}

int32_t CompleteDownload(AsyncRequest* request, void*, int32_t* map_index) {
  auto* d = static_cast<LeaderboardDownload*>(request);
  const bool ok = d->status >= 0;
  const std::string rows = ok ? RowsText(d->rows) : std::string();
  const DSMapPair pairs[] = {
      {"id", static_cast<double>(d->id), nullptr},
      {"status", ok ? 0.0 : -1.0, nullptr},
      {"lb_name", 0, ok ? d->name.c_str() : nullptr},
      {"num_entries", ok ? static_cast<double>(d->rows.size()) : 0.0, nullptr},
      {"entries", 0, ok ? rows.c_str() : nullptr},
  };
  *map_index = DS_CreateMapFromPairs(static_cast<int32_t>(std::size(pairs)), pairs);
  return kSteamAsyncEvent;
}

LeaderboardDownload::LeaderboardDownload() : AsyncRequest(nullptr, CompleteDownload, nullptr, nullptr) {}

}  // namespace

int32_t SteamLeaderboard_Create(const char* name_text, int32_t sort, int32_t display) {
  if (!State().initialised) return 0;
  if (!SteamApi().LoggedOn()) {
    SteamLog().Output("Create leaderboard failed: must be logged on\n");
    return 0;
  }
  const std::string name = BoardName(name_text);
  LeaderboardEntry* e = FindBoard(name);
  if (e != nullptr && (e->found || e->creating)) return 1;
  if (e != nullptr)
    e->creating = true;
  else
    AddBoard(name, true);
  AskFind(name, true, sort, display);
  return 1;
}

int32_t SteamLeaderboard_Upload(const char* name_text, int32_t score) {
  if (!State().initialised) return 0;
  if (!SteamApi().LoggedOn()) {
    SteamLog().Output("Upload score failed: must be logged on\n");
    return 0;
  }
  const std::string name = BoardName(name_text);
  LeaderboardRequest r;
  r.name = name;
  r.upload = true;
  r.score = score;
  SendOrQueue(std::move(r));
  return 1;
}

int32_t SteamLeaderboard_Download(const char* name_text, int32_t kind, int32_t start, int32_t end) {
  if (!State().initialised) return -1;
  if (!SteamApi().LoggedOn()) {
    SteamLog().Output("Download scores failed: must be logged on\n");
    return -1;
  }
  auto* context = new LeaderboardDownload();  // the request list owns it
  const std::string name = BoardName(name_text);
  LeaderboardRequest r;
  r.name = name;
  r.kind = kind;
  r.start = start;
  r.end = end;
  r.context = context;
  SendOrQueue(std::move(r));
  return context->id;
}

// The waiting requests go; their downloads stay unfinished in the list.
void SteamLeaderboard_Stop() { State().queue.clear(); }
