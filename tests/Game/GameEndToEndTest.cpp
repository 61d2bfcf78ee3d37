// The game executable end to end, headless: it starts from its embedded
// container, reaches the main loop, and SIGTERM ends it as a window close with
// exit code 0.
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
  pid_t pid = testutil::Spawn({testutil::BuildDir() + "/tindral"}, log,
                              {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + dir.path(),
                               "XDG_CONFIG_HOME=" + dir.path()});
  ASSERT_GT(pid, 0);
  const bool looping = testutil::WaitForText(log, "Entering main loop.\n");
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string out = testutil::ReadFile(log);
  ASSERT_TRUE(looping) << out;
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("Close requested\n", out.find("Entering main loop.\n")), std::string::npos) << out;
  EXPECT_EQ(out.find("Failed to load the game"), std::string::npos) << out;
}

}  // namespace
