// Fonts and text: the font table (container fonts in the FONT chunk's order,
// then fonts added at run time), CFontTD with its glyph table and one source of
// glyph pixels (a texture-page item, a sprite, or a TrueType face rendered into
// a glyph-cache texture), the built-in "debug" font, and the text drawer: the
// current font, the alignments, line splitting with "#" breaks and word wrap,
// measuring and the draw_text family's back ends.
//
// Texts arrive as UTF-8 and are measured and drawn as UTF-16 units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Container.h"
#include "Run/GameData.h"

struct Glyph {
  uint16_t ch = 0;
  int32_t x = 0, y = 0;  // in the page item or cache texture; -1, -1: a TrueType glyph not cached
  int32_t w = 0, h = 0;  // a sprite font's w is the glyph's frame
  int32_t shift = 0;     // advance
  int32_t offset = 0;    // left edge from the pen
};

class GlyphCache;

class CFontTD {
 public:
  CFontTD();
  // The built-in font: 4 bytes (x, y, w, h) per code from first to last.
  CFontTD(const uint8_t* rectangles, int32_t first, int32_t last, int32_t texture);
  // A sprite font: frame i shows the i-th character of the UTF-8 text.
  CFontTD(int32_t sprite, const char* characters, bool proportional, int32_t separation);
  // A TrueType font from a file in the save area or the program folder.
  CFontTD(const char* file_name, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
  ~CFontTD();
  CFontTD(const CFontTD&) = delete;
  CFontTD& operator=(const CFontTD&) = delete;

  // Fills the font from a FONT record; false when any part of it lies outside.
  bool LoadFromChunk(const ContainerView& c, uint32_t record, std::string* name);
  void Clear();

  // The glyph of a code, null when none; a TrueType glyph is cached first.
  Glyph* FindGlyph(uint32_t c);
  // The same without caching (binary search of the table).
  Glyph* GlyphRecord(uint32_t c);
  int32_t GlyphAdvance(uint32_t c);
  int32_t TextWidth(const char16_t* text);
  int32_t LineHeight() const { return line_height; }

  const std::string& GetFontName() const { return face_name; }
  int32_t GetSize() const { return size; }
  bool GetBold() const { return bold; }
  bool GetItalic() const { return italic; }
  int32_t GetFirst() const { return first; }
  int32_t GetLast() const { return last; }
  // A container page item as its handle (kPageItemBase + TPAG index), else
  // the own texture id (-1 for none).
  int64_t GetTexture() const;
  // The glyph page item (container or own), null without one.
  TexturePageItem* Page();
  void InitTexture();
  void FreeTexture();

  // Colours 0xBBGGRR, alpha 0..1, angles in degrees; texts end at a 0 unit.
  void Draw(float x, float y, const char16_t* text, uint32_t colour, float alpha);
  void DrawTransformed(float x, float y, const char16_t* text, float xscale, float yscale, float angle,
                       uint32_t colour, float alpha);
  void DrawColour(float x, float y, const char16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                  float alpha);
  void DrawTransformedColour(float x, float y, const char16_t* text, float xscale, float yscale, float angle,
                             uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

  std::string face_name;
  int32_t size = 12;
  bool bold = false, italic = false;
  int32_t charset = 0, antialias = 0;
  int32_t first = 32, last = 128;
  int32_t sprite = -1;
  int32_t page_width = 0, page_height = 0;
  int32_t line_height = 0;
  int32_t texture = -1;
  int32_t page_item = -1;         // a container font's TPAG item (index), -1 for none
  bool own_page = false;          // the built-in font's item below
  TexturePageItem own_page_item{};
  std::vector<Glyph> glyphs;      // by increasing code
  float xscale = 1.0f, yscale = 1.0f;
  float half_texel = 0.5f;
  std::vector<uint8_t> file_data;  // a TrueType font's file
  std::unique_ptr<GlyphCache> cache;

 private:
  void LoadTrueType(const char* file_name);
  // Glyph quads of a page font or cached face; false when it has neither.
  bool DrawQuads(float x, float y, const char16_t* text, float sx, float sy, float angle, bool transformed,
                 uint32_t colour, float alpha);
  bool DrawGradient(float x, float y, const char16_t* text, float sx, float sy, float angle, bool transformed,
                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  void DrawSpriteGlyphs(float x, float y, const char16_t* text, float sx, float sy, float angle, bool transformed,
                        const uint32_t* gradient, uint32_t colour, float alpha);
  // The texture the glyph quads sample and its texel size; false for none.
  bool QuadTexture(int32_t* id, float* texel_w, float* texel_h);
};

// ---- The font table -----------------------------------------------------------------

// Empties the table and starts FreeType (again).
void Font_Init();
// Reads the FONT chunk's records and its code-page table; false (with the
// loader's error set) when a record lies outside the container.
bool Font_Load(const ContainerView& c, const std::vector<uint32_t>& records, const uint8_t* code_page,
               size_t code_page_bytes);
bool Font_Exists(int32_t n);
const char* Font_GetName(int32_t n);
int32_t Font_Find(const char* name);
CFontTD* Font_Data(int32_t n);
int32_t Font_Count();
int32_t Font_Add(const char* file_name, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_Replace(int32_t n, const char* file_name, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last);
bool Font_ReplaceSprite(int32_t n, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t n, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t n);
void Font_InitTextures();
void Font_FreeTextures();
void Font_Free();
// The character the FONT chunk's code page gives a byte value; outside 0..255
// (or without a chunk) the value itself.
uint32_t Font_CodePage(int32_t byte);

// The built-in font's rectangle table: 4 bytes a code from 32 to 136.
constexpr int32_t kBuiltinFontFirst = 32, kBuiltinFontLast = 136;
const uint8_t* Font_BuiltinRectangles();
// The built-in image holding the built-in font's glyphs (256 x 128).
constexpr int32_t kBuiltinFontImage = 15;

// ---- The text drawer -----------------------------------------------------------------

void Text_SetFont(int32_t n);
int32_t Text_GetFont();
void Text_SetHAlign(int32_t a);
void Text_SetVAlign(int32_t a);
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();
// The built-in font, made on first need.
CFontTD* Text_CreateDefaultFont();
void Text_FreeDefaultFont();
// The font an operation uses: the current font, or the built-in one.
CFontTD* Text_Font();

// The lines of one text: one UTF-16 buffer with a 0 after every line.
struct TStringList {
  std::u16string buffer;
  std::vector<size_t> lines;  // where each line starts in the buffer
  size_t Count() const { return lines.size(); }
  const char16_t* Line(size_t i) const { return buffer.data() + lines[i]; }
};
// width < 0: no wrapping.
void Text_SplitLines(const char* text, int32_t width, TStringList* list);
int32_t Text_StringWidth(const char* text, int32_t separation, int32_t width);
int32_t Text_StringHeight(const char* text, int32_t separation, int32_t width);
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);
int32_t UTF16_Length(const char16_t* text);

// The chunk reader and clearing hook; the process reset.
void Font_InstallLoader();
void Font_Reset();
// The drawer's state back to its start values (no built-in font).
void Text_ResetState();
