/*
 * Maintains a fixed table of touch rectangles and turns touches into keyboard and mouse state.
 * Slots are filled from the ini file, by VirtualKey_Add or from a saved state, and a flags word of
 * 0 marks a slot as free. IO_VirtualKeyHitTest maps touch points to GUI coordinates, compares the
 * slots hit with those of the previous test and raises the result in the frame record. Drawing
 * maps the other way, from GUI to window coordinates. The table must be created first; until then
 * the slot functions find no slot, change nothing or return empty results.
 */
#include "IO/VirtualKeys.h"

#include <cstring>
#include <memory>

#include "Base/IniFile.h"
#include "Buffer/Buffer.h"
#include "Core/Constants.h"
#include "Core/Value.h"
#include "IO/IO.h"
#include "IO/IOState.h"

namespace {

IOModuleState::Keys& Keys() { return IO_State().virtual_keys; }

// Without a sizes callback, the values last given to VirtualKeys_SetSizes stay in force. The GUI
// size starts at -1, so a callback that leaves it alone selects the window's size.
void RefreshSizes() {
  if (!Keys().window.sizes) return;
  int32_t window_w = 0, window_h = 0, gui_w = -1, gui_h = -1;
  Keys().window.sizes(&window_w, &window_h, &gui_w, &gui_h);
  VirtualKeys_SetSizes(window_w, window_h, gui_w, gui_h);
}

constexpr uint16_t kInUse = 1, kShown = 2;

// The low byte of a built-in constant's value, or 0 when there is none.
int32_t ConstantByte(const char* name) {
  GameValue v{};
  if (!Code_Constant_FindNoCase(name, &v)) return 0;
  const int64_t n = Real_ToInt64(v.Real());
  Value_Free(&v);
  // Masking keeps the result in 0 to 255, so a constant of -1 would give 255.
  return static_cast<int32_t>(n & 0xFF);
}

// A name starting with VK_ is looked up as a constant; other text stands for its first byte, so
// "A" and "Abc" both give 65. The result 0 means no key, which is also the answer for MB_ names,
// so that the slot's button can take effect.
int32_t KeyOf(const char* text) {
  if (!text || text[0] == 0) return 0;
  if (std::strncmp(text, "VK_", 3) == 0) return ConstantByte(text);
  if (std::strncmp(text, "MB_", 3) == 0) return 0;
  // Unsigned, so that bytes above 127 give 128 to 255 and not negative key codes.
  const unsigned char first = static_cast<unsigned char>(text[0]);
  if (first == ' ' || first == '\t' || first == '\r' || first == '\n' || first == '\v' || first == '\f')
    return 0;
  return first;
}

// The hit mask has 32 bits and a shift by 32 or more is undefined, so higher slots get an empty
// bit.
uint32_t SlotBit(int32_t slot) { return slot < 32 ? 1u << slot : 0u; }

// A new touch sets pressed, a continuing one sets down and an ended one sets released, one of them
// at a time. The values are ORed in, so state already raised by the real keyboard or mouse, or by
// another slot, survives.
void Raise(uint8_t* pressed, uint8_t* down, uint8_t* released, bool hit, bool change) {
  *pressed |= static_cast<uint8_t>(hit && change);
  *down |= static_cast<uint8_t>(hit && !change);
  *released |= static_cast<uint8_t>(!hit && change);
}

// The buffer's Read returns 0 on success. *out is written even on failure, so only the returned
// flag tells whether the number counts.
bool ReadS32(IBuffer* buffer, int32_t* out) {
  GameValue v{};
  const bool ok = buffer->Read(eBuffer_S32, &v) == 0;
  *out = Real_ToInt32(v.Real());
  Value_Free(&v);
  return ok;
}
bool ReadS16(IBuffer* buffer, int32_t* out) {
  GameValue v{};
  const bool ok = buffer->Read(eBuffer_S16, &v) == 0;
  *out = Real_ToInt32(v.Real());
  Value_Free(&v);
  return ok;
}
void WriteNumber(IBuffer* buffer, int32_t type, int32_t n) {
  GameValue v = Value_Real(n);
  buffer->Write(type, &v);
}

}  // namespace

// Replaces any existing table, keys included. The numbers set here are what VirtualKey_Add later
// builds its handles from.
void VirtualKeys_Create() {
  Keys().keys = std::make_unique<VirtualKey[]>(kVirtualKeySlots);
  for (int32_t i = 0; i < kVirtualKeySlots; ++i) {
    Keys().keys[i] = VirtualKey{};
    Keys().keys[i].number = static_cast<int16_t>(i);
  }
}

void VirtualKeys_Free() { Keys().keys.reset(); }
// The sizeof covers the whole table only while touch is a true array; with a pointer it would
// clear just a few bytes.
void VirtualKeys_ClearTouchPoints() { std::memset(Keys().touch, 0, sizeof Keys().touch); }
VirtualKey* VirtualKeys_Table() { return Keys().keys.get(); }

void VirtualKeys_SetTouch(int32_t index, bool touched, int32_t x, int32_t y) {
  if (index < 0 || index >= kTouchPoints) return;
  // The top bit is the sign bit of the signed field, hence the cast here and the cast back to
  // unsigned in the hit test.
  Keys().touch[index].state = touched ? static_cast<int32_t>(0x80000000u) : 0;
  Keys().touch[index].x = x;
  Keys().touch[index].y = y;
}

void VirtualKeys_SetSizes(int32_t window_width, int32_t window_height, int32_t gui_width,
                          int32_t gui_height) {
  Keys().window_w = window_width;
  Keys().window_h = window_height;
  Keys().gui_w = gui_width;
  Keys().gui_h = gui_height;
}

void IO_LoadVirtualKeys(IniFile& ini) {
  const int32_t n = ini.ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
  // Only free slots can take a key: past 128 buttons the rest are dropped anyway.
  for (int32_t i = 0; i < n && i < kVirtualKeySlots; ++i) {
    // Section number and slot can differ: with slots 0 and 1 taken, IO_BUTTON_0 goes into slot 2.
    const int32_t slot = IO_FindFreeVirtualKey();
    if (slot < 0) break;
    char section[32];
    std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
    VirtualKey& k = Keys().keys[slot];
    k.left = ini.ReadInt(section, "X", 0);
    k.top = ini.ReadInt(section, "Y", 0);
    k.width = ini.ReadInt(section, "W", 0);
    k.height = ini.ReadInt(section, "H", 0);
    k.u = ini.ReadInt(section, "U", 0);
    k.v = ini.ReadInt(section, "V", 0);
    // Added as unsigned because signed overflow is undefined; huge values from the file wrap
    // instead. The right and bottom edges lie just outside the rectangle: 10 plus a width of 50
    // gives 60, and 59 is the last column that hits.
    k.right = static_cast<int32_t>(static_cast<uint32_t>(k.left) + static_cast<uint32_t>(k.width));
    k.bottom = static_cast<int32_t>(static_cast<uint32_t>(k.top) + static_cast<uint32_t>(k.height));
    k.key = KeyOf(ini.ReadString(section, "KEY", nullptr));
    const char* button = ini.ReadString(section, "BUTTON", nullptr);
    // Read even when a key was found, but the hit test looks at the button only if the key is 0.
    k.button = button && std::strncmp(button, "MB_", 3) == 0 ? ConstantByte(button) : 0;
    // Claims the slot; without this the next search would return the same one. The key starts
    // hidden, as the shown bit is not set.
    k.flags = kInUse;
  }
}

int32_t IO_FindFreeVirtualKey() {
  if (!Keys().keys) return -1;
  for (int32_t i = 0; i < kVirtualKeySlots; ++i)
    if (Keys().keys[i].flags == 0) return i;
  return -1;
}

// Only the flags are cleared. The number has to survive, since VirtualKey_Add reads it when the
// slot is used again.
void IO_DeleteVirtualKey(int32_t index) {
  if (Keys().keys && index >= 0 && index < kVirtualKeySlots) Keys().keys[index].flags = 0;
}

void IO_ClearVirtualKeys() {
  if (!Keys().keys) return;
  for (int32_t i = 0; i < kVirtualKeySlots; ++i) Keys().keys[i].flags = 0;
}

void IO_VirtualKeyHitTest() {
  if (!Keys().keys) return;
  RefreshSizes();
  // -1 selects the window's size, which makes the mapping one to one on that axis.
  const int32_t gui_w = Keys().gui_w == -1 ? Keys().window_w : Keys().gui_w;
  const int32_t gui_h = Keys().gui_h == -1 ? Keys().window_h : Keys().gui_h;
  uint32_t hits = 0;
  for (TouchPoint& t : Keys().touch) {
    if ((static_cast<uint32_t>(t.state) & 0x80000000u) == 0) continue;
    // A zero-size window maps nothing: no division by zero.
    if (Keys().window_w > 0 && Keys().window_h > 0) {
      // Multiplied in 64 bits so the product cannot overflow. With a window 800 wide and a GUI 400
      // wide, x = 300 maps to 150; a key from 100 to 150 is then missed, as its right edge is
      // exclusive.
      const int64_t gx = static_cast<int64_t>(t.x) * gui_w / Keys().window_w;
      const int64_t gy = static_cast<int64_t>(t.y) * gui_h / Keys().window_h;
      for (int32_t i = 0; i < kVirtualKeySlots; ++i) {
        const VirtualKey& k = Keys().keys[i];
        if (!(k.flags & kInUse)) continue;
        if (k.left <= gx && gx < k.right && k.top <= gy && gy < k.bottom) hits |= SlotBit(i);
      }
    }
    // A touch lasts for one test. It has to be set again before the next one, or the key counts as
    // released.
    t.state = 0;
  }
  // The XOR leaves the slots whose state differs from the last test. With previous hits 01 and
  // current hits 11 in binary it gives 10: slot 0 is held and slot 1 is newly pressed.
  const uint32_t changed = Keys().previous_hits ^ hits;
  IOFrameStateRecord& f = IO_FrameState();
  for (int32_t i = 0; i < kVirtualKeySlots; ++i) {
    const VirtualKey& k = Keys().keys[i];
    if (!(k.flags & kInUse)) continue;
    const uint32_t bit = SlotBit(i);
    const bool hit = (hits & bit) != 0, change = (changed & bit) != 0;
    // The key is checked here because VirtualKey_Add and saved states store it unchecked, and it
    // indexes the frame tables. Key 0 hands over to the button, where button 1 is index 0.
    if (k.key > 0 && k.key < kIOKeyCount) {
      Raise(&f.key_pressed[k.key], &f.key_down[k.key], &f.key_released[k.key], hit, change);
    } else if (k.key == 0 && k.button >= 1 && k.button <= kIOMouseButtons) {
      const int32_t b = k.button - 1;
      Raise(&f.mouse_pressed[b], &f.mouse_down[b], &f.mouse_released[b], hit, change);
    }
  }
  // Stored last, after the comparison with the old value, and it becomes the baseline of the next
  // test.
  Keys().previous_hits = hits;
}

// The order of writes is the record's format and must match IO_ReadVirtualKeyState. With no table,
// zeroed but numbered slots are written, so the record has the same number of fields either way.
void IO_SaveVirtualKeyState(IBuffer* buffer) {
  WriteNumber(buffer, eBuffer_S32, kVirtualKeyStateVersion);
  WriteNumber(buffer, eBuffer_S32, kVirtualKeySlots);
  for (int32_t i = 0; i < kVirtualKeySlots; ++i) {
    VirtualKey k{};
    if (Keys().keys) k = Keys().keys[i];
    else k.number = static_cast<int16_t>(i);
    WriteNumber(buffer, eBuffer_S16, static_cast<int16_t>(k.flags));
    WriteNumber(buffer, eBuffer_S16, k.number);
    for (int32_t n : {k.left, k.top, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.button})
      WriteNumber(buffer, eBuffer_S32, n);
  }
}

bool IO_ReadVirtualKeyState(IBuffer* buffer, std::unique_ptr<VirtualKey[]>* out) {
  int32_t version = 0, count = 0;
  if (!ReadS32(buffer, &version) || version != kVirtualKeyStateVersion) return false;
  // Saves made here always hold 128 slots; another count is not a save of ours,
  // and a half-read table is worse than the old one.
  if (!ReadS32(buffer, &count) || count != kVirtualKeySlots) return false;
  // Everything is read into a private table that is handed over only after the last slot, so a
  // short record cannot leave a mixture of old and new keys.
  auto loaded = std::make_unique<VirtualKey[]>(kVirtualKeySlots);
  for (int32_t i = 0; i < kVirtualKeySlots; ++i) {
    int32_t flags = 0, number = 0;
    // This order must stay the same as the list in IO_SaveVirtualKeyState; a swap would still read
    // without an error but put values in the wrong fields.
    int32_t* fields[] = {&loaded[i].left, &loaded[i].top, &loaded[i].right, &loaded[i].bottom,
                         &loaded[i].width, &loaded[i].height, &loaded[i].u, &loaded[i].v,
                         &loaded[i].key, &loaded[i].button};
    if (!ReadS16(buffer, &flags) || !ReadS16(buffer, &number)) return false;
    for (int32_t* field : fields)
      if (!ReadS32(buffer, field)) return false;
    loaded[i].flags = static_cast<uint16_t>(flags);
    loaded[i].number = static_cast<int16_t>(number);
  }
  *out = std::move(loaded);
  return true;
}

// Takes ownership and frees the old table, so pointers from VirtualKeys_Table must be fetched
// again. A null argument keeps the current table.
void IO_TakeVirtualKeyState(std::unique_ptr<VirtualKey[]> keys) {
  if (keys) Keys().keys = std::move(keys);
}

int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key) {
  const int32_t slot = IO_FindFreeVirtualKey();
  if (slot < 0) return 0;
  VirtualKey& k = Keys().keys[slot];
  k.left = x;
  k.top = y;
  k.width = w;
  k.height = h;
  k.right = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(w));
  k.bottom = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(h));
  k.key = key;
  // A reused slot still holds its former values; a leftover button would act as a mouse button if
  // the new key is 0.
  k.u = k.v = k.button = 0;
  k.flags = kInUse;
  return k.number + 1;
}

void VirtualKey_Show(int32_t handle) {
  if (Keys().keys && handle >= 1 && handle <= kVirtualKeySlots) Keys().keys[handle - 1].flags |= kShown;
}

// Clears just the shown bit, so a hidden key still occupies its slot and still reacts to touches.
void VirtualKey_Hide(int32_t handle) {
  if (Keys().keys && handle >= 1 && handle <= kVirtualKeySlots)
    Keys().keys[handle - 1].flags = static_cast<uint16_t>(Keys().keys[handle - 1].flags & ~kShown);
}

std::vector<VirtualKeyRect> VirtualKeys_DrawRects() {
  std::vector<VirtualKeyRect> rects;
  if (!Keys().keys) return rects;
  RefreshSizes();
  const float window_w = static_cast<float>(Keys().window_w), window_h = static_cast<float>(Keys().window_h);
  const float gui_w = Keys().gui_w == -1 ? window_w : static_cast<float>(Keys().gui_w);
  const float gui_h = Keys().gui_h == -1 ? window_h : static_cast<float>(Keys().gui_h);
  // A zero GUI size maps nothing anywhere: nothing is drawn rather than dividing by it.
  if (gui_w == 0.0f || gui_h == 0.0f) return rects;
  for (int32_t i = 0; i < kVirtualKeySlots; ++i) {
    const VirtualKey& k = Keys().keys[i];
    if (!(k.flags & kShown)) continue;
    // The inverse of the hit test's mapping: with a window 800 wide and a GUI 400 wide, a left
    // edge of 100 is drawn at 200.
    rects.push_back({static_cast<float>(k.left) * window_w / gui_w, static_cast<float>(k.top) * window_h / gui_h,
                     static_cast<float>(k.right) * window_w / gui_w,
                     static_cast<float>(k.bottom) * window_h / gui_h});
  }
  return rects;
}

void VirtualKeys_SetWindow(const VirtualKeyWindow& window) { Keys().window = window; }
bool VirtualKeys_WindowInstalled() { return Keys().window.sizes != nullptr && Keys().window.draw != nullptr; }

void IO_DrawVirtualKeys() {
  if (!Keys().window.draw) return;
  const std::vector<VirtualKeyRect> rects = VirtualKeys_DrawRects();
  // The callback is not called with an empty list.
  if (!rects.empty()) Keys().window.draw(rects);
}

// Replacing the whole struct also frees the slot table and drops the installed window callbacks,
// so VirtualKeys_SetWindow and VirtualKeys_Create are needed again afterwards.
void VirtualKeys_Reset() {
  Keys() = IOModuleState::Keys();
}
