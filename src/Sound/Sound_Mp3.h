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

// Decodes a whole MP3 file image. False when the bytes hold no MP3 frame, or
// when the output would pass `max_bytes` (a bound on what a file may ask for).
// A file cut short keeps the frames decoded before the cut.
bool Mp3_Decode(const uint8_t* data, size_t size, Mp3Pcm* out, size_t max_bytes);
