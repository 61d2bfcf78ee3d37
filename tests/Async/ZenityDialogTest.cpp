/*
 * Tests the zenity backend by putting a small script named zenity first on PATH, so no real window
 * opens. Environment variables carry the scripted reply and exit code to the script, and a file
 * carries the arguments it received back to the test. Reply therefore has to be called before the
 * backend starts a dialog, and Args afterwards. The last test hides zenity altogether and checks
 * the fallback answers and the log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Host/Zenity/ZenityDialog.h"
#include "TestUtil.h"

namespace {

// A stand-in zenity on PATH: writes each argument followed by a NUL byte to
// $ZENITY_ARGS, prints $ZENITY_REPLY and exits with $ZENITY_EXIT.
class ZenityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string script = dir_.File("zenity");
    // The script empties the argument file on each run, so Args shows only the latest call. When
    // ZENITY_GO names a file, it waits for that file before replying, which stands for a player
    // who has not answered yet.
    testutil::WriteFile(script,
                        "#!/bin/sh\n"
                        ": > \"$ZENITY_ARGS\"\n"
                        "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$ZENITY_ARGS\"; done\n"
                        "if [ -n \"$ZENITY_GO\" ]; then while [ ! -e \"$ZENITY_GO\" ]; do sleep 0.02; done; fi\n"
                        "printf '%s' \"$ZENITY_REPLY\"\n"
                        "exit \"${ZENITY_EXIT:-0}\"\n");
    // Without the execute bit the script could not be started from PATH.
    chmod(script.c_str(), 0755);
    // The script's folder comes first, so it wins over an installed zenity; the old folders stay
    // because the script needs sleep.
    setenv("PATH", (dir_.path() + ":" + old_path_).c_str(), 1);
    setenv("ZENITY_ARGS", dir_.File("args").c_str(), 1);
    Reply("", 0);
    // A value inherited from the environment would make each dialog wait.
    unsetenv("ZENITY_GO");
  }
  void TearDown() override {
    // The environment belongs to the whole process, so later tests would otherwise see these
    // changes.
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("ZENITY_ARGS");
    unsetenv("ZENITY_REPLY");
    unsetenv("ZENITY_EXIT");
    unsetenv("ZENITY_GO");
  }
  void Reply(const std::string& text, int exit_code) {
    setenv("ZENITY_REPLY", text.c_str(), 1);
    setenv("ZENITY_EXIT", std::to_string(exit_code).c_str(), 1);
  }
  std::vector<std::string> Args() const {
    const std::string bytes = testutil::ReadFile(dir_.File("args"));
    std::vector<std::string> out;
    size_t start = 0;
    // An argument may hold spaces or line breaks but no NUL byte, so splitting on NUL is exact.
    // Each argument is followed by one, so nothing is left after the last.
    for (size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1)
      out.push_back(bytes.substr(start, nul - start));
    return out;
  }

  testutil::TempDir dir_;
  std::string old_path_;
  // Built before SetUp changes PATH, so these tests depend on zenity being looked up when a dialog
  // is opened.
  ZenityDialogBackend backend_{stderr};
};

TEST_F(ZenityTest, EveryArgumentIsOneElementAndNoShellRuns) {
  // Has command substitution, quotes, a backslash and markup; a shell running it would create the
  // file that is checked for below.
  const std::string hostile = "$(touch " + dir_.File("pwned") + "); echo \"q\" 'x' `id` \\ & <b>";
  Reply("typed text\n", 0);
  std::string out;
  EXPECT_TRUE(backend_.TextInput(hostile, "Name <b>&", "-default value", &out));
  // The line end that zenity prints after its answer is removed.
  EXPECT_EQ(out, "typed text");
  // The title passes unchanged, while the prompt has its markup characters escaped. The default is
  // joined to its option with =, so its leading dash cannot be taken for another option.
  const std::vector<std::string> expected = {"--entry", "--title=" + hostile, "--text=Name &lt;b&gt;&amp;",
                                             "--entry-text=-default value"};
  EXPECT_EQ(Args(), expected);
  struct stat st;
  EXPECT_NE(stat(dir_.File("pwned").c_str(), &st), 0) << "a shell ran the text";
}

TEST_F(ZenityTest, ExitStatusGivesTheAnswer) {
  std::string out = "untouched";
  Reply("ignored", 1);
  EXPECT_FALSE(backend_.TextInput("c", "p", "d", &out));
  // On a cancel the printed text is ignored and the output string keeps its old content.
  EXPECT_EQ(out, "untouched");
  Reply("", 0);
  EXPECT_TRUE(backend_.Question("c", "sure?"));
  // Questions turn markup off with an option, so their text needs no escaping.
  const std::vector<std::string> question = {"--question", "--no-markup", "--title=c", "--text=sure?"};
  EXPECT_EQ(Args(), question);
  Reply("", 1);
  EXPECT_FALSE(backend_.Question("c", "sure?"));
}

TEST_F(ZenityTest, LoginNeverPassesThePassword) {
  // The byte 0x1F separates name and password. The hex escape ends before the s, which is not a
  // hex digit.
  Reply(std::string("alice\x1Fs3cret\n"), 0);
  std::string user, password;
  EXPECT_TRUE(backend_.Login("Login", "default-user", "default-secret", &user, &password));
  EXPECT_EQ(user, "alice");
  EXPECT_EQ(password, "s3cret");
  // Other processes can read command lines, so the default password must not appear in any
  // argument.
  for (const std::string& a : Args()) EXPECT_EQ(a.find("default-secret"), std::string::npos) << a;
}

TEST_F(ZenityTest, FileDialogArguments) {
  Reply("/home/p/notes.txt\n", 0);
  FileDialogSpec spec;
  spec.save = true;
  spec.filter = "Text files|*.txt;*.log|All files|*.*";
  spec.file_name = "notes.txt";
  spec.folder = "/home/p";
  spec.title = "Save notes";
  std::string path;
  EXPECT_TRUE(backend_.FileDialog(spec, &path));
  EXPECT_EQ(path, "/home/p/notes.txt");
  // Folder and name are joined into one path, and the semicolon between patterns becomes a space.
  // Each name and pattern pair of the filter gives its own option.
  const std::vector<std::string> expected = {"--file-selection",
                                             "--save",
                                             "--confirm-overwrite",
                                             "--title=Save notes",
                                             "--filename=/home/p/notes.txt",
                                             "--file-filter=Text files | *.txt *.log",
                                             "--file-filter=All files | *.*"};
  EXPECT_EQ(Args(), expected);
  Reply("", 1);
  EXPECT_FALSE(backend_.FileDialog(spec, &path));
}

// The dialog stays open until the player answers (the stand-in waits for a
// file); meanwhile every poll returns at once.
TEST_F(ZenityTest, AsynchronousDialogDoesNotBlock) {
  const std::string go = dir_.File("go");
  // Set before Begin, because the script reads its environment once it has started.
  setenv("ZENITY_GO", go.c_str(), 1);
  Reply("42\n", 0);
  DialogAsk ask;
  ask.kind = DialogKind::TextInput;
  ask.caption = "c";
  ask.text = "number?";
  std::unique_ptr<PendingDialog> pending = backend_.Begin(ask);
  DialogAnswer answer;
  EXPECT_FALSE(pending->Poll(&answer));
  EXPECT_FALSE(pending->Poll(&answer));
  testutil::WriteFile(go, "");
  bool done = false;
  // The deadline turns a dialog that never finishes into a failed check instead of a hang.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(testutil::kHangGuardSeconds);
  while (!done && std::chrono::steady_clock::now() < until) {
    done = pending->Poll(&answer);
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(done);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "42");
}

std::string LoggedText(std::FILE* log) {
  std::fflush(log);
  std::rewind(log);
  std::string text;
  // An int holds EOF apart from the byte 0xFF, which a char could confuse with it.
  for (int c; (c = std::fgetc(log)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

// A desktop without zenity: the dialog is cancelled, and the log names what is
// missing rather than the display, which is there.
TEST(ZenityMissing, HeadlessAnswersStandIn) {
  const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  testutil::TempDir empty;
  // An empty folder as the whole PATH hides any installed zenity.
  setenv("PATH", empty.path().c_str(), 1);
  std::FILE* log = std::tmpfile();
  ZenityDialogBackend backend(log);
  std::string out;
  EXPECT_TRUE(backend.TextInput("c", "p", "default", &out));
  EXPECT_EQ(out, "default");
  FileDialogSpec spec;
  out = "untouched";
  // A text prompt can fall back on its default, but a file dialog has no such answer and counts as
  // cancelled.
  EXPECT_FALSE(backend.FileDialog(spec, &out));
  EXPECT_EQ(out, "untouched");
  // No ASSERT comes before this line, so PATH is restored even when a check above fails.
  setenv("PATH", old.c_str(), 1);
  const std::string text = LoggedText(log);
  EXPECT_NE(text.find("No open-file dialog: zenity is not installed"), std::string::npos) << text;
  EXPECT_EQ(text.find("No display"), std::string::npos) << text;
  std::fclose(log);
}

}  // namespace
