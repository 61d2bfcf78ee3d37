// The image readers against Pillow: each fixture was written by Pillow (or by
// hand for forms it cannot write) and beside it lies what Pillow reads from it.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Graphics/D3DTexture.h"
#include "Graphics/ImageFile.h"
#include "GraphicsTestUtil.h"

namespace {

// Runs the image readers over fixture files and checks three things: the pixels they give, how
// they refuse cut or falsified files, and how a decoded file becomes a device texture. The fixture
// table drives the broad tests, which load a file into memory, decode it and compare it with its
// stored pixels or with a second decoding. The damage tests alter the loaded bytes and leave the
// fixtures on disk alone. The band tests collect the pieces of a PNG and hold them against the
// whole read, and the texture tests look at what reached a recording device.
std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(std::string(TINDRAL_SOURCE_DIR) + "/tests/Graphics/fixtures/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Expected {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// The file starts with eight bytes of sizes, then the RGBA pixels. Two bytes of each size are
// read, low byte first, so 07 00 gives 7 and a side can be at most 65535. A missing or short file
// gives an empty result, which the caller has to check for.
Expected ReadExpected(const std::string& name) {
  const std::vector<uint8_t> data = ReadFile(name + ".rgba");
  Expected e;
  if (data.size() < 8) return e;
  e.width = data[0] | (data[1] << 8);
  e.height = data[4] | (data[5] << 8);
  e.rgba.assign(data.begin() + 8, data.end());
  return e;
}

// GIF is read by run-time sprites only, not by the device's decoder.
bool Decode(const std::vector<uint8_t>& data, ImageFileResult* image, std::string* error) {
  // The format is taken from the bytes, not from the file name, so a cut file that is no longer
  // recognised as a GIF goes to the general decoder and has to be refused there.
  if (ImageFile_Detect(data.data(), data.size()) == ImageFileFormat::Gif) {
    *image = ImageFileResult{};
    return ImageFile_DecodeGif(data.data(), data.size(), image, error);
  }
  return ImageFile_Decode(data.data(), data.size(), image, error);
}

struct Fixture {
  const char* name;
  ImageFileFormat format;
  // The largest difference allowed in one channel of one pixel. It is 1 for the JPEG fixtures,
  // whose decoders may round differently, and 0 for the others, which have to match exactly.
  int tolerance;
};

const Fixture kFixtures[] = {
    {"palette.png", ImageFileFormat::Png, 0},     {"palette_trns.png", ImageFileFormat::Png, 0},
    {"grey.png", ImageFileFormat::Png, 0},        {"grey_trns.png", ImageFileFormat::Png, 0},
    {"grey_alpha.png", ImageFileFormat::Png, 0},  {"grey16.png", ImageFileFormat::Png, 0},
    {"rgb16.png", ImageFileFormat::Png, 0},       {"rgba.png", ImageFileFormat::Png, 0},
    {"rgba_adam7.png", ImageFileFormat::Png, 0},
    {"rgb.jpg", ImageFileFormat::Jpeg, 1},        {"grey.jpg", ImageFileFormat::Jpeg, 1},
    {"p8.bmp", ImageFileFormat::Bmp, 0},          {"mono.bmp", ImageFileFormat::Bmp, 0},
    {"rgb24.bmp", ImageFileFormat::Bmp, 0},       {"rgb24_top_down.bmp", ImageFileFormat::Bmp, 0},
    {"rgb32.bmp", ImageFileFormat::Bmp, 0},       {"rgb.tga", ImageFileFormat::Tga, 0},
    {"rgba.tga", ImageFileFormat::Tga, 0},        {"rgba_rle.tga", ImageFileFormat::Tga, 0},
    {"rgba_top_left.tga", ImageFileFormat::Tga, 0}, {"grey.tga", ImageFileFormat::Tga, 0},
    {"palette.tga", ImageFileFormat::Tga, 0},     {"rgba.dds", ImageFileFormat::Dds, 0},
    {"rgb.dds", ImageFileFormat::Dds, 0},         {"dxt1.dds", ImageFileFormat::Dds, 0},
    {"dxt3.dds", ImageFileFormat::Dds, 0},        {"dxt5.dds", ImageFileFormat::Dds, 0},
    {"dxt1_odd.dds", ImageFileFormat::Dds, 0},    {"gif87a.gif", ImageFileFormat::Gif, 0},
    {"gif89a_trns.gif", ImageFileFormat::Gif, 0}, {"gif89a_opaque.gif", ImageFileFormat::Gif, 0},
    {"gif_local.gif", ImageFileFormat::Gif, 0},   {"gif_interlace.gif", ImageFileFormat::Gif, 0},
};

TEST(ImageFileTest, ImagesDecodeToThePixelsPillowReads) {
  for (const Fixture& f : kFixtures) {
    const std::vector<uint8_t> data = ReadFile(f.name);
    const Expected expected = ReadExpected(f.name);
    // An unreadable fixture comes back as an empty vector. Without these two checks it would show
    // up as a decoder failure or a size mismatch.
    ASSERT_FALSE(data.empty()) << f.name;
    ASSERT_FALSE(expected.rgba.empty()) << f.name;
    ImageFileResult image;
    std::string error;
    ASSERT_TRUE(Decode(data, &image, &error)) << f.name << ": " << error;
    EXPECT_EQ(image.format, f.format) << f.name;
    ASSERT_EQ(image.width, expected.width) << f.name;
    ASSERT_EQ(image.height, expected.height) << f.name;
    ASSERT_EQ(image.pixels.size(), expected.rgba.size()) << f.name;
    // Keeps the largest difference and its pixel, so that a bad decoding gives one message per
    // file and not one for each channel that is off.
    int worst = 0;
    size_t worst_at = 0;
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
      // Ours are BGRA, Pillow's RGBA.
      const int ours[4] = {image.pixels[i + 2], image.pixels[i + 1], image.pixels[i], image.pixels[i + 3]};
      for (int c = 0; c < 4; ++c) {
        const int d = std::abs(ours[c] - expected.rgba[i + c]);
        if (d > worst) {
          worst = d;
          worst_at = i / 4;
        }
      }
    }
    EXPECT_LE(worst, f.tolerance) << f.name << ": pixel " << worst_at << " differs by " << worst;
  }
}

// A buffer handed in (one a decoding used before) is filled whole: nothing of
// what it held shows, whatever its size, an interlaced image's passes included.
TEST(ImageFileTest, APngDecodedIntoAUsedBufferHoldsOnlyItsOwnPixels) {
  for (const Fixture& f : kFixtures) {
    if (f.format != ImageFileFormat::Png) continue;
    const std::vector<uint8_t> data = ReadFile(f.name);
    ImageFileResult fresh;
    std::string error;
    ASSERT_TRUE(ImageFile_Decode(data.data(), data.size(), &fresh, &error)) << f.name << ": " << error;
    const size_t size = fresh.pixels.size();
    // The three sizes are an exact fit, one with bytes to spare and one that has to grow. For the
    // 7 x 5 image in rgba.png, which takes 140 bytes, they are 140, 204 and 70.
    for (const size_t held : {size, size + 64, size / 2}) {
      ImageFileResult reused;
      // A filler other than zero: a byte the decoder leaves unwritten would stay 0xA5 and differ
      // from the fresh decoding, while a zero could pass for a transparent pixel.
      reused.pixels.assign(held, 0xA5);
      ASSERT_TRUE(ImageFile_Decode(data.data(), data.size(), &reused, &error)) << f.name << ": " << error;
      EXPECT_EQ(reused.width, fresh.width) << f.name;
      EXPECT_EQ(reused.pixels, fresh.pixels) << f.name << " into a buffer of " << held << " bytes";
    }
  }
}

TEST(ImageFileTest, CutAndDamagedFilesFailWithoutCrashing) {
  for (const Fixture& f : kFixtures) {
    const std::vector<uint8_t> data = ReadFile(f.name);
    ImageFileResult image;
    std::string error;
    // Every cut short of the whole file fails or, for a format whose end is
    // not needed, decodes to a whole image; none reads past the bytes given.
    for (size_t cut = 0; cut < data.size(); ++cut) {
      // The cut bytes get an allocation of their own. With a shorter length over the full data, a
      // read past the cut would land on valid bytes of the same file and go unnoticed.
      std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
      if (Decode(part, &image, &error)) {
        EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height * 4) << f.name << " cut " << cut;
      } else {
        EXPECT_FALSE(error.empty()) << f.name << " cut " << cut;
      }
    }
  }
}

TEST(ImageFileTest, CutImagesThatNeedTheirPixelsFail) {
  // Each cut takes the file's closing part (PNG's IEND chunk, TGA's footer)
  // and the last byte of its pixels, or more of a JPEG's coded data.
  const std::pair<const char*, size_t> cuts[] = {{"rgb24.bmp", 1}, {"rgba.tga", 27},  {"rgba_rle.tga", 27},
                                                 {"rgba.dds", 1},  {"dxt5.dds", 1},   {"rgba.png", 13},
                                                 {"rgb.jpg", 41},  {"gif_interlace.gif", 2}};
  for (const auto& [name, tail] : cuts) {
    std::vector<uint8_t> data = ReadFile(name);
    // The tail is counted from the end of the file. For the TGA files, 27 is the 26-byte footer
    // and one byte before it; for the PNG, 13 is the 12-byte IEND chunk and one byte before it.
    data.resize(data.size() - tail);
    ImageFileResult image;
    std::string error;
    EXPECT_FALSE(Decode(data, &image, &error)) << name;
  }
}

TEST(ImageFileTest, HeadersThatPromiseHugeImagesAreRefused) {
  struct Case {
    const char* name;
    size_t offset;
    // Written over the file as they stand, so they follow the byte order of the format: FF FF FF
    // 7F is 2^31 - 1 in a BMP, while the PNG case puts 7F first for the same number.
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"rgb24.bmp", 18, {0xFF, 0xFF, 0xFF, 0x7F}},  // width 2^31 - 1
      {"rgb24.bmp", 22, {0x00, 0x00, 0x00, 0x80}},  // height INT32_MIN
      {"rgb24.bmp", 10, {0xF0, 0xFF, 0xFF, 0xFF}},  // pixels far past the end
      {"rgb24.bmp", 14, {0xFF, 0xFF, 0xFF, 0xFF}},  // header size
      {"rgba.tga", 12, {0xFF, 0xFF}},               // width 65535 with 140 bytes of pixels
      {"palette.tga", 5, {0xFF, 0xFF}},             // colour map longer than the file
      {"rgba.dds", 12, {0xFF, 0xFF, 0xFF, 0x00}},
      {"dxt1.dds", 16, {0x00, 0x40, 0x00, 0x00}},   // 16384 wide: blocks past the end
      {"rgba.png", 16, {0x7F, 0xFF, 0xFF, 0xFF}},   // IHDR width (its CRC then fails too)
      {"gif87a.gif", 6, {0xFF, 0xFF, 0xFF, 0xFF}},  // screen 65535 x 65535
      {"gif_local.gif", 19, {0xFF, 0x7F, 0xFF, 0x7F}},  // first image 32767 x 32767
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = ReadFile(c.name);
    // The length of the file stays the same. There is no bounds check, so a new case has to keep
    // its offset plus its bytes within the fixture.
    std::copy(c.bytes.begin(), c.bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(c.offset));
    ImageFileResult image;
    std::string error;
    EXPECT_FALSE(Decode(data, &image, &error)) << c.name << " at " << c.offset;
    // A refused file may leave a buffer behind, but one under 1 MiB: the promised size must not
    // have been allocated before it was judged.
    EXPECT_TRUE(image.pixels.empty() || image.pixels.size() < 1u << 20) << c.name;
  }
}

// The highest resident size the process has reached so far, which Linux gives in kilobytes. It
// never falls, so the difference between two readings is the growth of the peak, even if the
// memory was freed in between.
long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // Subtracting the low bit from zero gives a mask of all ones when the bit is 1 and of zeros
    // when it is 0, so the polynomial is applied just for a set bit and without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// The IHDR of a PNG set to w x h with a CRC that matches, so that the size
// itself is what the reader has to judge.
void SetPngSize(std::vector<uint8_t>* png, uint32_t w, uint32_t h) {
  const uint8_t be[8] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                         uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h)};
  // Width and height start at byte 16: 8 bytes of signature, 4 of chunk length and 4 of chunk type
  // come first.
  std::copy(be, be + 8, png->begin() + 16);
  // The checksum covers the chunk's type and its 13 bytes of data, 17 in all from byte 12, and is
  // stored right behind them at byte 29.
  const uint32_t crc = Crc32(png->data() + 12, 17);
  const uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
  std::copy(c, c + 4, png->begin() + 29);
}

// A baseline JPEG's frame header set to w x h.
void SetJpegSize(std::vector<uint8_t>* jpeg, uint16_t w, uint16_t h) {
  // Looks byte by byte for the first FF C0 or FF C2 after the two-byte start marker. From there
  // the length takes bytes 2 and 3, the precision byte 4, the height 5 and 6 and the width 7 and
  // 8, so the height is written first. The bound keeps i + 8 inside the data.
  for (size_t i = 2; i + 8 < jpeg->size(); ++i) {
    if ((*jpeg)[i] == 0xFF && ((*jpeg)[i + 1] == 0xC0 || (*jpeg)[i + 1] == 0xC2)) {
      (*jpeg)[i + 5] = uint8_t(h >> 8), (*jpeg)[i + 6] = uint8_t(h);
      (*jpeg)[i + 7] = uint8_t(w >> 8), (*jpeg)[i + 8] = uint8_t(w);
      return;
    }
  }
  ADD_FAILURE() << "no frame header";
}

TEST(ImageFileTest, ValidHeadersPromisingMoreThanTheDataHoldsAllocateLittle) {
  // 16384 x 16384 at four bytes a pixel is a gigabyte: none of it may be
  // taken for a file of a few hundred bytes.
  std::vector<uint8_t> png = ReadFile("rgba.png");
  SetPngSize(&png, 16384, 16384);
  std::vector<uint8_t> jpeg = ReadFile("rgb.jpg");
  SetJpegSize(&jpeg, 16384, 16384);
  std::vector<uint8_t> gif = ReadFile("gif87a.gif");
  gif[6] = gif[7] = gif[8] = gif[9] = 0x40;  // screen 16448 x 16448
  // A fixture whose width and height, little-endian of `bytes` bytes each at
  // `at` and `at + bytes`, say 16384.
  const auto sides_16384 = [](const char* name, size_t at, size_t bytes) {
    std::vector<uint8_t> data = ReadFile(name);
    // Sets the second byte of each side to 0x40 and the rest to zero, which is 0x4000 or 16384 in
    // little-endian. With 4 bytes a side this writes 00 40 00 00 twice, with 2 bytes it writes 00
    // 40 twice. As both sides are equal, it doesn't matter which one the format stores first.
    for (size_t i = 0; i < 2 * bytes; ++i) data[at + i] = i % bytes == 1 ? 0x40 : 0x00;
    return data;
  };
  std::vector<uint8_t> dds = sides_16384("rgba.dds", 12, 4);
  std::vector<uint8_t> dxt1 = sides_16384("dxt1.dds", 12, 4);
  std::vector<uint8_t> tga = sides_16384("rgba.tga", 12, 2);
  std::vector<uint8_t> tga_rle = sides_16384("rgba_rle.tga", 12, 2);
  const std::pair<const char*, std::vector<uint8_t>*> cases[] = {
      {"png", &png}, {"jpeg", &jpeg}, {"gif", &gif}, {"dds", &dds}, {"dxt1 dds", &dxt1}, {"tga", &tga}, {"rle tga", &tga_rle}};
  for (const auto& [name, data] : cases) {
    // Read anew for each case, so that growth caused by one format is not charged to the next.
    const long before = PeakKilobytes();
    ImageFileResult image;
    std::string error;
    EXPECT_FALSE(Decode(*data, &image, &error)) << name;
    // The limit is 64 MiB, while the full image would need 1048576 kilobytes. That leaves room for
    // the decoder's own buffers and still catches an allocation of the promised size.
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << name << " took a huge block";
  }
}

TEST(ImageFileTest, AnImageFileMakesATextureOfThePaddedSize) {
  RecordingHost host;
  ASSERT_TRUE(OpenRecordingDisplay(&host, 64, 64));
  const std::vector<uint8_t> data = ReadFile("rgba.png");  // 7 x 5
  D3DImageInfo info;
  D3DTexture* t = D3DTexture_CreateFromMemory(data.data(), data.size(), &info, 6, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 7);
  EXPECT_EQ(info.height, 5);
  EXPECT_EQ(info.file_format, static_cast<int32_t>(ImageFileFormat::Png));
  EXPECT_EQ(t->Width(), 7);  // the record keeps the file's own size
  EXPECT_TRUE(t->cpu.empty());
  // The device's texture is padded from 7 to 8 wide, while the record above still says 7.
  EXPECT_EQ(host.device->Find(t->texture)->width, 8);
  const uint8_t* pixel = nullptr;
  EXPECT_FALSE(D3DTexture_Upload(t, 0, 1, 1, pixel));
  std::vector<uint8_t> garbage(100, 0x42);
  EXPECT_EQ(D3DTexture_CreateFromMemory(garbage.data(), garbage.size(), &info, 6, 0), nullptr);
}

// Collects the bands a read hands on, checking they arrive top to bottom.
class BandCollector : public ImageFileBands {
 public:
  bool Begin(int32_t w, int32_t h) override {
    ++begins;
    width = w;
    height = h;
    return accept;
  }
  bool Rows(int32_t y, int32_t count, const uint8_t* p) override {
    // A band has to start at the row where the last one ended, hold at least one row and stay
    // within the height. With next_row at 32, a band starting at 33 or at 31 sets the flag. The
    // read goes on regardless, and the test checks the flag afterwards.
    if (y != next_row || count < 1 || y + count > height) gaps = true;
    next_row = y + count;
    ++bands;
    // Takes the rows as tightly packed, four bytes a pixel. The width comes from Begin, so Begin
    // has to be called before the first band.
    pixels.insert(pixels.end(), p, p + static_cast<size_t>(width) * count * 4);
    return true;
  }
  bool accept = true, gaps = false;
  int32_t width = 0, height = 0, begins = 0, bands = 0, next_row = 0;
  std::vector<uint8_t> pixels;
};

std::vector<uint8_t> EncodedPattern(int32_t w, int32_t h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  // i * 7 alone repeats every 256 bytes. The added i / 13 shifts each repeat: byte 0 is 0 and byte
  // 256 is 19, so rows that are swapped or repeated are less likely to go unseen.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7 + i / 13);
  std::vector<uint8_t> png;
  EXPECT_TRUE(ImageFile_EncodePng(rgba.data(), w, h, &png));
  return png;
}

TEST(ImageFileTest, PngBandsGiveTheSamePixelsAsTheWholeRead) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  for (const Fixture& f : kFixtures)
    if (f.format == ImageFileFormat::Png) cases.emplace_back(f.name, ReadFile(f.name));
  cases.emplace_back("3 x 100, several bands and a short last one", EncodedPattern(3, 100));
  cases.emplace_back("5 x 64, whole bands", EncodedPattern(5, 64));
  for (const auto& [name, data] : cases) {
    ImageFileResult whole;
    std::string error;
    ASSERT_TRUE(ImageFile_DecodePng(data.data(), data.size(), &whole, &error)) << name << error;
    BandCollector bands;
    ASSERT_TRUE(ImageFile_DecodePngBands(data.data(), data.size(), &bands, &error)) << name << error;
    EXPECT_EQ(bands.begins, 1) << name;
    EXPECT_FALSE(bands.gaps) << name;
    // Together with the absence of gaps this shows that the bands covered the image from the first
    // row to the last, without overlap.
    EXPECT_EQ(bands.next_row, whole.height) << name;
    EXPECT_EQ(bands.width, whole.width) << name;
    EXPECT_EQ(bands.pixels, whole.pixels) << name;
  }
  const std::vector<uint8_t> tall = EncodedPattern(3, 100);
  BandCollector counted;
  std::string error;
  ASSERT_TRUE(ImageFile_DecodePngBands(tall.data(), tall.size(), &counted, &error));
  EXPECT_GT(counted.bands, 1);  // never one whole copy of a tall image
}

TEST(ImageFileTest, PngBandsStopWhenDeclinedOrCut) {
  const std::vector<uint8_t> data = EncodedPattern(4, 80);
  BandCollector declined;
  // Makes Begin return false, as a receiver would that has no use for the image. The read then has
  // to fail without handing on a band and without an error text, which sets a refusal apart from a
  // damaged file.
  declined.accept = false;
  std::string error;
  EXPECT_FALSE(ImageFile_DecodePngBands(data.data(), data.size(), &declined, &error));
  EXPECT_EQ(declined.bands, 0);
  EXPECT_TRUE(error.empty()) << error;
  const std::vector<uint8_t> cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() * 2 / 3));
  BandCollector partial;
  EXPECT_FALSE(ImageFile_DecodePngBands(cut.data(), cut.size(), &partial, &error));
  EXPECT_FALSE(error.empty());
  // Bands handed on before the damage was met are allowed, but they have to be in order. A
  // receiver must therefore be ready to discard what it already has when the read fails.
  EXPECT_FALSE(partial.gaps);
}

TEST(ImageFileTest, APaddedPngReachesTheTextureInBandsAndACutOneLeavesNothing) {
  RecordingHost host;
  ASSERT_TRUE(OpenRecordingDisplay(&host, 64, 64));
  std::vector<uint8_t> rgba(static_cast<size_t>(4) * 64 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 5 + 1);
  std::vector<uint8_t> png;
  ASSERT_TRUE(ImageFile_EncodePng(rgba.data(), 4, 64, &png));
  // Counted once the display is open, so the objects it made for itself are part of the baseline
  // and a difference later comes from the textures made here.
  const int32_t before = host.device->LiveObjects();
  // Drops the calls made while the display was opened, so that the writes counted below belong to
  // this texture. More than one write shows that the image came in bands.
  host.device->calls.clear();
  D3DImageInfo info;
  D3DTexture* t = D3DTexture_CreateFromMemory(png.data(), png.size(), &info, 6, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.height, 64);
  EXPECT_EQ(info.file_format, static_cast<int32_t>(ImageFileFormat::Png));
  EXPECT_GT(host.device->CallsStartingWith("WriteTexture").size(), 1u);
  // Two steps: the texture's handle leads to an object whose own texture field names the one that
  // holds the pixels. They can be read back because the host's keep_pixels is on by default.
  const auto* surface = host.device->Find(host.device->Find(t->texture)->texture);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->pixels.size(), rgba.size());
  for (size_t i = 0; i < rgba.size(); i += 4) {  // stored blue, green, red, alpha
    ASSERT_EQ(surface->pixels[i], rgba[i + 2]) << i;
    ASSERT_EQ(surface->pixels[i + 1], rgba[i + 1]) << i;
    ASSERT_EQ(surface->pixels[i + 2], rgba[i]) << i;
    ASSERT_EQ(surface->pixels[i + 3], rgba[i + 3]) << i;
  }
  D3DTexture_Free(t);
  EXPECT_EQ(host.device->LiveObjects(), before);
  const std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  EXPECT_EQ(D3DTexture_CreateFromMemory(cut.data(), cut.size(), &info, 6, 0), nullptr);
  EXPECT_EQ(host.device->LiveObjects(), before);  // the texture begun for it is released
}

}  // namespace
