/*
 * Checks that an asynchronous request stays pending until its dialog is answered and is then
 * completed by the next Event_AsyncPhase. Two queued messages are answered one at a time, so the
 * request count goes from 2 to 1 to 0.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Async/AsyncRequest.h"
#include "Async/Dialogs.h"
#include "Host/Dialog.h"
#include "Host/Null/NullDialog.h"
#include "Host/Null/ScriptedDialog.h"
#include "Object/Event.h"
#include "Support/DataStructures.h"
#include "Runner/PlatformService.h"

namespace {

// The frame's asynchronous phase through the runner's platform service: the
// dialog's answer is polled, completed, its map made and destroyed again.
TEST(AsyncPhase, CompletesAndForgetsFinishedRequests) {
  Runner_InstallPlatformService();
  ScriptedDialogBackend dialogs;
  dialogs.HoldAsync(true);
  Dialog_SetBackend(&dialogs);
  Message_Async("c", "one");
  Message_Async("c", "two");
  // No answer has been given yet, so this phase must leave both requests in place.
  Event_AsyncPhase();
  EXPECT_EQ(AsyncRequest_Count(), 2);

  DialogAnswer ok;
  ok.ok = true;
  ASSERT_TRUE(dialogs.AnswerHeld(ok));
  Event_AsyncPhase();
  EXPECT_EQ(AsyncRequest_Count(), 1);
  // Outside the event no result map may remain current.
  EXPECT_EQ(Event_AsyncLoad(), -1);
  EXPECT_FALSE(DS_Maps().Exists(0)) << "the result map outlived its event";
  EXPECT_EQ(dialogs.OpenHeld(), 1u) << "the second dialog shows after the first's event";

  ASSERT_TRUE(dialogs.AnswerHeld(ok));
  Event_AsyncPhase();
  EXPECT_EQ(AsyncRequest_Count(), 0);
  EXPECT_EQ(Dialog_QueueLength(), 0);
}

}  // namespace
