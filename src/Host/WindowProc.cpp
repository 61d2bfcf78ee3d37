/*
 * Turns window events into calls on the installed input receiver and into focus and close flags
 * that callers poll. Window_Proc is the entry: key events pass through KeyDown and KeyUp, which
 * report Alt, Control and Shift twice, while characters, mouse and wheel go straight to the
 * receiver. The receiver and the flags are separate fields of the host state, so WindowProc_Reset
 * clears the flags and leaves the receiver installed.
 */
#include "Host/WindowProc.h"

#include "Host/HostState.h"

namespace {

void KeyDown(const WindowEvent& e) {
  IWindowInput& input = *Host_State().input;
  const uint8_t previous = e.repeat ? 1 : 0;
  input.OnKeyDown(e.key, previous);
  // A modifier is reported first as its general key, then as its left or right one; an extended
  // Alt is the right Alt.
  if (e.key == VK_MENU_) {
    input.OnKeyDown(e.extended ? VK_RMENU_ : VK_LMENU_, previous);
  } else if (e.key == VK_CONTROL_) {
    input.OnKeyDown(e.extended ? VK_RCONTROL_ : VK_LCONTROL_, previous);
  } else if (e.key == VK_SHIFT_) {
    if (e.right_shift_down) {
      // Kept for KeyUp, which tells the sides apart by comparing scan codes and does not look at
      // right_shift_down.
      Host_State().procedure.right_shift_scan = e.scan_code;
      input.OnKeyDown(VK_RSHIFT_, previous);
    } else {
      input.OnKeyDown(VK_LSHIFT_, previous);
    }
  }
  // Alt+Enter arrives as the system menu's Enter.
  if (e.key == VK_RETURN_ && e.alt_down && !e.repeat) input.OnAltEnter();
}

void KeyUp(const WindowEvent& e) {
  IWindowInput& input = *Host_State().input;
  input.OnKeyUp(e.key);
  if (e.key == VK_MENU_) input.OnKeyUp(e.extended ? VK_RMENU_ : VK_LMENU_);
  else if (e.key == VK_CONTROL_) input.OnKeyUp(e.extended ? VK_RCONTROL_ : VK_LCONTROL_);
  else if (e.key == VK_SHIFT_) input.OnKeyUp(e.scan_code == Host_State().procedure.right_shift_scan ? VK_RSHIFT_ : VK_LSHIFT_);
}

}  // namespace

void HostWindow_SetInput(IWindowInput* input) {
  HostState& s = Host_State();
  // Null selects the null receiver, so the handlers can use the pointer unchecked after this.
  s.input = input != nullptr ? input : &s.null_input;
}
IWindowInput& HostWindow_Input() { return *Host_State().input; }
bool HostWindow_InputInstalled() { return Host_State().input != &Host_State().null_input; }

int32_t Window_Proc(const WindowEvent& e) {
  IWindowInput& input = *Host_State().input;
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
      // 0 when the receiver recorded the step; a delta of 0 calls neither method and gives 1.
      return recorded ? 0 : 1;
    }
    case WindowEventKind::FocusGained:
    case WindowEventKind::Activated: Host_State().procedure.focus = true; return 0;
    case WindowEventKind::FocusLost:
    case WindowEventKind::Deactivated: Host_State().procedure.focus = false; return 0;
    // Only raises the flag; the SDL host's dispatch posts the quit message after this returns.
    case WindowEventKind::Close: Host_State().procedure.close_requested = true; return 0;
  }
  return 0;
}

bool Window_CloseRequested() { return Host_State().procedure.close_requested; }
bool Window_HasFocus() { return Host_State().procedure.focus; }

void WindowProc_Reset() { Host_State().procedure = HostState::Procedure{}; }
