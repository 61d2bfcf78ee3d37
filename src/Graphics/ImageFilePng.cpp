// PNG through libpng's simplified reader, which expands palettes,
// transparency chunks, grey and 16-bit channels to 8-bit BGRA.
#include <png.h>

#include "Graphics/ImageFile.h"

bool ImageFile_DecodePng(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    *error = std::string("png: ") + image.message;
    return false;
  }
  if (!ImageFile_SizeOk(image.width, image.height)) {
    png_image_free(&image);
    *error = "png: size out of range";
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  out->pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
    *error = std::string("png: ") + image.message;
    png_image_free(&image);
    out->pixels.clear();
    return false;
  }
  out->width = static_cast<int32_t>(image.width);
  out->height = static_cast<int32_t>(image.height);
  out->format = ImageFileFormat::Png;
  return true;
}
