// A saved game's fields, each written to and read from a buffer as a unit of
// its own type; flags go as s32 0 or 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Buffer/Buffer.h"

class SaveWriter {
 public:
  explicit SaveWriter(IBuffer* buffer) : b_(buffer) {}
  void S32(int32_t n) { Put(eBuffer_S32, static_cast<double>(n)); }
  void U32(uint32_t n) { Put(eBuffer_U32, static_cast<double>(n)); }
  void F32(float f) { Put(eBuffer_F32, static_cast<double>(f)); }
  void F64(double d) { Put(eBuffer_F64, d); }
  void Bool(bool flag) { S32(flag ? 1 : 0); }
  void Text(const char* text) { b_->WriteString(text); }

 private:
  void Put(int32_t type, double d);
  IBuffer* b_;
};

// Every read after the first failure is skipped; ok() tells whether all fitted.
class SaveReader {
 public:
  explicit SaveReader(IBuffer* buffer) : b_(buffer) {}
  int32_t S32() { return Real_ToInt32(Get(eBuffer_S32)); }
  uint32_t U32() { return static_cast<uint32_t>(Real_ToInt64(Get(eBuffer_U32))); }
  float F32() { return static_cast<float>(Get(eBuffer_F32)); }
  double F64() { return Get(eBuffer_F64); }
  uint8_t Bool() { return S32() != 0 ? 1 : 0; }
  // Null for the stored null text.
  std::optional<std::string> Text();
  // A count that the bytes left could hold at min_bytes an item; else the read fails.
  int32_t Count(int32_t min_bytes);
  bool ok() const { return ok_; }
  void Fail() { ok_ = false; }
  IBuffer* buffer() const { return b_; }

 private:
  double Get(int32_t type);
  IBuffer* b_;
  bool ok_ = true;
};
