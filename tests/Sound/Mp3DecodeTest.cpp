// MP3 decoding against the mpg123 program's own output, and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "AudioFixture.h"
#include "Sound/Sound_Mp3.h"

namespace {

// Holds the decoder to a reference and to its failure rules. One test encodes a tone, decodes it
// both with Mp3_Decode and with the mpg123 command, and compares the two sample by sample. The
// other cuts or scrambles an encoded file and checks which inputs still decode and how much output
// they may give. Both go through Mp3TestDecode, whose default bound is far above what these short
// tones need.
constexpr size_t kMp3TestNoBound = size_t{1} << 30;

std::string Mpg123Raw(const std::string& mp3) {
  int status = -1;
  std::string raw = testutil::RunCommand("mpg123 -q -s " + testutil::ShellQuote(mp3), &status);
  EXPECT_EQ(status, 0);
  return raw;
}

bool Mp3TestDecode(const std::string& bytes, Mp3Pcm* pcm, size_t bound = kMp3TestNoBound) {
  return Mp3_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pcm, bound);
}

TEST(Mp3Decode, EqualsTheMpg123Program) {
  testutil::TempDir dir;
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    std::string mp3 = audiotest::MakeMp3(dir, "tone" + std::to_string(channels), 0.75, 1000, channels);
    ASSERT_FALSE(mp3.empty());
    std::string want = Mpg123Raw(mp3);
    ASSERT_EQ(want.size() % (2 * channels), 0u);
    Mp3Pcm pcm;
    ASSERT_TRUE(Mp3TestDecode(testutil::ReadFile(mp3), &pcm));
    EXPECT_EQ(pcm.rate, 44100);
    EXPECT_EQ(pcm.channels, channels);
    // The encoder's delay and padding are cut: 0.75 s of frames, as the tone was.
    EXPECT_EQ(pcm.samples.size(), static_cast<size_t>(33075 * channels));
    ASSERT_EQ(pcm.samples.size() * 2, want.size());
    int worst = 0;
    for (size_t i = 0; i < pcm.samples.size(); ++i) {
      int16_t w;
      std::memcpy(&w, want.data() + 2 * i, 2);
      // Both operands widen to int before the subtraction, so even 32767 against -32768 gives
      // 65535 without overflow.
      worst = std::max(worst, std::abs(pcm.samples[i] - w));
    }
    EXPECT_LE(worst, 2);
  }
}

TEST(Mp3Decode, DamagedFilesFailCleanly) {
  testutil::TempDir dir;
  std::string mp3 = testutil::ReadFile(audiotest::MakeMp3(dir, "tone", 1.0, 440, 2));
  ASSERT_GT(mp3.size(), 4000u);
  Mp3Pcm whole;
  ASSERT_TRUE(Mp3TestDecode(mp3, &whole));
  std::string scrambled = mp3;
  // The first 600 bytes stay intact, then one byte in seven changes. Each one hit really differs:
  // x * 31 + 5 minus x is 30x + 5, which is odd and so never 0 modulo 256.
  for (size_t i = 600; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] * 31 + 5);
  struct Case {
    const char* name;
    std::string bytes;
    bool decodes;
  };
  const Case cases[] = {{"empty", "", false},
                        {"not an mp3", std::string(20000, 'x'), false},
                        {"header only", mp3.substr(0, 200), false},
                        {"cut in half", mp3.substr(0, mp3.size() / 2), true},
                        {"cut inside a frame", mp3.substr(0, 1234), true},
                        {"scrambled", scrambled, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Mp3Pcm pcm;
    EXPECT_EQ(Mp3TestDecode(k.bytes, &pcm), k.decodes);
    EXPECT_LE(pcm.samples.size(), whole.samples.size() + 4608);
    EXPECT_EQ(pcm.samples.size() % 2, 0u);
  }
  Mp3Pcm half;
  ASSERT_TRUE(Mp3TestDecode(mp3.substr(0, mp3.size() / 2), &half));
  EXPECT_LT(half.samples.size(), whole.samples.size());
  // Output beyond the bound fails instead of growing.
  Mp3Pcm bounded;
  // The bound counts bytes, while samples holds two-byte values. For 88200 samples the output is
  // 176400 bytes, so a bound of 88200 fails and one of 176400 just fits.
  EXPECT_FALSE(Mp3TestDecode(mp3, &bounded, whole.samples.size()));
  EXPECT_TRUE(Mp3TestDecode(mp3, &bounded, whole.samples.size() * 2));
}

}  // namespace
