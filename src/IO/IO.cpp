/*
 * Collects keyboard and mouse messages and turns them into one steady set of values per frame. The
 * handlers write held state plus press and release marks into the message state. IO_Update then
 * clears the frame's own marks and either loads a recorded frame or has IO_Snapshot carry the
 * message state across, followed by the gamepads and the virtual keys. IO_Init has to run before
 * the first update, because it opens the record that decides between live and recorded input. A
 * setter that writes only the frame state lasts until the next snapshot, so several write both
 * states.
 */
#include "IO/IO.h"

#include <cstring>

#include "Base/ProcessReset.h"
#include "Core/Value.h"
#include "IO/Gamepad.h"
#include "IO/IORecord.h"
#include "IO/Score.h"
#include "IO/IOState.h"
#include "IO/VirtualKeys.h"

namespace {

IOModuleState::Input& Input() { return IO_State().input; }

// The names of files opened and saved, and the highscore table (with the
// runner's settings).
void IO_ResetFiles() { Score_Reset(); }

// The key and mouse state, the input record and the virtual keys (with the
// platform, where the input service's reset also puts them back).
void IO_ResetInput() {
  IO_ResetState();
  IORecord_Reset();
  VirtualKeys_Reset();
}

void ClientCursor(int32_t* x, int32_t* y) {
  *x = Input().message.mouse_x;
  *y = Input().message.mouse_y;
}

bool ValidKey(int32_t key) { return key >= 0 && key < kIOKeyCount; }
bool ValidButton(int32_t button) { return button >= 1 && button <= kIOMouseButtons; }
bool ValidDevice(int32_t device) { return device >= 0 && device < kIOMouseDevices; }
// Each device owns three neighbouring slots: button 3 of device 2 is 2 * 3 + 3 - 1 = 8, and the
// highest index is 14. Both arguments must have passed ValidButton and ValidDevice.
int32_t FrameIndex(int32_t button, int32_t device) { return device * kIOMouseButtons + button - 1; }

void ClearKeys(uint8_t* down, uint8_t* pressed, uint8_t* released) {
  // The arguments are plain pointers, so the size has to come from kIOKeyCount; sizeof would give
  // the size of a pointer.
  std::memset(down, 0, kIOKeyCount);
  std::memset(pressed, 0, kIOKeyCount);
  std::memset(released, 0, kIOKeyCount);
}

// Step 1 of the snapshot: what arrived between IO_Init and the first frame is dropped.
void FirstSnapshotCopy() {
  // The copy runs from frame to message, the reverse of a normal snapshot, so the snapshot that
  // follows carries the frame's own values back. The mouse position is left out and therefore
  // survives from before the first frame.
  IOMessageStateRecord& m = Input().message;
  const IOFrameStateRecord& f = Input().frame;
  std::memcpy(m.keyboard_string, f.keyboard_string, sizeof m.keyboard_string);
  m.last_char = static_cast<uint8_t>(f.last_char);
  m.last_key = f.last_key;
  m.current_key = f.current_key;
  std::memcpy(m.key_down, f.key_down, kIOKeyCount);
  std::memcpy(m.key_pressed, f.key_pressed, kIOKeyCount);
  std::memcpy(m.key_released, f.key_released, kIOKeyCount);
  m.mouse_button = f.mouse_button[0];
  m.mouse_last_button = f.mouse_last_button[0];
  // The first kIOMouseButtons entries of the frame's flag arrays belong to device 0, the only
  // device the message state describes.
  std::memcpy(m.mouse_down, f.mouse_down, kIOMouseButtons);
  std::memcpy(m.mouse_pressed, f.mouse_pressed, kIOMouseButtons);
  std::memcpy(m.mouse_released, f.mouse_released, kIOMouseButtons);
  m.wheel_up = f.wheel_up[0];
  m.wheel_down = f.wheel_down[0];
}

}  // namespace

IOModuleState& IO_State() {
  // Built on the first call, so code that runs during static initialisation in another file can
  // already use it.
  static IOModuleState state;
  return state;
}

TDL_PROCESS_RESET(Runner, 60, IO_ResetFiles);
TDL_PROCESS_RESET(Platform, 120, IO_ResetInput);

IOMessageStateRecord& IO_MessageState() { return Input().message; }
IOFrameStateRecord& IO_FrameState() { return Input().frame; }
int32_t& IO_KeyboardStringLength() { return Input().string_length; }

void IO_SetCursorReader(IOCursorReader reader) { Input().cursor_reader = reader; }

// ---- Message handlers ----

void IO_OnKeyDown(int32_t key, int32_t, bool repeat) {
  // The map is applied here, on the way in, so everything after this line works with mapped codes.
  // IO_SetKeyMap accepts any value; one outside 0 to 255 makes the key's messages be dropped by
  // the check below.
  const int32_t mapped = IO_GetKeyMap(key);
  if (!ValidKey(mapped)) return;
  Input().message.current_key = Input().message.last_key = mapped;
  // Both tests keep auto-repeat from counting as new presses: the key must have been up, and the
  // message must not be marked as a repeat.
  if (!Input().message.key_down[mapped] && !repeat) Input().message.key_pressed[mapped] = 1;
  Input().message.key_down[mapped] = 1;
}

void IO_OnKeyUp(int32_t key, int32_t) {
  const int32_t mapped = IO_GetKeyMap(key);
  if (!ValidKey(mapped)) return;
  // Only the key that is current resets it. With A held and then B pressed, releasing A leaves B
  // as the current key. last_key is not touched by a release.
  if (Input().message.current_key == mapped) Input().message.current_key = 0;
  // A press earlier in the same frame stays marked: the frame sees the tap.
  Input().message.key_down[mapped] = 0;
  Input().message.key_released[mapped] = 1;
}

void IO_OnChar(uint16_t unit) {
  char16_t* s = Input().message.keyboard_string;
  int32_t& length = Input().string_length;
  Input().message.last_char = static_cast<uint8_t>(unit);
  // The string is full at 1023 units. It then restarts with its last unit as the first one, which
  // leaves room for the new unit and the terminator without moving the buffer.
  if (length >= kIOKeyboardStringUnits - 2) {
    s[0] = s[length - 1];
    length = 1;
  }
  // Code 8 is backspace and removes the last unit. On an empty string it falls through to the
  // control code case, which just writes the terminator again.
  if (unit == 8 && length > 0) {
    s[--length] = 0;
    return;
  }
  // Other control codes, such as 13 for Enter, are kept in last_char but never enter the string.
  if (unit < 32) {
    s[length] = 0;
    return;
  }
  s[length++] = unit;
  s[length] = 0;
}

void IO_OnMouseDown(int32_t button, int32_t, int32_t) {
  if (!ValidButton(button)) return;
  Input().message.mouse_button = Input().message.mouse_last_button = button;
  if (!Input().message.mouse_down[button - 1]) Input().message.mouse_pressed[button - 1] = 1;
  Input().message.mouse_down[button - 1] = 1;
}

void IO_OnMouseUp(int32_t button, int32_t, int32_t) {
  if (!ValidButton(button)) return;
  // Releasing any of the buttons clears the current button, even while another is still held;
  // mouse_down keeps the held state of each one.
  Input().message.mouse_button = 0;
  // A press earlier in the same frame stays marked: the frame sees the click.
  Input().message.mouse_down[button - 1] = 0;
  Input().message.mouse_released[button - 1] = 1;
}

void IO_OnMouseMove(int32_t x, int32_t y) {
  Input().message.mouse_x = x;
  Input().message.mouse_y = y;
}

void IO_OnWheelUp(int32_t, int32_t, int32_t, bool* handled) {
  // A flag and not a count: several wheel steps within one frame show as a single one.
  Input().message.wheel_up = 1;
  if (handled) *handled = true;
}

void IO_OnWheelDown(int32_t, int32_t, int32_t, bool* handled) {
  Input().message.wheel_down = 1;
  if (handled) *handled = true;
}

// ---- Life and the frame step ----

void IO_Init() {
  VirtualKeys_ClearTouchPoints();
  IO_Clear();
  // IO_Clear leaves the key map alone, so the identity map is set here separately.
  for (int32_t k = 0; k < kIOKeyCount; ++k) Input().frame.key_map[k] = k;
  IORecord_Open();
  // options.ini may have filled the table already.
  if (!VirtualKeys_Table()) VirtualKeys_Create();
}

void IO_Update() {
  IOFrameStateRecord& f = Input().frame;
  // Presses, releases and wheel steps last one frame, so they are cleared before either source
  // fills them. This also matters when playback has ended: IORecord_ReadFrame then changes
  // nothing, and the keys stay held without being pressed again each frame.
  std::memset(f.key_pressed, 0, kIOKeyCount);
  std::memset(f.key_released, 0, kIOKeyCount);
  std::memset(f.mouse_pressed, 0, sizeof f.mouse_pressed);
  std::memset(f.mouse_released, 0, sizeof f.mouse_released);
  std::memset(f.wheel_up, 0, sizeof f.wheel_up);
  std::memset(f.wheel_down, 0, sizeof f.wheel_down);
  if (IORecord_PlaybackOn()) {
    IORecord_ReadFrame();
  } else {
    IO_Snapshot();
    Gamepad_Poll();
    IO_VirtualKeyHitTest();
  }
  // Written last, once the frame state has been filled for this frame.
  if (IORecord_RecordingOn()) IORecord_WriteFrame();
}

void IO_Snapshot() {
  IOMessageStateRecord& m = Input().message;
  IOFrameStateRecord& f = Input().frame;
  // Happens once after start-up or IO_ResetState, before anything is read from the message state.
  if (m.first_snapshot) {
    FirstSnapshotCopy();
    m.first_snapshot = 0;
  }
  (Input().cursor_reader ? Input().cursor_reader : ClientCursor)(&f.cursor_x, &f.cursor_y);
  // Only the low byte is replaced: a frame value of 0x1234 and a message value of 0x41 give
  // 0x1241.
  f.last_char = static_cast<uint16_t>((f.last_char & 0xFF00u) | m.last_char);
  std::memcpy(f.keyboard_string, m.keyboard_string, sizeof f.keyboard_string);
  f.mouse_x = f.device_x[0] = m.mouse_x;
  f.mouse_y = f.device_y[0] = m.mouse_y;
  std::memcpy(f.key_down, m.key_down, kIOKeyCount);
  f.current_key = m.current_key;
  f.last_key = m.last_key;
  // Marks are only added here, never removed; removing them is IO_Update's task. A second snapshot
  // without an update in between keeps the key and button marks of the first.
  for (int32_t k = 0; k < kIOKeyCount; ++k) {
    if (m.key_pressed[k]) f.key_pressed[k] = 1;
    if (m.key_released[k]) f.key_released[k] = 1;
  }
  f.mouse_button[0] = m.mouse_button;
  f.mouse_last_button[0] = m.mouse_last_button;
  std::memcpy(f.mouse_down, m.mouse_down, kIOMouseButtons);
  f.wheel_up[0] = m.wheel_up;
  f.wheel_down[0] = m.wheel_down;
  for (int32_t b = 0; b < kIOMouseButtons; ++b) {
    f.mouse_pressed[b] |= m.mouse_pressed[b];
    f.mouse_released[b] |= m.mouse_released[b];
  }
  // The marks have been handed over, so each shows in one snapshot only. The held flags stay, as
  // they change only when a message or a clear changes them.
  std::memset(m.key_pressed, 0, kIOKeyCount);
  std::memset(m.key_released, 0, kIOKeyCount);
  std::memset(m.mouse_pressed, 0, kIOMouseButtons);
  std::memset(m.mouse_released, 0, kIOMouseButtons);
  m.wheel_up = m.wheel_down = 0;
}

// Empties keys, characters and buttons in both states, so that the next snapshot cannot bring old
// input back. The key map, the mouse position and the cursor reader are kept.
void IO_Clear() {
  IOMessageStateRecord& m = Input().message;
  IOFrameStateRecord& f = Input().frame;
  f.keyboard_string[0] = 0;
  std::memcpy(m.keyboard_string, f.keyboard_string, sizeof m.keyboard_string);
  Input().string_length = 0;
  f.last_key = f.current_key = 0;
  m.last_key = m.current_key = 0;
  f.last_char = 0;
  m.last_char = 0;
  ClearKeys(f.key_down, f.key_pressed, f.key_released);
  ClearKeys(m.key_down, m.key_pressed, m.key_released);
  f.mouse_button[0] = f.mouse_last_button[0] = 0;
  m.mouse_button = m.mouse_last_button = 0;
  f.wheel_up[0] = f.wheel_down[0] = 0;
  m.wheel_up = m.wheel_down = 0;
  for (int32_t b = 0; b < kIOMouseButtons; ++b) {
    f.mouse_down[b] = f.mouse_pressed[b] = f.mouse_released[b] = 0;
    m.mouse_down[b] = m.mouse_pressed[b] = m.mouse_released[b] = 0;
  }
}

void IO_Shutdown() {
  Gamepad_Shutdown();
  IORecord_Close();
  VirtualKeys_Free();
}

// ---- Accessors ----

bool IO_KeyCheck(int32_t key) { return ValidKey(key) && Input().frame.key_down[key] != 0; }
bool IO_KeyCheckPressed(int32_t key) { return ValidKey(key) && Input().frame.key_pressed[key] != 0; }
bool IO_KeyCheckReleased(int32_t key) { return ValidKey(key) && Input().frame.key_released[key] != 0; }

// To visit all the keys in use, start at 0 and continue from the last result plus 1 until
// kIOKeyCount comes back. A start above 255 returns kIOKeyCount at once.
int32_t IO_NextKeyInUse(int32_t from) {
  const auto& f = Input().frame;
  for (int32_t k = from < 0 ? 0 : from; k < kIOKeyCount; ++k)
    if ((f.key_down[k] | f.key_pressed[k] | f.key_released[k]) != 0) return k;
  return kIOKeyCount;
}

void IO_KeyClear(int32_t key) {
  if (!ValidKey(key)) return;
  Input().frame.key_down[key] = Input().frame.key_pressed[key] = Input().frame.key_released[key] = 0;
  // The message state is cleared too, or the next snapshot would set a held key again. A key still
  // physically down then counts as up until another key-down message arrives.
  Input().message.key_down[key] = Input().message.key_pressed[key] = Input().message.key_released[key] = 0;
}

int32_t IO_GetCurrentKey() { return Input().frame.current_key; }
void IO_SetCurrentKey(int32_t key) {
  // Frame state only: the next snapshot puts the message state's current key back.
  if (ValidKey(key)) Input().frame.current_key = key;
}
int32_t IO_GetLastKey() { return Input().frame.last_key; }
void IO_SetLastKey(int32_t key) {
  if (!ValidKey(key)) return;
  Input().frame.last_key = Input().message.last_key = key;
  // The next snapshot therefore reports no current key, unless a key goes down before it.
  Input().message.current_key = 0;
}
uint16_t IO_GetLastChar() { return Input().frame.last_char; }
void IO_SetLastChar(uint8_t c) {
  Input().frame.last_char = c;
  Input().message.last_char = c;
}

std::string IO_GetKeyboardString() {
  std::string out;
  char bytes[4];
  for (int32_t i = 0; i < kIOKeyboardStringUnits - 1 && Input().frame.keyboard_string[i] != 0; ++i) {
    char* cursor = bytes;
    UTF8_Encode(&cursor, Input().frame.keyboard_string[i]);
    // The encoder moves the cursor past the bytes it wrote, so the distance from the start is the
    // length to append.
    out.append(bytes, static_cast<size_t>(cursor - bytes));
  }
  return out;
}

void IO_SetKeyboardString(const char* text) {
  int32_t n = 0;
  if (text) {
    const char* cursor = text;
    while (*cursor != 0 && n < kIOKeyboardStringUnits - 1) {
      uint32_t c = UTF8_Decode(&cursor);
      // Characters above 0xFFFF take two units. U+1F600 becomes 0xF600 after the subtraction, then
      // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      if (c >= 0x10000) {
        // With one place left before the terminator, the text ends here rather than with half a
        // pair.
        if (n + 2 > kIOKeyboardStringUnits - 1) break;
        c -= 0x10000;
        Input().frame.keyboard_string[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
        Input().frame.keyboard_string[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
      } else {
        Input().frame.keyboard_string[n++] = static_cast<char16_t>(c);
      }
    }
  }
  Input().frame.keyboard_string[n] = 0;
  // IO_OnChar appends at this length, so it has to change together with the text. A null text
  // gives length 0 and an empty string.
  Input().string_length = n;
  std::memcpy(Input().message.keyboard_string, Input().frame.keyboard_string, sizeof Input().message.keyboard_string);
}

int32_t IO_GetMouseButton(int32_t device) { return ValidDevice(device) ? Input().frame.mouse_button[device] : 0; }
void IO_SetMouseButton(int32_t button, int32_t device) {
  if (ValidButton(button) && ValidDevice(device)) Input().frame.mouse_button[device] = button;
}
int32_t IO_GetLastMouseButton(int32_t device) {
  return ValidDevice(device) ? Input().frame.mouse_last_button[device] : 0;
}
void IO_SetLastMouseButton(int32_t button, int32_t device) {
  if (ValidButton(button) && ValidDevice(device)) Input().frame.mouse_last_button[device] = button;
}

bool IO_MouseButtonDown(int32_t button, int32_t device) {
  return ValidButton(button) && ValidDevice(device) && Input().frame.mouse_down[FrameIndex(button, device)];
}
bool IO_MouseButtonPressed(int32_t button, int32_t device) {
  return ValidButton(button) && ValidDevice(device) && Input().frame.mouse_pressed[FrameIndex(button, device)];
}
bool IO_MouseButtonReleased(int32_t button, int32_t device) {
  return ValidButton(button) && ValidDevice(device) && Input().frame.mouse_released[FrameIndex(button, device)];
}

void IO_MouseClear(int32_t button, int32_t device) {
  if (!ValidButton(button) || !ValidDevice(device)) return;
  const int32_t i = FrameIndex(button, device);
  Input().frame.mouse_down[i] = Input().frame.mouse_pressed[i] = Input().frame.mouse_released[i] = 0;
  // Only device 0 is refilled by snapshots, so only it has a message state to clear.
  if (device == 0) {
    Input().message.mouse_down[button - 1] = Input().message.mouse_pressed[button - 1] = 0;
    Input().message.mouse_released[button - 1] = 0;
  }
}

bool IO_MouseWheelUp(int32_t device) { return ValidDevice(device) && Input().frame.wheel_up[device]; }
bool IO_MouseWheelDown(int32_t device) { return ValidDevice(device) && Input().frame.wheel_down[device]; }

int32_t IO_GetKeyMap(int32_t key) {
  // Negative codes have no entry either; they pass through like codes above 255.
  return ValidKey(key) ? Input().frame.key_map[key] : key;
}
void IO_SetKeyMap(int32_t key, int32_t value) {
  if (ValidKey(key)) Input().frame.key_map[key] = value;
}

bool IO_MessageKeyDown(int32_t key) { return ValidKey(key) && Input().message.key_down[key] != 0; }
void IO_SetMessageLastMouseButton(int32_t button) { Input().message.mouse_last_button = button; }

void IO_ResetState() {
  // Replaces the whole object: the cursor reader also returns to the default, the string length to
  // 0, and the next snapshot counts as the first again.
  Input() = IOModuleState::Input();
}
