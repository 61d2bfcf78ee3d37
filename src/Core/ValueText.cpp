// Text forms of values, the string routines of compiled code, and UTF-8.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Core/CoreState.h"
#include "Core/Value.h"
#include "Platform/MemoryManager.h"

namespace {

struct TextSink {
  char** cursor;
  char** start;
  int32_t* capacity;
};

void Append(const TextSink& sink, const char* text, size_t n) {
  int64_t used = *sink.start ? *sink.cursor - *sink.start : 0;
  int64_t need = used + static_cast<int64_t>(n) + 1;  // the terminator
  if (need > *sink.capacity) {
    int64_t grown = static_cast<int64_t>(*sink.capacity) * 2;
    if (grown < need) grown = need + 1;
    if (grown > 0x7FFFFFFF) MemoryManager::OutOfMemory();
    *sink.start = static_cast<char*>(MEM_GROW(*sink.start, static_cast<size_t>(grown)));
    *sink.capacity = static_cast<int32_t>(grown);
  }
  char* at = *sink.start + used;
  std::memcpy(at, text, n);
  at[n] = '\0';
  *sink.cursor = at + n;
}

void Append(const TextSink& sink, const char* text) { Append(sink, text, std::strlen(text)); }

void RealText(const TextSink& sink, double d) {
  // Wide enough for any double in "%.2f" (the largest has 309 integer digits).
  char area[512];
  if (std::isnan(d)) {
    Append(sink, "NaN");
    return;
  }
  int32_t whole = Real_ToInt32(Real_RoundEven(d));
  if (static_cast<double>(whole) == d) {
    // The "%d" form without the formatter: whole numbers are most of what
    // scripts turn into text.
    const std::to_chars_result r = std::to_chars(area, area + sizeof area, whole);
    Append(sink, area, static_cast<size_t>(r.ptr - area));
    return;
  }
  std::snprintf(area, sizeof area, "%.2f", d);
  Append(sink, area);
}

constexpr size_t kMaxTextNesting = 512;

// `path` holds the arrays being written, so that an array holding itself ends
// the walk instead of recursing for ever.
void ValueText(const TextSink& sink, const GameValue* v, std::vector<const GameArray*>& path) {
  switch (v->Kind()) {
    case VALUE_REAL:
      RealText(sink, v->real);
      return;
    case VALUE_STRING:
      if (v->str) Append(sink, v->str);
      return;
    case VALUE_ARRAY:
      break;
    default:
      return;
  }
  const GameArray* array = v->arr;
  // Past this depth arrays are left out, as a cycle is: the walk stays off the
  // stack's end.
  if (path.size() >= kMaxTextNesting) return;
  for (const GameArray* open : path)
    if (open == array) return;
  Append(sink, "{ ");
  if (array) {
    path.push_back(array);
    for (int32_t r = 0; r < array->row_count; ++r) {
      const GameArrayRow& row = array->rows[r];
      for (int32_t c = 0; c < row.length; ++c) {
        if (c > 0) Append(sink, ",");
        ValueText(sink, &row.items[c], path);
      }
    }
    path.pop_back();
  }
  Append(sink, " }");
}

}  // namespace

void Value_ToText(char** cursor, char** start, int32_t* capacity, const GameValue* v) {
  std::vector<const GameArray*> path;
  ValueText(TextSink{cursor, start, capacity}, v, path);
}

char* Value_ToNewText(const GameValue* v) {
  // A whole number in 32 bits (RealText's "%d" form) is written straight into
  // its block: most texts made of numbers are counters and indices.
  if (v->Kind() == VALUE_REAL && v->real >= -2147483648.0 && v->real <= 2147483647.0) {
    const auto whole = static_cast<int32_t>(v->real);
    if (static_cast<double>(whole) == v->real) {
      char* text = static_cast<char*>(MEM_ALLOC(16, 1));  // "-2147483648" and its end fit
      *std::to_chars(text, text + 15, whole).ptr = '\0';
      return text;
    }
  }
  char* start = static_cast<char*>(MEM_ALLOC(16, 1));
  char* cursor = start;
  int32_t capacity = 16;
  Value_ToText(&cursor, &start, &capacity, v);
  return start;
}

// ---------------------------------------------------------------------------
// Strings

char* String_Duplicate(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MEM_ALLOC(n, 0));  // the copy fills it whole
  std::memcpy(copy, text, n);
  return copy;
}

char* String_Concat(const char* a, const char* b) {
  if (!a) return String_Duplicate(b);
  if (!b) return String_Duplicate(a);
  size_t na = std::strlen(a), nb = std::strlen(b);
  auto* joined = static_cast<char*>(MEM_ALLOC(na + nb + 1, 0));
  std::memcpy(joined, a, na);
  std::memcpy(joined + na, b, nb + 1);
  return joined;
}

namespace {

// strlen without the call for the empty text and a single character: most
// texts built piece by piece are short, and most pieces one character.
size_t ShortTextLength(const char* text) {
  if (text[0] == '\0') return 0;
  if (text[1] == '\0') return 1;
  return std::strlen(text);
}

// The byte length of the text in a block: kept with the block's note where a
// note has it (an append wrote it, or a walk measured the text), so building a
// text piece by piece does not measure the whole text at every piece. *noted
// says whether the block had a note; one too small for a noted text has none.
size_t BlockTextLength(const char* text, size_t capacity, bool* noted) {
  MemoryManager::BlockNote note;
  *noted = capacity > kTextNotedBytes && MemoryManager::GetNote(text, &note);
  if (*noted && note.word[0] >= 0 && static_cast<uint64_t>(note.word[0]) < capacity && text[note.word[0]] == '\0')
    return static_cast<size_t>(note.word[0]);
  const size_t length = ShortTextLength(text);
  g_coreState.text_bytes_measured += static_cast<int64_t>(length);
  return length;
}

// text[c] holds the byte c; text[0] the empty text.
struct SharedTexts {
  char* text[0x80];
};

std::atomic<const SharedTexts*> g_sharedTexts{nullptr};

// Out of line, with the guard of its first use, so that handing out a text
// saves no registers.
[[gnu::noinline]] const SharedTexts* MakeSharedTexts() {
  static const SharedTexts table = [] {
    SharedTexts made;
    for (int c = 0; c < 0x80; ++c) {
      made.text[c] = static_cast<char*>(MemoryManager::AllocLasting(2));
      made.text[c][0] = static_cast<char>(c);
    }
    return made;
  }();
  g_sharedTexts.store(&table, std::memory_order_release);
  return &table;
}

// The shared text of a byte below 0x80 (0: the empty text). A lasting block
// counts none of its holders: handing it out takes no share.
char* SharedText(unsigned char byte) {
  const SharedTexts* table = g_sharedTexts.load(std::memory_order_acquire);
  if (table == nullptr) table = MakeSharedTexts();
  return table->text[byte];
}
}  // namespace

char* Value_SharedShortText(const char* bytes, size_t n) {
  if (n > 1 || (n == 1 && static_cast<unsigned char>(bytes[0]) >= 0x80)) return nullptr;
  return SharedText(n == 1 ? static_cast<unsigned char>(bytes[0]) : 0);
}

char* Value_CopyOfText(const char* text) {
  const auto first = static_cast<unsigned char>(text[0]);
  if (first == 0 || (first < 0x80 && text[1] == '\0')) return SharedText(first);
  return String_Duplicate(text);
}

bool Value_AppendText(GameValue* value, const char* tail) {
  if (!value->IsString() || value->str == nullptr || tail == nullptr) return false;
  char* text = value->str;
  // Most texts built up are held by their variable alone: one look at the block.
  size_t capacity = MemoryManager::GetOwnSize(text);
  const bool shared = capacity == 0;
  if (shared) capacity = MemoryManager::GetSize(text);
  if (capacity == 0) return false;  // not a block of ours: its room is unknown
  // An empty text held with others (`s = ""` holds the shared one) becomes a
  // copy of the tail: a character is the shared block of it, with nothing made.
  if (text[0] == '\0' && shared) {
    if (std::strlen(tail) > 0x7FFFFFFEu) return false;
    value->str = Value_CopyOfText(tail);
    MEM_FREE(text);
    return true;
  }
  bool noted = false;
  const size_t length = BlockTextLength(text, capacity, &noted);
  const size_t more = ShortTextLength(tail);
  const size_t need = length + more + 1;
  if (need > 0x7FFFFFFFu) return false;
  // A block held by other values too is copied by the growth, not written over.
  if (capacity < need || shared) {
    text = static_cast<char*>(MEM_GROW(text, std::min<size_t>(std::max(need, capacity * 2), 0x7FFFFFFFu)));
    if (text == nullptr) return false;
    value->str = text;
  }
  if (more == 1) {
    text[length] = tail[0];
    text[length + 1] = '\0';
  } else {
    std::memcpy(text + length, tail, more + 1);
  }
  // The length for the next piece; the code points are counted when asked for.
  // A note the text had is brought up to date whatever its length.
  if (noted || length + more >= kTextNotedBytes)
    MemoryManager::SetNote(text, {{static_cast<int64_t>(length + more), -1, 0, 0}});
  return true;
}

namespace {
bool EmptyInPlace(GameValue* value, const char* text) {
  // Past this a block is let go of: an emptied text keeps no large block alive.
  constexpr uint32_t kKeptBytes = 256;
  if (text == nullptr || text[0] != '\0' || text != SharedText(0) ||
      value->kind != VALUE_STRING || value->str == nullptr || value->str == text)
    return false;
  const uint32_t capacity = MemoryManager::GetOwnSize(value->str);
  if (capacity == 0 || capacity > kKeptBytes) return false;
  if (capacity > kTextNotedBytes) MemoryManager::ForgetNote(value->str);
  value->str[0] = '\0';
  return true;
}
}  // namespace

void Value_TakeText(GameValue* value, char* text) {
  // (The shared empty text counts no holders: kept or not, nothing is owed.)
  if (EmptyInPlace(value, text)) return;
  Value_SetReal(value, 0.0);
  value->kind = VALUE_STRING;
  value->pad = 0;
  value->str = text;
}

int64_t Value_TextBytesMeasured() { return g_coreState.text_bytes_measured; }

void* Code_Alloc(size_t size) { return MEM_ALLOC(size, 0); }

void Code_Free(void* block) { MEM_FREE(block); }

void TextBuffer_AppendText(TextBuffer* buffer, const char* text) {
  if (!text) return;
  int64_t n = static_cast<int64_t>(std::strlen(text));
  int64_t capacity = buffer->capacity, length = buffer->length;
  if (capacity - 1 - length < n + 1) {
    int64_t grown = (capacity != 0 ? capacity : n + 1) * 3 / 2;
    if (grown < length + n + 1) grown = (length + n + 1) * 3 / 2;
    if (grown > 0x7FFFFFFF) MemoryManager::OutOfMemory();
    auto* block = static_cast<char*>(Code_Alloc(static_cast<size_t>(grown)));
    if (buffer->text && capacity > 0) std::memcpy(block, buffer->text, static_cast<size_t>(capacity));
    // The text may be the buffer's own: take it before the old block goes.
    std::memcpy(block + length, text, static_cast<size_t>(n) + 1);
    Code_Free(buffer->text);
    buffer->text = block;
    buffer->capacity = static_cast<int32_t>(grown);
  } else {
    std::memmove(buffer->text + length, text, static_cast<size_t>(n) + 1);
  }
  buffer->length = static_cast<int32_t>(length + n);
}

// ---------------------------------------------------------------------------
// UTF-8. A whole 4-byte form is one code point; any other byte is read by its
// lead byte alone (1, 2 or 3 bytes, kept to 16 bits), so text that is not
// well-formed reads as it always has. A lead byte whose continuation bytes are
// cut short by the terminator stops at the terminator rather than stepping past it.

namespace {

// The number of bytes the lead byte announces under the lead-byte rule.
int32_t UTF8_Width(uint8_t lead) {
  if (lead < 0x80) return 1;
  return (lead & 0x20) ? 3 : 2;
}

// The code point of a whole 4-byte form at p (lead F0 to F4, three continuation
// bytes, no overlong form, nothing past 0x10FFFF), or 0 when p holds none. Stops
// at the first byte that is not a continuation, so never passes the terminator.
uint32_t UTF8_FourByteCode(const uint8_t* p) {
  if (p[0] < 0xF0 || p[0] > 0xF4) return 0;
  for (int32_t i = 1; i < 4; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  uint32_t code = (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 |
                  (p[3] & 0x3Fu);
  return code >= 0x10000 && code <= 0x10FFFF ? code : 0;
}

}  // namespace

uint32_t UTF8_Decode(const char** cursor) {
  const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
  if (uint32_t whole = UTF8_FourByteCode(p)) {
    *cursor += 4;
    return whole;
  }
  uint32_t lead = p[0];
  int32_t width = UTF8_Width(static_cast<uint8_t>(lead));
  uint32_t code = width == 1 ? lead : (width == 2 ? (lead & 0x1F) : lead);
  int32_t used = 1;
  for (; used < width && p[used] != 0; ++used) code = code * 64 + (p[used] & 0x3F);
  // A form cut short reads as if its missing bytes were zero.
  for (int32_t missing = used; missing < width; ++missing) code *= 64;
  if (lead == 0) used = 0;
  *cursor += used;
  return code & 0xFFFF;
}

void UTF8_Encode(char** cursor, uint32_t code_point) {
  auto* p = reinterpret_cast<uint8_t*>(*cursor);
  if (code_point >= 0x10000 && code_point <= 0x10FFFF) {
    p[0] = static_cast<uint8_t>(0xF0 | (code_point >> 18));
    p[1] = static_cast<uint8_t>(0x80 | ((code_point >> 12) & 0x3F));
    p[2] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
    p[3] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
    *cursor += 4;
    return;
  }
  // Beyond UTF-8's range only the low 16 bits are kept.
  uint32_t c = code_point & 0xFFFF;
  if (c < 0x80) {
    p[0] = static_cast<uint8_t>(c);
    *cursor += 1;
  } else if (c < 0x800) {
    p[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
    p[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    *cursor += 2;
  } else {
    p[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
    p[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    p[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    *cursor += 3;
  }
}

int32_t UTF8_Length(const char* text) {
  if (!text) return 0;
  int32_t count = 0;
  const char* p = text;
  while (*p) {
    UTF8_Decode(&p);
    ++count;
  }
  return count;
}

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n) {
  const char* pa = a ? a : "";
  const char* pb = b ? b : "";
  if (*pa) {
    while (*pa && *pb && n > 0) {
      const char *at_a = pa, *at_b = pb;
      if (UTF8_Decode(&pa) != UTF8_Decode(&pb)) {
        pa = at_a;
        pb = at_b;
        break;
      }
      --n;
    }
  }
  if (n <= 0) return 0;
  return static_cast<int32_t>(UTF8_Decode(&pa)) - static_cast<int32_t>(UTF8_Decode(&pb));
}

// ---------------------------------------------------------------------------
// CRC-32 of map keys: reflected, polynomial 0xEDB88320, without the final
// inversion.

namespace {

uint32_t g_crcTable[256];
bool g_crcReady = false;

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    g_crcTable[i] = c;
  }
  g_crcReady = true;
}

uint32_t CrcStep(uint32_t crc, uint8_t byte) { return g_crcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8); }

}  // namespace

void CRC32_Init() { BuildCrcTable(); }

uint32_t CRC32_String(const char* text) {
  if (!g_crcReady) BuildCrcTable();
  uint32_t crc = 0xFFFFFFFFu;
  if (text)
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) crc = CrcStep(crc, *p);
  return crc;
}

uint32_t CRC32_Bytes(const void* data, size_t count) {
  if (!g_crcReady) BuildCrcTable();
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < count; ++i) crc = CrcStep(crc, p[i]);
  return crc;
}
