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

IDialogBackend& Dialog_HeadlessBackend() {
  static NullDialogBackend backend;
  return backend;
}
