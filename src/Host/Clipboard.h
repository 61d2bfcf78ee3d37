// The system clipboard's text. Texts pass as bytes (the runner's UTF-8).
//
// The null backend (the default) keeps the text in the process, so scripts
// behave the same without a display; the window layer installs the SDL one.
#pragma once

#include <string>

class IClipboardBackend {
 public:
  virtual ~IClipboardBackend() = default;
  virtual bool HasText() = 0;
  // "" when the clipboard holds no text.
  virtual std::string GetText() = 0;
  // Replaces the contents; false when the clipboard cannot be written.
  virtual bool SetText(const std::string& text) = 0;
};

class NullClipboard : public IClipboardBackend {
 public:
  bool HasText() override { return has_text_; }
  std::string GetText() override { return text_; }
  bool SetText(const std::string& text) override;
  void Clear();

 private:
  bool has_text_ = false;
  std::string text_;
};

// Installs a backend (not owned); null restores the null one.
void Clipboard_SetBackend(IClipboardBackend* backend);
IClipboardBackend& Clipboard_Backend();
NullClipboard& Clipboard_NullBackend();
// Whether a backend other than the null one is installed.
bool Clipboard_BackendInstalled();
// The error dialog's Copy target (Dialog_SetClipboard).
void Clipboard_SetTextHook(const std::string& text);
// The null backend emptied and installed (tests).
void Clipboard_Reset();

// The SDL backend (Host/SDL); SDL's video part must be started before it is used.
IClipboardBackend& SDLClipboard_Backend();
// The runner's clipboard: SDL's while a window is open on a display someone
// sees; otherwise (headless, or before the window) the null one, which the
// runner's log mentions once.
IClipboardBackend& HostClipboard_Backend();
void HostClipboard_Reset();
