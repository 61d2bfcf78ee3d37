// Small text helpers: joining, trimming and the 8-bit/16-bit conversions.
// Texts are memory-manager blocks.
#pragma once

#include <cstdint>

// Joins the non-null, non-empty texts into `buffer` (grown, or made when null)
// and returns it; null, with the buffer untouched, when there are none. A text
// may be the buffer itself.
char* String_ConcatMany(char* buffer, const char* t1, const char* t2 = nullptr,
                        const char* t3 = nullptr, const char* t4 = nullptr,
                        const char* t5 = nullptr, const char* t6 = nullptr,
                        const char* t7 = nullptr, const char* t8 = nullptr,
                        const char* t9 = nullptr, const char* t10 = nullptr);

// *holder receives `text` without leading and trailing bytes of value 32 or
// less read as signed (so bytes 128..255 are trimmed too); null text frees
// *holder and leaves it null. The block is reused when large enough.
void String_AssignTrimmed(char** holder, const char* text);

// One UTF-16 unit per byte, the byte sign-extended; a new block.
char16_t* String_ToWide(const char* text);
// One byte per UTF-16 unit, its low byte; a new block.
char* String_WideToNarrow(const char16_t* text);
