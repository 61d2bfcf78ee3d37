#include <cmath>
#include <cstring>
#include <limits>

#include "../Code/ScriptTestUtil.h"
#include "BuiltinCall.h"
#include "Core/Constants.h"
#include "Code/VM.h"
#include "Function/Function_String.h"
#include "Room/GlobalBuiltins.h"
#include "Run/BuiltinVariables.h"

namespace builtintest {
namespace {

const double kStringNaN = std::numeric_limits<double>::quiet_NaN();
// Past the old 256-byte formatting area.
const std::string kWide = std::string(296, ' ') + "1.00";

// A call whose result is a string.
struct TextCase {
  const char* label;
  const char* name;
  std::vector<GameValue> (*args)();
  const char* want;
  const char* error;  // the reported message, or null for none
};

std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.label; }

class StringText : public BuiltinTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(StringText, GivesTheText) {
  const TextCase& c = GetParam();
  CallResult r = Call(c.name, c.args());
  EXPECT_EQ(r.kind, VALUE_STRING) << c.label;
  EXPECT_EQ(r.text, c.want) << c.label;
  if (c.error) {
    EXPECT_TRUE(r.error) << c.label;
    EXPECT_EQ(r.message, c.error) << c.label;
  } else {
    EXPECT_FALSE(r.error) << c.label << ": " << r.message;
  }
}

#define ARGS(...) [] { return std::vector<GameValue>{__VA_ARGS__}; }

INSTANTIATE_TEST_SUITE_P(Conversions, StringText, ::testing::Values(
    TextCase{"string(3)", "string", ARGS(R(3)), "3", nullptr},
    TextCase{"string(0.5)", "string", ARGS(R(0.5)), "0.50", nullptr},
    TextCase{"string(-0.0)", "string", ARGS(R(-0.0)), "0", nullptr},
    TextCase{"string(1e10)", "string", ARGS(R(1e10)), "10000000000.00", nullptr},
    TextCase{"string(-2147483648)", "string", ARGS(R(-2147483648.0)), "-2147483648", nullptr},
    TextCase{"string(2147483648)", "string", ARGS(R(2147483648.0)), "2147483648.00", nullptr},
    TextCase{"string(NaN)", "string", ARGS(R(kStringNaN)), "NaN", nullptr},
    TextCase{"string(2.5)", "string", ARGS(R(2.5)), "2.50", nullptr},
    TextCase{"string(-1.0000000001)", "string", ARGS(R(-1.0000000001)), "-1.00", nullptr},
    TextCase{"string('é')", "string", ARGS(S("é")), "é", nullptr},
    TextCase{"string(array)", "string", ARGS(Array({{1, 2}, {3}})), "{ 1,23 }", nullptr},
    TextCase{"format %4.2f", "string_format", ARGS(R(3.14159), R(6), R(2)), "3.14", nullptr},
    TextCase{"format %8.2f", "string_format", ARGS(R(5), R(10), R(2)), "    5.00", nullptr},
    TextCase{"format %-3.5f", "string_format", ARGS(R(123.456), R(2), R(5)), "123.45600", nullptr},
    TextCase{"format %-6.1f", "string_format", ARGS(R(-1.5), R(-5), R(1)), "-1.5  ", nullptr},
    TextCase{"format truncates", "string_format", ARGS(R(2.5), R(5.9), R(1.9)), " 2.5", nullptr},
    TextCase{"format wide", "string_format", ARGS(R(1), R(302), R(2)), kWide.c_str(), nullptr},
    TextCase{"format string", "string_format", ARGS(S("abc"), R(10), R(2)), "abc", nullptr},
    TextCase{"format NaN precision", "string_format", ARGS(R(1), R(1), R(kStringNaN)), "",
             "string_format : result is too long"},
    TextCase{"format huge width", "string_format", ARGS(R(1), R(1e9), R(2)), "",
             "string_format : result is too long"},
    TextCase{"chr(65)", "chr", ARGS(R(65)), "A", nullptr},
    TextCase{"chr(0x20AC)", "chr", ARGS(R(0x20AC)), "\xE2\x82\xAC", nullptr},
    TextCase{"chr(0x1F600)", "chr", ARGS(R(0x1F600)), "\xF0\x9F\x98\x80", nullptr},
    TextCase{"chr(0x10000)", "chr", ARGS(R(0x10000)), "\xF0\x90\x80\x80", nullptr},
    TextCase{"chr(0x10FFFF)", "chr", ARGS(R(0x10FFFF)), "\xF4\x8F\xBF\xBF", nullptr},
    TextCase{"chr(0x110000)", "chr", ARGS(R(0x110000)), "\xE0\x80\x80", nullptr},
    TextCase{"chr(0x11F600)", "chr", ARGS(R(0x11F600)), "\xEF\x98\x80", nullptr},
    TextCase{"chr(0)", "chr", ARGS(R(0)), "", nullptr},
    TextCase{"chr(-191)", "chr", ARGS(R(-191)), "A", nullptr},
    TextCase{"chr(233.9)", "chr", ARGS(R(233.9)), "é", nullptr},
    TextCase{"chr(NaN)", "chr", ARGS(R(kStringNaN)), "", nullptr},
    TextCase{"ansi_char(233)", "ansi_char", ARGS(R(233)), "\xE9", nullptr},
    TextCase{"ansi_char(321.5)", "ansi_char", ARGS(R(321.5)), "B", nullptr},
    TextCase{"ansi_char(256)", "ansi_char", ARGS(R(256)), "", nullptr}));

INSTANTIATE_TEST_SUITE_P(Extracting, StringText, ::testing::Values(
    TextCase{"copy(hello,2,3)", "string_copy", ARGS(S("hello"), R(2), R(3)), "ell", nullptr},
    TextCase{"copy(hello,0,2)", "string_copy", ARGS(S("hello"), R(0), R(2)), "he", nullptr},
    TextCase{"copy(héllo,2,3)", "string_copy", ARGS(S("héllo"), R(2), R(3)), "éll", nullptr},
    TextCase{"copy(€€€,3,9)", "string_copy", ARGS(S("€a€"), R(3), R(9)), "€", nullptr},
    TextCase{"copy(abc,4,1)", "string_copy", ARGS(S("abc"), R(4), R(1)), "", nullptr},
    TextCase{"copy(abc,5,1)", "string_copy", ARGS(S("abc"), R(5), R(1)), "",
             "string_copy(abc, 5, 1): Index is out of bounds"},
    TextCase{"copy(é€,4,-2)", "string_copy", ARGS(S("é€"), R(4), R(-2)), "",
             "string_copy(é€, 4, -2): Index is out of bounds"},
    TextCase{"copy(abc,2.5,1)", "string_copy", ARGS(S("abc"), R(2.5), R(1)), "b", nullptr},
    TextCase{"copy(abc,1,1e10)", "string_copy", ARGS(S("abc"), R(1), R(1e10)), "", nullptr},
    TextCase{"copy of a real", "string_copy", ARGS(R(123), R(1), R(2)), "", nullptr},
    TextCase{"copy of null text", "string_copy", ARGS(NullText(), R(1), R(2)), "", nullptr},
    TextCase{"copy with a string index", "string_copy", ARGS(S("abc"), S("1"), R(2)), "", nullptr},
    TextCase{"copy with 2 arguments", "string_copy", ARGS(S("abc"), R(1)), "", nullptr},
    TextCase{"char_at(abc,0)", "string_char_at", ARGS(S("abc"), R(0)), "a", nullptr},
    TextCase{"char_at(abc,4)", "string_char_at", ARGS(S("abc"), R(4)), "", nullptr},
    TextCase{"char_at(a€c,2)", "string_char_at", ARGS(S("a€c"), R(2)), "€", nullptr},
    TextCase{"char_at(NaN)", "string_char_at", ARGS(S("abc"), R(kStringNaN)), "a", nullptr},
    // Plain ASCII is stepped over 8 bytes at a time: the code points past it
    // and inside it land where the one-by-one walk puts them.
    TextCase{"char_at after 17 ASCII", "string_char_at", ARGS(S("abcdefghijklmnopq€r"), R(18)), "€", nullptr},
    TextCase{"char_at after 40 ASCII and a €", "string_char_at",
             ARGS(S("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN€x"), R(42)), "x", nullptr},
    TextCase{"char_at of a second € past 32 bytes", "string_char_at",
             ARGS(S("abcdefghijklmnopqrstu€vwxyzABCDEFGHIJKLMNOPQRS€T"), R(47)), "€", nullptr},
    TextCase{"char_at past the €", "string_char_at", ARGS(S("abcdefghijklmnopq€r"), R(19)), "r", nullptr},
    TextCase{"char_at 16 of 16 ASCII", "string_char_at", ARGS(S("abcdefghijklmnop"), R(16)), "p", nullptr},
    TextCase{"char_at 17 of 16 ASCII", "string_char_at", ARGS(S("abcdefghijklmnop"), R(17)), "", nullptr},
    TextCase{"char_at after a cut form", "string_char_at", ARGS(S("\xE2\x82" "abcdefghij"), R(3)), "c", nullptr},
    TextCase{"copy across the ASCII run", "string_copy", ARGS(S("abcdefgh€ijklmnop"), R(8), R(3)), "h€i", nullptr}));

INSTANTIATE_TEST_SUITE_P(Changing, StringText, ::testing::Values(
    TextCase{"delete(abcdef,3,2)", "string_delete", ARGS(S("abcdef"), R(3), R(2)), "abef", nullptr},
    TextCase{"delete(abcdef,3,0)", "string_delete", ARGS(S("abcdef"), R(3), R(0)), "abcdef", nullptr},
    TextCase{"delete(abcdef,7,1)", "string_delete", ARGS(S("abcdef"), R(7), R(1)), "abcdef", nullptr},
    TextCase{"delete(abcdef,0,1)", "string_delete", ARGS(S("abcdef"), R(0), R(1)), "abcdef", nullptr},
    TextCase{"delete(abcdef,6,9)", "string_delete", ARGS(S("abcdef"), R(6), R(9)), "abcde", nullptr},
    TextCase{"delete(é€ü,2,1)", "string_delete", ARGS(S("é€ü"), R(2), R(1)), "éü", nullptr},
    TextCase{"delete(é€ü,1,99)", "string_delete", ARGS(S("é€ü"), R(1), R(99)), "", nullptr},
    TextCase{"insert(X,abc,0)", "string_insert", ARGS(S("X"), S("abc"), R(0)), "Xabc", nullptr},
    TextCase{"insert(X,abc,99)", "string_insert", ARGS(S("X"), S("abc"), R(99)), "abcX", nullptr},
    TextCase{"insert(X,abc,4)", "string_insert", ARGS(S("X"), S("abc"), R(4)), "abcX", nullptr},
    TextCase{"insert(€,héllo,3)", "string_insert", ARGS(S("€"), S("héllo"), R(3)), "hé€llo",
             nullptr},
    TextCase{"insert(,abc,2)", "string_insert", ARGS(S(""), S("abc"), R(2)), "abc", nullptr},
    TextCase{"insert(null,abc,2)", "string_insert", ARGS(NullText(), S("abc"), R(2)), "", nullptr},
    TextCase{"insert(X,real,2)", "string_insert", ARGS(S("X"), R(5), R(2)), "", nullptr},
    TextCase{"set_byte(abc,4,65)", "string_set_byte_at", ARGS(S("abc"), R(4), R(65)), "abc",
             "string_set_byte_at : index beyond end of string"},
    TextCase{"set_byte(abc,0,65)", "string_set_byte_at", ARGS(S("abc"), R(0), R(65)), "abc",
             "string_set_byte_at : index beyond end of string"},
    TextCase{"set_byte(abc,2,65)", "string_set_byte_at", ARGS(S("abc"), R(2), R(65)), "aAc", nullptr},
    TextCase{"set_byte(abc,2,321)", "string_set_byte_at", ARGS(S("abc"), R(2), R(321)), "aAc",
             nullptr},
    TextCase{"set_byte(abc,2,0)", "string_set_byte_at", ARGS(S("abc"), R(2), R(0)), "a", nullptr},
    TextCase{"set_byte(abc,'2',65)", "string_set_byte_at", ARGS(S("abc"), S("2"), R(65)), "abc",
             nullptr},
    TextCase{"upper(éa)", "string_upper", ARGS(S("éa")), "éA", nullptr},
    TextCase{"lower(ÉA€Z)", "string_lower", ARGS(S("ÉA€Z")), "Éa€z", nullptr},
    TextCase{"upper(real)", "string_upper", ARGS(R(5)), "", nullptr},
    TextCase{"repeat(ab,3)", "string_repeat", ARGS(S("ab"), R(3)), "ababab", nullptr},
    TextCase{"repeat(ab,-1)", "string_repeat", ARGS(S("ab"), R(-1)), "", nullptr},
    TextCase{"repeat(é,2.5)", "string_repeat", ARGS(S("é"), R(2.5)), "éé", nullptr},
    TextCase{"repeat(ab,1e9)", "string_repeat", ARGS(S("ab"), R(1e9)), "",
             "string_repeat : result is too long"},
    TextCase{"repeat(x,2147483647)", "string_repeat", ARGS(S("x"), R(2147483647.0)), "",
             "string_repeat : result is too long"},
    TextCase{"repeat(ab,1e15)", "string_repeat", ARGS(S("ab"), R(1e15)), "", nullptr},
    TextCase{"letters", "string_letters", ARGS(S("a1-B2 é€Z")), "aBZ", nullptr},
    TextCase{"digits", "string_digits", ARGS(S("a1-B2 é€9")), "129", nullptr},
    TextCase{"lettersdigits", "string_lettersdigits", ARGS(S("a1-B2 é€9")), "a1B29", nullptr},
    TextCase{"replace_all(aaaa,aa,a)", "string_replace_all", ARGS(S("aaaa"), S("aa"), S("a")), "aa",
             nullptr},
    TextCase{"replace(abcabc,bc,)", "string_replace", ARGS(S("abcabc"), S("bc"), S("")), "aabc",
             nullptr},
    TextCase{"replace_all(abcabc,bc,null)", "string_replace_all",
             ARGS(S("abcabc"), S("bc"), NullText()), "aa", nullptr},
    TextCase{"replace_all(a€a€,€,ee)", "string_replace_all", ARGS(S("a€a€"), S("€"), S("ee")),
             "aeeaee", nullptr},
    TextCase{"replace_all(aXa,a,aa)", "string_replace_all", ARGS(S("aXa"), S("a"), S("aa")),
             "aaXaa", nullptr},
    TextCase{"replace(abc,,X)", "string_replace", ARGS(S("abc"), S(""), S("X")), "abc", nullptr},
    TextCase{"replace(abc,zz,X)", "string_replace", ARGS(S("abc"), S("zz"), S("X")), "abc", nullptr},
    TextCase{"replace(null,a,X)", "string_replace", ARGS(NullText(), S("a"), S("X")), "", nullptr}));

// Characters of four bytes are one code point each, read and written whole.
#define FACE "\xF0\x9F\x98\x80"
#define CAT "\xF0\x9F\x90\x88"
INSTANTIATE_TEST_SUITE_P(FourByte, StringText, ::testing::Values(
    TextCase{"delete(a😀b,2,1)", "string_delete", ARGS(S("a" FACE "b"), R(2), R(1)), "ab", nullptr},
    TextCase{"delete(😀a😀,1,2)", "string_delete", ARGS(S(FACE "a" FACE), R(1), R(2)), FACE, nullptr},
    TextCase{"delete(a😀b,3,1)", "string_delete", ARGS(S("a" FACE "b"), R(3), R(1)), "a" FACE,
             nullptr},
    TextCase{"copy(a😀b🐈c,2,3)", "string_copy", ARGS(S("a" FACE "b" CAT "c"), R(2), R(3)),
             FACE "b" CAT, nullptr},
    TextCase{"copy(😀😀,3,1)", "string_copy", ARGS(S(FACE FACE), R(3), R(1)), "", nullptr},
    TextCase{"copy(😀😀,4,1)", "string_copy", ARGS(S(FACE FACE), R(4), R(1)), "",
             "string_copy(" FACE FACE ", 4, 1): Index is out of bounds"},
    TextCase{"char_at(a😀b,2)", "string_char_at", ARGS(S("a" FACE "b"), R(2)), FACE, nullptr},
    TextCase{"char_at(a😀b,3)", "string_char_at", ARGS(S("a" FACE "b"), R(3)), "b", nullptr},
    TextCase{"insert(X,😀🐈,2)", "string_insert", ARGS(S("X"), S(FACE CAT), R(2)), FACE "X" CAT,
             nullptr},
    TextCase{"insert(😀,ab,2)", "string_insert", ARGS(S(FACE), S("ab"), R(2)), "a" FACE "b",
             nullptr},
    TextCase{"upper(😀a)", "string_upper", ARGS(S(FACE "a")), FACE "A", nullptr},
    TextCase{"lower(🐈A😀)", "string_lower", ARGS(S(CAT "A" FACE)), CAT "a" FACE, nullptr},
    TextCase{"letters(😀a)", "string_letters", ARGS(S(FACE "a1")), "a", nullptr},
    TextCase{"lettersdigits(😀a1)", "string_lettersdigits", ARGS(S(FACE "a1")), "a1", nullptr},
    TextCase{"repeat(😀,2)", "string_repeat", ARGS(S(FACE), R(2)), FACE FACE, nullptr},
    TextCase{"replace(😀x😀,😀,-)", "string_replace", ARGS(S(FACE "x" FACE), S(FACE), S("-")),
             "-x" FACE, nullptr},
    TextCase{"replace_all(a😀b😀,😀,🐈)", "string_replace_all",
             ARGS(S("a" FACE "b" FACE), S(FACE), S(CAT)), "a" CAT "b" CAT, nullptr},
    TextCase{"replace_all(😀b😀b,b,é)", "string_replace_all",
             ARGS(S(FACE "b" FACE "b"), S("b"), S("é")), FACE "é" FACE "é", nullptr},
    TextCase{"format(😀)", "string_format", ARGS(S(FACE), R(8), R(2)), FACE, nullptr},
    TextCase{"string(😀)", "string", ARGS(S(FACE)), FACE, nullptr}));

TEST_F(BuiltinTest, ReplaceAllThatWouldBlowUpFailsCleanly) {
  std::string big(size_t{1} << 20, 'a');
  std::string wide(200, 'b');
  CallResult r = Call("string_replace_all", {S(big), S("a"), S(wide)});
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.message, "string_replace_all : result is too long");
  EXPECT_EQ(r.text, "");
  // Within the limit the same call works.
  CallResult ok = Call("string_replace_all", {S(big), S("aaaa"), S("b")});
  EXPECT_FALSE(ok.error);
  EXPECT_EQ(ok.text, std::string(size_t{1} << 18, 'b'));
}

// A call whose result is a real.
struct StringRealCase {
  const char* label;
  const char* name;
  std::vector<GameValue> (*args)();
  double want;
};

std::ostream& operator<<(std::ostream& os, const StringRealCase& c) { return os << c.label; }

class StringReal : public BuiltinTest, public ::testing::WithParamInterface<StringRealCase> {};

TEST_P(StringReal, GivesTheNumber) {
  const StringRealCase& c = GetParam();
  CallResult r = Call(c.name, c.args());
  EXPECT_FALSE(r.error) << c.label << ": " << r.message;
  EXPECT_EQ(r.kind, VALUE_REAL) << c.label;
  EXPECT_EQ(r.real, c.want) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Numbers, StringReal, ::testing::Values(
    StringRealCase{"real('  12.5abc')", "real", ARGS(S("  12.5abc")), 12.5},
    StringRealCase{"real('é5')", "real", ARGS(S("é5")), 5},
    StringRealCase{"real('')", "real", ARGS(S("")), 0},
    StringRealCase{"real(null)", "real", ARGS(NullText()), 0},
    StringRealCase{"real('abc')", "real", ARGS(S("abc")), 0},
    StringRealCase{"real('0x1A')", "real", ARGS(S("0x1A")), 0},
    StringRealCase{"real('inf')", "real", ARGS(S("inf")), 0},
    StringRealCase{"real('nan')", "real", ARGS(S("nan")), 0},
    StringRealCase{"real('-.5e2x')", "real", ARGS(S("-.5e2x")), -50},
    StringRealCase{"real('1e')", "real", ARGS(S("1e")), 1},
    StringRealCase{"real('+7')", "real", ARGS(S("+7")), 7},
    StringRealCase{"real('\\t 42 \\r\\n')", "real", ARGS(S("\t 42 \r\n")), 42},
    StringRealCase{"real(3.25)", "real", ARGS(R(3.25)), 3.25},
    StringRealCase{"real(array)", "real", ARGS(Array({{4}})), 0},
    StringRealCase{"ord('')", "ord", ARGS(S("")), 0},
    StringRealCase{"ord('€')", "ord", ARGS(S("€")), 8364},
    StringRealCase{"ord('\\xF0\\x9F\\x98\\x80')", "ord", ARGS(S("\xF0\x9F\x98\x80")), 0x1F600},
    StringRealCase{"ord('\\xF4\\x8F\\xBF\\xBF')", "ord", ARGS(S("\xF4\x8F\xBF\xBF")), 0x10FFFF},
    StringRealCase{"ord of a cut 4-byte form", "ord", ARGS(S("\xF0\x9F\x98")), 0x7D8},
    StringRealCase{"length('a😀b🐈')", "string_length", ARGS(S("a" FACE "b" CAT)), 4},
    StringRealCase{"byte_length('😀')", "string_byte_length", ARGS(S(FACE)), 4},
    StringRealCase{"byte_at('😀',2)", "string_byte_at", ARGS(S(FACE), R(2)), -97},
    StringRealCase{"pos('b','😀🐈b')", "string_pos", ARGS(S("b"), S(FACE CAT "b")), 3},
    StringRealCase{"pos('🐈','😀🐈')", "string_pos", ARGS(S(CAT), S(FACE CAT)), 2},
    StringRealCase{"pos('😀','🐈')", "string_pos", ARGS(S(FACE), S(CAT)), 0},
    StringRealCase{"count('😀','😀x😀')", "string_count", ARGS(S(FACE), S(FACE "x" FACE)), 2},
    StringRealCase{"ord(65)", "ord", ARGS(R(65)), 0},
    StringRealCase{"length('a€é')", "string_length", ARGS(S("a€é")), 3},
    StringRealCase{"length of 16 ASCII and a €", "string_length", ARGS(S("abcdefghijklmnop€")), 17},
    StringRealCase{"length of a € and 16 ASCII", "string_length", ARGS(S("€abcdefghijklmnop")), 17},
    StringRealCase{"length of 23 ASCII", "string_length", ARGS(S("abcdefghijklmnopqrstuvw")), 23},
    // Past the 32-byte steps: a € after 40 ASCII, and one inside the first 32.
    StringRealCase{"length of 40 ASCII and a €", "string_length",
             ARGS(S("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN€x")), 42},
    StringRealCase{"length of a € inside 40 ASCII", "string_length",
             ARGS(S("abcdefghijklmnopqrstu€vwxyzABCDEFGHIJKLMN")), 41},
    StringRealCase{"length with a cut form", "string_length", ARGS(S("abcdefghij\xE2\x82")), 11},
    StringRealCase{"length(12)", "string_length", ARGS(R(12)), 0},
    StringRealCase{"byte_length('a€é')", "string_byte_length", ARGS(S("a€é")), 6},
    StringRealCase{"pos('b','abcb')", "string_pos", ARGS(S("b"), S("abcb")), 2},
    StringRealCase{"pos('','abc')", "string_pos", ARGS(S(""), S("abc")), 0},
    StringRealCase{"pos('é','aé')", "string_pos", ARGS(S("é"), S("aé")), 2},
    StringRealCase{"pos('€b','a€€b')", "string_pos", ARGS(S("€b"), S("a€€b")), 3},
    StringRealCase{"pos('bc','ab')", "string_pos", ARGS(S("bc"), S("ab")), 0},
    // A partial match that fails can hide the start of a real one.
    StringRealCase{"pos('aab','aaab')", "string_pos", ARGS(S("aab"), S("aaab")), 2},
    StringRealCase{"pos('abac','ababac')", "string_pos", ARGS(S("abac"), S("ababac")), 3},
    StringRealCase{"pos('ééü','éééü')", "string_pos", ARGS(S("ééü"), S("éééü")), 2},
    StringRealCase{"count('aba','ababa')", "string_count", ARGS(S("aba"), S("ababa")), 2},
    StringRealCase{"count('aab','aaabaab')", "string_count", ARGS(S("aab"), S("aaabaab")), 2},
    StringRealCase{"count('aa','aaaa')", "string_count", ARGS(S("aa"), S("aaaa")), 3},
    StringRealCase{"count('€','€a€')", "string_count", ARGS(S("€"), S("€a€")), 2},
    StringRealCase{"count('','aaaa')", "string_count", ARGS(S(""), S("aaaa")), 0},
    StringRealCase{"byte_at('abc',10)", "string_byte_at", ARGS(S("abc"), R(10)), 99},
    StringRealCase{"byte_at('abc',-5)", "string_byte_at", ARGS(S("abc"), R(-5)), 97},
    StringRealCase{"byte_at('é',1)", "string_byte_at", ARGS(S("é"), R(1)), -61},
    StringRealCase{"byte_at('',1)", "string_byte_at", ARGS(S(""), R(1)), 0},
    StringRealCase{"byte_at(real)", "string_byte_at", ARGS(R(5), R(1)), 0}));

// Text cut short or beyond three bytes: never read past the terminator
// (AddressSanitizer watches the exact-size blocks).
TEST_F(BuiltinTest, MalformedTextStaysInsideItsBytes) {
  const char* texts[] = {"\xE2",         "\xE2\x82",         "a\xC3",     "\xF0\x9F\x98\x80",
                         "\x80\x80\x80", "\xC0\x80x",        "\xF0\x9F", "\xF0\x9F\x98",
                         "\xF4\x90\x80", "\xF0\x90\x80\xC0"};
  for (const char* t : texts) {
    SCOPED_TRACE(testing::PrintToString(std::string(t)));
    Call("string_length", {S(t)});
    Call("string_copy", {S(t), R(1), R(5)});
    Call("string_char_at", {S(t), R(2)});
    Call("string_delete", {S(t), R(1), R(1)});
    Call("string_insert", {S("x"), S(t), R(2)});
    Call("string_upper", {S(t)});
    Call("string_pos", {S(t), S(t)});
    Call("string_pos", {S("\xE2\x82\xAC"), S(t)});
    Call("string_replace_all", {S(t), S("\xE2"), S("y")});
    Call("string_letters", {S(t)});
    Call("ord", {S(t)});
    Call("real", {S(t)});
  }
  EXPECT_EQ(Call("string_length", {S("\xE2")}).real, 1);
  EXPECT_EQ(Call("string_length", {S("a\xC3")}).real, 2);
  EXPECT_EQ(Call("string_length", {S("\xF0\x9F\x98\x80")}).real, 1);
  // A 4-byte lead without its three continuation bytes keeps the lead-byte rule:
  // three bytes read as one code point of 16 bits, re-encoded in its short form.
  EXPECT_EQ(Call("string_length", {S("\xF0\x9F\x98" "A")}).real, 2);
  EXPECT_EQ(Call("string_upper", {S("\xF0\x9F\x98" "a")}).text, "\xDF\x98" "A");
  EXPECT_EQ(Call("string_upper", {S("\xF4\x90\x80\x80")}).text, "\xE4\x90\x80");
  // An overlong zero decodes as code point 0, which ends a re-encoded text.
  EXPECT_EQ(Call("string_upper", {S("ab\xC0\x80x")}).text, "AB");
}

TEST(StringHelpers, FindSubstringDeleteReplace) {
  EXPECT_EQ(String_Find("c", "abc"), 2);
  EXPECT_EQ(String_Find("€", "é€"), 1);
  EXPECT_EQ(String_Find("", "abc"), -1);
  EXPECT_EQ(String_Find("a", nullptr), -1);
  EXPECT_EQ(String_Find("abcd", "abc"), -1);
  EXPECT_EQ(String_Substring("héllo", 1, 2), "él");
  EXPECT_EQ(String_Substring("héllo", 5, 2), "");
  EXPECT_EQ(String_Substring("héllo", 3, 99), "lo");
  EXPECT_EQ(String_DeleteAt("héllo", 2, 1), "hllo");
  std::string out;
  ASSERT_TRUE(String_Replace("a.b.c", ".", "::", true, &out));
  EXPECT_EQ(out, "a::b::c");
  ASSERT_TRUE(String_Replace("a.b.c", ".", "::", false, &out));
  EXPECT_EQ(out, "a::b.c");
  EXPECT_EQ(String_KeepAscii("é5€x"), "5x");
  EXPECT_EQ(String_ToReal("  -3.5e1 "), -35);
}

// A script reads a 50,000-character text out of a variable point by point. A
// read holds the variable's text instead of copying it, and a walk resumes where
// the last one in the same text stopped, so the bytes made and walked stay a
// small multiple of the text's length (copying or walking from the start at
// each point costs about half its square: over a billion bytes).
class StringWalk : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    Code_Constant_Init();
    GlobalBuiltins_Install();
    Variable_BuiltIn_Init();
  }
  void TearDown() override {
    Code_SetEngine(nullptr);
    Runner_Flags().use_vm = 0;
    Console_SetCapture(nullptr);
    BuiltinTest::TearDown();
  }
  // The tree, or the VM over it, runs what follows.
  void UseEngine(bool vm) { vm ? scripttest::UseVMEngine(&log) : scripttest::UseTreeEngine(&log); }
  std::string log;
};

TEST_F(StringWalk, ALongTextIsReadPointByPointInLinearWork) {
  struct Case {
    const char* label;
    const char* piece;                  // repeated 5,000 times
    std::vector<uint32_t> piece_points;  // its code points
    bool vm;
  } cases[] = {
      {"ASCII, tree", "abcdefghij", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, false},
      {"ASCII, VM", "abcdefghij", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, true},
      {"with a euro sign, tree", "abcdefghi\xE2\x82\xAC", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0x20AC}, false},
      {"with a euro sign, VM", "abcdefghi\xE2\x82\xAC", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0x20AC}, true},
  };
  constexpr int kRepeats = 5000;
  for (const Case& c : cases) {
    UseEngine(c.vm);
    const std::string program = std::string("var s, i, t, c; s = string_repeat(\"") + c.piece + "\", " +
                                std::to_string(kRepeats) +
                                "); t = 0; for (i = 1; i <= string_length(s); i += 1) "
                                "{ c = string_char_at(s, i); t += ord(c) mod 7 + (string_byte_length(c) - 1) * 100; } "
                                "return t;";
    double want = 0;
    for (uint32_t cp : c.piece_points) want += cp % 7 + (cp < 0x80 ? 0 : 200);
    want *= kRepeats;
    const int64_t text_bytes = static_cast<int64_t>(std::strlen(c.piece)) * kRepeats;
    const int64_t made_before = MemoryManager::MadeBytesOnThisThread();
    const int64_t walked_before = String_BytesWalked();
    EXPECT_EQ(scripttest::RunProgram(program), "ok: " + std::to_string(static_cast<int64_t>(want))) << c.label;
    const int64_t made = MemoryManager::MadeBytesOnThisThread() - made_before;
    const int64_t walked = String_BytesWalked() - walked_before;
    EXPECT_LT(made, 256 * text_bytes) << c.label;
    EXPECT_LT(walked, 8 * text_bytes) << c.label;
  }
}

// The measure kept on a long text must not outlive a change to it: a walk, then
// an append in place (the first append left the block room), then walks of the
// longer text and of a copy of it.
TEST_F(StringWalk, ALongTextChangedAfterAWalkIsMeasuredAnew) {
  const char* program =
      "var s, t, r; s = string_repeat(\"ab\xE2\x82\xAC\", 100); s += \"x\"; r = string_char_at(s, 150); "
      "s += \"yz\"; r += string_char_at(s, 302) + string(string_length(s)); "
      "t = s; s = string_repeat(\"\xE2\x82\xAC\", 400); r += string_char_at(t, 303) + string(string_length(t)); "
      "r += string(string_length(s)) + string_char_at(s, 400); return r;";
  for (bool vm : {false, true}) {
    UseEngine(vm);
    EXPECT_EQ(scripttest::RunProgram(program), "ok: \"\xE2\x82\xACy303z303400\xE2\x82\xAC\"") << (vm ? "VM" : "tree");
  }
}

// A script builds a long text piece by piece with `+=`. Each piece goes on the
// end of the variable's own block, whose length the block keeps: measuring the
// whole text at every piece, or copying it, costs about half the square of its
// length (for these 60,000 pieces, over a billion bytes). A copy of the text
// taken midway keeps what it held, and the text's length in code points is
// read between pieces.
TEST_F(StringWalk, ALongTextBuiltPieceByPieceCostsWorkInProportionToIt) {
  constexpr int kPieces = 60000;
  struct Case {
    const char* label;
    const char* body;  // the loop's body over s, t and i
    std::string (*piece)(int i);
    bool copy_at_half;  // t holds s as it was after half the pieces
    bool length_each_thousand;
  } cases[] = {
      {"a constant", "s += \"xy\";", [](int) { return std::string("xy"); }, false, false},
      {"a computed piece", "s += chr(97 + i mod 26);", [](int i) { return std::string(1, static_cast<char>(97 + i % 26)); },
       false, false},
      {"a euro sign, measured", "s += \"\xE2\x82\xAC\"; if (i mod 1000 == 0) n += string_length(s);",
       [](int) { return std::string("\xE2\x82\xAC"); }, false, true},
      {"copied midway", "s += string(i mod 10); if (i == 29999) t = s;",
       [](int i) { return std::to_string(i % 10); }, true, false},
  };
  for (const Case& c : cases) {
    for (bool vm : {false, true}) {
      UseEngine(vm);
      const std::string label = std::string(c.label) + (vm ? ", VM" : ", tree");
      std::string want, half;
      int64_t lengths = 0;
      for (int i = 0; i < kPieces; ++i) {
        want += c.piece(i);
        // Each piece is one code point.
        if (c.length_each_thousand && i % 1000 == 0) lengths += i + 1;
        if (i == kPieces / 2 - 1) half = want;
      }
      const std::string program = std::string("var s, t, i, n; s = \"\"; t = \"\"; n = 0; for (i = 0; i < ") +
                                  std::to_string(kPieces) + "; i += 1) { " + c.body +
                                  " } return string(n) + \"|\" + t + \"|\" + s;";
      const int64_t measured_before = Value_TextBytesMeasured();
      const int64_t made_before = MemoryManager::MadeBytesOnThisThread();
      const int64_t walked_before = String_BytesWalked();
      const std::string got = scripttest::RunProgram(program);
      const std::string expected =
          "ok: \"" + std::to_string(lengths) + "|" + (c.copy_at_half ? half : std::string()) + "|" + want + "\"";
      EXPECT_TRUE(got == expected) << label << ": " << got.size() << " bytes against " << expected.size();
      const auto text_bytes = static_cast<int64_t>(want.size());
      EXPECT_LT(Value_TextBytesMeasured() - measured_before, 4 * text_bytes) << label;
      EXPECT_LT(MemoryManager::MadeBytesOnThisThread() - made_before, 64 * text_bytes) << label;
      EXPECT_LT(String_BytesWalked() - walked_before, 64 * text_bytes) << label;
    }
  }
}

// A text built by appends to about the length from which its block keeps a
// note, emptied in place by `s = ""` and built again: the new text is measured
// as it is, whatever the old one left noted on the block.
TEST_F(StringWalk, ATextEmptiedInPlaceIsMeasuredAnew) {
  for (int length : {40, 63, 64, 65, 130, 250}) {
    for (bool vm : {false, true}) {
      UseEngine(vm);
      const std::string program =
          "var s, i, r; s = \"\"; for (i = 0; i < " + std::to_string(length) +
          "; i += 1) s += chr(97 + i mod 26); r = string(string_length(s)); s = \"\"; s += \"ab\"; s += chr(99); "
          "return r + \"|\" + s + \"|\" + string(string_length(s)) + \"|\" + string(string_byte_length(s));";
      EXPECT_EQ(scripttest::RunProgram(program), "ok: \"" + std::to_string(length) + "|abc|3|3\"")
          << length << (vm ? ", VM" : ", tree");
    }
  }
}

// A text whose last code point is cut short, measured, then completed by an
// append: the measure the append keeps counts the completed point once.
TEST_F(StringWalk, AnAppendCompletingACodePointIsCountedAnew) {
  const char* program =
      "var s, r; s = \"a\"; s += \"\xE2\"; r = string(string_length(s)); s += \"\x82\xAC\"; "
      "r += string(string_length(s)) + string_char_at(s, 2); s += \"b\"; r += string(string_length(s)); return r;";
  for (bool vm : {false, true}) {
    UseEngine(vm);
    EXPECT_EQ(scripttest::RunProgram(program), "ok: \"22\xE2\x82\xAC" "3\"") << (vm ? "VM" : "tree");
  }
}

// A character read out of a text or written as a constant is a block other
// values hold too: every write to the variable holding it gives that variable a
// text of its own, and the same character read again, written again, or made by
// chr or ansi_char, is still itself.
TEST_F(StringWalk, AOneCharacterTextIsNeverWrittenOverInPlace) {
  struct Case {
    const char* write;  // on @, which holds "b"
    const char* want;   // @ after it
  } cases[] = {
      {"@ += \"x\";", "bx"},
      {"@ = @ + \"yz\";", "byz"},
      {"@ = \"z\";", "z"},
      {"@ = string_upper(@);", "B"},
      {"@ = string_repeat(@, 3);", "bbb"},
      {"@ += \"\"; @ += \"q\";", "bq"},
  };
  // The holder: a local, an instance variable, a cell of a local array.
  const std::pair<const char*, const char*> holders[] = {{"var c; ", "c"}, {"", "c"}, {"var a; ", "a[1]"}};
  const char* const sources[] = {"string_char_at(\"abc\", 2)", "\"b\"", "chr(98)"};
  for (const Case& k : cases) {
    for (const auto& [declare, holder] : holders) {
      for (const char* source : sources) {
        for (bool vm : {false, true}) {
          UseEngine(vm);
          std::string program = std::string(declare) + "@ = " + source + "; " + k.write +
                                " return @ + \"|\" + chr(98) + string_char_at(\"xbx\", 2) + ansi_char(98) + "
                                "string_copy(\"abc\", 2, 1) + \"b\";";
          for (size_t at; (at = program.find('@')) != std::string::npos;) program.replace(at, 1, holder);
          EXPECT_EQ(scripttest::RunProgram(program), std::string("ok: \"") + k.want + "|bbbbb\"")
              << program << (vm ? " (VM)" : " (tree)");
        }
      }
    }
  }
}

// A long text read point by point keeps its measure while other long texts,
// each measured once, come and go beside it: they take the free places and the
// least used notes, not the one read at every step.
TEST_F(StringWalk, ALongTextKeepsItsMeasureBesideTextsMeasuredOnce) {
  constexpr int kRepeats = 10000;  // of a 10-byte piece
  constexpr int kEvery = 500;      // a passing text of 301 bytes every so many points
  const std::string program = "var s, i, t; s = string_repeat(\"abcdefghij\", " + std::to_string(kRepeats) +
                              "); t = 0; for (i = 1; i <= string_length(s); i += 1) { t += ord(string_char_at(s, i)); "
                              "if (i mod " + std::to_string(kEvery) +
                              " == 0) t += string_length(string_repeat(\"xy\", 150) + chr(97 + i mod 26)); } return t;";
  const int64_t text_bytes = 10 * kRepeats;
  const int64_t passing_bytes = 301 * (text_bytes / kEvery);
  const int64_t want = ('a' + 'b' + 'c' + 'd' + 'e' + 'f' + 'g' + 'h' + 'i' + 'j') * int64_t{kRepeats} +
                       301 * (text_bytes / kEvery);
  for (bool vm : {false, true}) {
    UseEngine(vm);
    const int64_t walked_before = String_BytesWalked();
    EXPECT_EQ(scripttest::RunProgram(program), "ok: " + std::to_string(want)) << (vm ? "VM" : "tree");
    EXPECT_LT(String_BytesWalked() - walked_before, 8 * text_bytes + 4 * passing_bytes) << (vm ? "VM" : "tree");
  }
}

// A built-in that only reads its arguments may read a local's short text
// where the local keeps it, with no share of its own. What it keeps (a map's
// key or value, a list's entry) outlives the local's next text, the same
// local may be two arguments, and the tree, the VM's words one by one, its
// fast forms and its general call (under the call trace) all agree, leaving
// no block behind.
TEST_F(StringWalk, ATextLentToABuiltInStaysWithItsHolder) {
  struct Case {
    const char* program;
    const char* want;
  } cases[] = {
      {"var s, n; s = \"ab\" + \"cd\"; n = string_length(s); s += \"e\"; "
       "return string(n) + s + string(string_length(s));",
       "\"4abcde5\""},
      {"var m, k, r; m = ds_map_create(); k = \"key\" + string(7); ds_map_add(m, k, k); k = \"other\"; "
       "r = ds_map_find_first(m) + \"=\" + ds_map_find_value(m, \"key7\") + k; ds_map_destroy(m); return r;",
       "\"key7=key7other\""},
      // A key too long to sit inside the map's node, and one too long to lend.
      {"var m, k, r; m = ds_map_create(); k = string_repeat(\"xyz\", 10); ds_map_add(m, k, k); k += \"!\"; "
       "r = ds_map_find_value(m, string_repeat(\"xyz\", 10)) + k; ds_map_destroy(m); return r;",
       "\"xyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyz!\""},
      {"var m, k, r; m = ds_map_create(); k = string_repeat(\"ab\", 200); ds_map_add(m, k, string_length(k)); "
       "k += \"c\"; r = string(ds_map_find_value(m, string_repeat(\"ab\", 200))) + \" \" + string(string_length(k)); "
       "ds_map_destroy(m); return r;",
       "\"400 401\""},
      {"var l, s, r; l = ds_list_create(); s = string_repeat(\"q\", 30); ds_list_add(l, s); ds_list_add(l, s); s = \"\"; "
       "r = ds_list_find_value(l, 0) + ds_list_find_value(l, 1) + s; ds_list_destroy(l); return string_length(r);",
       "60"},
      // A call among the arguments read after a local's.
      {"var s, t; s = \"hello\"; t = \"L\"; return string_insert(t, s, string_length(s) - 1) + "
       "string(string_pos(t, string_upper(s)));",
       "\"helLlo3\""},
      {"var s; s = \"abcabc\"; return string_count(s, s) * 10 + string_pos(s, s);", "11"},
  };
  enum Path { kTree, kPlain, kFast, kTraced };
  for (const Case& c : cases) {
    for (Path path : {kTree, kPlain, kFast, kTraced}) {
      UseEngine(path != kTree);
      VM_PlainMode() = path == kPlain;
      VM_CallTrace() = path == kTraced;
      const std::string first = scripttest::RunProgram(c.program);
      const int64_t blocks = MemoryManager::LiveBlocks();
      const std::string again = scripttest::RunProgram(c.program);
      const int64_t left = MemoryManager::LiveBlocks() - blocks;
      VM_CallTrace() = false;
      VM_PlainMode() = false;
      EXPECT_EQ(first, std::string("ok: ") + c.want) << c.program << " on path " << path;
      EXPECT_EQ(again, first) << c.program << " on path " << path;
      EXPECT_EQ(left, 0) << c.program << " on path " << path;
    }
  }
  VM_Reset();
}

// A run stopped while a text lies lent on the stack (an argument read after it
// fails) lets go of it without releasing it: its local still holds it.
TEST_F(StringWalk, ARunStoppedWithATextLentLeavesItToItsHolder) {
  Variable_SetUninitialisedAreErrors(true);
  for (bool vm : {false, true}) {
    UseEngine(vm);
    Error_State().debug_evaluating = true;
    Error_State().code_error_flag = false;
    const std::string got =
        scripttest::RunProgram("var s, u, r; s = string_repeat(\"ab\", 3); r = string_pos(u, s); return s;");
    EXPECT_TRUE(Error_State().code_error_flag) << got << (vm ? " (VM)" : " (tree)");
    Error_State().debug_evaluating = false;
    EXPECT_EQ(scripttest::RunProgram("var s; s = string_repeat(\"ab\", 3); return string_length(s) + string_pos(\"ba\", s);"),
              "ok: 8")
        << (vm ? "VM" : "tree");
  }
  Variable_SetUninitialisedAreErrors(false);
}

}  // namespace
}  // namespace builtintest
