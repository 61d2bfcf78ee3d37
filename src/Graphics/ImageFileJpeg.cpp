// JPEG through libjpeg-turbo; its errors come back here by longjmp instead of
// ending the process.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "Graphics/ImageFile.h"

namespace {

constexpr long kJpegWorkingMemory = 256L << 20;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
  ErrorManager* manager = reinterpret_cast<ErrorManager*>(info->err);
  manager->base.format_message(info, manager->message);
  std::longjmp(manager->jump, 1);
}

// A warning (level -1) is a damaged file, such as one cut short: the decoder
// would fill the rest with grey and call it success.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0) OnError(info);
}

// The failure after a longjmp, kept out of the function that calls setjmp: no
// string of its own lives across the jump there.
[[gnu::noinline]] bool JumpedOut(jpeg_decompress_struct* info, std::vector<uint8_t>* pixels, const char* message,
                                 std::string* error) {
  jpeg_destroy_decompress(info);
  pixels->clear();
  *error = std::string("jpeg: ") + message;
  return false;
}

}  // namespace

bool ImageFile_DecodeJpeg(const uint8_t* data, size_t size, ImageFileResult* out, std::string* error) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.emit_message = OnMessage;
  // Nothing that needs a destructor lives between here and a longjmp.
  std::vector<uint8_t>* pixels = &out->pixels;
  if (setjmp(errors.jump)) return JumpedOut(&info, pixels, errors.message, error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (!ImageFile_SizeOk(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    *error = "jpeg: size out of range";
    return false;
  }
  info.out_color_space = JCS_EXT_BGRA;
  // Progressive images keep every coefficient in memory; beyond this the
  // library fails (no backing store) instead of taking what the header asks.
  info.mem->max_memory_to_use = kJpegWorkingMemory;
  jpeg_start_decompress(&info);
  const size_t pitch = static_cast<size_t>(info.output_width) * 4;
  // Rows are added as they decode, so a header promising more than the data
  // holds fails at the first missing row, not after a huge allocation.
  pixels->clear();
  while (info.output_scanline < info.output_height) {
    const size_t at = pixels->size();
    pixels->resize(at + pitch);
    JSAMPROW row = pixels->data() + at;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  out->width = static_cast<int32_t>(info.output_width);
  out->height = static_cast<int32_t>(info.output_height);
  out->format = ImageFileFormat::Jpeg;
  jpeg_destroy_decompress(&info);
  return true;
}
