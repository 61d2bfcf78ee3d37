/*
 * Checks how texture records are created, filled, bound and freed by running them against a
 * recording device whose call log, live object count and stored pixels can be inspected. Image
 * bytes come from two builders, one for raw files and one for PNGs, and go in through the create
 * functions; results are read back from the record's CPU copy, the device objects or the log.
 * Deferred PNGs are compared with a texture made at once from the same bytes. The render target
 * stack is reached without any handle, so it is state shared between tests, and a test that pushes
 * must leave it empty.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Base/Console.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Draw.h"
#include "Graphics/ImageFile.h"
#include "GraphicsTestUtil.h"

namespace {

// Opens a fresh 320 x 240 recording display for each test, since gtest builds a new fixture object
// every time. The call log is emptied last, so a test sees only calls made after setup.
class D3DTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 320, 240));
    device_ = host_.device;
    device_->calls.clear();
  }
  RecordingHost host_;
  RecordingDevice* device_ = nullptr;
};

// Builds a raw image file: a four-byte tag, then width, height and kind as 32-bit words, then the
// pixels, which start at byte 16. Nothing checks that the pixels match the stated size, which lets
// tests build files that promise too much.
std::vector<uint8_t> Raw(uint32_t w, uint32_t h, uint32_t kind, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> data = {'R', 'A', 'W', ' '};
  // Words go out lowest byte first whatever the host's byte order: 0x10000 becomes 00 00 01 00.
  for (uint32_t v : {w, h, kind})
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
  data.insert(data.end(), pixels.begin(), pixels.end());
  return data;
}

TEST_F(D3DTextureTest, TexturesArePaddedToPowersOfTwoAndRenderTargetsAreNot) {
  struct Case {
    int32_t w, h;
    bool render_target;
    int32_t expect_w, expect_h;
  };
  // Plain textures round each side up to a power of two (100 to 128, 60 to 64, 3 to 4), raise 0 to
  // 1 and stop at 4096, so 5000 comes out smaller than asked. Render targets keep 100 x 60
  // exactly.
  const Case cases[] = {{100, 60, false, 128, 64}, {100, 60, true, 100, 60}, {5000, 1, false, 4096, 1},
                        {0, 3, false, 1, 4},       {4096, 4096, false, 4096, 4096}, {1, 1, true, 1, 1}};
  for (const Case& c : cases) {
    D3DTexture* t = D3DTexture_Create(c.w, c.h, 1, c.render_target, kTextureFormatARGB);
    ASSERT_NE(t, nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(t->Width(), c.expect_w) << c.w << "x" << c.h;
    EXPECT_EQ(t->Height(), c.expect_h) << c.w << "x" << c.h;
    const RecordingDevice::Object* texture = device_->Find(t->texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, c.expect_w);
    // 24 covers bits 8 and 16. Masking with the expected pool's flag must give the same result as
    // masking with both, so a stray bit from the other pool fails the check.
    EXPECT_EQ(t->render_target ? t->flags & kTextureDefaultPool : t->flags & kTextureManagedPool, t->flags & 24u);
    EXPECT_EQ(t->depth != 0, c.render_target);
    D3DTexture_Free(t);
  }
}

// A render target's CPU copy (all zero) is made only when something is written
// through it; what reaches the texture is the same either way.
TEST_F(D3DTextureTest, ARenderTargetsCpuCopyIsMadeWhenFirstWritten) {
  D3DTexture* t = D3DTexture_Create(3, 2, 1, true, kTextureFormatARGB);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->cpu.empty()) << "a fresh target holds no copy";
  DeviceHandle level0 = 0;
  // Reads back through the texture's own level 0 and not the record's surface, because a render
  // target is drawn on one and sampled from the other; binding it copies between them.
  ASSERT_EQ(HostDevice().GetSurfaceLevel(t->texture, &level0), kDeviceOk);
  const std::vector<uint8_t> pixel = {1, 2, 3, 4};
  ASSERT_TRUE(D3DTexture_Upload(t, 0, 1, 1, pixel.data()));
  // Render targets are not padded, so the copy is exactly 24 bytes. The uploaded pixel fills the
  // first 4 and the other 20 stay zero.
  ASSERT_EQ(t->cpu.size(), 3u * 2u * 4u);
  std::vector<uint8_t> expected(3 * 2 * 4, 0);
  std::copy(pixel.begin(), pixel.end(), expected.begin());
  EXPECT_EQ(t->cpu, expected);
  std::vector<uint8_t> read;
  ASSERT_EQ(HostDevice().ReadPixels(level0, 0, 0, 3, 2, &read), kDeviceOk);
  EXPECT_EQ(read, expected);

  D3DTexture* u = D3DTexture_Create(2, 2, 1, true, kTextureFormatARGB);
  ASSERT_NE(u, nullptr);
  // Updating a rectangle counts as a write too: with no copy yet, it makes a zeroed one of 16
  // bytes and succeeds.
  EXPECT_TRUE(D3DTexture_UpdateRect(u, 0, 0, 2, 2));
  EXPECT_EQ(u->cpu, std::vector<uint8_t>(2 * 2 * 4, 0));
  D3DTexture_Free(t);
  D3DTexture_Free(u);
}

TEST_F(D3DTextureTest, AFailedRenderTargetReleasesWhatWasMade) {
  const int32_t before = device_->LiveObjects();
  // Lets 0, 1, then 2 device creations succeed before one fails, so each stage of building a
  // render target is interrupted once. Whatever was made before the failure must be released, and
  // the logged message is the same at every stage.
  for (int32_t succeed = 0; succeed < 3; ++succeed) {
    device_->creates_before_failure = succeed;
    std::string log;
    Console_SetCapture(&log);
    EXPECT_EQ(D3DTexture_Create(64, 64, 1, true, kTextureFormatARGB), nullptr) << succeed;
    // The console was given a pointer to this iteration's string, so the capture has to end before
    // the string goes out of scope.
    Console_SetCapture(nullptr);
    EXPECT_NE(log.find("CreateTexture failed - 8007000e\n"), std::string::npos) << log;
    EXPECT_EQ(device_->LiveObjects(), before) << "after " << succeed << " successful calls";
  }
}

TEST_F(D3DTextureTest, RawImagesConvertACopyOfTheirPixels) {
  std::vector<uint8_t> data = Raw(1, 1, 0, {0x11, 0x22, 0x33, 0x44});
  const std::vector<uint8_t> original = data;
  D3DImageInfo info;
  D3DTexture* t = D3DTexture_CreateFromMemory(data.data(), data.size(), &info, 0, 0);
  ASSERT_NE(t, nullptr);
  // The first and third bytes of a 32-bit pixel trade places and the fourth stays: 11 22 33 44
  // becomes 33 22 11 44. The swap must happen in the record's copy, or the caller's buffer would
  // change and a second load would swap it back.
  EXPECT_EQ(std::vector<uint8_t>(t->cpu.begin(), t->cpu.begin() + 4), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44}));
  EXPECT_EQ(data, original);  // loading the same bytes again gives the same colours
  EXPECT_EQ(info.format, 6);
  EXPECT_EQ(info.depth, 32);

  std::vector<uint8_t> sixteen = Raw(1, 1, 1, {0x34, 0x12});
  D3DTexture* t16 = D3DTexture_CreateFromMemory(sixteen.data(), sixteen.size(), &info, 0, 0);
  ASSERT_NE(t16, nullptr);
  // In 16-bit pixels the four nibbles are reversed: bytes 34 12 read as 0x1234 and are stored as
  // 0x4321.
  EXPECT_EQ(t16->cpu[0] | (t16->cpu[1] << 8), 0x4321);
  EXPECT_EQ(info.format, 11);
}

// Encodes a w x h test pattern as a PNG. Stepping by 37, an odd number, runs through all 256 byte
// values before repeating, so the pattern recurs only after 64 pixels and a shifted or swapped
// pixel shows up. The seed sets the first byte.
std::vector<uint8_t> PagePng(int32_t w, int32_t h, uint8_t seed) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(seed + i * 37);
  std::vector<uint8_t> png;
  // EXPECT and not ASSERT, because gtest's fatal assertions can only be used in functions
  // returning void.
  EXPECT_TRUE(ImageFile_EncodePng(rgba.data(), w, h, &png));
  return png;
}

// A PNG made deferred has its size at once and its device texture only when it
// is first bound or read; its pixels are those it would have had made at once.
TEST_F(D3DTextureTest, DeferredPngIsMadeWhenFirstBoundOrRead) {
  struct Case {
    const char* name;
    int32_t w, h;  // 3 x 2 is stretched over its 4 x 2 texture
    bool prefetch;
    bool by_bind;  // else by reading its pixels
  };
  const Case cases[] = {{"bound", 4, 2, false, true},
                        {"read", 4, 2, false, false},
                        {"decoded ahead, then bound", 4, 2, true, true},
                        {"decoded ahead, then read", 3, 2, true, false},
                        {"stretched, bound", 3, 2, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> png = PagePng(c.w, c.h, static_cast<uint8_t>(c.w * 10 + c.h));
    // The reference: same bytes and format, made at once. It exists before the live objects are
    // counted, so any later rise in the count belongs to the deferred record.
    D3DTexture* eager = D3DTexture_CreateFromMemory(png.data(), png.size(), nullptr, kTextureFormatARGB, 0);
    ASSERT_NE(eager, nullptr);
    const int32_t objects = device_->LiveObjects();
    D3DImageInfo info;
    D3DTexture* t = D3DTexture_CreateDeferred(png.data(), png.size(), &info, kTextureFormatARGB, 0);
    ASSERT_NE(t, nullptr);
    // The info reports the size in the file, while the record's own width and height are the
    // padded ones: a 3 x 2 file gives an info of 3 x 2 and a 4 x 2 texture.
    EXPECT_EQ(info.width, c.w);
    EXPECT_EQ(info.height, c.h);
    EXPECT_EQ(info.file_format, static_cast<int32_t>(ImageFileFormat::Png));
    EXPECT_EQ(t->Width(), eager->Width());
    EXPECT_EQ(t->Height(), eager->Height());
    EXPECT_EQ(t->flags, eager->flags);
    EXPECT_FALSE(D3DTexture_IsMade(t));
    EXPECT_EQ(device_->LiveObjects(), objects) << "nothing made on the device yet";
    // Prefetching may decode the file but must not touch the device, so the record still counts as
    // not made afterwards.
    if (c.prefetch) D3DTexture_Prefetch(t);
    EXPECT_FALSE(D3DTexture_IsMade(t));
    if (c.by_bind) {
      D3DTexture_Bind(0, t);
    } else {
      // Reading pixels from a record that is not made yet has to make it first; otherwise there
      // would be nothing to compare with the reference.
      EXPECT_EQ(Graphics_GrabTexture(t, 0, 0, c.w, c.h), Graphics_GrabTexture(eager, 0, 0, c.w, c.h));
    }
    EXPECT_TRUE(D3DTexture_IsMade(t));
    ASSERT_NE(device_->Find(t->surface), nullptr);
    EXPECT_EQ(device_->Find(t->surface)->pixels, device_->Find(eager->surface)->pixels);
    D3DTexture_Free(t);
    D3DTexture_Free(eager);
  }
}

// A device that keeps no pixels gets each PNG's texture at its padded size,
// made on first use as on any device, but the file is never decoded: neither
// ahead on a worker nor when bound. A broken PNG is still refused.
TEST(D3DTextureWithoutPixels, PngsAreSizedFromTheirHeaderAndNeverDecoded) {
  // A plain TEST, because the fixture opens its display in SetUp, before a test body could switch
  // pixel keeping off.
  RecordingHost host;
  host.keep_pixels = false;
  ASSERT_TRUE(OpenRecordingDisplay(&host, 320, 240));
  const std::vector<uint8_t> png = PagePng(3, 2, 7);
  D3DImageInfo info;
  D3DTexture* t = D3DTexture_CreateDeferred(png.data(), png.size(), &info, kTextureFormatARGB, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  D3DTexture_Prefetch(t);
  EXPECT_FALSE(D3DTexture_DecodeStarted(t));
  // -1 means that stepping ahead has nothing to do for this record, unlike 0, which means try
  // again later.
  EXPECT_EQ(D3DTexture_MakeAhead(t, 1 << 20), -1) << "left for its first use";
  D3DTexture_Bind(0, t);
  ASSERT_TRUE(D3DTexture_IsMade(t));
  const RecordingDevice::Object* surface = host.device->Find(t->surface);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->width, 4);
  EXPECT_EQ(surface->height, 2);
  EXPECT_TRUE(surface->pixels.empty());
  D3DTexture* eager = D3DTexture_CreateFromMemory(png.data(), png.size(), &info, kTextureFormatARGB, 0);
  ASSERT_NE(eager, nullptr);
  EXPECT_EQ(eager->Width(), t->Width());
  EXPECT_EQ(eager->Height(), t->Height());
  std::vector<uint8_t> broken = png;
  // 20 bytes hold the 8-byte signature, the header chunk's length and type, and the width, but not
  // the height. Even when nothing is decoded, the size must be readable.
  broken.resize(20);
  EXPECT_EQ(D3DTexture_CreateFromMemory(broken.data(), broken.size(), &info, kTextureFormatARGB, 0), nullptr);
  D3DTexture_Free(t);
  D3DTexture_Free(eager);
}

TEST_F(D3DTextureTest, DeferredImagesThatCannotWaitOrCannotBeDecoded) {
  // Anything but a PNG with a readable header is made at once.
  std::vector<uint8_t> raw = Raw(1, 1, 0, {1, 2, 3, 4});
  D3DTexture* r = D3DTexture_CreateDeferred(raw.data(), raw.size(), nullptr, kTextureFormatARGB, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(D3DTexture_IsMade(r));
  std::vector<uint8_t> png = PagePng(8, 8, 1);
  std::vector<uint8_t> headless(png.begin(), png.begin() + 20);  // cut inside its header
  // With no readable size the image cannot be deferred, so it is loaded at once, and that load
  // fails.
  EXPECT_EQ(D3DTexture_CreateDeferred(headless.data(), headless.size(), nullptr, kTextureFormatARGB, 0), nullptr);
  // A whole header over broken data: the failure shows when it is first needed,
  // and leaves the record without a device texture.
  for (bool prefetch : {false, true}) {
    std::vector<uint8_t> broken = png;
    // The first 41 bytes are the signature (8), the whole header chunk (25) and the next chunk's
    // length and type (8); the last 12 are the end chunk. Only what lies between is ruined, so the
    // size still reads as 8 x 8 while decoding fails.
    std::fill(broken.begin() + 41, broken.end() - 12, 0xEE);
    D3DTexture* t = D3DTexture_CreateDeferred(broken.data(), broken.size(), nullptr, kTextureFormatARGB, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 8);
    if (prefetch) D3DTexture_Prefetch(t);
    std::string log;
    Console_SetCapture(&log);
    D3DTexture_Bind(0, t);
    // The second bind must not try again or log again. The failed record counts as made although
    // its texture handle is 0, so code that needs the handle cannot rely on the made state alone.
    D3DTexture_Bind(0, t);
    Console_SetCapture(nullptr);
    EXPECT_EQ(log.rfind("Image load failed: png: ", 0), 0u) << log;
    // Searching from position 1 skips the message at the start, so any hit would be a second
    // report.
    EXPECT_EQ(log.find("Image load failed", 1), std::string::npos) << "once: " << log;
    EXPECT_TRUE(D3DTexture_IsMade(t));
    EXPECT_EQ(t->texture, 0u);
    D3DTexture_Free(t);
  }
  // Freed before it was needed, decoded ahead or not: nothing is made.
  for (bool prefetch : {false, true}) {
    const int32_t objects = device_->LiveObjects();
    D3DTexture* t = D3DTexture_CreateDeferred(png.data(), png.size(), nullptr, kTextureFormatARGB, 0);
    if (prefetch) D3DTexture_Prefetch(t);
    // Nothing waits for the prefetch, so the record may be freed while its decode is still
    // running.
    D3DTexture_Free(t);
    EXPECT_EQ(device_->LiveObjects(), objects);
  }
}

// Steps ahead until the record's image is decoded and its first band moved;
// the pixels moved by that step (a hang guard of minutes).
int64_t FirstBandAhead(D3DTexture* t, int64_t budget) {
  // Polls because a step returns 0 while the decode is unfinished. A positive result is the pixels
  // moved and -1 means it is left for first use. If time runs out the result is 0, which fails the
  // callers' comparisons instead of hanging the run.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int64_t moved = 0;
  while ((moved = D3DTexture_MakeAhead(t, budget)) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return moved;
}

// A page made ahead moves to the device in bands of whole rows within the
// budget, and is made by its last band; one drawn before its last band gets
// the rest at once. Either way its pixels are those it would have had made at
// once, and nothing is logged.
TEST_F(D3DTextureTest, APageMadeAheadMovesInBandsAndIsFinishedWhenNeeded) {
  struct Case {
    const char* name;
    int64_t budget;          // pixels a step
    int32_t steps_before;    // steps after the first band, before it is bound (-1: until made)
    std::vector<int32_t> bands;  // the rows each WriteTexture wrote
  };
  // The page is 16 pixels wide and 64 rows high. A budget of 256 moves 16 rows a step; 320 moves
  // 20 and leaves 44 for the bind. A budget of 5 is less than a row but still moves one, so work
  // always advances: two single rows, then 62 at the bind.
  const Case cases[] = {
      {"16 rows a step, all ahead", 16 * 16, -1, {16, 16, 16, 16}},
      {"a budget of part of a row moves one row", 5, 1, {1, 1, 62}},
      {"bound after its first band", 20 * 16, 0, {20, 44}},
      {"the whole page in one step", 1 << 20, -1, {64}},
  };
  const std::vector<uint8_t> png = PagePng(16, 64, 9);
  D3DTexture* eager = D3DTexture_CreateFromMemory(png.data(), png.size(), nullptr, kTextureFormatARGB, 0);
  ASSERT_NE(eager, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DTexture* t = D3DTexture_CreateDeferred(png.data(), png.size(), nullptr, kTextureFormatARGB, 0);
    ASSERT_NE(t, nullptr);
    // Drops the calls from earlier cases and from the reference texture, so the writes counted
    // below belong to this record.
    device_->calls.clear();
    std::string log;
    Console_SetCapture(&log);
    ASSERT_EQ(FirstBandAhead(t, c.budget), int64_t{16} * c.bands[0]);
    // Two ways to stop: with -1 it steps until the record is made, otherwise it takes the given
    // number of steps. Each step must move something, so a stalled page fails here.
    for (int32_t k = 0; c.steps_before < 0 ? !D3DTexture_IsMade(t) : k < c.steps_before; ++k) {
      EXPECT_FALSE(D3DTexture_IsMade(t));
      EXPECT_GT(D3DTexture_MakeAhead(t, c.budget), 0);
    }
    if (c.steps_before >= 0) {
      EXPECT_FALSE(D3DTexture_IsMade(t));
      D3DTexture_Bind(0, t);
    }
    EXPECT_TRUE(D3DTexture_IsMade(t));
    EXPECT_EQ(D3DTexture_MakeAhead(t, c.budget), -1) << "nothing left to do";
    Console_SetCapture(nullptr);
    EXPECT_EQ(log, "");
    std::vector<int32_t> bands;
    int32_t next_row = 0;
    for (const std::string& call : device_->calls) {
      unsigned handle = 0;
      int level = 0, x = 0, y = 0, w = 0, h = 0;
      // Keeps only log lines that yield all six numbers: handle, level, x, y, width and height.
      // Other calls are skipped.
      if (std::sscanf(call.c_str(), "WriteTexture %u %d %d %d %d %d", &handle, &level, &x, &y, &w, &h) != 6) continue;
      // Each band must start where the last one ended. Together with the expected heights, which
      // add up to 64, this shows that every row is written exactly once.
      EXPECT_EQ(y, next_row) << "bands in order, none twice";
      EXPECT_EQ(w, 16);
      next_row = y + h;
      bands.push_back(h);
    }
    EXPECT_EQ(bands, c.bands);
    ASSERT_NE(device_->Find(t->surface), nullptr);
    EXPECT_EQ(device_->Find(t->surface)->pixels, device_->Find(eager->surface)->pixels);
    D3DTexture_Free(t);
  }
  D3DTexture_Free(eager);
}

// What cannot be made ahead is left for the first use, which logs a failure
// then, as it would have without the step ahead; freed ahead, nothing stays.
TEST_F(D3DTextureTest, WhatCannotBeMadeAheadIsLeftForItsFirstUse) {
  std::vector<uint8_t> broken = PagePng(8, 8, 1);
  std::fill(broken.begin() + 41, broken.end() - 12, 0xEE);
  // This PNG is valid, but 3 x 2 has to be stretched over a 4 x 2 texture, so its rows cannot
  // simply be moved across in bands.
  const std::vector<uint8_t> stretched = PagePng(3, 2, 4);
  const std::vector<uint8_t>* const images[] = {&broken, &stretched};
  for (const std::vector<uint8_t>* png : images) {
    D3DTexture* t = D3DTexture_CreateDeferred(png->data(), png->size(), nullptr, kTextureFormatARGB, 0);
    ASSERT_NE(t, nullptr);
    std::string log;
    Console_SetCapture(&log);
    EXPECT_EQ(FirstBandAhead(t, 1 << 20), -1);
    EXPECT_FALSE(D3DTexture_IsMade(t));
    EXPECT_EQ(log, "") << "nothing logged ahead";
    D3DTexture_Bind(0, t);
    Console_SetCapture(nullptr);
    EXPECT_TRUE(D3DTexture_IsMade(t));
    if (png == &broken) {
      EXPECT_EQ(log.rfind("Image load failed: png: ", 0), 0u) << log;
      EXPECT_EQ(t->texture, 0u);
    } else {
      EXPECT_EQ(log, "");
      ASSERT_NE(device_->Find(t->texture), nullptr);
      EXPECT_EQ(device_->Find(t->texture)->width, 4) << "stretched over its padded texture";
    }
    D3DTexture_Free(t);
  }
  const int32_t objects = device_->LiveObjects();
  const std::vector<uint8_t> png = PagePng(8, 64, 2);
  D3DTexture* t = D3DTexture_CreateDeferred(png.data(), png.size(), nullptr, kTextureFormatARGB, 0);
  // A budget of 8 is one row of this page, so the record is freed with 63 rows still to come. The
  // device texture already exists by then and has to go with it.
  EXPECT_EQ(FirstBandAhead(t, 8), 8);
  D3DTexture_Free(t);
  EXPECT_EQ(device_->LiveObjects(), objects);
}

TEST_F(D3DTextureTest, RawImagesThatPromiseMoreThanTheyHoldGiveNone) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  // The sizes are chosen to slip past simple checks. 0x10000 x 0x10000 is 2^32 pixels, which wraps
  // to 0 in 32 bits and would make 4 bytes look like plenty. A zero width needs no pixel bytes at
  // all, so it has to be refused for itself and not for its length.
  const Case cases[] = {
      {"kind 2", Raw(1, 1, 2, {1, 2, 3, 4})},
      {"one pixel short", Raw(2, 1, 0, {1, 2, 3, 4})},
      {"header only", Raw(1, 1, 0, {})},
      {"cut header", {'R', 'A', 'W', ' ', 1, 0}},
      {"size overflowing 32 bits", Raw(0x10000, 0x10000, 0, {1, 2, 3, 4})},
      {"zero width", Raw(0, 5, 0, {})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(D3DTexture_CreateFromMemory(c.data.data(), c.data.size(), nullptr, 0, 0), nullptr) << c.name;
  }
}

TEST_F(D3DTextureTest, SixteenBitImagesNarrowerThanTheirPaddingKeepTheirRows) {
  // 3 x 2 pixels in a 4 x 2 texture: the second row starts at the padded pitch.
  std::vector<uint8_t> data = Raw(3, 2, 1, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0});
  D3DTexture* t = D3DTexture_CreateFromMemory(data.data(), data.size(), nullptr, 0, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Width(), 4);
  const RecordingDevice::Object* level0 = device_->Find(t->surface);
  ASSERT_NE(level0, nullptr);
  // Nibbles reversed: 0x0004 -> 0x4000.
  EXPECT_EQ(level0->pixels[8] | (level0->pixels[9] << 8), 0x4000);
  // Bytes 6 and 7 are the padding after the first row's three pixels. Were the rows packed
  // tightly, the fourth pixel would land here.
  EXPECT_EQ(level0->pixels[6] | (level0->pixels[7] << 8), 0);
}

TEST_F(D3DTextureTest, UpdateRectClipsToThePaddedSize) {
  D3DTexture* t = D3DTexture_Create(100, 60, 1, false, kTextureFormatARGB);  // 128 x 64
  ASSERT_NE(t, nullptr);
  struct Case {
    int32_t x, y, w, h;
    const char* write;  // nullptr: nothing written
  };
  // Clipping is against 128 x 64, not the 100 x 60 asked for. A 10 x 10 box at -5,-5 keeps its
  // inner 5 x 5, and x 120 with width 20 is cut to 8. A box that is empty or wholly outside still
  // counts as success, with no device call.
  const Case cases[] = {{10, 10, 0, 5, nullptr},   {-50, 0, 20, 5, nullptr}, {128, 0, 20, 5, nullptr},
                        {0, 70, 5, 5, nullptr},    {-5, -5, 10, 10, "0 0 5 5"}, {120, 1, 20, 5, "120 1 8 5"},
                        {3, 4, 5, 6, "3 4 5 6"}};
  for (const Case& c : cases) {
    device_->calls.clear();
    EXPECT_TRUE(D3DTexture_UpdateRect(t, c.x, c.y, c.w, c.h)) << c.x << "," << c.y;
    const auto writes = device_->CallsStartingWith("WriteTexture");
    if (!c.write) {
      EXPECT_TRUE(writes.empty()) << c.x << "," << c.y;
    } else {
      ASSERT_EQ(writes.size(), 1u) << c.x << "," << c.y;
      // The 0 in front is the mip level, which comes right before x, y, width and height in the
      // logged call.
      EXPECT_NE(writes[0].find(std::string(" 0 ") + c.write), std::string::npos) << writes[0];
    }
  }
  EXPECT_FALSE(D3DTexture_UpdateRect(nullptr, 0, 0, 1, 1));
}

TEST_F(D3DTextureTest, UploadGoesThroughTheCpuCopyAtThePaddedPitch) {
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 1 x 3
  D3DImageInfo info;
  D3DTexture* t = D3DTexture_CreateFromPixels(pixels, 1, 3, &info, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 1);
  // Here the info gives the padded height, 4 for 3 rows, unlike a PNG's info, which gives the size
  // in the file.
  EXPECT_EQ(info.height, 4);
  const RecordingDevice::Object* level0 = device_->Find(t->surface);
  EXPECT_EQ(std::vector<uint8_t>(level0->pixels.begin(), level0->pixels.begin() + 12),
            std::vector<uint8_t>(pixels, pixels + 12));
  // The fourth row exists only as padding and stays zero.
  EXPECT_EQ(level0->pixels[12], 0);
}

TEST_F(D3DTextureTest, UploadOfARecordWithoutCpuCopyFails) {
  D3DTexture record;
  const uint8_t pixel[4] = {};
  // A default record has no copy and is not a render target, so none is made for it on writing and
  // the upload is refused.
  EXPECT_FALSE(D3DTexture_Upload(&record, 0, 1, 1, pixel));
}

TEST_F(D3DTextureTest, BindOfStageNineDoesNothingAndARenderTargetIsResolvedFirst) {
  D3DTexture* target = D3DTexture_Create(16, 16, 1, true, kTextureFormatARGB);
  ASSERT_NE(target, nullptr);
  D3DTexture_Bind(9, target);
  EXPECT_TRUE(device_->CallsStartingWith("SetTexture").empty());
  // Makes the texture the current target once and puts the old one back, which leaves it with
  // drawing that has not yet reached its texture.
  ASSERT_TRUE(RenderTarget_Push());
  ASSERT_TRUE(RenderTarget_Set(0, target));
  ASSERT_TRUE(RenderTarget_Pop());
  device_->calls.clear();
  D3DTexture_Bind(0, target);
  // Exactly two calls, in this order: the surface is copied into the texture before the texture is
  // set, or the stage would sample stale pixels. The copy also clears the dirty flag.
  ASSERT_EQ(device_->calls.size(), 2u);
  EXPECT_EQ(device_->calls[0].rfind("StretchRect ", 0), 0u);
  EXPECT_EQ(device_->calls[1], "SetTexture 0 " + std::to_string(target->texture));
  EXPECT_EQ(target->flags & kTextureDirty, 0u);
}

TEST_F(D3DTextureTest, RenderTargetPushAndPopRestoreTheTargets) {
  D3DTexture* a = D3DTexture_Create(8, 8, 1, true, kTextureFormatARGB);
  D3DTexture* b = D3DTexture_Create(8, 8, 1, true, kTextureFormatARGB);
  const DeviceHandle back = device_->BackBuffer();
  EXPECT_FALSE(RenderTarget_Pop());  // empty: nothing changes
  // The first push saves the back buffer and the second saves a, so popping twice sets a and then
  // the back buffer, last in first out.
  ASSERT_TRUE(RenderTarget_Push());
  ASSERT_TRUE(RenderTarget_Set(0, a));
  ASSERT_TRUE(RenderTarget_Push());
  ASSERT_TRUE(RenderTarget_Set(0, b));
  device_->calls.clear();
  ASSERT_TRUE(RenderTarget_Pop());
  ASSERT_TRUE(RenderTarget_Pop());
  EXPECT_EQ(device_->CallsStartingWith("SetRenderTarget 0"),
            (std::vector<std::string>{"SetRenderTarget 0 " + std::to_string(a->surface),
                                      "SetRenderTarget 0 " + std::to_string(back)}));
  EXPECT_EQ(RenderTarget_Depth(), 0);
  // Target index 4 is out of range and refused.
  EXPECT_FALSE(RenderTarget_Set(4, a));
}

TEST_F(D3DTextureTest, EightPushesFitAndANinthIsRefused) {
  for (int32_t i = 0; i < kRenderTargetLevels; ++i) ASSERT_TRUE(RenderTarget_Push()) << i;
  // A refused push must leave the depth as it was, or later pops would no longer match their
  // pushes.
  EXPECT_FALSE(RenderTarget_Push());
  EXPECT_EQ(RenderTarget_Depth(), kRenderTargetLevels);
  RenderTarget_PopAll();
  EXPECT_EQ(RenderTarget_Depth(), 0);
}

TEST_F(D3DTextureTest, FreeReleasesTheDeviceObjects) {
  const int32_t before = device_->LiveObjects();
  D3DTexture* t = D3DTexture_Create(8, 8, 1, true, kTextureFormatARGB);
  EXPECT_GT(device_->LiveObjects(), before);
  D3DTexture_Free(t);
  EXPECT_EQ(device_->LiveObjects(), before);
}

}  // namespace
