// A dialog backend for tests: records every dialog and answers from a script of
// replies, falling back to the headless defaults when the script runs out.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Host/Dialog.h"

class ScriptedDialogBackend : public IDialogBackend {
 public:
  enum class Kind { Message, Question, Error, TextInput, Login, File };
  struct Record {
    Kind kind;
    std::string caption;
    std::string text;          // the message (a login's user name), or the error dialog's edit-box text
    bool show_ignore = false;  // error dialog only
    std::string initial;       // a text input's offered default
  };

  const char* Name() const override { return "scripted"; }
  bool Visible() const override { return false; }
  int MessageBox(const std::string& caption, const std::string& text) override;
  bool Question(const std::string& caption, const std::string& text) override;
  ErrorDialogButton ErrorDialog(const ErrorDialogData& data) override;
  bool TextInput(const std::string& caption, const std::string& prompt, const std::string& initial,
                 std::string* out) override;
  bool Login(const std::string& caption, const std::string& user, const std::string& password,
             std::string* user_out, std::string* password_out) override;
  bool FileDialog(const FileDialogSpec& spec, std::string* path) override;
  std::unique_ptr<PendingDialog> Begin(const DialogAsk& ask) override;

  // Replies used in order by the kind of dialog they answer.
  void QueueErrorButton(ErrorDialogButton button) { error_buttons_.push_back(button); }
  void QueueAnswer(bool yes) { answers_.push_back(yes); }
  void QueueText(const std::string& text) { texts_.push_back(text); }
  // A chosen file, or an empty text for a cancelled dialog.
  void QueueFile(const std::string& path) { files_.push_back(path); }
  // While held, the dialogs shown without waiting stay open until answered here,
  // oldest first; false when none is open.
  void HoldAsync(bool hold) { hold_ = hold; }
  bool AnswerHeld(const DialogAnswer& answer);
  size_t OpenHeld() const;
  const std::vector<FileDialogSpec>& FileSpecs() const { return file_specs_; }

  const std::vector<Record>& Records() const { return records_; }
  void Clear();

 private:
  std::vector<Record> records_;
  std::deque<ErrorDialogButton> error_buttons_;
  std::deque<bool> answers_;
  std::deque<std::string> texts_;
  std::deque<std::string> files_;
  std::vector<FileDialogSpec> file_specs_;
  struct Held {
    bool answered = false;
    DialogAnswer answer;
  };
  bool hold_ = false;
  std::deque<std::shared_ptr<Held>> held_;
};
