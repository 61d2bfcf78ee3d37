// Text forms, UTF-8, CRC-32, the epsilon compare and real-to-integer rules.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "TestUtil.h"
#include "ValueTestUtil.h"

namespace {

using valuetest::NoLeakTest;
using valuetest::SetCell;
using valuetest::TextOf;

class ValueText : public NoLeakTest {};

struct RealTextCase {
  const char* name;
  double value;
  const char* text;
};

TEST_F(ValueText, RealsWriteAsIntegersOrWithTwoDecimals) {
  const RealTextCase cases[] = {
      {"integer", 3, "3"},
      {"half", 2.5, "2.50"},
      {"nearly -1", -1.0000000001, "-1.00"},
      {"negative zero", -0.0, "0"},
      {"negative integer", -42, "-42"},
      {"int32 max", 2147483647.0, "2147483647"},
      {"int32 min", -2147483648.0, "-2147483648"},
      {"beyond int32", 3e9, "3000000000.00"},
      {"small", 0.001, "0.00"},
      {"NaN", std::nan(""), "NaN"},
      {"infinity", std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const RealTextCase& c : cases) EXPECT_EQ(TextOf(Value_Real(c.value)), c.text) << c.name;
}

// The language's rule as python writes it: NaN; a real equal to its
// nearest 32-bit whole number (ties to even) as that number; else two decimals.
constexpr const char* kRealTextModel = R"(
import sys
for line in sys.stdin:
    d = float.fromhex(line.strip())
    if d != d:
        print("NaN")
        continue
    r = round(d) if abs(d) != float("inf") else None
    if r is not None and -2**31 <= r < 2**31 and r == d:
        print("%d" % r)
    else:
        print("%.2f" % d)
)";

// A new text of a real (what string() makes) and the appended text of one
// (what joining makes) both follow the rule: whole numbers of every size and
// sign, the 32-bit edges, reals a hair off whole, halves, -0 and huge values.
TEST_F(ValueText, RealTextsFollowTheRuleAsPythonWritesIt) {
  std::vector<double> values = {0.0, -0.0, 1, -1, 9, 10, -10, 99, 100, 65535, 65536, -65536, 1e6, -999999,
                                2147483647.0, -2147483648.0, 2147483648.0, -2147483649.0, 2147483646.5, -2147483647.5,
                                4294967296.0, 1e15, -1e15, 0.5, -0.5, 1.5, 2.5, 1e-300, -1e-300, 2.000000001,
                                1.999999999, -3.0000001, 123456.789, 1.7e308, std::nan(""),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (int32_t i = 0; i < 400; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const auto magnitude = static_cast<int32_t>((state >> 33) % 40);
    const double whole = std::ldexp(static_cast<double>(state >> 40), magnitude - 20);
    values.push_back((state & 1) != 0 ? -std::trunc(whole) : std::trunc(whole));
    values.push_back((state & 2) != 0 ? whole : -whole);
  }
  std::string input;
  for (double d : values) {
    char hex[64];
    std::snprintf(hex, sizeof hex, "%a\n", d);
    input += std::isnan(d) ? std::string("nan\n") : std::string(hex);
  }
  testutil::TempDir dir;
  const std::string file = dir.File("reals.txt");
  FILE* out = std::fopen(file.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs(input.c_str(), out);
  std::fclose(out);
  int status = -1;
  const std::string expected =
      testutil::RunCommand("/usr/bin/python3 -c " + testutil::ShellQuote(kRealTextModel) + " < " + file, &status);
  ASSERT_EQ(status, 0);
  size_t at = 0;
  for (double d : values) {
    const size_t end = expected.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "python wrote fewer lines than values";
    const std::string want = expected.substr(at, end - at);
    at = end + 1;
    const GameValue v = Value_Real(d);
    EXPECT_EQ(TextOf(v), want) << "new text of " << d;
    char* start = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    Value_ToText(&cursor, &start, &capacity, &v);
    EXPECT_EQ(std::string(start), want) << "appended text of " << d;
    MemoryManager::Free(start);
  }
}

TEST_F(ValueText, HugeRealsAreWrittenWhole) {
  std::string text = TextOf(Value_Real(-1.7e308));
  EXPECT_EQ(text.size(), 313u) << "309 digits, sign, point and two decimals";
  EXPECT_EQ(text.substr(0, 3), "-16") << "1.7e308 lies just below 1.7 x 10^308";
  EXPECT_EQ(text.substr(text.size() - 3), ".00");
}

TEST_F(ValueText, StringsAndArrays) {
  GameValue s = Value_String("héllo");
  EXPECT_EQ(TextOf(s), "héllo");
  GameValue null_text{};
  null_text.kind = VALUE_STRING;
  EXPECT_EQ(TextOf(null_text), "");

  GameValue a{};
  SetCell(&a, 0, 0, 1.0);
  SetCell(&a, 0, 1, 2.0);
  SetCell(&a, 1, 0, 3.0);
  EXPECT_EQ(TextOf(a), "{ 1,23 }") << "nothing between rows";

  GameValue nested{};
  SetCell(&nested, 0, 0, s);
  SetCell(&nested, 0, 1, a);
  EXPECT_EQ(TextOf(nested), "{ héllo,{ 1,23 } }");

  GameValue empty{};
  empty.kind = VALUE_ARRAY;
  empty.arr = Array_New(&empty);
  EXPECT_EQ(TextOf(empty), "{  }");
  Value_Free(&empty);
  Value_Free(&nested);
  Value_Free(&a);
  Value_Free(&s);
}

TEST_F(ValueText, AnArrayHoldingItselfEndsTheWalk) {
  GameValue a{};
  SetCell(&a, 0, 0, 1.0);
  GameValue* cell = Value_ElementRef(&a, 1);
  Value_Copy(cell, &a);  // a[1] = a, as compiled code writes it
  EXPECT_EQ(TextOf(a), "{ 1, }");
  // Break the cycle so that the array can be released.
  Value_Free(cell);
  Value_Free(&a);
}

TEST_F(ValueText, AppendingGrowsTheCallersBlock) {
  char* start = nullptr;
  char* cursor = nullptr;
  int32_t capacity = 0;
  GameValue v = Value_String("abcdef");
  Value_ToText(&cursor, &start, &capacity, &v);
  EXPECT_EQ(capacity, 8) << "doubling 0 is not enough: needed size plus one";
  Value_ToText(&cursor, &start, &capacity, &v);
  EXPECT_EQ(capacity, 16) << "doubling";
  EXPECT_STREQ(start, "abcdefabcdef");
  EXPECT_EQ(cursor, start + 12);
  MemoryManager::Free(start);
  Value_Free(&v);
}

// A text built piece by piece from an empty one: the first piece replaces an
// empty text another holder shares (which keeps it), and goes into an empty
// block the value holds alone in place.
TEST_F(ValueText, AppendingToAnEmptyTextLeavesItsOtherHolders) {
  const struct {
    const char* label;
    bool own_block;  // the value holds a block made for it (else an empty text's copy)
    bool other_holder;
    const char* tail;
  } cases[] = {
      {"shared empty, one byte", false, true, "a"},
      {"shared empty, longer", false, true, "xyz"},
      {"empty held alone, non-ASCII byte", false, false, "\xC3"},
      {"own empty block", true, false, "ab"},
      {"own empty block held twice", true, true, "q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    GameValue v = Value_String("");
    if (c.own_block) {
      Value_Free(&v);
      v.kind = VALUE_STRING;
      v.str = static_cast<char*>(MEM_ALLOC(16, 1));
    }
    char* const before = v.str;
    GameValue other{};
    if (c.other_holder) Value_GetElement(&other, &v, -1);
    ASSERT_TRUE(Value_AppendText(&v, c.tail));
    EXPECT_STREQ(v.str, c.tail);
    if (c.other_holder) {
      EXPECT_STREQ(other.str, "");
      EXPECT_EQ(other.str, before);
    }
    // (A block held alone that must grow may grow where it lies, or move.)
    if (c.own_block || c.other_holder) {
      EXPECT_EQ(v.str == before, c.own_block && !c.other_holder) << "in place only in a block held alone";
    }
    // The result grows on as any text does.
    ASSERT_TRUE(Value_AppendText(&v, "!"));
    EXPECT_EQ(std::string(v.str), std::string(c.tail) + "!");
    Value_Free(&other);
    Value_Free(&v);
  }
}

TEST_F(ValueText, Utf8DecodeEncodeAndLength) {
  EXPECT_EQ(UTF8_Length("a\xC3\xA9\xE2\x82\xAC"), 3);
  EXPECT_EQ(UTF8_Length("a\xF0\x9F\x98\x80" "b"), 3);
  EXPECT_EQ(UTF8_Length(""), 0);
  // Only a whole 4-byte form (lead F0 to F4, three continuation bytes, a code
  // point from 0x10000 to 0x10FFFF) reads as one; other bytes keep the lead-byte
  // rule: bit 5 of the lead set means three bytes, kept to 16 bits.
  const struct {
    const char* name;
    const char* bytes;
    uint32_t code;
    int width;
  } cases[] = {
      {"ascii", "A", 0x41, 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"lowest four-byte code", "\xF0\x90\x80\x80", 0x10000, 4},
      {"highest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"four-byte lead cut short", "\xF0\x9F\x98", (0xF0 * 4096 + 0x1F * 64 + 0x18) & 0xFFFF, 3},
      {"four-byte lead before ascii", "\xF0\x9F\x98" "A", (0xF0 * 4096 + 0x1F * 64 + 0x18) & 0xFFFF, 3},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", (0xF0 * 4096 + 0x0F * 64 + 0x3F) & 0xFFFF, 3},
      {"beyond 0x10FFFF", "\xF4\x90\x80\x80", (0xF4 * 4096 + 0x10 * 64) & 0xFFFF, 3},
      {"lead F5", "\xF5\x80\x80\x80", (0xF5 * 4096) & 0xFFFF, 3},
      {"lead F8", "\xF8\x88\x80\x80", (0xF8 * 4096 + 0x08 * 64) & 0xFFFF, 3},
      {"cut short by the end", "\xE2\x82", (0xE2 * 4096 + 2 * 64) & 0xFFFF, 2},
  };
  for (const auto& c : cases) {
    const char* p = c.bytes;
    EXPECT_EQ(UTF8_Decode(&p), c.code) << c.name;
    EXPECT_EQ(p - c.bytes, c.width) << c.name;
  }
  // Every code point up to 0x10FFFF comes back whole; beyond it only the low
  // 16 bits are written, as for any code point outside UTF-8.
  const struct {
    uint32_t code;
    int width;
    uint32_t read_back;
  } encodes[] = {
      {0x41, 1, 0x41},         {0x7F, 1, 0x7F},         {0x80, 2, 0x80},
      {0x7FF, 2, 0x7FF},       {0x800, 3, 0x800},       {0xFFFF, 3, 0xFFFF},
      {0x10000, 4, 0x10000},   {0x1F600, 4, 0x1F600},   {0x120AC, 4, 0x120AC},
      {0x10FFFF, 4, 0x10FFFF}, {0x1120AC, 3, 0x20AC},   {0xFFFFFFFF, 3, 0xFFFF},
  };
  for (const auto& e : encodes) {
    char area[5] = {};
    char* w = area;
    UTF8_Encode(&w, e.code);
    EXPECT_EQ(w - area, e.width) << std::hex << e.code;
    const char* r = area;
    EXPECT_EQ(UTF8_Decode(&r), e.read_back) << std::hex << e.code;
    EXPECT_EQ(r, w) << std::hex << e.code;
  }
  char area[5] = {};
  char* w = area;
  UTF8_Encode(&w, 0x1F600);
  EXPECT_STREQ(area, "\xF0\x9F\x98\x80");
  // A lead byte at the very end never steps past the terminator.
  EXPECT_EQ(UTF8_Length("ab\xE2"), 3);
  EXPECT_EQ(UTF8_Length("ab\xF0\x9F"), 3);
}

TEST_F(ValueText, Utf8CompareN) {
  const struct {
    const char* name;
    const char* a;
    const char* b;
    int32_t n;
    int32_t result;
  } cases[] = {
      {"first two equal", "abc", "abd", 2, 0},
      {"third differs", "abc", "abd", 3, 'c' - 'd'},
      {"a longer", "abc", "ab", 3, 'c'},
      {"b longer", "ab", "abc", 3, -'c'},
      {"empty a", "", "x", 1, -'x'},
      {"n zero", "a", "b", 0, 0},
      {"multibyte", "\xC3\xA9", "\xC3\xA8", 1, 1},
      {"euro against e", "\xE2\x82\xAC", "e", 5, 0x20AC - 'e'},
      {"four-byte forms", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", 1, -1},
      {"four-byte form against ascii", "\xF0\x9F\x98\x80", "a", 1, 0x1F600 - 'a'},
      {"equal four-byte forms", "x\xF0\x9F\x98\x80", "x\xF0\x9F\x98\x80y", 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(UTF8_CompareN(c.a, c.b, c.n), c.result) << c.name;
}

TEST_F(ValueText, Crc32IsTheComplementOfTheUsualValue) {
  CRC32_Init();
  EXPECT_EQ(CRC32_String("abc"), 0xCADBBE3Du);
  EXPECT_EQ(CRC32_Bytes("abc", 3), 0xCADBBE3Du);
  EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
  double key = 1.0;
  EXPECT_EQ(CRC32_Bytes(&key, 8), CRC32_Bytes("\0\0\0\0\0\0\xF0\x3F", 8));
}

TEST_F(ValueText, EpsilonCompare) {
  EXPECT_TRUE(Real_Equal(1.000001, 1.000009));
  EXPECT_TRUE(Real_Less(1, 1.00002));
  EXPECT_FALSE(Real_Less(1, 1.000001));
  EXPECT_FALSE(Real_Greater(1.000001, 1));
  EXPECT_TRUE(Real_Greater(1.00002, 1));
  double saved = Math_Epsilon();
  Math_Epsilon() = 0.1;
  EXPECT_TRUE(Real_Equal(1.0, 1.05));
  Math_Epsilon() = saved;
  EXPECT_FALSE(Real_IsTrue(0.5));
  EXPECT_TRUE(Real_IsTrue(0.50001));
}

TEST_F(ValueText, RealToIntegerGivesTheX86Results) {
  const double nan = std::nan("");
  const struct {
    const char* name;
    double d;
    int32_t i32;
    int64_t i64;
  } cases[] = {
      {"truncates", 2.9, 2, 2},
      {"negative truncates", -2.9, -2, -2},
      {"int32 max", 2147483647.5, INT32_MAX, 2147483647},
      {"int32 min edge", -2147483648.9, INT32_MIN, -2147483648LL},
      {"past int32", 2147483648.0, INT32_MIN, 2147483648LL},
      {"below int32", -2147483649.0, INT32_MIN, -2147483649LL},
      {"past int64", 9.3e18, INT32_MIN, INT64_MIN},
      {"int64 min", -9223372036854775808.0, INT32_MIN, INT64_MIN},
      {"NaN", nan, INT32_MIN, INT64_MIN},
      {"infinity", HUGE_VAL, INT32_MIN, INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real_ToInt32(c.d), c.i32) << c.name;
    EXPECT_EQ(Real_ToInt64(c.d), c.i64) << c.name;
  }
}

TEST_F(ValueText, RoundEvenAndFloor) {
  const struct {
    double d, r;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4, 2}, {2.6, 3}, {-2.6, -3}};
  for (const auto& c : cases) EXPECT_EQ(Real_RoundEven(c.d), c.r) << c.d;
  EXPECT_TRUE(std::isnan(Real_RoundEven(std::nan(""))));
  EXPECT_EQ(Math_FloorF(-1.5f), -2.0f);
  EXPECT_EQ(Math_FloorF(2.999f), 2.0f);
}

}  // namespace
