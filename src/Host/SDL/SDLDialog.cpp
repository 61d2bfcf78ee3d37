#include "Host/SDL/SDLDialog.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace {

// -1 when SDL could not show the box.
int ShowSDLBox(Uint32 flags, const std::string& caption, const std::string& text, const SDL_MessageBoxButtonData* buttons,
            int count) {
  SDL_MessageBoxData data{};
  data.flags = flags;
  data.title = caption.c_str();
  data.message = text.c_str();
  data.numbuttons = count;
  data.buttons = buttons;
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return -1;
  return pressed;
}

}  // namespace

int SDLDialogBackend::MessageBox(const std::string& caption, const std::string& text) {
  const SDL_MessageBoxButtonData ok[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}};
  if (ShowSDLBox(SDL_MESSAGEBOX_INFORMATION, caption, text, ok, 1) >= 0) return 1;
  return ZenityDialogBackend::MessageBox(caption, text);
}

bool SDLDialogBackend::Question(const std::string& caption, const std::string& text) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
  };
  const int pressed = ShowSDLBox(SDL_MESSAGEBOX_INFORMATION, caption, text, buttons, 2);
  if (pressed >= 0) return pressed == 1;
  return ZenityDialogBackend::Question(caption, text);
}

ErrorDialogButton SDLDialogBackend::ErrorDialog(const ErrorDialogData& data) {
  SDL_MessageBoxButtonData buttons[4];
  int n = 0;
  buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, static_cast<int>(ErrorDialogButton::Abort), "Abort"};
  if (data.show_ignore)
    buttons[n++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, static_cast<int>(ErrorDialogButton::Ignore), "Ignore"};
  buttons[n++] = {0, static_cast<int>(ErrorDialogButton::Copy), "Copy"};
  buttons[n++] = {0, static_cast<int>(ErrorDialogButton::Clear), "Clear"};
  const int pressed = ShowSDLBox(SDL_MESSAGEBOX_ERROR, "Error", data.text, buttons, n);
  if (pressed < 0) return ZenityDialogBackend::ErrorDialog(data);
  return static_cast<ErrorDialogButton>(pressed);
}

// Messages and questions go through zenity when it can show them without
// stopping the game; else through SDL's box, which waits for the player.
std::unique_ptr<PendingDialog> SDLDialogBackend::Begin(const DialogAsk& ask) {
  const bool box = ask.kind == DialogKind::Message || ask.kind == DialogKind::Question;
  if (box && Zenity_Find().empty()) return IDialogBackend::Begin(ask);
  return ZenityDialogBackend::Begin(ask);
}

SDLDialogBackend& SDLDialog_Instance() {
  static SDLDialogBackend backend;
  return backend;
}

bool SDLDialog_DisplayVisible() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}
