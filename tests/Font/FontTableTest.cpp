// The font table read from a container's FONT chunk: records, the code-page
// table, lookups by number and name, deletion and the names of added fonts,
// and records that point outside the container.
#include <gtest/gtest.h>

#include <cstring>

#include "Font/Font.h"
#include "Graphics/TextureTable.h"
#include "LoaderTest.h"
#include "Run/LoadGame.h"
#include "libcontainer/ContainerWriter.h"

namespace {

const char* kFontTableGame = R"({
  "GEN8": {"room_order": []},
  "FONT": {"fonts": [
    {"name": "fontScore", "face": "Arial", "size": 24, "bold": 0, "italic": 0, "first": 32, "charset": 0,
     "antialias": 3, "last": 127, "tpag": 0, "xscale": 1, "yscale": 1,
     "glyphs": [[32, 0, 0, 10, 20, 10, 0], [65, 10, 0, 10, 20, 11, 0], [97, 20, 0, 8, 18, 9, -1]]},
    {"name": "fontTitle", "face": "Gulim", "size": 8, "bold": 1, "italic": 1, "first": 48, "charset": 2,
     "last": 57, "tpag": 1, "xscale": 2, "yscale": 0.5, "glyphs": [[48, 0, 0, 6, 9, 7, -1]]},
    null,
    {"name": "fontScore", "face": "Arial", "size": 18, "first": 32, "last": 127, "tpag": 0, "glyphs": []},
    {"name": "fontNoFace", "face": null, "size": 8, "first": 40, "last": 41, "tpag": 0, "glyphs": []}],
   "code_page": "windows-1252"},
  "TPAG": [[0, 0, 64, 32, 0, 0, 64, 32, 64, 32, 0], [0, 32, 16, 16, 0, 0, 16, 16, 16, 16, 0]]
})";

class FontTable : public testutil::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Font_InstallLoader();
    std::string error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(container::Container_WriteFromText(kFontTableGame, ".", bytes, error)) << error;
    ASSERT_TRUE(Load(bytes)) << log_;
  }
};

TEST_F(FontTable, RecordsAreReadFieldByField) {
  ASSERT_EQ(Font_Count(), 5);
  const CFontTD* a = Font_Data(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetFontName(), "Arial");
  EXPECT_EQ(a->GetSize(), 24);
  EXPECT_FALSE(a->GetBold());
  EXPECT_FALSE(a->GetItalic());
  EXPECT_EQ(a->GetFirst(), 32);
  EXPECT_EQ(a->GetLast(), 127);
  EXPECT_EQ(a->antialias, 3);
  EXPECT_EQ(a->charset, 0);
  EXPECT_EQ(a->page_width, 64);
  EXPECT_EQ(a->page_height, 32);
  EXPECT_EQ(a->LineHeight(), 20);  // the tallest glyph
  ASSERT_EQ(a->glyphs.size(), 3u);
  EXPECT_EQ(a->glyphs[2].ch, 97);
  EXPECT_EQ(a->glyphs[2].shift, 9);
  EXPECT_EQ(a->glyphs[2].offset, -1);
  EXPECT_EQ(a->GetTexture(), kPageItemBase + 0);

  const CFontTD* b = Font_Data(1);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->GetBold());
  EXPECT_TRUE(b->GetItalic());
  EXPECT_EQ(b->charset, 2);
  EXPECT_EQ(b->antialias, 0);  // no antialiasing byte in the range word
  EXPECT_EQ(b->GetFirst(), 48);
  EXPECT_FLOAT_EQ(b->xscale, 2.0f);
  EXPECT_FLOAT_EQ(b->yscale, 0.5f);
  EXPECT_EQ(b->GetTexture(), kPageItemBase + 1);
  EXPECT_EQ(Font_Data(4)->GetFontName(), "");
  EXPECT_EQ(Font_Data(4)->LineHeight(), 0);
}

TEST_F(FontTable, LookupsDeletionAndAddedNames) {
  EXPECT_EQ(Font_Find("fontTitle"), 1);
  EXPECT_EQ(Font_Find("fontScore"), 0);  // the lowest of two equal names
  EXPECT_EQ(Font_Find("fontscore"), -1);
  EXPECT_EQ(Font_Find(nullptr), -1);
  EXPECT_FALSE(Font_Exists(2));
  EXPECT_EQ(Font_Data(2), nullptr);
  for (int32_t n : {2, 5, -1, 1 << 30}) EXPECT_STREQ(Font_GetName(n), "<undefined>") << n;
  EXPECT_STREQ(Font_GetName(1), "fontTitle");

  ASSERT_TRUE(Font_Delete(1));
  EXPECT_FALSE(Font_Delete(1));
  EXPECT_FALSE(Font_Delete(2));
  EXPECT_FALSE(Font_Delete(7));
  EXPECT_EQ(Font_Find("fontTitle"), -1);
  EXPECT_STREQ(Font_GetName(1), "<undefined>");

  // Additions never reuse a freed slot; their names carry their numbers.
  const int32_t n = Font_Add("missing.ttf", 12, false, false, 32, 127);
  EXPECT_EQ(n, 5);
  EXPECT_STREQ(Font_GetName(5), "__newfont5");
  EXPECT_EQ(Font_Find("__newfont5"), 5);
  // A replace fills an empty slot too and refuses numbers out of range.
  EXPECT_TRUE(Font_ReplaceSpriteExt(2, -1, "a", false, 0));
  EXPECT_STREQ(Font_GetName(2), "__newfont2");
  EXPECT_TRUE(Font_ReplaceSpriteExt(0, -1, "a", false, 0));
  EXPECT_STREQ(Font_GetName(0), "fontScore");
  EXPECT_FALSE(Font_ReplaceSpriteExt(6, -1, "a", false, 0));
  EXPECT_FALSE(Font_ReplaceSprite(-1, -1, 32, false, 0));
  EXPECT_FALSE(Font_Replace(6, "x.ttf", 12, false, false, 32, 127));
  EXPECT_EQ(Font_Count(), 6);
}

TEST_F(FontTable, GlyphLookupAndAdvances) {
  CFontTD* a = Font_Data(0);
  ASSERT_NE(a, nullptr);
  const Glyph* g = a->FindGlyph(65);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->x, 10);
  EXPECT_EQ(a->FindGlyph(66), nullptr);
  EXPECT_EQ(a->FindGlyph(31), nullptr);
  EXPECT_EQ(a->FindGlyph(0x10041), nullptr);  // never the low 16 bits of a wider code
  EXPECT_EQ(a->GlyphAdvance(65), 11);
  // A character the font lacks measures as its lowest character.
  EXPECT_EQ(a->GlyphAdvance(66), 10);
  EXPECT_EQ(a->TextWidth(u"AaB"), 11 + 9 + 10);
  EXPECT_EQ(a->TextWidth(u""), 0);
  EXPECT_EQ(a->TextWidth(nullptr), 0);
  // A font without glyphs measures 0 and reads nothing.
  EXPECT_EQ(Font_Data(3)->GlyphAdvance(65), 0);
  EXPECT_EQ(Font_Data(3)->TextWidth(u"abc"), 0);
}

TEST_F(FontTable, CodePageIsTheChunksLast512Bytes) {
  struct Case {
    int32_t byte;
    uint32_t code;
  } const cases[] = {{65, 65}, {128, 0x20AC}, {133, 0x2026}, {159, 0x178}, {160, 160}, {255, 255},
                     {256, 256}, {-1, 0xFFFFFFFFu}};
  for (const Case& c : cases) EXPECT_EQ(Font_CodePage(c.byte), c.code) << c.byte;
}

// A FONT record: name and face offsets 0 (none), then the fields and n glyph offsets.
std::vector<uint8_t> FontRecordBytes(uint32_t count, uint32_t glyph_offset) {
  std::vector<uint8_t> b(64, 0);
  auto put = [&b](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  put(8, 12);
  put(24, 127);
  const float one = 1.0f;
  std::memcpy(&b[32], &one, 4);
  std::memcpy(&b[36], &one, 4);
  put(40, count);
  put(44, glyph_offset);
  return b;
}

TEST(FontRecord, PartsOutsideTheContainerFailTheRecord) {
  struct Case {
    const char* what;
    uint32_t count, glyph;
    bool ok;
  } const cases[] = {{"a glyph inside", 1, 48, true},
                     {"a glyph past the end", 1, 60, false},
                     {"a glyph far outside", 1, 0xFFFFFF00u, false},
                     {"more glyph offsets than bytes", 0x7FFFFFFF, 48, false},
                     {"no glyphs", 0, 0, true}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = FontRecordBytes(c.count, c.glyph);
    CFontTD font;
    std::string name;
    EXPECT_EQ(font.LoadFromChunk(ContainerView(bytes.data(), bytes.size()), 0, &name), c.ok) << c.what;
    EXPECT_EQ(font.glyphs.size(), c.ok ? c.count : 0u) << c.what;
  }
  // A record that starts too close to the end.
  const std::vector<uint8_t> bytes = FontRecordBytes(0, 0);
  CFontTD font;
  std::string name;
  EXPECT_FALSE(font.LoadFromChunk(ContainerView(bytes.data(), bytes.size()), 40, &name));
}

}  // namespace
