/*
 * Keeps the debug form's model and drives it from commands, keys, the wheel and a frame update.
 * DebugForm_Create fills the records with default layouts, and the first DebugForm_Update in a
 * running room loads the settings. An update then refreshes the read-outs, evaluates the watches,
 * refreshes the visible child lists and has the view paint. The two list boxes mirror the watch
 * vector row by row, so a change to the watches is followed by Watches_Refresh. The form lives in
 * the shared tools state and may be absent, which is why routines fetch and test it first.
 */
#include "Debug/DebugWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Base/Console.h"
#include "Base/Error.h"
#include "Base/Flags.h"
#include "Base/IniFile.h"
#include "Core/Code.h"
#include "Debug/DebugToolsState.h"
#include "Debug/DebugView.h"
#include "Debug/Profiler.h"
#include "Graphics/Window.h"
#include "Host/Dialog.h"
#include "IO/IO.h"
#include "Room/Command.h"
#include "Room/FrameLoop.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"
#include "Run/RunValues.h"
#include "Variable/Variable.h"

namespace {

std::unique_ptr<DebugForm>& Form() { return DebugTools_State().form; }

constexpr int32_t kExpressionsData = 10101;
constexpr int32_t kKeyDelete = 46;
constexpr int32_t kKeyC = 67;
constexpr int32_t kKeyControl = 17;
constexpr const char* kIniName = "Debug.ini";
constexpr const char* kFormSection = "DebugForm";

uint8_t& OverlayFlags() { return Flags_Process().debug_overlay; }

// The debug window's size: 387 x 343 dialog units of the 8-point font.
constexpr int32_t kFormWidth = 580, kFormHeight = 557;

struct RecordLayout {
  const char* section;
  int32_t columns;
  int32_t ids[3];
  int32_t width, height;  // pixels
  const char* caption;
};
// 345 x 127, 349 x 151, 349 x 162 and 361 x 153 dialog units.
constexpr RecordLayout kLayouts[] = {
    {"GlobalsWindow", 2, {1059, 1008, 0}, 517, 206, "Globals"},
    {"InstancesWindow", 3, {1075, 1076, 1074}, 523, 245, "Instances"},
    {"MessagesWindow", 1, {1077, 0, 0}, 523, 263, "Messages"},
};
constexpr RecordLayout kLocalsLayout = {"LocalsWindow", 2, {1078, 1079, 0}, 541, 249, "Locals"};

void FillRecord(DebugWindowRecord* r, const RecordLayout& layout, const std::string& section) {
  r->section = section;
  r->columns = layout.columns;
  for (int32_t i = 0; i < 3; ++i) r->column_ids[i] = layout.ids[i];
  r->has_window = true;
  r->caption = layout.caption;
  r->window = {0, 0, layout.width, layout.height};
  r->visible = false;
}

void WriteRect(IniFile* ini, const char* section, const DebugRect& r) {
  ini->WriteString(section, "bottom", std::to_string(r.bottom).c_str());
  ini->WriteString(section, "top", std::to_string(r.top).c_str());
  ini->WriteString(section, "left", std::to_string(r.left).c_str());
  ini->WriteString(section, "right", std::to_string(r.right).c_str());
}

int32_t SelectedRow(const DebugList& list) {
  const int32_t row = list.Selection();
  return row < 0 ? 0 : row;
}

// Evaluates one expression on the watch instance; false when it does not
// compile or fails while it runs.
bool Evaluate(const std::string& expression, GameValue* result) {
  const std::string text = expression;
  CCode code(text.c_str(), true);
  if (!code.Compile("watch")) return false;
  ErrorState& errors = Error_State();
  // Cleared first so an error left over from elsewhere is not taken for one of this expression;
  // cleared again below so a failing watch leaves no error behind for the game.
  errors.code_error_flag = false;
  Instance* self = Form()->watch_instance.get();
  const bool ran = Code_Execute_Value(self, self, &code, result);
  const bool failed = errors.code_error_flag || !ran;
  errors.code_error_flag = false;
  return !failed;
}

int32_t InstanceCount(const CRoom* room) {
  int32_t n = 0;
  for (const Instance* inst = room->active.head; inst; inst = inst->next)
    if (inst->IsLive()) ++n;
  return n;
}

}  // namespace

// Defined here, where Instance and IniFile are complete types: the header only declares them, and
// unique_ptr needs the full type to delete them.
DebugForm::DebugForm() = default;
DebugForm::~DebugForm() = default;

DebugForm* DebugForm_Get() { return Form().get(); }

// ---- Values ---------------------------------------------------------------------------

std::string DebugForm_NumberText(const char* label, int64_t n) { return std::string(label) + std::to_string(n); }

// Strings come back unchanged, reals in one of the forms below, and arrays as their size: two rows
// with three entries in the first give array[2][3], a single row of three gives array[3], and a
// null array gives array[0]. Other kinds give an empty text.
std::string DebugForm_FormatValue(const GameValue& value) {
  if (value.IsString()) return value.Text();
  if (value.IsArray()) {
    const GameArray* a = value.arr;
    const int32_t rows = a ? a->row_count : 0;
    const int32_t first = rows > 0 && a->rows ? a->rows[0].length : 0;
    return rows > 1 ? "array[" + std::to_string(rows) + "][" + std::to_string(first) + "]"
                    : "array[" + std::to_string(first) + "]";
  }
  if (!value.IsReal()) return "";
  const double x = value.real;
  char text[512];
  // Tests in double: a whole number past the 32-bit range prints whole too.
  const double whole = std::nearbyint(x);
  if (std::fabs(x - whole) < 1e-12) {
    // The range test comes before the cast, since converting a double outside the int32_t range is
    // undefined.
    if (whole >= -2147483648.0 && whole <= 2147483647.0)
      std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(whole));
    else
      std::snprintf(text, sizeof text, "%.0f", whole);
    return text;
  }
  // Tries 2, 4, 6 and 8 decimals and takes the first that leaves no remainder: 0.5 becomes 50 at
  // the first try and prints as 0.50; 0.125 gives 12.5, then 1250, and prints as 0.1250.
  double scale = 1.0;
  for (int32_t k = 2; k <= 8; k += 2) {
    scale *= 100.0;
    const double y = x * scale;
    if (std::fabs(y - std::nearbyint(y)) < 1e-12) {
      std::snprintf(text, sizeof text, "%.*f", k, x);
      return text;
    }
  }
  // Reached by values that need more than 8 decimals, such as 1/3, which prints as 0.3333333333.
  // NaN and infinity also end here, because the comparisons above fail for them.
  std::snprintf(text, sizeof text, "%10.10f", x);
  return text;
}

// ---- Watches --------------------------------------------------------------------------

void Watches_Refresh() {
  // Row i of both lists shows watch i; Watches_Change and Watches_Delete index the vector by the
  // selected row and rely on that.
  DebugForm* f = Form().get();
  if (!f) return;
  const int32_t selected = f->expressions.Selection();
  int32_t row = 0;
  for (const DebugWatch& w : f->watches) {
    ListBox_SetRow(&f->expressions, row, w.expression);
    ListBox_SetRow(&f->values, row, w.value);
    ++row;
  }
  f->expressions.Truncate(row);
  f->values.Truncate(row);
  f->expressions.Select(selected);
  f->values.Select(selected);
}

void Watches_Add(const char* text) {
  if (!Form() || !text) return;
  // The value stays empty until the next Watches_Evaluate. Duplicates are kept as separate
  // watches.
  Form()->watches.push_back({text, ""});
  Watches_Refresh();
}

void Watches_AddDialog() {
  std::string text;
  if (Dialog_TextInput("Provide an expression", "Please type in the expression", "", &text) && !text.empty())
    Watches_Add(text.c_str());
  DebugForm_Update();
}

void Watches_Change() {
  DebugForm* f = Form().get();
  if (!f) return;
  const int32_t row = f->expressions.Selection();
  // Create selects row 0 of a list that has no watch behind it yet, so a selected row does not
  // prove that the watch exists.
  if (row < 0 || row >= static_cast<int32_t>(f->watches.size())) return;
  std::string text;
  if (Dialog_TextInput("Provide an expression.", "Please type in the expression",
                       f->watches[static_cast<size_t>(row)].expression, &text) &&
      !text.empty())
    f->watches[static_cast<size_t>(row)].expression = text;
  Watches_Refresh();
}

void Watches_Delete() {
  DebugForm* f = Form().get();
  if (!f) return;
  const int32_t row = f->expressions.Selection();
  if (row < 0 || row >= static_cast<int32_t>(f->watches.size())) return;
  f->watches.erase(f->watches.begin() + row);
  Watches_Refresh();
}

void Watches_Clear() {
  DebugForm* f = Form().get();
  if (!f) return;
  f->watches.clear();
  // Set before the refresh, which reads the selection and puts it back; otherwise it would carry
  // over the row of a deleted watch.
  f->expressions.Select(0);
  Watches_Refresh();
}

void Watches_Evaluate() {
  DebugForm* f = Form().get();
  if (!f) return;
  ErrorState& errors = Error_State();
  const bool evaluating = errors.debug_evaluating, dialogs = errors.dialog_enabled;
  errors.debug_evaluating = true;
  errors.dialog_enabled = false;
  for (DebugWatch& w : f->watches) {
    // Starts zeroed because Evaluate can fail at compiling without writing a result, and
    // Value_Free runs in either case.
    GameValue result{};
    w.value = Evaluate(w.expression, &result) ? DebugForm_FormatValue(result) : "Unable to evaluate";
    Value_Free(&result);
  }
  errors.debug_evaluating = evaluating;
  errors.dialog_enabled = dialogs;
  // With no watches the lists are left alone, so a new form keeps the row that Create put in.
  if (!f->watches.empty()) Watches_Refresh();
}

// ---- Life ------------------------------------------------------------------------------

void DebugForm_Create() {
  if (Form()) return;
  Form() = std::make_unique<DebugForm>();
  DebugForm* f = Form().get();
  if (Flags_Process().debug_mode) f->ini = std::make_unique<IniFile>(kIniName, false);
  f->loaded = false;
  f->display_fps = (OverlayFlags() & kOverlayFrameRate) != 0;
  f->expressions.Insert(0, "Expressions", kExpressionsData);
  f->expressions.Select(0);
  f->window = {0, 0, kFormWidth, kFormHeight};
  for (int32_t i = 0; i < 3; ++i) FillRecord(&f->records[i], kLayouts[i], kLayouts[i].section);
  f->records[kDebugMessages].multi_select = true;
  for (int32_t i = kDebugFirstLocals; i <= kDebugLastLocals; ++i) {
    FillRecord(&f->records[i], kLocalsLayout, std::string(kLocalsLayout.section) + std::to_string(i));
    f->records[i].instance_id = -1;
  }
  f->visible = true;
  Console_SetDebugWindowSink(DebugForm_AddMessage);
}

void DebugForm_Load() {
  DebugForm* f = Form().get();
  if (!f) return;
  // Set before the ini test, so a form without a file counts as loaded too and Update does not
  // come back here.
  f->loaded = true;
  f->shown = true;
  if (!f->ini) return;
  IniFile* ini = f->ini.get();
  const IniEntry* fps = ini->FindKey(kFormSection, "FPSVisible");
  if (fps && fps->value == "false") {
    OverlayFlags() = static_cast<uint8_t>(OverlayFlags() & ~kOverlayFrameRate);
    f->display_fps = false;
  }
  f->watch_instance = std::make_unique<Instance>(0.0f, 0.0f, 0, 0, false);
  for (DebugWindowRecord& r : f->records) r.LoadSettings(ini);
  for (int32_t i = kDebugGlobals; i <= kDebugMessages; ++i) {
    DebugWindowRecord& r = f->records[i];
    if (!r.visible) continue;
    // LoadSettings left visible as the saved wish. It is cleared so that Show starts from a hidden
    // record.
    r.visible = false;
    r.Show();
  }
  for (int32_t i = kDebugFirstLocals; i <= kDebugLastLocals; ++i) {
    DebugWindowRecord& r = f->records[i];
    if (!r.visible) continue;
    r.visible = false;
    // A locals window needs an instance to show; when the key is missing the record stays hidden.
    if (const IniEntry* id = ini->FindKey(r.section.c_str(), "InstanceID"))
      DebugForm_OpenInstanceWindow(id->value.c_str(), &r);
  }
  const int32_t count = ini->ReadInt(kFormSection, "NumWatches", 0);
  for (int32_t i = 0; i < count; ++i) {
    const std::string key = "Watch" + std::to_string(i);
    if (const IniEntry* e = ini->FindKey(kFormSection, key.c_str())) Watches_Add(e->value.c_str());
  }
}

void DebugForm_ShowMouseInstance() {
  DebugForm* f = Form().get();
  CRoom* room = Room_Current();
  if (!f || !room) return;
  const float mx = static_cast<float>(Window_GetMouseRoomX(0)), my = static_cast<float>(Window_GetMouseRoomY(0));
  // The first live instance in list order that contains the mouse position wins, even when others
  // lie under it too.
  for (Instance* inst = room->active.head; inst; inst = inst->next) {
    if (!inst->IsLive() || !inst->ContainsPoint(mx, my, true)) continue;
    GameValue button{};
    const int32_t id = Variable_BuiltinTable().Find("mouse_button");
    if (id >= 0 && f->watch_instance) Variable_BuiltinTable().Get(f->watch_instance.get(), id, 0, &button);
    if (button.Real() > 0 && IO_KeyCheck(kKeyControl)) {
      DebugForm_OpenInstanceWindow(std::to_string(inst->id).c_str(), nullptr);
      f = Form().get();
      if (!f) return;
    }
    Value_Free(&button);
    f->readouts[kReadMouse] = DebugForm_NumberText("mouse id: ", inst->id);
    return;
  }
  f->readouts[kReadMouse] = "mouse id: ";
}

void DebugForm_Update() {
  DebugForm* f = Form().get();
  CRoom* room = Room_Current();
  // Nothing happens without a running room in debug mode, nor while an outer update is still
  // evaluating watches, which would otherwise recurse.
  if (!Run_Flags().running || !room || !f || !Flags_Process().debug_mode || f->updating) return;
  f->updating = true;
  if (!f->loaded) DebugForm_Load();
  if (f->shown) {
    const ProfilerState& p = Profiler_State();
    f->readouts[kReadRoomSpeed] = DebugForm_NumberText("Room Speed: ", Run_Timing().fps);
    f->readouts[kReadFps] = DebugForm_NumberText("FPS: ", static_cast<int64_t>(p.last_rate));
    // Swaps and batches are the counts that DebugOverlay_Draw stored when it last ran, not live
    // counters.
    f->readouts[kReadSwaps] = DebugForm_NumberText("Num Tex Swaps: ", p.texture_swaps);
    f->readouts[kReadBatches] = DebugForm_NumberText("Num Vertex Batches: ", p.vertex_batches);
    f->readouts[kReadInstances] = DebugForm_NumberText("inst: ", InstanceCount(room));
    DebugForm_ShowMouseInstance();
    Watches_Evaluate();
  }
  // Watch expressions and the mouse lookup can run a lot of other code, so the form is looked up
  // again before its flag is cleared.
  f = Form().get();
  if (!f) return;
  f->updating = false;
  if (f->records[kDebugGlobals].visible) DebugGlobals_Refresh(&f->records[kDebugGlobals]);
  if (f->records[kDebugInstances].visible) DebugInstances_Refresh(&f->records[kDebugInstances]);
  for (int32_t i = kDebugFirstLocals; i <= kDebugLastLocals; ++i)
    if (f->records[i].visible) DebugInstanceVars_Refresh(&f->records[i]);
  DebugView_Paint();
}

void DebugForm_Close() {
  DebugForm* f = Form().get();
  if (!f) return;
  f->visible = false;
  f->shown = false;
  RunFlags& run = Run_Flags();
  if (run.paused) {
    run.paused = 0;
    run.running = 1;
  }
  if (IniFile* ini = f->ini.get()) {
    ini->WriteString(kFormSection, "FPSVisible", (OverlayFlags() & kOverlayFrameRate) ? "true" : "false");
    // Counts the watches written, not the position in the vector, so the keys have no gaps: a, an
    // empty one and b are saved as Watch0 and Watch1 with NumWatches 2.
    int32_t n = 0;
    for (const DebugWatch& w : f->watches) {
      if (w.expression.empty()) continue;
      const std::string key = "Watch" + std::to_string(n++);
      ini->WriteString(kFormSection, key.c_str(), w.expression.c_str());
    }
    ini->WriteString(kFormSection, "NumWatches", std::to_string(n).c_str());
    // The record without a window has no section name: "[]" would not read back.
    for (int32_t i = 0; i < kDebugNoWindow; ++i) {
      const DebugWindowRecord& r = f->records[i];
      ini->WriteString(r.section.c_str(), "Visible", r.visible ? "true" : "false");
      // A hidden window writes no place, so this save does not replace a position stored earlier.
      if (!r.visible) continue;
      WriteRect(ini, r.section.c_str(), r.window);
      ini->WriteString(r.section.c_str(), "InstanceID", std::to_string(r.instance_id).c_str());
    }
    ini->Write();
    if (!ini->last_write_ok()) RunnerConsole().Output("Could not write %s\n", kIniName);
    // Without the ini object a second Close, such as the one DebugForm_Destroy makes, does not
    // overwrite the saved settings.
    f->ini.reset();
  }
  for (DebugWindowRecord& r : f->records) r.DestroyWindow();
}

void DebugForm_Destroy() {
  // The order matters: settings are saved while the form exists, then the view's windows go, and
  // the message sink is taken off before the form it feeds is deleted.
  DebugForm_Close();
  DebugView_Close();
  Console_SetDebugWindowSink(nullptr);
  Form().reset();
}

void DebugForm_Show(bool show) {
  if (Form()) Form()->visible = show;
}

void DebugForm_AddMessage(const char* text) { DebugMessages_Add(text); }

// ---- Commands --------------------------------------------------------------------------

namespace {

void Restart() {
  RunFlags& run = Run_Flags();
  if (!run.running) return;
  DebugForm_Show(false);
  // Read before the restart command, which may change the flags. A game that was not paused
  // returns below; a paused one is started, ticked once right away, and ended if that tick leaves
  // it not running.
  const bool paused = run.paused != 0;
  Command_RestartGame();
  if (!paused) return;
  Run_Start();
  Run_Tick();
  if (!Run_Flags().running) Run_EndGame();
}

void AskInstanceWindow() {
  std::string text;
  if (Dialog_TextInput("Show Instance Variables", "Please type in the instance id or the object name", "", &text) &&
      !text.empty())
    DebugForm_OpenInstanceWindow(text.c_str(), nullptr);
}

}  // namespace

void DebugForm_Command(int32_t id, bool checked) {
  DebugForm* f = Form().get();
  if (!f) return;
  RunFlags& run = Run_Flags();
  switch (id) {
    case kDebugRun:
      // A paused game still counts as running in these tests; the paused flag decides between
      // resuming, pausing and stepping.
      if (run.running && run.paused) Run_Start();
      break;
    case kDebugPause:
      if (run.running && !run.paused) Run_Pause();
      break;
    case kDebugStep:
      if (run.running && run.paused) Run_StepFrame();
      break;
    case kDebugRestart: Restart(); break;
    case kDebugStop:
      if (run.running) Run_Quit();
      break;
    case kDebugAddWatch: Watches_AddDialog(); break;
    case kDebugChangeWatch:
      Watches_Change();
      DebugForm_Update();
      break;
    case kDebugDeleteWatch: Watches_Delete(); break;
    case kDebugClearWatches: Watches_Clear(); break;
    case kDebugShowGlobals: f->records[kDebugGlobals].Show(); break;
    case kDebugShowInstanceVars: AskInstanceWindow(); break;
    case kDebugShowInstances: f->records[kDebugInstances].Show(); break;
    case kDebugShowMessages: f->records[kDebugMessages].Show(); break;
    case kDebugDisplayFps:
      f->display_fps = checked;
      // This is the same bit that the FPS switch of the overlay toggles and that DebugForm_Close
      // saves.
      OverlayFlags() = static_cast<uint8_t>(checked ? (OverlayFlags() | kOverlayFrameRate)
                                                    : (OverlayFlags() & ~kOverlayFrameRate));
      break;
    default: break;
  }
}

void DebugForm_MoveSelection(bool wheel_down) {
  DebugForm* f = Form().get();
  if (!f) return;
  // The watch lists move the other way round: a wheel turned up moves down.
  const int32_t row = std::clamp(SelectedRow(f->expressions) + (wheel_down ? -1 : 1), 0, f->expressions.Count());
  // From row 2 a wheel turned down selects row 1; at row 0 it stays there, and no selection counts
  // as row 0. Both lists take the same row so expression and value stay side by side.
  f->expressions.Select(row);
  f->values.Select(row);
}

void DebugForm_KeyDown(DebugFocus focus, int32_t child, int32_t key, bool ctrl, bool repeat) {
  (void)child;
  if (!Form()) return;
  if (focus == DebugFocus::Messages && key == kKeyC && ctrl) DebugMessages_CopyToClipboard();
  // Auto-repeat is ignored here, so holding the key deletes one watch and not the whole list.
  if (focus == DebugFocus::Form && key == kKeyDelete && !repeat) Watches_Delete();
}

void DebugForm_Wheel(DebugFocus focus, int32_t child, bool down) {
  DebugForm* f = Form().get();
  if (!f) return;
  if (focus == DebugFocus::Form) DebugForm_MoveSelection(down);
  if ((focus == DebugFocus::Child || focus == DebugFocus::Messages) && child >= 0 && child < kDebugNoWindow)
    f->records[child].MoveSelection(down ? 1 : -1);
}
