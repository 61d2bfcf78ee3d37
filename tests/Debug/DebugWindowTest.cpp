// The debug window's model in a live room, without a display: watches
// compiled and run on the VM every frame with their value texts, the watch
// rows, the run controls, the child windows' tables (globals, instances, an
// instance's variables, messages and the clipboard), the selection moved by
// the wheel, and "Debug.ini" written at close (read back by python's
// configparser) and restored by the next run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../Function/GameApiWorld.h"
#include "Base/Console.h"
#include "Base/Flags.h"
#include "Base/IniFile.h"
#include "Core/Constants.h"
#include "Code/VM.h"
#include "Debug/DebugWindow.h"
#include "Host/Clipboard.h"
#include "Room/FrameLoop.h"
#include "Room/GlobalBuiltins.h"
#include "Room/RoomWorld.h"
#include "Core/CodeEngine.h"
#include "TestUtil.h"
#include "Run/BuiltinVariables.h"
#include "Variable/Variable.h"

namespace {

// LoadIni and SaveIni are plain functions without a context argument, so they find the folder
// through this pointer. It points at the fixture's dir_ without owning it and holds a usable value
// from SetUp to TearDown.
testutil::TempDir* g_iniDir = nullptr;

// An empty read counts as a missing file: the result is false and *out keeps its old content. A
// form opened in a fresh folder therefore starts without saved settings.
bool LoadIni(const std::string& name, std::string* out) {
  const std::string text = testutil::ReadFile(g_iniDir->File(name));
  if (text.empty()) return false;
  *out = text;
  return true;
}
bool SaveIni(const std::string& name, const std::string& text) {
  testutil::WriteFile(g_iniDir->File(name), text);
  return true;
}

class DebugWindow : public gameapitest::GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    Room_InstallWorld();  // the watches reach the room's instances by id
    Code_SetEngine(&Code_VMEngine());
    Code_Constant_Init();
    GlobalBuiltins_Install();
    Variable_BuiltIn_Init();
    g_iniDir = &dir_;
    // The two handlers dereference g_iniDir, so the pointer has to be set before they are
    // installed.
    IniFile_SetIO({LoadIni, SaveIni});
    Flags_Process().debug_mode = 1;
    Flags_Process().debug_overlay = kOverlayFrameRate;
    Run_Flags().running = 1;
    Clipboard_Reset();
  }
  void TearDown() override {
    // Destroying the form writes "Debug.ini" through SaveIni, so it has to come before the
    // handlers and g_iniDir are reset. In a test that has already closed its form this is a second
    // call, made with no form left.
    DebugForm_Destroy();
    IniFile_SetIO({});
    g_iniDir = nullptr;
    Code_SetEngine(nullptr);
    GameWorld::TearDown();
  }
  // A form made and loaded as the game's start and first frame do.
  DebugForm* Open() {
    DebugForm_Create();
    DebugForm_Update();
    return DebugForm_Get();
  }
  static std::vector<std::string> Rows(const DebugList& list) { return list.rows; }
  testutil::TempDir dir_;
};

// Whole numbers print without a point, even 3.0e9, which is past the 32-bit integers. Fractions
// get at least two decimals, so 0.1 becomes "0.10", while 2.0e-9 is written with ten and keeps its
// last zero. 1e15 + 0.25 is exact in a double, whose steps are 0.125 at that size, so its ".25"
// has to survive.
TEST_F(DebugWindow, ValueTexts) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {2.5, "2.50"},       {1.0 / 3.0, "0.3333333333"}, {7, "7"},         {-3, "-3"},
      {0.1, "0.10"},       {1.2345, "1.2345"},          {0.000125, "0.000125"}, {2.0e-9, "0.0000000020"},
      {3.0e9, "3000000000"}, {-0.5, "-0.50"},            {1e15 + 0.25, "1000000000000000.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(DebugForm_FormatValue(Value_Real(c.x)), c.text) << c.x;
  GameValue s = Value_String("a \"text\"");
  // The text of a string is shown as it is: no quotes are put around it and the inner ones are not
  // escaped.
  EXPECT_EQ(DebugForm_FormatValue(s), "a \"text\"");
  Value_Free(&s);
}

TEST_F(DebugWindow, WatchesAreEvaluatedEachFrameAndBadOnesSayUnableToEvaluate) {
  DebugForm* f = Open();
  ASSERT_NE(f, nullptr);
  // With no watch yet the column holds one placeholder row, which is gone once real watches are
  // listed.
  EXPECT_EQ(Rows(f->expressions), std::vector<std::string>{"Expressions"});
  // One instance of object 3 makes "instance_number(3) + 0.5" come to 1.50, which shows that a
  // watch sees the live room.
  Command_CreateInstance(3, 0, 0);
  for (const char* w : {"5 / 2", "1 / 3", "3 + 4", "1 +* 2", "instance_number(3) + 0.5", "1 / 0"}) Watches_Add(w);
  // Set to true beforehand so that the check after the update can tell a restored flag from one
  // left switched off.
  Error_State().dialog_enabled = true;
  DebugForm_Update();
  EXPECT_EQ(Rows(f->expressions),
            (std::vector<std::string>{"5 / 2", "1 / 3", "3 + 4", "1 +* 2", "instance_number(3) + 0.5", "1 / 0"}));
  // The malformed "1 +* 2" and the division by zero fail on their own rows, and the watches after
  // them are still evaluated.
  EXPECT_EQ(Rows(f->values), (std::vector<std::string>{"2.50", "0.3333333333", "7", "Unable to evaluate", "1.50",
                                                       "Unable to evaluate"}));
  // The evaluation switched the dialogs off and back, and the game goes on.
  EXPECT_TRUE(Error_State().dialog_enabled);
  EXPECT_FALSE(Error_State().debug_evaluating);
  EXPECT_FALSE(Error_State().occurred);
}

TEST_F(DebugWindow, DeleteRemovesTheSelectedWatchAndTheNextMovesUp) {
  DebugForm* f = Open();
  for (const char* w : {"1", "2", "3"}) Watches_Add(w);
  DebugForm_Update();
  f->expressions.Select(1);
  DebugForm_KeyDown(DebugFocus::Form, 0, 46, false, true);  // an auto-repeat does nothing
  EXPECT_EQ(f->watches.size(), 3u);
  // Row 1 ("2") goes and "3" moves up to its place in both columns at once, with no
  // DebugForm_Update in between.
  DebugForm_KeyDown(DebugFocus::Form, 0, 46, false, false);
  EXPECT_EQ(Rows(f->expressions), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(Rows(f->values), (std::vector<std::string>{"1", "3"}));
  f->expressions.Select(5);  // no watch there
  DebugForm_Command(kDebugDeleteWatch);
  EXPECT_EQ(f->watches.size(), 2u);
  // The wheel: one row down for a wheel turned up, clamped.
  f->expressions.Select(0);
  // In the form a false flag moves the selection from row 0 to row 1, and the values column
  // follows. Of the two turns back, the first returns to row 0 and the second is stopped there.
  DebugForm_Wheel(DebugFocus::Form, 0, false);
  EXPECT_EQ(f->expressions.Selection(), 1);
  EXPECT_EQ(f->values.Selection(), 1);
  DebugForm_Wheel(DebugFocus::Form, 0, true);
  DebugForm_Wheel(DebugFocus::Form, 0, true);
  EXPECT_EQ(f->expressions.Selection(), 0);
  DebugForm_Command(kDebugClearWatches);
  EXPECT_TRUE(f->expressions.rows.empty());
}

TEST_F(DebugWindow, RunControlsAndDisplayFps) {
  Open();
  const uint32_t frames = Run_Values().frame_counter;
  DebugForm_Command(kDebugStep);  // not paused: nothing
  EXPECT_EQ(Run_Values().frame_counter, frames);
  DebugForm_Command(kDebugPause);
  EXPECT_EQ(Run_Flags().paused, 1);
  DebugForm_Command(kDebugStep);
  // A step runs exactly one frame and leaves the game paused, so the counter moves by one and the
  // pause flag stays 1.
  EXPECT_EQ(Run_Values().frame_counter, frames + 1);
  EXPECT_EQ(Run_Flags().paused, 1);
  DebugForm_Command(kDebugRun);
  EXPECT_EQ(Run_Flags().paused, 0);
  DebugForm_Command(kDebugDisplayFps, false);
  // SetUp left the frame-rate bit as the sole one set, so switching it off leaves 0.
  EXPECT_EQ(Flags_Process().debug_overlay, 0);
  DebugForm_Command(kDebugDisplayFps, true);
  EXPECT_EQ(Flags_Process().debug_overlay, kOverlayFrameRate);
  // Closing while paused lets the game run on.
  DebugForm_Command(kDebugPause);
  DebugForm_Destroy();
  EXPECT_EQ(Run_Flags().paused, 0);
  EXPECT_EQ(Run_Flags().running, 1);
  EXPECT_EQ(DebugForm_Get(), nullptr);
}

TEST_F(DebugWindow, InstanceWindowsByIdOrNameAndWatchesFromThem) {
  Instance* a = Command_CreateInstance(3, 10, 20);
  Instance* b = Command_CreateInstance(3, 30, 40);
  DebugForm* f = Open();
  // Two instances share this object, and the name picks the first created, a. The windows opened
  // later take other records, so r keeps referring to this one throughout the test.
  DebugForm_OpenInstanceWindow("objPlain", nullptr);
  DebugWindowRecord& r = f->records[kDebugFirstLocals];
  ASSERT_TRUE(r.visible);
  EXPECT_EQ(r.instance_id, a->id);
  EXPECT_EQ(r.caption, "Instance Var: objPlain (" + std::to_string(a->id) + ")");
  EXPECT_EQ(r.lists[0].Count(), kDebugInstanceBuiltins);
  EXPECT_EQ(r.lists[0].rows[0], "x");
  EXPECT_EQ(r.lists[1].rows[0], "10");
  EXPECT_EQ(r.lists[1].rows[1], "20");
  EXPECT_EQ(r.lists[1].rows[15], "0");  // "image_scale" names no built-in
  // A double click on the row "x" watches it through the instance.
  r.SyncSelection(0);
  DebugInstanceVars_DoubleClick(&r);
  ASSERT_EQ(f->watches.size(), 1u);
  EXPECT_EQ(f->watches[0].expression, "(" + std::to_string(a->id) + ").x");
  DebugForm_Update();
  EXPECT_EQ(f->watches[0].value, "10");
  // By id into the next free window; "0..." is an id even when it reads as 0.
  DebugForm_OpenInstanceWindow(std::to_string(b->id).c_str(), nullptr);
  EXPECT_EQ(f->records[kDebugFirstLocals + 1].instance_id, b->id);
  DebugForm_OpenInstanceWindow("0", nullptr);
  DebugForm_OpenInstanceWindow("objNobody", nullptr);
  // Neither the id 0 nor the unknown object name finds an instance, so the third window is never
  // taken.
  EXPECT_FALSE(f->records[kDebugFirstLocals + 2].visible);
  // The instance goes: its window stays with empty columns.
  Call("instance_destroy", a, {});
  EndPhase();
  Room_Current()->RemoveMarked();
  DebugForm_Update();
  EXPECT_TRUE(r.visible);
  EXPECT_EQ(r.lists[0].Count(), 0);
  EXPECT_EQ(r.lists[1].Count(), 0);
}

TEST_F(DebugWindow, InstancesWindowRowsAndTheWheel) {
  // The middle instance is of object 0 and the outer two of object 3, so a wrong row order would
  // show in the names.
  for (int i = 0; i < 3; ++i) Command_CreateInstance(i == 1 ? 0 : 3, 0, 0);
  DebugForm* f = Open();
  DebugForm_Command(kDebugShowInstances);
  DebugForm_Update();
  DebugWindowRecord& r = f->records[kDebugInstances];
  ASSERT_EQ(r.Rows(), 3);
  EXPECT_EQ(r.lists[1].rows, (std::vector<std::string>{"objPlain", "objBase", "objPlain"}));
  DebugInstances_Select(0);
  // In this child window a true flag moves the selection down, the reverse of the form's wheel,
  // where false does so. All three columns must move together to stay one row.
  DebugForm_Wheel(DebugFocus::Child, kDebugInstances, true);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(r.lists[c].Selection(), 1) << c;
  // The double click opens the remembered row's instance.
  DebugInstances_Select(1);
  DebugInstances_DoubleClick();
  // rfind with position 0 tests for a prefix, so the id that follows the bracket does not matter.
  EXPECT_EQ(f->records[kDebugFirstLocals].caption.rfind("Instance Var: objBase (", 0), 0u);
}

TEST_F(DebugWindow, MessagesNewestFirstAndCopiedToTheClipboard) {
  DebugForm* f = Open();
  OutputConsole().Output("first line\n");
  OutputConsole().Output("second line\n");
  const DebugWindowRecord& r = f->records[kDebugMessages];
  // The rows lose the line break that ended the output, and copying puts one after each row again.
  EXPECT_EQ(r.lists[0].rows, (std::vector<std::string>{"second line", "first line"}));
  DebugForm_KeyDown(DebugFocus::Messages, 0, 'C', true, false);
  EXPECT_EQ(Clipboard_Backend().GetText(), "second line\nfirst line\n");
  // With nothing selected the copy took all rows; with row 1 selected it takes that row alone.
  f->records[kDebugMessages].lists[0].SetSelected(1, true);
  DebugForm_KeyDown(DebugFocus::Messages, 0, 'C', true, false);
  EXPECT_EQ(Clipboard_Backend().GetText(), "first line\n");
}

TEST_F(DebugWindow, GlobalsWindowListsBuiltinsThenGlobals) {
  DebugForm* f = Open();
  GameValue v = Value_Real(42);
  Variable_Global_Write(Code_Variable_Add("level_q"), -1, &v);
  DebugForm_Command(kDebugShowGlobals);
  DebugForm_Update();
  const DebugWindowRecord& r = f->records[kDebugGlobals];
  // The built-ins come first and the one game global follows them, so "level_q" stands at row 24,
  // right after rows 0 to 23.
  ASSERT_EQ(r.Rows(), kDebugGlobalBuiltins + 1);
  EXPECT_EQ(r.lists[0].rows[13], "room_width");
  EXPECT_EQ(r.lists[1].rows[13], std::to_string(Room_Current()->width));
  EXPECT_EQ(r.lists[0].rows[24], "level_q");
  EXPECT_EQ(r.lists[1].rows[24], "42");
  f->records[kDebugGlobals].SyncSelection(24);
  DebugGlobals_DoubleClick();
  ASSERT_EQ(f->watches.size(), 1u);
  // A global is watched by its bare name, unlike an instance's variable, which needs the id in
  // front.
  EXPECT_EQ(f->watches[0].expression, "level_q");
}

// The scroll bar: range rows + 2, a page of whole rows, clamped at both ends.
TEST_F(DebugWindow, ScrollingMovesByLinesAndPages) {
  DebugForm* f = Open();
  DebugWindowRecord& r = f->records[kDebugMessages];
  for (int i = 0; i < 40; ++i) OutputConsole().Output("line %d\n", i);
  r.Show();
  r.UpdateScrollRange();
  // Positions count rows, while the offset is in pixels and negative. With 40 rows max is 42; if
  // 10 rows fitted the window, Bottom would stop at 42 - 10 + 1 = 33 and LineUp would go to 32.
  const int32_t page = r.window.Height() / kDebugItemHeight, max = r.Rows() + 2;
  ASSERT_GE(r.Rows(), 40);
  EXPECT_EQ(r.scroll_max, max);
  r.Scroll(DebugScroll::PageDown, 0);
  EXPECT_EQ(r.scroll_position, page);
  EXPECT_EQ(r.scroll_offset, -page * kDebugItemHeight);
  r.Scroll(DebugScroll::Bottom, 0);
  EXPECT_EQ(r.scroll_position, max - page + 1);
  r.Scroll(DebugScroll::LineUp, 0);
  EXPECT_EQ(r.scroll_position, max - page);
  r.Scroll(DebugScroll::Top, 0);
  r.Scroll(DebugScroll::LineUp, 0);
  EXPECT_EQ(r.scroll_offset, 0);
}

TEST_F(DebugWindow, SettingsRoundTripThroughDebugIni) {
  Instance* a = Command_CreateInstance(3, 0, 0);
  {
    DebugForm* f = Open();
    Watches_Add("score");
    Watches_Add("room_width * 2");
    DebugForm_Command(kDebugShowGlobals);
    f->records[kDebugGlobals].window = {300, 200, 700, 450};  // moved by the user
    DebugForm_OpenInstanceWindow(std::to_string(a->id).c_str(), nullptr);
    DebugForm_Command(kDebugDisplayFps, false);
    DebugForm_Destroy();
  }
  // Interpolation is off so that a percent sign in a value is taken literally, and optionxform =
  // str keeps the case of the keys, which configparser would otherwise lower. Sorting makes the
  // printed line independent of the order in the file.
  const std::string script =
      "import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform = str\n"
      "c.read(sys.argv[1])\n"
      "for s in c.sections():\n"
      "    print('[' + s + ']', ' '.join(k + '=' + v for k, v in sorted(c[s].items())))\n";
  int status = -1;
  const std::string read = testutil::RunCommand(
      "/usr/bin/python3 -c " + testutil::ShellQuote(script) + " " + testutil::ShellQuote(dir_.File("Debug.ini")) + " 2>&1",
      &status);
  ASSERT_EQ(status, 0) << read;
  const std::string id = std::to_string(a->id);
  std::map<std::string, std::string> sections;
  for (size_t at = 0; at < read.size();) {
    const size_t end = read.find('\n', at);
    const std::string line = read.substr(at, end - at);
    // The split is at the first blank only, since watch expressions contain blanks themselves.
    // "[InstancesWindow] Visible=false" gives the key "[InstancesWindow]" and the text
    // "Visible=false".
    sections[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    at = end + 1;
  }
  EXPECT_EQ(sections.size(), 10u) << read;  // the form and records 0 to 8
  EXPECT_EQ(sections["[DebugForm]"], "FPSVisible=false NumWatches=2 Watch0=score Watch1=room_width * 2") << read;
  EXPECT_EQ(sections["[GlobalsWindow]"], "InstanceID=0 Visible=true bottom=450 left=300 right=700 top=200") << read;
  EXPECT_EQ(sections["[InstancesWindow]"], "Visible=false") << read;
  // Only the start is compared, "InstanceID=" (11 characters), the id and a blank, because the
  // window's edges are not fixed by this test.
  EXPECT_EQ(sections["[LocalsWindow3]"].substr(0, 12 + id.size()), "InstanceID=" + id + " ") << read;
  EXPECT_EQ(sections["[LocalsWindow8]"], "Visible=false") << read;

  // The next run restores them.
  Flags_Process().debug_overlay = kOverlayFrameRate;
  DebugForm* f = Open();
  ASSERT_EQ(f->watches.size(), 2u);
  EXPECT_EQ(f->watches[1].expression, "room_width * 2");
  EXPECT_TRUE(f->records[kDebugGlobals].visible);
  EXPECT_EQ(f->records[kDebugGlobals].window.left, 300);
  EXPECT_EQ(f->records[kDebugGlobals].window.bottom, 450);
  EXPECT_FALSE(f->records[kDebugInstances].visible);
  EXPECT_TRUE(f->records[kDebugFirstLocals].visible);
  // The instance was never destroyed, so the id read from the file still names it.
  EXPECT_EQ(f->records[kDebugFirstLocals].instance_id, a->id);
  // "FPSVisible" "false" turns the line off even after "-debug" turned it on.
  EXPECT_EQ(Flags_Process().debug_overlay & kOverlayFrameRate, 0);
  EXPECT_FALSE(f->display_fps);
  DebugForm_Update();
  EXPECT_EQ(f->watches[1].value, std::to_string(Room_Current()->width * 2));
}

}  // namespace
