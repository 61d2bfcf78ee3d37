/*
 * Checks the error dialog in two steps: the layout of a message into display text, and the loop
 * that shows this text until a button closes it. ErrorDialog_Show returns true for Abort and false
 * for Ignore, while Copy and Clear lead to another round. The fixture captures the console and
 * installs a scripted backend that plays back queued buttons and records what it was asked to
 * show, so buttons must be queued before the call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Host/Dialog.h"
#include "Host/Null/NullDialog.h"
#include "Host/Null/ScriptedDialog.h"

namespace {

// Every laid out text starts with this: 2 + 43 + 2 = 47 characters, present even for a null
// message.
const std::string kHead = "\r\n" + std::string(43, '_') + "\r\n";

struct LayoutCase {
  const char* name;
  std::string message;
  std::string body;
};

// A break character takes the break character right after it into the same break, whichever two
// they are. So two line feeds give one break, and three give a pair plus a single one, which is
// two breaks with an empty line between them.
TEST(ErrorDialogLayout, LineBreaksTabsAndText) {
  const LayoutCase cases[] = {
      {"plain", "abc", "abc"},
      {"empty", "", ""},
      {"CR LF is one break", "one\r\ntwo", "one\r\ntwo"},
      {"LF CR is one break", "one\n\rtwo", "one\r\ntwo"},
      {"lone LF", "one\ntwo", "one\r\ntwo"},
      {"lone CR", "one\rtwo", "one\r\ntwo"},
      {"two LFs make one break", "one\n\ntwo", "one\r\ntwo"},
      {"three LFs keep one empty line", "one\n\n\ntwo", "one\r\n\r\ntwo"},
      {"CR LF CR LF keeps one empty line", "a\r\n\r\nb", "a\r\n\r\nb"},
      {"tab is seven blanks", "a\tb", "a       b"},
      {"trailing break", "end\n", "end\r\n"},
      {"leading break", "\nstart", "\r\nstart"},
      {"report lines", "ERROR in\naction number 1\n", "ERROR in\r\naction number 1\r\n"},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_EQ(ErrorDialog_Layout(c.message.c_str()), kHead + c.body) << c.name;
  }
  EXPECT_EQ(ErrorDialog_Layout(nullptr), kHead);
}

TEST(ErrorDialogLayout, WorkingAreaCutsLongExpansions) {
  // Tabs grow seven-fold; the area is twice the message plus 256, terminator included.
  const std::string tabs(200, '\t');
  const std::string laid = ErrorDialog_Layout(tabs.c_str());
  // 200 tabs would need 1400 blanks after the 47 characters of the head, but the area holds 656
  // with the terminator. The text therefore stops at 655, and the 608 blanks that remain end in
  // the middle of a tab.
  EXPECT_EQ(laid.size(), 200u * 2 + 256 - 1);
  EXPECT_EQ(laid.substr(0, kHead.size()), kHead);
  EXPECT_EQ(laid.find_first_not_of(' ', kHead.size()), std::string::npos);
}

class ErrorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    Dialog_SetBackend(&dialogs_);
  }
  // The console and the dialog hold plain pointers to members of this fixture, so they must let go
  // before it is destroyed.
  void TearDown() override {
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
    Dialog_SetBackend(nullptr);
    Dialog_SetClipboard(nullptr);
  }
  std::string log_;
  ScriptedDialogBackend dialogs_;
};

std::vector<std::string> g_clipboard;
void CopyToClipboard(const std::string& text) { g_clipboard.push_back(text); }

TEST_F(ErrorDialogTest, ShowsTheLaidOutTextAndReturnsTheChoice) {
  dialogs_.QueueErrorButton(ErrorDialogButton::Ignore);
  EXPECT_FALSE(ErrorDialog_Show("line one\r\nline\ttwo", true));
  ASSERT_EQ(dialogs_.Records().size(), 1u);
  EXPECT_EQ(dialogs_.Records()[0].text, kHead + "line one\r\nline       two");
  EXPECT_TRUE(dialogs_.Records()[0].show_ignore);

  dialogs_.QueueErrorButton(ErrorDialogButton::Abort);
  EXPECT_TRUE(ErrorDialog_Show("x", true));
}

TEST_F(ErrorDialogTest, CopyAndClearKeepTheDialogOpen) {
  g_clipboard.clear();
  Dialog_SetClipboard(CopyToClipboard);
  dialogs_.QueueErrorButton(ErrorDialogButton::Copy);
  dialogs_.QueueErrorButton(ErrorDialogButton::Clear);
  dialogs_.QueueErrorButton(ErrorDialogButton::Copy);  // nothing once cleared
  dialogs_.QueueErrorButton(ErrorDialogButton::Ignore);
  EXPECT_FALSE(ErrorDialog_Show("msg", true));
  // Four buttons mean four rounds. The text is still whole after Copy, is a single blank after
  // Clear, and the second Copy adds nothing to the clipboard.
  ASSERT_EQ(dialogs_.Records().size(), 4u);
  EXPECT_EQ(dialogs_.Records()[1].text, kHead + "msg");
  EXPECT_EQ(dialogs_.Records()[2].text, " ");
  const std::vector<std::string> copied = {kHead + "msg"};
  EXPECT_EQ(g_clipboard, copied);
}

// An Ignore that was not offered is not accepted as an answer: the dialog is shown a second time
// and takes the Abort.
TEST_F(ErrorDialogTest, IgnoreCannotBePressedWhenHidden) {
  dialogs_.QueueErrorButton(ErrorDialogButton::Ignore);
  dialogs_.QueueErrorButton(ErrorDialogButton::Abort);
  EXPECT_TRUE(ErrorDialog_Show("fatal", false));
  EXPECT_EQ(dialogs_.Records().size(), 2u);
  EXPECT_FALSE(dialogs_.Records()[0].show_ignore);
}

TEST_F(ErrorDialogTest, HeadlessDefaultsNeverBlock) {
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  NullDialogBackend headless(log);
  Dialog_SetBackend(&headless);
  EXPECT_FALSE(ErrorDialog_Show("may go on", true));
  EXPECT_TRUE(ErrorDialog_Show("must stop", false));
  // The backend is a local that writes to this stream, so it is taken out before the stream is
  // rewound and closed. The rewind is also what allows reading after writing on the same stream.
  Dialog_SetBackend(nullptr);
  std::string text;
  std::rewind(log);
  for (int c = std::fgetc(log); c != EOF; c = std::fgetc(log)) text += static_cast<char>(c);
  std::fclose(log);
  EXPECT_EQ(text, "[dialog] error dialog -> Ignore\n[dialog] error dialog -> Abort\n");
}

// Answers Clear every time, a button that does not close the dialog, so only a limit inside
// ErrorDialog_Show can end the loop.
class CopyForeverBackend : public ScriptedDialogBackend {
 public:
  ErrorDialogButton ErrorDialog(const ErrorDialogData&) override {
    ++presses;
    return ErrorDialogButton::Clear;
  }
  int presses = 0;
};

TEST_F(ErrorDialogTest, ABackendThatNeverClosesCountsAsAbort) {
  CopyForeverBackend stuck;
  Dialog_SetBackend(&stuck);
  EXPECT_TRUE(ErrorDialog_Show("x", true));
  // The exact limit is left open; the test asks only that the dialog was retried before giving up.
  EXPECT_GT(stuck.presses, 1);
}

}  // namespace
