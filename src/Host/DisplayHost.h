// What the display needs of its host: the desktop, the device factory and
// the window, with the general chunk's window flags the host reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Host/GraphicsDevice.h"
#include "Host/ToolWindow.h"

// Window flags of the general chunk.
constexpr uint32_t kWindowFullScreen = 0x01, kWindowVsync = 0x02, kWindowSoftwareVertex = 0x04,
                   kWindowInterpolate = 0x08, kWindowKeepAspect = 0x10, kWindowCursor = 0x20,
                   kWindowResizable = 0x40;

// The runner installs the SDL and GL one; tests a recording one.
class IDisplayHost {
 public:
  virtual ~IDisplayHost() = default;
  // False for the null host (Host/Null): no window was opened, so there is
  // nothing to make a device on or to show.
  virtual bool HasWindow() { return true; }
  // The primary display's size, refresh rate and colour depth (24 counts as 32).
  virtual bool DesktopMode(int32_t* w, int32_t* h, int32_t* hz, int32_t* bits) = 0;
  virtual const char* AdapterDescription() = 0;
  // Makes the device for the window; null with the failure's result in *hr.
  virtual std::unique_ptr<IGraphicsDevice> CreateDevice(const PresentParams& params, int32_t* hr) = 0;
  // The window's client size; shows the window; sets its size and style.
  virtual void ClientSize(int32_t* w, int32_t* h) = 0;
  virtual void ShowWindow() = 0;
  virtual void PlaceWindow(int32_t client_w, int32_t client_h, bool full_screen, bool keep_position) = 0;
  // The desktop-mode changes this platform cannot make report false.
  virtual bool ChangeDesktopMode(int32_t w, int32_t h, int32_t hz, int32_t bits, bool test_only) = 0;
  // The window's title, and its cursor by the cursor table's order (1 none).
  virtual void SetCaption(const char* text) = 0;
  virtual void SetCursorShape(int32_t shape) = 0;
  // The window's outer frame and the cursor on the screen; a host without a
  // desktop answers false and ignores the moves.
  virtual bool WindowRect(int32_t* /*left*/, int32_t* /*top*/, int32_t* /*right*/, int32_t* /*bottom*/) {
    return false;
  }
  // Moves the outer frame's top-left to (x, y), keeping its size.
  virtual void MoveWindow(int32_t /*x*/, int32_t /*y*/) {}
  // A client point to screen pixels; false when it cannot be mapped.
  virtual bool ClientToScreen(int32_t* /*x*/, int32_t* /*y*/) { return false; }
  virtual bool CursorPosition(int32_t* /*x*/, int32_t* /*y*/) { return false; }
  virtual void MoveCursor(int32_t /*x*/, int32_t /*y*/) {}
  virtual void ShowCursor(bool /*shown*/) {}
  // The window's system handle (the X11 window id); 0 when it has none.
  virtual uint32_t WindowHandle() { return 0; }
  // A hidden tool window of that client size beside the game's; null where
  // the host has no desktop to put one on.
  virtual std::unique_ptr<IToolWindow> CreateToolWindow(int32_t /*w*/, int32_t /*h*/, const char* /*caption*/) {
    return nullptr;
  }
};

// The system's window (SDL2 with the OpenGL device; client size w x h, clamped
// to the desktop), installed as the window's message backend; null when no
// window opens.
std::unique_ptr<IDisplayHost> HostDisplay_Create(int32_t w, int32_t h, uint32_t flags, const std::string& caption);
// The host without a window (Host/Null): what the display uses while none is installed.
IDisplayHost& HostDisplay_Null();
