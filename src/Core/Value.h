// GameValue, GameArray and the operations every other module uses on them:
// release, copy, element access with the owner and copy-on-write rules, text
// forms, serialisation, strings, UTF-8, CRC-32, the epsilon compare and the
// arithmetic of compiled code.
#pragma once

#include <cstddef>
#include <cstdint>

struct GameArray;
class IBuffer;

enum : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_KIND_MASK = 0x00FFFFFFu,
  VALUE_DS_LIST_FLAG = 0x40000000u,  // a value inside a data structure naming a ds_list
  VALUE_DS_MAP_FLAG = 0x80000000u,   // ... naming a ds_map
};

// The 16-byte cell of the scripting language. Which member of the union is live
// follows the kind: a string or array keeps its pointer there, so the real of a
// string or array reads as 0 through Real(). All-zero bytes are the real 0.
struct GameValue {
  uint32_t kind;
  uint32_t pad;
  union {
    double real;
    char* str;
    GameArray* arr;
    void* ptr;
  };

  uint32_t Kind() const { return kind & VALUE_KIND_MASK; }
  bool IsReal() const { return Kind() == VALUE_REAL; }
  bool IsString() const { return Kind() == VALUE_STRING; }
  bool IsArray() const { return Kind() == VALUE_ARRAY; }
  // The number of the value: 0 for a string or an array.
  double Real() const { return Kind() == VALUE_REAL ? real : 0.0; }
  // The text of a string value (null reads as ""), "" for anything else.
  const char* Text() const { return (Kind() == VALUE_STRING && str) ? str : ""; }
  // The pointer half: string block, array, or null for a real.
  void* Pointer() const { return Kind() == VALUE_REAL ? nullptr : ptr; }
};
static_assert(sizeof(GameValue) == 16, "GameValue must stay a 16-byte cell");
static_assert(offsetof(GameValue, real) == 8, "the 8-byte field follows the kind and its padding");

struct GameArrayRow {
  int32_t length;
  GameValue* items;
};

struct GameArray {
  int32_t refcount;
  GameArrayRow* rows;
  const GameValue* owner;  // compared with holders' addresses, never followed
  int32_t row_count;
};

// The last failed element access.
struct ArrayIndexErrorRecord {
  bool failed;
  int32_t row;
  int32_t column;
  int32_t row_count;
  int32_t row_length;  // -1 when the row lies outside the table
};
ArrayIndexErrorRecord& ArrayIndexError();

constexpr int32_t kArrayRowStride = 32000;

// Growable text with which compiled code builds strings.
struct TextBuffer {
  char* text;
  int32_t capacity;
  int32_t length;
};

// Makers for literals and results.
inline GameValue Value_Real(double d) {
  GameValue v{};
  v.kind = VALUE_REAL;
  v.real = d;
  return v;
}
// A new string value owning a copy of text (null text stays null).
GameValue Value_String(const char* text);
void Value_SetReal(GameValue* v, double d);     // releases what v held
void Value_SetString(GameValue* v, const char* text);  // releases what v held

// Releases a string or array v holds (a real holds nothing: inline, as it is
// by far the most frequent case).
void Value_FreeHeld(GameValue* v);
inline void Value_Free(GameValue* v) {
  if (!v->IsReal()) Value_FreeHeld(v);
}
// dst must hold no array; a string block it holds is reused when large enough.
// Copying a value onto itself does nothing.
void Value_CopyHeld(GameValue* dst, const GameValue* src);
inline void Value_Copy(GameValue* dst, const GameValue* src) {
  if (src->IsReal() && !dst->IsString()) {
    dst->real = src->real;
    dst->kind = src->kind;
    return;
  }
  Value_CopyHeld(dst, src);
}
void Value_CopyDeep(GameValue* dst, const GameValue* src);
GameArray* Array_New(const GameValue* owner);
GameArray* Array_Clone(GameArray* array, const GameValue* owner);
// False (out real 0, ArrayIndexError filled) for an index outside the array.
bool Value_GetElement(GameValue* out, GameValue* src, int32_t index);
// src may be a cell of dst's own array: it is copied before dst changes.
void Value_SetElement(GameValue* dst, const GameValue* src, int32_t index);
// Null for a negative row or column: callers must not write through it.
GameValue* Value_ElementRef(GameValue* v, int32_t index);

// Appends the value's text to a growable memory-manager block (start may be null
// with capacity 0). An array met again inside itself is not written again, nor
// is one nested inside 512 others.
void Value_ToText(char** cursor, char** start, int32_t* capacity, const GameValue* v);
// Convenience for callers: a new memory-manager block with the value's text.
char* Value_ToNewText(const GameValue* v);

// An array met again inside itself is written as an array with no rows; one
// nested inside 512 others (deeper than Value_Deserialise reads) as real 0.
void Value_Serialise(const GameValue* v, IBuffer* buffer);
// Releases what v held and reads a value into it. False (and v real 0, nothing
// left allocated) when the buffer runs out, a text lacks its zero byte, a count is
// negative or more than the bytes left could hold, or arrays nest too deep.
bool Value_Deserialise(GameValue* v, IBuffer* buffer);

char* String_Duplicate(const char* text);
char* String_Concat(const char* a, const char* b);
void* Code_Alloc(size_t size);
void Code_Free(void* block);
void TextBuffer_AppendText(TextBuffer* buffer, const char* text);
// The empty text or a text of one ASCII byte (n at most 1, below 0x80) as a
// block held by one table for good and shared read-only: the caller gets a
// holder's share of it, released as any text is. Null for any other text.
char* Value_SharedShortText(const char* bytes, size_t n);
// A block holding a copy of text for a value to own: the empty text or one
// ASCII byte is the shared block above, anything else a new block.
char* Value_CopyOfText(const char* text);
// Appends a text to a string value's own block in place, the block growing by
// doubling and a shared block copied first, so that building a text piece by
// piece costs time in proportion to the pieces (an empty text held with others
// becomes a copy of the tail instead). False, with nothing changed,
// for a value without a text block or a text that would pass 2 GiB.
bool Value_AppendText(GameValue* value, const char* tail);
// The value releases what it held and takes over a holder's share of text
// (a string value's or a stack slot's). The shared empty text into a value
// whose text is a small block of its own (`s = ""` before appends, mostly)
// empties that block instead, which is kept for the appends.
void Value_TakeText(GameValue* value, char* text);
// Texts shorter than this are never noted on their blocks (measuring one again
// costs less than a note, and the few notes stay with long texts): a block with
// no more room than this has no note to read or forget.
constexpr size_t kTextNotedBytes = 64;
// The bytes Value_AppendText has had to measure of the texts it appended to
// (those whose length no note kept), since the process started.
int64_t Value_TextBytesMeasured();

// A whole 4-byte form (lead F0 to F4, three continuation bytes, a code point
// from 0x10000 to 0x10FFFF) is one code point; anything else is read by its lead
// byte as a 1- to 3-byte form of 16 bits without checking the continuation
// bytes. A form cut short by the terminator stops at the terminator. Encode
// writes up to 4 bytes: code points beyond 0x10FFFF keep their low 16 bits.
uint32_t UTF8_Decode(const char** cursor);
void UTF8_Encode(char** cursor, uint32_t code_point);
int32_t UTF8_Length(const char* text);
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);
float Math_FloorF(float x);

// Reflected CRC-32 (0xEDB88320) without the final inversion: the complement of
// the usual value. Map keys hash with it.
void CRC32_Init();
uint32_t CRC32_String(const char* text);
uint32_t CRC32_Bytes(const void* data, size_t count);

// The epsilon of real comparisons (kMathStartEpsilon at start).
constexpr double kMathStartEpsilon = 1e-05;
double& Math_Epsilon();
bool Real_Equal(double a, double b);
bool Real_Less(double a, double b);
bool Real_Greater(double a, double b);
// Truth in compiled code: greater than 0.5.
inline bool Real_IsTrue(double d) { return d > 0.5; }

// Real to 32-bit integer as x86 converts: NaN or out of range gives INT32_MIN.
// (Inline: built-ins read most of their whole-number arguments through it.)
inline int32_t Real_ToInt32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}
int64_t Real_ToInt64(double d);
// Nearest integer, halves to even.
double Real_RoundEven(double d);

// The arithmetic of compiled code: the result replaces what out held (out may be
// v itself); v is never changed. Multiplying or dividing a string or an array is
// fatal ("invalid type for *=", "invalid type for /="); when the fatal error
// returns (the debugger is evaluating) the result is real 0.
GameValue* Value_MulDouble(GameValue* out, const GameValue* v, double d);
GameValue* Value_MulIntValue(GameValue* out, int32_t i, const GameValue* v);
GameValue* Value_MulDoubleValue(GameValue* out, double d, const GameValue* v);
GameValue* Value_DivDouble(GameValue* out, const GameValue* v, double d);
GameValue* Value_SubInt(GameValue* out, const GameValue* v, int32_t i);
GameValue* Value_SubIntValue(GameValue* out, int32_t i, const GameValue* v);
GameValue* Value_SubDoubleValue(GameValue* out, double d, const GameValue* v);
GameValue* Value_AddInt(GameValue* out, const GameValue* v, int32_t i);
GameValue* Value_AddDouble(GameValue* out, const GameValue* v, double d);
GameValue* Value_AddIntValue(GameValue* out, int32_t i, const GameValue* v);
GameValue* Value_AddDoubleValue(GameValue* out, double d, const GameValue* v);
