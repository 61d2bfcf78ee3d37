// The ground's infrastructure: the message pump and the error reporter reach
// the modules above only through what they installed, and the process reset
// puts every part of the ground's state back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Base/Console.h"
#include "Base/Error.h"
#include "Base/Flags.h"
#include "Base/IniFile.h"
#include "Base/Messages.h"
#include "Base/Paths.h"
#include "Base/Random.h"
#include "Base/Timing.h"
#include "Base/WholeFile.h"
#include "Runner/CommandLine.h"
#include "Runner/MessagePump.h"
#include "Runner/ProcessState.h"
#include "TestUtil.h"

namespace {

// The log lives in a static inside a function, so hooks that capture nothing and the plain
// functions CountingWrite and Sink can all reach it. It outlasts a single test, so a test that
// compares its contents has to start from a cleared log.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// ---- The pump ----

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override { Calls().clear(); }
  void TearDown() override { MessagePump_Install(); }  // the runner's own pump, as the process had it
};

// Each fake hook leaves its own word in the log, so the order of the three calls shows which hook
// each free function reached.
TEST_F(PumpTest, TheModulesBelowReachTheInstalledPump) {
  MessagePump pump;
  pump.process = [] { Calls().push_back("process"); };
  pump.post_quit = [] { Calls().push_back("quit"); };
  pump.quit_pending = [] {
    Calls().push_back("pending");
    return true;
  };
  Messages_InstallPump(pump);
  ProcessMessages();
  PostQuit();
  EXPECT_TRUE(Messages_QuitPending());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"process", "quit", "pending"}));
  // A process reset keeps it: it is wiring, not state of a run.
  Runner_ResetProcessState();
  // The last entry so far is "pending", so a "process" at the back can only come from this call
  // going through the same pump.
  ProcessMessages();
  EXPECT_EQ(Calls().back(), "process");
}

// A default-made pump counts as none installed. The calls must return without a hook to run, and a
// posted quit is not remembered, so the pending question still answers false.
TEST_F(PumpTest, NothingInstalledDoesNothing) {
  Messages_InstallPump(MessagePump());
  EXPECT_FALSE(Messages_PumpInstalled());
  ProcessMessages();
  PostQuit();
  EXPECT_FALSE(Messages_QuitPending());
}

// A posted quit stays pending until messages are processed. Taking it here also keeps it from
// leaking into a later test of the same process.
TEST_F(PumpTest, TheRunnersPumpIsInstalledFromTheStart) {
  EXPECT_TRUE(Messages_PumpInstalled());
  PostQuit();
  EXPECT_TRUE(Messages_QuitPending());
  ProcessMessages();  // takes the quit
  EXPECT_FALSE(Messages_QuitPending());
}

// ---- The error reporter ----

class ReporterTest : public ::testing::Test {
 protected:
  // The host and the console capture belong to the whole process, so the old host is kept for
  // TearDown. The fake hooks write to the log instead of touching a window, a debugger or the
  // game.
  void SetUp() override {
    saved_ = Error_Host();
    Calls().clear();
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    ErrorHost host;
    host.leave_full_screen = [] { Calls().push_back("full screen"); };
    host.update_debugger = [] { Calls().push_back("debugger"); };
    host.clear_input = [] { Calls().push_back("input"); };
    host.abort_game = [] { Calls().push_back("abort"); };
    host.dialog_visible = [] { return false; };
    // The Ignore choice is recorded in front of the text, so one string compare covers both what
    // was shown and whether the report could be ignored.
    host.run_error_dialog = [](const std::string& text, bool show_ignore) {
      Calls().push_back(std::string("dialog ") + (show_ignore ? "ignore " : "") + text);
      return DialogAnswer();
    };
    // The 7 differs from the 0 that ShowMessage gives with no host, so a test can tell the box's
    // own answer from the fallback.
    host.message_box = [](const char* text) {
      Calls().push_back(std::string("box ") + text);
      return 7;
    };
    Error_SetHost(host);
  }
  // The capture points into this fixture and must be detached before log_ is destroyed.
  void TearDown() override {
    Error_SetHost(saved_);
    Console_SetCapture(nullptr);
  }
  // Held in a static so that the dialog hook can read it without a capture. It keeps its value
  // between cases, so the table loop sets it each time.
  static bool& DialogAnswer() {
    static bool abort = false;
    return abort;
  }
  ErrorHost saved_;
  std::string log_;
};

// With the dialog enabled, full screen is left twice: once at the start of the report and again
// right before the dialog. The input is cleared after the dialog closes, and the abort comes last.
// Either the caller's abort argument or the dialog's Abort answer ends the game.
TEST_F(ReporterTest, AReportReachesTheModulesAboveInItsOrder) {
  struct Case {
    const char* name;
    bool dialog;
    bool abort;
    bool answer;  // the dialog's: Abort
    std::vector<std::string> calls;
    bool ended;
  };
  // The expected text is built with the same layout function the report uses, so this test fixes
  // the order of calls and the Ignore choice, not the layout.
  const std::string laid_out = "dialog ignore " + ErrorDialog_Layout("boom");
  const Case cases[] = {
      {"no dialog, go on", false, false, false, {"full screen", "debugger", "input"}, false},
      {"no dialog, abort", false, true, false, {"full screen", "debugger", "input", "abort"}, true},
      {"dialog, Ignore", true, false, false,
       {"full screen", "debugger", "full screen", laid_out, "input"}, false},
      {"dialog, Abort", true, false, true,
       {"full screen", "debugger", "full screen", laid_out, "input", "abort"}, true},
  };
  for (const Case& c : cases) {
    // Without the reset a case would see the state of the one before: "dialog, Ignore" expects
    // ended to be false right after "no dialog, abort" set it.
    Error_ResetReporter();
    Calls().clear();
    log_.clear();
    Error_State().dialog_enabled = c.dialog;
    DialogAnswer() = c.answer;
    Error_Show("boom", c.abort);
    EXPECT_EQ(Calls(), c.calls) << c.name;
    EXPECT_EQ(Error_State().ended, c.ended) << c.name;
    EXPECT_TRUE(Error_State().occurred) << c.name;
    EXPECT_STREQ(Error_LastTextValue(), "boom") << c.name;
    EXPECT_EQ(log_, "ERROR!!! :: boom\n") << c.name;
  }
}

// Error_BeginReport takes a mark that Error_EndReport gives back. While it is held, a second begin
// is refused and Error_Show reaches no hook; once it is given back, "outer" is reported as usual.
TEST_F(ReporterTest, AReportMadeWhileReportingIsDropped) {
  ASSERT_TRUE(Error_BeginReport());
  Error_Show("inner", false);
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(Error_BeginReport());
  Error_EndReport();
  Error_Show("outer", false);
  EXPECT_STREQ(Error_LastTextValue(), "outer");
}

// Full screen is left before the box opens. With an empty host there is no box to ask, and the
// answer is 0.
TEST_F(ReporterTest, AMessageBoxLeavesFullScreenAndGivesTheBoxsAnswer) {
  EXPECT_EQ(ShowMessage("hello"), 7);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"full screen", "box hello"}));
  Error_SetHost(ErrorHost());
  EXPECT_EQ(ShowMessage("nobody"), 0);
}

// ---- The process reset ----

long CountingWrite(int, const void*, unsigned long size) {
  // Claims that all bytes were written but stores none. If it stayed installed after a reset, the
  // next file write would leave "write" in the log.
  Calls().push_back("write");
  return static_cast<long>(size);
}

void Sink(const char*) { Calls().push_back("sink"); }

// Time stands still at 42, so two readings of this clock can never differ. That is how the clock
// case tells it from the real one.
class FixedClock final : public IClock {
 public:
  int64_t NowMicroseconds() override { return 42; }
  void SleepMilliseconds(int64_t) override {}
  void PumpMessages() override {}
};

// Each case disturbs one part of the state, runs the reset, and then asks whether that part is
// back at its start. Where no getter tells, the check uses the part and looks for traces of the
// fake. The clock and the capture string are static, so the lambdas need no capture to reach them.
TEST(GroundReset, EveryPartOfTheGroundIsPutBack) {
  testutil::TempDir dir;
  static FixedClock clock;
  static std::string capture;
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<bool()> is_start;
  };
  const std::vector<Case> cases = {
      {"log files", [] { Console_SetLogFile(true, "/nonexistent/log"); Console_SetLogFile(false, "x"); },
       [] { return Console_LogFile(true).empty() && Console_LogFile(false).empty(); }},
      {"capture and sinks",
       [] {
         Console_SetCapture(&capture);
         Console_SetDebugWindowSink(Sink);
         Console_SetDebuggerSink(Sink);
       },
       [] {
         // Both records are emptied first, so anything found afterwards comes from the probe line
         // reaching a capture or sink that should be gone.
         capture.clear();
         Calls().clear();
         Console_SetEcho(false);
         RunnerConsole().Output("after\n");
         Console_SetEcho(true);
         return capture.empty() && Calls().empty();
       }},
      {"error state",
       [] {
         Error_State().dialog_enabled = false;
         Console_SetEcho(false);
         Error_Show("kept?", false);
         Code_SetLastError("compile");
       },
       [] {
         return !Error_State().occurred && Error_State().dialog_enabled && std::strlen(Error_LastTextValue()) == 0 &&
                std::strlen(Code_LastErrorText()) == 0;
       }},
      {"fatal shut-down", [] { Error_SetFatalShutdown([] {}); }, [] { return !Error_FatalShutdownInstalled(); }},
      {"flags and game file",
       [] {
         Runner_Flags().steam = 1;
         Flags_Process().trace = 1;
         Flags_SetGameFile("some/game.win");
       },
       [] { return Flags_Process().steam == 0 && Flags_Process().trace == 0 && !Flags_GameFileKnown(); }},
      {"game identity", [] { Paths_SetGameIdentity("Ground Test", false); }, [] { return GetSaveDirectory() == nullptr; }},
      {"temporary folder", [] { TempDir_Create(); }, [] { return TempDir_Get().empty(); }},
      {"command-line area", [] { CommandLine_Store("-game x"); },
       [] { return std::strcmp(CommandLine_Area(), kCommandLineMarker) == 0 && CommandLine_Copy().empty(); }},
      {"clock", [] { Timing_SetClock(&clock); },
       [] {
         // A clock left in place would give 42 > 42, which is false; the real one moves on during
         // the sleep.
         const int64_t before = Timing_Microseconds();
         std::this_thread::sleep_for(std::chrono::milliseconds(2));
         return Timing_Microseconds() > before;  // the fixed clock stands still
       }},
      {"idle work", [] { Timing_AddIdleWork([] { Calls().push_back("idle"); }); },
       [] {
         Calls().clear();
         Timing_Wait(3000);
         return Calls().empty();
       }},
      {"random seed", [] { Random_SetSeed(77); }, [] { return Random_GetSeed() == 0; }},
      {"file writer", [] { File_SetWriteFunction(CountingWrite); },
       [dir = dir.path()] {
         Calls().clear();
         return File_WriteWholeAtomic(dir + "/w.txt", "abc", 3) && Calls().empty();
       }},
      {"ini file reader",
       [] {
         IniFileIO io;
         // Answers for whatever path is asked. If it stayed installed, the missing none.ini would
         // seem to hold k=1 and FindKey would find it.
         io.load = [](const std::string&, std::string* out) {
           *out = "[s]\nk=1\n";
           return true;
         };
         IniFile_SetIO(io);
       },
       [dir = dir.path()] {
         IniFile ini((dir + "/none.ini").c_str(), false);
         return ini.FindKey("s", "k") == nullptr;
       }},
  };
  // The reset follows each change at once, so no case starts from what another one left behind.
  for (const Case& c : cases) {
    c.change();
    Runner_ResetProcessState();
    EXPECT_TRUE(c.is_start()) << c.name;
  }
}

}  // namespace
