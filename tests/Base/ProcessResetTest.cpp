/*
 * Registers small reset functions that each append a word to one shared log, then reads the log to
 * learn which ran and in what order. Registration happens at file scope, and the test clears the
 * log before each run.
 */
#include "Base/ProcessReset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& ResetLog() {
  static std::vector<std::string> log;
  return log;
}
void ResetLate() { ResetLog().push_back("late"); }
void ResetEarly() { ResetLog().push_back("early"); }
void ResetPlatformLast() { ResetLog().push_back("platform"); }

// Rank 20 is registered ahead of rank 10, so an "early", "late" log shows sorting by rank, not by
// registration order.
TDL_PROCESS_RESET(Code, 20, ResetLate);
TDL_PROCESS_RESET(Code, 10, ResetEarly);
TDL_PROCESS_RESET(Platform, 0, ResetPlatformLast);
// A second registration of one function runs it once.
TDL_PROCESS_RESET(Graphics, 5, ResetLate);

TEST(ProcessReset, RunsByStageThenRankAndIgnoresASecondRegistration) {
  ResetLog().clear();
  ProcessReset_RunStage(ResetStage::Code);
  EXPECT_EQ(ResetLog(), (std::vector<std::string>{"early", "late"}));

  ResetLog().clear();
  ProcessReset_RunAll();
  EXPECT_EQ(ResetLog(), (std::vector<std::string>{"early", "late", "platform"}));

  const std::vector<std::string> names = ProcessReset_Names();
  // Names are looked up singly, so other entries in the list do not matter.
  const auto early = std::find(names.begin(), names.end(), "Code/10/ResetEarly");
  const auto late = std::find(names.begin(), names.end(), "Code/20/ResetLate");
  ASSERT_NE(early, names.end());
  ASSERT_NE(late, names.end());
  EXPECT_LT(early, late);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Graphics/5/ResetLate"), 0);
}

}  // namespace
