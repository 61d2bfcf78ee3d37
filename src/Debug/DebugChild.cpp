/*
 * Fills the debugger's child windows with rows of text and handles their scrolling, selection and
 * double clicks. Each window is a record whose lists serve as parallel columns, so one row index
 * addresses the same entry in each column. The refresh functions overwrite rows in place, cut off
 * leftovers and mark the record dirty when the row count changes. A double click leads from an
 * instance row to a window of that instance's variables, and from a variable row to a watch.
 * Windows remember an instance by id and look it up again at each refresh, so they hold no pointer
 * to one that has gone.
 */
#include "Debug/DebugChild.h"

#include <algorithm>
#include <cstdlib>

#include "Base/IniFile.h"
#include "Core/Value.h"
#include "Debug/DebugToolsState.h"
#include "Debug/DebugWindow.h"
#include "Host/Clipboard.h"
#include "Object/Object.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"
#include "Sprite/Sprite.h"
#include "Variable/Variable.h"

// The order here is the row order on screen. The number of names must match the array bound: a
// shorter list would leave null pointers at the end, and FillVariables makes a string of each
// entry.
const char* const kDebugGlobalNames[kDebugGlobalBuiltins] = {
    "mouse_x", "mouse_y", "mouse_button", "mouse_button", "mouse_lastbutton", "keyboard_key",
    "keyboard_lastkey", "keyboard_lastchar", "keyboard_string", "score", "lives", "health", "room",
    "room_width", "room_height", "room_speed", "room_persistent", "cursor_sprite", "working_directory",
    "temp_directory", "program_directory", "secure_mode", "error_occurred", "error_last"};

// Shown ahead of the instance's own variables, under the same rule that the names fill the whole
// array.
const char* const kDebugInstanceNames[kDebugInstanceBuiltins] = {
    "x", "y", "direction", "speed", "hspeed", "vspeed", "friction", "gravity", "gravity_direction", "id",
    "object_index", "sprite_index", "image_index", "image_angle", "image_speed", "image_scale", "image_alpha",
    "mask_index", "solid", "visible", "persistent", "depth", "path_index", "path_position", "path_orientation",
    "path_scale", "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity",
    "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_bullet",
    "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_dynamic",
    "phy_kinematic", "phy_sleeping", "phy_collision_points", "phy_collision_x", "phy_collision_y",
    "phy_col_normal_x", "phy_col_normal_y"};

namespace {

// Limits a copy of selected rows only; with nothing selected the whole list is copied.
constexpr int32_t kMessagesCopyLimit = 512;

DebugWindowRecord* Record(int32_t i) {
  // Gives null while there is no form, which callers must test. The index is not checked.
  DebugForm* f = DebugForm_Get();
  return f ? &f->records[i] : nullptr;
}

// The value of a built-in variable read through its getter, 0 when no
// built-in has the name.
std::string BuiltinText(Instance* inst, const char* name) {
  IBuiltinVariableTable& table = Variable_BuiltinTable();
  const int32_t id = table.Find(name);
  // The value starts zeroed, so an unknown name or a null instance still yields text. It is freed
  // only after formatting, as the returned string stands on its own.
  GameValue value{};
  if (id >= 0 && inst) table.Get(inst, id, 0, &value);
  std::string text = DebugForm_FormatValue(value);
  Value_Free(&value);
  return text;
}

// Name and value columns from the built-in names, then the list's variables.
void FillVariables(DebugWindowRecord* r, Instance* inst, const char* const* names, int32_t count,
                   const CVariableList* vars) {
  // Taken before any row is written, for the comparison at the end that decides whether to mark
  // the record dirty.
  const int32_t before = r->Rows();
  int32_t row = 0;
  for (; row < count; ++row) {
    ListBox_SetRow(&r->lists[0], row, names[row]);
    ListBox_SetRow(&r->lists[1], row, BuiltinText(inst, names[row]));
  }
  if (vars) {
    // Variables come in bucket order, not sorted by name, and continue at the row after the last
    // built-in.
    for (int32_t b = 0; b < kVariableBuckets; ++b) {
      for (const VarNode* n = vars->Bucket(b); n; n = n->bucket_next) {
        ListBox_SetRow(&r->lists[0], row, Code_Variable_Name(n->id));
        ListBox_SetRow(&r->lists[1], row, DebugForm_FormatValue(n->value));
        ++row;
      }
    }
  }
  // Drops rows left over from an earlier, longer fill; both columns are cut to the same count.
  r->lists[0].Truncate(row);
  r->lists[1].Truncate(row);
  if (row != before) r->MarkDirty();
}

}  // namespace

// ---- Lists ------------------------------------------------------------------------------

int32_t DebugList::Selection() const {
  // With several rows selected this is the topmost one.
  for (size_t i = 0; i < selected.size(); ++i)
    if (selected[i]) return static_cast<int32_t>(i);
  return -1;
}

void DebugList::Select(int32_t row) {
  // Clearing comes first, so a row out of range, such as -1, leaves nothing selected.
  std::fill(selected.begin(), selected.end(), 0);
  if (row >= 0 && row < Count()) selected[static_cast<size_t>(row)] = 1;
}

void DebugList::SetSelected(int32_t row, bool on) {
  // Leaves the flags of other rows alone, which multiple selection relies on.
  if (row >= 0 && row < Count()) selected[static_cast<size_t>(row)] = on ? 1 : 0;
}

void DebugList::Insert(int32_t row, const std::string& text, int32_t item_data) {
  // A row past the end appends: row 9 in a list of 3 goes in at 3. Text, data and flag go in at
  // the same place, since the three vectors must stay equally long.
  const size_t at = static_cast<size_t>(std::clamp(row, 0, Count()));
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), text);
  data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), item_data);
  selected.insert(selected.begin() + static_cast<std::ptrdiff_t>(at), 0);
}

void DebugList::Delete(int32_t row) {
  // A row that does not exist is ignored; ListBox_SetRow relies on this when it appends.
  if (row < 0 || row >= Count()) return;
  rows.erase(rows.begin() + row);
  data.erase(data.begin() + row);
  selected.erase(selected.begin() + row);
}

void DebugList::Truncate(int32_t count) {
  // Only ever shortens: a negative count empties the list, and one at or above the present size
  // changes nothing.
  if (count < 0) count = 0;
  if (count >= Count()) return;
  rows.resize(static_cast<size_t>(count));
  data.resize(static_cast<size_t>(count));
  selected.resize(static_cast<size_t>(count));
}

void ListBox_SetRow(DebugList* list, int32_t row, const std::string& text) {
  // Unchanged text leaves the row and its item data untouched. The row must not be negative, since
  // only the upper end is tested here.
  if (row < list->Count() && list->rows[static_cast<size_t>(row)] == text) return;
  // Replacing is a delete and an insert, and an inserted row starts unselected, so the flag is
  // carried across. This keeps the selection on its row number through a refresh, even if the row
  // now names something else.
  const bool was_selected = row < list->Count() && list->selected[static_cast<size_t>(row)];
  list->Delete(row);
  list->Insert(row, text, row);
  list->SetSelected(row, was_selected);
}

// ---- Records ----------------------------------------------------------------------------

void DebugWindowRecord::LoadSettings(IniFile* ini) {
  const IniEntry* v = ini->FindKey(section.c_str(), "Visible");
  // Only the exact text "true" counts; a missing key means hidden.
  visible = v && v->value == "true";
  const IniEntry* b = ini->FindKey(section.c_str(), "bottom");
  const IniEntry* t = ini->FindKey(section.c_str(), "top");
  const IniEntry* l = ini->FindKey(section.c_str(), "left");
  const IniEntry* r = ini->FindKey(section.c_str(), "right");
  // A position is taken only when all four edges are present. Otherwise the saved rectangle stays
  // as it was, and Place staggers the window if that is empty.
  if (b && t && l && r) {
    saved.bottom = ini->ReadInt(section.c_str(), "bottom", 0);
    saved.top = ini->ReadInt(section.c_str(), "top", 0);
    saved.left = ini->ReadInt(section.c_str(), "left", 0);
    saved.right = ini->ReadInt(section.c_str(), "right", 0);
  }
}

void DebugWindowRecord::Show() {
  if (visible || !has_window) return;
  // Must come before visible is set, because Place counts the visible windows and adds one for
  // this one.
  Place();
  visible = true;
  UpdateScrollRange();
}

void DebugWindowRecord::Place() {
  if (saved.Empty()) {
    DebugForm* f = DebugForm_Get();
    // Staggers windows from the form's corner, keeping their size. With two already visible n is
    // 3, so this one goes 24 to the right and 96 down.
    const int32_t n = DebugForm_CountVisible() + 1;
    const int32_t w = window.right - window.left, h = window.bottom - window.top;
    const int32_t left = (f ? f->window.left : 0) + 8 * n, top = (f ? f->window.top : 0) + 32 * n;
    window = {left, top, left + w, top + h};
  } else {
    window = saved;
  }
}

// Rows and the visible flag remain; without a window, Show does nothing.
void DebugWindowRecord::DestroyWindow() { has_window = false; }

void DebugWindowRecord::UpdateScrollRange() {
  scroll_max = Rows() + 2;
  page = window.Height() / kDebugItemHeight;
  // EndScroll requests no movement, so this just clamps the old position to the new range and
  // recomputes the offset.
  Scroll(DebugScroll::EndScroll, 0);
}

void DebugWindowRecord::Scroll(DebugScroll request, int32_t position) {
  int32_t pos = scroll_position;
  switch (request) {
    case DebugScroll::LineUp: pos -= 1; break;
    case DebugScroll::LineDown: pos += 1; break;
    case DebugScroll::PageUp: pos -= page; break;
    case DebugScroll::PageDown: pos += page; break;
    case DebugScroll::ThumbTrack: pos = position; break;
    case DebugScroll::Top: pos = 0; break;
    case DebugScroll::Bottom: pos = scroll_max; break;
    case DebugScroll::EndScroll: break;
  }
  // As a scroll bar clamps it: the last page ends at the range's end.
  const int32_t last = std::max(0, scroll_max - std::max(page, 1) + 1);
  // For example, 40 rows give a scroll_max of 42; with a page of 10 the last position is 42 - 10 +
  // 1 = 33.
  scroll_position = std::clamp(pos, 0, last);
  scroll_offset = -(scroll_position * kDebugItemHeight);
}

void DebugWindowRecord::KeepSelectionVisible() {
  const int32_t row = lists[0].Selection();
  if (row < 0) return;
  // Scrolls by one line per call, however far off the row is. Downward it starts early: at
  // position 5 with a page of 10, row 12 already scrolls.
  if (row < scroll_position) Scroll(DebugScroll::LineUp, 0);
  else if (row >= scroll_position + page - 3) Scroll(DebugScroll::LineDown, 0);
}

void DebugWindowRecord::SyncSelection(int32_t row) {
  for (int32_t c = 0; c < columns; ++c) lists[c].Select(row);
  // Kept apart from the list flags; DebugInstanceVars_DoubleClick reads this field, not the lists.
  selected_row = row;
}

void DebugWindowRecord::MoveSelection(int32_t step) {
  const int32_t count = Rows();
  if (!multi_select) {
    const int32_t row = std::clamp(lists[0].Selection() + step, 0, count);
    for (int32_t c = 0; c < columns; ++c) lists[c].Select(row);
    KeepSelectionVisible();
    return;
  }
  // No selection counts as row 0, so a step of 1 then lands on row 1.
  const int32_t old_row = std::max(lists[0].Selection(), 0);
  const int32_t row = std::max(old_row + step, 0);
  if (row >= count) return;
  for (int32_t c = 0; c < columns; ++c) {
    // Clearing before setting matters when both rows are the same: stepping up from row 0 keeps it
    // selected.
    lists[c].SetSelected(old_row, false);
    lists[c].SetSelected(row, true);
  }
  KeepSelectionVisible();
}

// ---- Tables -----------------------------------------------------------------------------

void DebugGlobals_Refresh(DebugWindowRecord* record) {
  DebugForm* f = DebugForm_Get();
  // Built-in getters need an instance to read through, so the form's watch instance is lent for
  // the globals. Without a form the built-in rows show the text of a zeroed value.
  FillVariables(record, f ? f->watch_instance.get() : nullptr, kDebugGlobalNames, kDebugGlobalBuiltins,
                Variable_Global_List());
}

void DebugInstances_Refresh(DebugWindowRecord* r) {
  const int32_t before = r->Rows();
  int32_t row = 0;
  if (CRoom* room = Room_Current()) {
    for (Instance* inst = room->active.head; inst; inst = inst->next) {
      // DebugInstances_DoubleClick finds its instance by counting with this same filter and order,
      // so the two loops must change together.
      if (!inst->IsLive()) continue;
      ListBox_SetRow(&r->lists[0], row, std::to_string(inst->id));
      ListBox_SetRow(&r->lists[1], row, Object_GetName(inst->object_index));
      ListBox_SetRow(&r->lists[2], row, Sprite_GetName(inst->sprite_index));
      ++row;
    }
  }
  for (int32_t c = 0; c < 3; ++c) r->lists[c].Truncate(row);
  if (row != before) r->MarkDirty();
}

void DebugInstanceVars_Open(Instance* instance, DebugWindowRecord* record) {
  const int32_t id = instance ? instance->id : -1;
  record->caption = std::string("Instance Var: ") + (instance ? Object_GetName(instance->object_index) : "Unknown") +
                    " (" + std::to_string(id) + ")";
  // Set before the refresh, which finds the instance by this id.
  record->instance_id = id;
  DebugInstanceVars_Refresh(record);
}

void DebugInstanceVars_Refresh(DebugWindowRecord* r) {
  Instance* inst = DebugForm_FindActiveInstance(r->instance_id);
  if (!inst) {
    // The instance is no longer live in the room: the window is emptied, and marked dirty only if
    // it had rows.
    const int32_t before = r->Rows();
    r->lists[0].Clear();
    r->lists[1].Clear();
    if (before != 0) r->MarkDirty();
    return;
  }
  FillVariables(r, inst, kDebugInstanceNames, kDebugInstanceBuiltins, inst->vars);
}

void DebugMessages_Add(const char* text) {
  DebugWindowRecord* r = Record(kDebugMessages);
  if (!r || !r->has_window || !text) return;
  std::string line(text);
  // A console line ends with its line feed; the row holds the text.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  // The newest message goes on top and pushes older rows, with their selection flags, down by one.
  r->lists[0].Insert(0, line, 0);
  r->MarkDirty();
}

std::string DebugMessages_CopyToClipboard() {
  DebugWindowRecord* r = Record(kDebugMessages);
  if (!r) return "";
  const DebugList& list = r->lists[0];
  // Decides between two modes: the selected rows up to the limit, or every row when none is
  // selected.
  const bool any = list.Selection() >= 0;
  std::string text;
  int32_t copied = 0;
  for (int32_t i = 0; i < list.Count() && (!any || copied < kMessagesCopyLimit); ++i) {
    if (any && !list.selected[static_cast<size_t>(i)]) continue;
    text += list.rows[static_cast<size_t>(i)];
    text += '\n';
    ++copied;
  }
  // UTF-8 as it stands: narrowing each unit to a byte would garble non-ASCII lines.
  Clipboard_Backend().SetText(text);
  return text;
}

// ---- Finding instances and windows ----------------------------------------------------

Instance* DebugForm_FindActiveInstance(int32_t id) {
  CRoom* room = Room_Current();
  if (!room) return nullptr;
  // Walks only the room's active list, so an instance outside it is not found.
  for (Instance* inst = room->active.head; inst; inst = inst->next)
    if (inst->IsLive() && inst->id == id) return inst;
  return nullptr;
}

Instance* DebugForm_FindInstance(int32_t id, const char* name) {
  CRoom* room = Room_Current();
  if (!room) return nullptr;
  for (Instance* inst = room->active.head; inst; inst = inst->next) {
    if (!inst->IsLive()) continue;
    // Either match is enough, and the first in list order wins; a name therefore gives the first
    // live instance of that object.
    if (inst->id == id || (name && std::string(Object_GetName(inst->object_index)) == name)) return inst;
  }
  return nullptr;
}

DebugWindowRecord* DebugForm_FindInstanceWindow(const Instance* instance) {
  DebugForm* f = DebugForm_Get();
  if (!f) return nullptr;
  // A window that last showed this instance is preferred, even if hidden. Next comes the first
  // hidden one, and when none is free the last window is taken over.
  for (int32_t i = kDebugFirstLocals; i <= kDebugLastLocals; ++i)
    if (instance && f->records[i].instance_id == instance->id) return &f->records[i];
  for (int32_t i = kDebugFirstLocals; i <= kDebugLastLocals; ++i)
    if (!f->records[i].visible) return &f->records[i];
  return &f->records[kDebugLastLocals];
}

void DebugForm_OpenInstanceWindow(const char* text, DebugWindowRecord* record) {
  if (!text) return;
  const int32_t read = static_cast<int32_t>(std::strtol(text, nullptr, 10));
  int32_t id = read;
  // A filler name for when the text is a number, so that the search goes by id.
  std::string name(10, '#');
  // strtol gives 0 for text that is no number, so a leading '0' tells the two apart: "0" is id 0,
  // while "ball" becomes a name with id -1.
  if (text[0] != '0' && read == 0) {
    name = text;
    id = -1;
  }
  Instance* inst = DebugForm_FindInstance(id, name.c_str());
  if (!inst) return;
  DebugWindowRecord* r = record ? record : DebugForm_FindInstanceWindow(inst);
  if (!r) return;
  // Filled before Show, whose scroll range is worked out from the row count.
  DebugInstanceVars_Open(inst, r);
  r->Show();
}

int32_t DebugForm_CountVisible() {
  DebugForm* f = DebugForm_Get();
  if (!f) return 0;
  int32_t n = 0;
  for (const DebugWindowRecord& r : f->records)
    if (r.visible) ++n;
  return n;
}

// ---- Double clicks and selection ----------------------------------------------------------

void DebugGlobals_DoubleClick() {
  DebugWindowRecord* r = Record(kDebugGlobals);
  if (!r) return;
  const int32_t row = r->lists[0].Selection();
  if (row < 0) return;
  // The first column holds the bare variable name, which serves as the watch expression.
  Watches_Add(r->lists[0].rows[static_cast<size_t>(row)].c_str());
}

void DebugInstances_Select(int32_t row) {
  DebugWindowRecord* r = Record(kDebugInstances);
  if (!r) return;
  r->SyncSelection(row);
  // Remembered outside the record for DebugInstances_DoubleClick.
  DebugTools_State().instances_row = row;
}

void DebugInstances_DoubleClick() {
  CRoom* room = Room_Current();
  if (!room) return;
  int32_t n = 0;
  for (Instance* inst = room->active.head; inst; inst = inst->next) {
    if (!inst->IsLive()) continue;
    // Counts live instances only: with instances_row 2 the first two are passed over and the third
    // is opened.
    if (n++ != DebugTools_State().instances_row) continue;
    if (DebugWindowRecord* r = DebugForm_FindInstanceWindow(inst)) {
      DebugInstanceVars_Open(inst, r);
      r->Show();
    }
    return;
  }
}

void DebugInstanceVars_DoubleClick(DebugWindowRecord* record) {
  const int32_t row = record->selected_row;
  // The remembered row may lie past the end after a refresh has shortened the list.
  if (row < 0 || row >= record->Rows()) return;
  // Row "x" of instance 100001 becomes the watch "(100001).x".
  const std::string watch =
      "(" + std::to_string(record->instance_id) + ")." + record->lists[0].rows[static_cast<size_t>(row)];
  Watches_Add(watch.c_str());
}
