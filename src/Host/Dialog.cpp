#include "Host/Dialog.h"

namespace {

IDialogBackend* g_backend = nullptr;
std::string g_caption;
ClipboardSetter g_clipboard = nullptr;

// A backend that never answers Copy or Clear would loop forever; past this many
// presses the dialog counts as aborted.
constexpr int kMaxErrorDialogPresses = 10000;

}  // namespace

void Dialog_SetBackend(IDialogBackend* backend) { g_backend = backend; }

IDialogBackend& Dialog_Backend() { return g_backend != nullptr ? *g_backend : Dialog_HeadlessBackend(); }

void Dialog_SetCaption(const std::string& caption) { g_caption = caption; }

const std::string& Dialog_Caption() { return g_caption; }

void Dialog_SetClipboard(ClipboardSetter setter) { g_clipboard = setter; }

int Dialog_MessageBox(const std::string& caption, const std::string& text) {
  return Dialog_Backend().MessageBox(caption, text);
}

bool Dialog_Question(const std::string& caption, const std::string& text) {
  return Dialog_Backend().Question(caption, text);
}

bool Dialog_TextInput(const std::string& caption, const std::string& prompt, const std::string& initial,
                      std::string* out) {
  return Dialog_Backend().TextInput(caption, prompt, initial, out);
}

bool Dialog_RunErrorDialog(const std::string& text, bool show_ignore) {
  ErrorDialogData data;
  data.text = text;
  data.show_ignore = show_ignore;
  for (int press = 0; press < kMaxErrorDialogPresses; ++press) {
    switch (Dialog_Backend().ErrorDialog(data)) {
      case ErrorDialogButton::Abort:
        return true;
      case ErrorDialogButton::Ignore:
        if (data.show_ignore) return false;
        break;  // a hidden button cannot be pressed
      case ErrorDialogButton::Copy:
        if (!data.cleared && g_clipboard != nullptr) g_clipboard(data.text);
        break;
      case ErrorDialogButton::Clear:
        data.cleared = true;
        data.text.assign(1, ' ');
        break;
    }
  }
  return true;
}
