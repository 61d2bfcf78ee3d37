// The entry of every test program. Each test starts from a fresh process state:
// Runner_ResetProcessState runs before its fixture is made, whatever the order,
// and once more at the end, as the runner's shut-down would free what the last
// test left (the leak checker runs after the tables' own destructors).
// A failed shuffled run names the seed that gives its order again.
#include <gtest/gtest.h>

#include <cstdio>

#include "Runner/ProcessState.h"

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
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
  return RUN_ALL_TESTS();
}
