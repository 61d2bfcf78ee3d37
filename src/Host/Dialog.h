// The host's dialogs: message box, question, the error dialog and text input.
//
// One backend is active at a time. The headless backend (Host/Null) is the
// default; the window layer installs an on-screen one when a display exists. No
// backend may block on a dialog nobody can see.
#pragma once

#include <memory>
#include <string>
#include <vector>

// The buttons of the error dialog (control ids 3, 4, 1063, 1064).
enum class ErrorDialogButton { Abort, Ignore, Copy, Clear };

// What the error dialog shows.
struct ErrorDialogData {
  std::string text;      // the laid-out text of the edit box
  bool show_ignore = false;
  bool cleared = false;  // Clear was pressed: the box shows a single blank
};

// An open or save file dialog. The filter is pairs of description and
// patterns ("Text files|*.txt;*.log|All files|*.*").
struct FileDialogSpec {
  bool save = false;
  bool must_exist = false;
  std::string filter;
  std::string file_name;  // offered first
  std::string folder;     // initial folder (may be empty)
  std::string title;      // may be empty
};

// A dialog shown without stopping the game.
enum class DialogKind { TextInput, Question, Message, Login };
struct DialogAsk {
  DialogKind kind = DialogKind::Message;
  std::string caption;
  std::string text;      // the prompt, question or message; a login's user name
  std::string initial;   // a text input's default
  std::string password;  // a login's default password (never put on a command line or a log)
};
struct DialogAnswer {
  bool ok = false;  // OK or Yes
  std::string text;
  std::string password;
};
// A dialog on screen; the game polls it once per frame.
class PendingDialog {
 public:
  virtual ~PendingDialog() = default;
  // True once answered (then *out holds the answer).
  virtual bool Poll(DialogAnswer* out) = 0;
};

class IDialogBackend {
 public:
  virtual ~IDialogBackend() = default;
  virtual const char* Name() const = 0;
  // Whether the dialogs appear on a screen (the error dialog lets the window settle first).
  virtual bool Visible() const = 0;
  // A topmost box with an OK button; returns 1 (IDOK) when dismissed.
  virtual int MessageBox(const std::string& caption, const std::string& text) = 0;
  // Yes or no; true for yes.
  virtual bool Question(const std::string& caption, const std::string& text) = 0;
  // One press of a button of the error dialog. Copy and Clear are handled by the
  // caller, which shows the dialog again.
  virtual ErrorDialogButton ErrorDialog(const ErrorDialogData& data) = 0;
  // A line of text; false when cancelled (then *out is untouched).
  virtual bool TextInput(const std::string& caption, const std::string& prompt,
                         const std::string& initial, std::string* out) = 0;
  // A user name and password; false when cancelled. The headless answer is OK
  // with the defaults.
  virtual bool Login(const std::string& caption, const std::string& user, const std::string& password,
                     std::string* user_out, std::string* password_out);
  // A file's full path; false when cancelled or when no dialog can be shown.
  virtual bool FileDialog(const FileDialogSpec& spec, std::string* path);
  // Shows a dialog without waiting for it. By default the modal form runs at
  // once and the answer is ready at the first poll.
  virtual std::unique_ptr<PendingDialog> Begin(const DialogAsk& ask);
};

// Installs a backend (not owned; it must outlive its use). Null restores the headless one.
void Dialog_SetBackend(IDialogBackend* backend);
IDialogBackend& Dialog_Backend();
IDialogBackend& Dialog_HeadlessBackend();

// The caption of message boxes: the main window's caption once it exists.
void Dialog_SetCaption(const std::string& caption);
const std::string& Dialog_Caption();

// Where the error dialog's Copy puts its text (the clipboard, installed with the
// window layer); without one Copy does nothing.
using ClipboardSetter = void (*)(const std::string& text);
void Dialog_SetClipboard(ClipboardSetter setter);

int Dialog_MessageBox(const std::string& caption, const std::string& text);
bool Dialog_Question(const std::string& caption, const std::string& text);
bool Dialog_TextInput(const std::string& caption, const std::string& prompt, const std::string& initial,
                      std::string* out);
// Runs the error dialog until Abort or Ignore: Copy puts the text on the clipboard
// (nothing once cleared), Clear forgets the text. True when Abort was chosen.
// Ignore is honoured only when offered.
bool Dialog_Login(const std::string& caption, const std::string& user, const std::string& password,
                  std::string* user_out, std::string* password_out);
bool Dialog_File(const FileDialogSpec& spec, std::string* path);
std::unique_ptr<PendingDialog> Dialog_Begin(const DialogAsk& ask);
bool Dialog_RunErrorDialog(const std::string& text, bool show_ignore);
