/*
 * Implements an in-memory byte stream: a data block, its capacity, and one position shared by
 * reads and writes. Reads are limited to the bytes that remain, while writes first pass through
 * Reserve, which grows the block and turns a borrowed view into an owned copy. The borrowed flag
 * decides who frees the data, since a view's bytes belong to the stream it was taken from.
 * Capacity also serves as the data's length, so after a growing write it can exceed what was
 * written.
 */
#include "Support/Stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "File/FileData.h"
#include "File/FileLocations.h"
#include "Platform/MemoryManager.h"

namespace {

// The low 32 bits, as every operation sees them.
int64_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Bytes that remain after the position; none for a position outside the data.
int64_t Remaining(const CStream* s) {
  int64_t capacity = Low32(s->capacity), position = Low32(s->position);
  return position >= 0 && position < capacity ? capacity - position : 0;
}

// The largest stream: sizes are 32-bit.
constexpr int64_t kMaxBytes = INT32_MAX;

// Makes room for n bytes at the position: the data grows to
// max(2 * capacity, position + n), new bytes zero. False when it cannot.
bool Reserve(CStream* s, int64_t n) {
  // A seek can leave the position negative; writing then starts at the first byte.
  if (s->position < 0) s->position = 0;
  int64_t capacity = std::max<int64_t>(Low32(s->capacity), 0);
  int64_t need = s->position + n;
  if (need <= capacity && !s->borrowed) return true;
  if (need <= capacity && s->borrowed) {
    // A view cannot be written into: take a copy of the viewed bytes first.
    need = capacity;
  }
  // Doubling spares repeated small writes a copy each time. With capacity 8 and position 6,
  // writing 4 bytes needs 10 and gets 16; writing 20 needs and gets 26. If doubling passes the
  // limit, the bare need is tried.
  int64_t grown = std::max(2 * capacity, need);
  if (grown > kMaxBytes) grown = need;
  if (grown > kMaxBytes) return false;
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(grown), 1));
  if (!block) return false;
  if (s->data && capacity > 0) std::memcpy(block, s->data, static_cast<size_t>(capacity));
  // The old block goes only after its bytes are copied; a view's bytes are left to their owner.
  if (!s->borrowed) MEM_FREE(s->data);
  s->data = block;
  s->borrowed = false;
  s->capacity = grown;
  return true;
}

}  // namespace

CStream* CStream_Create(int32_t capacity) {
  auto* s = new CStream;
  if (capacity > 0) {
    s->data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(capacity), 1));
    s->capacity = capacity;
  }
  return s;
}

void CStream_Destroy(CStream* s) {
  if (!s) return;
  if (!s->borrowed) MEM_FREE(s->data);
  s->data = nullptr;
  s->borrowed = false;
  s->capacity = 0;
}

void CStream_LoadFile(CStream* s, const char* name, int32_t skip) {
  CStream_Destroy(s);
  std::vector<uint8_t> bytes;
  // A copy in the save area wins. If it exists but cannot be loaded, the other location is not
  // tried.
  const bool read = File_ExistsInSaveArea(name) ? File_LoadFromSaveArea(name, &bytes)
                                                : File_Exists(name) && File_Load(name, &bytes);
  // The old data is already gone here, so each failure leaves the stream empty. The skip must
  // leave at least one byte: 10 bytes with a skip of 4 give a capacity of 6.
  if (!read || skip < 0 || static_cast<size_t>(skip) >= bytes.size()) return;
  const size_t n = bytes.size() - static_cast<size_t>(skip);
  s->data = static_cast<uint8_t*>(MEM_ALLOC(n, 1));
  std::memcpy(s->data, bytes.data() + skip, n);
  s->capacity = static_cast<int64_t>(n);
}

void CStream_Free(CStream* s) {
  CStream_Destroy(s);
  delete s;
}

uint8_t* CStream_GetData(const CStream* s) { return s->data; }
int32_t CStream_GetCapacity(const CStream* s) { return static_cast<int32_t>(Low32(s->capacity)); }
int32_t CStream_GetPosition(const CStream* s) { return static_cast<int32_t>(Low32(s->position)); }
void CStream_SetPosition(CStream* s, int32_t n) { s->position = n; }

int32_t CStream_Seek(CStream* s, int32_t offset, int32_t origin) {
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = Low32(s->position); break;
    case 2: base = Low32(s->capacity); break;
    default: return CStream_GetPosition(s);
  }
  // The result is not clamped to the data. A position before the start or past the end is kept,
  // and Remaining then reports no bytes.
  s->position = Low32(base + offset);
  return CStream_GetPosition(s);
}

int32_t CStream_ReadBytes(CStream* s, void* destination, int32_t n) {
  // A negative n makes the count negative, which the next test turns into 0 bytes read.
  int64_t count = std::min<int64_t>(n, Remaining(s));
  if (!destination || count <= 0) return 0;
  std::memcpy(destination, s->data + Low32(s->position), static_cast<size_t>(count));
  s->position = Low32(s->position) + count;
  return static_cast<int32_t>(count);
}

int32_t CStream_WriteBytes(CStream* s, const void* source, int32_t n) {
  if (!source || n <= 0) return 0;
  if (!Reserve(s, n)) return 0;
  std::memcpy(s->data + s->position, source, static_cast<size_t>(n));
  s->position += n;
  return n;
}

namespace {

// Reads `size` bytes into out (zero past the end) and advances by size, unless
// the stream is already at its end.
void ReadFixed(CStream* s, void* out, int32_t size) {
  std::memset(out, 0, static_cast<size_t>(size));
  if (Low32(s->position) >= Low32(s->capacity)) return;
  int64_t count = std::min<int64_t>(size, Remaining(s));
  if (count > 0) std::memcpy(out, s->data + Low32(s->position), static_cast<size_t>(count));
  // The position moves by the full size even when fewer bytes were there: with capacity 6 and
  // position 4, a 4-byte read copies 2, leaves the rest zero and ends at 8.
  s->position = Low32(Low32(s->position) + size);
}

void WriteFixed(CStream* s, const void* in, int32_t size) {
  if (!Reserve(s, size)) return;
  std::memcpy(s->data + s->position, in, static_cast<size_t>(size));
  s->position += size;
}

}  // namespace

int32_t CStream_ReadInt32(CStream* s) {
  int32_t v;
  ReadFixed(s, &v, 4);
  return v;
}

double CStream_ReadDouble(CStream* s) {
  double v;
  ReadFixed(s, &v, 8);
  return v;
}

char* CStream_ReadString(CStream* s) {
  uint32_t length = 0;
  int64_t left = Remaining(s);
  if (left >= 4) {
    std::memcpy(&length, s->data + s->position, 4);
    s->position += 4;
  } else if (left > 0) {
    // A count cut off by the end of the data is still used; length began as 0, so its absent bytes
    // are zero.
    std::memcpy(&length, s->data + s->position, static_cast<size_t>(left));
    s->position += left;
  }
  // An empty string comes back as null, with its count already consumed, so callers must accept
  // null.
  if (length == 0) return nullptr;
  // The text can hold no more than the bytes that remain: a larger count from
  // a damaged stream must not size the block.
  int64_t take = std::min<int64_t>(length, Remaining(s));
  // A count of 100 with 5 bytes left allocates 6.
  auto* block = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(take) + 1, 1));
  CStream_ReadBytes(s, block, static_cast<int32_t>(take));
  return block;
}

void CStream_WriteInt32(CStream* s, int32_t value) { WriteFixed(s, &value, 4); }
void CStream_WriteDouble(CStream* s, double value) { WriteFixed(s, &value, 8); }

void CStream_WriteString(CStream* s, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  // Tested before the count is written, so that a text that is too long leaves the stream
  // untouched.
  if (n > static_cast<size_t>(kMaxBytes)) return;
  uint32_t count = static_cast<uint32_t>(n);
  WriteFixed(s, &count, 4);
  // No terminator is stored: "abc" takes 7 bytes, while null and "" both take just the 4 bytes of
  // a zero count.
  if (n > 0) CStream_WriteBytes(s, text, static_cast<int32_t>(n));
}

// Converts the bytes before the position, not the whole capacity, and returns the number of bytes,
// which is half the number of digits.
int32_t CStream_ToHex(const CStream* s, char** out) {
  int64_t position = Low32(s->position);
  if (position <= 0) {
    *out = nullptr;
    return static_cast<int32_t>(position);
  }
  int64_t bytes = std::min(position, std::max<int64_t>(Low32(s->capacity), 0));
  static const char kDigits[] = "0123456789ABCDEF";
  auto* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(2 * position) + 1, 1));
  for (int64_t i = 0; i < position; ++i) {
    // The position may lie past the data; the bytes beyond it are written as "00".
    uint8_t b = i < bytes ? s->data[i] : 0;
    text[2 * i] = kDigits[b >> 4];
    text[2 * i + 1] = kDigits[b & 15];
  }
  *out = text;
  return static_cast<int32_t>(position);
}

namespace {
bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
uint8_t Nibble(char c) {
  auto u = static_cast<uint8_t>(c);
  // Letters of either case have bit 0x40 set and low bits that count from 1: 'B' is 0x42, so 2 + 9
  // = 11, while '7' is 0x37 and gives 7. Only meaningful for hexadecimal digits.
  return static_cast<uint8_t>((u & 0x40) ? (u & 15) + 9 : (u & 15));
}
}  // namespace

void CStream_FromHex(CStream* s, const char* text) {
  if (!text || !*text) return;
  size_t length = std::strlen(text);
  int64_t k = 0;
  // A final digit without a partner is ignored: "41F" gives the one byte 0x41.
  for (size_t i = 0; i + 1 < length; i += 2)
    if (IsHexDigit(text[i]) && IsHexDigit(text[i + 1])) ++k;
  if (k > kMaxBytes) return;
  // Asks for the block's real size because it can exceed the capacity after a shorter decode. A
  // view is never reused, as decoding into it would overwrite its owner's bytes.
  if (!s->borrowed && s->data && MemoryManager::GetSize(s->data) >= static_cast<uint64_t>(k)) {
    // the block is large enough already
  } else {
    if (!s->borrowed) MEM_FREE(s->data);
    s->data = k > 0 ? static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(k), 1)) : nullptr;
    s->borrowed = false;
  }
  for (int64_t i = 0; i < k; ++i)
    s->data[i] = static_cast<uint8_t>(16 * Nibble(text[2 * i]) + Nibble(text[2 * i + 1]));
  s->capacity = k;
  s->position = 0;
}

int64_t CStream_CopyFrom(CStream* s, CStream* source, int64_t n, bool borrow) {
  // Zero means the whole source from its start, whatever its position, and always copies, even
  // when borrow is set.
  if (n == 0) {
    int32_t size = CStream_GetCapacity(source);
    source->position = 0;
    int32_t copied = size > 0 ? CStream_WriteBytes(s, source->data, size) : 0;
    source->position = size;
    return copied;
  }
  if (n < 0) return 0;
  int64_t left = Remaining(source);
  if (borrow) {
    // A view never reaches past the source's bytes.
    n = std::min(n, left);
    if (!s->borrowed) MEM_FREE(s->data);
    s->borrowed = true;
    // The view points into the source's block, so it is valid only while that block lives; a
    // growing write to the source or its destruction can free it.
    s->data = left > 0 ? source->data + Low32(source->position) : nullptr;
    s->capacity = n;
    // A view starts at its own end, so it has to be sought back to 0 before reading.
    s->position = n;
    source->position = Low32(source->position) + n;
    return n;
  }
  n = std::min(n, left);
  int32_t copied = n > 0 ? CStream_WriteBytes(s, source->data + Low32(source->position), static_cast<int32_t>(n)) : 0;
  source->position = Low32(source->position) + n;
  return copied;
}

void CStream_DescrambleTable(int32_t seed, uint8_t table[256]) {
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  // Fisher-Yates driven by a 32-bit linear congruential sequence of the seed.
  uint32_t state = static_cast<uint32_t>(seed);
  for (int i = 255; i > 0; --i) {
    state = state * 1664525u + 1013904223u;
    // The shift drops the low bits, which repeat with short periods in such a sequence. The result
    // lies in 0..i, so an entry may stay where it is.
    int j = static_cast<int>((state >> 8) % static_cast<uint32_t>(i + 1));
    std::swap(table[i], table[j]);
  }
}

void CStream_Descramble(CStream* s, int32_t seed, int32_t start, int32_t count) {
  int64_t capacity = std::max<int64_t>(Low32(s->capacity), 0);
  // Views are refused because the bytes are replaced in place, which would alter the stream they
  // belong to.
  if (start < 0 || start >= capacity || s->borrowed) return;
  // The sum is taken in 64 bits so that it cannot overflow. With capacity 100, start 90 and count
  // 20 the end is 100; a count of 0 or less runs to the end of the data.
  int64_t end = count <= 0 ? capacity : std::min<int64_t>(capacity, int64_t{start} + count);
  uint8_t table[256];
  CStream_DescrambleTable(seed, table);
  // The table is a permutation of 0..255, so different byte values stay different.
  for (int64_t i = start; i < end; ++i) s->data[i] = table[s->data[i]];
}
