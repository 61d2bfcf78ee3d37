// The emulated window procedure: the window's events in the procedure's terms,
// the keyboard's side keys split as the original system splits them, and the
// window's focus and close request. What the events mean for the game reaches
// the core through IWindowInput, which the input service implements.
#pragma once

#include <cstdint>

// A window event in the procedure's terms; the host backend makes these from
// its own events.
enum class WindowEventKind : uint8_t {
  KeyDown, KeyUp, Char, MouseMove, MouseDown, MouseUp, Wheel,
  FocusGained, FocusLost, Activated, Deactivated, Close,
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::KeyDown;
  int32_t key = 0;          // virtual-key code
  bool extended = false;    // the right-hand Ctrl or Alt
  uint8_t scan_code = 0;
  bool repeat = false;      // an auto-repeat of a held key
  bool right_shift_down = false;
  bool alt_down = false;    // Alt held with this key (Alt+Enter)
  uint16_t unit = 0;        // Char: one UTF-16 unit
  int32_t button = 0;       // 1 left, 2 right, 3 middle
  int32_t x = 0, y = 0;     // client pixels
  int32_t delta = 0;        // wheel: above 0 up, below 0 down
  int32_t clicks = 0;       // MouseDown: 2 for a double click
  bool ctrl_down = false;   // Ctrl held with this key, button or wheel
};

// Windows virtual-key codes the procedure sends for its own.
constexpr int32_t VK_SHIFT_ = 0x10, VK_CONTROL_ = 0x11, VK_MENU_ = 0x12, VK_LSHIFT_ = 0xA0, VK_RSHIFT_ = 0xA1,
                  VK_LCONTROL_ = 0xA2, VK_RCONTROL_ = 0xA3, VK_LMENU_ = 0xA4, VK_RMENU_ = 0xA5, VK_RETURN_ = 0x0D;

// Where the procedure's input goes. The null one drops it (the wheel is then
// not recorded).
class IWindowInput {
 public:
  virtual ~IWindowInput() = default;
  virtual void OnKeyDown(int32_t /*key*/, uint8_t /*previous*/) {}
  virtual void OnKeyUp(int32_t /*key*/) {}
  virtual void OnChar(uint16_t /*unit*/) {}
  virtual void OnMouseMove(int32_t /*x*/, int32_t /*y*/) {}
  virtual void OnMouseDown(int32_t /*button*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void OnMouseUp(int32_t /*button*/, int32_t /*x*/, int32_t /*y*/) {}
  // True when the turn was recorded.
  virtual bool OnWheelUp() { return false; }
  virtual bool OnWheelDown() { return false; }
  // Alt+Enter, pressed (not repeated).
  virtual void OnAltEnter() {}
};

// Installs where the input goes (not owned; it must outlive its use). Null
// puts back the null one. The runner's wiring installs the input service.
void HostWindow_SetInput(IWindowInput* input);
IWindowInput& HostWindow_Input();
bool HostWindow_InputInstalled();

// Returns the procedure's result (0 handled; the wheel gives 1 when nothing
// was recorded).
int32_t Window_Proc(const WindowEvent& event);
// True once a close has been asked for (the close button or SIGTERM).
bool Window_CloseRequested();
bool Window_HasFocus();

// Back to the state at start: focus, no close request (the process reset).
void WindowProc_Reset();
