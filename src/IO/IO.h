// The keyboard and mouse state and the once-per-frame input step.
//
// The window procedure writes the message state as messages arrive; IO_Update
// copies it into the frame state once per frame, and the game reads only the
// frame state. So input that arrives in the middle of a frame shows at the next
// one, and recording the frame state reproduces the game's input exactly.
//
// Keys are Windows virtual-key codes 0..255; mouse buttons 1 left, 2 right,
// 3 middle; mouse devices 0..4, of which the handlers only ever feed device 0.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kIOKeyCount = 256;
constexpr int32_t kIOMouseDevices = 5;
constexpr int32_t kIOMouseButtons = 3;
// 1024 characters and the terminating 0.
constexpr int32_t kIOKeyboardStringUnits = 1025;

struct IOMessageStateRecord {
  uint8_t key_down[kIOKeyCount];
  uint8_t key_pressed[kIOKeyCount];
  uint8_t key_released[kIOKeyCount];
  int32_t current_key;
  int32_t last_key;
  uint8_t last_char;
  char16_t keyboard_string[kIOKeyboardStringUnits];
  uint8_t mouse_down[kIOMouseButtons];
  uint8_t mouse_pressed[kIOMouseButtons];
  uint8_t mouse_released[kIOMouseButtons];
  int32_t mouse_button;
  int32_t mouse_last_button;
  uint8_t wheel_up;
  uint8_t wheel_down;
  int32_t mouse_x;
  int32_t mouse_y;
  uint8_t first_snapshot;
};

struct IOFrameStateRecord {
  uint8_t key_down[kIOKeyCount];
  uint8_t key_pressed[kIOKeyCount];
  uint8_t key_released[kIOKeyCount];
  int32_t current_key;
  int32_t last_key;
  uint16_t last_char;
  char16_t keyboard_string[kIOKeyboardStringUnits];
  // Per device; the flag arrays are indexed device * 3 + button - 1.
  int32_t mouse_button[kIOMouseDevices];
  int32_t mouse_last_button[kIOMouseDevices];
  uint8_t mouse_down[kIOMouseDevices * kIOMouseButtons];
  uint8_t mouse_pressed[kIOMouseDevices * kIOMouseButtons];
  uint8_t mouse_released[kIOMouseDevices * kIOMouseButtons];
  uint8_t wheel_up[kIOMouseDevices];
  uint8_t wheel_down[kIOMouseDevices];
  int32_t mouse_x;
  int32_t mouse_y;
  int32_t device_x[kIOMouseDevices];
  int32_t device_y[kIOMouseDevices];
  int32_t cursor_x;  // the screen cursor position, read at every snapshot
  int32_t cursor_y;
  int32_t key_map[kIOKeyCount];  // entry k: the code a message for key k is recorded as
};

IOMessageStateRecord& IO_MessageState();
IOFrameStateRecord& IO_FrameState();
// The keyboard string's length in units, shared by both states.
int32_t& IO_KeyboardStringLength();

// ---- Message handlers (the window procedure, main thread) ----
void IO_OnKeyDown(int32_t key, int32_t modifiers, bool repeat);
void IO_OnKeyUp(int32_t key, int32_t modifiers);
void IO_OnChar(uint16_t unit);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
// The cursor in client pixels, on every mouse move.
void IO_OnMouseMove(int32_t x, int32_t y);
void IO_OnWheelUp(int32_t key_bits, int32_t x, int32_t y, bool* handled);
void IO_OnWheelDown(int32_t key_bits, int32_t x, int32_t y, bool* handled);

// ---- Life and the frame step ----
void IO_Init();
void IO_Update();
void IO_Snapshot();
void IO_Clear();
void IO_Shutdown();

// Where the snapshot reads the screen cursor position; the default gives the
// client position, as there is no desktop-wide cursor to ask for here.
using IOCursorReader = void (*)(int32_t* x, int32_t* y);
void IO_SetCursorReader(IOCursorReader reader);

// ---- Frame-state accessors; out-of-range keys, buttons and devices give 0 ----
bool IO_KeyCheck(int32_t key);
bool IO_KeyCheckPressed(int32_t key);
bool IO_KeyCheckReleased(int32_t key);
// The first key from `from` on (at least 0) that is held, pressed or released in
// the frame's tables; kIOKeyCount when none is.
int32_t IO_NextKeyInUse(int32_t from);
void IO_KeyClear(int32_t key);
int32_t IO_GetCurrentKey();
void IO_SetCurrentKey(int32_t key);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
uint16_t IO_GetLastChar();
void IO_SetLastChar(uint8_t c);
std::string IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
int32_t IO_GetLastMouseButton(int32_t device);
void IO_SetLastMouseButton(int32_t button, int32_t device);
bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
void IO_MouseClear(int32_t button, int32_t device);
bool IO_MouseWheelUp(int32_t device);
bool IO_MouseWheelDown(int32_t device);
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t value);

// The message state's live view, for the built-ins that ask the system for a
// key's state now or wait for input.
bool IO_MessageKeyDown(int32_t key);
void IO_SetMessageLastMouseButton(int32_t button);

// Both states back to the start of the process (the key map the identity).
void IO_ResetState();
