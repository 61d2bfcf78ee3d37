// The entry of every test program. Each test starts from a fresh process state:
// Runner_ResetProcessState runs before its fixture is made, whatever the order,
// and once more at the end, as the runner's shut-down would free what the last
// test left (the leak checker runs after the tables' own destructors).
// A failed shuffled run names the seed that gives its order again. Whatever
// the runner would keep in the user's folders (and any program a test starts)
// goes to a home of this program's own, removed at its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Runner/ProcessState.h"
#include "Runner/Wiring.h"
#include "TestUtil.h"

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
  // A death test's child runs this program again with its parent's
  // environment: it takes the parent's folder, which the parent removes, since
  // a child that dies never reaches the removal below.
  const char* inherited = std::getenv("TINDRAL_TEST_ROOT");
  const bool owner = inherited == nullptr || *inherited == '\0';
  std::string root = owner ? (std::filesystem::temp_directory_path() / "tindral-test-home-XXXXXX").string()
                           : std::string(inherited);
  if (owner && !mkdtemp(root.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("TINDRAL_TEST_ROOT", root.c_str(), 1);
  // A home of this program's own: nothing a test or a program it starts keeps
  // or reads depends on the machine's home, which may not even have a cache
  // folder yet (the GL driver then complains on standard error).
  const std::string home = root + "/home";
  const std::string cache = home + "/.cache";
  std::error_code made;
  std::filesystem::create_directories(cache, made);
  // The driver's compiled shaders are kept in the build between runs: compiling
  // them afresh in every program would cost seconds.
  const std::string mesa = testutil::BuildDir() + "/test-cache/mesa_shader_cache";
  std::filesystem::create_directories(mesa, made);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("MESA_SHADER_CACHE_DIR", mesa.c_str(), 1);
  // As the runner's entry does: a report made at any time reaches the dialogs,
  // and the window's messages and input reach the pump and the input state.
  Wiring_InstallProcess();
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  if (owner) std::filesystem::remove_all(root, ignored);
  return result;
}
