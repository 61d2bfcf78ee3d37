// A real display (Xvfb) that fails the runner: the X server goes away under a
// running game (the runner says so in one line and ends with exit code 1 at
// once, nothing from Xlib on standard error and nothing left spinning on the
// dead connection); SIGTERM while the error box is up closes the box and ends
// the game as a close does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "libcontainer/ContainerWriter.h"

namespace {

// Starts an X server ($x) in the folder $1 and the program (the other
// arguments, $r) on it, its output in $1/out and $1/err.
#define TDL_START_XVFB_AND_PROGRAM \
    "d=\"$1\"; shift\n" \
    "Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>\"$d/display\" 2>\"$d/xvfb.log\" &\n" \
    "x=$!\n" \
    "for i in $(seq 300); do [ -s \"$d/display\" ] && break; sleep 0.1; done\n" \
    "DISPLAY=\":$(cat \"$d/display\")\" \"$@\" >\"$d/out\" 2>\"$d/err\" &\n" \
    "r=$!\n"

// Starts an X server, runs the program on it until its main loop runs, kills
// the server and prints the program's exit status.
constexpr const char* kKillTheServer =
    TDL_START_XVFB_AND_PROGRAM
    // Ended from outside (the guard), the shell takes its whole group with it:
    // the runner, the server and anything either started.
    "trap 'kill -9 0' TERM INT\n"
    "for i in $(seq 1200); do grep -q 'Entering main loop.' \"$d/out\" && break; sleep 0.1; done\n"
    "kill -9 $x\n"
    "wait $r\n"
    "echo \"status=$?\"\n";

// With a display and no session bus, D-Bus would fork a child to start one
// from SDL's gamepad start; in a sanitizer build that child can hang on the
// allocator's lock before it runs anything, and the runner with it. The test
// needs no bus.
constexpr const char* kNoSessionBus = "unix:path=/nonexistent/tindral-test-bus";

// Writes the container `json` as NAME.win and runs `script` (one of this
// file's two) with the runner and `options` on an X server of its own; gives what
// the script printed and the runner's standard output and error.
struct XRun {
  std::string said, out, err;
  int status = -1;
};

XRun RunOnXvfb(const testutil::TempDir& dir, const char* json, const std::string& name, const char* script,
               const std::string& options) {
  XRun run;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(container::Container_WriteFromText(json, ".", bytes, error)) << error;
  testutil::WriteFile(dir.File(name + ".win"), std::string(bytes.begin(), bytes.end()));
  testutil::WriteFile(dir.File(name + ".sh"), script);
  run.said = testutil::RunCommand(
      std::string("timeout -k 5 120 env -u SDL_VIDEODRIVER DBUS_SESSION_BUS_ADDRESS=") + kNoSessionBus + " sh " +
          testutil::ShellQuote(dir.File(name + ".sh")) + " " + testutil::ShellQuote(dir.path()) + " " +
          testutil::ShellQuote(testutil::BuildDir() + "/runner") + " " + options + "-game " +
          testutil::ShellQuote(dir.File(name + ".win")),
      &run.status);
  run.out = testutil::ReadFile(dir.File("out"));
  run.err = testutil::ReadFile(dir.File("err"));
  return run;
}

TEST(DisplayLost, TheRunnerSaysSoAndEndsWithOne) {
  if (!testutil::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb, see scripts/setup.sh)";
  const char* json = R"({"GEN8": {"debug_flags": 1, "room_order": [0], "window_width": 64, "window_height": 48},
  "OBJT": [{"name": "objIdle"}],
  "ROOM": [{"name": "roomOnly", "speed": 60, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
  "CODE": null, "VARI": null, "FUNC": null})";
  testutil::TempDir dir;
  const XRun run = RunOnXvfb(dir, json, "idle", kKillTheServer, "");
  const std::string &said = run.said, &out = run.out, &err = run.err;
  ASSERT_EQ(run.status, 0) << "the runner did not end: " << said << out << err;
  ASSERT_NE(out.find("Entering main loop."), std::string::npos) << out << err;
  EXPECT_EQ(said, "status=1\n") << out << err;
  const std::string line = "The connection to the display was lost\n";
  const size_t at = out.find(line);
  EXPECT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find(line, at + 1), std::string::npos) << "said once\n" << out;
  EXPECT_EQ(err.find("XIO"), std::string::npos) << err;
}

// Starts an X server and the program on it; once the program's error box is
// up (SDL shows it from a child of its main thread), sends SIGTERM and prints
// the program's exit status; "no box" when the game ran on without one.
constexpr const char* kCloseTheBox =
    TDL_START_XVFB_AND_PROGRAM
    "trap 'kill -9 0' TERM INT\n"
    "box() { [ -n \"$(cat /proc/$r/task/$r/children 2>/dev/null)\" ]; }\n"
    // The error comes after the game's line "calling" (earlier children are not the box).
    "for i in $(seq 1200); do grep -q '^calling' \"$d/out\" && break; sleep 0.1; done\n"
    "for i in $(seq 1200); do box && break; grep -q 'Entering main loop.' \"$d/out\" && break; sleep 0.1; done\n"
    "box || echo 'no box'\n"
    "kill -TERM $r\n"
    "wait $r\n"
    "echo \"status=$?\"\n"
    "kill $x\n";

TEST(DisplayLost, SigtermClosesTheErrorBoxAndEndsTheGame) {
  if (!testutil::HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb, see scripts/setup.sh)";
  // A run-time error that does not abort: the box offers Ignore.
  const char* json = R"({"GEN8": {"debug_flags": 1, "room_order": [0], "window_width": 64, "window_height": 48},
  "OBJT": [{"name": "objMain", "events": {"create": [{"sub": 0, "text":
    "var a;\na = 1;\nshow_debug_message(\"calling\");\na = a - \"x\";\n"}]}}],
  "ROOM": [{"name": "roomOnly", "speed": 60, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
  "CODE": null, "VARI": null, "FUNC": null})";
  testutil::TempDir dir;
  const XRun run = RunOnXvfb(dir, json, "error", kCloseTheBox, "-oldexec ");
  const std::string &said = run.said, &out = run.out, &err = run.err;
  ASSERT_EQ(run.status, 0) << "the runner did not end: " << said << out << err;
  if (said.find("no box") != std::string::npos)
    GTEST_SKIP() << "SDL could not show its box (the X server needs fonts: Debian package xfonts-base)";
  EXPECT_EQ(said, "status=0\n") << out << err;
  EXPECT_NE(out.find("calling\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Close requested\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR!!! :: "), std::string::npos) << out;
}

}  // namespace
