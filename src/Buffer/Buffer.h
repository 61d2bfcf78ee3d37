// Byte buffers: a block of bytes with a size, an alignment, a kind and a
// position, read and written in typed units; and the table that gives scripts
// their buffer indices.
//
// Kinds: 0 fixed, 1 grow (doubles when written past its end), 2 wrap (continues
// at 0 after the end), 3 fast (single bytes only, no alignment). Any other kind
// number behaves as fixed.
//
// Types: 1 u8, 2 s8, 3 u16, 4 s16, 5 u32, 6 s32, 7 f16 (unsupported), 8 f32,
// 9 f64, 10 bool, 11 string (the text and a zero byte). Little-endian.
//
// Sequential access aligns the position first: position = roundup(position +
// phase, alignment) - phase. The phase is the length of the wraps done so far
// modulo the alignment, so in a wrap buffer alignment holds for the whole stream.
//
// Results: Write gives 0, -1 (unsupported type), -2 (no room), -4 (a fast buffer
// refusing the type). Read gives 0; at the end of the data (or a unit or string
// that does not fit) it gives -3 and the value read is the real -3. Nothing here
// ever reads or writes outside the buffer's own bytes.
//
// Save and Base64Encode take a region that never wraps; Load and Base64Decode
// copy in through CopyIn (growing a grow buffer or one of size 0, wrapping a wrap
// buffer); MD5 and SHA1 read a wrap buffer cyclically.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/Value.h"

enum BufferKind : int32_t {
  eBuffer_Fixed = 0,
  eBuffer_Grow = 1,
  eBuffer_Wrap = 2,
  eBuffer_Fast = 3,
};

enum BufferType : int32_t {
  eBuffer_U8 = 1,
  eBuffer_S8 = 2,
  eBuffer_U16 = 3,
  eBuffer_S16 = 4,
  eBuffer_U32 = 5,
  eBuffer_S32 = 6,
  eBuffer_F16 = 7,
  eBuffer_F32 = 8,
  eBuffer_F64 = 9,
  eBuffer_Bool = 10,
  eBuffer_String = 11,
};

enum BufferSeek : int32_t {
  eBuffer_SeekStart = 0,
  eBuffer_SeekRelative = 1,
  eBuffer_SeekEnd = 2,
};

// The byte count of a type: 1 for 1, 2 and 10; 2 for 3, 4 and 7; 4 for 5, 6 and
// 8; 8 for 9; 0 for the string and any other number.
int32_t Buffer_TypeSize(int32_t type);

class IBuffer {
 public:
  // No block, size 0, alignment 1, kind grow, owning.
  IBuffer();
  // A zero-filled block of size + alignment bytes; the alignment becomes the
  // smallest power of two not below the request, at most 1024.
  IBuffer(int32_t size, int32_t kind, int32_t alignment);
  // Uses the caller's bytes in place; `owns` hands them to the buffer (they are
  // then released through the memory manager).
  IBuffer(void* data, int32_t size, int32_t kind, int32_t alignment, bool owns);
  virtual ~IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  virtual int32_t Write(int32_t type, const GameValue* value);
  // `out` is released and receives the value read (real 0 when nothing is read).
  virtual int32_t Read(int32_t type, GameValue* out);
  // The new position.
  virtual int32_t Seek(int32_t base, int32_t offset);
  virtual void Peek(int32_t offset, int32_t type, GameValue* out);
  virtual void Poke(int32_t offset, int32_t type, const GameValue* value);
  virtual void Resize(int32_t size);
  // Copies bytes of this buffer into another one (grows a grow buffer or one of
  // size 0, wraps around wrap buffers).
  virtual void CopyTo(int32_t offset, int32_t size, IBuffer* destination,
                      int32_t destination_offset);
  virtual void Fill(int32_t offset, int32_t size, int32_t type, const GameValue* value,
                    int32_t stride, bool clear);
  // Writes the region (a negative size: the whole buffer) to the name in the
  // save area; true when the file was written whole.
  virtual bool Save(const char* name, int32_t offset, int32_t size);
  // Reads the file (save area first, then program folder; never a URL) and
  // copies count of its bytes from source_offset into this buffer at offset.
  virtual bool Load(const char* name, int32_t source_offset, int32_t count, int32_t offset);
  // `out` becomes the Base64 text of the region.
  virtual void Base64Encode(GameValue* out, int32_t offset, int32_t size);
  // Decodes the text and copies count of the decoded bytes (all for a negative
  // count) in at offset; false when nothing decodes.
  virtual bool Base64Decode(const char* text, int32_t offset, int32_t count);
  // `out` becomes the lower-case hexadecimal digest of the region; a buffer of
  // size 0 leaves it unchanged.
  virtual void MD5(GameValue* out, int32_t offset, int32_t size);
  virtual void SHA1(GameValue* out, int32_t offset, int32_t size);
  // Two reserved operations with no effect in the buffers made here.
  virtual void Reserved0(int32_t a, int32_t b, int32_t c) = 0;
  virtual void Reserved1(int32_t a, int32_t b, int32_t c) = 0;

  // Typed helpers of the runtime's serialisers. An absent text is written as the
  // one-character text made of the byte 4; reading exactly that gives null.
  int32_t WriteString(const char* text);
  // A new memory-manager block, or null (also when nothing could be read: then
  // *ok, when given, is false).
  char* ReadString(bool* ok = nullptr);
  int32_t WriteU32(uint32_t number);

  // Copies count bytes (all of them for a negative count) from the bytes given
  // into this buffer at offset: grows a grow buffer or one of size 0, wraps around
  // a wrap buffer. False when nothing could be copied.
  bool CopyIn(const uint8_t* bytes, int32_t length, int32_t source_offset, int32_t count,
              int32_t offset);
  // A new memory-manager block holding the region (a negative size: the whole
  // buffer; the offset clamped, the size cut at the end, never wrapping); its
  // length in *length. Null when the region is empty.
  uint8_t* CopyRegion(int32_t offset, int32_t size, int32_t* length) const;

  // Fields read directly by the runtime (the data address, the position).
  void* block = nullptr;
  int32_t block_size = 0;
  uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t alignment = 1;
  int32_t kind = eBuffer_Grow;
  int32_t position = 0;
  int32_t phase = 0;
  GameValue scratch{};
  bool owns = true;

 protected:
  bool Wraps() const { return kind == eBuffer_Wrap; }
  bool Grows() const { return kind == eBuffer_Grow; }
  void AlignPosition();
  // Grows a grow buffer by doubling until `end` bytes fit; false when it cannot.
  bool GrowToFit(int64_t end);
  void WrapPosition();

 private:
  void GrowBlock(int32_t new_size);
  // A new block of exactly new_size + alignment bytes with the bytes that fit.
  void ReplaceBlock(int32_t new_size);
};

class Buffer_Standard : public IBuffer {
 public:
  Buffer_Standard() = default;
  Buffer_Standard(int32_t size, int32_t kind, int32_t alignment)
      : IBuffer(size, kind, alignment) {}
  Buffer_Standard(void* data, int32_t size, int32_t kind, int32_t alignment, bool owns)
      : IBuffer(data, size, kind, alignment, owns) {}
  void Reserved0(int32_t, int32_t, int32_t) override {}
  void Reserved1(int32_t, int32_t, int32_t) override {}
};

// Single unsigned bytes only, without alignment.
class Buffer_Fast : public IBuffer {
 public:
  Buffer_Fast(int32_t size, int32_t alignment) : IBuffer(size, eBuffer_Fast, alignment) {}
  int32_t Write(int32_t type, const GameValue* value) override;
  int32_t Read(int32_t type, GameValue* out) override;
  void Peek(int32_t offset, int32_t type, GameValue* out) override;
  void Poke(int32_t offset, int32_t type, const GameValue* value) override;
  void Reserved0(int32_t, int32_t, int32_t) override {}
  void Reserved1(int32_t, int32_t, int32_t) override {}
};

// Copies between byte ranges with the grow and wrap rules of the buffers. False
// (nothing copied) when a side is missing or the source is empty.
bool Buffer_CopyBytes(IBuffer* destination, const uint8_t* source, int32_t source_length,
                      int32_t source_offset, int32_t count, int32_t destination_offset,
                      bool grow, bool destination_wraps, bool source_wraps);

// The buffer table. Indices start at 0; the table holds 32 before it first doubles.
int32_t Buffer_NewIndex();
// A Buffer_Fast for kind 3, a Buffer_Standard for any other kind.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A fixed buffer (alignment 1) over the caller's bytes.
int32_t Buffer_Wrap(void* data, int32_t size, bool owns);
// Enters a buffer made elsewhere (the loads); the table owns it from then on.
int32_t Buffer_Add(IBuffer* buffer);
// Null outside the table or for an empty slot.
IBuffer* Buffer_Get(int32_t index);
// Destroys the buffer and empties its slot; anything else does nothing.
void Buffer_Delete(int32_t index);
int32_t Buffer_TableCapacity();
// Destroys every buffer and empties the table (game end, tests).
void Buffer_DeleteAll();

// Typed s32 helpers for the runtime's own serialisation (saved games, variable
// lists): a read fails when the buffer runs out.
bool Buffer_ReadS32(IBuffer* buffer, int32_t* out);
void Buffer_WriteS32(IBuffer* buffer, int32_t number);
// Bytes between the position and the end (0 when past it).
int32_t Buffer_BytesLeft(const IBuffer* buffer);
