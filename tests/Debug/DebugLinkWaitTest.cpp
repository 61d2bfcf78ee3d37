// The wait of a game stopped by the debugger link: it ends when the link
// resumes or breaks again, and also when the run ends under it (the window
// closed, SIGTERM), so that the game can end as usual.
#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

#include "Base/Messages.h"
#include "Code/VMDebug.h"
#include "Debug/DebugLink.h"
#include "Host/Null/NullWindow.h"
#include "Run/RunValues.h"
#include "Runner/MessagePump.h"
#include "Runner/StartUp.h"

namespace {

class DebugLinkWait : public ::testing::Test {
 protected:
  void SetUp() override {
    Run_Flags().running = 1;
    alarm(120);  // a wait that never ends fails the program instead of hanging it
  }
  void TearDown() override {
    alarm(0);
    MessagePump_Install();
    VM_SetBreakRequest(false);
    NullWindow_Instance().Clear();
    Run_Flags().running = 0;
    Run_Flags().paused = 0;
  }
};

TEST_F(DebugLinkWait, AQuitEndsTheWaitAtABreak) {
  PostQuit();
  EXPECT_EQ(Debug_WaitWhilePaused(), 0);
  EXPECT_EQ(Run_Flags().running, 0);
}

TEST_F(DebugLinkWait, ASigtermEndsTheWaitAtABreak) {
  StartUp_InstallSignalHandlers();
  std::raise(SIGTERM);
  EXPECT_EQ(Debug_WaitWhilePaused(), 0);
  EXPECT_EQ(Run_Flags().running, 0);
  StartUp_Reset();
}

TEST_F(DebugLinkWait, ABreakRequestEndsItWithOne) {
  // A message that asks for a break while the game waits (the link's command 5).
  Messages_InstallPump({[] { VM_SetBreakRequest(true); }, nullptr, nullptr});
  EXPECT_EQ(Debug_WaitWhilePaused(), 1);
  EXPECT_EQ(Run_Flags().paused, 1);
  EXPECT_EQ(Run_Flags().running, 1);
}

}  // namespace
