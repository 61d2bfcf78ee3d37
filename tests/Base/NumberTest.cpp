/*
 * Checks three ways of reading numbers from text: measuring the plain decimal a text begins with,
 * turning a given count of bytes into a double, and reading a leading 32-bit integer. Measuring
 * and converting are tested apart, so the value test passes its lengths by hand. That test also
 * changes the numeric locale of the whole process and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>

#include "Base/Number.h"

namespace {

TEST(Number, DecimalLengthTakesOnlyAPlainDecimal) {
  // An exponent counts only when a digit follows it: "1e+" measures 1, while "-3.5e1x" measures 6
  // and stops at the x.
  struct Case {
    const char* text;
    size_t length;
  } cases[] = {
      {"12", 2},      {"-3.5e1x", 6}, {"+.5", 3},     {"5.", 2},     {".", 0},
      {"-", 0},       {"", 0},        {"e5", 0},      {"1e", 1},     {"1e+", 1},
      {"1E-2", 4},    {"0x10", 1},    {"inf", 0},     {"nan", 0},    {"-.e1", 0},
      {"1.2.3", 3},   {" 1", 0},      {"1 2", 1},     {"+-1", 0},    {"007", 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Number_DecimalLength(c.text, std::strlen(c.text)), c.length) << '"' << c.text << '"';
}

TEST(Number, DecimalLengthStopsAtTheGivenSize) {
  EXPECT_EQ(Number_DecimalLength("123", 2), 2u);
  EXPECT_EQ(Number_DecimalLength("1e5", 2), 1u) << "the exponent's digit lies past the end";
  EXPECT_EQ(Number_DecimalLength("-", 1), 0u);
}

TEST(Number, DecimalValueReadsInTheCLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, since a later setlocale call may overwrite the text that the earlier one
  // returned.
  std::string saved = old ? old : "C";
  // A locale whose decimal mark is a comma, where the machine has one.
  bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(Number_DecimalValue("-3.25", 5), -3.25) << (comma ? "under a comma locale" : "");
  EXPECT_EQ(Number_DecimalValue("1e3", 3), 1000);
  EXPECT_EQ(Number_DecimalValue("12345", 2), 12) << "only the measured bytes";
  EXPECT_EQ(Number_DecimalValue("", 0), 0);
  EXPECT_TRUE(std::isinf(Number_DecimalValue("1e999", 5)));
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Number, LeadingIntLikeAtol) {
  struct Case {
    const char* text;
    // Values outside the 32-bit range stop at the nearer limit instead of wrapping.
    int32_t expected;
  } cases[] = {
      {"12abc", 12},          {"  -7", -7},          {"+3", 3},
      {"x", 0},               {"", 0},               {"0x10", 0},
      {"1e5", 1},             {"inf", 0},            {"\t\n42", 42},
      {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX}, {"- 5", 0},         {"1.9", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Number_LeadingInt(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(Number_LeadingInt(nullptr), 0);
}

}  // namespace
