#include "Host/WindowProc.h"

#include "Base/ProcessReset.h"

namespace {

struct WindowProcState {
  // Shared by every copy of the program on the original platform; one process here.
  bool focus = true;
  bool close_requested = false;
  uint8_t right_shift_scan = 0;
};
WindowProcState g_proc;

// Where the input goes: wiring, not state, so no reset takes it away.
IWindowInput g_nullInput;
IWindowInput* g_input = &g_nullInput;

void KeyDown(const WindowEvent& e) {
  IWindowInput& input = *g_input;
  const uint8_t previous = e.repeat ? 1 : 0;
  input.OnKeyDown(e.key, previous);
  if (e.key == VK_MENU_) {
    input.OnKeyDown(e.extended ? VK_RMENU_ : VK_LMENU_, previous);
  } else if (e.key == VK_CONTROL_) {
    input.OnKeyDown(e.extended ? VK_RCONTROL_ : VK_LCONTROL_, previous);
  } else if (e.key == VK_SHIFT_) {
    if (e.right_shift_down) {
      g_proc.right_shift_scan = e.scan_code;
      input.OnKeyDown(VK_RSHIFT_, previous);
    } else {
      input.OnKeyDown(VK_LSHIFT_, previous);
    }
  }
  // Alt+Enter arrives as the system menu's Enter.
  if (e.key == VK_RETURN_ && e.alt_down && !e.repeat) input.OnAltEnter();
}

void KeyUp(const WindowEvent& e) {
  IWindowInput& input = *g_input;
  input.OnKeyUp(e.key);
  if (e.key == VK_MENU_) input.OnKeyUp(e.extended ? VK_RMENU_ : VK_LMENU_);
  else if (e.key == VK_CONTROL_) input.OnKeyUp(e.extended ? VK_RCONTROL_ : VK_LCONTROL_);
  else if (e.key == VK_SHIFT_) input.OnKeyUp(e.scan_code == g_proc.right_shift_scan ? VK_RSHIFT_ : VK_LSHIFT_);
}

}  // namespace

void HostWindow_SetInput(IWindowInput* input) { g_input = input ? input : &g_nullInput; }
IWindowInput& HostWindow_Input() { return *g_input; }

int32_t Window_Proc(const WindowEvent& e) {
  IWindowInput& input = *g_input;
  switch (e.kind) {
    case WindowEventKind::KeyDown: KeyDown(e); return 0;
    case WindowEventKind::KeyUp: KeyUp(e); return 0;
    case WindowEventKind::Char: input.OnChar(e.unit); return 0;
    case WindowEventKind::MouseMove: input.OnMouseMove(e.x, e.y); return 0;
    case WindowEventKind::MouseDown: input.OnMouseDown(e.button, e.x, e.y); return 0;
    case WindowEventKind::MouseUp: input.OnMouseUp(e.button, e.x, e.y); return 0;
    case WindowEventKind::Wheel: {
      bool recorded = false;
      if (e.delta > 0) recorded = input.OnWheelUp();
      else if (e.delta < 0) recorded = input.OnWheelDown();
      return recorded ? 0 : 1;
    }
    case WindowEventKind::FocusGained:
    case WindowEventKind::Activated: g_proc.focus = true; return 0;
    case WindowEventKind::FocusLost:
    case WindowEventKind::Deactivated: g_proc.focus = false; return 0;
    case WindowEventKind::Close: g_proc.close_requested = true; return 0;
  }
  return 0;
}

bool Window_CloseRequested() { return g_proc.close_requested; }
bool Window_HasFocus() { return g_proc.focus; }

void WindowProc_Reset() { g_proc = WindowProcState{}; }
// With the window it belongs to (Window_Reset's place in the graphics stage).
TDL_PROCESS_RESET(Graphics, 170, WindowProc_Reset);
