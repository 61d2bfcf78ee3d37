/*
 * Gives the game the desktop clipboard when a visible display exists and an in-game one otherwise.
 * HostClipboard makes that choice on every call and forwards to SDLClipboard or the null backend,
 * while SDLClipboard_Backend skips the choice.
 */
#include <SDL.h>

#include "Base/Console.h"
#include "Host/Clipboard.h"
#include "Host/HostState.h"
#include "Host/SDL/SDLDialog.h"

namespace {

class SDLClipboard : public IClipboardBackend {
 public:
  bool HasText() override { return Ready() && SDL_HasClipboardText() == SDL_TRUE; }
  std::string GetText() override {
    if (!Ready()) return "";
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    // SDL hands over a string the caller must free, so it is copied first.
    SDL_free(text);
    return out;
  }
  bool SetText(const std::string& text) override {
    // SDL takes a C string: the text ends at its first zero byte.
    return Ready() && SDL_SetClipboardText(text.c_str()) == 0;
  }

 private:
  // SDL's clipboard belongs to its video subsystem; until that runs, reads are empty and writes
  // report failure.
  static bool Ready() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
};

SDLClipboard g_sdl_clipboard;

class HostClipboard : public IClipboardBackend {
 public:
  bool HasText() override { return Target().HasText(); }
  std::string GetText() override { return Target().GetText(); }
  bool SetText(const std::string& text) override { return Target().SetText(text); }

 private:
  IClipboardBackend& Target() {
    // Asked anew each time, so a window opened later switches clipboards; text is not carried
    // across.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDLDialog_DisplayVisible()) return g_sdl_clipboard;
    if (bool& said = Host_State().clipboards.said_headless; !said) {
      said = true;
      RunnerConsole().Output("No display: the clipboard is kept inside the game\n");
    }
    return Clipboard_NullBackend();
  }
};

HostClipboard g_host;

}  // namespace

IClipboardBackend& HostClipboard_Backend() { return g_host; }
void HostClipboard_Reset() { Host_State().clipboards.said_headless = false; }

IClipboardBackend& SDLClipboard_Backend() { return g_sdl_clipboard; }
