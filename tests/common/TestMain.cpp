// The entry of every test program. Each test starts from a fresh process state:
// Runner_ResetProcessState runs before its fixture is made, whatever the order,
// and once more at the end, as the runner's shut-down would free what the last
// test left (the leak checker runs after the tables' own destructors).
// A failed shuffled run names the seed that gives its order again. Whatever
// the runner would keep in the user's cache folder (and any program a test
// starts) goes to a folder of this program's own, removed at its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Runner/ProcessState.h"
#include "Runner/Wiring.h"

namespace {

class FreshProcessState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { Runner_ResetProcessState(); }

  void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
    Runner_ResetProcessState();
    if (unit.Failed() && GTEST_FLAG_GET(shuffle))
      std::printf("This order again: --gtest_shuffle --gtest_random_seed=%d\n", unit.random_seed());
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string cache = (std::filesystem::temp_directory_path() / "tindral-test-cache-XXXXXX").string();
  if (!mkdtemp(cache.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  // The GL driver's own cache of compiled shaders stays where it was.
  if (!std::getenv("MESA_SHADER_CACHE_DIR")) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/')
      setenv("MESA_SHADER_CACHE_DIR", (std::string(xdg) + "/mesa_shader_cache").c_str(), 1);
    else if (home && home[0] == '/')
      setenv("MESA_SHADER_CACHE_DIR", (std::string(home) + "/.cache/mesa_shader_cache").c_str(), 1);
  }
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  // As the runner's entry does: a report made at any time reaches the dialogs.
  Wiring_InstallErrorHost();
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(cache, ignored);
  return result;
}
