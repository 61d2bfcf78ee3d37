#include "Run/Container.h"

#include <cstring>

namespace {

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
  if (offset < 4 || !ReadU32(offset - 4u, &length)) return false;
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
  if (!Contains(offset + 4, uint64_t{count} * 4)) return false;
  offsets->resize(count);
  if (count != 0) std::memcpy(offsets->data(), data_ + offset + 4, size_t{count} * 4);
  if (end) *end = offset + 4 + uint64_t{count} * 4;
  return true;
}
