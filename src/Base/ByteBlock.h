// A block of bytes the process owns and may write: held in memory of its own,
// or, when made from bytes that are mapped from a file (a container embedded in
// the executable), a private mapping of that file. A mapped block reads a page
// in when it is first read and copies it when it is first written, where a
// copy of the whole block would touch every page at start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteBlock {
 public:
  ByteBlock() = default;
  ByteBlock(const ByteBlock& other) { *this = other; }
  ByteBlock(ByteBlock&& other) noexcept { *this = std::move(other); }
  ~ByteBlock() { clear(); }
  ByteBlock& operator=(const ByteBlock& other);
  ByteBlock& operator=(ByteBlock&& other) noexcept;
  // Takes the bytes over.
  ByteBlock& operator=(std::vector<uint8_t> bytes);

  uint8_t* data() { return mapped_ ? mapped_ + lead_ : owned_.data(); }
  const uint8_t* data() const { return mapped_ ? mapped_ + lead_ : owned_.data(); }
  size_t size() const { return mapped_ ? size_ : owned_.size(); }
  bool empty() const { return size() == 0; }
  void clear();
  // A copy of [first, last).
  void assign(const uint8_t* first, const uint8_t* last);
  void assign(size_t count, uint8_t value);
  // A private mapping of the file that `bytes` are mapped from, where they lie
  // in one mapping of a regular file that is still there; else a copy.
  void AssignMapped(const uint8_t* bytes, size_t size);
  // Whether the bytes are a mapping of a file (not a copy).
  bool Mapped() const { return mapped_ != nullptr; }

  bool operator==(const std::vector<uint8_t>& bytes) const;

 private:
  std::vector<uint8_t> owned_;
  uint8_t* mapped_ = nullptr;  // the mapping's first page
  size_t lead_ = 0;            // the bytes' place in that page
  size_t size_ = 0;
};
