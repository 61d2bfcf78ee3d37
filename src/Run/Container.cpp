/*
 * Bounds-checked reading of a little-endian container held in memory, and the walk that splits it
 * into chunks. The numeric reads go through ReadLE, which asks At for the bytes and fails when
 * there are none; strings and pointer lists build on those reads. Container_WalkChunks finds each
 * chunk's place, and Container_ReadChunkList reads a list that must end inside its chunk.
 */
#include "Core/Container.h"

#include <cstring>

namespace {

// Copies bytes instead of casting the pointer, since a file offset need not be aligned for T. On
// failure *out keeps its old value.
template <typename T>
bool ReadLE(const ContainerView& c, uint64_t offset, T* out) {
  const uint8_t* p = c.At(offset, sizeof(T));
  if (!p) return false;
  // The machine is little-endian, as the file is.
  std::memcpy(out, p, sizeof(T));
  return true;
}

}  // namespace

bool ContainerView::ReadU32(uint64_t offset, uint32_t* out) const { return ReadLE(*this, offset, out); }
bool ContainerView::ReadI32(uint64_t offset, int32_t* out) const { return ReadLE(*this, offset, out); }
bool ContainerView::ReadU16(uint64_t offset, uint16_t* out) const { return ReadLE(*this, offset, out); }
bool ContainerView::ReadI16(uint64_t offset, int16_t* out) const { return ReadLE(*this, offset, out); }
bool ContainerView::ReadF32(uint64_t offset, float* out) const { return ReadLE(*this, offset, out); }
bool ContainerView::ReadF64(uint64_t offset, double* out) const { return ReadLE(*this, offset, out); }

bool ContainerView::ReadString(uint32_t offset, const char** out) const {
  *out = nullptr;
  if (offset == 0) return true;
  uint32_t length;
  // The offset names the first character and the length word lies four bytes before it; an offset
  // below 4 would wrap in the subtraction.
  if (offset < 4 || !ReadU32(offset - 4u, &length)) return false;
  // Widened before the terminator is added, so a length of 0xFFFFFFFF does not wrap to 0 bytes.
  const uint8_t* p = At(offset, uint64_t{length} + 1);
  if (!p || p[length] != 0) return false;
  *out = reinterpret_cast<const char*>(p);
  return true;
}

bool ContainerView::ReadStringCopy(uint32_t offset, std::string* out, bool* is_null) const {
  const char* s;
  if (!ReadString(offset, &s)) return false;
  if (is_null) *is_null = (s == nullptr);
  out->assign(s ? s : "");
  return true;
}

bool ContainerView::ReadPointerList(uint64_t offset, std::vector<uint32_t>* offsets, uint64_t* end) const {
  offsets->clear();
  uint32_t count;
  if (!ReadU32(offset, &count)) return false;
  // Checked before the resize, so a damaged count cannot cause a huge allocation. A count of 3 at
  // offset 100 needs bytes 104 to 115 and gives an end of 116.
  if (!Contains(offset + 4, uint64_t{count} * 4)) return false;
  offsets->resize(count);
  if (count != 0) std::memcpy(offsets->data(), data_ + offset + 4, size_t{count} * 4);
  if (end) *end = offset + 4 + uint64_t{count} * 4;
  return true;
}

bool Container_ReadChunkList(const ContainerView& c, const ChunkView& chunk, std::vector<uint32_t>* offsets) {
  uint64_t end = 0;
  return c.ReadPointerList(chunk.offset, offsets, &end) && end <= uint64_t{chunk.offset} + chunk.size;
}

bool Container_WalkChunks(const ContainerView& c, std::vector<ChunkView>* chunks, std::string* error) {
  chunks->clear();
  uint32_t size_word;
  if (c.Size() < 8 || std::memcmp(c.Data(), "FORM", 4) != 0) {
    *error = "the file is not a FORM container";
    return false;
  }
  // Chunk offsets are kept in 32 bits, so the cast below relies on this limit.
  if (c.Size() > UINT32_MAX) {
    *error = "the container is larger than 4 GB";
    return false;
  }
  c.ReadU32(4, &size_word);
  if (uint64_t{size_word} + 8 != c.Size()) {
    *error = "the FORM size " + std::to_string(size_word) + " does not match the file's " +
             std::to_string(c.Size()) + " bytes";
    return false;
  }
  uint64_t pos = 8;
  while (pos < c.Size()) {
    ChunkView chunk;
    uint32_t size;
    if (!c.Contains(pos, 8) || !c.ReadU32(pos + 4, &size) || !c.Contains(pos + 8, size)) {
      *error = "a chunk at " + std::to_string(pos) + " runs past the end of the container";
      return false;
    }
    std::memcpy(chunk.tag, c.Data() + pos, 4);
    chunk.offset = static_cast<uint32_t>(pos + 8);
    chunk.size = size;
    chunks->push_back(chunk);
    // A chunk at 8 with size 12 has its data at 16, and the next header is at 28.
    pos += 8 + uint64_t{size};
  }
  return true;
}
