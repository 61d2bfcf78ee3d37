/*
 * Checks the text helpers that join, trim, convert and widen strings. Most results live in blocks
 * of the memory manager, which the tests release with MEM_FREE and whose sizes they sometimes
 * check. Several cases pass a text that lies in the very block being written, since the helpers
 * must read it before they overwrite or replace that block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base/StringHelpers.h"
#include "Core/DrawnText.h"
#include "Platform/MemoryManager.h"

namespace {

TEST(ConcatMany, JoinsNonEmptyTextsInOrder) {
  // The first argument is the buffer to reuse, here none. A null or empty text among the others is
  // skipped and does not end the list.
  char* out = String_ConcatMany(nullptr, "a", "", nullptr, "bc", nullptr, "d");
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "abcd");
  EXPECT_GE(MemoryManager::GetSize(out), 5u);
  MEM_FREE(out);
}

TEST(ConcatMany, NothingToJoinGivesNullAndLeavesBuffer) {
  char* buffer = static_cast<char*>(MEM_ALLOC(8, 1));
  std::strcpy(buffer, "keep");
  // The null result does not mean the buffer was released: it still belongs to the caller, who
  // frees it below.
  EXPECT_EQ(String_ConcatMany(buffer, "", nullptr, ""), nullptr);
  EXPECT_EQ(String_ConcatMany(nullptr, nullptr), nullptr);
  EXPECT_STREQ(buffer, "keep");
  MEM_FREE(buffer);
}

TEST(ConcatMany, BufferMayBeOneOfTheTexts) {
  char* buffer = static_cast<char*>(MEM_ALLOC(4, 1));
  std::strcpy(buffer, "mid");
  // The result needs 41 bytes and the block was asked for with 4, so the pointer must be taken
  // from the return value.
  buffer = String_ConcatMany(buffer, "a long prefix that forces growth ", buffer, " ", buffer);
  ASSERT_NE(buffer, nullptr);
  EXPECT_STREQ(buffer, "a long prefix that forces growth mid mid");
  MEM_FREE(buffer);
}

TEST(AssignTrimmed, Table) {
  // Control bytes and bytes from 0x80 up are trimmed like blanks, but only at the ends. A text
  // with nothing left gives an empty string, not null.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"  hi  ", "hi"},
      {"\t\r\n x\x01", "x"},
      {"", ""},
      {"    ", ""},
      {"caf\xc3\xa9", "caf"},
      {"\xc3\xa9x\xff", "x"},
      {"in ner", "in ner"},
  };
  for (const Case& c : cases) {
    char* holder = nullptr;
    String_AssignTrimmed(&holder, c.text);
    ASSERT_NE(holder, nullptr) << '"' << c.text << '"';
    EXPECT_STREQ(holder, c.expected) << '"' << c.text << '"';
    MEM_FREE(holder);
  }
}

TEST(AssignTrimmed, ReusesLargeBlockAndFreesOnNull) {
  char* holder = static_cast<char*>(MEM_ALLOC(64, 1));
  char* before = holder;
  // The trimmed text needs 6 bytes, so the 64-byte block is kept and the pointer stays the same.
  String_AssignTrimmed(&holder, "  short ");
  EXPECT_EQ(holder, before);
  EXPECT_STREQ(holder, "short");
  String_AssignTrimmed(&holder, holder);  // the holder's own text
  EXPECT_STREQ(holder, "short");
  String_AssignTrimmed(&holder, nullptr);
  EXPECT_EQ(holder, nullptr);
}

TEST(HashToNewline, Table) {
  // The count is of characters after the change, not bytes: "\xc3\xa9#\xe2\x82\xac" has 6 bytes
  // and counts 3. A backslash directly before # is dropped and keeps the #, so two backslashes and
  // a # become one backslash and a #.
  struct Case {
    const char* text;
    const char* expected;
    int32_t count;
  } cases[] = {
      {"a#b", "a\rb", 3},
      {"a\\#b", "a#b", 3},
      {"##", "\r\r", 2},
      {"\\\\#", "\\#", 2},
      {"\\#\\#", "##", 2},
      {"\\a#", "\\a\r", 3},
      {"\xc3\xa9#\xe2\x82\xac", "\xc3\xa9\r\xe2\x82\xac", 3},
      {"", "", 0},
      {"ab\xc3", "ab\xc3", 3},  // a form cut short by the end stays as it was
      {"\xf0\x9f\x98\x80#b", "\xf0\x9f\x98\x80\rb", 3},  // a 4-byte character is one
      {"\xf0\x9f\x98\x80\\#", "\xf0\x9f\x98\x80#", 2},
      {"\xf0\x9f\x98#", "\xf0\x9f\x98\r", 2},  // a 4-byte lead cut short reads three bytes
  };
  for (const Case& c : cases) {
    std::string buffer = c.text;
    // The text is changed in place, so it needs a writable copy with its own terminator.
    std::vector<char> bytes(buffer.begin(), buffer.end());
    bytes.push_back('\0');
    EXPECT_EQ(String_HashToNewline(bytes.data()), c.count) << '"' << c.text << '"';
    EXPECT_STREQ(bytes.data(), c.expected) << '"' << c.text << '"';
  }
}

TEST(WideText, ByteToUnitSignExtendedAndBack) {
  char16_t* wide = String_ToWide("A\x80\xff");
  ASSERT_NE(wide, nullptr);
  // Three units and the terminator, at two bytes each.
  EXPECT_EQ(MemoryManager::GetSize(wide), 8u);
  EXPECT_EQ(wide[0], u'A');
  EXPECT_EQ(wide[1], 0xFF80);
  EXPECT_EQ(wide[2], 0xFFFF);
  EXPECT_EQ(wide[3], 0);
  char* narrow = String_WideToNarrow(wide);
  EXPECT_STREQ(narrow, "A\x80\xff");
  MEM_FREE(wide);
  MEM_FREE(narrow);

  // Narrowing keeps the low byte of each unit, so 0x1234 becomes 0x34 and 0xFF80 becomes 0x80.
  const char16_t units[] = {0x41, 0x1234, 0xFF80, 0};
  narrow = String_WideToNarrow(units);
  EXPECT_EQ(MemoryManager::GetSize(narrow), 4u);
  EXPECT_STREQ(narrow, "A\x34\x80");
  MEM_FREE(narrow);
}

}  // namespace
