/*
 * Checks what happens from the moment a script error is raised until the game goes on or ends.
 * Error_ReportRuntime builds a report from the event context and the state of the VM and hands it
 * on the way Error_Show takes a plain message: log it, keep it as the last text, perhaps ask
 * through the dialog, then perhaps end the game. All of this runs on global state and installed
 * hooks, so the fixture sets them up and takes them down around each test. The last test covers
 * rows of identical errors, which are counted instead of logged in full.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/EventNames.h"
#include "Host/Dialog.h"
#include "Host/Null/ScriptedDialog.h"
#include "Run/RunValues.h"
#include "Runner/MessagePump.h"
#include "Services/Debugger.h"
#include "Services/Graphics.h"
#include "Services/Input.h"

namespace {

const std::string kHashes(92, '#');
const std::string kDashes(92, '-');

// Null for an index outside the table is what makes the report say <undefined>.
const char* ObjectName(int32_t index) {
  static const char* const kNames[] = {"obj_player", "obj_wall"};
  return index >= 0 && index < 2 ? kNames[index] : nullptr;
}

const char* TimeLineName(int32_t index) { return index == 3 ? "tl_intro" : nullptr; }

class ErrorReportTest : public ::testing::Test {
 protected:
  // Also called by hand inside the table loops, so that a case which ended the game does not
  // silence the cases after it.
  void SetUp() override {
    log_.clear();
    dialogs_.Clear();
    Error_Reset();
    Run_Flags() = RunFlags();
    ProcessMessages();  // drop a quit left over from another test
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    Dialog_SetBackend(&dialogs_);
    Event_SetObjectNameHook(ObjectName);
    Error_SetTimeLineNameHook(TimeLineName);
  }
  // The hooks and services point to objects owned by the tests or by this fixture, and the state
  // is global, so everything is put back for the tests that follow.
  void TearDown() override {
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
    Dialog_SetBackend(nullptr);
    Event_SetObjectNameHook(nullptr);
    Error_SetTimeLineNameHook(nullptr);
    Error_SetVMView(nullptr);
    Error_SetGlobalVariablesHook(nullptr, nullptr);
    Services_SetGraphics(nullptr);
    Services_SetDebugger(nullptr);
    Services_SetInput(nullptr);
    Error_Reset();
    Run_Flags() = RunFlags();
    ProcessMessages();
  }
  // Ending shows in three places: the error state, the pending room change and the quit message.
  // All three must agree.
  bool GameEnded() const {
    return Error_State().ended && Run_Flags().new_room == ROOM_CHANGE_ABORT && Messages_QuitPending();
  }
  // Each sign is checked to be absent, so this is stricter than the opposite of GameEnded: a game
  // that is only half ended fails both.
  bool GameGoesOn() const {
    return !Error_State().ended && Run_Flags().new_room == ROOM_CHANGE_NONE && !Messages_QuitPending();
  }
  std::string log_;
  ScriptedDialogBackend dialogs_;
};

struct AbortCase {
  const char* name;
  bool dialog_enabled;
  bool abort_all;
  bool abort;
  // Empty where no dialog is expected, and then no button is queued.
  std::optional<ErrorDialogButton> choice;
  bool expect_dialog;
  bool expect_ignore_offered;
  bool expect_ended;
};

// An error aborts when either its own flag or abort_all is set. Without a dialog that alone
// decides whether the game ends. With a dialog the user decides, but Ignore is offered only when
// neither flag is set.
const AbortCase kAbortCases[] = {
    {"no dialog, not aborting: logged only", false, false, false, {}, false, false, false},
    {"no dialog, aborting", false, false, true, {}, false, false, true},
    {"no dialog, every error aborts", false, true, false, {}, false, false, true},
    {"dialog, user ignores", true, false, false, ErrorDialogButton::Ignore, true, true, false},
    {"dialog, user aborts", true, false, false, ErrorDialogButton::Abort, true, true, true},
    {"dialog, aborting error offers no Ignore", true, false, true, ErrorDialogButton::Abort, true, false, true},
    {"dialog, every error aborts offers no Ignore", true, true, false, ErrorDialogButton::Abort, true, false, true},
};

TEST_F(ErrorReportTest, ShowFollowsTheAbortRules) {
  for (const AbortCase& c : kAbortCases) {
    SetUp();
    dialogs_.Clear();
    Error_State().dialog_enabled = c.dialog_enabled;
    Error_State().abort_all = c.abort_all;
    if (c.choice) dialogs_.QueueErrorButton(*c.choice);
    Error_Show("Something broke", c.abort);
    EXPECT_EQ(log_, "ERROR!!! :: Something broke\n") << c.name;
    EXPECT_STREQ(Error_LastTextValue(), "Something broke") << c.name;
    EXPECT_TRUE(Error_State().occurred) << c.name;
    // An assertion, not an expectation, because the lines below index the first record.
    ASSERT_EQ(dialogs_.Records().size(), c.expect_dialog ? 1u : 0u) << c.name;
    if (c.expect_dialog) {
      EXPECT_EQ(dialogs_.Records()[0].show_ignore, c.expect_ignore_offered) << c.name;
      EXPECT_NE(dialogs_.Records()[0].text.find("Something broke"), std::string::npos) << c.name;
    }
    if (c.expect_ended) {
      EXPECT_TRUE(GameEnded()) << c.name;
    } else {
      EXPECT_TRUE(GameGoesOn()) << c.name;
    }
  }
}

// Once the game is ending, both entry points return early, so the last text still names the error
// that caused the end and not one that followed from it.
TEST_F(ErrorReportTest, AfterAnAbortingErrorLaterErrorsAreNeitherShownNorLogged) {
  Error_Show("first", true);
  const std::string afterFirst = log_;
  const size_t dialogsAfterFirst = dialogs_.Records().size();
  Error_Show("second", false);
  Error_ReportRuntime("third", false);
  EXPECT_EQ(log_, afterFirst);
  EXPECT_EQ(dialogs_.Records().size(), dialogsAfterFirst);
  EXPECT_STREQ(Error_LastTextValue(), "first");
}

// With no backend set, the first error may be ignored and is, so the second can still be reported
// and ends the game.
TEST_F(ErrorReportTest, HeadlessDialogIgnoresWhatItMayAndAbortsTheRest) {
  Dialog_SetBackend(nullptr);
  Error_Show("minor", false);
  EXPECT_TRUE(GameGoesOn());
  Error_Show("major", true);
  EXPECT_TRUE(GameEnded());
}

// Only the log is held back here. The text and the occurred mark are still set, so the caller can
// find out what went wrong.
TEST_F(ErrorReportTest, WhileTheDebuggerEvaluatesNothingIsLoggedButTheTextIsKept) {
  Error_State().debug_evaluating = true;
  Error_State().dialog_enabled = false;
  Error_Show("eval failed", false);
  EXPECT_EQ(log_, "");
  EXPECT_STREQ(Error_LastTextValue(), "eval failed");
  EXPECT_TRUE(Error_State().occurred);
}

// Null is logged as an empty message, but the stored text becomes a null pointer and not an empty
// string.
TEST_F(ErrorReportTest, NullMessageClearsTheLastText) {
  Error_State().dialog_enabled = false;
  Error_SetLastText("old");
  Error_Show(nullptr, false);
  EXPECT_EQ(Error_State().last_text, nullptr);
  EXPECT_EQ(log_, "ERROR!!! :: \n");
}

TEST_F(ErrorReportTest, LastTextCanBeShownAgain) {
  Error_State().dialog_enabled = false;
  Error_SetLastText("again and again");
  // The argument points into the very text that the call replaces, so the new text has to be taken
  // before the old one is given up. Skipping 6 characters of "again and again" leaves "and again".
  Error_Show(Error_LastTextValue() + 6, false);
  EXPECT_STREQ(Error_LastTextValue(), "and again");
  EXPECT_EQ(log_, "ERROR!!! :: and again\n");
}

std::vector<std::string> g_hookCalls;
struct FullScreen : NullGraphicsService {
  void LeaveFullScreen() override { g_hookCalls.push_back("fullscreen"); }
};
struct DebugWindow : NullDebuggerService {
  void UpdateForm() override { g_hookCalls.push_back("debugwindow"); }
};
struct ClearingInput : NullInputService {
  // Raises a second error from inside the report. If it were handled, it would log another line,
  // and its abort flag would end the game.
  void Clear() override {
    g_hookCalls.push_back("input");
    Error_Show("raised while reporting", true);  // must not be reported again
  }
};

TEST_F(ErrorReportTest, ServicesRunAroundTheDialogAndErrorsInsideAreDropped) {
  g_hookCalls.clear();
  static FullScreen graphics;
  static DebugWindow debugger;
  static ClearingInput input;
  Services_SetGraphics(&graphics);
  Services_SetDebugger(&debugger);
  Services_SetInput(&input);
  dialogs_.QueueErrorButton(ErrorDialogButton::Ignore);
  Error_Show("msg", false);
  // Full screen is left twice, with the debug window updated in between, and input is cleared
  // last. The list also shows that the nested error started no second round of these calls.
  const std::vector<std::string> expected = {"fullscreen", "debugwindow", "fullscreen", "input"};
  EXPECT_EQ(g_hookCalls, expected);
  EXPECT_EQ(log_, "ERROR!!! :: msg\n");
  EXPECT_TRUE(GameGoesOn());
}

// The message must reach the log as data. Used as a format it would read arguments that were not
// passed.
TEST_F(ErrorReportTest, FormatCharactersInMessagesStayText) {
  Error_State().dialog_enabled = false;
  Error_Show("100%s %d %n", false);
  EXPECT_EQ(log_, "ERROR!!! :: 100%s %d %n\n");
}

struct HeaderCase {
  const char* name;
  // In order: event kind, event number, object index, action index, shader name, and whether the
  // shader is a fragment shader. For a time line, kind 100000, the number is the step and the
  // index names the time line.
  ErrorEventContext context;
  bool abort;
  const char* header;
};

TEST_F(ErrorReportTest, ReportHeaderForEachEventKind) {
  // The action index is zero-based and the report counts from 1, so index 3 prints as action
  // number 4. A shader name replaces the event lines altogether, and its header says FATAL even
  // when the error does not abort.
  const HeaderCase cases[] = {
      {"object event, action index 0", {0, 0, 0, 0, nullptr, false}, false,
       "ERROR in\naction number 1\nof Create Event\nfor object obj_player:\n\n\nboom"},
      {"aborting object event", {2, 5, 1, 3, nullptr, false}, true,
       "FATAL ERROR in\naction number 4\nof Alarm Event for alarm 5\nfor object obj_wall:\n\n\nboom"},
      {"unknown object", {7, 62, 9, 0, nullptr, false}, false,
       "ERROR in\naction number 1\nof Web Event: HTTP\nfor object <undefined>:\n\n\nboom"},
      {"time line", {100000, 30, 3, 1, nullptr, false}, true,
       "FATAL ERROR in\naction number 2\nat time step30\nof time line tl_intro:\n\n\nboom"},
      {"fragment shader", {-1, 0, 0, 0, "sh_glow", true}, false,
       "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
      {"vertex shader, aborting", {-1, 0, 0, 0, "sh_wave", false}, true,
       "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_wave\n\n\nboom\n"},
  };
  for (const HeaderCase& c : cases) {
    SetUp();
    Error_State().dialog_enabled = false;
    Error_EventContext() = c.context;
    Error_ReportRuntime("boom", c.abort);
    // The report ends with its own newline and the console line adds another, so the log has an
    // empty line after it. The last text holds the report without the ERROR!!! prefix.
    const std::string report = kHashes + "\n" + c.header + "\n" + kHashes + "\n";
    EXPECT_EQ(log_, "ERROR!!! :: " + report + "\n") << c.name;
    EXPECT_EQ(std::string(Error_LastTextValue()), report) << c.name;
    // Guards against taking the word FATAL in a shader header as the decision to end the game.
    EXPECT_EQ(Error_State().ended, c.abort) << c.name;
  }
}

TEST_F(ErrorReportTest, ReportGoesThroughTheDialogWithItsAbortFlag) {
  Error_EventContext() = {8, 0, 0, 0, nullptr, false};
  dialogs_.QueueErrorButton(ErrorDialogButton::Ignore);
  Error_ReportRuntime("draw failed", false);
  ASSERT_EQ(dialogs_.Records().size(), 1u);
  EXPECT_TRUE(dialogs_.Records()[0].show_ignore);
  // The dialog shows the laid out text, so the report's line feeds have become CR LF here.
  EXPECT_NE(dialogs_.Records()[0].text.find("of Draw Event\r\nfor object obj_player:"), std::string::npos);
  EXPECT_TRUE(GameGoesOn());
}

// Stands in for the VM with plain fields, so that a test can choose the frames, the depth and
// which variable dumps exist. The innermost frame comes first.
class FakeVM : public ErrorVMView {
 public:
  bool running = true;
  std::vector<ErrorVMFrame> frames;
  int32_t depth = 0;
  bool locals = false;
  bool self = false;
  bool Running() const override { return running; }
  std::vector<ErrorVMFrame> Frames() const override { return frames; }
  int32_t CallDepth() const override { return depth; }
  bool HasLocals() const override { return locals; }
  void DumpLocals(tagIConsole& console) const override { console.Output("  i = 3\n"); }
  bool HasSelfVariables() const override { return self; }
  void DumpSelfVariables(tagIConsole& console) const override { console.Output("  hp = 10\n"); }
};

bool g_hasGlobals = false;
bool HasGlobals() { return g_hasGlobals; }
void DumpGlobals(tagIConsole& console) { console.Output("  score = 0\n"); }

TEST_F(ErrorReportTest, VMPositionCallStackAndVariableDumps) {
  FakeVM vm;
  // A frame with debug info prints its routine, line and source text, and one without prints only
  // its name. The action number is 7 because the caller's routine name ends in _07; the context
  // alone, with index 0, would give 1.
  vm.frames = {
      {"frame0", "gml_Script_scr_hit", true, 12, "hp -= dmg;"},
      {"frame1", "tdl_Object_obj_player_Step_07", true, 4, "scr_hit(3);"},
      {"native", "", false, 0, ""},
  };
  // Two callers lie below the innermost frame. The stack section is printed only because the depth
  // is above zero.
  vm.depth = 2;
  vm.locals = true;
  vm.self = true;
  g_hasGlobals = true;
  Error_SetVMView(&vm);
  Error_SetGlobalVariablesHook(HasGlobals, DumpGlobals);
  Error_State().dialog_enabled = false;
  Error_EventContext() = {3, 0, 0, 0, nullptr, false};
  Error_ReportRuntime("oops", true);
  // The failing position stands inside the hash lines and the call stack after them. The doubled
  // blank before Step comes from the event description, which itself starts with a blank.
  const std::string report = kHashes + "\n" +
                             "FATAL ERROR in\naction number 7\nof  Step Event0\nfor object obj_player:\n\n\noops\n" +
                             " at gml_Script_scr_hit (line 12) - hp -= dmg;\n" + kHashes + "\n" + kDashes + "\n" +
                             "stack frame is\ngml_Script_scr_hit (line 12)\n" +
                             "called from - tdl_Object_obj_player_Step_07 (line 4) - scr_hit(3);\n" + "native\n";
  // Each dump has its own dashed line and title and comes after the finished report, in the order
  // local, self, global.
  const std::string dumps = kDashes + "\nLocal Variables : \n  i = 3\n" + kDashes + "\nSelf Variables : \n  hp = 10\n" +
                            kDashes + "\nGlobal Variables : \n  score = 0\n";
  EXPECT_EQ(log_, "ERROR!!! :: " + report + "\n" + dumps);
  g_hasGlobals = false;
}

TEST_F(ErrorReportTest, VMFrameWithoutDebugInfoAndNoCallers) {
  FakeVM vm;
  // The depth stays 0, so no stack section follows. With no object routine to take a number from,
  // action index 2 gives action number 3.
  vm.frames = {{"compiled_0", "", false, 0, ""}};
  Error_SetVMView(&vm);
  Error_State().dialog_enabled = false;
  Error_EventContext() = {1, 0, 1, 2, nullptr, false};
  Error_ReportRuntime("x", false);
  const std::string report =
      kHashes + "\nERROR in\naction number 3\nof Destroy Event\nfor object obj_wall:\n\n\nx\nat compiled_0\n" + kHashes +
      "\n";
  EXPECT_EQ(log_, "ERROR!!! :: " + report + "\n");
}

TEST_F(ErrorReportTest, ObjectRoutineNamesTheActionNumber) {
  FakeVM vm;
  // The name holds two numbers, and the one after the last underscore counts: 12, neither the 0
  // before it nor the 1 that the context would give.
  vm.frames = {{"f", "tdl_Object_obj_wall_Create_0_12", true, 1, "x = y;"}};
  Error_SetVMView(&vm);
  Error_State().dialog_enabled = false;
  Error_EventContext() = {0, 0, 1, 0, nullptr, false};
  Error_ReportRuntime("x", false);
  EXPECT_NE(log_.find("action number 12\n"), std::string::npos) << log_;
}

// The frames and locals are filled in on purpose: a VM that is not running must not be asked for
// them, since they would describe code that has nothing to do with the error.
TEST_F(ErrorReportTest, StoppedVMAddsNothing) {
  FakeVM vm;
  vm.running = false;
  vm.frames = {{"f", "r", true, 1, "t"}};
  vm.locals = true;
  Error_SetVMView(&vm);
  Error_State().dialog_enabled = false;
  Error_ReportRuntime("x", false);
  EXPECT_EQ(log_.find("at "), std::string::npos);
  EXPECT_EQ(log_.find("Local Variables"), std::string::npos);
}

TEST_F(ErrorReportTest, VeryLongMessageIsCutNotOverflowed) {
  Error_State().dialog_enabled = false;
  const std::string big(40000, 'm');
  Error_ReportRuntime(big.c_str(), false);
  EXPECT_FALSE(log_.empty());
  EXPECT_LT(log_.size(), 4096u);  // one console line
  // 92 hashes and the newline make 93 characters, so the start of the report survives and the cut
  // falls further on.
  EXPECT_EQ(std::string(Error_LastTextValue()).substr(0, 93), kHashes + "\n");
}

// An error inside a loop is reported on every pass: past ten identical reports
// in a row only counts are logged (at each power of ten, and the whole row
// when it ends), so that a log file does not grow without end.
TEST_F(ErrorReportTest, IdenticalReportsInARowAreCountedPastTheFirstTen) {
  const std::string a = "ERROR!!! :: A\n", b = "ERROR!!! :: B\n";
  const std::string notice = "The same error again: from here on its repeats are counted, not shown\n";
  auto times = [](const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += line;
    return out;
  };
  struct Case {
    const char* name;
    // Each pair raises the same text that many times in a row. With 12 the first ten are logged in
    // full, the notice follows the tenth, and the total of 12 comes when the row ends. A row of
    // exactly ten gets the notice but no total.
    std::vector<std::pair<const char*, int>> reports;  // text, how many in a row
    std::string expected;
  } const cases[] = {
      {"a few", {{"A", 3}}, times(a, 3)},
      {"exactly ten", {{"A", 10}}, times(a, 10) + notice},
      {"past ten", {{"A", 12}}, times(a, 10) + notice + "The same error 12 times in a row in all\n"},
      {"a thousand and one",
       {{"A", 1001}},
       times(a, 10) + notice + "The same error 100 times in a row so far\n" +
           "The same error 1000 times in a row so far\n" + "The same error 1001 times in a row in all\n"},
      {"another error ends the row",
       {{"A", 11}, {"B", 1}},
       times(a, 10) + notice + "The same error 11 times in a row in all\n" + b},
      {"the row starts again", {{"A", 11}, {"B", 1}, {"A", 2}},
       times(a, 10) + notice + "The same error 11 times in a row in all\n" + b + times(a, 2)},
  };
  for (const Case& c : cases) {
    Error_Reset();
    Error_State().dialog_enabled = false;
    // Cleared after the reset, so that the case starts from an empty log whatever came before it.
    log_.clear();
    for (const auto& [text, n] : c.reports)
      for (int i = 0; i < n; ++i) Error_Show(text, false);
    // A row normally ends when a different error arrives. The last row of a case has none after
    // it, so its total must be asked for.
    Error_EndRepeats();
    EXPECT_EQ(log_, c.expected) << c.name;
    // Errors that are only counted still update the last text.
    EXPECT_STREQ(Error_LastTextValue(), c.reports.back().first) << c.name;
    EXPECT_TRUE(GameGoesOn()) << c.name;
  }
}

}  // namespace
