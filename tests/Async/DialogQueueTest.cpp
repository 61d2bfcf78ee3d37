/*
 * Drives the queue of asynchronous dialogs directly, without the built-ins. A request gets its id
 * when it is made, but only the oldest one is on screen; its answer is picked up by Dialog_Poll,
 * and the next dialog appears when CompleteFinished has run the event of the first. Scripted,
 * headless and capturing backends take turns to show order, answer values and text limits. Because
 * the backend is replaced by pointer, each test sets its own before it makes a request.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Async/AsyncRequest.h"
#include "Async/Dialogs.h"
#include "AsyncTestUtil.h"
#include "Host/Dialog.h"
#include "Host/Null/NullDialog.h"
#include "Host/Null/ScriptedDialog.h"

using asynctest::Completed;
using asynctest::CompleteFinished;

namespace {

// One asynchronous phase: the poll, then every finished request in turn.
std::vector<Completed> Phase() {
  // Polling first gives an answer that has arrived to its request, so that the same phase can
  // complete it.
  Dialog_Poll();
  return CompleteFinished();
}

class DialogQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { Dialog_SetBackend(&scripted_); }
  ScriptedDialogBackend scripted_;
};

TEST_F(DialogQueueTest, HeadlessMessagesGiveTheirEventsInOrder) {
  // A temporary file lets the test read back what the headless backend printed.
  std::FILE* log = std::tmpfile();
  NullDialogBackend headless(log);
  Dialog_SetBackend(&headless);
  const int32_t a = Message_Async("cap", "one");
  const int32_t b = Message_Async("cap", "two");
  const int32_t c = Message_Async("cap", "three");
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  std::vector<Completed> done = Phase();
  ASSERT_EQ(done.size(), 3u);
  // The headless backend needs no player, so a single phase empties the queue, with ids a, a + 1
  // and a + 2 in the order of the calls.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(done[i].event, 63);
    EXPECT_EQ(done[i].map["id"].real, a + i);
    EXPECT_EQ(done[i].map["status"].real, 1);
    EXPECT_EQ(done[i].map.size(), 2u);
  }
  EXPECT_EQ(Dialog_QueueLength(), 0);
  EXPECT_EQ(AsyncRequest_Count(), 0);
  std::rewind(log);
  char text[512] = {0};
  // Reading at most 511 bytes leaves the last zero of the buffer in place to end the string.
  EXPECT_GT(std::fread(text, 1, sizeof text - 1, log), 0u);
  std::string logged(text);
  EXPECT_LT(logged.find("one"), logged.find("two"));
  EXPECT_LT(logged.find("two"), logged.find("three"));
  std::fclose(log);
}

TEST_F(DialogQueueTest, OnlyTheOldestIsShownUntilItsEventRan) {
  scripted_.HoldAsync(true);
  const int32_t a = Message_Async("cap", "first");
  const int32_t b = Question_Async("cap", "second?");
  EXPECT_EQ(scripted_.Records().size(), 1u);
  // Nobody has answered yet, so the phase has no event to give.
  EXPECT_TRUE(Phase().empty());

  DialogAnswer ok;
  ok.ok = true;
  ASSERT_TRUE(scripted_.AnswerHeld(ok));
  std::vector<Completed> done = Phase();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map["id"].real, a);
  // The second shows once the first's event ran.
  ASSERT_EQ(scripted_.Records().size(), 2u);
  EXPECT_EQ(scripted_.Records()[1].text, "second?");

  // A default answer has ok unset and counts as a cancel.
  DialogAnswer no;
  ASSERT_TRUE(scripted_.AnswerHeld(no));
  done = Phase();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map["id"].real, b);
  EXPECT_EQ(done[0].map["result"].text, "");
  EXPECT_EQ(done[0].map["value"].real, 0);
  EXPECT_EQ(done[0].map["status"].real, 0);
}

TEST_F(DialogQueueTest, AnsweredDialogIsNotShownAgainBeforeItsEvent) {
  scripted_.HoldAsync(true);
  const int32_t a = Message_Async("cap", "first");
  DialogAnswer ok;
  ok.ok = true;
  ASSERT_TRUE(scripted_.AnswerHeld(ok));
  // Only polls: the first request now has its answer, but its event has not run. A message made in
  // this gap must neither show itself nor bring the first dialog up again, so the record count
  // stays at 1.
  Dialog_Poll();
  const int32_t b = Message_Async("cap", "second");
  EXPECT_EQ(scripted_.Records().size(), 1u);
  std::vector<Completed> done = CompleteFinished();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map["id"].real, a);
  // Completing the first event is what put the second dialog on screen.
  ASSERT_EQ(scripted_.Records().size(), 2u);
  EXPECT_EQ(scripted_.Records()[1].text, "second");
  ASSERT_TRUE(scripted_.AnswerHeld(ok));
  done = Phase();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map["id"].real, b);
}

TEST_F(DialogQueueTest, TextInputAnswers) {
  struct Case {
    bool ok;
    const char* typed;
    const char* result;
    double value;
    double status;
  };
  // The value is the typed text read as a number, 0 for "abc". A cancel drops the typed text, so
  // "ignored" comes back as an empty result with status 0.
  const Case cases[] = {
      {true, "12.5", "12.5", 12.5, 1},
      {true, "abc", "abc", 0, 1},
      {false, "ignored", "", 0, 0},
  };
  scripted_.HoldAsync(true);
  for (const Case& c : cases) {
    const int32_t id = InputQuery_Async("cap", "prompt", "def");
    DialogAnswer a;
    a.ok = c.ok;
    a.text = c.typed;
    ASSERT_TRUE(scripted_.AnswerHeld(a));
    std::vector<Completed> done = Phase();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].map["id"].real, id);
    EXPECT_EQ(done[0].map["result"].text, c.result);
    EXPECT_EQ(done[0].map["value"].real, c.value);
    EXPECT_EQ(done[0].map["status"].real, c.status);
  }
}

TEST_F(DialogQueueTest, LoginStatusIsUserLengthPlusOneAfterOk) {
  scripted_.HoldAsync(true);
  struct Case {
    bool ok;
    const char* user;
    const char* password;
    double status;
  };
  // An empty user name still reports OK.
  const Case cases[] = {{true, "bob", "pwd", 4}, {true, "", "pwd", 1}, {false, "bob", "pwd", 0}};
  for (const Case& c : cases) {
    Login_Async("x", "y");
    DialogAnswer a;
    a.ok = c.ok;
    a.text = c.user;
    a.password = c.password;
    ASSERT_TRUE(scripted_.AnswerHeld(a));
    std::vector<Completed> done = Phase();
    ASSERT_EQ(done.size(), 1u);
    // For "bob" the status is 3 + 1 = 4 and for an empty name 0 + 1 = 1. The added one keeps an
    // accepted empty name apart from a cancel, which gives 0.
    EXPECT_EQ(done[0].map["status"].real, c.status);
    EXPECT_EQ(done[0].map["username"].text, c.ok ? c.user : "");
    EXPECT_EQ(done[0].map["password"].text, c.ok ? c.password : "");
  }
}

TEST_F(DialogQueueTest, HeadlessLoginWithEmptyUserName) {
  std::FILE* log = std::tmpfile();
  NullDialogBackend headless(log);
  Dialog_SetBackend(&headless);
  Login_Async("", "hunter2");
  // The headless backend accepts the offered defaults, so the password comes back in the event
  // while the log must stay free of it.
  std::vector<Completed> done = Phase();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map["status"].real, 1);
  EXPECT_EQ(done[0].map["username"].text, "");
  EXPECT_EQ(done[0].map["password"].text, "hunter2");
  std::rewind(log);
  char text[512] = {0};
  EXPECT_GT(std::fread(text, 1, sizeof text - 1, log), 0u);
  EXPECT_EQ(std::string(text).find("hunter2"), std::string::npos) << "the password is never logged";
  std::fclose(log);
}

TEST_F(DialogQueueTest, ModalAnswerNeverReachesTheQueuedRequest) {
  scripted_.HoldAsync(true);
  InputQuery_Async("cap", "async", "");
  // Queued while the asynchronous dialog is still open, so a mix-up would hand this text to the
  // wrong request.
  scripted_.QueueText("modal answer");
  std::string out;
  EXPECT_TRUE(InputQuery_Modal("cap", "modal", "", &out));
  EXPECT_EQ(out, "modal answer");
  EXPECT_TRUE(Phase().empty());
  // The held request is still waiting for its own answer.
  EXPECT_EQ(Dialog_QueueLength(), 1);
}

TEST(DialogText, CutKeepsWholeUtf8Sequences) {
  struct Case {
    std::string text;
    size_t max;
    std::string cut;
  };
  // The limit counts bytes, and a sequence that would be split is dropped whole. The third byte of
  // "ab\xC3\xA9" starts a two-byte character, so a limit of 3 leaves "ab" and a limit of 4 keeps
  // everything. Two three-byte characters under a limit of 5 leave one.
  const Case cases[] = {
      {"abc", 8, "abc"},
      {"ab\xC3\xA9", 3, "ab"},
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
      {std::string(9000, 'x'), kDialogTextMax, std::string(kDialogTextMax, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(Dialog_CutText(c.text, c.max), c.cut);
}

TEST_F(DialogQueueTest, LongDefaultIsCutTo8194Bytes) {
  scripted_.HoldAsync(false);
  std::string seen;
  // Records the default text it is offered and accepts it unchanged, so the test sees the text as
  // the backend gets it.
  class Capture : public NullDialogBackend {
   public:
    explicit Capture(std::string* seen) : seen_(seen) {}
    bool TextInput(const std::string&, const std::string&, const std::string& initial, std::string* out) override {
      *seen_ = initial;
      *out = initial;
      return true;
    }
    std::string* seen_;
  } capture(&seen);
  Dialog_SetBackend(&capture);
  InputQuery_Async("cap", "p", std::string(9000, 'd'));
  // Checked before any poll: with an empty queue the dialog opens within InputQuery_Async itself.
  EXPECT_EQ(seen.size(), kDialogTextMax);
  std::vector<Completed> done = Phase();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].map["result"].text.size(), kDialogTextMax);
}

}  // namespace
