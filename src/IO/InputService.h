// The runner's input service: the keyboard and mouse state of IO.h, the record
// and playback file, the virtual keys and the gamepads behind IInputService.
// It is also where the window procedure sends the input (IWindowInput): a key
// press goes from the procedure to here and into the input state.
#pragma once

#include "Host/WindowProc.h"
#include "Services/Input.h"

class IOInputService : public IInputService, public IWindowInput {
 public:
  void Init() override;
  void ReadVirtualKeys(IniFile& ini) override;
  void Update() override;
  void Clear() override;
  void ClearVirtualKeys() override;
  void DrawVirtualKeys() override;
  void Shutdown() override;

  void OnKeyDown(int32_t key, int32_t modifiers, uint8_t previous_state) override;
  void OnKeyUp(int32_t key, int32_t modifiers) override;
  void OnChar(uint16_t code) override;
  void OnMouseDown(int32_t button, int32_t x, int32_t y) override;
  void OnMouseUp(int32_t button, int32_t x, int32_t y) override;
  void OnMouseMove(int32_t x, int32_t y) override;
  bool OnWheelUp() override;
  bool OnWheelDown() override;
  // The window procedure's keys (no modifier word) and Alt+Enter.
  void OnKeyDown(int32_t key, uint8_t previous) override;
  void OnKeyUp(int32_t key) override;
  void OnAltEnter() override;

  bool KeyHeld(int32_t key) const override;
  bool KeyPressed(int32_t key) const override;
  bool KeyReleased(int32_t key) const override;
  int32_t NextKeyInUse(int32_t from) const override;
  bool MouseHeld(int32_t button) const override;
  bool MousePressed(int32_t button) const override;
  bool MouseReleased(int32_t button) const override;
  bool WheelUp() const override;
  bool WheelDown() const override;
  bool WindowVisible() const override { return window_visible; }
  float MouseRoomX() const override;
  float MouseRoomY() const override;
  bool ReadJoystick(int32_t joystick, JoystickState* out) const override;

  bool AnyKeyHeld() const override;
  bool AnyKeyPressed() const override;
  bool AnyKeyReleased() const override;
  bool KeyDirect(int32_t key) const override;
  void KeyClear(int32_t key) override;
  void MouseClear(int32_t button) override;
  int32_t KeyMap(int32_t key) const override;
  void SetKeyMap(int32_t key, int32_t value) override;
  int32_t MouseWindowX() const override;
  int32_t MouseWindowY() const override;
  bool MouseDevicePosition(int32_t device, int32_t* x, int32_t* y) const override;
  void CursorPosition(int32_t* x, int32_t* y) const override;
  int32_t MessageLastKey() const override;
  int32_t MessageLastMouseButton() const override;
  void SetMessageLastMouseButton(int32_t button) override;
  int32_t AddVirtualKey(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key) override;
  bool VirtualKeySlotValid(int32_t slot) const override;
  void DeleteVirtualKey(int32_t slot) override;
  void ShowVirtualKey(int32_t slot, bool shown) override;

  int32_t MouseButton() const override;
  void SetMouseButton(int32_t button) override;
  int32_t MouseLastButton() const override;
  void SetMouseLastButton(int32_t button) override;
  int32_t KeyboardKey() const override;
  void SetKeyboardKey(int32_t key) override;
  int32_t KeyboardLastKey() const override;
  void SetKeyboardLastKey(int32_t key) override;
  uint16_t KeyboardLastChar() const override;
  void SetKeyboardLastChar(uint16_t c) override;
  std::string KeyboardString() const override;
  void SetKeyboardString(const std::string& text) override;

  // The window layer clears it while the main window is hidden or minimised.
  bool window_visible = true;
};

// The one service of the process.
IOInputService& Input_Service();
// Installs it with the SDL gamepad backend (the executables' start).
void Input_InstallService();
// Every table of the input back to the start of the process: both input
// states, the record file, the virtual keys, the pads and their backend.
void Input_ResetProcessState();
