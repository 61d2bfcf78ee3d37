// What the runner's core asks of input: the keys, mouse buttons, wheel and
// joysticks the event phases read each step, the mouse and keyboard state the
// built-in variables read and write, and input's start, per-frame update,
// clearing and end.
//
// The null service holds nothing down and sees no window, cursor or joystick; it
// only keeps what scripts write to the mouse and keyboard variables, and maps
// every key to itself.
#pragma once

#include <cstdint>
#include <string>

class IniFile;

struct JoystickState {
  uint32_t x = 32768, y = 32768;  // 0 to 65535, centre 32768
  uint32_t buttons = 0;           // bit n-1: button n down
};

class IInputService {
 public:
  virtual ~IInputService() = default;
  // ---- Life ----
  virtual void Init() = 0;                         // IO_Init
  virtual void ReadVirtualKeys(IniFile& ini) = 0;  // options.ini, before the options
  virtual void Update() = 0;                       // IO_Update, once per frame
  virtual void Clear() = 0;                        // IO_Clear
  virtual void ClearVirtualKeys() = 0;             // IO_ClearVirtualKeys
  virtual void DrawVirtualKeys() = 0;              // IO_DrawVirtualKeys
  virtual void Shutdown() = 0;                     // IO_Shutdown (Runner_Stop)

  // ---- The message side: what the window procedure reports as it happens ----
  // IO_OnKeyDown: a virtual-key code, the modifier word and the previous-state
  // flag (non-zero for an auto-repeat).
  virtual void OnKeyDown(int32_t key, int32_t modifiers, uint8_t previous_state) = 0;
  virtual void OnKeyUp(int32_t key, int32_t modifiers) = 0;  // IO_OnKeyUp
  virtual void OnChar(uint16_t code) = 0;                    // IO_OnChar, one UTF-16 unit
  // Buttons 1 left, 2 right, 3 middle; client pixels.
  virtual void OnMouseDown(int32_t button, int32_t x, int32_t y) = 0;  // IO_OnMouseDown
  virtual void OnMouseUp(int32_t button, int32_t x, int32_t y) = 0;    // IO_OnMouseUp
  virtual void OnMouseMove(int32_t x, int32_t y) = 0;                  // WM_MOUSEMOVE
  // IO_OnWheelUp / IO_OnWheelDown; true when the wheel was recorded.
  virtual bool OnWheelUp() = 0;
  virtual bool OnWheelDown() = 0;

  // ---- What the event phases read ----
  // Key codes 0 to 255: held, went down this step, went up this step.
  virtual bool KeyHeld(int32_t key) const = 0;
  virtual bool KeyPressed(int32_t key) const = 0;
  virtual bool KeyReleased(int32_t key) const = 0;
  // The first key code from `from` to 255 that is held, pressed or released;
  // 256 when none is. The keyboard phase walks only these.
  virtual int32_t NextKeyInUse(int32_t from) const {
    for (int32_t key = from < 0 ? 0 : from; key <= 255; ++key)
      if (KeyHeld(key) || KeyPressed(key) || KeyReleased(key)) return key;
    return 256;
  }
  // Buttons 1 left, 2 right, 3 middle of mouse device 0.
  virtual bool MouseHeld(int32_t button) const = 0;
  virtual bool MousePressed(int32_t button) const = 0;
  virtual bool MouseReleased(int32_t button) const = 0;
  virtual bool WheelUp() const = 0;
  virtual bool WheelDown() const = 0;
  // Whether the main window is visible, and the mouse in room coordinates.
  virtual bool WindowVisible() const = 0;
  virtual float MouseRoomX() const = 0;
  virtual float MouseRoomY() const = 0;
  // Joystick 0 or 1; false when it cannot be read.
  virtual bool ReadJoystick(int32_t joystick, JoystickState* out) const = 0;

  // ---- What the input built-ins and the window read and change ----
  // vk_anykey: some key's entry in the held, pressed or released table is set.
  virtual bool AnyKeyHeld() const = 0;
  virtual bool AnyKeyPressed() const = 0;
  virtual bool AnyKeyReleased() const = 0;
  // The key as the messages have it now, not as the frame saw it.
  virtual bool KeyDirect(int32_t key) const = 0;
  // Forget a key, or a button of mouse device 0, in both states.
  virtual void KeyClear(int32_t key) = 0;
  virtual void MouseClear(int32_t button) = 0;
  // The code a message for `key` is taken as; codes outside 0..255 map to themselves.
  virtual int32_t KeyMap(int32_t key) const = 0;
  virtual void SetKeyMap(int32_t key, int32_t value) = 0;
  // The mouse in client pixels as the frame saw it; a device's position, false
  // for a device outside 0..4; the screen cursor at the last snapshot.
  virtual int32_t MouseWindowX() const = 0;
  virtual int32_t MouseWindowY() const = 0;
  virtual bool MouseDevicePosition(int32_t device, int32_t* x, int32_t* y) const = 0;
  virtual void CursorPosition(int32_t* x, int32_t* y) const = 0;
  // The last key and mouse button the messages brought, which the waits watch.
  virtual int32_t MessageLastKey() const = 0;
  virtual int32_t MessageLastMouseButton() const = 0;
  virtual void SetMessageLastMouseButton(int32_t button) = 0;
  // The virtual keys by slot (handle - 1): add gives the handle, 0 when no
  // slot is free; a slot is valid while the table exists and holds it.
  virtual int32_t AddVirtualKey(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key) = 0;
  virtual bool VirtualKeySlotValid(int32_t slot) const = 0;
  virtual void DeleteVirtualKey(int32_t slot) = 0;
  virtual void ShowVirtualKey(int32_t slot, bool shown) = 0;

  // ---- What the built-in variables read and write ----
  virtual int32_t MouseButton() const = 0;
  virtual void SetMouseButton(int32_t button) = 0;
  virtual int32_t MouseLastButton() const = 0;
  virtual void SetMouseLastButton(int32_t button) = 0;
  virtual int32_t KeyboardKey() const = 0;
  virtual void SetKeyboardKey(int32_t key) = 0;
  virtual int32_t KeyboardLastKey() const = 0;
  virtual void SetKeyboardLastKey(int32_t key) = 0;
  // The last character typed, a 16-bit code.
  virtual uint16_t KeyboardLastChar() const = 0;
  virtual void SetKeyboardLastChar(uint16_t c) = 0;
  virtual std::string KeyboardString() const = 0;
  virtual void SetKeyboardString(const std::string& text) = 0;
};

class NullInputService : public IInputService {
 public:
  void Init() override {}
  void ReadVirtualKeys(IniFile&) override {}
  void Update() override {}
  void Clear() override {}
  void ClearVirtualKeys() override {}
  void DrawVirtualKeys() override {}
  void Shutdown() override {}

  void OnKeyDown(int32_t, int32_t, uint8_t) override {}
  void OnKeyUp(int32_t, int32_t) override {}
  void OnChar(uint16_t) override {}
  void OnMouseDown(int32_t, int32_t, int32_t) override {}
  void OnMouseUp(int32_t, int32_t, int32_t) override {}
  void OnMouseMove(int32_t, int32_t) override {}
  bool OnWheelUp() override { return false; }
  bool OnWheelDown() override { return false; }

  bool KeyHeld(int32_t) const override { return false; }
  bool KeyPressed(int32_t) const override { return false; }
  bool KeyReleased(int32_t) const override { return false; }
  bool MouseHeld(int32_t) const override { return false; }
  bool MousePressed(int32_t) const override { return false; }
  bool MouseReleased(int32_t) const override { return false; }
  bool WheelUp() const override { return false; }
  bool WheelDown() const override { return false; }
  bool WindowVisible() const override { return false; }
  float MouseRoomX() const override { return mouse_x; }
  float MouseRoomY() const override { return mouse_y; }
  bool ReadJoystick(int32_t, JoystickState*) const override { return false; }

  bool AnyKeyHeld() const override { return false; }
  bool AnyKeyPressed() const override { return false; }
  bool AnyKeyReleased() const override { return false; }
  bool KeyDirect(int32_t) const override { return false; }
  void KeyClear(int32_t) override {}
  void MouseClear(int32_t) override {}
  int32_t KeyMap(int32_t key) const override { return key; }
  void SetKeyMap(int32_t, int32_t) override {}
  int32_t MouseWindowX() const override { return 0; }
  int32_t MouseWindowY() const override { return 0; }
  bool MouseDevicePosition(int32_t, int32_t* x, int32_t* y) const override {
    *x = *y = 0;
    return false;
  }
  void CursorPosition(int32_t* x, int32_t* y) const override { *x = *y = 0; }
  int32_t MessageLastKey() const override { return 0; }
  int32_t MessageLastMouseButton() const override { return 0; }
  void SetMessageLastMouseButton(int32_t) override {}
  int32_t AddVirtualKey(int32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
  bool VirtualKeySlotValid(int32_t) const override { return false; }
  void DeleteVirtualKey(int32_t) override {}
  void ShowVirtualKey(int32_t, bool) override {}

  int32_t MouseButton() const override { return mouse_button; }
  void SetMouseButton(int32_t b) override { mouse_button = b; }
  int32_t MouseLastButton() const override { return mouse_lastbutton; }
  void SetMouseLastButton(int32_t b) override { mouse_lastbutton = b; }
  int32_t KeyboardKey() const override { return key; }
  void SetKeyboardKey(int32_t k) override { key = k; }
  int32_t KeyboardLastKey() const override { return lastkey; }
  void SetKeyboardLastKey(int32_t k) override { lastkey = k; }
  uint16_t KeyboardLastChar() const override { return lastchar; }
  void SetKeyboardLastChar(uint16_t c) override { lastchar = c; }
  std::string KeyboardString() const override { return typed; }
  void SetKeyboardString(const std::string& text) override { typed = text; }

  float mouse_x = 0, mouse_y = 0;
  int32_t mouse_button = 0, mouse_lastbutton = 0, key = 0, lastkey = 0;
  uint16_t lastchar = 0;
  std::string typed;
};

// Installs the input (not owned); null puts back the null service, emptied.
void Services_SetInput(IInputService* input);
IInputService& Services_Input();
