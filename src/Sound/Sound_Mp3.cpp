#include "Sound/Sound_Mp3.h"

#include <mpg123.h>

#include <algorithm>
#include <mutex>

namespace {

void Mp3LibraryInit() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

struct Mp3Handle {
  mpg123_handle* h = nullptr;
  ~Mp3Handle() {
    if (h) mpg123_delete(h);
  }
};

}  // namespace

bool Mp3_Decode(const uint8_t* data, size_t size, Mp3Pcm* out, size_t max_bytes) {
  *out = Mp3Pcm{};
  if (!data || size == 0) return false;
  max_bytes = std::min(max_bytes, static_cast<size_t>(Sound_DecodedCap(static_cast<int64_t>(size))));
  Mp3LibraryInit();
  int err = MPG123_OK;
  Mp3Handle m;
  m.h = mpg123_new(nullptr, &err);
  if (!m.h) return false;
  mpg123_param(m.h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Every rate, mono or stereo, always signed 16-bit: what OpenAL takes.
  mpg123_format_none(m.h);
  const long* rates = nullptr;
  size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (size_t i = 0; i < rate_count; ++i) mpg123_format(m.h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(m.h) != MPG123_OK) return false;
  if (mpg123_feed(m.h, data, size) != MPG123_OK) return false;

  std::vector<unsigned char> chunk(65536);
  std::vector<int16_t>& pcm = out->samples;
  bool have_format = false;
  bool same_format = false;  // the part being decoded has the first part's format
  for (;;) {
    size_t done = 0;
    int r = mpg123_read(m.h, chunk.data(), chunk.size(), &done);
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(m.h, &rate, &channels, &encoding);
      if (!have_format && channels >= 1 && channels <= 2 && encoding == MPG123_ENC_SIGNED_16) {
        out->rate = static_cast<int32_t>(rate);
        out->channels = channels;
        have_format = true;
      }
      // Parts in another format (a damaged or spliced file) are passed over.
      same_format = have_format && rate == out->rate && channels == out->channels;
    }
    if (done > 0 && same_format) {
      size_t frame = sizeof(int16_t) * static_cast<size_t>(out->channels);
      size_t bytes = done / frame * frame;
      if (pcm.size() * sizeof(int16_t) + bytes > max_bytes) return false;
      size_t n = bytes / sizeof(int16_t);
      size_t at = pcm.size();
      pcm.resize(at + n);
      for (size_t i = 0; i < n; ++i)
        pcm[at + i] = static_cast<int16_t>(chunk[2 * i] | (chunk[2 * i + 1] << 8));
    }
    if (r == MPG123_OK || r == MPG123_NEW_FORMAT) continue;
    // All bytes were fed at once: wanting more is the end of the file.
    break;
  }
  return have_format && !pcm.empty();
}
