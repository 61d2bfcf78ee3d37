// GIF through giflib, record by record: the first image is composited onto a
// transparent canvas of the logical screen's size with its own colour map when
// it has one. The last graphics-control block before it gives the transparent
// index. Later images (animation frames) are not read.
#include <gif_lib.h>

#include <cstring>

#include "Graphics/ImageFile.h"

namespace {

// LZW at 12-bit codes emits at most 4096 pixels per code, so one byte of data
// never yields more than about 2731 pixels: a larger promise is a lie.
constexpr uint64_t kGifPixelsPerByte = 2731;

struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t at;
};

int GifRead(GifFileType* gif, GifByteType* out, int length) {
  GifSource* source = static_cast<GifSource*>(gif->UserData);
  if (length < 0) return 0;
  size_t n = static_cast<size_t>(length);
  if (n > source->size - source->at) n = source->size - source->at;
  std::memcpy(out, source->data + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

bool GifFail(std::string* error, const char* text) {
  *error = std::string("gif: ") + text;
  return false;
}

bool GifSizePlausible(uint64_t w, uint64_t h, size_t size) {
  return ImageFile_SizeOk(static_cast<int64_t>(w), static_cast<int64_t>(h)) &&
         w * h <= kGifPixelsPerByte * static_cast<uint64_t>(size);
}

// Reads the first image into out (canvas already sized); false on any fault.
bool ReadFirstImage(GifFileType* gif, size_t size, ImageFileResult* out, std::string* error) {
  int transparent = -1;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return GifFail(error, "cut short");
    if (record == TERMINATE_RECORD_TYPE) return GifFail(error, "no image");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return GifFail(error, "bad extension");
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] == 4 && (ext[1] & 1)) transparent = ext[4];
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return GifFail(error, "bad extension");
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return GifFail(error, "bad image descriptor");
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return GifFail(error, "no colour map");
    if (!GifSizePlausible(static_cast<uint64_t>(desc.Width), static_cast<uint64_t>(desc.Height), size))
      return GifFail(error, "image size out of range");
    const int width = desc.Width, height = desc.Height;
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    // Interlaced rows arrive in four passes.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
      for (int row = start; row < height; row += step) {
        if (DGifGetLine(gif, line.data(), width) == GIF_ERROR) return GifFail(error, "cut short");
        const int64_t y = static_cast<int64_t>(desc.Top) + row;
        if (y < 0 || y >= out->height) continue;
        for (int x = 0; x < width; ++x) {
          const int64_t cx = static_cast<int64_t>(desc.Left) + x;
          const int k = line[static_cast<size_t>(x)];
          if (cx < 0 || cx >= out->width || k >= map->ColorCount) continue;
          uint8_t* p = &out->pixels[(static_cast<size_t>(y) * out->width + cx) * 4];
          const GifColorType& c = map->Colors[k];
          p[0] = c.Blue;
          p[1] = c.Green;
          p[2] = c.Red;
          p[3] = k == transparent ? 0 : 255;
        }
      }
    }
    return true;
  }
}

}  // namespace

bool ImageFile_DecodeGif(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error) {
  GifSource source{data, size, 0};
  int code = 0;
  GifFileType* gif = DGifOpen(&source, GifRead, &code);
  if (!gif) return GifFail(error, "not a readable GIF");
  bool ok = GifSizePlausible(static_cast<uint64_t>(gif->SWidth), static_cast<uint64_t>(gif->SHeight), size);
  if (!ok) {
    GifFail(error, "screen size out of range");
  } else {
    out->width = gif->SWidth;
    out->height = gif->SHeight;
    ImageFile_SizePixels(&out->pixels, static_cast<size_t>(out->width) * out->height * 4);
    ok = ReadFirstImage(gif, size, out, error);
  }
  DGifCloseFile(gif, &code);
  if (!ok) {
    *out = ImageFileResult{};
    return false;
  }
  out->format = ImageFileFormat::Gif;
  return true;
}
