/*
 * Decimals are read in two steps: Number_DecimalLength measures the accepted text, and
 * Number_DecimalValue converts just those bytes, so strtod cannot run on into forms the scan left
 * out. Number_LeadingInt works alone on zero-ended text.
 */
#include "Base/Number.h"

#include <locale.h>

#include <cstdlib>
#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipSign(const char* text, size_t i, size_t size) {
  return i < size && (text[i] == '+' || text[i] == '-') ? i + 1 : i;
}

size_t SkipDigits(const char* text, size_t i, size_t size) {
  while (i < size && IsDigit(text[i])) ++i;
  return i;
}

locale_t CLocale() {
  // Made once and kept, so a process locale with a decimal comma does not change how the point is
  // read.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace

size_t Number_DecimalLength(const char* text, size_t size) {
  size_t i = SkipSign(text, 0, size);
  size_t start = i;
  i = SkipDigits(text, i, size);
  size_t digits = i - start;
  if (i < size && text[i] == '.') {
    start = ++i;
    i = SkipDigits(text, i, size);
    digits += i - start;
  }
  if (digits == 0) return 0;
  // "2e+5" measures 4, but "2e+" only 1: without a digit the exponent is left out.
  if (i < size && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = SkipSign(text, i + 1, size);
    size_t end = SkipDigits(text, j, size);
    if (end > j) i = end;
  }
  return i;
}

double Number_DecimalValue(const char* text, size_t length) {
  if (length == 0) return 0.0;
  // strtod wants the number alone, ended by a zero.
  std::string number(text, length);
  return strtod_l(number.c_str(), nullptr, CLocale());
}

int32_t Number_LeadingInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int64_t v = 0;
  // Digits are still passed over but no longer added once v exceeds 2147483648, the size of
  // INT32_MIN; v stays at most 21474836489, so int64 cannot overflow.
  for (; IsDigit(*p); ++p)
    if (v <= static_cast<int64_t>(INT32_MAX) + 1) v = v * 10 + (*p - '0');
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}
