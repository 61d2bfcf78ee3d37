// The runner executable end to end: a container from the writer, the start-up
// lines in order, the main loop, SIGTERM as a window close and exit code 0; a
// corrupt container exits 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "libcontainer/ContainerWriter.h"

namespace {

// The debugger test below finds and replaces the exact text "debug_flags": 1 in this string, so
// its spelling and spacing must stay.
const char* kGame = R"({
  "GEN8": {"debug_flags": 1, "room_order": [0], "window_width": 320, "window_height": 240},
  "OBJT": [{"name": "objIdle"}],
  "ROOM": [{"name": "roomOnly", "speed": 60, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
  "CODE": null, "VARI": null, "FUNC": null
})";

// A failed ASSERT leaves only this function, not the calling test, which then goes on without a
// usable game file. The bytes are copied by range because a container can hold zeros.
void WriteGame(const std::string& path, const std::string& json = kGame) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(container::Container_WriteFromText(json, ".", bytes, error)) << error;
  testutil::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Runs the runner with its output in log until its main loop started (and
// `linger_ms` more), then ends it. `first` goes before "-game" (options after
// the game file are not all honoured).
testutil::SpawnedRun RunGame(const std::string& game, const std::string& log, const char* first = nullptr,
                             int linger_ms = 0) {
  std::vector<std::string> argv = {testutil::BuildDir() + "/runner"};
  if (first) argv.push_back(first);
  argv.push_back("-game");
  argv.push_back(game);
  return testutil::RunUntilText(argv, log, {}, "Entering main loop.\n", linger_ms);
}

TEST(RunnerEndToEnd, StartsRunsAndEndsOnSigterm) {
  testutil::TempDir dir;
  std::string game = dir.File("game.win"), log = dir.File("out.txt");
  WriteGame(game);
  // The extra 200 ms let some frames run before the signal; at speed 60 that is time for about
  // twelve.
  const testutil::SpawnedRun run = RunGame(game, log, nullptr, 200);
  const std::string& out = run.out;
  // Checked from the outside in: the exit code means something only once the process has started,
  // reached its loop and ended.
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.reached) << out;
  ASSERT_TRUE(run.exited) << out;
  EXPECT_EQ(run.code, 0) << out;
  const char* order[] = {"Get Resolution\n", "Fini\n", "Create Window\n", "Init Graphics\n", "GR_D3D_Init()\n",
                         "IO Init\n", "Process Messages\n", "Start Frame\n", "Part Create Textures\n",
                         "Debug Init Remote Interface\n", "VM Init\n", "Create Score Form\n",
                         "Create Load Form\n", "Create Error Form\n", "Do The Work\n", "LoadGameData()\n",
                         "PrepareGame()\n", "Run_Start\n", "StartGame()\n", "StartGame() - DONE\n",
                         "Entering main loop.\n", "Close requested\n"};
  // Each search starts where the last line was found, so other output may stand between the
  // entries but none may come early. Entries match as substrings: "Fini\n" is also met by the end
  // of the long line checked below, while the line break in "StartGame()\n" keeps it from matching
  // "StartGame() - DONE\n".
  size_t at = 0;
  for (const char* line : order) {
    size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
    at = found;
  }
  EXPECT_EQ(out.find("Start Server\n"), std::string::npos);
  EXPECT_NE(out.find("HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS.."
                     "Sound..DPlay..Physics..Gamepad..Buffers..Networking..Shaders..Jexo..Fini\n"),
            std::string::npos);
}

// The server starts only when the whole debug byte is 0 and "-debug" asked for
// it: bit 0 clear alone (debug_mode) is not enough, nor is the byte without -debug.
TEST(RunnerEndToEnd, DebuggerLinkNeedsTheWholeByteClearAndDebugOption) {
  // Only byte 0 together with the option starts the server. 2, 0x80 and 0xFE all have bit 0 clear
  // and still must not, which tells a test of the whole byte from a test of that bit.
  struct Case {
    int byte;
    bool debug_option;
    bool starts;
  } cases[] = {{0, true, true}, {0, false, false}, {1, true, false}, {2, true, false}, {0x80, true, false},
               {0xFE, true, false}};
  for (const Case& c : cases) {
    testutil::TempDir dir;
    std::string game = dir.File("game.win"), log = dir.File("out.txt");
    std::string json = kGame;
    // 16 is the length of the text being replaced, value included; the number is written in
    // decimal, so 0xFE becomes 254.
    json.replace(json.find("\"debug_flags\": 1"), 16, "\"debug_flags\": " + std::to_string(c.byte));
    WriteGame(game, json);
    std::string where = "byte " + std::to_string(c.byte) + (c.debug_option ? " with -debug" : " without -debug");
    const testutil::SpawnedRun run = RunGame(game, log, c.debug_option ? "-debug" : nullptr);
    const std::string& out = run.out;
    ASSERT_TRUE(run.reached) << where << "\n" << out;
    // When the server starts, its line has to fall after the VM's and before the first form's.
    size_t vm = out.find("VM Init\n"), server = out.find("Start Server\n"), forms = out.find("Create Score Form\n");
    if (!c.starts) {
      EXPECT_EQ(server, std::string::npos) << where << "\n" << out;
      continue;
    }
    ASSERT_NE(server, std::string::npos) << where << "\n" << out;
    EXPECT_LT(vm, server) << where;
    EXPECT_LT(server, forms) << where;
  }
}

// Needs the game file in the build folder, and the first check fails early if it is absent or
// empty. The runner must then name the lack of compiled code as the cause, not call the file
// damaged, and end with 1 without reporting frame rates.
TEST(RunnerEndToEnd, GameDataWithoutItsCompiledCodeSaysSo) {
  std::string data = testutil::BuildDir() + "/game/tindral.win";
  ASSERT_FALSE(testutil::ReadFile(data).empty()) << data;
  int status = -1;
  std::string out = testutil::RunCommand(testutil::ShellQuote(testutil::BuildDir() + "/runner") + " -game " +
                                             testutil::ShellQuote(data) + " 2>&1",
                                         &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("needs the game's compiled code"), std::string::npos) << out;
  EXPECT_EQ(out.find("is damaged"), std::string::npos) << out;
  EXPECT_EQ(out.find("minFPS"), std::string::npos) << out;
}

// One file has the wrong leading tag; the other has the right one but a size word of 16, low byte
// first, with nothing after its 8 bytes. That string is given its length of 8 explicitly, since a
// plain literal would end at the first zero, after 5 bytes.
TEST(RunnerEndToEnd, CorruptContainerExitsWithOne) {
  testutil::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"not a FORM", "XXXXXXXX"}, {"size word wrong", std::string("FORM\x10\0\0\0", 8)}};
  for (const Case& c : cases) {
    std::string game = dir.File("bad.win");
    testutil::WriteFile(game, c.bytes);
    int status = -1;
    std::string out = testutil::RunCommand(testutil::ShellQuote(testutil::BuildDir() + "/runner") + " -game " +
                                               testutil::ShellQuote(game) + " 2>&1",
                                           &status);
    EXPECT_EQ(status, 1) << c.name << ": " << out;
    EXPECT_NE(out.find("Failed to load the game\n"), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(out.find("Entering main loop."), std::string::npos) << c.name;
    // No frame ran, so there are no frame rates to report.
    EXPECT_EQ(out.find("minFPS"), std::string::npos) << c.name << ": " << out;
  }
}

}  // namespace
