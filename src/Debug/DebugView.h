// The debug window and its child windows on the screen: tool windows of the
// host (Host/ToolWindow.h) beside the game's, painted here in software with
// the built-in font from the model of DebugWindow.h and DebugChild.h. Clicks,
// double clicks, keys and the scroll bar in them go to the model's routines;
// the message hook (DebugForm_HandleMessage) sees every message first, as the
// pump hands them over in debug mode.
//
// Without a desktop (the null display host) no tool window opens and nothing
// is painted; the model works the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Debug/DebugChild.h"
#include "Host/ToolWindow.h"
#include "Host/WindowProc.h"


// A picture painted in software: 0xAARRGGBB pixels, rows top down.
struct DebugCanvas {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;

  void Resize(int32_t w, int32_t h, uint32_t colour);
  void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
  void Frame(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
  // Text in the built-in font with its baseline 12 pixels below y, cut at
  // the right edge `clip` (exclusive); returns the pen's end.
  int32_t Text(int32_t x, int32_t y, uint32_t colour, const std::string& text, int32_t clip);
};
// The sum of the built-in font's advances.
int32_t DebugCanvas_TextWidth(const std::string& text);

// Geometry of the debug window (client pixels) that the painter and the
// mouse share.
constexpr int32_t kDebugFormListTop = 140;
constexpr int32_t kDebugFormExpressionsLeft = 4, kDebugFormExpressionsWidth = 273;
constexpr int32_t kDebugFormValuesLeft = 281, kDebugFormValuesWidth = 286;
constexpr int32_t kDebugScrollBarWidth = 14;
// Top of a child window's first row (below the column headers of the
// instances window).
int32_t DebugView_ChildRowsTop(int32_t record);
// Left edge and width of a child window's column c.
void DebugView_ChildColumn(const DebugWindowRecord& record, int32_t index, int32_t c, int32_t* left, int32_t* width);

// One button of the debug window's command rows.
struct DebugButton {
  int32_t id;
  const char* label;
  int32_t x, y, w, h;
};
const std::vector<DebugButton>& DebugView_Buttons();

struct DebugViewWindow {
  std::unique_ptr<IToolWindow> tool;
  DebugCanvas canvas;
  std::string painted;  // what the last paint showed; unchanged content is not painted again
  DebugRect placed;     // where we last put it (a move of our own is told from the user's)
  bool shown = false;
};

struct DebugViewState {
  DebugViewWindow form;
  DebugViewWindow children[kDebugNoWindow];
  bool lists_focused = true;  // the keyboard focus on the watch lists
  bool no_desktop = false;    // the host made no tool window: stop asking
  std::vector<uint8_t> font;  // the built-in font's coverage, 256 x 128
  bool font_loaded = false;
};

// Brings the windows in line with the model and paints those whose content
// changed (after each frame's refresh and after input).
void DebugView_Paint();
// Closes every window of the view (the form is going).
void DebugView_Close();
// The window's tool window id (0 none): -1 the debug window, else a record.
uint32_t DebugView_WindowId(int32_t which);
IToolWindow* DebugView_Tool(int32_t which);
// The procedure of the view's windows: what a click, key or close in one does.
void DebugView_Procedure(uint32_t window, const WindowEvent& event);
// The hook the pump calls with every message before it is dispatched.
void DebugForm_HandleMessage(const HostMessage& message);
