// Whole Ogg decoding against oggdec's PCM, damaged streams, and the memory reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "AudioFixture.h"
#include "Sound/Audio_Ogg.h"

namespace {

using OggDecodeTest = AudioFixture;

int16_t Sample(const uint8_t* p, size_t i) { return static_cast<int16_t>(p[2 * i] | (p[2 * i + 1] << 8)); }

TEST_F(OggDecodeTest, DecodingMatchesOggdecWithinTwo) {
  struct Case {
    const char* name;
    int channels, rate, hz;
    double seconds;
  };
  const Case cases[] = {{"mono", 1, 44100, 1000, 0.5}, {"stereo", 2, 44100, 440, 0.4}, {"mono22k", 1, 22050, 300, 0.3}};
  testutil::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ogg = audiotest::MakeOgg(dir, c.name, c.seconds, c.hz, c.channels, c.rate);
    ASSERT_FALSE(ogg.empty()) << "sox and oggenc are needed";
    std::string ref = audiotest::OggdecPcm(dir, ogg);
    ASSERT_FALSE(ref.empty());
    std::vector<uint8_t> pcm;
    int32_t channels = 0, rate = 0;
    ASSERT_TRUE(Ogg_DecodeAll(reinterpret_cast<const uint8_t*>(ogg.data()), static_cast<int32_t>(ogg.size()), &pcm,
                              &channels, &rate));
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(rate, c.rate);
    ASSERT_EQ(pcm.size(), ref.size());
    const auto* r = reinterpret_cast<const uint8_t*>(ref.data());
    int worst = 0;
    for (size_t i = 0; i < pcm.size() / 2; ++i) worst = std::max(worst, std::abs(Sample(pcm.data(), i) - Sample(r, i)));
    EXPECT_LE(worst, 2);
  }
}

TEST_F(OggDecodeTest, DecompressOggMakesOneBufferOfTheRightFormat) {
  Start();
  testutil::TempDir dir;
  struct Case {
    int channels;
    int32_t format;
  };
  for (const Case& c : {Case{1, al::kFormatMono16}, Case{2, al::kFormatStereo16}}) {
    std::string ogg = audiotest::MakeOgg(dir, "t" + std::to_string(c.channels), 0.25, 1000, c.channels);
    ASSERT_FALSE(ogg.empty());
    int32_t s = AddMemoryStream(ogg);
    AudioSound* sound = Audio_GetSound(s);
    uint32_t b = DecompressOgg(sound);
    ASSERT_NE(b, 0u);
    FakeAudioDevice::Buffer buf = fake_.GetBuffer(b);
    EXPECT_EQ(buf.format, c.format);
    EXPECT_EQ(buf.rate, 44100);
    EXPECT_EQ(buf.size, 11025 * 2 * c.channels);
    EXPECT_EQ(buf.size, static_cast<int32_t>(audiotest::OggdecPcm(dir, ogg).size()));
  }
  EXPECT_EQ(log_.find("unexpected decompressed size"), std::string::npos);
}

// A sound decoded on load is decoded ahead on the decoder's thread, and its
// first need only makes the buffer; one whose decoding Stop dropped from the
// queue (or waited for) is decoded where it is needed, or taken as decoded.
// All give oggdec's PCM, and each logs its decoding once, at preparation.
TEST_F(OggDecodeTest, SoundsDecodedOnLoadAreDecodedAhead) {
  Start();
  testutil::TempDir dir;
  std::string ogg = audiotest::MakeOgg(dir, "ahead", 0.25, 1000, 2);
  ASSERT_FALSE(ogg.empty());
  const size_t ref = audiotest::OggdecPcm(dir, ogg).size();
  auto add = [&] {
    AudioSound* s = Audio_GetSound(AddMemoryStream(ogg));
    s->compressed = 0;
    s->decode_on_load = 1;
    s->entry = s->data;
    s->entry_length = s->data_length;
    return s;
  };
  AudioSound* ahead[2] = {add(), add()};
  Audio_Prepare();
  OggDecoder& decoder = Audio_OggDecoder();
  for (int i = 0; i < 120000 && decoder.Finished() < 2; ++i) usleep(1000);  // a hang guard of minutes
  ASSERT_EQ(decoder.Finished(), 2);
  EXPECT_EQ(fake_.LiveBuffers(), 0);  // decoded, but no buffer before it is needed
  for (AudioSound* s : ahead) {
    ASSERT_NE(s->Buffer(), 0u);
    EXPECT_EQ(fake_.GetBuffer(s->buffer).size, static_cast<int32_t>(ref));
    EXPECT_EQ(fake_.GetBuffer(s->buffer).format, al::kFormatStereo16);
  }
  AudioSound* late = add();
  late->Prepare();
  decoder.Stop();
  ASSERT_NE(late->Buffer(), 0u);
  EXPECT_EQ(fake_.GetBuffer(late->buffer).size, static_cast<int32_t>(ref));
  EXPECT_EQ(fake_.LiveBuffers(), 3);
  size_t logged = 0;
  for (size_t at = log_.find("Decoding ogg "); at != std::string::npos; at = log_.find("Decoding ogg ", at + 1))
    ++logged;
  EXPECT_EQ(logged, 3u) << log_;
  EXPECT_EQ(log_.find("unexpected decompressed size"), std::string::npos) << log_;
}

// Damaged input: whatever is decoded, nothing reads outside the data (the
// sanitizers watch) and no buffer is made from a stream that does not open.
TEST_F(OggDecodeTest, DamagedStreamsFailCleanly) {
  Start();
  testutil::TempDir dir;
  std::string good = audiotest::MakeOgg(dir, "good", 0.5, 1000, 2);
  ASSERT_GT(good.size(), 4000u);
  std::string flipped = good;
  for (size_t i = 3000; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  std::string header_hit = good;
  for (size_t i = 30; i < 200; i += 3) header_hit[i] = static_cast<char>(0xFF);
  struct Case {
    const char* name;
    std::string bytes;
    int opens;  // 1 opens, 0 refused, -1 either (how far the decoder gets is its own business)
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"garbage", std::string(5000, 'x'), 0},
      {"first page only", good.substr(0, 58), 0},
      {"truncated half", good.substr(0, good.size() / 2), -1},
      {"truncated tail", good.substr(0, good.size() - 17), -1},
      {"bytes flipped", flipped, -1},
      {"header damaged", header_hit, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pcm;
    int32_t channels = 0, rate = 0;
    bool ok = Ogg_DecodeAll(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<int32_t>(c.bytes.size()),
                            &pcm, &channels, &rate);
    if (c.opens >= 0) {
      EXPECT_EQ(ok, c.opens == 1);
    }
    // Never more than the whole stream would give.
    EXPECT_LE(pcm.size(), 22050u * 4 + 8192);
    int32_t s = AddMemoryStream(c.bytes);
    uint32_t b = DecompressOgg(Audio_GetSound(s));
    EXPECT_EQ(b != 0, ok);
  }
}

TEST_F(OggDecodeTest, MemoryReaderStaysInsideItsData) {
  const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  OggMemorySource m{data, 10, 0};
  uint8_t out[32];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(OggMemory_Read(out, 1, 4, &m), 4u);
  EXPECT_EQ(out[3], 3);
  EXPECT_EQ(OggMemory_Read(out, 1, 32, &m), 6u);
  EXPECT_EQ(out[5], 9);
  EXPECT_EQ(out[6], 0xEE);
  EXPECT_EQ(OggMemory_Read(out, 1, 32, &m), 0u);  // past the end
  struct Case {
    int64_t offset;
    int whence;
    int result;
    long tell;
  };
  const Case cases[] = {
      {0, SEEK_END, 0, 10}, {3, SEEK_SET, 0, 3},   {2, SEEK_CUR, 0, 5},        {-6, SEEK_CUR, -1, 10},
      {11, SEEK_SET, -1, 10}, {-1, SEEK_END, 0, 9}, {INT64_MAX, SEEK_END, -1, 10}, {0, 7, -1, 10},
  };
  m.position = 0;
  for (const Case& c : cases) {
    if (c.whence == 7) m.position = 10;
    EXPECT_EQ(OggMemory_Seek(&m, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
    EXPECT_EQ(OggMemory_Tell(&m), c.tell) << c.offset << " " << c.whence;
  }
  // A huge item count cannot wrap the byte count.
  m.position = 0;
  EXPECT_EQ(OggMemory_Read(out, 4, SIZE_MAX / 2, &m), 2u);
  EXPECT_EQ(OggMemory_Tell(&m), 8);
}

}  // namespace

namespace {

// Streams of more than two channels come out as stereo with each channel on
// its side: a rear-right tone on the right only, a centre tone on both.
TEST_F(OggDecodeTest, MoreThanTwoChannelsAreMixedToStereo) {
  Start();
  testutil::TempDir dir;
  struct Case {
    const char* name;
    const char* remix;
    bool left, right;
  };
  const Case cases[] = {{"quad rear right", "0 0 0 1", false, true},
                        {"5.1 centre", "0 0 1 0 0 0", true, true},
                        {"5.1 front left", "1 0 0 0 0 0", true, false}};
  std::string mono = dir.File("mono.wav");
  int status = -1;
  testutil::RunCommand("sox -q -n -r 44100 -c 1 -b 16 " + mono + " synth 0.25 sine 1000 vol 0.5", &status);
  ASSERT_EQ(status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string wav = dir.File("multi.wav"), ogg = dir.File("multi.ogg");
    testutil::RunCommand("sox -q " + mono + " " + wav + " remix " + c.remix, &status);
    ASSERT_EQ(status, 0);
    testutil::RunCommand("oggenc -Q -o " + ogg + " " + wav, &status);
    ASSERT_EQ(status, 0);
    int32_t s = AddMemoryStream(testutil::ReadFile(ogg));
    uint32_t b = DecompressOgg(Audio_GetSound(s));
    FakeAudioDevice::Buffer buf = fake_.GetBuffer(b);
    EXPECT_EQ(buf.format, al::kFormatStereo16);
    ASSERT_EQ(buf.size, 11025 * 4);
    double sum[2] = {0, 0};
    for (int i = 0; i + 1 < buf.size; i += 2) {
      int16_t v = static_cast<int16_t>(buf.data[i] | (buf.data[i + 1] << 8));
      sum[(i / 2) % 2] += std::abs(v);
    }
    double mean[2] = {sum[0] / 11025, sum[1] / 11025};
    // A side without the tone keeps at most the coder's crosstalk.
    for (int side = 0; side < 2; ++side) {
      bool loud = side == 0 ? c.left : c.right;
      if (loud) {
        EXPECT_GT(mean[side], 1000) << side;
      } else {
        EXPECT_LT(mean[side], 100) << side;
      }
    }
  }
}

}  // namespace
