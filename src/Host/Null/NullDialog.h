// The headless dialog backend: logs each dialog on a stream of its own (standard
// error unless given another; the host layer does not write into the game's
// consoles, which sit above it and show their messages through it) and answers
// with its default at once (OK; no to a question; Ignore when the error dialog
// offers it, else Abort; the initial text of a text input).
#pragma once

#include <cstdio>

#include "Host/Dialog.h"

class NullDialogBackend : public IDialogBackend {
 public:
  explicit NullDialogBackend(std::FILE* log = stderr) : log_(log) {}
  const char* Name() const override { return "null"; }
  bool Visible() const override { return false; }
  int MessageBox(const std::string& caption, const std::string& text) override;
  bool Question(const std::string& caption, const std::string& text) override;
  ErrorDialogButton ErrorDialog(const ErrorDialogData& data) override;
  bool TextInput(const std::string& caption, const std::string& prompt, const std::string& initial,
                 std::string* out) override;

 private:
  std::FILE* log_;
};
