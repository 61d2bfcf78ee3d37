// CStream: a growable in-memory byte stream with one read/write position. It
// carries the data-structure texts (little-endian integers, doubles and
// length-prefixed strings, turned into upper-case hexadecimal and back) and other
// modules' loaded bytes. Storage comes from the memory manager.
//
// Only the low 32 bits of capacity and position take part. A position outside
// the data (Seek does not clamp) reads as "no bytes remain", and a write from a
// negative position starts at 0, so no operation touches memory outside the block.
#pragma once

#include <cstdint>

struct CStream {
  bool borrowed = false;  // the data belongs to another stream or block
  int64_t capacity = 0;   // bytes of data
  int64_t position = 0;
  uint8_t* data = nullptr;
};

CStream* CStream_Create(int32_t capacity);
// Releases the data unless borrowed; capacity becomes 0.
void CStream_Destroy(CStream* s);
// CStream_Destroy, then deletes the stream.
void CStream_Free(CStream* s);

uint8_t* CStream_GetData(const CStream* s);
int32_t CStream_GetCapacity(const CStream* s);
int32_t CStream_GetPosition(const CStream* s);
void CStream_SetPosition(CStream* s, int32_t n);
// Origin 0 from the start, 1 from the position, 2 from the end; another origin
// leaves the position. Nothing is clamped. Returns the new position.
int32_t CStream_Seek(CStream* s, int32_t offset, int32_t origin);

// Copies min(n, bytes remaining) and advances by that count.
int32_t CStream_ReadBytes(CStream* s, void* destination, int32_t n);
// Grows to max(2 * capacity, position + n) when short; returns n (0 for none).
int32_t CStream_WriteBytes(CStream* s, const void* source, int32_t n);
// 0 without moving at or past the end; bytes past the end read as 0 and the
// position still advances by the value's size.
int32_t CStream_ReadInt32(CStream* s);
double CStream_ReadDouble(CStream* s);
// A u32 byte count, then the bytes. A count of 0 gives null; otherwise a new
// memory-manager block, zero-terminated, shorter when the stream ends early.
char* CStream_ReadString(CStream* s);
void CStream_WriteInt32(CStream* s, int32_t value);
void CStream_WriteDouble(CStream* s, double value);
void CStream_WriteString(CStream* s, const char* text);

// Every byte before the position as two upper-case hexadecimal digits (a new
// memory-manager block in *out, null when the position is 0 or less). Returns
// the position.
int32_t CStream_ToHex(const CStream* s, char** out);
// Replaces the bytes with the decoded hexadecimal pairs (either case); an empty
// text changes nothing. Position 0.
void CStream_FromHex(CStream* s, const char* text);
// Replaces the data with the named file's bytes from offset skip on, read from
// the save area when it is there, else the program folder; empty when neither
// has it or skip lies outside the file. The position is not changed.
void CStream_LoadFile(CStream* s, const char* name, int32_t skip);
// n 0: appends the whole source. n > 0 with borrow: views n bytes of the source
// at its position. n > 0 without: appends up to n of the source's remaining
// bytes. The source's position advances past what was taken; returns that count.
int64_t CStream_CopyFrom(CStream* s, CStream* source, int64_t n, bool borrow);
// Substitutes every byte of start .. start + count - 1 (count <= 0: to the end)
// through a permutation of the 256 byte values that the seed alone determines.
void CStream_Descramble(CStream* s, int32_t seed, int32_t start, int32_t count);
// The permutation CStream_Descramble applies for a seed (table[b] replaces b).
void CStream_DescrambleTable(int32_t seed, uint8_t table[256]);
