// The debug window of debug mode ("-debug", or "Debug" in options.ini): run
// controls (run, pause, single frame, restart, stop), watch expressions
// evaluated every frame through the compiler and the VM, live read-outs and
// the nine child windows of DebugChild.h. Its settings and watches live in
// "Debug.ini" from one run to the next.
//
// What the window shows and does is kept here as a model, tested without a
// display; a view only draws it and feeds it commands, keys and the wheel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Debug/DebugChild.h"

class IniFile;
struct GameValue;
struct Instance;

struct DebugWatch {
  std::string expression;
  std::string value;
};

// Command ids of the menu and the toolbar, and the "Display FPS" box.
enum : int32_t {
  kDebugRun = 32771, kDebugPause = 32772, kDebugStep = 32773, kDebugRestart = 32774, kDebugStop = 32775,
  kDebugAddWatch = 32776, kDebugDeleteWatch = 32777, kDebugClearWatches = 32778, kDebugChangeWatch = 32779,
  kDebugShowGlobals = 32786, kDebugShowInstanceVars = 32787, kDebugShowInstances = 32788,
  kDebugShowMessages = 32789, kDebugDisplayFps = 1081,
};
// The read-outs, in the window's order.
enum : int32_t { kReadRoomSpeed, kReadFps, kReadSwaps, kReadBatches, kReadInstances, kReadMouse, kReadCount };

// Where the keyboard focus is when a key or the wheel arrives.
enum class DebugFocus : int32_t { None, Form, Messages, Child };

struct DebugForm {
  bool visible = false;  // the window shown
  bool shown = false;    // settings loaded and not closed: the per-frame refresh runs
  bool loaded = false;
  bool updating = false;  // an error report inside the refresh refreshes nothing again
  std::vector<DebugWatch> watches;
  DebugList expressions;  // 1059
  DebugList values;       // 1060
  bool display_fps = false;
  std::string readouts[kReadCount];
  DebugWindowRecord records[kDebugRecords];
  DebugRect window;  // the debug window's normal position
  std::unique_ptr<Instance> watch_instance;
  std::unique_ptr<IniFile> ini;

  DebugForm();
  ~DebugForm();
  DebugForm(const DebugForm&) = delete;
  DebugForm& operator=(const DebugForm&) = delete;
};

// The form while it exists (debug mode, between the game's start and end).
DebugForm* DebugForm_Get();

void DebugForm_Create();
void DebugForm_Load();
void DebugForm_Update();
// Saves the settings, lets a paused game run on and destroys the child windows.
void DebugForm_Close();
// The close box: closes and deletes the form; no further update runs.
void DebugForm_Destroy();
void DebugForm_Show(bool show);
void DebugForm_AddMessage(const char* text);
// A command of the menu, the toolbar or the "Display FPS" box (`checked` its state).
void DebugForm_Command(int32_t id, bool checked = false);
void DebugForm_KeyDown(DebugFocus focus, int32_t child, int32_t key, bool ctrl, bool repeat);
// One wheel notch: down true for a wheel turned down.
void DebugForm_Wheel(DebugFocus focus, int32_t child, bool down);
void DebugForm_MoveSelection(bool wheel_down);
void DebugForm_ShowMouseInstance();

// The value text of the watches and the variable lists.
std::string DebugForm_FormatValue(const GameValue& value);
// "label" followed by the decimal number.
std::string DebugForm_NumberText(const char* label, int64_t n);

void Watches_Add(const char* text);
void Watches_AddDialog();
void Watches_Change();
void Watches_Delete();
void Watches_Clear();
void Watches_Evaluate();
void Watches_Refresh();
