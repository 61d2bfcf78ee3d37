// Byte-code words, the write buffer, the check of foreign code and the listing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/Function.h"
#include "Core/VMCode.h"
#include "Variable/Variable.h"

namespace {

// Feeds hand-written 32-bit words and short source texts to the byte-code helpers and compares the
// outcome with literal results. The listing tests wrap their words in a VMBuffer and print through
// a console that gathers the text in a string, so a whole listing is compared at once; the others
// call the encoding, checking and source lookup functions directly. Offsets and sizes are in bytes
// while branch distances are in words, so a distance of 2 moves 8 bytes. One test also registers a
// built-in and a variable in tables shared beyond it, and empties the function table before and
// after.
class CollectConsole : public tagIConsole {
 public:
  bool Open(int, int) override { return true; }
  void Output(const char* format, ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    // The bound cuts a single call's text at 1023 characters, so an expected piece of output must
    // stay shorter than that.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Appending lets a line written in several calls arrive whole.
    out += text;
  }
  std::string out;
};

std::string List(std::vector<uint32_t> words, const VMStringTable* strings = nullptr) {
  // The size is in bytes, four per word. The vector is a by-value parameter, so its storage lasts
  // until the listing is done.
  VMBuffer code(words.data(), static_cast<int32_t>(words.size() * 4), false);
  CollectConsole console;
  VM_ListBuffer(code, console, strings);
  return console.out;
}

TEST(VMCodeTest, OperandSizeByLowTypeBits) {
  // Only the low four bits count: 0x52 has low bits 2 and takes 4 bytes, 0xF0 has 0 and takes 8,
  // 0x2F has F and takes none.
  struct Case { uint8_t type; int32_t bytes; } cases[] = {
      {0x00, 8}, {0x03, 8}, {0x01, 4}, {0x02, 4}, {0x04, 4}, {0x05, 4}, {0x06, 4},
      {0x0F, 0}, {0x07, 0}, {0x0E, 0}, {0x52, 4}, {0xF0, 8}, {0x2F, 0}};
  // The unary plus promotes the byte to int, so a failure prints a number and not a character.
  for (const Case& c : cases) EXPECT_EQ(VM_OperandSize(c.type), c.bytes) << std::hex << +c.type;
}

TEST(VMCodeTest, NamesAndSuffixes) {
  EXPECT_STREQ(VM_OpcodeName(0x03), "conv");
  EXPECT_STREQ(VM_OpcodeName(0x16), "sgt");
  EXPECT_STREQ(VM_OpcodeName(0xBC), "popenv");
  EXPECT_STREQ(VM_OpcodeName(0x17), "unknown");
  EXPECT_STREQ(VM_OpcodeName(0x02), "unknown");
  EXPECT_STREQ(VM_TypeSuffix(0x0F), ".e");
  // The suffix also comes from the low four bits: 6 gives .s, whatever the 5 above it.
  EXPECT_STREQ(VM_TypeSuffix(0x56), ".s");
  EXPECT_STREQ(VM_TypeSuffix(0x08), "");
}

TEST(VMCodeTest, WriteBufferGrowsKeepingWordsAndEncodesLowWordFirst) {
  VMWriteBuffer buffer(16);
  // The 100 words outgrow the initial capacity, and each has a different value, so a word lost or
  // moved while growing shows up.
  for (uint32_t i = 0; i < 100; ++i) buffer.EmitInt(static_cast<int32_t>(i * 7919u));
  buffer.EmitDouble(1.5);             // 0x3FF8000000000000
  buffer.EmitLong(-2);                // 0xFFFFFFFFFFFFFFFE
  buffer.EmitBool(true);
  buffer.EmitFloat(-2.0f);            // 0xC0000000
  buffer.Emit({0xB7000000u});
  // The write offset less 4 is the word just emitted. The distance -3 fills its low 24 bits as
  // FFFFFD and the top byte B7 stays, giving 0xB7FFFFFD.
  buffer.PatchDistance(buffer.WriteOffset() - 4, -3);
  buffer.Finish();
  // 100 integers, two words each for the double and the long, and one each for the bool, the float
  // and the branch make 107. The assertion stops the test before the loops index a shorter buffer.
  ASSERT_EQ(buffer.size, 4 * 107);
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(buffer.data[i], i * 7919u) << i;
  const uint32_t tail[] = {0, 0x3FF80000u, 0xFFFFFFFEu, 0xFFFFFFFFu, 1, 0xC0000000u, 0xB7FFFFFDu};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(buffer.data[100 + i], tail[i]) << i;
  EXPECT_FALSE(buffer.Overflowed());
}

TEST(VMCodeTest, ReservePastTheCapRefusesWithoutWriting) {
  VMWriteBuffer buffer(16);
  buffer.EmitInt(5);
  // With 4 bytes already written, a further kMaxCapacity cannot fit. The refusal shows in the
  // returned offset staying below the cap and in the overflow flag, while the earlier word remains
  // readable.
  EXPECT_LT(buffer.Reserve(VMWriteBuffer::kMaxCapacity), VMWriteBuffer::kMaxCapacity);
  EXPECT_TRUE(buffer.Overflowed());
  EXPECT_EQ(buffer.WriteOffset(), 4);
  EXPECT_EQ(buffer.WordAt(0), 5u);
}

// Each instruction's line: offset, bytes, name with suffixes at column 36, the
// operand at column 46.
TEST(VMCodeTest, ListingLines) {
  // The expected call line spells the built-in's id as 00000000, so the table has to be emptied
  // before the registration.
  Function_Free();
  Function_Register("vm_list_builtin", nullptr, 1);
  int32_t builtin = -1;
  ASSERT_TRUE(Function_Find("vm_list_builtin", &builtin));
  int32_t var = Code_Variable_Add("vm_list_var");
  // Index 0 is the one text here, so the operand 3 is listed by its placeholder.
  VMStringTable strings = {"hello"};
  struct Case {
    std::vector<uint32_t> words;
    const char* line;
  } cases[] = {
      {{0xC00F0005u}, "00000000 : 05000fc0                 push.e    5\n"},
      {{0xC00FFFFFu}, "00000000 : ffff0fc0                 push.e    -1\n"},
      {{0xC0020000u, 32768u}, "00000000 : 000002c000800000         push.i    32768\n"},
      {{0xC0000000u, 0, 0x3FF80000u}, "00000000 : 000000c0000000000000f83f push.d    1.500000\n"},
      {{0xC0030000u, 0, 1}, "00000000 : 000003c00000000001000000 push.l    4294967296\n"},
      {{0xC0040000u, 1}, "00000000 : 000004c001000000         push.b    true\n"},
      {{0xC0060000u, 0}, "00000000 : 000006c000000000         push.s    \"hello\"\n"},
      {{0xC0060000u, 3}, "00000000 : 000006c003000000         push.s    \"<string 3>\"\n"},
      {{0x08520000u}, "00000000 : 00005208                 add.i.v   \n"},
      {{0x03500000u}, "00000000 : 00005003                 conv.d.v  \n"},
      {{0x9F050000u}, "00000000 : 0000059f                 popz.v    \n"},
      {{0xB9000002u}, "00000000 : 020000b9                 bf        0x00000008\n"},
      {{0xBCF00000u}, "00000000 : 0000f0bc                 popenv    0xffc00000\n"},  // bits 0-23 as a distance
      {{0xDA020000u | 1u, static_cast<uint32_t>(builtin)},
       "00000000 : 010002da00000000         call.i    vm_list_builtin\n"},
      {{0xDA020000u, 100003u}, "00000000 : 000002daa3860100         call.i    100003\n"},
      {{0x41550000u, static_cast<uint32_t>(var) | kVMVarNoIndex},
       ""},  // filled below: the id depends on the table
      {{0x01000000u}, "00000000 : 00000001                 unknown.d.d\n"},  // bits 5 and 7 clear: two types
      {{0x9E000000u}, "00000000 : 0000009e                 exit.d    \n"},  // bit 7 alone: one type
      {{0xFFFF0000u}, "00000000 : 0000ffff                 break     0\n"},
  };
  char pop_line[128];
  uint32_t operand = static_cast<uint32_t>(var) | kVMVarNoIndex;
  // Bytes are printed lowest first: 0x41550000 appears as 00005541, followed by the operand's four
  // bytes in the same order.
  std::snprintf(pop_line, sizeof pop_line, "00000000 : 000055%02x%02x%02x%02x%02x         pop.v.v   $vm_list_var$\n",
                0x41, operand & 0xFF, (operand >> 8) & 0xFF, (operand >> 16) & 0xFF, operand >> 24);
  // The index is the position of the pop.v.v row, so inserting a row above it means changing this
  // number. The row keeps a pointer into pop_line, which must live until the loop ends.
  cases[15].line = pop_line;
  for (const Case& c : cases) EXPECT_EQ(List(c.words, &strings), c.line) << c.line;
  Function_Free();
}

TEST(VMCodeTest, ListingAdvancesOverOperandsAndShowsBranchTargets) {
  // The 12-byte push.d at 4 puts the branch at 16, and its distance of -3 words leads back to 16 -
  // 12 = 4.
  std::string text = List({0xC00F0001u, 0xC0000000u, 0, 0, 0xB7FFFFFDu, 0x9E000000u});
  EXPECT_EQ(text,
            "00000000 : 01000fc0                 push.e    1\n"
            "00000004 : 000000c00000000000000000 push.d    0.000000\n"
            "00000010 : fdffffb7                 b         0x00000004\n"
            "00000014 : 0000009e                 exit.d    \n");
}

TEST(VMCodeTest, ListingOfAnOperandCutShortStopsAtTheEnd) {
  // A push.d needs two operand words and has one here. The operand is then listed as zero, and the
  // leftover 7 appears neither among the bytes nor as a line of its own.
  EXPECT_EQ(List({0xC0000000u, 7}), "00000000 : 000000c0                 push.d    0.000000\n");
}

TEST(VMCodeTest, ListingOutsideTheWordsWritesNothing) {
  std::vector<uint32_t> words = {0xC00F0001u, 0x9E000000u};
  VMBuffer code(words.data(), 8, false);
  // Before the start, inside but not on a word boundary, at the end, and past it. Each returns the
  // code size 8, which ends a loop that steps by the returned offset.
  for (int32_t offset : {-4, 2, 8, 12}) {
    CollectConsole console;
    EXPECT_EQ(VM_ListInstruction(code, offset, console), 8) << offset;
    EXPECT_EQ(console.out, "") << offset;
  }
}

// Words offset, position: records apply from their offset until the next.
TEST(VMCodeTest, FindDebugInfo) {
  std::vector<uint32_t> words = {8, 100, 20, 200, 40, 300};
  // 24 bytes hold three records of two words. Offset 19 still belongs to the record at 8, and 7
  // lies before the first, so nothing is found.
  VMBuffer debug(words.data(), 24, false);
  struct Case { int32_t offset; int32_t pos; } cases[] = {
      {7, -1}, {8, 100}, {19, 100}, {20, 200}, {39, 200}, {40, 300}, {1000, 300}};
  for (const Case& c : cases) {
    auto r = VM_FindDebugInfo(&debug, c.offset);
    EXPECT_EQ(r ? r->source_pos : -1, c.pos) << c.offset;
  }
  // Four bytes are half a record, which counts as none.
  VMBuffer empty(words.data(), 4, false);
  EXPECT_FALSE(VM_FindDebugInfo(&empty, 100));
  EXPECT_FALSE(VM_FindDebugInfo(nullptr, 100));
}

TEST(VMCodeTest, FindSourceLine) {
  struct Case {
    const char* source;
    int32_t pos;
    int32_t line;
    const char* name;
  } cases[] = {
      {"abc", 1, 1, ""},
      {"\nabc", 0, 1, ""},           // the first character is never examined
      {"\nabc", 2, 1, ""},
      {"a\nbc", 2, 2, ""},
      {"a\nb\nc", 4, 3, ""},
      {"a\nb\nc", 99, 3, ""},        // past the end: the last character
      {"a\n#line a 10\nfoo", 14, 10, "a"},
      {"a\n#line a 10\nx\ny", 15, 11, "a"},
      {"#line a 10\nfoo", 12, 2, ""},  // a directive on the first line is not seen
      {"a\n#line big 99999999999999\nz", 28, 2147483647, "big"},
      {"abc", -5, -1, ""},
      {"", 0, 1, ""},
      {"", 3, -1, ""},
  };
  for (const Case& c : cases) {
    // The line is found from the position alone, so the record's offset can stay 0.
    VMDebugRecord record{0, c.pos};
    std::string name;
    EXPECT_EQ(VM_FindSourceLine(&record, c.source, &name), c.line) << c.source << " @" << c.pos;
    EXPECT_EQ(name, c.name) << c.source;
  }
  EXPECT_EQ(VM_FindSourceLine(nullptr, "abc"), -1);
}

TEST(VMCodeTest, SourceLineText) {
  std::string long_line(300, 'x');
  // Text is cut at 255 bytes but not inside a character: of 400 bytes of 2-byte characters, 254
  // are kept, which is 200 from the first copy and 54 from the second.
  std::string wide_line;
  for (int i = 0; i < 100; ++i) wide_line += "\xC3\xA9";  // 2-byte characters
  struct Case {
    std::string source;
    int32_t pos;
    std::string text;
  } cases[] = {
      {"one\r\ntwo\r\nthree", 6, "two"},
      {"one\ntwo\nthree", 5, "two"},  // a bare line feed ends the line too
      {"one\r\ntwo", 99, "two"},
      {"\xC3\xA9t\xC3\xA9\r\nb", 2, "\xC3\xA9t\xC3\xA9"},
      {"a\n\xC3\xA9\xC3\xA9x\r", 4, "\xC3\xA9\xC3\xA9x"},  // position counts characters
      {long_line, 3, std::string(255, 'x')},
      {"a\n" + wide_line + wide_line, 5, wide_line + wide_line.substr(0, 54)},
  };
  for (const Case& c : cases) {
    VMDebugRecord record{0, c.pos};
    EXPECT_EQ(VM_SourceLineText(&record, c.source.c_str()), c.text) << c.source << " @" << c.pos;
  }
  EXPECT_STREQ(VM_SourceLineText(nullptr, "abc"), "<unknown source line>");
}

// Malformed byte code is refused with the offset of the word at fault.
TEST(VMCodeTest, CheckRefusesMalformedCode) {
  struct Case {
    std::vector<uint32_t> words;
    // Bytes added to the words' own size, to get a length that is not a multiple of four.
    int32_t size_adjust;
    int32_t offset;  // -1 when accepted
  } cases[] = {
      {{0xC00F0001u, 0x9F020000u}, 0, -1},
      {{0xB7000001u, 0x9E000000u}, 0, -1},
      {{0xB7000001u}, 0, -1},                 // to the end of the code
      {{0xB7000000u}, 0, -1},                 // onto itself
      {{0xBCF00000u}, 0, -1},                 // unwinding popenv carries no distance
      {{0xFFFF0000u}, 0, -1},                 // break word
      {{0x3A00FFFFu}, 0, -1},                 // unknown branch-like word: ignored
      {{0xC0060000u, 1}, 0, -1},
      {{0xDA020010u, 5}, 0, -1},
      {{0xB7000002u}, 0, 0},                  // past the end
      {{0xB7FFFFFFu}, 0, 0},                  // before the start
      {{0xB8800000u}, 0, 0},                  // far before the start
      {{0xC0000000u, 0, 0, 0xB7FFFFFEu}, 0, 12},  // into an operand
      {{0xC00F0000u, 0xBB000000u | 0x00FFFFFFu}, 0, -1},
      {{0xC00F0000u, 0xBB000000u | 0x00FFFFFEu}, 0, 4},
      {{0xC0000000u, 0}, 0, 0},               // operand past the end
      {{0x41550000u}, 0, 0},
      {{0xC0060000u, 2}, 0, 0},               // no such text
      {{0xC0060000u, 0xFFFFFFFFu}, 0, 0},
      {{0xDA020011u, 5}, 0, 0},               // more than 16 arguments
      // The generator's marks of a result dropped or returned: no file carries them.
      {{0xDA020000u | kVMCallResultKnown | 1u, 5, 0x9F050000u}, 0, 0},
      {{0xDA020000u | kVMCallResultKnown | kVMCallResultReturned | 2u, 5, 0x9D050000u}, 0, 0},
      {{0xC00F0001u}, 2, 0},                  // not whole words
  };
  for (const Case& c : cases) {
    auto size = static_cast<int32_t>(c.words.size() * 4) + c.size_adjust;
    std::vector<uint32_t> words = c.words;
    // The spare word keeps a size raised by 2 within the vector's storage. The size was computed
    // beforehand, so the extra word does not count as code.
    words.resize(words.size() + 1);
    // With two strings, a push.s of index 1 passes and one of index 2 is refused.
    VMCheckResult r = VM_CheckCode(words.data(), size, 2);
    EXPECT_EQ(r.ok, c.offset < 0) << std::hex << c.words[0] << " " << r.message;
    if (c.offset >= 0) {
      EXPECT_EQ(r.offset, c.offset) << std::hex << c.words[0];
      EXPECT_FALSE(r.message.empty());
    }
  }
  // No code at all is accepted, even through a null pointer.
  EXPECT_TRUE(VM_CheckCode(nullptr, 0, 0).ok);
}

}  // namespace
