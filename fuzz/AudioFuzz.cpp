// libFuzzer target for the compressed sound decoders: the same bytes as an Ogg
// Vorbis stream (Tremor, whole decoding) and as an MP3 file (libmpg123). Any
// bytes either fail or give whole 16-bit frames, never more than a file of
// their size may decode to.
#include <cstdint>
#include <vector>

#include "FuzzBuffer.h"
#include "FuzzReset.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Sound_Mp3.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const int64_t cap = Sound_DecodedCap(static_cast<int64_t>(size));
  std::vector<uint8_t> pcm;
  int32_t channels = 0, rate = 0;
  if (Ogg_DecodeAll(data, static_cast<int32_t>(size), &pcm, &channels, &rate)) {
    if (static_cast<int64_t>(pcm.size()) > cap) Fuzz_Fail("Ogg decoded past the cap");
    if (channels > 0 && pcm.size() % (2 * static_cast<size_t>(channels)) != 0) Fuzz_Fail("Ogg gave a part of a frame");
  }
  Mp3Pcm mp3;
  if (Mp3_Decode(data, size, &mp3, size_t{512} << 20)) {
    if (static_cast<int64_t>(mp3.samples.size() * 2) > cap) Fuzz_Fail("MP3 decoded past the cap");
    if (mp3.channels < 1 || mp3.channels > 2 || mp3.samples.size() % static_cast<size_t>(mp3.channels) != 0)
      Fuzz_Fail("MP3 gave a part of a frame");
  }
  return 0;
}
