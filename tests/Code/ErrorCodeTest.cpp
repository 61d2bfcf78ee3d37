/*
 * Checks how a code error is turned into text, kept, replaced and freed. The tests call the error
 * functions directly and mostly read the outcome from Error_State, which outlives a single test,
 * so the fixture resets it before and after each one. While code_error_flag is set, Code_Error
 * drops further errors, so a test that wants a second text has to clear the flag first.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/ScriptError.h"
#include "Platform/MemoryManager.h"
#include "Services/Graphics.h"

namespace {

struct CodeErrorCase {
  const char* name;
  const char* source;
  int32_t kind;
  int32_t position;
  const char* message;
  const char* expected;
};

// In the carriage return case offset 6 is the second line feed and its line starts at 3. Of the
// three characters before it only b and c count, which gives position 3, yet the quoted line keeps
// its carriage return. Offset 999 in a text of 5 characters is treated as 5, and -5 as 0.
const CodeErrorCase kCases[] = {
    {"second line at its end", "a = 1;\nb = ;", CODE_KIND_PROGRAM, 12, "unexpected symbol",
     "Error in code at line 2:\n   b = ;\n\nat position 6: unexpected symbol"},
    {"start of text", "x = 3", CODE_KIND_PROGRAM, 0, "m", "Error in code at line 1:\n   x = 3\n\nat position 1: m"},
    {"middle of a line names the whole line", "one\ntwo three\nfour", CODE_KIND_PROGRAM, 8, "m",
     "Error in code at line 2:\n   two three\n\nat position 5: m"},
    {"carriage returns do not count", "a\r\nbc\r\nd", CODE_KIND_PROGRAM, 6, "m",
     "Error in code at line 2:\n   bc\r\n\nat position 3: m"},
    {"position right after a line feed", "a;\nb;", CODE_KIND_PROGRAM, 3, "m",
     "Error in code at line 2:\n   b;\n\nat position 1: m"},
    {"position on a line feed", "a;\nb;", CODE_KIND_PROGRAM, 2, "m",
     "Error in code at line 1:\n   a;\n\nat position 3: m"},
    {"position past the end is clamped", "ab\ncd", CODE_KIND_PROGRAM, 999, "m",
     "Error in code at line 2:\n   cd\n\nat position 3: m"},
    {"negative position is clamped", "ab\ncd", CODE_KIND_PROGRAM, -5, "m",
     "Error in code at line 1:\n   ab\n\nat position 1: m"},
    {"expression names the whole text", "1 +\n* 2", CODE_KIND_EXPRESSION, 5, "bad",
     "Error in expression: 1 +\n* 2\n position 2: bad"},
    {"empty source", "", CODE_KIND_PROGRAM, 3, "m", "Error in code at line 1:\n   \n\nat position 1: m"},
    {"null source and message", nullptr, CODE_KIND_EXPRESSION, 0, nullptr, "Error in expression: \n position 1: "},
    {"percent signs stay text", "s = \"%d%s\";", CODE_KIND_PROGRAM, 4, "%n%s",
     "Error in code at line 1:\n   s = \"%d%s\";\n\nat position 5: %n%s"},
};

class CodeErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { Error_Reset(); }
  void TearDown() override { Error_Reset(); }
};

TEST_F(CodeErrorTest, TextNamesLineAndPosition) {
  for (const CodeErrorCase& c : kCases) {
    // Without this, every case after the first would be compared with the text of the first.
    Error_State().code_error_flag = false;
    Code_Error(c.source, c.kind, c.position, c.message);
    EXPECT_TRUE(Error_State().code_error_flag) << c.name;
    EXPECT_EQ(std::string(Code_LastErrorText()), c.expected) << c.name;
  }
}

TEST_F(CodeErrorTest, OnlyTheFirstErrorIsKeptUntilTheFlagClears) {
  Code_Error("a = 1;\nb = ;", CODE_KIND_PROGRAM, 12, "first");
  const std::string first = Code_LastErrorText();
  Code_Error("zzz", CODE_KIND_PROGRAM, 1, "second");
  EXPECT_EQ(std::string(Code_LastErrorText()), first);
  Error_State().code_error_flag = false;
  Code_Error("zzz", CODE_KIND_PROGRAM, 1, "third");
  EXPECT_EQ(std::string(Code_LastErrorText()), "Error in code at line 1:\n   zzz\n\nat position 2: third");
}

TEST_F(CodeErrorTest, LastErrorBlockIsReusedWhenLargeEnough) {
  Code_SetLastError("a fairly long message that needs a block of its own");
  // The address is kept, not the text, because the test is about the block being reused. Setting
  // null is different: it gives the block up, and readers then get an empty string instead of
  // null.
  const char* block = Error_State().code_last_error;
  Code_SetLastError("short");
  EXPECT_EQ(Error_State().code_last_error, block);
  EXPECT_STREQ(Code_LastErrorText(), "short");
  Code_SetLastError(nullptr);
  EXPECT_EQ(Error_State().code_last_error, nullptr);
  EXPECT_STREQ(Code_LastErrorText(), "");
}

int g_fullScreenLeft = 0;
struct CountingFullScreen : NullGraphicsService {
  void LeaveFullScreen() override { ++g_fullScreenLeft; }
};

TEST_F(CodeErrorTest, LeavesFullScreenOnlyWhenRecording) {
  g_fullScreenLeft = 0;
  static CountingFullScreen graphics;
  Services_SetGraphics(&graphics);
  Code_Error("x", CODE_KIND_PROGRAM, 0, "m");
  // The flag set by the first call makes this one return without touching the screen, so the
  // counter stays at 1.
  Code_Error("x", CODE_KIND_PROGRAM, 0, "m");
  Services_SetGraphics(nullptr);
  EXPECT_EQ(g_fullScreenLeft, 1);
}

TEST_F(CodeErrorTest, ResetFreesTheTexts) {
  const int64_t blocks = MemoryManager::LiveBlocks();
  Code_Error("x", CODE_KIND_PROGRAM, 0, "m");
  Error_SetLastText("last");
  // One block holds the code error text and one the last text. The count was taken after SetUp had
  // reset the state, so neither existed then.
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks + 2);
  Error_Reset();
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
  EXPECT_FALSE(Error_State().code_error_flag);
  EXPECT_TRUE(Error_State().dialog_enabled);
}

}  // namespace
