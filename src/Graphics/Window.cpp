/*
 * Holds the window's settings and the table of views being drawn, and maps points between window
 * pixels and room coordinates. Caption, cursor and position changes go to the display host at
 * once, while size and full-screen changes are recorded in the display state and raise a pending
 * flag that stays up until it is cleared. Mouse positions lose the letterbox bars first and are
 * then mapped through the visible views, or over the whole room when no view is visible. The views
 * must therefore be set before a mouse position can be read through them.
 */
#include "Graphics/Window.h"

#include <array>
#include <cmath>

#include "Graphics/Display.h"
#include "Graphics/Surface.h"
#include "Option/Options.h"
#include "Services/Input.h"

namespace {

struct WindowState {
  int32_t logical_w = 0, logical_h = 0;
  std::string caption;
  // Opaque alpha over the script's 0xBBGGRR order; the display state holds the swapped form.
  uint32_t colour = 0xFF000000u;
  // The last id asked for, even one that has no shape.
  int32_t cursor = -1;
  int32_t cursor_shape = 0;  // the shape shown; ids without one keep it
  // Raised by a size change or Window_SetRectangle, and stays up until Window_ClearKeepPosition.
  bool keep_position = false;
  bool reset_pending = false;
  // Used by Window_MouseToRoom while no view is visible; a width of 0 means not set yet.
  int32_t room_w = 0, room_h = 0;
};
// The views being drawn; the reset hides them and keeps their last fields.
struct ViewTable {
  std::array<ViewRecord, kViewCount> records;
  // The number of records with their visible flag set. View_Set, View_Hide and View_Clear keep it
  // in step, and Window_MouseToRoom picks its mapping by it.
  int32_t visible = 0;
  // Window positions are divided by these, so 0 makes View_WindowToRoom fail.
  float port_scale_x = 1.0f, port_scale_y = 1.0f;
};
// The window module's state, in one object (Window_Reset puts it back).
struct WindowModuleState {
  WindowState window;
  ViewTable views;
};
WindowModuleState g_windowModuleState;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

// Resets this module's own state only: the host's caption and cursor and the display state stay as
// they are.
void Window_Reset() {
  g_windowModuleState.window = WindowState{};
  View_Clear();
  g_windowModuleState.views.port_scale_x = g_windowModuleState.views.port_scale_y = 1.0f;
}


// These values answer the getters only until the display has a device.
void Window_SetLogicalSize(int32_t w, int32_t h) {
  g_windowModuleState.window.logical_w = w;
  g_windowModuleState.window.logical_h = h;
}
// The display's size once its device is made, the window's before.
int32_t Window_GetLogicalWidth() {
  return Display_HasDevice() ? Display_State().logical_w : g_windowModuleState.window.logical_w;
}
int32_t Window_GetLogicalHeight() {
  return Display_HasDevice() ? Display_State().logical_h : g_windowModuleState.window.logical_h;
}

void Window_SetCaption(const char* text) {
  // Null becomes an empty caption. The host is given the stored copy, not the caller's pointer.
  g_windowModuleState.window.caption = text ? text : "";
  Display_Host().SetCaption(g_windowModuleState.window.caption.c_str());
}
const std::string& Window_GetCaption() { return g_windowModuleState.window.caption; }

// Script red 0x0000FF is kept as 0xFF0000FF and reaches the display as 0xFFFF0000. Bits above the
// low 24 are dropped, and the getter returns the colour without alpha.
void Window_SetColour(int32_t colour) {
  g_windowModuleState.window.colour = 0xFF000000u + (static_cast<uint32_t>(colour) & 0xFFFFFF);
  // The device clears with 0xAARRGGBB: red and blue change places.
  const uint32_t c = g_windowModuleState.window.colour;
  Display_State().window_colour = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
int32_t Window_GetColour() { return static_cast<int32_t>(g_windowModuleState.window.colour & 0xFFFFFF); }

// Several ids can share one shape, and a result of -1 means the id has none. Shape 1 is the one
// Window_SetCursorShown keeps hidden.
int32_t Window_CursorShape(int32_t id) {
  switch (id) {
    case 0: case -2: return 0;
    case -1: case -5: return 1;
    case -3: return 2;
    case -4: return 3;
    case -6: return 4;
    case -7: return 5;
    case -8: return 6;
    case -9: return 7;
    case -10: return 8;
    case -11: return 9;
    case -12: case -21: return 10;
    case -13: case -14: case -15: case -16: case -17: case -18: return 11;
    case -19: return 12;
    case -20: return 13;
    case -22: return 14;
    default: return -1;
  }
}

void Window_SetCursor(int32_t id) {
  g_windowModuleState.window.cursor = id;
  const int32_t shape = Window_CursorShape(id);
  if (shape < 0) return;  // other ids are only recorded
  g_windowModuleState.window.cursor_shape = shape;
  Display_Host().SetCursorShape(shape);
}
int32_t Window_GetCursor() { return g_windowModuleState.window.cursor; }

// Nothing switches here: the flag is stored and a reset asked for, even when the mode is the same
// as before.
void Window_SetFullScreen(bool on) {
  Display_State().full_screen = on;
  g_windowModuleState.window.reset_pending = true;
}
// The display's flag: leaving full screen for a dialog clears it there.
bool Window_GetFullScreen() { return Display_State().full_screen != 0; }

void Window_SetSize(int32_t w, int32_t h) {
  DisplayState& d = Display_State();
  d.request_w = w;
  d.request_h = h;
  // Asking for the current client size requests no reset, but one that is already pending stays
  // pending.
  if (w != d.client_w || h != d.client_h) {
    g_windowModuleState.window.reset_pending = true;
    g_windowModuleState.window.keep_position = true;
  }
}
bool Window_KeepPosition() { return g_windowModuleState.window.keep_position; }
void Window_ClearKeepPosition() { g_windowModuleState.window.keep_position = false; }
bool Window_ResetPending() { return g_windowModuleState.window.reset_pending; }
void Window_ClearResetPending() { g_windowModuleState.window.reset_pending = false; }

int32_t Window_GetX() {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Display_Host().WindowRect(&left, &top, &right, &bottom);
  return left;
}
int32_t Window_GetY() {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Display_Host().WindowRect(&left, &top, &right, &bottom);
  return top;
}
int32_t Window_GetWidth() {
  // Preset with the last known client size, which is the answer if the host writes nothing.
  int32_t w = Display_State().client_w, h = Display_State().client_h;
  Display_Host().ClientSize(&w, &h);
  return w;
}
int32_t Window_GetHeight() {
  int32_t w = Display_State().client_w, h = Display_State().client_h;
  Display_Host().ClientSize(&w, &h);
  return h;
}

void Window_SetPosition(int32_t x, int32_t y) {
  Display_Host().MoveWindow(x, y);
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h) {
  Window_SetPosition(x, y);
  Window_SetSize(w, h);
  // Window_SetSize raises this only when the size differs, and the position just set must count in
  // either case.
  g_windowModuleState.window.keep_position = true;
}

void Window_Center() {
  IDisplayHost& host = Display_Host();
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  if (!host.WindowRect(&left, &top, &right, &bottom)) return;
  const DisplayState& d = Display_State();
  // 64-bit: a frame wider than the display gives a negative position, never an overflow.
  const int64_t x = (static_cast<int64_t>(d.adapter_w) - (static_cast<int64_t>(right) - left)) / 2;
  const int64_t y = (static_cast<int64_t>(d.adapter_h) - (static_cast<int64_t>(bottom) - top)) / 2;
  host.MoveWindow(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

void Window_SetCursorShown(bool shown) {
  Options_Get().show_cursor = shown ? 1 : 0;
  // Shape 1 stays hidden even when the cursor is asked to show. The option still records the
  // request, and that is what Window_CursorShown reports.
  Display_Host().ShowCursor(shown && g_windowModuleState.window.cursor_shape != 1);
}
bool Window_CursorShown() { return Options_Get().show_cursor != 0; }

int32_t Window_MouseGetX() { return Services_Input().MouseWindowX(); }
int32_t Window_MouseGetY() { return Services_Input().MouseWindowY(); }

void Window_MouseSet(int32_t x, int32_t y) {
  IDisplayHost& host = Display_Host();
  // Without the focus the pointer is left where it is.
  if (!Window_HasFocus()) return;
  int32_t sx = x, sy = y;
  if (!host.ClientToScreen(&sx, &sy)) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    host.WindowRect(&left, &top, &right, &bottom);
    // Without a client conversion the point is taken from the frame's top left corner. It is
    // computed from x and y again, whatever the failed call left in sx and sy.
    sx = x + left;
    sy = y + top;
  }
  host.MoveCursor(sx, sy);
}

namespace {
// The outputs are zeroed first, so the callers that ignore the result return 0 for a device
// without a position. True means the device had a position, not that the point lies inside a view.
bool MouseRoom(int32_t device, int32_t* x, int32_t* y) {
  int32_t wx = 0, wy = 0;
  *x = *y = 0;
  if (!Services_Input().MouseDevicePosition(device, &wx, &wy)) return false;
  Window_MouseToRoom(wx, wy, x, y);
  return true;
}
int32_t ViewMouse(int32_t view, bool want_x) {
  int32_t ox, oy;
  Display_GetLetterbox(&ox, &oy);
  int32_t x = 0, y = 0;
  // The bars come off here because View_WindowToRoom expects positions measured from the picture's
  // corner. A hidden or unknown view reads as 0.
  if (!View_WindowToRoom(view, Window_MouseGetX() - ox, Window_MouseGetY() - oy, &x, &y)) return 0;
  return want_x ? x : y;
}
}  // namespace

int32_t Window_GetMouseRoomX(int32_t device) {
  int32_t x, y;
  MouseRoom(device, &x, &y);
  return x;
}
int32_t Window_GetMouseRoomY(int32_t device) {
  int32_t x, y;
  MouseRoom(device, &x, &y);
  return y;
}
int32_t Window_ViewMouseGetX(int32_t view) { return ViewMouse(view, true); }
int32_t Window_ViewMouseGetY(int32_t view) { return ViewMouse(view, false); }

void View_Set(int32_t index, float xport, float yport, float wport, float hport, float xview, float yview,
              float wview, float hview, float angle, int32_t surface) {
  if (index < 0 || index >= kViewCount) return;
  ViewRecord& v = g_windowModuleState.views.records[index];
  // Counted only when the view was hidden, so setting a visible view again does not count it
  // twice.
  if (!v.visible) ++g_windowModuleState.views.visible;
  v = ViewRecord{1, xview, yview, wview, hview, xport, yport, wport, hport, angle, surface};
}

void View_Hide(int32_t index) {
  // Returning early for a hidden view keeps the count from dropping twice. The other fields stay
  // readable through View_Get.
  if (index < 0 || index >= kViewCount || !g_windowModuleState.views.records[index].visible) return;
  g_windowModuleState.views.records[index].visible = 0;
  --g_windowModuleState.views.visible;
}

void View_Clear() {
  for (ViewRecord& v : g_windowModuleState.views.records) v.visible = 0;
  g_windowModuleState.views.visible = 0;
}

// Hidden views are returned too, so check visible before relying on the fields. The pointer leads
// into the live table and shows later changes.
const ViewRecord* View_Get(int32_t index) {
  return index >= 0 && index < kViewCount ? &g_windowModuleState.views.records[index] : nullptr;
}
int32_t View_VisibleCount() { return g_windowModuleState.views.visible; }

void View_SetPortScale(float sx, float sy) {
  g_windowModuleState.views.port_scale_x = sx;
  g_windowModuleState.views.port_scale_y = sy;
}

// Expects wx and wy with the letterbox already taken off. On false the outputs are not written.
// The point is scaled to logical pixels, made relative to the port, scaled to the view and then
// turned back by the view's angle.
bool View_WindowToRoom(int32_t view, int32_t wx, int32_t wy, int32_t* x, int32_t* y) {
  if (view < 0 || view >= kViewCount) return false;
  const ViewRecord& v = g_windowModuleState.views.records[view];
  if (!v.visible || v.wport == 0.0f || v.hport == 0.0f) return false;
  const DisplayState& d = Display_State();
  int32_t ox, oy;
  Display_GetLetterbox(&ox, &oy);
  // There is a bar on both sides, so each offset comes off twice.
  const int32_t cw = d.client_w - 2 * ox, ch = d.client_h - 2 * oy;
  // A minimised window has no pixels to map from.
  if (cw <= 0 || ch <= 0 || g_windowModuleState.views.port_scale_x == 0.0f || g_windowModuleState.views.port_scale_y == 0.0f) return false;
  const float qx = static_cast<float>(static_cast<double>(Window_GetLogicalWidth()) / cw);
  const float qy = static_cast<float>(static_cast<double>(Window_GetLogicalHeight()) / ch);
  // With a logical width of 640, a client width of 1280 and a port scale of 1, wx = 500 gives 250.
  // A port at 0, 640 wide, showing 320 room units from xview 100 then gives 100 + 125 = 225.
  double px = std::trunc(static_cast<double>(qx) / g_windowModuleState.views.port_scale_x * wx);
  double py = std::trunc(static_cast<double>(qy) / g_windowModuleState.views.port_scale_y * wy);
  px -= std::trunc(v.xport);
  py -= std::trunc(v.yport);
  const float dx = static_cast<float>(px) * v.wview / v.wport;
  const float dy = static_cast<float>(py) * v.hview / v.hport;
  // Angles are in degrees; below a hundredth the view counts as upright and the rotation is
  // skipped.
  if (std::fabs(v.angle) < 0.01f) {
    *x = RoundEven(v.xview + dx);
    *y = RoundEven(v.yview + dy);
    return true;
  }
  const float a = -v.angle * 3.1415927f / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  // The turn is about the view's centre. At 90 degrees a point 10 to the right of the centre comes
  // out with the centre's x and a y larger by 10.
  const float ex = dx - v.wview / 2, ey = dy - v.hview / 2;
  *x = RoundEven(v.xview + v.wview / 2 + c * ex + s * ey);
  *y = RoundEven(v.yview + v.hview / 2 - s * ex + c * ey);
  return true;
}

// The result is in port coordinates, with neither port scale nor letterbox applied. An unknown or
// hidden view, or one without a size, gives back x and y just rounded.
void View_RoomToWindow(int32_t view, float x, float y, int32_t* wx, int32_t* wy) {
  *wx = RoundEven(x);
  *wy = RoundEven(y);
  if (view < 0 || view >= kViewCount) return;
  const ViewRecord& v = g_windowModuleState.views.records[view];
  if (!v.visible || v.wview == 0.0f || v.hview == 0.0f) return;
  const float px = (x - v.xview) * v.wport / v.wview, py = (y - v.yview) * v.hport / v.hview;
  if (std::fabs(v.angle) < 0.01f) {
    *wx = RoundEven(v.xport + px);
    *wy = RoundEven(v.yport + py);
    return;
  }
  // Turned about the port's centre, with the angle's sign opposite to that in View_WindowToRoom.
  const float ex = px - v.wport / 2, ey = py - v.hport / 2;
  const float a = v.angle * 3.1415927f / 180.0f;
  *wx = RoundEven(v.xport + v.wport / 2 + std::cos(a) * ex + std::sin(a) * ey);
  *wy = RoundEven(v.yport + v.hport / 2 - std::sin(a) * ex + std::cos(a) * ey);
}

void Window_SetRoomSize(int32_t w, int32_t h) {
  g_windowModuleState.window.room_w = w;
  g_windowModuleState.window.room_h = h;
}

// True when the point lies inside a visible view or, with no views, when the room could be mapped.
// The outputs are written in every case, so callers may ignore the result.
bool Window_MouseToRoom(int32_t wx, int32_t wy, int32_t* x, int32_t* y) {
  int32_t ox, oy;
  Display_GetLetterbox(&ox, &oy);
  wx -= ox;
  wy -= oy;
  if (g_windowModuleState.views.visible == 0) {
    const DisplayState& d = Display_State();
    const int32_t cw = d.client_w - 2 * ox, ch = d.client_h - 2 * oy;
    *x = wx;
    *y = wy;
    // The outputs already hold the window position without the bars, which is what remains when
    // there is no room size or no client area.
    if (g_windowModuleState.window.room_w <= 0 || cw <= 0 || ch <= 0) return false;
    // The room is stretched over the whole picture: a room 320 wide in a 640 wide client area
    // turns wx = 101 into 50, the fraction cut off.
    const float sx = static_cast<float>(static_cast<double>(g_windowModuleState.window.room_w) / cw);
    const float sy = static_cast<float>(static_cast<double>(g_windowModuleState.window.room_h) / ch);
    *x = static_cast<int32_t>(std::trunc(static_cast<double>(wx) * sx));
    *y = static_cast<int32_t>(std::trunc(static_cast<double>(wy) * sy));
    return true;
  }
  bool mapped = false;
  // Goes from the highest index down, so where views overlap the higher one wins. When none
  // contains the point, the outputs keep the position from the lowest view that could be mapped.
  for (int32_t view = kViewCount - 1; view >= 0; --view) {
    int32_t rx, ry;
    if (!View_WindowToRoom(view, wx, wy, &rx, &ry)) continue;
    *x = rx;
    *y = ry;
    mapped = true;
    const ViewRecord& v = g_windowModuleState.views.records[view];
    // Left and top edges are inside, right and bottom edges outside, so a point on the border of
    // two adjoining views belongs to one of them. The rotation is already undone, so the upright
    // rectangle is the right test.
    if (rx >= v.xview && rx < v.xview + v.wview && ry >= v.yview && ry < v.yview + v.hview) return true;
  }
  // Views count as visible but none could be mapped, for example while the client area is empty.
  if (!mapped) {
    *x = wx;
    *y = wy;
  }
  return false;
}

void Window_FreeSurfaces() { Surface_FreeAll(); }
