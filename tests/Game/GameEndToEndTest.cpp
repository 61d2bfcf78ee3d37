// The game executable end to end, headless: it starts from its embedded
// container, reaches the main loop, and SIGTERM ends it as a window close with
// exit code 0; its start-up writes the settings file into the save area.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "TestUtil.h"

namespace {

TEST(GameEndToEnd, ReachesTheMainLoopAndEndsOnSigterm) {
  testutil::TempDir dir;
  const std::string log = dir.File("out.txt");
  // Saves and settings go to the temporary folder, never to the user's.
  const testutil::SpawnedRun run =
      testutil::RunUntilText({testutil::BuildDir() + "/tindral"}, log,
                             {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + dir.path(),
                              "XDG_CONFIG_HOME=" + dir.path()},
                             "Entering main loop.\n");
  const std::string& out = run.out;
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.reached) << out;
  ASSERT_TRUE(run.exited) << out;
  EXPECT_EQ(run.code, 0) << out;
  EXPECT_NE(out.find("Close requested\n", out.find("Entering main loop.\n")), std::string::npos) << out;
  EXPECT_EQ(out.find("Failed to load the game"), std::string::npos) << out;
  // The start-up object offered the tutorial and wrote the settings file.
  EXPECT_EQ(testutil::ReadFile(dir.File("Tindral/score.ini")), "[cutscenes]\r\ntutorial=1.000000\r\n");
}

}  // namespace
