// Text forms, UTF-8, CRC-32, the epsilon compare and real-to-integer rules.
#include <cmath>
#include <cstring>
#include <limits>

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

TEST_F(ValueText, Utf8DecodeEncodeAndLength) {
  EXPECT_EQ(UTF8_Length("a\xC3\xA9\xE2\x82\xAC"), 3);
  EXPECT_EQ(UTF8_Length(""), 0);
  const struct {
    const char* name;
    const char* bytes;
    uint32_t code;
    int width;
  } cases[] = {
      {"ascii", "A", 0x41, 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
      {"four-byte lead read as three", "\xF0\x9F\x98", (0xF0 * 4096 + 0x1F * 64 + 0x18) & 0xFFFF, 3},
      {"cut short by the end", "\xE2\x82", (0xE2 * 4096 + 2 * 64) & 0xFFFF, 2},
  };
  for (const auto& c : cases) {
    const char* p = c.bytes;
    EXPECT_EQ(UTF8_Decode(&p), c.code) << c.name;
    EXPECT_EQ(p - c.bytes, c.width) << c.name;
  }
  for (uint32_t code : {0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x120ACu}) {
    char area[4] = {};
    char* w = area;
    UTF8_Encode(&w, code);
    const char* r = area;
    EXPECT_EQ(UTF8_Decode(&r), code & 0xFFFF) << std::hex << code;
    EXPECT_EQ(r, w) << std::hex << code;
  }
  // A lead byte at the very end never steps past the terminator.
  EXPECT_EQ(UTF8_Length("ab\xE2"), 3);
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
