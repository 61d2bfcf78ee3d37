/*
 * Numbers pass through the buffer as reals, and one sticky flag records any failed read.
 */
#include "Buffer/SaveFields.h"

#include "Platform/MemoryManager.h"

void SaveWriter::Put(int32_t type, double d) {
  GameValue v = Value_Real(d);
  b_->Write(type, &v);
}

std::optional<std::string> SaveReader::Text() {
  if (!ok_) return std::nullopt;
  bool read = false;
  char* text = b_->ReadString(&read);
  // A stored null text also gives null, so only this flag marks failure.
  if (!read) ok_ = false;
  std::optional<std::string> out;
  if (text) out = std::string(text);
  MEM_FREE(text);
  return out;
}

int32_t SaveReader::Count(int32_t min_bytes) {
  const int32_t n = S32();
  // With 40 bytes left and min_bytes 8, 5 passes and 6 fails; min_bytes must not be 0.
  if (ok_ && (n < 0 || n > Buffer_BytesLeft(b_) / min_bytes)) ok_ = false;
  return ok_ ? n : 0;
}

double SaveReader::Get(int32_t type) {
  if (!ok_) return 0.0;
  GameValue v{};
  if (b_->Read(type, &v) != 0) ok_ = false;
  const double d = ok_ ? v.Real() : 0.0;
  Value_Free(&v);
  return d;
}
