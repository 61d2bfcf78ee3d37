// TGA: true colour (15/16, 24, 32-bit), grey and colour-mapped images, raw or
// run-length encoded, with either origin.
#include <cstring>

#include "Graphics/ImageFile.h"

namespace {

bool TgaFail(std::string* error, const char* text) {
  *error = std::string("tga: ") + text;
  return false;
}

// One stored pixel (bytes in file order) to BGRA.
void ToBgra(const uint8_t* p, int32_t bytes, bool grey, uint8_t* dst) {
  if (grey) {
    dst[0] = dst[1] = dst[2] = p[0];
    dst[3] = bytes == 2 ? p[1] : 255;
  } else if (bytes == 2) {
    // Little-endian 5-5-5 with blue in the low bits, then green, then red. Scaling by 255 / 31
    // sends 31 to 255 and 16 to 131. The top bit is ignored, so these pixels are opaque.
    const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
    dst[0] = static_cast<uint8_t>((v & 0x1F) * 255 / 31);
    dst[1] = static_cast<uint8_t>(((v >> 5) & 0x1F) * 255 / 31);
    dst[2] = static_cast<uint8_t>(((v >> 10) & 0x1F) * 255 / 31);
    dst[3] = 255;
  } else {
    dst[0] = p[0];
    dst[1] = p[1];
    dst[2] = p[2];
    dst[3] = bytes == 4 ? p[3] : 255;
  }
}

}  // namespace

// Works in two stages: pixels are decoded to BGRA in file order into stored, then copied into out
// with the origin put right. out is touched only after the whole decode has succeeded, so a
// failure leaves it as it was.
bool ImageFile_DecodeTga(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error) {
  if (size < 18) return TgaFail(error, "file too short");
  const uint8_t id_length = data[0], map_type = data[1], type = data[2];
  const uint16_t map_first = static_cast<uint16_t>(data[3] | (data[4] << 8));
  const uint16_t map_length = static_cast<uint16_t>(data[5] | (data[6] << 8));
  const uint8_t map_bits = data[7];
  const int32_t width = data[12] | (data[13] << 8), height = data[14] | (data[15] << 8);
  const uint8_t bits = data[16], descriptor = data[17];
  // Run-length types are the raw types plus 8: type 10 becomes base 2, true colour. Type 8 itself
  // counts as raw here and is refused by the range check.
  const bool rle = type >= 9;
  const uint8_t base = rle ? type - 8 : type;
  if (base < 1 || base > 3) return TgaFail(error, "unsupported image type");
  if (!ImageFile_SizeOk(width, height)) return TgaFail(error, "size out of range");
  size_t at = 18 + static_cast<size_t>(id_length);
  std::vector<uint8_t> map;  // BGRA entries
  int32_t map_bytes = 0;
  // A map can also accompany a true-colour or grey image. It is still read, so that at moves past
  // it to the pixels.
  if (map_type == 1) {
    map_bytes = (map_bits + 7) / 8;
    if (map_bytes < 2 || map_bytes > 4) return TgaFail(error, "unsupported colour map");
    const size_t length = static_cast<size_t>(map_length) * map_bytes;
    // at is compared first because size - at would wrap round in unsigned arithmetic.
    if (at > size || size - at < length) return TgaFail(error, "colour map past the end");
    map.resize(static_cast<size_t>(map_length) * 4);
    for (int32_t i = 0; i < map_length; ++i) ToBgra(data + at + i * map_bytes, map_bytes, false, &map[i * 4]);
    at += length;
  } else if (base == 1) {
    return TgaFail(error, "colour-mapped image without a map");
  }
  const int32_t bytes = (bits + 7) / 8;
  const bool grey = base == 3;
  if (base == 1 ? bytes != 1 && bytes != 2 : grey ? bytes != 1 && bytes != 2 : bytes < 2 || bytes > 4)
    return TgaFail(error, "unsupported depth");
  const size_t count = static_cast<size_t>(width) * height;
  // What the file can hold at most, judged before the pixels are made: plain
  // pixels take `bytes` each, and a run packet (a head and one pixel) gives
  // at most 128.
  const size_t left = at > size ? 0 : size - at;
  // For 1000 run-length pixels of 3 bytes, at least (1000 + 127) / 128 = 8 packets of 4 bytes are
  // needed, so fewer than 32 remaining bytes are refused.
  if (rle ? left / (1u + bytes) < (count + 127) / 128 : left / bytes < count)
    return TgaFail(error, "pixels past the end");
  std::vector<uint8_t> stored(count * 4);
  auto emit = [&](const uint8_t* p, size_t index) -> bool {
    if (base == 1) {
      const uint32_t entry = (bytes == 1 ? p[0] : static_cast<uint32_t>(p[0] | (p[1] << 8)));
      // Indices in the file count from map_first: with map_first 16 and map_length 4, entries 16
      // to 19 are valid, and 18 reads from map[8], the third colour.
      if (entry < map_first || entry - map_first >= map_length) return false;
      std::memcpy(&stored[index * 4], &map[(entry - map_first) * 4], 4);
    } else {
      ToBgra(p, bytes, grey, &stored[index * 4]);
    }
    return true;
  };
  size_t index = 0;
  while (index < count) {
    if (!rle) {
      if (at > size || size - at < (count - index) * bytes) return TgaFail(error, "pixels past the end");
      for (; index < count; ++index, at += bytes)
        if (!emit(data + at, index)) return TgaFail(error, "colour index outside the map");
      break;
    }
    if (at >= size) return TgaFail(error, "pixels past the end");
    const uint8_t head = data[at++];
    // The low seven bits hold the run length less one: 0x83 repeats the next pixel 4 times, 0x03
    // is followed by 4 separate pixels.
    const size_t run = (head & 0x7F) + 1u;
    // A run may carry on into the next row but not past the last pixel, where emit would write
    // beyond stored.
    if (run > count - index) return TgaFail(error, "run past the image");
    if (head & 0x80) {
      if (size - at < static_cast<size_t>(bytes)) return TgaFail(error, "pixels past the end");
      for (size_t i = 0; i < run; ++i)
        if (!emit(data + at, index++)) return TgaFail(error, "colour index outside the map");
      at += bytes;
    } else {
      if (size - at < run * bytes) return TgaFail(error, "pixels past the end");
      for (size_t i = 0; i < run; ++i, at += bytes)
        if (!emit(data + at, index++)) return TgaFail(error, "colour index outside the map");
    }
  }
  const bool top_down = descriptor & 0x20, right_to_left = descriptor & 0x10;
  ImageFile_SizePixels(&out->pixels, count * 4);
  for (int32_t y = 0; y < height; ++y) {
    // Rows are taken as bottom first unless bit 0x20 is set: in an image 4 rows high, output row 0
    // then comes from stored row 3.
    const int32_t sy = top_down ? y : height - 1 - y;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t sx = right_to_left ? width - 1 - x : x;
      std::memcpy(&out->pixels[(static_cast<size_t>(y) * width + x) * 4],
                  &stored[(static_cast<size_t>(sy) * width + sx) * 4], 4);
    }
  }
  out->width = width;
  out->height = height;
  out->format = ImageFileFormat::Tga;
  return true;
}
