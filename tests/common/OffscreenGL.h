// The OpenGL device on SDL's offscreen driver and Mesa's software renderer,
// opened for a game of w x h: the display host, the window's logical size, the
// device, the screen size and the draw state. Closing releases the device and
// then the host; a test that made sprites, backgrounds or fonts frees them
// first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "Graphics/Display.h"
#include "Host/DisplayHost.h"

class OffscreenGL {
 public:
  ~OffscreenGL() { Close(); }
  ::testing::AssertionResult Open(int32_t w, int32_t h);
  void Close();

 private:
  std::unique_ptr<IDisplayHost> host_;
};

// A display host on SDL's offscreen driver with its GL device and a back buffer
// of w x h, and nothing of the graphics module: for tests of the host layer.
::testing::AssertionResult OpenOffscreenDevice(int32_t w, int32_t h, std::unique_ptr<IDisplayHost>* host,
                                               std::unique_ptr<IGraphicsDevice>* device, const char* title = "test");
