/*
 * Each dialog call writes one line to log_ and returns at once with a fixed answer or one taken
 * from its arguments. The stream pointer is the only state, so no call affects a later one.
 * Dialog_HeadlessBackend() gives out one shared instance, which logs to standard error.
 */
#include "Host/Null/NullDialog.h"

int NullDialogBackend::MessageBox(const std::string& caption, const std::string& text) {
  std::fprintf(log_, "[dialog] message \"%s\": %s\n", caption.c_str(), text.c_str());
  return 1;
}

bool NullDialogBackend::Question(const std::string& caption, const std::string& text) {
  std::fprintf(log_, "[dialog] question \"%s\": %s -> no\n", caption.c_str(), text.c_str());
  return false;
}

ErrorDialogButton NullDialogBackend::ErrorDialog(const ErrorDialogData& data) {
  const bool ignore = data.show_ignore;
  std::fprintf(log_, "[dialog] error dialog -> %s\n", ignore ? "Ignore" : "Abort");
  return ignore ? ErrorDialogButton::Ignore : ErrorDialogButton::Abort;
}

bool NullDialogBackend::TextInput(const std::string& caption, const std::string& prompt,
                                  const std::string& initial, std::string* out) {
  std::fprintf(log_, "[dialog] text input \"%s\": %s -> \"%s\"\n", caption.c_str(), prompt.c_str(),
               initial.c_str());
  if (out != nullptr) *out = initial;
  return true;
}

// Both output pointers must be non-null, as they are written without a check.
bool NullDialogBackend::Login(const std::string& caption, const std::string& user, const std::string& password,
                              std::string* user_out, std::string* password_out) {
  std::fprintf(log_, "[dialog] login \"%s\": user \"%s\" -> OK\n", caption.c_str(), user.c_str());
  *user_out = user;
  *password_out = password;
  return true;
}

// Empty parts are dropped along with their quotes: an open dialog titled "Load" with no file name
// gives `open-file dialog "Load"` between head and tail.
void NullDialogBackend::LogUnshownFileDialog(const FileDialogSpec& spec, const char* head, const char* tail) {
  std::string line = std::string(head) + (spec.save ? "save" : "open") + "-file dialog";
  if (!spec.title.empty()) line += " \"" + spec.title + "\"";
  if (!spec.file_name.empty()) line += " (file \"" + spec.file_name + "\")";
  std::fprintf(log_, "%s%s\n", line.c_str(), tail);
}

bool NullDialogBackend::FileDialog(const FileDialogSpec& spec, std::string*) {
  // Said as a user would see it: nobody can pick a file, so nothing is chosen.
  LogUnshownFileDialog(spec, "No display for the ", ": taken as cancelled");
  // The path is left untouched, so callers must test the result before using it.
  return false;
}

// Built on the first call, so other static initializers can use it too.
IDialogBackend& Dialog_HeadlessBackend() {
  static NullDialogBackend backend;
  return backend;
}
