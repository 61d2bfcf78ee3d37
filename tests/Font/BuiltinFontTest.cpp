// The built-in font: its glyph table and the sheet drawn for it at build time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Font/Font.h"
#include "Graphics/BuiltinImages.h"
#include "Graphics/ImageFile.h"

namespace {

// Entry i of the built-in image table: its bytes, or empty.
std::string BuiltinImage(int32_t i) {
  // The table starts with a 4-byte count, followed by 8 bytes for each entry: its size, then its
  // offset from the start of the table.
  const uint8_t* t = BuiltinImages_Data();
  const size_t size = BuiltinImages_Size();
  uint32_t count = 0, bytes = 0, offset = 0;
  // memcpy reads the numbers without needing the table to be aligned for them.
  std::memcpy(&count, t, 4);
  // The sign is tested before the cast, and the whole entry must lie inside the table: entry 0
  // ends at byte 12.
  if (i < 0 || static_cast<uint32_t>(i) >= count || 4 + (i + 1) * 8u > size) return "";
  std::memcpy(&bytes, t + 4 + i * 8, 4);
  std::memcpy(&offset, t + 8 + i * 8, 4);
  // The sum is made in 64 bits, as two large 32-bit values could wrap around and pass the test.
  if (uint64_t{offset} + bytes > size) return "";
  return std::string(reinterpret_cast<const char*>(t + offset), bytes);
}

TEST(BuiltinFont, GlyphTable) {
  CFontTD* f = Text_CreateDefaultFont();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetFontName(), "debug");
  EXPECT_EQ(f->GetSize(), 10);
  EXPECT_EQ(f->antialias, 3);
  EXPECT_EQ(f->GetFirst(), 32);
  EXPECT_EQ(f->GetLast(), 136);
  EXPECT_EQ(f->LineHeight(), 15);
  // Characters 32 to 136 without a gap: 136 - 32 + 1 = 105.
  ASSERT_EQ(f->glyphs.size(), 105u);
  struct Case {
    uint16_t ch;
    int32_t x, y, w, h;
  } const cases[] = {{32, 255, 2, 7, 13}, {65, 14, 32, 11, 13}, {87, 81, 48, 15, 15},
                     {127, 152, 81, 14, 15}, {135, 118, 104, 14, 13}, {136, 134, 103, 13, 13}};
  for (const Case& c : cases) {
    const Glyph* g = f->FindGlyph(c.ch);
    ASSERT_NE(g, nullptr) << c.ch;
    EXPECT_EQ(g->x, c.x) << c.ch;
    EXPECT_EQ(g->y, c.y) << c.ch;
    EXPECT_EQ(g->w, c.w) << c.ch;
    EXPECT_EQ(g->h, c.h) << c.ch;
    // In this font a glyph advances the pen by exactly its width, with no offset.
    EXPECT_EQ(g->shift, c.w) << c.ch;
    EXPECT_EQ(g->offset, 0) << c.ch;
  }
  EXPECT_EQ(f->FindGlyph(137), nullptr);
  EXPECT_EQ(f->GlyphAdvance(1), 7);  // the space's
}

TEST(BuiltinFont, TheSheetHasEveryGlyphInsideItsRectangle) {
  const std::string png = BuiltinImage(kBuiltinFontImage);
  ASSERT_FALSE(png.empty());
  ImageFileResult image;
  std::string error;
  ASSERT_TRUE(ImageFile_Decode(reinterpret_cast<const uint8_t*>(png.data()), png.size(), &image, &error)) << error;
  ASSERT_EQ(image.width, 256);
  ASSERT_EQ(image.height, 128);
  auto alpha = [&image](int32_t x, int32_t y) { return image.pixels[(static_cast<size_t>(y) * 256 + x) * 4 + 3]; };
  // One flag per pixel of the sheet, set by the rectangle loop and read by the last loop to find
  // stray ink.
  std::vector<uint8_t> covered(256 * 128, 0);
  // Four bytes for each character, in the order x, y, width, height; r must step together with c.
  const uint8_t* r = Font_BuiltinRectangles();
  for (int32_t c = kBuiltinFontFirst; c <= kBuiltinFontLast; ++c, r += 4) {
    int32_t ink = 0;
    // The space sits at x 255 with width 7, so its rectangle runs past the right edge. Without the
    // limit of 256, x would index pixels of the next row.
    for (int32_t y = r[1]; y < r[1] + r[3]; ++y)
      for (int32_t x = r[0]; x < std::min(r[0] + r[2], 256); ++x) {
        covered[static_cast<size_t>(y) * 256 + x] = 1;
        ink += alpha(x, y) != 0;
      }
    // The space and 129 (no character in Windows-1252) are blank.
    if (c == 32 || c == 129) {
      EXPECT_EQ(ink, 0) << c;
    } else {
      EXPECT_GT(ink, 0) << c;
    }
  }
  // Nothing is drawn outside the rectangles, and the pixels are white.
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * 256 + x) * 4];
      if (!covered[static_cast<size_t>(y) * 256 + x]) {
        EXPECT_EQ(p[3], 0) << x << "," << y;
      }
      if (p[3]) {
        // Three bytes add up to 765 only when each is 255, so one comparison proves white.
        EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255) << x << "," << y;
      }
    }
  // Past the table's seventeen entries there is nothing.
  EXPECT_TRUE(BuiltinImage(17).empty());
}

}  // namespace
