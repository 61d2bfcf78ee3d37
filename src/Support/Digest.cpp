/*
 * Computes MD5 and SHA-1 digests piece by piece and converts bytes to and from Base64 text. A
 * caller runs Init, then Update as often as needed, then Final, and the Hex functions then read
 * the digest from the context; the HexOf functions do all of this on a local context. Both digests
 * gather input in a 64-byte buffer in the context and run their block function when it fills, so
 * the way input is split between Update calls does not alter the result. MD5 handles its words low
 * byte first, SHA-1 high byte first.
 */
#include "Support/Digest.h"

#include <cstdio>
#include <cstring>

namespace {

// n must stay within 1..31, because for 0 the right shift would be by 32, which is undefined for a
// 32-bit value. The callers pass 4 to 23 for MD5 and 1, 5 or 30 for SHA-1.
uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// ---- MD5 ----------------------------------------------------------------------------

const uint32_t kMD5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kMD5Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void MD5Block(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  // Assembling the words byte by byte gives little-endian values on any host and asks no alignment
  // of the block.
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t{block[i * 4]} | uint32_t{block[i * 4 + 1]} << 8 | uint32_t{block[i * 4 + 2]} << 16 |
           uint32_t{block[i * 4 + 3]} << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    uint32_t f;
    int g;
    switch (round) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      // g picks the message word. Each round visits all 16 in a different order; this one starts
      // 1, 6, 11 for i = 16, 17, 18.
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
    }
    uint32_t next = b + Rotl(a + f + kMD5Sines[i] + m[g], kMD5Shifts[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// ---- SHA-1 -------------------------------------------------------------------------------

void SHA1Block(SHA1Context* ctx) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t)
    w[t] = uint32_t{ctx->block[t * 4]} << 24 | uint32_t{ctx->block[t * 4 + 1]} << 16 |
           uint32_t{ctx->block[t * 4 + 2]} << 8 | uint32_t{ctx->block[t * 4 + 3]};
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = ctx->digest[0], b = ctx->digest[1], c = ctx->digest[2], d = ctx->digest[3], e = ctx->digest[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t temp = Rotl(a, 5) + f + e + w[t] + k;
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  ctx->digest[0] += a;
  ctx->digest[1] += b;
  ctx->digest[2] += c;
  ctx->digest[3] += d;
  ctx->digest[4] += e;
  // Update and Final rely on this reset to start refilling the block from its first byte; neither
  // resets the index itself.
  ctx->index = 0;
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int AlphabetPosition(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // '=' and white space land here too, which is how Base64_Decode finds where to stop.
  return -1;
}

}  // namespace

void MD5Init(MD5Context* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
}

void MD5Update(MD5Context* ctx, const void* data, size_t length) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  // The count is in bits, so the shift gives bytes and the mask the part in the unfinished block:
  // after 70 bytes count[0] is 560 and fill is 6.
  size_t fill = (ctx->count[0] >> 3) & 63;
  // The halves are joined so that a carry out of the low word reaches the high one.
  uint64_t bits = (uint64_t{ctx->count[1]} << 32 | ctx->count[0]) + uint64_t{length} * 8;
  ctx->count[0] = static_cast<uint32_t>(bits);
  ctx->count[1] = static_cast<uint32_t>(bits >> 32);
  while (length > 0) {
    // With fill at 60 and 10 bytes left, 4 complete this block and 6 begin the next.
    size_t take = 64 - fill < length ? 64 - fill : length;
    std::memcpy(ctx->buffer + fill, in, take);
    fill += take;
    in += take;
    length -= take;
    if (fill == 64) {
      MD5Block(ctx->state, ctx->buffer);
      fill = 0;
    }
  }
}

void MD5Final(MD5Context* ctx) {
  uint8_t bits[8];
  // The length has to be saved before padding, since MD5Update adds the padding to the count as
  // well.
  for (int i = 0; i < 8; ++i) bits[i] = static_cast<uint8_t>(ctx->count[i / 4] >> (8 * (i % 4)));
  size_t fill = (ctx->count[0] >> 3) & 63;
  static const uint8_t kPad[64] = {0x80};
  // Padding ends at byte 56 of a block so that the 8 length bytes complete it. A fill of 3 adds 53
  // bytes; a fill of 60 adds 60, running into a second block. A fill of 56 adds 64, the whole of
  // kPad.
  MD5Update(ctx, kPad, fill < 56 ? 56 - fill : 120 - fill);
  MD5Update(ctx, bits, 8);
  for (int i = 0; i < 16; ++i) ctx->digest[i] = static_cast<uint8_t>(ctx->state[i / 4] >> (8 * (i % 4)));
}

void SHA1Init(SHA1Context* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->digest[0] = 0x67452301;
  ctx->digest[1] = 0xEFCDAB89;
  ctx->digest[2] = 0x98BADCFE;
  ctx->digest[3] = 0x10325476;
  ctx->digest[4] = 0xC3D2E1F0;
}

void SHA1Update(SHA1Context* ctx, const void* data, size_t length) {
  if (length == 0) return;
  if (ctx->computed || ctx->corrupted) {
    ctx->corrupted = true;
    return;
  }
  const uint8_t* in = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length && !ctx->corrupted; ++i) {
    ctx->block[ctx->index++] = in[i];
    ctx->length_low += 8;
    // The low word wraps to 0 every 2^29 bytes and carries. When the high word wraps too, the
    // length no longer fits 64 bits and the loop stops.
    if (ctx->length_low == 0 && ++ctx->length_high == 0) ctx->corrupted = true;
    if (ctx->index == 64) SHA1Block(ctx);
  }
}

int SHA1Final(SHA1Context* ctx) {
  if (ctx->corrupted) return 0;
  // A repeated call keeps the finished digest; padding again would hash a further block into it.
  if (ctx->computed) return 1;
  // Pad: 0x80, zeros, then the 64-bit length, in as many blocks as it takes.
  ctx->block[ctx->index++] = 0x80;
  // The index already includes the 0x80 byte. 55 buffered bytes give 56 and the length still fits;
  // 56 give 57, so this block is zero-filled and hashed, and the length goes into another.
  if (ctx->index > 56) {
    while (ctx->index < 64) ctx->block[ctx->index++] = 0;
    SHA1Block(ctx);
  }
  while (ctx->index < 56) ctx->block[ctx->index++] = 0;
  for (int i = 0; i < 4; ++i) {
    ctx->block[56 + i] = static_cast<uint8_t>(ctx->length_high >> (24 - 8 * i));
    ctx->block[60 + i] = static_cast<uint8_t>(ctx->length_low >> (24 - 8 * i));
  }
  SHA1Block(ctx);
  std::memset(ctx->block, 0, sizeof ctx->block);
  ctx->length_low = ctx->length_high = 0;
  ctx->computed = true;
  return 1;
}

std::string MD5_Hex(const MD5Context& ctx) {
  char text[33];
  // Each call's terminator is overwritten by the next pair of digits; the last one lands in
  // text[32], hence the size 33.
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", ctx.digest[i]);
  return std::string(text, 32);
}

std::string SHA1_Hex(const SHA1Context& ctx) {
  char text[41];
  for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", ctx.digest[i]);
  return std::string(text, 40);
}

std::string MD5_HexOf(const void* data, size_t length) {
  MD5Context ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, data, length);
  MD5Final(&ctx);
  return MD5_Hex(ctx);
}

std::string SHA1_HexOf(const void* data, size_t length) {
  SHA1Context ctx;
  SHA1Init(&ctx);
  SHA1Update(&ctx, data, length);
  SHA1Final(&ctx);
  return SHA1_Hex(ctx);
}

std::string Base64_Encode(const void* data, size_t length) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  for (size_t i = 0; i < length; i += 3) {
    // Absent bytes count as 0 to fill up the bits. The single byte 0x4D gives positions 19 and 16,
    // so "TQ==".
    uint32_t b0 = in[i], b1 = i + 1 < length ? in[i + 1] : 0, b2 = i + 2 < length ? in[i + 2] : 0;
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out += i + 1 < length ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    out += i + 2 < length ? kAlphabet[b2 & 63] : '=';
  }
  return out;
}

std::string Base64_Decode(const char* text, size_t text_length, size_t max_bytes) {
  std::string out;
  int group[4];
  int k = 0;
  auto emit = [&](uint8_t byte) {
    if (out.size() < max_bytes) out += static_cast<char>(byte);
  };
  // count is the number of characters held. "TQ" gives (19 << 2) | (16 >> 4) = 77, one byte; a
  // lone character has only 6 bits and gives none.
  auto flush = [&](int count) {
    if (count >= 2) emit(static_cast<uint8_t>((group[0] << 2) | (group[1] >> 4)));
    if (count >= 3) emit(static_cast<uint8_t>(((group[1] & 15) << 4) | (group[2] >> 2)));
    if (count >= 4) emit(static_cast<uint8_t>(((group[2] & 3) << 6) | group[3]));
  };
  for (size_t i = 0; i < text_length; ++i) {
    int p = AlphabetPosition(text[i]);
    if (p < 0) break;
    group[k++] = p;
    if (k == 4) {
      flush(4);
      k = 0;
    }
  }
  flush(k);
  return out;
}
