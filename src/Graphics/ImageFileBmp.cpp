// BMP: 1, 4 and 8-bit palettes, 16-bit (5-5-5 or bit fields), 24 and 32-bit,
// bottom-up or top-down, uncompressed. A 32-bit image without an alpha mask
// is opaque, as the device loader reads it.
#include <cstring>

#include "Graphics/ImageFile.h"

namespace {

// Put together byte by byte, so the address needs no alignment. The top byte is cast first because
// 0x80 or more shifted by 24 would not fit a signed int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The value of `v` under `mask`, scaled to 0..255.
uint8_t Channel(uint32_t v, uint32_t mask) {
  // A channel with no mask reads as full, which is what makes an image without alpha opaque. It
  // also keeps the loop below from searching a zero mask for a set bit.
  if (mask == 0) return 255;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint32_t max = mask >> shift;
  // Under 0x7C00 the shift is 10 and max is 31, so a field of 16 gives 16 * 255 / 31 = 131.
  return static_cast<uint8_t>(((v & mask) >> shift) * 255u / max);
}

bool Fail(std::string* error, const char* text) {
  *error = std::string("bmp: ") + text;
  return false;
}

}  // namespace

bool ImageFile_DecodeBmp(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error) {
  if (size < 14 + 40) return Fail(error, "file too short");
  const uint32_t offset = U32(data + 10);
  const uint32_t header = U32(data + 14);
  // Compared by subtraction, which cannot wrap: size is at least 54 here.
  if (header < 40 || header > size - 14) return Fail(error, "unsupported header");
  const int32_t width = static_cast<int32_t>(U32(data + 18));
  const int32_t raw_height = static_cast<int32_t>(U32(data + 22));
  const uint16_t bpp = U16(data + 28);
  const uint32_t compression = U32(data + 30);
  uint32_t colours = U32(data + 46);
  const bool top_down = raw_height < 0;
  // Widened before the sign is turned, since the lowest int32 has no positive counterpart; the
  // size check then refuses it.
  const int64_t height = top_down ? -static_cast<int64_t>(raw_height) : raw_height;
  if (!ImageFile_SizeOk(width, height)) return Fail(error, "size out of range");
  if (compression != 0 && compression != 3) return Fail(error, "compressed images are not read");
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  if (bpp == 16) {
    masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
  } else if (bpp == 32) {
    masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
  }
  if (compression == 3) {
    if (bpp != 16 && bpp != 32) return Fail(error, "bit fields need 16 or 32 bits");
    const size_t at = 14 + 40;
    // The masks start at byte 54, right behind a 40-byte header or inside a longer one. Only a
    // header of 56 bytes or more has the fourth; otherwise alpha stays 0 and reads as opaque.
    const size_t need = at + (header >= 56 ? 16 : 12);
    if (need > size) return Fail(error, "file too short");
    for (int i = 0; i < (header >= 56 ? 4 : 3); ++i) masks[i] = U32(data + at + 4 * i);
  }
  std::vector<uint8_t> palette;
  if (bpp <= 8) {
    if (bpp != 1 && bpp != 4 && bpp != 8) return Fail(error, "unsupported depth");
    // Zero stands for the full palette, and a larger count is cut so that the copy fits the table.
    if (colours == 0 || colours > (1u << bpp)) colours = 1u << bpp;
    const size_t at = 14 + static_cast<size_t>(header);
    if (at + static_cast<size_t>(colours) * 4 > size) return Fail(error, "palette past the end");
    // Always 256 entries, so an index beyond the stored colours finds black instead of reading
    // past the table.
    palette.assign(256 * 4, 0);
    std::memcpy(palette.data(), data + at, static_cast<size_t>(colours) * 4);
  } else if (bpp != 16 && bpp != 24 && bpp != 32) {
    return Fail(error, "unsupported depth");
  }
  // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, which take 12 bytes.
  const uint64_t pitch = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
  if (offset > size || (size - offset) / pitch < static_cast<uint64_t>(height)) return Fail(error, "pixels past the end");
  // No check fails after this, so a refused file leaves `out` as it came.
  ImageFile_SizePixels(&out->pixels, static_cast<size_t>(width) * height * 4);
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = data + offset + pitch * (top_down ? y : height - 1 - y);
    uint8_t* dst = &out->pixels[static_cast<size_t>(y) * width * 4];
    for (int32_t x = 0; x < width; ++x, dst += 4) {
      if (bpp <= 8) {
        const uint32_t bit = static_cast<uint32_t>(x) * bpp;
        // The leftmost pixel has the highest bits: at 4 bits, x = 1 gives bit 4 and a shift of 0,
        // the low half of byte 0.
        const uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // Palette entries are already blue, green, red; their fourth byte is not used as alpha.
        std::memcpy(dst, &palette[index * 4], 3);
        dst[3] = 255;
      } else if (bpp == 24) {
        std::memcpy(dst, row + x * 3, 3);
        dst[3] = 255;
      } else {
        const uint32_t v = bpp == 16 ? U16(row + x * 2) : U32(row + x * 4);
        dst[0] = Channel(v, masks[2]);
        dst[1] = Channel(v, masks[1]);
        dst[2] = Channel(v, masks[0]);
        dst[3] = Channel(v, masks[3]);
      }
    }
  }
  out->width = width;
  out->height = static_cast<int32_t>(height);
  out->format = ImageFileFormat::Bmp;
  return true;
}
