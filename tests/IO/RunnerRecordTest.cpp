// The runner executable records one frame of input per frame with "-record"
// and plays the file back with "-playback", frame for frame, to its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IO/IORecord.h"
#include "TestUtil.h"
#include "libcontainer/ContainerWriter.h"

namespace {

const char* kGame = R"({
  "GEN8": {"debug_flags": 1, "room_order": [0], "window_width": 320, "window_height": 240},
  "OBJT": [{"name": "objIdle"}],
  "ROOM": [{"name": "roomOnly", "speed": 60, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
  "CODE": null, "VARI": null, "FUNC": null
})";

// Runs the runner with the option and file until `wait_for` shows on its log
// (after the main loop started), then closes it; returns its log.
std::string RunRunner(const std::string& game, const char* option, const std::string& file, const std::string& log,
                const char* wait_for) {
  const pid_t pid = testutil::Spawn({testutil::BuildDir() + "/runner", option, file, "-game", game}, log);
  EXPECT_GT(pid, 0);
  EXPECT_TRUE(testutil::WaitForText(log, "Entering main loop.\n")) << testutil::ReadFile(log);
  if (wait_for) EXPECT_TRUE(testutil::WaitForText(log, wait_for)) << testutil::ReadFile(log);
  else std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGTERM);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testutil::ReadFile(log);
  return testutil::ReadFile(log);
}

TEST(RunnerRecord, ARecordedRunPlaysBackEveryFrame) {
  testutil::TempDir dir;
  const std::string game = dir.File("game.win"), record = dir.File("run.rec");
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(container::Container_WriteFromText(kGame, ".", bytes, error)) << error;
  testutil::WriteFile(game, std::string(bytes.begin(), bytes.end()));

  RunRunner(game, "-record", record, dir.File("record.txt"), nullptr);
  const size_t size = testutil::ReadFile(record).size();
  ASSERT_GT(size, 0u);
  EXPECT_EQ(size % kIORecordFrameBytes, 0u);
  const size_t frames = size / kIORecordFrameBytes;

  const std::string out = RunRunner(game, "-playback", record, dir.File("playback.txt"), "Playback ended after");
  EXPECT_NE(out.find("Playback ended after " + std::to_string(frames) + " record frames\n"), std::string::npos)
      << out;
  EXPECT_EQ(testutil::ReadFile(record).size(), size) << "playing back writes nothing";
}

}  // namespace
