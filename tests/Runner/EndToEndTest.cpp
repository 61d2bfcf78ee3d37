/*
 * Runs the built runner through the shell without a usable game file and checks its exit code and
 * message, on the standard streams and in a log file.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"

namespace {

std::string Runner() { return testutil::ShellQuote(testutil::BuildDir() + "/runner"); }

TEST(RunnerExecutable, WithoutGameFileExitsWithOne) {
  testutil::TempDir dir;
  struct Case {
    const char* name;
    std::string args;
  } cases[] = {
      {"no arguments", ""},
      {"empty -game", " -game ''"},
      {"-game at end", " -game"},
      {"unknown options only", " -Game x -debug -noaudio"},
  };
  // Each run starts in an empty temporary folder, so no game file can be found there. "-Game" in
  // the wrong case is not the option, so its "x" names no game.
  for (const Case& c : cases) {
    int status = -1;
    std::string out = testutil::RunCommand(
        "cd " + testutil::ShellQuote(dir.path()) + " && " + Runner() + c.args + " 2>&1", &status);
    EXPECT_EQ(status, 1) << c.name << ": " << out;
    EXPECT_NE(out.find("No game file found"), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(out.find("minFPS"), std::string::npos) << c.name << ": no frame ran\n" << out;
  }
}

TEST(RunnerExecutable, DebugOutputReceivesTheLog) {
  testutil::TempDir dir;
  std::string log = dir.File("runner.log");
  int status = -1;
  // Both standard streams are thrown away, so the message can only come from the log file.
  testutil::RunCommand(Runner() + " -debugoutput " + testutil::ShellQuote(log) + " >/dev/null 2>&1",
                       &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(testutil::ReadFile(log).find("No game file found"), std::string::npos);
}

}  // namespace
