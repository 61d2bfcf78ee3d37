// DDS: level 0 of a 2D texture, uncompressed (by its channel masks) or
// DXT1, DXT3 and DXT5, decoded here to BGRA.
#include <cstring>

#include "Graphics/ImageFile.h"

namespace {

uint32_t DdsU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

bool DdsFail(std::string* error, const char* text) {
  *error = std::string("dds: ") + text;
  return false;
}

// A zero mask gives 255, so a file without alpha comes out opaque, and the search for the lowest
// set bit never starts on a mask that has none.
uint8_t DdsChannel(uint32_t v, uint32_t mask) {
  if (mask == 0) return 255;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  return static_cast<uint8_t>(((v & mask) >> shift) * 255u / (mask >> shift));
}

struct Colour {
  int32_t r, g, b, a;
};

Colour From565(uint16_t c) {
  const int32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  // The high bits are repeated in the low ones so that the range ends exactly at 0 and 255: a red
  // of 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
}

// The colour half of a block: 4x4 BGRA into `out` (16 entries of 4 bytes).
void ColourBlock(const uint8_t* block, bool always_four, uint8_t* out) {
  const uint16_t c0 = static_cast<uint16_t>(block[0] | (block[1] << 8));
  const uint16_t c1 = static_cast<uint16_t>(block[2] | (block[3] << 8));
  Colour p[4] = {From565(c0), From565(c1), {}, {}};
  // The order of the two stored colours picks the mode, compared as raw 16-bit values. Equal ones
  // take the three-colour branch unless the caller forces four.
  if (c0 > c1 || always_four) {
    // Two steps between the end colours: reds of 255 and 0 give 170 here and 85 in the next entry.
    p[2] = {(2 * p[0].r + p[1].r) / 3, (2 * p[0].g + p[1].g) / 3, (2 * p[0].b + p[1].b) / 3, 255};
    p[3] = {(p[0].r + 2 * p[1].r) / 3, (p[0].g + 2 * p[1].g) / 3, (p[0].b + 2 * p[1].b) / 3, 255};
  } else {
    p[2] = {(p[0].r + p[1].r) / 2, (p[0].g + p[1].g) / 2, (p[0].b + p[1].b) / 2, 255};
    // In this mode index 3 is a fully transparent black pixel.
    p[3] = {0, 0, 0, 0};
  }
  const uint32_t indices = DdsU32(block + 4);
  for (int i = 0; i < 16; ++i) {
    // Two bits a pixel, lowest first, row by row: pixel 5 (second row, second column) uses bits 10
    // and 11.
    const Colour& c = p[(indices >> (2 * i)) & 3];
    out[i * 4 + 0] = static_cast<uint8_t>(c.b);
    out[i * 4 + 1] = static_cast<uint8_t>(c.g);
    out[i * 4 + 2] = static_cast<uint8_t>(c.r);
    out[i * 4 + 3] = static_cast<uint8_t>(c.a);
  }
}

// Writes only the alpha bytes, so it must run after ColourBlock, which sets all four;
// AlphaInterpolated relies on the same order.
void AlphaExplicit(const uint8_t* block, uint8_t* out) {
  for (int i = 0; i < 16; ++i) {
    // Two pixels a byte, the low half first: pixel 5 is the high half of byte 2.
    const uint8_t a = (block[i / 2] >> (4 * (i % 2))) & 15;
    // Repeating the four bits is the same as multiplying by 17, so 15 becomes 255 and 8 becomes
    // 136.
    out[i * 4 + 3] = static_cast<uint8_t>(a | (a << 4));
  }
}

void AlphaInterpolated(const uint8_t* block, uint8_t* out) {
  const int32_t a0 = block[0], a1 = block[1];
  int32_t a[8] = {a0, a1};
  if (a0 > a1) {
    // Six steps between the ends: 210 and 0 give 180, 150, 120, 90, 60 and 30 in entries 2 to 7.
    for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    // Only four steps here, also when both ends are equal; the last two entries are fixed at clear
    // and opaque.
    for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  // The 3-bit indices cross byte borders (pixel 5 has bits 15 to 17), so all 48 bits are gathered
  // before any is read.
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i * 4 + 3] = static_cast<uint8_t>(a[(bits >> (3 * i)) & 7]);
}

}  // namespace

bool ImageFile_DecodeDds(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error) {
  if (size < 128) return DdsFail(error, "file too short");
  // The sizes the header and its pixel format state for themselves. The "DDS " magic is not looked
  // at here; ImageFile_Detect matches it before ImageFile_Decode comes here.
  if (DdsU32(data + 4) != 124 || DdsU32(data + 76) != 32) return DdsFail(error, "bad header");
  const uint32_t height = DdsU32(data + 12), width = DdsU32(data + 16);
  const uint32_t pf_flags = DdsU32(data + 80), fourcc = DdsU32(data + 84), bits = DdsU32(data + 88);
  if (!ImageFile_SizeOk(width, height)) return DdsFail(error, "size out of range");
  const uint8_t* pixels = data + 128;
  const size_t available = size - 128;
  const size_t count = static_cast<size_t>(width) * height;
  // The pixels are sized only once the file is known to hold them all.
  if (pf_flags & 0x4) {
    int kind;
    // The four letters read as a little-endian number: "DXT1" has 'D' in the lowest byte.
    if (fourcc == 0x31545844) kind = 1;
    else if (fourcc == 0x33545844) kind = 3;
    else if (fourcc == 0x35545844) kind = 5;
    else return DdsFail(error, "unsupported compression");
    const size_t block_bytes = kind == 1 ? 8 : 16;
    // Rounded up, as a partly covered block is stored whole: a width of 5 takes 2 blocks.
    const size_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    if (available / block_bytes < bw * bh) return DdsFail(error, "pixels past the end");
    ImageFile_SizePixels(&out->pixels, count * 4);
    uint8_t block[64];
    for (size_t by = 0; by < bh; ++by) {
      for (size_t bx = 0; bx < bw; ++bx) {
        const uint8_t* src = pixels + (by * bw + bx) * block_bytes;
        // A 16-byte block has its alpha half first and its colours in the last 8 bytes; DXT1 has
        // the colours alone.
        ColourBlock(kind == 1 ? src : src + 8, kind != 1, block);
        if (kind == 3) AlphaExplicit(src, block);
        if (kind == 5) AlphaInterpolated(src, block);
        for (size_t i = 0; i < 16; ++i) {
          const size_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
          // Blocks at the right and bottom edges may reach past the image; those pixels are
          // dropped.
          if (x < width && y < height) std::memcpy(&out->pixels[(y * width + x) * 4], &block[i * 4], 4);
        }
      }
    }
  } else {
    if (bits != 16 && bits != 24 && bits != 32) return DdsFail(error, "unsupported depth");
    const uint32_t bytes = bits / 8;
    // Without the alpha flag the mask field is ignored and set to 0, which DdsChannel turns into
    // opaque.
    const uint32_t masks[4] = {DdsU32(data + 92), DdsU32(data + 96), DdsU32(data + 100),
                               (pf_flags & 0x1) ? DdsU32(data + 104) : 0u};
    const bool luminance = pf_flags & 0x20000;
    if (available / bytes < count) return DdsFail(error, "pixels past the end");
    ImageFile_SizePixels(&out->pixels, count * 4);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = pixels + i * bytes;
      uint32_t v = p[0] | (p[1] << 8);
      // Only the bytes the pixel has are read, so the last pixel of a 16 or 24-bit image does not
      // reach past the data.
      if (bytes >= 3) v |= static_cast<uint32_t>(p[2]) << 16;
      if (bytes == 4) v |= static_cast<uint32_t>(p[3]) << 24;
      uint8_t* dst = &out->pixels[i * 4];
      if (luminance) {
        // Luminance has one channel, under the first mask, and is copied to all three colours.
        dst[0] = dst[1] = dst[2] = DdsChannel(v, masks[0]);
      } else {
        dst[0] = DdsChannel(v, masks[2]);
        dst[1] = DdsChannel(v, masks[1]);
        dst[2] = DdsChannel(v, masks[0]);
      }
      dst[3] = DdsChannel(v, masks[3]);
    }
  }
  // Reached only when every check has passed; a failure returns before `out` is touched.
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(height);
  out->format = ImageFileFormat::Dds;
  return true;
}
