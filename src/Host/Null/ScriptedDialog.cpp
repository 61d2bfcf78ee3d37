/*
 * Dialog calls are recorded first and then answered from the front of the reply queue for their
 * kind, if there is one. While hold_ is set, Begin() instead creates a slot shared by held_ and
 * the returned dialog; AnswerHeld() fills it, and the dialog's next Poll() sees the answer.
 */
#include "Host/Null/ScriptedDialog.h"

#include <functional>

int ScriptedDialogBackend::MessageBox(const std::string& caption, const std::string& text) {
  records_.push_back({Kind::Message, caption, text, false, {}});
  return 1;
}

bool ScriptedDialogBackend::Question(const std::string& caption, const std::string& text) {
  records_.push_back({Kind::Question, caption, text, false, {}});
  if (answers_.empty()) return Dialog_HeadlessBackend().Question(caption, text);
  const bool yes = answers_.front();
  answers_.pop_front();
  return yes;
}

ErrorDialogButton ScriptedDialogBackend::ErrorDialog(const ErrorDialogData& data) {
  records_.push_back({Kind::Error, std::string(), data.text, data.show_ignore, {}});
  if (error_buttons_.empty()) return Dialog_HeadlessBackend().ErrorDialog(data);
  const ErrorDialogButton button = error_buttons_.front();
  error_buttons_.pop_front();
  return button;
}

bool ScriptedDialogBackend::TextInput(const std::string& caption, const std::string& prompt,
                                      const std::string& initial, std::string* out) {
  records_.push_back({Kind::TextInput, caption, prompt, false, initial});
  if (texts_.empty()) return Dialog_HeadlessBackend().TextInput(caption, prompt, initial, out);
  // The reply is used up even when out is null.
  if (out != nullptr) *out = texts_.front();
  texts_.pop_front();
  return true;
}

bool ScriptedDialogBackend::Login(const std::string& caption, const std::string& user, const std::string& password,
                                  std::string* user_out, std::string* password_out) {
  records_.push_back({Kind::Login, caption, user, false, {}});
  // Logins have no reply queue, so the offered user and password come back.
  return Dialog_HeadlessBackend().Login(caption, user, password, user_out, password_out);
}

bool ScriptedDialogBackend::FileDialog(const FileDialogSpec& spec, std::string* path) {
  records_.push_back({Kind::File, spec.title, spec.file_name, false, {}});
  file_specs_.push_back(spec);
  // An empty entry must be popped too, or it would cancel every later dialog. With "" and "a.sav"
  // queued, the first call returns false and the second gives "a.sav".
  if (files_.empty() || files_.front().empty()) {
    if (!files_.empty()) files_.pop_front();
    return false;
  }
  *path = files_.front();
  files_.pop_front();
  return true;
}

namespace {

class HeldDialog : public PendingDialog {
 public:
  // A template because Held is private to the backend: the type is deduced here, never named.
  template <typename Slot>
  explicit HeldDialog(std::shared_ptr<Slot> slot) : poll_([slot](DialogAnswer* out) {
      // Polling does not use up the answer; later polls return it again.
      if (!slot->answered) return false;
      *out = slot->answer;
      return true;
    }) {}
  bool Poll(DialogAnswer* out) override { return poll_(out); }

 private:
  std::function<bool(DialogAnswer*)> poll_;
};

ScriptedDialogBackend::Kind KindOf(DialogKind kind) {
  switch (kind) {
    case DialogKind::TextInput:
      return ScriptedDialogBackend::Kind::TextInput;
    case DialogKind::Question:
      return ScriptedDialogBackend::Kind::Question;
    case DialogKind::Login:
      return ScriptedDialogBackend::Kind::Login;
    case DialogKind::Message:
      break;
  }
  return ScriptedDialogBackend::Kind::Message;
}

}  // namespace

std::unique_ptr<PendingDialog> ScriptedDialogBackend::Begin(const DialogAsk& ask) {
  if (!hold_) return IDialogBackend::Begin(ask);
  records_.push_back({KindOf(ask.kind), ask.caption, ask.text, false, ask.initial});
  // Shared ownership lets either side go first: Clear() may drop the slot while the caller still
  // polls, or the caller may discard the dialog.
  auto slot = std::make_shared<Held>();
  held_.push_back(slot);
  return std::make_unique<HeldDialog>(slot);
}

bool ScriptedDialogBackend::AnswerHeld(const DialogAnswer& answer) {
  // Answered slots stay in the list and are skipped, so with the first of three answered, the next
  // answer goes to the second.
  for (auto& slot : held_) {
    if (!slot->answered) {
      slot->answered = true;
      slot->answer = answer;
      return true;
    }
  }
  return false;
}

size_t ScriptedDialogBackend::OpenHeld() const {
  size_t n = 0;
  for (const auto& slot : held_) n += slot->answered ? 0 : 1;
  return n;
}

void ScriptedDialogBackend::Clear() {
  files_.clear();
  file_specs_.clear();
  // A dialog still open at this point can no longer be answered, and its Poll() keeps returning
  // false.
  held_.clear();
  hold_ = false;
  records_.clear();
  error_buttons_.clear();
  answers_.clear();
  texts_.clear();
}
