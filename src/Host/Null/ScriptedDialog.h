// A dialog backend for tests: records every dialog and answers from a script of
// replies, falling back to the headless defaults when the script runs out.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Host/Dialog.h"

class ScriptedDialogBackend : public IDialogBackend {
 public:
  enum class Kind { Message, Question, Error, TextInput };
  struct Record {
    Kind kind;
    std::string caption;
    std::string text;          // the message, or the error dialog's edit-box text
    bool show_ignore = false;  // error dialog only
  };

  const char* Name() const override { return "scripted"; }
  bool Visible() const override { return false; }
  int MessageBox(const std::string& caption, const std::string& text) override;
  bool Question(const std::string& caption, const std::string& text) override;
  ErrorDialogButton ErrorDialog(const ErrorDialogData& data) override;
  bool TextInput(const std::string& caption, const std::string& prompt, const std::string& initial,
                 std::string* out) override;

  // Replies used in order by the kind of dialog they answer.
  void QueueErrorButton(ErrorDialogButton button) { error_buttons_.push_back(button); }
  void QueueAnswer(bool yes) { answers_.push_back(yes); }
  void QueueText(const std::string& text) { texts_.push_back(text); }

  const std::vector<Record>& Records() const { return records_; }
  void Clear();

 private:
  std::vector<Record> records_;
  std::deque<ErrorDialogButton> error_buttons_;
  std::deque<bool> answers_;
  std::deque<std::string> texts_;
};
