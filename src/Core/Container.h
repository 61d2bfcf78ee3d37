// Bounds-checked reading of the game data container.
//
// The container is one owned block. Offsets stored in it count from its first
// byte (the "F" of "FORM"); 0 means none. Chunk readers read records through these
// accessors into owned structures and never turn an offset into a pointer without
// checking that what it names lies inside the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ContainerView {
 public:
  ContainerView() = default;
  ContainerView(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

  // True when [offset, offset + count) lies inside the block.
  bool Contains(uint64_t offset, uint64_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  // The address of offset when count bytes from there lie inside, else null.
  const uint8_t* At(uint64_t offset, uint64_t count) const {
    return Contains(offset, count) ? data_ + offset : nullptr;
  }

  bool ReadU32(uint64_t offset, uint32_t* out) const;
  bool ReadI32(uint64_t offset, int32_t* out) const;
  bool ReadU16(uint64_t offset, uint16_t* out) const;
  bool ReadI16(uint64_t offset, int16_t* out) const;
  bool ReadF32(uint64_t offset, float* out) const;
  bool ReadF64(uint64_t offset, double* out) const;

  // A string named by the offset of its first byte: a u32 length stands just before
  // it and a zero byte just after it. Offset 0 gives *out = null and true.
  bool ReadString(uint32_t offset, const char** out) const;
  // The same, copied; offset 0 gives "" and *is_null (when given) true.
  bool ReadStringCopy(uint32_t offset, std::string* out, bool* is_null = nullptr) const;

  // A pointer list at offset: u32 count then that many u32 offsets. The count is
  // checked against the bytes that remain. *end receives the offset just after it.
  bool ReadPointerList(uint64_t offset, std::vector<uint32_t>* offsets, uint64_t* end = nullptr) const;

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// One chunk: its tag and where its data lies in the block.
struct ChunkView {
  char tag[5] = {0, 0, 0, 0, 0};
  uint32_t offset = 0;  // of the chunk's data (after tag and size)
  uint32_t size = 0;
};

// Walks the outer format: "FORM", a size word that matches the block, chunks that
// fit. *chunks receives them in file order; false with *error set otherwise.
bool Container_WalkChunks(const ContainerView& c, std::vector<ChunkView>* chunks, std::string* error);

// The pointer list a chunk's data starts with, which must end inside the chunk.
bool Container_ReadChunkList(const ContainerView& c, const ChunkView& chunk, std::vector<uint32_t>* offsets);
