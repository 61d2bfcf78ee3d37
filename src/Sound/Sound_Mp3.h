// MP3 files decoded whole by libmpg123 into 16-bit PCM, for the music player
// of the media control interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Mp3Pcm {
  int32_t rate = 0;
  int32_t channels = 0;  // 1 or 2
  std::vector<int16_t> samples;  // interleaved
};

// How many bytes of PCM a compressed file of `input_bytes` may decode to at
// most: 4096 for each byte of the file (real files stay far below; silence in
// Vorbis reaches about 1500) and 16 MiB more. A damaged or hostile file that
// claims more is cut there, so a small file never asks for gigabytes.
inline int64_t Sound_DecodedCap(int64_t input_bytes) {
  const int64_t cap = (int64_t{16} << 20) + input_bytes * 4096;
  return cap < 0x7fffffff ? cap : 0x7fffffff;
}

// Decodes a whole MP3 file image. False when the bytes hold no MP3 frame, or
// when the output would pass `max_bytes` (a bound on what a file may ask for)
// or Sound_DecodedCap of the file's size.
// A file cut short keeps the frames decoded before the cut.
bool Mp3_Decode(const uint8_t* data, size_t size, Mp3Pcm* out, size_t max_bytes);
