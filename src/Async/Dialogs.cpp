/*
 * Runs the script's dialogs one at a time. QueueDialog appends a request and ShowNextDialog opens
 * the one at the front; polling copies the answer into that request and marks it finished. Its
 * completion routine later builds the result map, takes the request off the queue and opens the
 * next. The queue does not own its requests, so each must leave it before being deleted. The modal
 * questions and file dialogs bypass the queue and return their answer directly.
 */
#include "Async/Dialogs.h"

#include <cstdlib>
#include <deque>
#include <memory>

#include "Async/AsyncRequest.h"
#include "Async/AsyncState.h"
#include "Graphics/Display.h"
#include "Host/Dialog.h"
#include "File/FileLocations.h"
#include "Support/DataStructures.h"

// Completion routines receive the base type; the login one casts back to this class to reach the
// password.
class DialogRequest : public AsyncRequest {
 public:
  DialogRequest(DialogKind kind_, AsyncCompleteFn complete) : AsyncRequest(nullptr, complete, nullptr, nullptr),
                                                              kind(kind_) {}
  ~DialogRequest() override { Wipe(); }
  // The answer may hold a password: its bytes do not outlive the request.
  void Wipe() {
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::fill(ask.password.begin(), ask.password.end(), '\0');
    std::fill(password.begin(), password.end(), '\0');
  }

  DialogKind kind;
  DialogAsk ask;
  std::string password;  // a login's answer
};

namespace {

AsyncState::Dialogs& Queue() { return Async_State().dialogs; }

void DeliverAnswer(DialogRequest* r, const DialogAnswer& a) {
  r->state = kAsyncFinished;
  if (r->kind == DialogKind::Login) {
    // OK with any user name, an empty one too, gives a non-zero status.
    if (a.ok) {
      r->buffer = Dialog_CutText(a.text, kDialogTextMax);
      r->password = Dialog_CutText(a.password, kDialogTextMax);
      // The added 1 tells an empty name from a cancel: "anna" gives 5, an empty name gives 1 and a
      // cancel gives 0.
      r->status = static_cast<int32_t>(r->buffer.size()) + 1;
    } else {
      r->status = 0;
    }
  } else if (r->kind == DialogKind::Question) {
    r->status = a.ok ? 1 : 0;
    // The answer is text because InputQuery_OnComplete reads it with atof: "1" becomes value 1,
    // and the empty string becomes 0.
    r->buffer = a.ok ? "1" : "";
  } else if (r->kind == DialogKind::Message) {
    r->status = 1;
    r->buffer = "OK";
  } else {
    // A cancel and an empty entry both leave empty text; only the status tells them apart.
    r->status = a.ok ? 1 : 0;
    r->buffer = a.ok ? Dialog_CutText(a.text, kDialogTextMax) : std::string();
  }
  // Text() returns just this many bytes, so without this line the script would get an empty
  // result.
  r->length = static_cast<int32_t>(r->buffer.size());
}

// Delivers the answer of the dialog on screen when it came; the request may
// have gone from the list meanwhile, and then nothing is delivered.
void PollShownDialog() {
  if (!Queue().shown) return;
  DialogAnswer a;
  if (!Queue().shown->Poll(&a)) return;
  Queue().shown.reset();
  // Looking the id up first means the front pointer is followed only when the list still holds
  // that very request.
  AsyncRequest* r = AsyncRequest_Find(Queue().shown_id);
  if (r != nullptr && !Queue().queue.empty() && Queue().queue.front() == r) DeliverAnswer(Queue().queue.front(), a);
  // The local copy is cleared even when no request was left to take the answer.
  std::fill(a.password.begin(), a.password.end(), '\0');
}

void ShowNextDialog() {
  // The front stays queued after its answer until its event ran.
  if (Queue().queue.empty() || Queue().queue.front()->id == Queue().shown_id) return;
  DialogRequest* r = Queue().queue.front();
  // The id must be stored before the poll below, which uses it to find the request. It also stops
  // later calls from opening the same dialog twice.
  Queue().shown_id = r->id;
  Queue().shown = Dialog_Begin(r->ask);
  // A dialog that already has its answer is delivered now instead of at the next frame's poll.
  PollShownDialog();
}

void FinishDialog(AsyncRequest* request) {
  for (auto it = Queue().queue.begin(); it != Queue().queue.end(); ++it) {
    if (*it == request) {
      // Only the front request has a dialog on screen; removing one further back must leave that
      // dialog open.
      if (it == Queue().queue.begin()) Queue().shown.reset();
      Queue().queue.erase(it);
      break;
    }
  }
  // If the front did not change, its id still equals shown_id and this call does nothing.
  ShowNextDialog();
}

int32_t InputQuery_OnComplete(AsyncRequest* request, void*, int32_t* map_index) {
  // The pairs below point into this string, so it needs a name to stay alive until the map is
  // built. Text that is not a number gives value 0, while "12.5abc" gives 12.5.
  const std::string text = request->Text();
  const DSMapPair pairs[] = {
      {"id", static_cast<double>(request->id), nullptr},
      {"result", 0, text.c_str()},
      {"value", std::atof(text.c_str()), nullptr},
      {"status", static_cast<double>(request->status), nullptr},
  };
  *map_index = DS_CreateMapFromPairs(static_cast<int32_t>(std::size(pairs)), pairs);
  FinishDialog(request);
  return kDialogEvent;
}

int32_t Message_OnComplete(AsyncRequest* request, void*, int32_t* map_index) {
  const DSMapPair pairs[] = {
      {"id", static_cast<double>(request->id), nullptr},
      {"status", static_cast<double>(request->status), nullptr},
  };
  *map_index = DS_CreateMapFromPairs(static_cast<int32_t>(std::size(pairs)), pairs);
  FinishDialog(request);
  return kDialogEvent;
}

int32_t Login_OnComplete(AsyncRequest* request, void*, int32_t* map_index) {
  // The cast holds because only Login_Async passes this routine on, and QueueDialog makes a
  // DialogRequest each time.
  auto* r = static_cast<DialogRequest*>(request);
  const DSMapPair pairs[] = {
      {"id", static_cast<double>(r->id), nullptr},
      {"username", 0, r->buffer.c_str()},
      {"password", 0, r->password.c_str()},
      {"status", static_cast<double>(r->status), nullptr},
  };
  *map_index = DS_CreateMapFromPairs(static_cast<int32_t>(std::size(pairs)), pairs);
  // The pairs point straight into the request's strings, so wiping has to wait until the map is
  // built.
  r->Wipe();
  FinishDialog(request);
  return kDialogEvent;
}

int32_t QueueDialog(DialogKind kind, AsyncCompleteFn complete, DialogAsk ask) {
  Display_LeaveFullScreen();
  auto* r = new DialogRequest(kind, complete);
  ask.kind = kind;
  r->ask = std::move(ask);
  Queue().queue.push_back(r);
  // With nothing else queued the dialog opens right here. Even an instant answer only marks the
  // request finished, so the script has the id before the event runs.
  ShowNextDialog();
  return r->id;
}

}  // namespace

std::string Dialog_CutText(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  // The limit counts bytes, and text[end] is the first byte dropped. Cutting "abé" (4 bytes in
  // UTF-8) to 3 lands on the second byte of "é", so end backs up to 2 and "ab" is returned.
  size_t end = max;
  // Back off continuation bytes so that the sequence they belong to goes whole.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool InputQuery_Modal(const std::string& caption, const std::string& prompt, const std::string& initial,
                      std::string* out) {
  Display_LeaveFullScreen();
  std::string typed;
  // On a cancel *out keeps whatever the caller had in it.
  if (!Dialog_TextInput(caption, prompt, Dialog_CutText(initial, kDialogTextMax), &typed)) return false;
  *out = Dialog_CutText(typed, kDialogTextMax);
  return true;
}

bool Question_Modal(const std::string& caption, const std::string& text) {
  Display_LeaveFullScreen();
  return Dialog_Question(caption, text);
}

int32_t InputQuery_Async(const std::string& caption, const std::string& prompt, const std::string& initial) {
  DialogAsk ask;
  ask.caption = caption;
  ask.text = prompt;
  ask.initial = Dialog_CutText(initial, kDialogTextMax);
  return QueueDialog(DialogKind::TextInput, InputQuery_OnComplete, std::move(ask));
}

int32_t Question_Async(const std::string& caption, const std::string& text) {
  DialogAsk ask;
  ask.caption = caption;
  ask.text = text;
  // Shares the text input's completion routine, so the script reads yes as result "1" and no as an
  // empty result.
  return QueueDialog(DialogKind::Question, InputQuery_OnComplete, std::move(ask));
}

int32_t Message_Async(const std::string& caption, const std::string& text) {
  DialogAsk ask;
  ask.caption = caption;
  ask.text = text;
  return QueueDialog(DialogKind::Message, Message_OnComplete, std::move(ask));
}

int32_t Login_Async(const std::string& user, const std::string& password) {
  DialogAsk ask;
  ask.caption = "Login";
  // For a login the suggested name travels in ask.text, not in ask.initial.
  ask.text = Dialog_CutText(user, kDialogTextMax - 1);
  ask.password = Dialog_CutText(password, kDialogTextMax - 1);
  return QueueDialog(DialogKind::Login, Login_OnComplete, std::move(ask));
}

namespace {

// The save dialog's default extension: what follows the first "." after the
// filter's first "|" ("txt" for "Text files|*.txt|All|*.*"); none for "*".
std::string DefaultExtension(const std::string& filter) {
  const size_t bar = filter.find('|');
  if (bar == std::string::npos) return std::string();
  // Searching from the bar skips dots in the description: "Text (*.txt)|*.dat" gives "dat".
  const size_t dot = filter.find('.', bar);
  if (dot == std::string::npos) return std::string();
  // A list of patterns ends at its first entry, so "Images|*.png;*.jpg" gives "png".
  const size_t end = filter.find_first_of("|;", dot + 1);
  std::string ext = filter.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
  if (ext.find_first_of("*?") != std::string::npos) return std::string();
  return ext;
}

// A typed name without an extension gets the default one, as the system's dialog does.
std::string WithExtension(const std::string& path, const std::string& ext) {
  if (ext.empty()) return path;
  // Only the last path part is checked, so a dot in a folder name does not count: "/my.dir/save"
  // becomes "/my.dir/save.txt", while "/my.dir/save.bak" stays as typed.
  const size_t slash = path.rfind('/');
  const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.empty() || base.find('.') != std::string::npos) return path;
  return path + "." + ext;
}

bool AskForFile(bool save, const std::string& filter, const std::string& file, const std::string& folder,
             const std::string& title, std::string* path) {
  Display_LeaveFullScreen();
  FileDialogSpec spec;
  spec.save = save;
  spec.filter = filter;
  spec.file_name = file;
  spec.folder = folder;
  spec.title = title;
  std::string chosen;
  if (!Dialog_File(spec, &chosen) || chosen.empty()) return false;
  // The extension is added before the name is recorded, so the recorded name and the returned path
  // are the same.
  if (save) chosen = WithExtension(chosen, DefaultExtension(filter));
  if (save) File_AddSavedName(chosen);
  else File_AddOpenedName(chosen);
  *path = chosen;
  return true;
}

}  // namespace

bool Dialog_GetOpenFilename(const std::string& filter, const std::string& file, const std::string& folder,
                            const std::string& title, std::string* path) {
  return AskForFile(false, filter, file, folder, title, path);
}

bool Dialog_GetSaveFilename(const std::string& filter, const std::string& file, const std::string& folder,
                            const std::string& title, std::string* path) {
  return AskForFile(true, filter, file, folder, title, path);
}

bool LoadSave_AskForGameFile(std::string* path) {
  FileDialogSpec spec;
  spec.filter = "All Files (*.*)|*.*";
  // Unlike AskForFile, this neither leaves full screen nor records the chosen name.
  spec.must_exist = true;
  std::string chosen;
  if (!Dialog_File(spec, &chosen) || chosen.empty()) return false;
  *path = chosen;
  return true;
}

// Only delivers an answer; the next dialog opens once the finished request's completion routine
// has run.
void Dialog_Poll() { PollShownDialog(); }

// Counts the dialog on screen too, and an answered one until its event has run.
int32_t Dialog_QueueLength() { return static_cast<int32_t>(Queue().queue.size()); }

// The splash calls show nothing, ignore their arguments and report success at once.
bool Splash_ShowVideo(const char*, bool) { return true; }
bool Splash_ShowImage(const char*, int32_t) { return true; }
bool Splash_ShowText(const char*, int32_t) { return true; }
