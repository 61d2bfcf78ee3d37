// MD5 (RFC 1321), SHA-1 (FIPS 180-1, the incremental form of RFC 3174) and the
// standard Base64 codec, on plain (pointer, length) inputs so that strings,
// files and byte buffers all feed them the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct MD5Context {
  uint32_t count[2];  // bits processed, low word first
  uint32_t state[4];
  uint8_t buffer[64];
  uint8_t digest[16];  // filled by MD5Final
};

void MD5Init(MD5Context* ctx);
void MD5Update(MD5Context* ctx, const void* data, size_t length);
void MD5Final(MD5Context* ctx);

struct SHA1Context {
  uint32_t digest[5];
  uint32_t length_low;  // message length in bits
  uint32_t length_high;
  uint8_t block[64];
  int32_t index;
  bool computed;
  bool corrupted;
};

void SHA1Init(SHA1Context* ctx);
// Nothing for a length of 0; on a finished or corrupted context marks it
// corrupted and adds nothing.
void SHA1Update(SHA1Context* ctx, const void* data, size_t length);
// 0 when the context is corrupted; otherwise pads once and gives 1.
int SHA1Final(SHA1Context* ctx);

// The text forms: 32 and 40 lower-case hexadecimal digits.
std::string MD5_Hex(const MD5Context& ctx);
std::string SHA1_Hex(const SHA1Context& ctx);
// One-call digests of a block.
std::string MD5_HexOf(const void* data, size_t length);
std::string SHA1_HexOf(const void* data, size_t length);

// The Base64 text of the bytes ("=" padded); empty for no bytes.
std::string Base64_Encode(const void* data, size_t length);
// Decodes from the start of the text up to the first character outside the
// alphabet or the first "="; a final group of k characters gives k - 1 bytes.
// At most max_bytes bytes are kept (the rest are dropped).
std::string Base64_Decode(const char* text, size_t text_length, size_t max_bytes = SIZE_MAX);
