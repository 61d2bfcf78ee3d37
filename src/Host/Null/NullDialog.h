// The headless dialog backend: logs each dialog on a stream of its own (standard
// error unless given another; the host layer does not write into the game's
// consoles, which sit above it and show their messages through it) and answers
// with its default at once (OK; no to a question; Ignore when the error dialog
// offers it, else Abort; the initial text of a text input; OK with the
// defaults of a login, whose password it never writes; cancel of a file dialog).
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
  bool Login(const std::string& caption, const std::string& user, const std::string& password,
             std::string* user_out, std::string* password_out) override;
  bool FileDialog(const FileDialogSpec& spec, std::string* path) override;

 protected:
  // Logs "HEAD open-file dialog "title" (file "name")TAIL" for a file dialog nobody is shown.
  void LogUnshownFileDialog(const FileDialogSpec& spec, const char* head, const char* tail);

 private:
  std::FILE* log_;
};
