// The device on OpenGL 3.3 core. It draws into framebuffer objects stored
// upside down, so that row 0 is the top row as on the original platform;
// clip positions move by half a pixel so that pixel centres fall where the
// original platform puts them; depth maps from [0, w] to GL's range;
// culling swaps with the flip; colours are BGRA. Alpha test, fog and texture
// stage 0 are done by one shader fed from the render states.
#pragma once

#include <cstdint>
#include <memory>

#include "Host/GraphicsDevice.h"

struct SDL_Window;

// Makes a GL 3.3 core context on the window and the device on it; null (with
// a failure code in *hr) when there is no such context.
std::unique_ptr<IGraphicsDevice> GLDevice_Create(SDL_Window* window, const PresentParams& params, int32_t* hr);
