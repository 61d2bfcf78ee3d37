// Image files for device textures and run-time sprites: PNG (libpng), JPEG
// (libjpeg-turbo), GIF (giflib), BMP, TGA, DDS (uncompressed and DXT1/3/5,
// decoded here) read from memory into 32-bit pixels. Every size and offset is
// checked against the bytes there are, and no header's promise of a size the
// data cannot hold is allocated; a file that is short or wrong gives false and
// an error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ImageFileFormat : int32_t { Bmp = 0, Jpeg = 1, Tga = 2, Png = 3, Dds = 4, Gif = 5, Unknown = -1 };

struct ImageFileResult {
  int32_t width = 0;
  int32_t height = 0;
  ImageFileFormat format = ImageFileFormat::Unknown;
  // Rows top to bottom, four bytes a pixel in the device's order: blue,
  // green, red, alpha.
  std::vector<uint8_t> pixels;
};

// The largest side any reader accepts.
constexpr int32_t kImageFileMaxSide = 16384;

ImageFileFormat ImageFile_Detect(const uint8_t* data, size_t size);
// A PNG's size from its header alone (the first chunk must be a whole IHDR);
// false when there is none or the size is one the readers refuse.
bool ImageFile_PngSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
// A buffer out->pixels holds on the way in is reused for a PNG's pixels.
bool ImageFile_Decode(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error);

// One reader each (ImageFile<Format>.cpp).
bool ImageFile_DecodePng(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error);
bool ImageFile_DecodeJpeg(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error);
bool ImageFile_DecodeBmp(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error);
bool ImageFile_DecodeTga(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error);
bool ImageFile_DecodeDds(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error);
bool ImageFile_DecodeGif(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error);

// A PNG read a band of rows at a time into one small buffer, so a large image
// reaches its destination without a whole decoded copy. Begin gets the size
// and may decline (the read then stops and gives false with no error text);
// Rows gets rows top to bottom in the device's order (an interlaced file,
// which needs the whole image to decode, comes as one band).
class ImageFileBands {
 public:
  virtual ~ImageFileBands() = default;
  virtual bool Begin(int32_t width, int32_t height) = 0;
  virtual bool Rows(int32_t y, int32_t count, const uint8_t* pixels) = 0;
};
bool ImageFile_DecodePngBands(const uint8_t* data, size_t size, ImageFileBands* sink, std::string* error);

// An 8-bit RGBA image (rows top to bottom) as a PNG file.
bool ImageFile_EncodePng(const uint8_t* rgba, int32_t width, int32_t height, std::vector<uint8_t>* out);

// Sizes a reader's pixel buffer to bytes, all zero. Fresh memory for a large
// image is backed by huge pages: a page-sized image touched 4 KiB at a time
// costs tens of milliseconds in page faults alone.
void ImageFile_SizePixels(std::vector<uint8_t>* pixels, size_t bytes);

// Whether w x h is a size the readers take (both 1 to the largest side).
bool ImageFile_SizeOk(int64_t w, int64_t h);
