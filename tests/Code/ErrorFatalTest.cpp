/*
 * Checks that a fatal script error writes its report and ends the process with exit code 255.
 * Since the process really ends, the helpers run in the child of a death test, and their report
 * comes back to the parent through a log file. The one exception is an error raised while the
 * debugger evaluates, which returns to its caller and can be tested in place.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Host/Dialog.h"
#include "Run/RunValues.h"
#include "Runner/MessagePump.h"
#include "TestUtil.h"

namespace {

void ReportFatalAndExit(const char* detail) {
  Error_Reset();
  Error_State().dialog_enabled = false;
  Error_Fatal("first index out of bounds request %d maximum size is %d (%s)", 5, 3, detail);
}

TEST(ErrorFatalDeathTest, ReportsAndEndsWithExitCode255) {
  // In this style the child starts the test program anew instead of going on from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ReportFatalAndExit("x"), ::testing::ExitedWithCode(255), "");
}

// The death-test child runs the test again from its start, so the log it writes
// must have a name both processes compute alike.
std::string ChildLogPath(const char* name) {
  const std::string path = ::testing::TempDir() + "tindral_errors_" + name + ".log";
  return path;
}

// The report goes to standard output; the child writes it to a log file we can read.
void FatalWithLog(const std::string& path) {
  // A log left by an earlier run could otherwise satisfy the checks, or put old text before the
  // report.
  std::remove(path.c_str());
  Error_Reset();
  Console_SetEcho(false);
  Console_SetLogFile(false, path);
  Error_State().dialog_enabled = true;  // headless: the dialog offers only Abort
  Error_Fatal("%s", "trying to index variable that is not an array");
}

TEST(ErrorFatalDeathTest, ReportIsLoggedAsFatalBeforeTheExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = ChildLogPath("fatal_report");
  EXPECT_EXIT(FatalWithLog(path), ::testing::ExitedWithCode(255), "");
  const std::string text = testutil::ReadFile(path);
  std::remove(path.c_str());
  // Searching backwards from position 0 can match only at the start of the text, so this is a
  // prefix check: nothing may be logged before the report.
  EXPECT_EQ(text.rfind("ERROR!!! :: " + std::string(92, '#') + "\nFATAL ERROR in\naction number 1\n", 0), 0u) << text;
  EXPECT_NE(text.find("trying to index variable that is not an array"), std::string::npos);
}

// The call must return, and it must leave no log text, no recorded error and no room change
// behind. The flag is the only sign the evaluator gets.
TEST(ErrorFatal, WhileTheDebuggerEvaluatesOnlyTheFlagIsSet) {
  Error_Reset();
  Run_Flags() = RunFlags();
  std::string log;
  Console_SetEcho(false);
  Console_SetCapture(&log);
  Error_State().debug_evaluating = true;
  Error_Fatal("invalid type for %s", "*=");
  Console_SetCapture(nullptr);
  Console_SetEcho(true);
  EXPECT_TRUE(Error_State().code_error_flag);
  EXPECT_EQ(log, "");
  EXPECT_FALSE(Error_State().occurred);
  EXPECT_FALSE(Error_State().ended);
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_NONE);
  Error_Reset();
}

void FatalLongMessage(const std::string& path) {
  std::remove(path.c_str());
  Error_Reset();
  Console_SetEcho(false);
  Console_SetLogFile(false, path);
  Error_State().dialog_enabled = false;
  const std::string big(5000, 'q');
  Error_Fatal("%s", big.c_str());
}

TEST(ErrorFatalDeathTest, MessageIsCutTo1023Characters) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = ChildLogPath("fatal_long");
  EXPECT_EXIT(FatalLongMessage(path), ::testing::ExitedWithCode(255), "");
  const std::string text = testutil::ReadFile(path);
  std::remove(path.c_str());
  // The newline and the hash after the run of q prove that the message was cut and that the report
  // still got its closing line. Of 5000 characters 1023 remain, which leaves room for a terminator
  // in 1024.
  EXPECT_NE(text.find(":\n\n\n" + std::string(1023, 'q') + "\n#"), std::string::npos) << text.size();
}

}  // namespace
