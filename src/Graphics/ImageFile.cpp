#include "Graphics/ImageFile.h"

#include <sys/mman.h>

#include <cstring>

bool ImageFile_SizeOk(int64_t w, int64_t h) {
  return w >= 1 && h >= 1 && w <= kImageFileMaxSide && h <= kImageFileMaxSide;
}

void ImageFile_SizePixels(std::vector<uint8_t>* pixels, size_t bytes) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (pixels->capacity() < bytes && bytes >= 2 * kHugePage) {
    std::vector<uint8_t>().swap(*pixels);
    pixels->reserve(bytes);
    // Advised before the first touch, so the faults below take whole huge pages.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(pixels->data());
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1), last = (begin + bytes) & ~(kHugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  pixels->assign(bytes, 0);
}

ImageFileFormat ImageFile_Detect(const uint8_t* data, size_t size) {
  if (!data) return ImageFileFormat::Unknown;
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFileFormat::Png;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFileFormat::Jpeg;
  if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) return ImageFileFormat::Gif;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFileFormat::Bmp;
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return ImageFileFormat::Dds;
  // TGA has no magic: its header's image type is checked by the reader.
  if (size >= 18 && (data[2] == 1 || data[2] == 2 || data[2] == 3 || data[2] == 9 || data[2] == 10 || data[2] == 11))
    return ImageFileFormat::Tga;
  return ImageFileFormat::Unknown;
}

bool ImageFile_PngSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  // Signature, then the IHDR chunk: length 13, type, width and height big-endian.
  if (ImageFile_Detect(data, size) != ImageFileFormat::Png || size < 8 + 8 + 13 + 4) return false;
  auto be32 = [&](size_t at) {
    return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) | data[at + 3];
  };
  if (be32(8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  const uint32_t w = be32(16), h = be32(20);
  if (!ImageFile_SizeOk(w, h)) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

// GIF is no device texture format: run-time sprites call its reader themselves.
bool ImageFile_Decode(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error) {
  // A buffer handed in is kept for the PNG reader to fill: memory the process
  // has touched before is far cheaper than fresh pages.
  std::vector<uint8_t> reuse = std::move(out->pixels);
  *out = ImageFileResult{};
  switch (ImageFile_Detect(data, size)) {
    case ImageFileFormat::Png:
      out->pixels = std::move(reuse);
      return ImageFile_DecodePng(data, size, out, error);
    case ImageFileFormat::Jpeg: return ImageFile_DecodeJpeg(data, size, out, error);
    case ImageFileFormat::Bmp: return ImageFile_DecodeBmp(data, size, out, error);
    case ImageFileFormat::Dds: return ImageFile_DecodeDds(data, size, out, error);
    case ImageFileFormat::Tga: return ImageFile_DecodeTga(data, size, out, error);
    default: *error = "unknown image format"; return false;
  }
}
