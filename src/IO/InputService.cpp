/*
 * Forwards input between the window, the game side and the IO module. Window events enter through
 * the On... handlers and go straight to IO_ functions, while the queries read the answers back
 * through IO getters or directly from the frame and message records. The object's one field of its
 * own is window_visible; the rest of the state lives in the modules it calls. Input_InstallService
 * has to run before other code can reach this object through the service registry.
 */
#include "IO/InputService.h"

#include "Base/ProcessReset.h"
#include "Host/GamepadBackend.h"
#include "IO/Gamepad.h"
#include "IO/IO.h"
#include "IO/IORecord.h"
#include "IO/VirtualKeys.h"
#include "Option/Options.h"
#include "Services/Graphics.h"

namespace {

IOInputService g_service;

// WindowToRoom converts both axes in one call, so MouseRoomX and MouseRoomY share this helper and
// each drops the other half. The results start as the raw window position, which is what comes
// back if the conversion leaves them unwritten.
float RoomCoordinate(bool want_x) {
  const IOFrameStateRecord& f = IO_FrameState();
  float rx = static_cast<float>(f.mouse_x), ry = static_cast<float>(f.mouse_y);
  Services_Graphics().WindowToRoom(f.mouse_x, f.mouse_y, &rx, &ry);
  return want_x ? rx : ry;
}

// vk_anykey counts only entries that are exactly 1, as a played-back frame may hold other bytes.
bool AnyKeyIn(const uint8_t* table) {
  for (int32_t k = 0; k < kIOKeyCount; ++k)
    if (table[k] == 1) return true;
  return false;
}

}  // namespace

IOInputService& Input_Service() { return g_service; }

// Both the backend and the service are registered by address. The service is a namespace-scope
// object, so its pointer stays valid until static destruction.
void Input_InstallService() {
  Gamepad_SetBackend(&Gamepad_HostBackend());
  Services_SetInput(&g_service);
}

void Input_ResetProcessState() {
  IO_ResetState();
  IORecord_Reset();
  VirtualKeys_Reset();
  Gamepad_Reset();
  Gamepad_HostShutdown();
  // The flag belongs to the service object and not to a module reset above, so it needs its own
  // line here.
  g_service.window_visible = true;
}
TDL_PROCESS_RESET(Platform, 120, Input_ResetProcessState);

void IOInputService::Init() { IO_Init(); }
void IOInputService::ReadVirtualKeys(IniFile& ini) {
  // options.ini is read before IO_Init makes the table.
  if (!VirtualKeys_Table()) VirtualKeys_Create();
  // Loading goes into free slots and does not empty the table first. Without a table the loader
  // would find no free slot and stop at its first button.
  IO_LoadVirtualKeys(ini);
}
void IOInputService::Update() { IO_Update(); }
void IOInputService::Clear() { IO_Clear(); }
void IOInputService::ClearVirtualKeys() { IO_ClearVirtualKeys(); }
void IOInputService::DrawVirtualKeys() { IO_DrawVirtualKeys(); }
void IOInputService::Shutdown() { IO_Shutdown(); }

// Any nonzero previous state counts as already down.
void IOInputService::OnKeyDown(int32_t key, int32_t modifiers, uint8_t previous_state) {
  IO_OnKeyDown(key, modifiers, previous_state != 0);
}
void IOInputService::OnKeyUp(int32_t key, int32_t modifiers) { IO_OnKeyUp(key, modifiers); }
void IOInputService::OnChar(uint16_t code) { IO_OnChar(code); }
void IOInputService::OnMouseDown(int32_t button, int32_t x, int32_t y) { IO_OnMouseDown(button, x, y); }
void IOInputService::OnMouseUp(int32_t button, int32_t x, int32_t y) { IO_OnMouseUp(button, x, y); }
void IOInputService::OnMouseMove(int32_t x, int32_t y) { IO_OnMouseMove(x, y); }
// IO reports through the out parameter, so the flag starts false and an untouched flag means the
// wheel step was not handled.
bool IOInputService::OnWheelUp() {
  bool handled = false;
  IO_OnWheelUp(0, 0, 0, &handled);
  return handled;
}
bool IOInputService::OnWheelDown() {
  bool handled = false;
  IO_OnWheelDown(0, 0, 0, &handled);
  return handled;
}
// Mind the overloads: with two arguments, the second one of OnKeyDown is the previous state, but
// the second one of OnKeyUp is the modifier word.
void IOInputService::OnKeyDown(int32_t key, uint8_t previous) { IO_OnKeyDown(key, 0, previous != 0); }
void IOInputService::OnKeyUp(int32_t key) { IO_OnKeyUp(key, 0); }
// A switch at the next frame.
void IOInputService::OnAltEnter() {
  // The option is read at each key press, so a change to it applies from the next Alt+Enter.
  if (Options_Get().alt_enter_full_screen) Services_Graphics().SwitchFullScreen();
}

// Key codes pass through unchanged and unchecked in these queries; this layer adds no range test.
bool IOInputService::KeyHeld(int32_t key) const { return IO_KeyCheck(key); }
bool IOInputService::KeyPressed(int32_t key) const { return IO_KeyCheckPressed(key); }
bool IOInputService::KeyReleased(int32_t key) const { return IO_KeyCheckReleased(key); }
int32_t IOInputService::NextKeyInUse(int32_t from) const { return IO_NextKeyInUse(from); }
// The second argument is fixed at 0 here and in the other button calls, so callers of this
// interface cannot select another value.
bool IOInputService::MouseHeld(int32_t button) const { return IO_MouseButtonDown(button, 0); }
bool IOInputService::MousePressed(int32_t button) const { return IO_MouseButtonPressed(button, 0); }
bool IOInputService::MouseReleased(int32_t button) const { return IO_MouseButtonReleased(button, 0); }
bool IOInputService::WheelUp() const { return IO_MouseWheelUp(0); }
bool IOInputService::WheelDown() const { return IO_MouseWheelDown(0); }
float IOInputService::MouseRoomX() const { return RoomCoordinate(true); }
float IOInputService::MouseRoomY() const { return RoomCoordinate(false); }

bool IOInputService::ReadJoystick(int32_t joystick, JoystickState* out) const {
  JoystickReading r;
  // On failure *out is left as it was, so callers must test the result before using the fields.
  if (!Gamepad_Backend().JoystickPosition(joystick, &r)) return false;
  out->x = r.x;
  out->y = r.y;
  out->buttons = r.buttons;
  return true;
}

// These three differ only in the table they scan. Each call may walk all kIOKeyCount entries, as
// the scan stops early only at a match.
bool IOInputService::AnyKeyHeld() const { return AnyKeyIn(IO_FrameState().key_down); }
bool IOInputService::AnyKeyPressed() const { return AnyKeyIn(IO_FrameState().key_pressed); }
bool IOInputService::AnyKeyReleased() const { return AnyKeyIn(IO_FrameState().key_released); }
bool IOInputService::KeyDirect(int32_t key) const { return IO_MessageKeyDown(key); }
void IOInputService::KeyClear(int32_t key) { IO_KeyClear(key); }
void IOInputService::MouseClear(int32_t button) { IO_MouseClear(button, 0); }
int32_t IOInputService::KeyMap(int32_t key) const { return IO_GetKeyMap(key); }
void IOInputService::SetKeyMap(int32_t key, int32_t value) { IO_SetKeyMap(key, value); }
int32_t IOInputService::MouseWindowX() const { return IO_FrameState().mouse_x; }
int32_t IOInputService::MouseWindowY() const { return IO_FrameState().mouse_y; }

// Both pointers are written on every path and must not be null. A device outside 0 to
// kIOMouseDevices - 1 gives false and the position (0, 0).
bool IOInputService::MouseDevicePosition(int32_t device, int32_t* x, int32_t* y) const {
  *x = *y = 0;
  if (device < 0 || device >= kIOMouseDevices) return false;
  *x = IO_FrameState().device_x[device];
  *y = IO_FrameState().device_y[device];
  return true;
}

// Reads a separate pair of the frame record, not the mouse_x and mouse_y that MouseWindowX and
// MouseWindowY return.
void IOInputService::CursorPosition(int32_t* x, int32_t* y) const {
  *x = IO_FrameState().cursor_x;
  *y = IO_FrameState().cursor_y;
}

// These come from the message record, which is kept apart from the frame record used by the
// queries above.
int32_t IOInputService::MessageLastKey() const { return IO_MessageState().last_key; }
int32_t IOInputService::MessageLastMouseButton() const { return IO_MessageState().mouse_last_button; }
void IOInputService::SetMessageLastMouseButton(int32_t button) { IO_SetMessageLastMouseButton(button); }

// The result is a handle, one more than the slot number, or 0 on failure; the slot methods below
// need handle - 1.
int32_t IOInputService::AddVirtualKey(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key) {
  return VirtualKey_Add(x, y, w, h, key);
}
// Tests only the range and that the table exists. A free slot is valid too.
bool IOInputService::VirtualKeySlotValid(int32_t slot) const {
  return slot >= 0 && slot < kVirtualKeySlots && VirtualKeys_Table() != nullptr;
}
void IOInputService::DeleteVirtualKey(int32_t slot) { IO_DeleteVirtualKey(slot); }
// Show and hide take handles, so the slot is moved up by one: slot 0 becomes handle 1. Slot -1
// becomes handle 0, which they ignore. DeleteVirtualKey passes its slot on directly because
// IO_DeleteVirtualKey counts from 0.
void IOInputService::ShowVirtualKey(int32_t slot, bool shown) {
  if (shown) {
    VirtualKey_Show(slot + 1);
  } else {
    VirtualKey_Hide(slot + 1);
  }
}

int32_t IOInputService::MouseButton() const { return IO_GetMouseButton(0); }
void IOInputService::SetMouseButton(int32_t button) { IO_SetMouseButton(button, 0); }
int32_t IOInputService::MouseLastButton() const { return IO_GetLastMouseButton(0); }
void IOInputService::SetMouseLastButton(int32_t button) { IO_SetLastMouseButton(button, 0); }
int32_t IOInputService::KeyboardKey() const { return IO_GetCurrentKey(); }
void IOInputService::SetKeyboardKey(int32_t key) { IO_SetCurrentKey(key); }
int32_t IOInputService::KeyboardLastKey() const { return IO_GetLastKey(); }
void IOInputService::SetKeyboardLastKey(int32_t key) { IO_SetLastKey(key); }
uint16_t IOInputService::KeyboardLastChar() const { return IO_GetLastChar(); }
// Only the low byte is passed on: 0x0141 arrives as 0x41.
void IOInputService::SetKeyboardLastChar(uint16_t c) { IO_SetLastChar(static_cast<uint8_t>(c)); }
std::string IOInputService::KeyboardString() const { return IO_GetKeyboardString(); }
// The text travels as a C string, so anything after an embedded null character is lost.
void IOInputService::SetKeyboardString(const std::string& text) { IO_SetKeyboardString(text.c_str()); }
