// The game executable with and without an audio device: without one it says
// so once and runs silent; with one (OpenAL Soft's null driver) it does not.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "TestUtil.h"

namespace {

// Starts the built executable once per case with offscreen video, waits until its output shows
// that the main loop was reached, then checks its exit code and counts the no-device line.
// ALSOFT_DRIVERS decides whether OpenAL Soft can open a device.
TEST(GameSoundEndToEnd, RunsWithOrWithoutADevice) {
  struct Case {
    const char* drivers;
    const char* option;
    int lines;
  };
  // The last two cases share a driver that does not exist, so only -noaudio can bring the count
  // from 1 down to 0.
  const Case cases[] = {{"ALSOFT_DRIVERS=null", nullptr, 0},
                        {"ALSOFT_DRIVERS=no-such-driver", nullptr, 1},
                        {"ALSOFT_DRIVERS=no-such-driver", "-noaudio", 0}};
  const std::string line = "No audio device could be opened: running without sound\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.drivers) + (c.option ? " " + std::string(c.option) : ""));
    // A new data and configuration folder for each case, so nothing saved by one run reaches the
    // next.
    testutil::TempDir dir;
    const std::string log = dir.File("out.txt");
    std::vector<std::string> argv = {testutil::BuildDir() + "/tindral"};
    if (c.option) argv.push_back(c.option);
    const testutil::SpawnedRun run =
        testutil::RunUntilText(argv, log,
                               {"SDL_VIDEODRIVER=offscreen", c.drivers, "XDG_DATA_HOME=" + dir.path(),
                                "XDG_CONFIG_HOME=" + dir.path()},
                               "Entering main loop.\n");
    const std::string& out = run.out;
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.reached) << out;
    // The exit code means something only once the process has ended.
    ASSERT_TRUE(run.exited) << out;
    EXPECT_EQ(run.code, 0) << out;
    int n = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
    EXPECT_EQ(n, c.lines) << out;
    EXPECT_EQ(out.find("OpenAL error"), std::string::npos) << out;
  }
}

}  // namespace
