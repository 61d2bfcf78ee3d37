/*
 * Checks how ProcessMessages empties the message queue, using the null window, which counts the
 * messages dispatched to it. A message may be taken by the dialog filter; in debug mode the debug
 * window hook and the debugger service see it too, the service before dispatch. A quit message
 * instead clears the running flag and ends the pass. The flags, hooks and services are global, so
 * they have to be put back after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "Host/Null/NullWindow.h"
#include "Host/ToolWindow.h"
#include "Run/RunValues.h"
#include "Runner/CommandLine.h"
#include "Runner/MessagePump.h"
#include "Services/Debugger.h"

namespace {

class Pump : public ::testing::Test {
 protected:
  // Running starts at 1 so that a test can see whether a quit cleared it.
  void SetUp() override {
    NullWindow_Instance().Clear();
    HostWindow_SetBackend(nullptr);
    Run_Flags().running = 1;
    Runner_ResetFlags();
  }
  // The filter and hook would otherwise stay installed for later tests.
  void TearDown() override {
    NullWindow_Instance().Clear();
    MessagePump_SetDialogFilter(nullptr);
    MessagePump_SetDebugWindowHook(nullptr);
    Run_Flags().running = 0;
    Runner_ResetFlags();
  }
  static void Post(HostMessageKind kind, int32_t code = 0) {
    HostMessage m;
    m.kind = kind;
    m.code = code;
    HostWindow_Backend().PostMessage(m);
  }
};

TEST_F(Pump, DrainsAllMessages) {
  Post(HostMessageKind::Other);
  Post(HostMessageKind::Other);
  ProcessMessages();
  EXPECT_EQ(NullWindow_Instance().dispatched(), 2);
  EXPECT_EQ(Run_Flags().running, 1);
  HostMessage m;
  EXPECT_FALSE(HostWindow_Backend().PollMessage(&m));
}

// Of the three messages, the first is dispatched, the quit stops the pass, and the one with code 7
// is still there to poll.
TEST_F(Pump, QuitClearsRunStateAndLeavesLaterMessagesQueued) {
  Post(HostMessageKind::Other);
  PostQuit();
  EXPECT_TRUE(Messages_QuitPending());
  Post(HostMessageKind::Other, 7);
  ProcessMessages();
  EXPECT_EQ(Run_Flags().running, 0);
  EXPECT_EQ(NullWindow_Instance().dispatched(), 1);
  EXPECT_FALSE(Messages_QuitPending());
  HostMessage m;
  ASSERT_TRUE(HostWindow_Backend().PollMessage(&m));
  EXPECT_EQ(m.code, 7);
}

TEST_F(Pump, DialogTakesItsMessagesFirst) {
  // A message for which the filter returns true goes no further, so of the three only code 2 is
  // dispatched.
  MessagePump_SetDialogFilter([](const HostMessage& m) { return m.code == 1 || m.kind == HostMessageKind::Quit; });
  Post(HostMessageKind::Other, 1);
  Post(HostMessageKind::Other, 2);
  PostQuit();  // taken by the dialog: the run goes on
  ProcessMessages();
  EXPECT_EQ(NullWindow_Instance().dispatched(), 1);
  EXPECT_EQ(Run_Flags().running, 1);
}

int g_hookCalls = 0;

TEST_F(Pump, DebugWindowHookOnlyInDebugMode) {
  g_hookCalls = 0;
  MessagePump_SetDebugWindowHook([](const HostMessage&) { ++g_hookCalls; });
  Post(HostMessageKind::Other);
  ProcessMessages();
  EXPECT_EQ(g_hookCalls, 0);
  Runner_Flags().debug_mode = 1;
  Post(HostMessageKind::Other);
  ProcessMessages();
  EXPECT_EQ(g_hookCalls, 1);
  // Both messages were dispatched: the hook watches a message without taking it.
  EXPECT_EQ(NullWindow_Instance().dispatched(), 2);
}

// Written by both the debugger and the tool window procedure, so one string shows their relative
// order.
std::string g_order;

// The debugger service sees each message before its window's procedure.
class SeeingDebugger : public NullDebuggerService {
 public:
  void HandleMessage(const HostMessage& m) override { g_order += "hook" + std::to_string(m.window) + " "; }
};

TEST_F(Pump, TheDebuggerServiceSeesEveryMessageBeforeDispatchInDebugMode) {
  SeeingDebugger debugger;
  Services_SetDebugger(&debugger);
  HostToolWindow_SetProcedure([](uint32_t window, const WindowEvent&) { g_order += "tool" + std::to_string(window) + " "; });
  g_order.clear();
  HostMessage m;
  m.window = 5;
  HostWindow_Backend().PostMessage(m);
  ProcessMessages();
  // Outside debug mode only the procedure runs. The string is not cleared afterwards, so the next
  // expectation begins with this entry.
  EXPECT_EQ(g_order, "tool5 ");
  Runner_Flags().debug_mode = 1;
  HostWindow_Backend().PostMessage(m);
  m.window = 0;  // the game's window: no tool procedure
  HostWindow_Backend().PostMessage(m);
  ProcessMessages();
  EXPECT_EQ(g_order, "tool5 hook5 tool5 hook0 ");
  // The debugger is a local object and must be uninstalled before it is destroyed; TearDown does
  // not do this.
  Services_SetDebugger(nullptr);
  HostToolWindow_SetProcedure(nullptr);
}

}  // namespace
