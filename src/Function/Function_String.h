// The conversions between reals and strings and the string built-ins.
//
// Strings are UTF-8; positions and counts are in code points from 1 (the byte
// built-ins count bytes). Code points are read and written with UTF8_Decode and
// UTF8_Encode: a whole 4-byte form is one code point; any other byte goes by
// its lead byte: below 0x80 one byte, bits 7 and 5 set three bytes, any other
// with bit 7 set two. Nothing here reads past a text's terminator, whatever its
// bytes, and searching is linear in the text and the needle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Function/BuiltinArgs.h"

// Text helpers behind the built-ins (usable by other families).

// The bytes the text measures and point-by-point steps have read since the
// process started (tests tell linear walks from quadratic ones with it).
int64_t String_BytesWalked();
// Code-point position (from 0) of the first occurrence of needle in text, or -1
// (also when either is empty).
int32_t String_Find(const char* needle, const char* text);
// count code points of s from code point start (fewer when s ends first),
// re-encoded; empty when start is at or past the end.
std::string String_Substring(const char* s, int64_t start, int64_t count);
// s without count code points from the 1-based index; unchanged when the index
// is outside s or count <= 0.
std::string String_DeleteAt(const char* s, int64_t index, int64_t count);
// s with the first (or every, left to right without overlap) occurrence of
// substr replaced by newstr (null counts as empty). False when the result would
// pass kBuiltinMaxTextBytes.
bool String_Replace(const char* s, const char* substr, const char* newstr, bool all,
                    std::string* out);
// Only the bytes of code points below 128.
std::string String_KeepAscii(const char* s);
// The number a text reads as: the longest leading plain decimal (optional sign,
// digits, point, exponent) after trimming; 0 when there is none.
double String_ToReal(const char* s);

BUILTIN_ROUTINE(F_Real);
BUILTIN_ROUTINE(F_String);
BUILTIN_ROUTINE(F_StringFormat);
BUILTIN_ROUTINE(F_Chr);
BUILTIN_ROUTINE(F_AnsiChar);
BUILTIN_ROUTINE(F_Ord);
BUILTIN_ROUTINE(F_StringLength);
BUILTIN_ROUTINE(F_StringPos);
BUILTIN_ROUTINE(F_StringCopy);
BUILTIN_ROUTINE(F_StringCharAt);
BUILTIN_ROUTINE(F_StringByteLength);
BUILTIN_ROUTINE(F_StringByteAt);
BUILTIN_ROUTINE(F_StringSetByteAt);
BUILTIN_ROUTINE(F_StringDelete);
BUILTIN_ROUTINE(F_StringInsert);
BUILTIN_ROUTINE(F_StringLower);
BUILTIN_ROUTINE(F_StringUpper);
BUILTIN_ROUTINE(F_StringRepeat);
BUILTIN_ROUTINE(F_StringLetters);
BUILTIN_ROUTINE(F_StringDigits);
BUILTIN_ROUTINE(F_StringLettersDigits);
BUILTIN_ROUTINE(F_StringReplace);
BUILTIN_ROUTINE(F_StringReplaceAll);
BUILTIN_ROUTINE(F_StringCount);
