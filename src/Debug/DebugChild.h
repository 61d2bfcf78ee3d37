// The debug window's child windows as tables: global variables, the instances
// of the current room, the console messages and six windows of one
// instance's variables. Each is a few list columns that scroll together and
// keep one selected row across the columns; they are refreshed at the end of
// every frame while visible, and their visibility and placement go to
// "Debug.ini" through their window records.
//
// This is the windows' model: the rows, the selection, the scrolling and the
// placement are kept here whether or not a view draws them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IniFile;
struct Instance;

// A list column (a list box): rows with their item data and the selection.
struct DebugList {
  std::vector<std::string> rows;
  std::vector<int32_t> data;
  std::vector<uint8_t> selected;  // one flag a row

  int32_t Count() const { return static_cast<int32_t>(rows.size()); }
  // The selected row of a single-select list (the first one selected), -1 when none.
  int32_t Selection() const;
  void Select(int32_t row);  // only that row; out of range selects none
  void SetSelected(int32_t row, bool on);
  void Insert(int32_t row, const std::string& text, int32_t item_data);
  void Delete(int32_t row);
  void Truncate(int32_t count);
  void Clear() { Truncate(0); }
};

// Sets the row to the text unless it already reads so: the row is deleted and
// the text inserted at that place with the row number as its item data.
void ListBox_SetRow(DebugList* list, int32_t row, const std::string& text);

struct DebugRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left; }
  int32_t Height() const { return bottom - top; }
};

constexpr int32_t kDebugRecords = 10;
constexpr int32_t kDebugGlobals = 0, kDebugInstances = 1, kDebugMessages = 2, kDebugFirstLocals = 3,
                  kDebugLastLocals = 8, kDebugNoWindow = 9;
// A list row's height in pixels (the built-in font's tallest glyph and one).
constexpr int32_t kDebugItemHeight = 16;

// Scroll requests, as a scroll bar sends them.
enum class DebugScroll : int32_t { LineUp, LineDown, PageUp, PageDown, ThumbTrack, Top, Bottom, EndScroll };

struct DebugWindowRecord {
  DebugRect saved;   // from "Debug.ini"; empty until restored
  DebugRect window;  // where the window stands (its normal position)
  int32_t columns = 0;
  int32_t column_ids[3] = {};
  DebugList lists[3];
  std::string section;
  bool has_window = false;
  std::string caption;
  int32_t scroll_offset = 0;  // pixels, 0 or negative
  int32_t scroll_position = 0, scroll_max = 0, page = 0;
  int32_t instance_id = 0;
  int32_t selected_row = 0;
  bool visible = false, dirty = false, multi_select = false;

  void LoadSettings(IniFile* ini);
  void Show();
  void Place();
  void Hide() { visible = false; }
  void DestroyWindow();
  void MarkDirty() { dirty = true; }
  void UpdateScrollRange();
  void Scroll(DebugScroll request, int32_t position);
  void KeepSelectionVisible();
  // +1 for a wheel turned down, -1 up, 0 none.
  void MoveSelection(int32_t step);
  // Selects the row in every column (a selection change in one of them).
  void SyncSelection(int32_t row);
  int32_t Rows() const { return lists[0].Count(); }
};

// The 24 built-in variables the globals window lists first, and the 49 of an
// instance-variables window.
constexpr int32_t kDebugGlobalBuiltins = 24, kDebugInstanceBuiltins = 49;
extern const char* const kDebugGlobalNames[kDebugGlobalBuiltins];
extern const char* const kDebugInstanceNames[kDebugInstanceBuiltins];

void DebugGlobals_Refresh(DebugWindowRecord* record);
void DebugInstances_Refresh(DebugWindowRecord* record);
void DebugInstanceVars_Refresh(DebugWindowRecord* record);
void DebugInstanceVars_Open(Instance* instance, DebugWindowRecord* record);
void DebugMessages_Add(const char* text);
// The selected rows (all when none is selected), each ended by a line feed,
// as UTF-8 on the clipboard; returns the text.
std::string DebugMessages_CopyToClipboard();

// The first live instance of the current room with that id or whose object
// has that name; null when none.
Instance* DebugForm_FindInstance(int32_t id, const char* name);
Instance* DebugForm_FindActiveInstance(int32_t id);
// Among the instance-variables records: the one showing the instance, else
// the first hidden one, else the last.
DebugWindowRecord* DebugForm_FindInstanceWindow(const Instance* instance);
// An id ("0..." is always an id) or an object name; opens and shows the window.
void DebugForm_OpenInstanceWindow(const char* text, DebugWindowRecord* record);
int32_t DebugForm_CountVisible();

// Double clicks on a child window's selected row: a watch of the global or
// instance variable, or the instances window's instance opened.
void DebugGlobals_DoubleClick();
void DebugInstances_DoubleClick();
void DebugInstanceVars_DoubleClick(DebugWindowRecord* record);
// A selection change in the instances window (remembered process-wide).
void DebugInstances_Select(int32_t row);
