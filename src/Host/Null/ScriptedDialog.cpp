#include "Host/Null/ScriptedDialog.h"

int ScriptedDialogBackend::MessageBox(const std::string& caption, const std::string& text) {
  records_.push_back({Kind::Message, caption, text, false});
  return 1;
}

bool ScriptedDialogBackend::Question(const std::string& caption, const std::string& text) {
  records_.push_back({Kind::Question, caption, text, false});
  if (answers_.empty()) return Dialog_HeadlessBackend().Question(caption, text);
  const bool yes = answers_.front();
  answers_.pop_front();
  return yes;
}

ErrorDialogButton ScriptedDialogBackend::ErrorDialog(const ErrorDialogData& data) {
  records_.push_back({Kind::Error, std::string(), data.text, data.show_ignore});
  if (error_buttons_.empty()) return Dialog_HeadlessBackend().ErrorDialog(data);
  const ErrorDialogButton button = error_buttons_.front();
  error_buttons_.pop_front();
  return button;
}

bool ScriptedDialogBackend::TextInput(const std::string& caption, const std::string& prompt,
                                      const std::string& initial, std::string* out) {
  records_.push_back({Kind::TextInput, caption, prompt, false});
  if (texts_.empty()) return Dialog_HeadlessBackend().TextInput(caption, prompt, initial, out);
  if (out != nullptr) *out = texts_.front();
  texts_.pop_front();
  return true;
}

void ScriptedDialogBackend::Clear() {
  records_.clear();
  error_buttons_.clear();
  answers_.clear();
  texts_.clear();
}
