// PNG through libpng: palettes, transparency chunks, grey and 16-bit
// channels all become 8-bit BGRA (16-bit channels keep their high byte).
// libpng's errors come back here by longjmp instead of ending the process.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "Graphics/ImageFile.h"

namespace {

constexpr uint64_t kPngDeflateRatio = 1032;

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at;
};

void Read(png_structp png, png_bytep out, png_size_t length) {
  Source* source = static_cast<Source*>(png_get_io_ptr(png));
  if (length > source->size - source->at) png_error(png, "file cut short");
  std::memcpy(out, source->data + source->at, length);
  source->at += length;
}

void OnError(png_structp png, png_const_charp message) {
  std::string* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = std::string("png: ") + message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

}  // namespace

namespace {

// Reads the header and sets the transforms to 8-bit BGRA; false when the
// size is out of range or more than the data can hold.
png_uint_32 PngSetUp(png_structp png, png_infop info, size_t size, png_uint_32* height) {
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  if (!ImageFile_SizeOk(width, *height)) png_error(png, "size out of range");
  // Deflate never expands one byte into more than 1032, so rows the data
  // cannot hold are refused before anything of their size is allocated.
  const uint64_t raw = (uint64_t{png_get_rowbytes(png, info)} + 1) * *height;
  if (raw > kPngDeflateRatio * size) png_error(png, "size larger than the data can hold");
  const int colour = png_get_color_type(png, info);
  png_set_expand(png);  // palettes, grey below 8 bits and transparency chunks
  png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  return width;
}

constexpr png_uint_32 kBandRows = 32;

}  // namespace

bool ImageFile_DecodePngBands(const uint8_t* data, size_t size, ImageFileBands* sink, std::string* error) {
  Source source{data, size, 0};
  std::vector<uint8_t> band;
  std::vector<png_bytep> rows;
  ImageFileResult whole;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, OnError, OnWarning);
  if (!png) {
    *error = "png: out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, Read);
  png_uint_32 height = 0;
  const png_uint_32 width = PngSetUp(png, info, size, &height);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "unexpected row size");
  if (interlaced) {
    // The passes fill the whole image: read it as a whole and hand it on as one band.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ImageFile_DecodePng(data, size, &whole, error)) return false;
    if (!sink->Begin(whole.width, whole.height)) return false;
    return sink->Rows(0, whole.height, whole.pixels.data());
  }
  if (!sink->Begin(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const png_uint_32 band_rows = height < kBandRows ? height : kBandRows;
  band.resize(static_cast<size_t>(width) * 4 * band_rows);
  rows.resize(band_rows);
  for (png_uint_32 i = 0; i < band_rows; ++i) rows[i] = &band[static_cast<size_t>(i) * width * 4];
  for (png_uint_32 y = 0; y < height; y += band_rows) {
    const png_uint_32 n = height - y < band_rows ? height - y : band_rows;
    png_read_rows(png, rows.data(), nullptr, n);
    if (!sink->Rows(static_cast<int32_t>(y), static_cast<int32_t>(n), band.data())) {
      png_destroy_read_struct(&png, &info, nullptr);
      return false;
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool ImageFile_DecodePng(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error) {
  Source source{data, size, 0};
  // Everything that owns memory exists before the jump point.
  std::vector<png_bytep> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, OnError, OnWarning);
  if (!png) {
    *error = "png: out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    out->pixels.clear();
    return false;
  }
  png_set_read_fn(png, &source, Read);
  png_uint_32 height = 0;
  const png_uint_32 width = PngSetUp(png, info, size, &height);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "unexpected row size");
  // A buffer of the right size is used as it is: every row is written below.
  if (out->pixels.size() != static_cast<size_t>(width) * height * 4)
    ImageFile_SizePixels(&out->pixels, static_cast<size_t>(width) * height * 4);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = &out->pixels[static_cast<size_t>(y) * width * 4];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(height);
  out->format = ImageFileFormat::Png;
  return true;
}
