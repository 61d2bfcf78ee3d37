// The window on SDL2: made hidden and shown at the first present, its events
// turned into the window procedure's, and the OpenGL device made on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Host/DisplayHost.h"

// Opens SDL's video and the window (client size w x h, clamped to the
// desktop); null when either fails. Installs itself as the window backend.
std::unique_ptr<IDisplayHost> SDLHost_Create(int32_t w, int32_t h, uint32_t flags, const std::string& caption);
