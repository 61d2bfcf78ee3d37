// Numbers read from text: plain decimals in the C locale, as the original
// platform's atof and atol read them. No hexadecimal, "inf" or "nan".
#pragma once

#include <cstddef>
#include <cstdint>

// The length of the plain decimal at the start of [text, text + size): a sign,
// digits, a point and digits (at least one digit in all), then an exponent only
// when digits follow its "e" and sign. 0 when there is none.
size_t Number_DecimalLength(const char* text, size_t size);
// The value of the `length` bytes at text that Number_DecimalLength measured.
double Number_DecimalValue(const char* text, size_t length);
// The whole number that starts text after blanks (space, \t to \r): a sign and
// digits, anything after them ignored, held to the int32 range; 0 when none.
int32_t Number_LeadingInt(const char* text);
