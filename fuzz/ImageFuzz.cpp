// libFuzzer target for the image readers (PNG, JPEG, GIF, BMP, TGA, DDS): any
// bytes either fail or give a whole image of the size reported.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzReset.h"
#include "Graphics/ImageFile.h"

namespace {

void Check(bool ok, const ImageFileResult& image, const std::string& error, const char* reader) {
  if (!ok) {
    if (error.empty()) {
      std::fprintf(stderr, "%s failed without saying why\n", reader);
      std::abort();
    }
    return;
  }
  if (!ImageFile_SizeOk(image.width, image.height) ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) {
    std::fprintf(stderr, "%s: %d x %d with %zu bytes of pixels\n", reader, image.width, image.height,
                 image.pixels.size());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageFileResult image;
  std::string error;
  Check(ImageFile_Decode(data, size, &image, &error), image, error, "device reader");
  ImageFileResult gif;
  error.clear();
  Check(ImageFile_DecodeGif(data, size, &gif, &error), gif, error, "gif reader");
  return 0;
}
