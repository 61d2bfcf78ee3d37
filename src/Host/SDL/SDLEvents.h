// SDL events into the window procedure's events: SDL keys become the
// Windows virtual-key codes, Backspace, Tab, Enter and Escape also make their
// text units, text input becomes UTF-16 units.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "Host/WindowProc.h"

// The virtual-key code of an SDL key (0 when it has none).
int32_t SDLEvents_VirtualKey(SDL_Keycode key, SDL_Scancode scan);
// Appends the window events one SDL event makes.
void SDLEvents_Translate(const SDL_Event& event, std::vector<WindowEvent>* out);
// The UTF-16 units of a UTF-8 text (an invalid byte gives U+FFFD).
void SDLEvents_Utf16(const char* text, std::vector<uint16_t>* out);
