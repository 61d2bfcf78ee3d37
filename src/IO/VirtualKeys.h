// Virtual keys: rectangles in GUI coordinates that act as a keyboard key or a
// mouse button while a touch point lies inside them. Nothing on this platform
// fills the touch-point table, so no virtual key fires in a real run; the table,
// its loading from options.ini, its saving with the game state and the hit test
// work all the same (tests fill touch points through VirtualKeys_SetTouch).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class IniFile;
class IBuffer;

constexpr int32_t kVirtualKeySlots = 128;
constexpr int32_t kTouchPoints = 128;
constexpr int32_t kVirtualKeyStateVersion = 851;

struct VirtualKey {
  uint16_t flags;  // 1 in use, 2 shown
  int16_t number;  // the slot's position; built-ins see number + 1
  int32_t left, top, right, bottom;
  int32_t width, height;
  int32_t u, v;
  int32_t key;     // 0..255, 0 for none
  int32_t button;  // 1..3 when key is 0
};

struct TouchPoint {
  int32_t state;  // top bit set while touched this frame
  int32_t x, y;   // window pixels
  int32_t reserved[2];
};

// IO_Init: the zeroed table with every slot numbered; IO_Shutdown frees it.
void VirtualKeys_Create();
void VirtualKeys_Free();
void VirtualKeys_ClearTouchPoints();
// The slot table (null before VirtualKeys_Create).
VirtualKey* VirtualKeys_Table();
// Sets a touch point (tests; index outside the table is ignored).
void VirtualKeys_SetTouch(int32_t index, bool touched, int32_t x, int32_t y);
// The window's client size and the GUI size the hit test maps between; a GUI
// size of -1 means the window's. Defaults: both 0 (nothing maps, nothing fires).
void VirtualKeys_SetSizes(int32_t window_width, int32_t window_height, int32_t gui_width,
                          int32_t gui_height);

void IO_LoadVirtualKeys(IniFile& ini);
// The first free slot, or -1.
int32_t IO_FindFreeVirtualKey();
void IO_DeleteVirtualKey(int32_t index);
void IO_ClearVirtualKeys();
void IO_VirtualKeyHitTest();
void IO_SaveVirtualKeyState(IBuffer* buffer);
// Reads a saved key table into *out without putting it in force; false (and
// *out untouched) unless the whole record reads back.
bool IO_ReadVirtualKeyState(IBuffer* buffer, std::unique_ptr<VirtualKey[]>* out);
// Puts a table read by IO_ReadVirtualKeyState in force.
void IO_TakeVirtualKeyState(std::unique_ptr<VirtualKey[]> keys);

// virtual_key_add: the handle (number + 1), or 0 when no slot is free.
int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key);
// virtual_key_show / virtual_key_hide by handle; other handles change nothing.
void VirtualKey_Show(int32_t handle);
void VirtualKey_Hide(int32_t handle);

// What IO_DrawVirtualKeys draws: one opaque white rectangle per shown slot, in
// slot order, in window pixels (x1, y1) to (x2, y2).
struct VirtualKeyRect {
  float x1, y1, x2, y2;
};
std::vector<VirtualKeyRect> VirtualKeys_DrawRects();

// What the keys need of the window: its client and GUI sizes (read before each
// hit test and drawing) and the drawing of the shown keys' rectangles. The
// graphics layer installs it at start-up; without it keys map and draw nothing.
struct VirtualKeyWindow {
  void (*sizes)(int32_t* window_w, int32_t* window_h, int32_t* gui_w, int32_t* gui_h) = nullptr;
  void (*draw)(const std::vector<VirtualKeyRect>& rects) = nullptr;
};
void VirtualKeys_SetWindow(const VirtualKeyWindow& window);
bool VirtualKeys_WindowInstalled();
// IO_DrawVirtualKeys: the shown keys through the installed drawing.
void IO_DrawVirtualKeys();

void VirtualKeys_Reset();
