// Writing PNG files (8-bit RGBA) into memory through libpng.
#include <png.h>

#include <csetjmp>

#include "Graphics/ImageFile.h"

namespace {

// libpng calls this with one piece of the file after another; appending them in order makes out
// the finished file.
void PngWriteBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void PngWriteFlush(png_structp) {}

// libpng requires that an error handler does not return, so this jumps to the setjmp in
// ImageFile_EncodePng. The message is dropped and the caller just gets false.
void PngWriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

bool ImageFile_EncodePng(const uint8_t* rgba, int32_t width, int32_t height, std::vector<uint8_t>* out) {
  out->clear();
  if (!rgba || !ImageFile_SizeOk(width, height)) return false;
  // The row table is made before setjmp, because a longjmp does not run the destructors of objects
  // made after it.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 at first and 1 after PngWriteError, so this one branch cleans up after both
  // kinds of failure and drops partial output.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    out->clear();
    return false;
  }
  png_set_write_fn(png, out, PngWriteBytes, PngWriteFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
