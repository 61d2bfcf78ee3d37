// TrueType fonts at run time: glyph metrics, advances and rendered coverage
// against Pillow's FreeType rendering of the same DejaVu face and size, the
// glyph cache's cells and eviction, and files that are missing or corrupt.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "../Graphics/GraphicsTestUtil.h"
#include "../IO/FileArea.h"
#include "Base/Console.h"
#include "Font/Font.h"
#include "Font/GlyphCache.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "TestUtil.h"

namespace {

const char* kDejaVuFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kDejaVuBoldFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Both renderings use this canvas and pen position, so their bytes can be compared index by index.
// The 8 columns left of the pen hold the part of a glyph whose offset is negative.
constexpr int32_t kGlyphCanvas = 48, kGlyphPenX = 8;

// Each test gets an empty file area with the regular face in the program folder, a recording
// display, and console output collected in log_. Add sends a file through Font_Add. FindGlyph then
// renders a character into the font's texture, and Drawn reads it back. Put needs program_, which
// is why the base SetUp runs first.
class TrueType : public FileAreaTest {
 protected:
  void SetUp() override {
    FileAreaTest::SetUp();
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    Font_Init();
    Put(program_ + "DejaVuSans.ttf", testutil::ReadFile(kDejaVuFace));
  }
  void TearDown() override {
    // The console was given the address of log_, so the capture has to end before the fixture and
    // its string are destroyed.
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
    FileAreaTest::TearDown();
  }
  CFontTD* Add(const char* name, int32_t size) {
    const int32_t n = Font_Add(name, size, false, false, 32, 127);
    return Font_Data(n);
  }
  // The coverage of a cached glyph drawn with its pen at (kGlyphPenX, 0).
  static std::vector<uint8_t> Drawn(CFontTD* f, const Glyph& g) {
    // No vertical offset is applied to the rows below, so the cell itself must hold the glyph at
    // its height within the line.
    std::vector<uint8_t> canvas(kGlyphCanvas * kGlyphCanvas, 0);
    const D3DTexture* t = Texture_Get(f->texture);
    for (int32_t r = 0; r < g.h; ++r)
      for (int32_t c = 0; c < g.w; ++c) {
        const int32_t x = kGlyphPenX + g.offset + c;
        if (x < 0 || x >= kGlyphCanvas || r >= kGlyphCanvas) continue;
        // Texels are four bytes and the coverage is byte 3. With a texture 512 wide and g.x = g.y
        // = 2, row 0 and column 1 read (2 * 512 + 3) * 4 + 3 = 4111.
        canvas[static_cast<size_t>(r) * kGlyphCanvas + x] =
            t->cpu[(static_cast<size_t>(g.y + r) * t->Width() + g.x + c) * 4 + 3];
      }
    return canvas;
  }
  std::string log_;
  RecordingHost host_;
};

struct PillowGlyph {
  int32_t advance = 0;
  std::vector<uint8_t> canvas;
};

// Pillow's FreeType (basic layout) for the face at a pixel size.
bool Pillow(int32_t size, const std::u16string& chars, int32_t* height, std::map<char16_t, PillowGlyph>* out) {
  std::string codes;
  // Decimal codes keep the script plain ASCII whatever the characters are. The comma left at the
  // end is legal in a Python list.
  for (char16_t c : chars) codes += std::to_string(static_cast<int>(c)) + ",";
  // The script prints the line height first, then the code, advance and hex canvas of each
  // character. A canvas is 48 * 48 = 2304 bytes, or 4608 hex digits without a space, so the stream
  // operator reads it as one word.
  const std::string script =
      "from PIL import Image, ImageDraw, ImageFont\n"
      "f = ImageFont.truetype('" + std::string(kDejaVuFace) + "', " + std::to_string(size) +
      ", layout_engine=ImageFont.Layout.BASIC)\n"
      "print(f.font.height)\n"
      "for c in [" + codes + "]:\n"
      "    im = Image.new('L', (" + std::to_string(kGlyphCanvas) + ", " + std::to_string(kGlyphCanvas) + "), 0)\n"
      "    ImageDraw.Draw(im).text((" + std::to_string(kGlyphPenX) + ", 0), chr(c), font=f, fill=255)\n"
      "    print(c, int(f.getlength(chr(c))), im.tobytes().hex())\n";
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("pillow.py"), script);
  int status = 0;
  std::istringstream in(testutil::RunCommand("/usr/bin/python3 " + dir.File("pillow.py"), &status));
  // A missing interpreter or Pillow gives a failed status or no height. The caller's assertion
  // then stops the test instead of comparing against nothing.
  if (status != 0 || !(in >> *height)) return false;
  int code, advance;
  std::string hex;
  while (in >> code >> advance >> hex) {
    PillowGlyph& g = (*out)[static_cast<char16_t>(code)];
    g.advance = advance;
    // Two digits make one byte: "ff" becomes 255.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) g.canvas.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  // The map merges equal codes, so the characters passed in must be distinct for the counts to
  // match.
  return out->size() == chars.size();
}

TEST_F(TrueType, MetricsAdvancesAndPixelsAgreeWithPillow) {
  const std::u16string chars = u"AgjW@.,|1Q\u00e9\u0416\u03a9";
  for (int32_t size : {11, 16, 24}) {
    CFontTD* f = Add("DejaVuSans.ttf", size);
    ASSERT_NE(f, nullptr);
    ASSERT_GE(f->texture, 0) << log_;
    int32_t height = 0;
    std::map<char16_t, PillowGlyph> pillow;
    ASSERT_TRUE(Pillow(size, chars, &height, &pillow));
    EXPECT_EQ(f->LineHeight(), height) << size;
    EXPECT_EQ(f->half_texel, 0.0f);
    for (char16_t c : chars) {
      // FindGlyph has to run before the texture is read, because it renders the character on first
      // use. Until then the record's x is -1.
      const Glyph* g = f->FindGlyph(c);
      ASSERT_NE(g, nullptr) << size << " " << static_cast<int>(c);
      ASSERT_GE(g->x, 0);
      EXPECT_EQ(g->shift, pillow[c].advance) << size << " " << static_cast<int>(c);
      const std::vector<uint8_t> ours = Drawn(f, *g);
      // A glyph reaching below the line spacing ('|') is cut at its cell's edge.
      int32_t differing = 0, ink = 0;
      // The bound is the cell height in rows times the canvas width, so sizes added to the list
      // must keep the cell within 48 rows.
      for (size_t i = 0; i < static_cast<size_t>(f->cache->cell_height) * kGlyphCanvas; ++i) {
        differing += ours[i] != pillow[c].canvas[i];
        ink += pillow[c].canvas[i] != 0;
      }
      // Two blank canvases would agree as well, so the reference must contain some ink for the
      // equality below to mean anything.
      EXPECT_GT(ink, 0) << size << " " << static_cast<int>(c);
      EXPECT_EQ(differing, 0) << "size " << size << " char " << static_cast<int>(c);
    }
  }
}

TEST_F(TrueType, CellsFillTheTextureAndEvictTheOldest) {
  CFontTD* f = Add("DejaVuSans.ttf", 16);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->cache, nullptr);
  GlyphCache& cache = *f->cache;
  EXPECT_EQ(cache.cell_height, f->LineHeight());
  // The expected layout has a 2 pixel margin and 2 pixels between cells in a 512 by 512 texture. A
  // cell 20 wide and 19 high, for instance, would give 508 / 21 = 24 rows of 508 / 22 = 23 cells,
  // 552 in all.
  const int32_t n = ((512 - 4) / (cache.cell_height + 2)) * ((512 - 4) / (cache.cell_width + 2));
  ASSERT_EQ(cache.CellCount(), n);
  for (const GlyphCache::Cell& cell : cache.cells) {
    ASSERT_GE(cell.x, 2);
    ASSERT_GE(cell.y, 2);
    ASSERT_LE(cell.x + cache.cell_width, 512);
    ASSERT_LE(cell.y + cache.cell_height, 512);
  }
  EXPECT_EQ(cache.cells[1].x - cache.cells[0].x, cache.cell_width + 2);

  // n + 1 distinct characters of the face, from 'A' on.
  std::vector<char16_t> chars;
  // An x of -1 marks a character without a cell, so each one picked here costs a load when it is
  // looked up.
  for (const Glyph& g : f->glyphs)
    if (g.ch >= 'A' && g.x == -1 && chars.size() < static_cast<size_t>(n) + 1) chars.push_back(g.ch);
  ASSERT_EQ(chars.size(), static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i < n; ++i) ASSERT_NE(f->FindGlyph(chars[i]), nullptr);
  EXPECT_EQ(cache.loads, n);
  // Looking a cached glyph up again neither renders it nor moves its cell.
  const Glyph* first = f->GlyphRecord(chars[0]);
  const int32_t x0 = first->x, y0 = first->y;
  // This makes chars[0] the most recently used character, yet the next load still evicts it: cells
  // are reused in order of loading, not of last use.
  f->FindGlyph(chars[0]);
  EXPECT_EQ(cache.loads, n);
  // The next new character takes the first one's cell.
  const Glyph* last = f->FindGlyph(chars[n]);
  EXPECT_EQ(cache.loads, n + 1);
  EXPECT_EQ(first->x, -1);
  EXPECT_EQ(first->y, -1);
  EXPECT_EQ(last->x, x0);
  EXPECT_EQ(last->y, y0);
  EXPECT_GE(f->GlyphRecord(chars[1])->x, 0);
  // Bringing chars[0] back is itself a load, and the oldest remaining one is chars[1], which loses
  // its cell in turn.
  f->FindGlyph(chars[0]);
  EXPECT_EQ(cache.loads, n + 2);
  EXPECT_GE(first->x, 0);
  EXPECT_EQ(f->GlyphRecord(chars[1])->x, -1);
}

TEST_F(TrueType, AReusedCellFlushesTheQuadsThatShowIt) {
  CFontTD* f = Add("DejaVuSans.ttf", 16);
  ASSERT_NE(f, nullptr);
  Graphics_Flush();
  host_.device->draws.clear();
  f->Draw(0, 0, u"A", 0xFFFFFF, 1);
  EXPECT_TRUE(host_.device->draws.empty());  // still in the batch
  // Fill every other cell: 'A' is still cached and nothing is flushed.
  int32_t added = 0;
  for (const Glyph& g : f->glyphs) {
    // 'A' already holds one cell, so one fewer than the cell count fills the texture exactly. One
    // more would evict 'A' too early.
    if (added == f->cache->CellCount() - 1) break;
    if (g.ch > 'A' && g.x == -1) {
      f->FindGlyph(g.ch);
      ++added;
    }
  }
  EXPECT_TRUE(host_.device->draws.empty());
  EXPECT_GE(f->GlyphRecord('A')->x, 0);
  // This character must not be among those just loaded, or no cell would be reused. As 'A' was
  // loaded first, its cell is the one taken.
  f->FindGlyph(0x416);
  EXPECT_EQ(f->GlyphRecord('A')->x, -1);
  // The waiting quad refers to the texture area of 'A'. It has to be drawn before the new pixels
  // go in, otherwise it would show the new character.
  EXPECT_EQ(host_.device->draws.size(), 1u);
}

TEST_F(TrueType, TheSaveAreaComesFirstAndTheRangeIsOnlyReported) {
  // The regular face must be added before the bold file is put in the save folder, since both have
  // the same name and the save folder is searched first.
  CFontTD* plain = Add("DejaVuSans.ttf", 24);
  Put(save_ + "DejaVuSans.ttf", testutil::ReadFile(kDejaVuBoldFace));
  const int32_t n = Font_Add("DejaVuSans.ttf", 24, true, false, -5, 1000);
  CFontTD* bold = Font_Data(n);
  ASSERT_TRUE(plain && bold);
  // The wider 'm' tells which of the two files was opened.
  EXPECT_GT(bold->GlyphAdvance('m'), plain->GlyphAdvance('m'));
  EXPECT_EQ(bold->GetFontName(), "DejaVuSans.ttf");
  // The requested range of -5 to 1000 is reported as 0 to 255.
  EXPECT_EQ(bold->GetFirst(), 0);
  EXPECT_EQ(bold->GetLast(), 255);
  EXPECT_TRUE(bold->GetBold());
  EXPECT_EQ(bold->antialias, 3);
  EXPECT_NE(bold->FindGlyph(0x416), nullptr);  // glyphs above 255 all the same
  EXPECT_EQ(bold->GetTexture(), bold->texture);
  EXPECT_EQ(Font_GetName(n), std::string("__newfont") + std::to_string(n));
}

TEST_F(TrueType, MissingOrCorruptFilesGiveEmptyFonts) {
  const std::string face = testutil::ReadFile(kDejaVuFace);
  Put(program_ + "bad.ttf", "this is not a font at all");
  Put(program_ + "empty.ttf", "");
  Put(program_ + "cut.ttf", face.substr(0, 3000));
  std::string scrambled = face;
  // The damage starts after the 12 byte header, so the file still begins like a TrueType font. The
  // xor with a nonzero value changes every byte it touches.
  for (size_t i = 12; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
  Put(program_ + "scrambled.ttf", scrambled);
  // The text in logged has to appear somewhere in the output. An empty text is found in any
  // output, so the scrambled file is tested just for what follows. The error code is printed in
  // hex and in decimal: 55 in hex is 5 * 16 + 5 = 85.
  struct Case {
    const char* file;
    const char* logged;
  } const cases[] = {
      {"nothere.ttf", "FreeType :: unable to find font file nothere.ttf\n"},
      {"bad.ttf", "FreeType :: error = 00000055(85) :: Unable to open font file bad.ttf\n"},
      {"empty.ttf", "Unable to open font file empty.ttf\n"},
      {"cut.ttf", "FreeType :: error = "},
      {"scrambled.ttf", ""},
      {"../../../etc/passwd", "FreeType :: unable to find font file ../../../etc/passwd\n"},
  };
  for (const Case& c : cases) {
    log_.clear();
    const int32_t n = Font_Add(c.file, 16, false, false, 32, 127);
    // Even a failed load returns the index of an existing font, so games can go on using it.
    ASSERT_TRUE(Font_Exists(n)) << c.file;
    CFontTD* f = Font_Data(n);
    EXPECT_NE(log_.find(c.logged), std::string::npos) << c.file << ": " << log_;
    // Whatever FreeType made of it, measuring and drawing stay inside the font.
    Text_SetFont(n);
    EXPECT_GE(Text_StringWidth("Hello#World", -1, -1), 1) << c.file;
    Text_Draw(0, 0, "Hello#World", -1, -1);
    Text_DrawColour(0, 0, "Hello", -1, -1, 0, 0xFFFFFF, 0xFFFFFF, 0, 1);
    Graphics_Flush();
    // The emptiness checks apply to the rows whose expected text names FreeType. The rows for
    // empty.ttf and scrambled.ttf skip them.
    if (std::string(c.logged).find("FreeType") != std::string::npos) {
      EXPECT_TRUE(f->glyphs.empty()) << c.file;
      EXPECT_EQ(f->cache, nullptr) << c.file;
      EXPECT_EQ(f->texture, -1) << c.file;
      EXPECT_EQ(f->TextWidth(u"abc"), 0) << c.file;
    }
  }
}

TEST_F(TrueType, WithoutFreeTypeEveryFaceFailsToOpen) {
  // The file is still found without the library, so the message is about opening it and not about
  // finding it.
  GlyphCache_DoneLibrary();
  const int32_t n = Font_Add("DejaVuSans.ttf", 16, false, false, 32, 127);
  EXPECT_NE(log_.find("FreeType :: error = 00000021(33) :: Unable to open font file DejaVuSans.ttf\n"),
            std::string::npos)
      << log_;
  EXPECT_TRUE(Font_Data(n)->glyphs.empty());
}

TEST_F(TrueType, SizesFreeTypeRefusesLeaveEmptyFonts) {
  // INT32_MIN has no positive counterpart in 32 bits, which makes it the edge case for code that
  // negates a size.
  for (int32_t size : {0, -4, 100000, INT32_MIN}) {
    log_.clear();
    CFontTD* f = Add("DejaVuSans.ttf", size);
    ASSERT_NE(f, nullptr) << size;
    f->Draw(0, 0, u"AB", 0xFFFFFF, 1);
    EXPECT_GE(f->TextWidth(u"AB"), 0) << size;
    // Either outcome is accepted for a size, but a font left empty must have logged why.
    if (f->glyphs.empty()) {
      EXPECT_NE(log_.find("Unable to set font pixel size"), std::string::npos) << size << log_;
    }
  }
}

TEST_F(TrueType, FacesTooLargeForACellRenderNothing) {
  // At this size a cell is taller than the 508 usable pixels, so the row count divides down to 0.
  // The cache exists without cells, advances still work, and drawing leaves the record's x at -1.
  CFontTD* f = Add("DejaVuSans.ttf", 600);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->cache, nullptr);
  EXPECT_EQ(f->cache->CellCount(), 0);
  EXPECT_GT(f->GlyphAdvance('A'), 0);
  f->Draw(0, 0, u"AB", 0xFFFFFF, 1);
  EXPECT_EQ(f->GlyphRecord('A')->x, -1);
}

}  // namespace
