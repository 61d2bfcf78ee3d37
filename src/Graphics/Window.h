// The main window: its logical size, caption, colour and cursor, where the
// window procedure's input goes (the input service), full-screen and size requests, and the table of the 32 views being drawn
// with the mappings between window pixels and room positions.
#pragma once

#include <cstdint>
#include <string>

// The window procedure and its events live with the host's window.
#include "Host/WindowProc.h"

void Window_SetLogicalSize(int32_t w, int32_t h);
int32_t Window_GetLogicalWidth();
int32_t Window_GetLogicalHeight();
void Window_SetCaption(const char* text);
const std::string& Window_GetCaption();
void Window_SetColour(int32_t colour);
int32_t Window_GetColour();
void Window_SetCursor(int32_t id);
int32_t Window_GetCursor();
// The cursor shape the id names: 0 arrow, 1 none, 2 cross ... 14 size all
// (the cursor table's order), -1 for an id that names none.
int32_t Window_CursorShape(int32_t id);
void Window_SetFullScreen(bool on);
bool Window_GetFullScreen();
// Size requests: the next frame's reset applies them.
void Window_SetSize(int32_t w, int32_t h);
bool Window_KeepPosition();
void Window_ClearKeepPosition();
// A display reset waits for the next frame.
bool Window_ResetPending();
void Window_ClearResetPending();

// ---- Placement, mouse and cursor visibility (the window built-ins) ----
// The outer frame's top-left on the screen, and the client area's size.
int32_t Window_GetX();
int32_t Window_GetY();
int32_t Window_GetWidth();
int32_t Window_GetHeight();
// Moves the outer frame, keeping its size, without repainting.
void Window_SetPosition(int32_t x, int32_t y);
// Moves, asks for the size, and keeps the position at the reset in any case.
void Window_SetRectangle(int32_t x, int32_t y, int32_t w, int32_t h);
// Centres the outer frame on the adapter's display mode recorded at start.
void Window_Center();
// The cursor-shown flag (the options' show-cursor word); the cursor is
// visible while it is set and the current cursor is not the empty one.
void Window_SetCursorShown(bool shown);
bool Window_CursorShown();
// This frame's mouse in client pixels; moving it needs the focus.
int32_t Window_MouseGetX();
int32_t Window_MouseGetY();
void Window_MouseSet(int32_t x, int32_t y);
// A mouse device's position (0 to 4) through the views; 0 for other devices.
int32_t Window_GetMouseRoomX(int32_t device);
int32_t Window_GetMouseRoomY(int32_t device);
// This frame's mouse through one view; 0 when the view does not map it.
int32_t Window_ViewMouseGetX(int32_t view);
int32_t Window_ViewMouseGetY(int32_t view);

// ---- Views ----
constexpr int32_t kViewCount = 32;
struct ViewRecord {
  uint8_t visible = 0;
  float xview = 0, yview = 0, wview = 0, hview = 0;
  float xport = 0, yport = 0, wport = 0, hport = 0;
  float angle = 0;
  int32_t surface = -1;
};
void View_Set(int32_t index, float xport, float yport, float wport, float hport, float xview, float yview,
              float wview, float hview, float angle, int32_t surface);
void View_Hide(int32_t index);
void View_Clear();
const ViewRecord* View_Get(int32_t index);
int32_t View_VisibleCount();
// The port scale of room drawing (1.0 unless it sets one).
void View_SetPortScale(float sx, float sy);
bool View_WindowToRoom(int32_t view, int32_t wx, int32_t wy, int32_t* x, int32_t* y);
void View_RoomToWindow(int32_t view, float x, float y, int32_t* wx, int32_t* wy);
// False when no visible view contained the point.
bool Window_MouseToRoom(int32_t wx, int32_t wy, int32_t* x, int32_t* y);
// The current room's size for the mapping without views (0 for none).
void Window_SetRoomSize(int32_t w, int32_t h);

// Surfaces are freed before a display reset: their targets do not survive it.
void Window_FreeSurfaces();

// Back to the state at start (the process reset).
void Window_Reset();
