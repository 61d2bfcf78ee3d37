#include "Host/Clipboard.h"

namespace {
NullClipboard g_null;
IClipboardBackend* g_backend = &g_null;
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

void Clipboard_SetBackend(IClipboardBackend* backend) { g_backend = backend ? backend : &g_null; }
IClipboardBackend& Clipboard_Backend() { return *g_backend; }
NullClipboard& Clipboard_NullBackend() { return g_null; }
bool Clipboard_BackendInstalled() { return g_backend != &g_null; }
void Clipboard_SetTextHook(const std::string& text) { g_backend->SetText(text); }

void Clipboard_Reset() {
  HostClipboard_Reset();
  g_null.Clear();
  g_backend = &g_null;
}
