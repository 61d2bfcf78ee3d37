// The headless dialog backend: logs each dialog on the runner's log and answers
// with its default at once (OK; no to a question; Ignore when the error dialog
// offers it, else Abort; the initial text of a text input).
#pragma once

#include "Host/Dialog.h"

class NullDialogBackend : public IDialogBackend {
 public:
  const char* Name() const override { return "null"; }
  bool Visible() const override { return false; }
  int MessageBox(const std::string& caption, const std::string& text) override;
  bool Question(const std::string& caption, const std::string& text) override;
  ErrorDialogButton ErrorDialog(const ErrorDialogData& data) override;
  bool TextInput(const std::string& caption, const std::string& prompt, const std::string& initial,
                 std::string* out) override;
};
