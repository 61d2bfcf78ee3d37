// Byte helpers the fuzz targets share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Buffer/Buffer.h"

// A fixed buffer over a copy of the input, as a file's bytes are read.
struct FuzzInput {
  FuzzInput(const uint8_t* data, size_t size) : bytes(data, data + size) {
    bytes.push_back(0);  // a valid address even for an empty input
    buffer = new Buffer_Standard(bytes.data(), static_cast<int32_t>(size), eBuffer_Fixed, 1, false);
  }
  ~FuzzInput() { delete buffer; }
  FuzzInput(const FuzzInput&) = delete;
  FuzzInput& operator=(const FuzzInput&) = delete;
  std::vector<uint8_t> bytes;
  IBuffer* buffer;
};

// What a grow buffer holds up to its position.
inline std::vector<uint8_t> Fuzz_Written(const IBuffer& b) {
  return std::vector<uint8_t>(b.data, b.data + b.position);
}

[[noreturn]] inline void Fuzz_Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
