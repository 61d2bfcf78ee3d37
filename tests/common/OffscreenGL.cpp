/*
 * Brings up a window host and a GL device without a real display. The environment variables are
 * set before the host is created, so that SDL and the GL driver find them when they start. Open
 * builds on the host step by step and Close undoes it, while OpenOffscreenDevice hands host and
 * device to the caller.
 */
#include "OffscreenGL.h"

#include <cstdlib>

#include "Graphics/Batcher.h"
#include "Graphics/Draw.h"
#include "Graphics/Window.h"
#include "Host/SDL/SDLHost.h"

::testing::AssertionResult OffscreenGL::Open(int32_t w, int32_t h) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  host_ = SDLHost_Create(w, h, 0, "test");
  if (!host_) return ::testing::AssertionFailure() << "no window on SDL's offscreen driver";
  // The display module gets a plain pointer; host_ keeps the ownership, so Close withdraws the
  // pointer before destroying the host.
  Display_SetHost(host_.get());
  Window_SetLogicalSize(w, h);
  if (!GR_D3D_Init(w, h, 0)) return ::testing::AssertionFailure() << "no GL 3.3 core context on the offscreen driver";
  Graphics_SetScreenSize(w, h);
  Draw_Init();
  return ::testing::AssertionSuccess();
}

void OffscreenGL::Close() {
  // Lets the destructor follow an explicit Close, or an Open that got no window.
  if (!host_) return;
  Graphics_Release();
  Display_SetHost(nullptr);
  host_.reset();
}

::testing::AssertionResult OpenOffscreenDevice(int32_t w, int32_t h, std::unique_ptr<IDisplayHost>* host,
                                               std::unique_ptr<IGraphicsDevice>* device, const char* title) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  *host = SDLHost_Create(w, h, 0, title);
  if (!*host) return ::testing::AssertionFailure() << "no window on SDL's offscreen driver";
  PresentParams params;
  params.back_buffer_width = w;
  params.back_buffer_height = h;
  int32_t hr = 0;
  *device = (*host)->CreateDevice(params, &hr);
  if (!*device) return ::testing::AssertionFailure() << "no GL 3.3 core context on the offscreen driver";
  return ::testing::AssertionSuccess();
}
