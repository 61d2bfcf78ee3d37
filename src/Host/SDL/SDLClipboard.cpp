#include <SDL.h>

#include "Host/Clipboard.h"

namespace {

class SDLClipboard : public IClipboardBackend {
 public:
  bool HasText() override { return Ready() && SDL_HasClipboardText() == SDL_TRUE; }
  std::string GetText() override {
    if (!Ready()) return "";
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
  }
  bool SetText(const std::string& text) override {
    // SDL takes a C string: the text ends at its first zero byte.
    return Ready() && SDL_SetClipboardText(text.c_str()) == 0;
  }

 private:
  static bool Ready() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
};

SDLClipboard g_sdl;

}  // namespace

IClipboardBackend& SDLClipboard_Backend() { return g_sdl; }
