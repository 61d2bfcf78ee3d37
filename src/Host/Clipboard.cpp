/*
 * Forwards clipboard work to the installed backend, or to the in-process null clipboard when the
 * stored pointer is null; both sit in the shared host state.
 */
#include "Host/Clipboard.h"

#include "Host/HostState.h"

namespace {
IClipboardBackend& Installed() {
  HostState::Clipboards& c = Host_State().clipboards;
  return c.backend != nullptr ? *c.backend : c.null_clipboard;
}
}  // namespace

bool NullClipboard::SetText(const std::string& text) {
  has_text_ = true;
  text_ = text;
  return true;
}

void NullClipboard::Clear() {
  has_text_ = false;
  text_.clear();
}

void Clipboard_SetBackend(IClipboardBackend* backend) {
  HostState::Clipboards& c = Host_State().clipboards;
  // Null stands for the null clipboard, so passing that very object also stores null and
  // Clipboard_BackendInstalled stays false.
  c.backend = backend != &c.null_clipboard ? backend : nullptr;
}
IClipboardBackend& Clipboard_Backend() { return Installed(); }
NullClipboard& Clipboard_NullBackend() { return Host_State().clipboards.null_clipboard; }
bool Clipboard_BackendInstalled() { return Host_State().clipboards.backend != nullptr; }
void Clipboard_SetTextHook(const std::string& text) { Installed().SetText(text); }

void Clipboard_Reset() {
  // Also resets the choice behind HostClipboard_Backend, which is kept apart from the pointer
  // cleared below.
  HostClipboard_Reset();
  HostState::Clipboards& c = Host_State().clipboards;
  c.null_clipboard.Clear();
  c.backend = nullptr;
}
