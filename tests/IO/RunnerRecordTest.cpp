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
// (or, with none, a moment after the main loop started), then closes it;
// returns its log.
std::string RunRunner(const std::string& game, const char* option, const std::string& file, const std::string& log,
                const char* wait_for) {
  const testutil::SpawnedRun run =
      testutil::RunUntilText({testutil::BuildDir() + "/runner", option, file, "-game", game}, log, {},
                             wait_for ? wait_for : "Entering main loop.\n", wait_for ? 0 : 300);
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.reached) << run.out;
  EXPECT_TRUE(run.exited && run.code == 0) << run.out;
  return run.out;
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
