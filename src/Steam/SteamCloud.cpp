// Cloud files, workshop publishing, screenshots, the overlay and the user.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "File/FileLocations.h"
#include "Steam/Steam.h"
#include "Steam/SteamState.h"

namespace {

// Compared with the results of both shares and publishes.
constexpr int32_t kShareOk = 1;
constexpr uint32_t kAllPlatforms = 0xFFFFFFFFu;
// A cloud file larger than this is not read into a text.
constexpr int32_t kMaxCloudRead = 64 << 20;

// Tested first by the operations below, so that with the binding off they give their failure value
// without calling the client.
bool On() { return Steam_State().initialised; }

// The full path of a local file by the read rule (save area first, then the
// program folder); "" when it is in neither.
std::string LocalFile(const char* name) {
  // A file in the save area hides one of the same name in the program folder.
  if (File_ExistsInSaveArea(name)) return File_SavePath(name);
  if (File_Exists(name)) return File_ProgramPath(name);
  return "";
}

// A share asked for by the game: its result is only logged.
class ShareCall final : public SteamCall {
  // A result of another type is ignored. The I/O flag is tested before the result code, so a
  // transport failure is logged as such whatever the code holds.
  void Run(const SteamResult& result, bool io_failure) override {
    const auto* r = std::get_if<SteamFileShared>(&result);
    if (r == nullptr) return;
    if (io_failure)
      SteamLog().Output("File share failed : IO Failure\n");
    else if (r->result != kShareOk)
      SteamLog().Output("File share failed with error: %d\n", r->result);
    else
      SteamLog().Output("File share success\n");
  }
};

// A share of a publish: the last one to come publishes, unless one failed.
class PublishShareCall final : public SteamCall {
  // Each share of a publish counts shares_pending down, and the one that reaches 0 decides. With a
  // preview the count goes 2, 1, 0, so the first result only records success or failure, and the
  // order in which the two arrive does not matter.
  void Run(const SteamResult& result, bool io_failure) override {
    const auto* r = std::get_if<SteamFileShared>(&result);
    if (r == nullptr) return;
    SteamState& s = Steam_State();
    if (io_failure) {
      SteamLog().Output("File share failed: IO Failure\n");
      // A failure is only noted here. Returning at once would skip the countdown, and publishing
      // would stay set and block later publishes.
      s.share_failed = true;
    } else if (r->result != kShareOk) {
      SteamLog().Output("File share failed with error: %d\n", r->result);
      s.share_failed = true;
    } else {
      SteamLog().Output("File share success\n");
    }
    if (--s.shares_pending != 0) return;
    // The publish ends here without reaching the workshop, and clearing the flag lets the game try
    // again.
    if (s.share_failed || !s.publish_call) {
      s.publishing = false;
      return;
    }
    // The names and texts come from the state, where SteamWorkshop_Publish put them, because this
    // runs long after that call has returned. The publish_call object is not pooled and is bound
    // anew for each publish.
    s.publish_call->Bind(SteamApi().PublishWorkshopFile(s.publish_file.c_str(), s.publish_preview.c_str(),
                                                        SteamApi().GetAppId(), s.publish_title.c_str(),
                                                        s.publish_description.c_str(), 0, 0));
    // No handle: no result will ever end this publish, and a later one could not start.
    if (!s.publish_call->Bound()) {
      SteamLog().Output("Error publishing to workshop - the publish could not be started\n");
      s.publishing = false;
    }
  }
};

// Waits for the last step of a publish, bound by the final PublishShareCall.
class PublishCall final : public SteamCall {
  void Run(const SteamResult& result, bool io_failure) override {
    const auto* r = std::get_if<SteamFilePublished>(&result);
    if (r == nullptr) return;
    if (!io_failure && r->result == kShareOk)
      SteamLog().Output("workshop publish success\n");
    else
      SteamLog().Output("Error publishing to workshop - error code %d\n", r->result);
    // Cleared after success and failure alike, since SteamWorkshop_Publish refuses to start while
    // it is set.
    Steam_State().publishing = false;
  }
};

// Only raises a flag, which stays up until the game asks through SteamScreenshots_IsRequested;
// several requests before that count as one.
void OnScreenshotRequested(const SteamResult& result) {
  if (std::holds_alternative<SteamScreenshotRequested>(result)) Steam_State().screenshot_requested = true;
}

void OnOverlayActivated(const SteamResult& result) {
  const auto* r = std::get_if<SteamOverlayActivated>(&result);
  if (r == nullptr) return;
  // Kept so that the game can poll the overlay's state at any time between callbacks.
  Steam_State().overlay_active = r->active;
  SteamLog().Output(r->active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
}

// The position is the index the game passes: 0 opens "Friends" and 5 opens "Achievements". The
// range test in SteamOverlay_Activate must change along with the number of entries.
const char* const kOverlayDialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup",
                                       "Achievements"};

}  // namespace

// ---- Start-up and shut-down ----

void SteamPublish_Start() { Steam_State().publish_call = std::make_unique<PublishCall>(); }

// Forgets a publish at whatever stage it is, so that one cut short does not make the next start
// refuse new ones. Its shares are pooled calls and are dropped by SteamCalls_UnbindAll, which
// Steam_Shutdown runs afterwards.
void SteamPublish_Stop() {
  SteamState& s = Steam_State();
  // Unbound first so that the client no longer holds the object's address when reset destroys it.
  if (s.publish_call) s.publish_call->Unbind();
  s.publish_call.reset();
  s.publishing = false;
  s.share_failed = false;
  s.shares_pending = 0;
  s.publish_file.clear();
  s.publish_preview.clear();
  s.publish_title.clear();
  s.publish_description.clear();
}

void SteamScreenshots_Start() {
  Steam_State().screenshot_callback = std::make_unique<SteamCallbacks>(
      std::initializer_list<int32_t>{SteamScreenshotRequested::kId}, OnScreenshotRequested);
  // The hook makes the game, not the client, answer screenshot requests, so the callback that
  // hears them is registered beforehand.
  SteamApi().HookScreenshots(true);
}

void SteamScreenshots_Stop() {
  SteamState& s = Steam_State();
  if (s.screenshot_callback) s.screenshot_callback->Unregister();
  s.screenshot_callback.reset();
  // A request not yet read is dropped, so it does not show up after a later start.
  s.screenshot_requested = false;
}

void SteamOverlay_Start() {
  Steam_State().overlay_callback = std::make_unique<SteamCallbacks>(
      std::initializer_list<int32_t>{SteamOverlayActivated::kId}, OnOverlayActivated);
}

void SteamOverlay_Stop() {
  SteamState& s = Steam_State();
  if (s.overlay_callback) s.overlay_callback->Unregister();
  s.overlay_callback.reset();
  // No callback will report the overlay closing any more, so the flag is lowered here.
  s.overlay_active = false;
}

// ---- Cloud files ----

int32_t SteamCloud_IsEnabledForApp() { return On() && SteamApi().IsCloudEnabledForApp() ? 1 : 0; }
int32_t SteamCloud_IsEnabledForAccount() { return On() && SteamApi().IsCloudEnabledForAccount() ? 1 : 0; }
int32_t SteamCloud_FilePersisted(const char* name) { return On() && SteamApi().FilePersisted(name) ? 1 : 0; }

// 0 stands both for a binding that is off and for a failed query. The client gives both figures at
// once, and only one is used.
double SteamCloud_QuotaTotal() {
  int32_t total = 0, available = 0;
  return On() && SteamApi().GetQuota(&total, &available) ? total : 0;
}

double SteamCloud_QuotaFree() {
  int32_t total = 0, available = 0;
  return On() && SteamApi().GetQuota(&total, &available) ? available : 0;
}

// The size is fitted to the text before any byte is read: 100 for a 5-byte text becomes 5, and a
// negative size becomes 0.
int32_t SteamCloud_FileWrite(const char* name, const std::string& data, int32_t size) {
  if (!On()) return 0;
  if (size < 0) size = 0;
  if (static_cast<size_t>(size) > data.size()) size = static_cast<int32_t>(data.size());
  SteamApi().FileForget(name);
  // The platforms are set only for a file that was really written, and their outcome does not
  // change the result.
  if (!SteamApi().FileWrite(name, data.data(), size)) return 0;
  SteamApi().SetSyncPlatforms(name, kAllPlatforms);
  return 1;
}

int32_t SteamCloud_FileWriteFile(const char* name, const char* local_name) {
  if (!On()) return 0;
  const std::string path = LocalFile(local_name);
  if (path.empty()) {
    SteamLog().Output("Failed to find local file %s\n", local_name);
    return 0;
  }
  // Binary mode keeps the bytes as they are on disk, with no change of line endings.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SteamLog().Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return 0;
  }
  // The extra parentheses around the first iterator are needed; without them the line would
  // declare a function instead of a string.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The limit is 67108864 bytes, and a file of exactly that size still passes. It also keeps the
  // size within int32_t for the cast below.
  if (bytes.size() > static_cast<size_t>(kMaxCloudRead)) return 0;
  return SteamCloud_FileWrite(name, bytes, static_cast<int32_t>(bytes.size()));
}

bool SteamCloud_FileRead(const char* name, std::string* text) {
  // Cleared before the first test, so every false return leaves the caller with an empty text.
  text->clear();
  if (!On()) return false;
  if (!SteamApi().FileExists(name)) {
    SteamLog().Output("File read failed: file does not exist\n");
    return false;
  }
  const int32_t size = SteamApi().GetFileSize(name);
  // An empty cloud file counts as having no text. The upper bound is checked before the buffer is
  // allocated, so a reported size cannot ask for more than 64 MiB.
  if (size <= 0 || size > kMaxCloudRead) return false;
  std::vector<char> bytes(static_cast<size_t>(size));
  // A read that brings fewer bytes than announced is a failure, and no part of it reaches the
  // caller.
  if (SteamApi().FileRead(name, bytes.data(), size) != size) return false;
  // A text ends at its first zero byte.
  text->assign(bytes.data(), strnlen(bytes.data(), bytes.size()));
  return true;
}

int32_t SteamCloud_FileDelete(const char* name) { return On() && SteamApi().FileDelete(name) ? 1 : 0; }
int32_t SteamCloud_FileExists(const char* name) { return On() && SteamApi().FileExists(name) ? 1 : 0; }
// With the binding off the size is 0, just as for an empty file, so SteamCloud_FileExists is the
// call that tells them apart.
int32_t SteamCloud_FileSize(const char* name) { return On() ? SteamApi().GetFileSize(name) : 0; }

// Returns as soon as the share is under way; the outcome reaches only the log, through ShareCall.
// Login and existence are tested first so that each refusal can log its own reason.
int32_t SteamCloud_FileShare(const char* name) {
  if (!On()) return 0;
  if (!SteamApi().LoggedOn()) {
    SteamLog().Output("File share failed: must be logged on\n");
    return 0;
  }
  if (!SteamApi().FileExists(name)) {
    SteamLog().Output("File share failed: \"%s\" does not exist, must write first\n", name);
    return 0;
  }
  SteamLog().Output("Uploading %s to cloud...\n", name);
  // A share without a handle never reports back.
  const SteamApiCall call = SteamApi().FileShare(name);
  if (call == 0) {
    SteamLog().Output("File share failed: the share could not be started\n");
    return 0;
  }
  // The object is made only once there is a handle to wait for, as it is the arrival of a result
  // that removes a pooled call.
  SteamCalls_New<ShareCall>()->Bind(call);
  return 1;
}

// ---- Workshop ----

int32_t SteamWorkshop_Publish(const char* file, const char* preview, const char* title, const char* description) {
  // Publishing takes two stages: the files are shared first, and the last PublishShareCall then
  // publishes them. All the tests come before the first share, so a refused call leaves the state
  // as it was.
  SteamState& s = Steam_State();
  if (!On()) return 0;
  if (s.publishing) {
    SteamLog().Output("Workshop publish already in progress...\n");
    return 0;
  }
  // A null preview is treated as an empty name, so the tests and the copy below need no null case.
  if (preview == nullptr) preview = "";
  const bool has_preview = *preview != '\0';
  if (!SteamApi().FileExists(file)) {
    SteamLog().Output("Write file \"%s\" to remote storage first\n", file);
    return 0;
  }
  if (has_preview && !SteamApi().FileExists(preview)) {
    SteamLog().Output("Write file \"%s\" to remote storage first\n", preview);
    return 0;
  }
  if (!SteamApi().LoggedOn()) {
    SteamLog().Output("Workshop publish error - user must be logged on\n");
    return 0;
  }
  SteamLog().Output("workshop publish - uploading to cloud...\n");
  // A share without a handle never reports back: the publish would wait on it
  // for ever, refusing every later one.
  const SteamApiCall file_share = SteamApi().FileShare(file);
  // 0 here may simply mean that no preview was asked for, which is why the test below also looks
  // at has_preview.
  const SteamApiCall preview_share = has_preview ? SteamApi().FileShare(preview) : 0;
  if (file_share == 0 || (has_preview && preview_share == 0)) {
    SteamLog().Output("Workshop publish error - the files could not be shared\n");
    return 0;
  }
  SteamCalls_New<PublishShareCall>()->Bind(file_share);
  // Results come in only while callbacks run, so the count is complete before the first share can
  // lower it.
  s.shares_pending = 1;
  if (has_preview) {
    SteamCalls_New<PublishShareCall>()->Bind(preview_share);
    s.shares_pending = 2;
  }
  s.publishing = true;
  // Clears a failure left by an earlier publish, which would otherwise stop this one at its last
  // share.
  s.share_failed = false;
  // These copies outlive the call; the caller's pointers need not last until the shares report
  // back.
  s.publish_file = file;
  s.publish_preview = preview;
  s.publish_title = title;
  s.publish_description = description;
  return 1;
}

// ---- Screenshots ----

int32_t SteamScreenshots_IsRequested() {
  if (!Steam_State().screenshot_requested) return 0;
  // Reading takes the request away, so each one is reported to the game once.
  Steam_State().screenshot_requested = false;
  return 1;
}

// The failure value is -1 here, not 0 as in most calls of this file. The file is looked up by the
// local rule, save area first, and the client gets its full path.
double SteamScreenshots_Send(const char* file, int32_t width, int32_t height) {
  if (!On()) return -1;
  const std::string path = LocalFile(file);
  if (path.empty()) {
    SteamLog().Output("steam_send_screenshot: failed to find file %s\n", file);
    return -1;
  }
  return SteamApi().AddScreenshotToLibrary(path.c_str(), width, height);
}

// ---- Overlay and user ----

int32_t SteamOverlay_Activate(int32_t index) {
  // The index is checked before the table is read, so a number outside 0 to 5 opens nothing.
  if (!On() || !SteamApi().HasFriends() || index < 0 || index > 5) return 0;
  SteamApi().ActivateGameOverlay(kOverlayDialogs[index]);
  return 1;
}

int32_t SteamOverlay_IsEnabled() { return On() && SteamApi().HasUtils() && SteamApi().IsOverlayEnabled() ? 1 : 0; }
// The callback object exists only between SteamOverlay_Start and SteamOverlay_Stop, so outside
// that span the answer is 0.
int32_t SteamOverlay_IsActivated() { return Steam_State().overlay_callback && Steam_State().overlay_active ? 1 : 0; }
int32_t SteamUser_IsLoggedOn() { return On() && SteamApi().LoggedOn() ? 1 : 0; }
double SteamUser_GetSteamId() { return On() ? static_cast<double>(SteamApi().GetSteamId()) : 0; }

std::string SteamUser_GetPersonaName() {
  // Gives a name that can be shown even when the binding is off or the client's friends interface
  // is missing.
  if (!On() || !SteamApi().HasFriends()) return "Unknown";
  return SteamApi().GetPersonaName();
}
