// The dialogs of a desktop session: SDL message boxes for messages, questions
// and the error dialog; zenity (when installed) for text input, login, file
// dialogs and for messages and questions shown without stopping the game.
// Installed by the window layer when it opens a window on a real display.
#pragma once

#include "Host/Zenity/ZenityDialog.h"

class SDLDialogBackend : public ZenityDialogBackend {
 public:
  const char* Name() const override { return "sdl"; }
  int MessageBox(const std::string& caption, const std::string& text) override;
  bool Question(const std::string& caption, const std::string& text) override;
  ErrorDialogButton ErrorDialog(const ErrorDialogData& data) override;
  std::unique_ptr<PendingDialog> Begin(const DialogAsk& ask) override;
};

SDLDialogBackend& SDLDialog_Instance();
// Whether SDL's video driver shows windows to someone (not offscreen or dummy).
bool SDLDialog_DisplayVisible();
