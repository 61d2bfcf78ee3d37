/*
 * Checks where console text goes and how much of it survives. Each of the two global consoles
 * formats a line, cuts it to a fixed length and hands it to its own log file and to shared sinks:
 * standard output, a capture string, the debug window and the debugger. The sinks are process-wide
 * settings, so the fixture points them at its own members and detaches them again. An in-memory
 * console with a growing buffer, the memory report and the dialog backends are covered as well.
 */
#include "Base/Console.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Host/Dialog.h"
#include "Host/Null/NullDialog.h"
#include "Host/Null/ScriptedDialog.h"
#include "Platform/MemoryManager.h"
#include "TestUtil.h"

namespace {

// The log files live in dir_, which is destroyed after TearDown has detached them from the
// consoles.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&captured_);
  }
  void TearDown() override {
    Console_SetCapture(nullptr);
    // An empty path switches the file off; true means the runner console, false the output
    // console.
    Console_SetLogFile(true, "");
    Console_SetLogFile(false, "");
    Console_SetDebugWindowSink(nullptr);
    Console_SetDebuggerSink(nullptr);
    Console_SetEcho(true);
    // Tests install backends that are local variables, so the pointer must not stay behind.
    Dialog_SetBackend(nullptr);
  }
  std::string captured_;
  testutil::TempDir dir_;
};

TEST_F(ConsoleTest, EachConsoleAppendsToItsOwnFilePerCall) {
  const std::string runnerLog = dir_.File("runner.log");
  const std::string outputLog = dir_.File("output.log");
  // Existing content must survive, which shows that the file is appended to and not emptied.
  testutil::WriteFile(runnerLog, "earlier\n");
  Console_SetLogFile(true, runnerLog);
  Console_SetLogFile(false, outputLog);
  RunnerConsole().Output("step %d\n", 1);
  OutputConsole().Output("shown %s\n", "text");
  RunnerConsole().Output("step %d\n", 2);
  EXPECT_EQ(testutil::ReadFile(runnerLog), "earlier\nstep 1\nstep 2\n");
  EXPECT_EQ(testutil::ReadFile(outputLog), "shown text\n");
  // The capture is shared by both consoles and keeps the order of the calls, while each file holds
  // only its own console's lines.
  EXPECT_EQ(captured_, "step 1\nshown text\nstep 2\n");
  EXPECT_EQ(Console_LogFile(true), runnerLog);
  EXPECT_EQ(Console_LogFile(false), outputLog);
}

TEST_F(ConsoleTest, FileIsClosedAfterEveryCall) {
  // Another writer between two lines must land between them.
  const std::string log = dir_.File("runner.log");
  Console_SetLogFile(true, log);
  RunnerConsole().Output("one\n");
  // Opened for appending too, so its line lands at the current end. Text still held back by the
  // console would appear after it and break the order.
  FILE* other = std::fopen(log.c_str(), "a");
  ASSERT_NE(other, nullptr);
  std::fputs("between\n", other);
  std::fclose(other);
  RunnerConsole().Output("two\n");
  EXPECT_EQ(testutil::ReadFile(log), "one\nbetween\ntwo\n");
}

TEST_F(ConsoleTest, LongTextIsCutTo4095Characters) {
  const std::string log = dir_.File("long.log");
  Console_SetLogFile(false, log);
  const std::string big(5000, 'x');
  // The 5000 characters alone exceed the limit, so the cut falls inside them and the end mark is
  // lost. File and capture get the same cut text.
  OutputConsole().Output("%s<end>", big.c_str());
  const std::string written = testutil::ReadFile(log);
  EXPECT_EQ(written.size(), 4095u);
  EXPECT_EQ(written, std::string(4095, 'x'));
  EXPECT_EQ(captured_, written);
}

TEST_F(ConsoleTest, TextOfExactly4095CharactersIsKeptWhole) {
  // 4094 characters and the newline make exactly 4095, the longest line that keeps its end.
  const std::string text(4094, 'y');
  OutputConsole().Output("%s\n", text.c_str());
  EXPECT_EQ(captured_, text + "\n");
}

TEST_F(ConsoleTest, FileThatCannotBeOpenedLosesOnlyThatLine) {
  // The parent folders do not exist and are not created, so opening the file fails at each call.
  const std::string missingFolder = dir_.File("no/such/folder/log.txt");
  Console_SetLogFile(true, missingFolder);
  RunnerConsole().Output("lost\n");
  EXPECT_EQ(captured_, "lost\n");  // the other sinks still get it
  struct stat st;
  EXPECT_NE(stat(missingFolder.c_str(), &st), 0);

  const std::string log = dir_.File("later.log");
  // A failed open leaves the console usable: with a good path the next line is written as usual.
  Console_SetLogFile(true, log);
  RunnerConsole().Output("kept\n");
  EXPECT_EQ(testutil::ReadFile(log), "kept\n");
}

TEST_F(ConsoleTest, NullFormatWritesNothing) {
  const std::string log = dir_.File("null.log");
  Console_SetLogFile(true, log);
  const char* none = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"  // the null format is the case under test
  RunnerConsole().Output(none);
#pragma GCC diagnostic pop
  EXPECT_EQ(captured_, "");
  struct stat st;
  EXPECT_NE(stat(log.c_str(), &st), 0) << "the file must not even be created";
}

// One list for both sinks, so that their order relative to each other can be checked.
std::vector<std::string> g_sinkCalls;
void DebugWindowSink(const char* text) { g_sinkCalls.push_back(std::string("window:") + text); }
void DebuggerSink(const char* text) { g_sinkCalls.push_back(std::string("debugger:") + text); }

TEST_F(ConsoleTest, DebugWindowThenDebuggerGetEveryLine) {
  // The list is global and may hold calls from an earlier run.
  g_sinkCalls.clear();
  Console_SetDebugWindowSink(DebugWindowSink);
  Console_SetDebuggerSink(DebuggerSink);
  RunnerConsole().Output("a%d\n", 1);
  OutputConsole().Output("b\n");
  // Each line goes to both sinks before the next line starts, the window first.
  const std::vector<std::string> expected = {"window:a1\n", "debugger:a1\n", "window:b\n", "debugger:b\n"};
  EXPECT_EQ(g_sinkCalls, expected);
}

TEST_F(ConsoleTest, EchoToStandardOutputCanBeTurnedOff) {
  // The fixture turned echo off; it is needed here for the first line. The capture string gets
  // both lines, since echo affects standard output alone.
  Console_SetEcho(true);
  ::testing::internal::CaptureStdout();
  RunnerConsole().Output("visible %d\n", 1);
  Console_SetEcho(false);
  OutputConsole().Output("hidden\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "visible 1\n");
  EXPECT_EQ(captured_, "visible 1\nhidden\n");
}

TEST_F(ConsoleTest, ConsolesKeepTheirDebugFlag) {
  EXPECT_TRUE(RunnerConsole().IsDebug());
  EXPECT_FALSE(OutputConsole().IsDebug());
  EXPECT_TRUE(RunnerConsole().Open(0, 0));
}

TEST(ErrStreamConsole, StartsEmptyWith102400Bytes) {
  TErrStreamConsole console;
  // The full buffer is reserved at construction, before any text arrives.
  EXPECT_EQ(console.Capacity(), 102400);
  EXPECT_STREQ(console.Text(), "");
  console.Output("%s-%d\n", "a", 7);
  console.Output("b");
  EXPECT_STREQ(console.Text(), "a-7\nb");
}

TEST(ErrStreamConsole, GrowsByTheNewTextPlus1024WhenFull) {
  TErrStreamConsole console;
  const std::string chunk(10000, 'c');
  std::string expected;
  int32_t capacity = 102400;
  // With chunks of 10000, the eleventh is the first to grow the buffer: 10000 + 100000 + 2 reaches
  // 102400, so 11024 is added, giving 113424. The twelfth needs 120002 and grows it again to
  // 124448.
  for (int i = 0; i < 12; ++i) {
    // Growth happens when new + current + 2 reaches the capacity.
    if (chunk.size() + expected.size() + 2 >= static_cast<size_t>(capacity)) {
      capacity += static_cast<int32_t>(chunk.size()) + 1024;
    }
    console.Output("%s", chunk.c_str());
    expected += chunk;
    ASSERT_EQ(console.Capacity(), capacity) << "after chunk " << i;
  }
  EXPECT_GT(console.Capacity(), 102400);
  EXPECT_EQ(std::string(console.Text()), expected);
  // The reported capacity must be backed by a memory block at least that large.
  EXPECT_GE(MemoryManager::GetSize(console.Text()), static_cast<uint32_t>(console.Capacity()));
}

TEST(ErrStreamConsole, OneOutputIsCutToItsScratchArea) {
  TErrStreamConsole console;
  // A single call formats into a scratch area first, so 20000 characters are cut to 16383 although
  // the buffer itself has room for them.
  const std::string big(20000, 'z');
  console.Output("%s", big.c_str());
  EXPECT_EQ(std::string(console.Text()), std::string(16383, 'z'));
}

TEST(ErrStreamConsole, FreesItsBlock) {
  // Measured as a difference, as other blocks may be live. The console owns one block and its
  // destructor returns it.
  const int64_t before = MemoryManager::LiveBlocks();
  {
    TErrStreamConsole console;
    EXPECT_EQ(MemoryManager::LiveBlocks(), before + 1);
  }
  EXPECT_EQ(MemoryManager::LiveBlocks(), before);
}

TEST_F(ConsoleTest, ReportMemoryUsedGivesTheLiveCountTwice) {
  // Keeps at least one block live, so the report has a total above zero to show.
  void* block = MEM_ALLOC(4321, 0);
  const int64_t live = MemoryManager::LiveBytes();
  ReportMemoryUsed();
  char expected[128];
  // The same number appears in decimal and in hex with at least eight digits; 4321 alone would
  // read 4321(0x000010e1).
  std::snprintf(expected, sizeof expected, "Total memory used = %lld(0x%08llx) bytes\n",
                static_cast<long long>(live), static_cast<unsigned long long>(live));
  EXPECT_EQ(captured_, expected);
  MEM_FREE(block);
}

TEST_F(ConsoleTest, ShowMessageGoesToTheDialogBackendWithTheCaption) {
  ScriptedDialogBackend dialogs;
  Dialog_SetBackend(&dialogs);
  Dialog_SetCaption("My Game");
  EXPECT_EQ(ShowMessage("INTERNAL ERROR: Adding too many variables"), 1);
  ASSERT_EQ(dialogs.Records().size(), 1u);
  EXPECT_EQ(dialogs.Records()[0].kind, ScriptedDialogBackend::Kind::Message);
  EXPECT_EQ(dialogs.Records()[0].caption, "My Game");
  EXPECT_EQ(dialogs.Records()[0].text, "INTERNAL ERROR: Adding too many variables");
  // The caption is global and TearDown leaves it alone; the headless test expects it to be empty.
  Dialog_SetCaption("");
}

std::string StreamText(std::FILE* f) {
  std::string text;
  std::rewind(f);
  // The character is kept as an int so that EOF stays distinct from every byte value.
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text += static_cast<char>(c);
  return text;
}

TEST_F(ConsoleTest, HeadlessDialogsLogAndAnswerAtOnce) {
  Dialog_SetBackend(nullptr);
  // Setting no backend falls back to the built-in null one, so there is a backend to ask.
  EXPECT_STREQ(Dialog_Backend().Name(), "null");
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  NullDialogBackend headless(log);
  Dialog_SetBackend(&headless);
  EXPECT_EQ(ShowMessage("hello"), 1);
  // Without a user a question is answered no, and text input below is accepted with its default
  // text.
  EXPECT_FALSE(Dialog_Question("Q", "Sure?"));
  std::string typed = "untouched";
  EXPECT_TRUE(Dialog_TextInput("T", "Name?", "Player", &typed));
  EXPECT_EQ(typed, "Player");
  FileDialogSpec open_spec;
  std::string chosen = "untouched";
  // A cancelled file dialog returns false and leaves the caller's string as it was.
  EXPECT_FALSE(headless.FileDialog(open_spec, &chosen));
  FileDialogSpec save_spec;
  save_spec.save = true;
  save_spec.title = "Save";
  save_spec.file_name = "a.sav";
  EXPECT_FALSE(headless.FileDialog(save_spec, &chosen));
  EXPECT_EQ(chosen, "untouched");
  // Detached before the log is read and closed, as the backend writes to that stream.
  Dialog_SetBackend(nullptr);
  EXPECT_EQ(StreamText(log), "[dialog] message \"\": hello\n[dialog] question \"Q\": Sure? -> no\n"
                             "[dialog] text input \"T\": Name? -> \"Player\"\n"
                             "No display for the open-file dialog: taken as cancelled\n"
                             "No display for the save-file dialog \"Save\" (file \"a.sav\"): taken as cancelled\n");
  EXPECT_EQ(captured_.find("[dialog]"), std::string::npos) << "the host layer keeps out of the consoles";
  std::fclose(log);
}

}  // namespace
