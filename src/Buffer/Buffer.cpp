/*
 * Keeps numbers and zero-ended texts as raw bytes in memory blocks that scripts reach by index
 * through a process-wide table owning each buffer. Sequential Write and Read align the position,
 * move it past the unit and wrap or grow as the buffer's kind allows; Peek and Poke take an
 * explicit offset and leave the position alone. Values pass through EncodeUnit and DecodeUnit, so
 * both ways of access share one byte format. Copies in from files, base64 text and other buffers
 * meet in Buffer_CopyBytes, which may resize the destination, so a data pointer taken before such
 * a call must be read again after it.
 */
#include "Buffer/Buffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Base/ProcessReset.h"
#include "File/FileData.h"
#include "File/FileLocations.h"
#include "Platform/MemoryManager.h"
#include "Support/Digest.h"

// PutUnit and GetUnit copy a number's bytes as they lie, so on a big-endian machine the stored
// bytes would come out reversed.
static_assert(std::endian::native == std::endian::little, "buffers store their units as they lie in memory");

namespace {

// Sizes stay within the memory manager's 31-bit block size, alignment included.
constexpr int64_t kMaxBufferSize = 0x7FFFFFFF - 1024;
// With the 1024 bytes taken off kMaxBufferSize, the largest size plus the largest alignment is
// exactly 0x7FFFFFFF and still fits an int32_t block_size. Raising one without lowering the other
// breaks that.
constexpr int32_t kMaxAlignment = 1024;
constexpr int32_t kTableStart = 32;

// The module's process state: the buffer table (index to buffer, null: free).
struct BufferModuleState {
  std::vector<std::unique_ptr<IBuffer>> buffers;
};

// The state is built on first use, so code running during static initialization can reach the
// table whatever the order of the translation units.
BufferModuleState& Buffer_State() {
  static BufferModuleState state;
  return state;
}

// Rounds up to a power of two from 1 to 1024, which AlignUp's bit mask depends on: 5 gives 8, 0 or
// a negative request gives 1, 5000 gives 1024.
int32_t RoundAlignment(int32_t requested) {
  int32_t a = 1;
  while (a < requested && a < kMaxAlignment) a <<= 1;
  return a;
}

// Moves forward by at most alignment - 1 bytes, which is why blocks are allocated with `alignment`
// bytes more than the size: a block at 0x1009 with alignment 16 gives 0x1010.
uint8_t* AlignUp(void* block, int32_t alignment) {
  auto a = reinterpret_cast<uintptr_t>(block);
  uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
  return reinterpret_cast<uint8_t*>((a + mask) & ~mask);
}

// The remainder is never negative for a positive m, where the % operator would give one: -1 modulo
// 8 is 7, so a negative offset counts back from the end of a wrap buffer.
int64_t Mod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One encoded unit: small units live in `small`, a string points at its text.
struct Unit {
  uint8_t small[8];
  // The default points into the struct itself, so a copied Unit would still refer to the first
  // one's `small`. For a string it borrows the value's text, which has to outlive the unit.
  const uint8_t* bytes = small;
  int64_t length = 0;
};

// A number's bytes as a unit, in this machine's (little-endian) order.
template <typename T>
void PutUnit(Unit* unit, T v) {
  std::memcpy(unit->small, &v, sizeof v);
  unit->length = static_cast<int64_t>(sizeof v);
}

template <typename T>
double GetUnit(const uint8_t* b) {
  T v;
  std::memcpy(&v, b, sizeof v);
  return static_cast<double>(v);
}

// Encodes a value as a unit of the given type; false for f16 and unknown types.
bool EncodeUnit(int32_t type, const GameValue* value, Unit* unit) {
  double d = value ? value->Real() : 0.0;
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
      // Narrowing through unsigned types keeps the low bits, so signed and unsigned types share
      // one path: 300 is stored as 44 and -1 as 255.
      unit->small[0] = static_cast<uint8_t>(static_cast<uint32_t>(Real_ToInt32(d)));
      unit->length = 1;
      return true;
    case eBuffer_U16:
    case eBuffer_S16:
      PutUnit(unit, static_cast<uint16_t>(static_cast<uint32_t>(Real_ToInt32(d))));
      return true;
    case eBuffer_U32:
      // The way through 64 bits keeps the upper half of the unsigned range, which an int32_t
      // cannot hold: 4000000000 is stored unchanged, and -1 becomes 0xFFFFFFFF.
      PutUnit(unit, static_cast<uint32_t>(static_cast<uint64_t>(Real_ToInt64(d))));
      return true;
    case eBuffer_S32:
      PutUnit(unit, Real_ToInt32(d));
      return true;
    case eBuffer_F32: {
      // A double beyond the float range becomes the infinity of its sign.
      float f;
      // A cast of a finite double outside the float range is undefined in C++, so 1e39 is turned
      // into infinity by hand. NaN and the infinities fail the isfinite test and take the plain
      // cast.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        f = d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
      else
        f = static_cast<float>(d);
      PutUnit(unit, f);
      return true;
    }
    case eBuffer_F64:
      PutUnit(unit, d);
      return true;
    case eBuffer_Bool:
      unit->small[0] = d > 0.5 ? 1 : 0;
      unit->length = 1;
      return true;
    case eBuffer_String: {
      const char* text = value ? value->Text() : "";
      unit->bytes = reinterpret_cast<const uint8_t*>(text);
      // The terminating zero belongs to the unit, since Read finds the end of a text by it: "abc"
      // takes 4 bytes, and a null value is written as one zero byte.
      unit->length = static_cast<int64_t>(std::strlen(text)) + 1;
      return true;
    }
    default:
      return false;
  }
}

// The real a unit of a numeric type reads as; false for f16 and unknown types.
bool DecodeUnit(int32_t type, const uint8_t* b, double* out) {
  switch (type) {
    case eBuffer_U8:
    case eBuffer_Bool:
      *out = b[0];
      return true;
    case eBuffer_S8:
      *out = static_cast<int8_t>(b[0]);
      return true;
    case eBuffer_U16:
      *out = GetUnit<uint16_t>(b);
      return true;
    case eBuffer_S16:
      *out = GetUnit<int16_t>(b);
      return true;
    case eBuffer_U32:
      *out = GetUnit<uint32_t>(b);
      return true;
    case eBuffer_S32:
      *out = GetUnit<int32_t>(b);
      return true;
    case eBuffer_F32:
      *out = GetUnit<float>(b);
      return true;
    case eBuffer_F64:
      *out = GetUnit<double>(b);
      return true;
    default:
      return false;
  }
}

void SetResult(GameValue* out, double d) {
  if (out) Value_SetReal(out, d);
}

}  // namespace

// The 0 for strings and unknown types means there is no fixed size: Peek refuses such types, and
// Read handles strings before it asks. The f16 type has a size here although EncodeUnit and
// DecodeUnit reject it.
int32_t Buffer_TypeSize(int32_t type) {
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
    case eBuffer_Bool:
      return 1;
    case eBuffer_U16:
    case eBuffer_S16:
    case eBuffer_F16:
      return 2;
    case eBuffer_U32:
    case eBuffer_S32:
    case eBuffer_F32:
      return 4;
    case eBuffer_F64:
      return 8;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Construction

IBuffer::IBuffer() = default;

// The block holds `alignment` spare bytes so that `data` can be moved up to an aligned address
// inside it. A negative size makes an empty buffer.
IBuffer::IBuffer(int32_t size_, int32_t kind_, int32_t alignment_) {
  size = std::max<int32_t>(size_, 0);
  if (size > kMaxBufferSize) MemoryManager::OutOfMemory();
  kind = kind_;
  alignment = RoundAlignment(alignment_);
  block_size = size + alignment;
  block = MEM_ALLOC(static_cast<size_t>(block_size), 1);
  data = AlignUp(block, alignment);
}

// Takes existing memory as it lies: `data` is not moved, so the alignment applies to positions
// only. Without `owns` the memory stays the caller's and must outlive the buffer or its first
// Resize, which moves the bytes to a block of the buffer's own.
IBuffer::IBuffer(void* data_, int32_t size_, int32_t kind_, int32_t alignment_, bool owns_) {
  block = data_;
  data = static_cast<uint8_t*>(data_);
  size = data_ ? std::max<int32_t>(size_, 0) : 0;
  block_size = size;
  kind = kind_;
  alignment = RoundAlignment(alignment_);
  owns = owns_;
}

IBuffer::~IBuffer() {
  // The free takes `block`, not `data`, because `data` may lie some bytes after the start of the
  // allocation.
  if (owns) MEM_FREE(block);
  Value_Free(&scratch);
}

// ---------------------------------------------------------------------------
// Position helpers

void IBuffer::WrapPosition() {
  // `phase` is the distance covered by finished laps, modulo the alignment, so that alignment
  // follows the endless stream and not the buffer's start. With size 10 and alignment 4, position
  // 10 becomes 0 and the phase 10 % 4 = 2.
  if (!Wraps() || size <= 0 || position < size) return;
  int64_t laps = position / size;
  position = static_cast<int32_t>(position - laps * size);
  phase = static_cast<int32_t>(Mod(phase + laps * (size % alignment), alignment));
}

// Rounds position plus phase up, then takes the phase off again. Continuing with size 10,
// alignment 4, position 0 and phase 2, the sum 2 rounds to 4 and the position becomes 2, which is
// stream position 12. The result may lie past the end of a buffer that does not wrap, so callers
// compare it with size afterwards.
void IBuffer::AlignPosition() {
  if (alignment > 1) {
    int64_t p = static_cast<int64_t>(position) + phase;
    p = (p + alignment - 1) / alignment * alignment - phase;
    position = static_cast<int32_t>(std::min<int64_t>(p, std::numeric_limits<int32_t>::max()));
  }
  WrapPosition();
}

bool IBuffer::GrowToFit(int64_t end) {
  if (end <= size) return true;
  if (end > kMaxBufferSize) return false;
  // Doubling from 0 starts at 1 so that it never stalls.
  int64_t grown = std::max<int64_t>(size, 1);
  while (grown < end) grown *= 2;
  // The doubled size is cut to the limit, which still covers `end` because of the check above:
  // size 10 and end 25 go through 20 to 40. As `end` lies past the position being written, Resize
  // does not reset that position.
  Resize(static_cast<int32_t>(std::min(grown, kMaxBufferSize)));
  return true;
}

// ---------------------------------------------------------------------------
// Sequential access

int32_t IBuffer::Write(int32_t type, const GameValue* value) {
  // Returns 0 when written, -1 for a type that cannot be encoded and -2 when there is no room. The
  // position has been aligned by then, even if the write fails.
  AlignPosition();
  if (position >= size && !Grows()) return -2;
  if (type == eBuffer_U8 || type == eBuffer_S8) {
    if (!GrowToFit(static_cast<int64_t>(position) + 1)) return -2;
    Unit unit;
    EncodeUnit(type, value, &unit);
    data[position++] = unit.small[0];
    // The 8-bit types grow the buffer as soon as its last byte is filled, so a 4-byte grow buffer
    // has size 8 after the fourth byte. Wider types leave the position at the end and grow at the
    // next write.
    if (position >= size) {
      if (Wraps())
        WrapPosition();
      else if (Grows())
        GrowToFit(static_cast<int64_t>(size) * 2 > 0 ? static_cast<int64_t>(size) * 2 : 1);
    }
    return 0;
  }
  Unit unit;
  // Encoding comes before growing, both because the length of a text is known only afterwards and
  // so that an unknown type does not enlarge the buffer.
  if (!EncodeUnit(type, value, &unit)) return -1;
  int64_t end = static_cast<int64_t>(position) + unit.length;
  if (end > size) {
    if (Grows()) {
      if (!GrowToFit(end)) return -2;
    } else if (!Wraps()) {
      return -2;
    }
  }
  if (Wraps() && end > size) {
    // Wrapping after each byte splits a unit over the end and carries the phase along: in 8 bytes
    // with alignment 1, a u32 at position 6 fills bytes 6, 7, 0 and 1.
    for (int64_t i = 0; i < unit.length; ++i) {
      data[position++] = unit.bytes[i];
      WrapPosition();
    }
  } else {
    std::memcpy(data + position, unit.bytes, static_cast<size_t>(unit.length));
    position = static_cast<int32_t>(end);
    WrapPosition();
  }
  return 0;
}

int32_t IBuffer::Read(int32_t type, GameValue* out) {
  // The result is cleared first, so a type that cannot be decoded returns -1 with 0 in `out`. At
  // the end of the data -3 goes both to the caller and into `out`.
  SetResult(out, 0.0);
  AlignPosition();
  if (position >= size) {
    SetResult(out, -3.0);
    return -3;
  }
  if (type == eBuffer_String) {
    // Never past the data: a text without its zero byte is the end of the data.
    const void* zero = std::memchr(data + position, 0, static_cast<size_t>(size - position));
    if (!zero) {
      SetResult(out, -3.0);
      return -3;
    }
    if (out) Value_SetString(out, reinterpret_cast<const char*>(data + position));
    position = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - data) + 1;
    WrapPosition();
    return 0;
  }
  int32_t unit = Buffer_TypeSize(type);
  // Checked before the first byte is taken, so a number cut off by the end leaves the position
  // where alignment put it. A wrap buffer goes on at its start instead.
  if (static_cast<int64_t>(position) + unit > size && !Wraps()) {
    SetResult(out, -3.0);
    return -3;
  }
  uint8_t bytes[8] = {};
  for (int32_t i = 0; i < unit; ++i) {
    bytes[i] = data[position++];
    WrapPosition();
  }
  double d;
  if (!DecodeUnit(type, bytes, &d)) return -1;
  SetResult(out, d);
  return 0;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  // Seeking stops at the last byte, not one past it, and an empty buffer stays at 0. The
  // subtraction is done in 64 bits and `last` kept at 0 or more, so Clamp's bounds are never
  // reversed.
  int64_t last = std::max<int64_t>(static_cast<int64_t>(size) - 1, 0);
  switch (base) {
    case eBuffer_SeekStart:
      position = static_cast<int32_t>(Clamp(offset, 0, last));
      phase = 0;
      break;
    case eBuffer_SeekRelative: {
      int64_t p = static_cast<int64_t>(position) + offset;
      if (Wraps() && size > 0) {
        if (p < 0) {
          // The laps back are rounded up, and each one lowers the phase by size, written as adding
          // alignment - size % alignment to keep the sum positive. With size 10, alignment 4,
          // position 2 and offset -5, p is -3, one lap makes it 7, and a phase of 0 becomes 2.
          int64_t laps = (-p + size - 1) / size;
          phase = static_cast<int32_t>(Mod(phase + laps * (alignment - size % alignment), alignment));
          p += laps * size;
        }
        if (p >= size) {
          int64_t laps = p / size;
          phase = static_cast<int32_t>(Mod(phase + laps * (size % alignment), alignment));
          p -= laps * size;
        }
        position = static_cast<int32_t>(p);
      } else {
        position = static_cast<int32_t>(Clamp(p, 0, last));
      }
      break;
    }
    case eBuffer_SeekEnd: {
      // The offset counts backwards from the last byte: in 10 bytes, 0 gives position 9 and 3
      // gives position 6. A negative offset counts as 0.
      int64_t o = std::max<int64_t>(offset, 0);
      if (o >= static_cast<int64_t>(size) - 1) o = static_cast<int64_t>(size) - 2;
      // A buffer of one byte (or none) would land past its end: keep to the last byte.
      position = static_cast<int32_t>(Clamp(static_cast<int64_t>(size) - 1 - o, 0, last));
      phase = 0;
      break;
    }
    default:
      break;
  }
  return position;
}

// ---------------------------------------------------------------------------
// Random access

void IBuffer::Peek(int32_t offset, int32_t type, GameValue* out) {
  // A refused peek leaves 0 in `out`, which a caller cannot tell from a stored 0. Neither the
  // position nor the alignment plays a part.
  SetResult(out, 0.0);
  int32_t unit = Buffer_TypeSize(type);
  if (offset < 0 || unit == 0 || type == eBuffer_F16 || size <= 0) return;
  uint8_t bytes[8] = {};
  if (Wraps()) {
    // The offset is reduced before the loop and each byte again inside it, so a unit may cross the
    // end: a u16 at offset 15 of 8 bytes takes bytes 7 and 0.
    int64_t o = offset % size;
    for (int32_t i = 0; i < unit; ++i) bytes[i] = data[(o + i) % size];
  } else {
    if (static_cast<int64_t>(offset) + unit > size) return;
    std::memcpy(bytes, data + offset, static_cast<size_t>(unit));
  }
  double d;
  if (DecodeUnit(type, bytes, &d)) SetResult(out, d);
}

void IBuffer::Poke(int32_t offset, int32_t type, const GameValue* value) {
  if (offset < 0 || size <= 0) return;
  // EncodeUnit would accept a value that is not a string and ask it for its text, so a poke of a
  // string type is limited here to real strings.
  if (type == eBuffer_String && !(value && value->IsString() && value->str)) return;
  Unit unit;
  if (!EncodeUnit(type, value, &unit)) return;
  if (Wraps()) {
    int64_t o = offset % size;
    for (int64_t i = 0; i < unit.length; ++i) data[(o + i) % size] = unit.bytes[i];
    return;
  }
  // Outside a wrap buffer a unit is stored whole or not at all; a text that would be cut off at
  // the end changes nothing.
  if (static_cast<int64_t>(offset) + unit.length > size) return;
  std::memcpy(data + offset, unit.bytes, static_cast<size_t>(unit.length));
}

// ---------------------------------------------------------------------------
// Whole-buffer operations

void IBuffer::Resize(int32_t new_size) {
  new_size = std::max<int32_t>(new_size, 0);
  if (new_size > kMaxBufferSize) MemoryManager::OutOfMemory();
  // Only a block of the manager's own can grow in place (an owned one may come
  // from elsewhere).
  if (owns && new_size > size && MemoryManager::IsHeaded(block)) {
    GrowBlock(new_size);
  } else {
    ReplaceBlock(new_size);
  }
  // Set only after the helpers have run: both read the old `size` to know how many bytes to keep,
  // and GrowBlock starts its zeroing there.
  size = new_size;
  if (position >= size) {
    position = 0;
    phase = 0;
  }
}

// Growing keeps the block and extends it in place where the heap can; its capacity
// grows by half again at least, so that copies appended one after another to a
// buffer stay linear. The bytes past the old size read as zero.
void IBuffer::GrowBlock(int32_t new_size) {
  // Taken before the block can move: the heap keeps the bytes at the same distance from the
  // block's start, whatever the new address.
  const int64_t offset = data - static_cast<uint8_t*>(block);
  const int64_t need = static_cast<int64_t>(new_size) + alignment;
  if (need > block_size) {
    // With 100 bytes at alignment 16 the block is 116 bytes. A resize to 110 needs 126 but takes
    // 116 + 58 = 174, so later growth up to 158 bytes allocates nothing.
    int64_t capacity = std::max(need, std::min<int64_t>(block_size + block_size / 2,
                                                        kMaxBufferSize + alignment));
    block = MEM_GROW(block, static_cast<size_t>(capacity));
    block_size = static_cast<int32_t>(capacity);
  }
  // The heap may have moved the block to a different alignment.
  uint8_t* aligned = AlignUp(block, alignment);
  uint8_t* old_data = static_cast<uint8_t*>(block) + offset;
  // Old and new places differ by less than the alignment and usually overlap, hence memmove.
  if (aligned != old_data && size > 0) std::memmove(aligned, old_data, static_cast<size_t>(size));
  data = aligned;
  std::memset(data + size, 0, static_cast<size_t>(new_size - size));
}

// Serves shrinking, memory the buffer does not own and owned blocks the manager cannot grow. The
// bytes are copied before the old block is freed, and `owns` ends up true, so wrapped memory is no
// longer connected to the buffer afterwards.
void IBuffer::ReplaceBlock(int32_t new_size) {
  void* new_block = MEM_ALLOC(static_cast<size_t>(new_size) + alignment, 1);
  uint8_t* new_data = AlignUp(new_block, alignment);
  if (data && size > 0) std::memcpy(new_data, data, static_cast<size_t>(std::min(size, new_size)));
  if (owns) MEM_FREE(block);
  block = new_block;
  block_size = new_size + alignment;
  data = new_data;
  owns = true;
}

void IBuffer::CopyTo(int32_t offset, int32_t count, IBuffer* destination,
                     int32_t destination_offset) {
  // Copies within one buffer are not supported.
  if (!destination || destination == this) return;
  // An empty destination is sized by the copy even if its kind does not grow.
  Buffer_CopyBytes(destination, data, size, offset, count, destination_offset,
                   destination->Grows() || destination->size == 0, destination->Wraps(), Wraps());
}

bool IBuffer::CopyIn(const uint8_t* bytes, int32_t length, int32_t source_offset, int32_t count,
                     int32_t offset) {
  return Buffer_CopyBytes(this, bytes, length, source_offset, count, offset,
                          Grows() || size == 0, Wraps(), false);
}

// The caller frees the result with MEM_FREE. A negative count means the whole size, and the region
// is cut at the end even in a wrap buffer: size 10, offset 8 and count -1 give 2 bytes. Null with
// length 0 stands for nothing to copy.
uint8_t* IBuffer::CopyRegion(int32_t offset, int32_t count, int32_t* length) const {
  *length = 0;
  if (size <= 0 || !data) return nullptr;
  int64_t n = count < 0 ? size : count;
  int64_t o = Clamp(offset, 0, static_cast<int64_t>(size) - 1);
  n = std::min<int64_t>(n, size - o);
  if (n <= 0) return nullptr;
  auto* region = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(n), 0));
  std::memcpy(region, data + o, static_cast<size_t>(n));
  *length = static_cast<int32_t>(n);
  return region;
}

bool IBuffer::Save(const char* name, int32_t offset, int32_t count) {
  if (!name) return false;
  int32_t length = 0;
  uint8_t* region = CopyRegion(offset, count, &length);
  // An empty region is passed as "" with length 0, so File_Write still gets a valid pointer and is
  // asked to write an empty file.
  bool ok = File_Write(name, region ? static_cast<const void*>(region) : "", static_cast<size_t>(length));
  if (region) MEM_FREE(region);
  return ok;
}

bool IBuffer::Load(const char* name, int32_t source_offset, int32_t count, int32_t offset) {
  if (!name || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0)
    return false;
  std::vector<uint8_t> bytes;
  bool read = false;
  // A file in the save area hides one of the same name elsewhere. If reading it fails the load
  // fails, without trying the other.
  if (File_ExistsInSaveArea(name)) read = File_LoadFromSaveArea(name, &bytes);
  else if (File_Exists(name)) read = File_Load(name, &bytes);
  // The limit also keeps the cast to int32_t below in range. An empty file gets past it but makes
  // CopyIn return false.
  if (!read || bytes.size() > static_cast<size_t>(kMaxBufferSize)) return false;
  return CopyIn(bytes.data(), static_cast<int32_t>(bytes.size()), source_offset, count, offset);
}

void IBuffer::Base64Encode(GameValue* out, int32_t offset, int32_t count) {
  int32_t length = 0;
  uint8_t* region = CopyRegion(offset, count, &length);
  std::string text = Base64_Encode(region, static_cast<size_t>(length));
  if (region) MEM_FREE(region);
  Value_SetString(out, text.c_str());
}

bool IBuffer::Base64Decode(const char* text, int32_t offset, int32_t count) {
  if (!text) return false;
  size_t length = std::strlen(text);
  // Four characters of base64 hold three bytes, so the decoded length is bounded before any
  // decoding is done. The product is formed in 64 bits so that it cannot overflow.
  if (3 * static_cast<uint64_t>(length) / 4 > static_cast<uint64_t>(kMaxBufferSize)) return false;
  // Only the decoded bytes are copied: zero bytes after them would overwrite the
  // buffer's own data.
  std::string decoded = Base64_Decode(text, length);
  return CopyIn(reinterpret_cast<const uint8_t*>(decoded.data()), static_cast<int32_t>(decoded.size()), 0,
                count, offset);
}

namespace {

// Feeds the region to `add`: a wrap buffer from offset modulo its size, size
// bytes read cyclically; other buffers clamped and cut at the end.
template <typename Add>
bool DigestRegion(const IBuffer& b, bool wraps, int32_t offset, int32_t count, Add add) {
  if (b.size <= 0 || !b.data) return false;
  int64_t n = count < 0 ? b.size : count;
  int64_t o;
  if (wraps) {
    o = Mod(offset, b.size);
  } else {
    o = Clamp(offset, 0, static_cast<int64_t>(b.size) - 1);
    n = std::min<int64_t>(n, b.size - o);
  }
  // With size 10, offset 7 and count 5 a wrap buffer gives bytes 7 to 9, then 0 and 1. Other
  // buffers were cut above and need one piece. A count of 0 adds nothing but still returns true,
  // so the digest is that of empty input.
  while (n > 0) {
    int64_t piece = std::min<int64_t>(n, b.size - o);
    add(b.data + o, static_cast<size_t>(piece));
    n -= piece;
    o = 0;
  }
  return true;
}

}  // namespace

void IBuffer::MD5(GameValue* out, int32_t offset, int32_t count) {
  MD5Context ctx;
  MD5Init(&ctx);
  // With no bytes in the buffer `out` keeps what it held; SHA1 behaves the same way.
  if (!DigestRegion(*this, Wraps(), offset, count,
                    [&](const uint8_t* p, size_t n) { MD5Update(&ctx, p, n); }))
    return;
  MD5Final(&ctx);
  Value_SetString(out, MD5_Hex(ctx).c_str());
}

void IBuffer::SHA1(GameValue* out, int32_t offset, int32_t count) {
  SHA1Context ctx;
  SHA1Init(&ctx);
  if (!DigestRegion(*this, Wraps(), offset, count,
                    [&](const uint8_t* p, size_t n) { SHA1Update(&ctx, p, n); }))
    return;
  SHA1Final(&ctx);
  Value_SetString(out, SHA1_Hex(ctx).c_str());
}

// The fill writes units of `len` bytes every `period` bytes from p0, with the
// bytes between them (and before p0 and after the last unit) zeroed when
// `clear`. In a wrap buffer a huge count only repeats the pattern, and what
// stays is each byte's last write, so only the tail of the stream that can
// still be seen is written: the work is bounded by the buffer's size.
void IBuffer::Fill(int32_t offset, int32_t count, int32_t type, const GameValue* value,
                   int32_t stride, bool clear) {
  Unit unit;
  if (!EncodeUnit(type, value, &unit) || size <= 0) return;
  // `count` is in bytes, not units, with a negative one meaning the buffer's size. From here
  // positions belong to an unwrapped stream from `start` to `end`, reduced modulo the size only
  // when a byte is stored.
  int64_t n = count < 0 ? size : count;
  int64_t start = offset;
  if (Wraps()) {
    start = Mod(start, size);
  } else {
    if (start < 0 || start >= size) return;
    n = std::min<int64_t>(n, size - start);
  }
  const int64_t end = start + n;
  int64_t len, period, p0;
  if (stride > 0) {
    // A stride shorter than the unit cuts the unit: a u32 with stride 2 keeps its two low bytes.
    // With a stride the alignment is not applied.
    len = std::min<int64_t>(unit.length, stride);
    period = stride;
    p0 = start;
  } else {
    len = unit.length;
    // Without a stride each unit begins on an aligned position: a 3-byte text with alignment 4
    // repeats every 4 bytes, and a start of 5 moves p0 to 8.
    period = (len + alignment - 1) / alignment * alignment;
    p0 = (start + alignment - 1) / alignment * alignment;
  }
  // Counts the units that fit whole: 10 bytes from 0 with len and period 4 give 2. The comparison
  // is needed because division rounds toward zero, so a region one byte too short would otherwise
  // count as one unit.
  const int64_t units = end - len >= p0 ? (end - len - p0) / period + 1 : 0;

  // Writes below `floor` are overwritten later in the stream; units before
  // `first` are skipped whole.
  int64_t floor = start;
  int64_t first = 0;
  auto from_floor = [&](int64_t f) {
    floor = f;
    // Rounding down keeps a unit that straddles `floor`; `place` then skips the bytes of it that
    // lie below.
    first = std::min(units, f > p0 ? (f - p0) / period : 0);
  };
  if (Wraps()) {
    const int64_t written_end = p0 + units * period;  // the last unit's gap included
    if (clear && n > size) {
      from_floor(end - size);  // every byte is written: the last `size` of them stay
    } else if (!clear && len == period && written_end - p0 > size) {
      from_floor(written_end - size);  // the units touch: the same holds for them
    } else if (!clear && units > 1) {
      // Units `size / gcd(size, period)` apart land on the same bytes; of each such
      // family only the last write stays.
      int64_t a = size, b = period;
      while (b != 0) {
        int64_t t = a % b;
        a = b;
        b = t;
      }
      // With size 12 and period 8 the gcd is 4, so units start at 0, 8 and 4 and then repeat. The
      // last 12 / 4 = 3 units therefore overwrite what earlier ones left.
      first = std::max<int64_t>(0, units - size / a);
    }
  }

  auto put = [&](int64_t p, uint8_t b) {
    if (p >= floor) data[Wraps() ? p % size : p] = b;
  };
  auto gap = [&](int64_t from, int64_t to) {
    if (!clear) return;
    // Bounded by `end`, because the gap after the last unit may reach beyond the region, where
    // bytes must stay as they are.
    for (int64_t p = std::max(from, floor); p < std::min(to, end); ++p) put(p, 0);
  };
  auto place = [&](int64_t p, int64_t length) {
    for (int64_t i = std::max<int64_t>(0, floor - p); i < length; ++i) put(p + i, unit.bytes[i]);
  };
  gap(start, p0);
  int64_t p = p0 + first * period;
  for (int64_t k = first; k < units; ++k, p += period) {
    place(p, len);
    gap(p + len, p + period);
  }
  // After the loop p lies one period past the last unit, so this zeroes the rest that was too
  // short for another unit, such as bytes 8 and 9 of a 10-byte fill with 4-byte units.
  gap(p, end);
}

// ---------------------------------------------------------------------------
// Typed helpers

int32_t IBuffer::WriteString(const char* text) {
  // A null text is stored as the single character 4, which ReadString turns back into null; this
  // keeps it apart from an empty text. A text consisting of just that character therefore reads
  // back as null too.
  Value_SetString(&scratch, text ? text : "\x04");
  return Write(eBuffer_String, &scratch);
}

char* IBuffer::ReadString(bool* ok) {
  int32_t result = Read(eBuffer_String, &scratch);
  // Null is returned both for a failed read and for a stored null text; `ok` tells them apart.
  if (ok) *ok = result == 0;
  if (result != 0 || !scratch.IsString()) return nullptr;
  const char* text = scratch.Text();
  if (text[0] == '\x04' && text[1] == '\0') return nullptr;
  // Duplicated because `scratch` is overwritten by the next typed helper call on this buffer.
  return String_Duplicate(text);
}

int32_t IBuffer::WriteU32(uint32_t number) {
  Value_SetReal(&scratch, static_cast<double>(number));
  return Write(eBuffer_U32, &scratch);
}

// ---------------------------------------------------------------------------
// Fast buffers

int32_t Buffer_Fast::Write(int32_t type, const GameValue* value) {
  // Fast buffers take single u8 values only and answer -4 to other types. They skip alignment,
  // wrapping and growth, so a full one returns -2.
  if (type != eBuffer_U8) return -4;
  if (position >= size) return -2;
  data[position++] = static_cast<uint8_t>(static_cast<uint32_t>(Real_ToInt32(value ? value->Real() : 0.0)));
  return 0;
}

int32_t Buffer_Fast::Read(int32_t type, GameValue* out) {
  SetResult(out, 0.0);
  if (type != eBuffer_U8) return -4;
  // The end of the data is -2 here with 0 left in `out`, unlike the -3 in both places from
  // IBuffer::Read.
  if (position >= size) return -2;
  SetResult(out, data[position++]);
  return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, GameValue* out) {
  SetResult(out, 0.0);
  if (type == eBuffer_U8 && offset >= 0 && offset < size) SetResult(out, data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const GameValue* value) {
  if (type == eBuffer_U8 && offset >= 0 && offset < size)
    data[offset] = static_cast<uint8_t>(static_cast<uint32_t>(Real_ToInt32(value ? value->Real() : 0.0)));
}

// ---------------------------------------------------------------------------
// Copies

bool Buffer_CopyBytes(IBuffer* destination, const uint8_t* source, int32_t source_length,
                      int32_t source_offset, int32_t count, int32_t destination_offset, bool grow,
                      bool destination_wraps, bool source_wraps) {
  if (!destination || !source || source_length < 1) return false;
  int64_t n = count < 0 ? source_length : count;
  int64_t so = source_offset;
  if (source_wraps) {
    so = Mod(so, source_length);
    // A region that does not reach past the end needs no wrapping, so the flag is dropped and the
    // copy can take the single memmove below. The destination is treated likewise.
    if (so + n <= source_length) source_wraps = false;
  } else {
    so = Clamp(so, 0, static_cast<int64_t>(source_length) - 1);
    n = std::min<int64_t>(n, source_length - so);
  }
  int64_t dof = destination_offset;
  if (grow) {
    dof = std::max<int64_t>(dof, 0);
    if (dof + n > kMaxBufferSize) return false;
    // Resize can move or free the destination's block, so `source` must not point into it, and
    // destination->data is read only afterwards. CopyTo keeps to this by refusing a copy onto
    // itself.
    if (destination->size < dof + n) destination->Resize(static_cast<int32_t>(dof + n));
    destination_wraps = false;
  } else {
    if (destination->size <= 0) return false;
    if (destination_wraps) {
      dof = Mod(dof, destination->size);
      if (dof + n <= destination->size) destination_wraps = false;
    } else {
      dof = Clamp(dof, 0, static_cast<int64_t>(destination->size) - 1);
      n = std::min<int64_t>(n, destination->size - dof);
    }
  }
  const int64_t dsize = destination->size;
  if (destination_wraps && n > dsize) {
    // Only the last dsize bytes copied stay: the earlier ones are written over.
    int64_t skip = n - dsize;
    // Copying 10 bytes to offset 1 of a 4-byte wrap buffer skips the first 6: the source moves on
    // by 6, the destination starts at (1 + 6) % 4 = 3, and 4 bytes are copied.
    so = source_wraps ? (so + skip) % source_length : so + skip;
    dof = (dof + skip) % dsize;
    n = dsize;
  }
  uint8_t* dst = destination->data;
  if (!source_wraps && !destination_wraps) {
    if (n > 0) std::memmove(dst + dof, source + so, static_cast<size_t>(n));
    return true;
  }
  // Each piece stops at the nearer end of the two sides. A side that does not wrap was cut to fit,
  // so it reaches its end only with the last piece and the reset to 0 has no effect there.
  while (n > 0) {
    int64_t piece = n;
    if (source_wraps) piece = std::min(piece, source_length - so);
    if (destination_wraps) piece = std::min(piece, dsize - dof);
    std::memmove(dst + dof, source + so, static_cast<size_t>(piece));
    so += piece;
    if (so >= source_length) so = 0;
    dof += piece;
    if (dof >= dsize) dof = 0;
    n -= piece;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The table

int32_t Buffer_NewIndex() {
  // The lowest free slot is used again, so an index kept after its buffer was deleted may later
  // name another buffer. Nothing is reserved: a second call before Buffer_Add returns the same
  // index.
  for (size_t i = 0; i < Buffer_State().buffers.size(); ++i)
    if (!Buffer_State().buffers[i]) return static_cast<int32_t>(i);
  size_t first = Buffer_State().buffers.size();
  Buffer_State().buffers.resize(first == 0 ? kTableStart : first * 2);
  return static_cast<int32_t>(first);
}

int32_t Buffer_Add(IBuffer* buffer) {
  int32_t index = Buffer_NewIndex();
  // The table takes ownership, so the buffer must come from new and must not be deleted by the
  // caller.
  Buffer_State().buffers[static_cast<size_t>(index)].reset(buffer);
  return index;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  if (kind == eBuffer_Fast) return Buffer_Add(new Buffer_Fast(size, alignment));
  return Buffer_Add(new Buffer_Standard(size, kind, alignment));
}

int32_t Buffer_Wrap(void* data, int32_t size, bool owns) {
  return Buffer_Add(new Buffer_Standard(data, size, eBuffer_Fixed, 1, owns));
}

// The pointer is only lent and ends with Buffer_Delete or Buffer_DeleteAll. Null stands for an
// index out of range or a free slot.
IBuffer* Buffer_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Buffer_State().buffers.size()) return nullptr;
  return Buffer_State().buffers[static_cast<size_t>(index)].get();
}

void Buffer_Delete(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Buffer_State().buffers.size()) return;
  // The slot is emptied but stays in the table, so the indexes of other buffers do not shift.
  Buffer_State().buffers[static_cast<size_t>(index)].reset();
}

int32_t Buffer_TableCapacity() { return static_cast<int32_t>(Buffer_State().buffers.size()); }

void Buffer_DeleteAll() {
  for (auto& b : Buffer_State().buffers) b.reset();
  // Replacing the state also drops the slots, so the capacity returns to 0 and the next buffer
  // gets index 0 again.
  Buffer_State() = BufferModuleState();
}

TDL_PROCESS_RESET(Tables, 120, Buffer_DeleteAll);

// `buffer` must not be null, and *out is unchanged on failure. The number passes through a double,
// which holds each int32_t exactly.
bool Buffer_ReadS32(IBuffer* buffer, int32_t* out) {
  GameValue v{};
  if (buffer->Read(eBuffer_S32, &v) != 0) return false;
  *out = Real_ToInt32(v.Real());
  return true;
}

void Buffer_WriteS32(IBuffer* buffer, int32_t number) {
  GameValue v = Value_Real(number);
  buffer->Write(eBuffer_S32, &v);
}

int32_t Buffer_BytesLeft(const IBuffer* buffer) {
  int32_t left = buffer->size - buffer->position;
  // Alignment can carry the position past the end: size 10, alignment 8 and position 9 lead to 16,
  // where the difference would be negative.
  return left > 0 ? left : 0;
}
