/*
 * Passes each dialog request to the active backend, falling back to the headless one when none is
 * installed. The backend interface's default methods live here too, including Begin, which runs a
 * modal dialog at once and wraps its answer for polling. The error dialog is a loop around single
 * button presses: the backend reports a press, and the loop keeps the text, copies or clears it,
 * and decides when to stop. The backend, caption and clipboard setter are process-wide and
 * unlocked.
 */
#include "Host/Dialog.h"

#include <utility>

namespace {

IDialogBackend* g_dialog_backend = nullptr;
std::string g_caption;
ClipboardSetter g_clipboard = nullptr;

// A backend that never answers Copy or Clear would loop forever; past this many
// presses the dialog counts as aborted.
constexpr int kMaxErrorDialogPresses = 10000;

}  // namespace

void Dialog_SetBackend(IDialogBackend* backend) { g_dialog_backend = backend; }

IDialogBackend& Dialog_Backend() { return g_dialog_backend != nullptr ? *g_dialog_backend : Dialog_HeadlessBackend(); }

void Dialog_SetCaption(const std::string& caption) { g_caption = caption; }

const std::string& Dialog_Caption() { return g_caption; }

void Dialog_SetClipboard(ClipboardSetter setter) { g_clipboard = setter; }

int Dialog_MessageBox(const std::string& caption, const std::string& text) {
  return Dialog_Backend().MessageBox(caption, text);
}

bool Dialog_Question(const std::string& caption, const std::string& text) {
  return Dialog_Backend().Question(caption, text);
}

bool Dialog_TextInput(const std::string& caption, const std::string& prompt, const std::string& initial,
                      std::string* out) {
  return Dialog_Backend().TextInput(caption, prompt, initial, out);
}

namespace {

// A dialog that was answered before it was handed out. Poll copies the answer instead of moving
// it, so polling again gives the same result.
class ReadyDialog : public PendingDialog {
 public:
  explicit ReadyDialog(DialogAnswer answer) : answer_(std::move(answer)) {}
  bool Poll(DialogAnswer* out) override {
    *out = answer_;
    return true;
  }

 private:
  DialogAnswer answer_;
};

}  // namespace

// Accepts the offered name and password unchanged. Both output pointers are written without a
// check, so they must not be null.
bool IDialogBackend::Login(const std::string&, const std::string& user, const std::string& password,
                           std::string* user_out, std::string* password_out) {
  *user_out = user;
  *password_out = password;
  return true;
}

bool IDialogBackend::FileDialog(const FileDialogSpec&, std::string*) { return false; }

// Blocks until the modal form returns, so a backend whose dialogs must not stop the game has to
// override it. A cancelled text input gives ok false and an empty text.
std::unique_ptr<PendingDialog> IDialogBackend::Begin(const DialogAsk& ask) {
  DialogAnswer a;
  switch (ask.kind) {
    case DialogKind::TextInput:
      a.ok = TextInput(ask.caption, ask.text, ask.initial, &a.text);
      break;
    case DialogKind::Question:
      a.ok = Question(ask.caption, ask.text);
      break;
    case DialogKind::Message:
      // A dismissed box returns 1, which becomes ok true.
      a.ok = MessageBox(ask.caption, ask.text) != 0;
      break;
    case DialogKind::Login:
      a.ok = Login(ask.caption, ask.text, ask.password, &a.text, &a.password);
      break;
  }
  return std::make_unique<ReadyDialog>(std::move(a));
}

bool Dialog_Login(const std::string& caption, const std::string& user, const std::string& password,
                  std::string* user_out, std::string* password_out) {
  return Dialog_Backend().Login(caption, user, password, user_out, password_out);
}

bool Dialog_File(const FileDialogSpec& spec, std::string* path) { return Dialog_Backend().FileDialog(spec, path); }

std::unique_ptr<PendingDialog> Dialog_Begin(const DialogAsk& ask) { return Dialog_Backend().Begin(ask); }

// Shows the dialog again after each press that does not end it. For example, Copy, Clear, Copy,
// Ignore with show_ignore set puts the text on the clipboard once, skips the second Copy and
// returns false.
bool Dialog_RunErrorDialog(const std::string& text, bool show_ignore) {
  ErrorDialogData data;
  data.text = text;
  data.show_ignore = show_ignore;
  for (int press = 0; press < kMaxErrorDialogPresses; ++press) {
    switch (Dialog_Backend().ErrorDialog(data)) {
      case ErrorDialogButton::Abort:
        return true;
      case ErrorDialogButton::Ignore:
        if (data.show_ignore) return false;
        // This leaves only the switch, so the dialog is shown again and the press counts towards
        // the limit.
        break;  // a hidden button cannot be pressed
      case ErrorDialogButton::Copy:
        if (!data.cleared && g_clipboard != nullptr) g_clipboard(data.text);
        break;
      case ErrorDialogButton::Clear:
        data.cleared = true;
        data.text.assign(1, ' ');
        break;
    }
  }
  // Reached when the presses run out, with the same result as Abort.
  return true;
}
