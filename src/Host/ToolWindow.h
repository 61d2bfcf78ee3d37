// Tool windows: plain windows of our own beside the game's (the debug
// windows). We paint their pixels ourselves and present them; their events
// come through the window pump as messages marked with the tool window's id,
// and at dispatch they go to the one tool-window procedure, not to the game's.
#pragma once

#include <cstdint>
#include <vector>

#include "Host/HostWindow.h"

class IToolWindow {
 public:
  virtual ~IToolWindow() = default;
  // Non-zero; the `window` of its messages.
  virtual uint32_t Id() const = 0;
  virtual void SetCaption(const char* text) = 0;
  virtual void Show(bool shown) = 0;
  // Screen position of the client area's top-left.
  virtual void Move(int32_t left, int32_t top) = 0;
  virtual bool Position(int32_t* left, int32_t* top) = 0;
  // Shows the picture: width x height pixels 0xAARRGGBB, rows top down; the
  // window takes that client size.
  virtual void Present(const uint32_t* pixels, int32_t width, int32_t height) = 0;
  // What the window shows now, read back from its surface.
  virtual bool Capture(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) = 0;
};

// The procedure of every tool window (installed by the window's owner; null
// drops their messages).
using ToolWindowProc = void (*)(uint32_t window, const WindowEvent& event);
void HostToolWindow_SetProcedure(ToolWindowProc proc);
// Hands a tool window's message to the procedure (what a backend's dispatch
// does with a message whose window is not 0).
void HostToolWindow_Dispatch(const HostMessage& message);
