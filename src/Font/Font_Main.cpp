// The font table, the FONT chunk reader with its code-page table, and the
// glyph tables of container, sprite and built-in fonts.
#include <algorithm>
#include <cstring>

#include "Base/ProcessReset.h"
#include "Core/Value.h"
#include "Font/Font.h"
#include "Font/FontState.h"
#include "Font/GlyphCache.h"
#include "Graphics/TextureTable.h"
#include "Run/Chunks.h"
#include "Run/LoadGame.h"
#include "Sprite/Sprite.h"

namespace {

// Keeps the table of fonts that are addressed by index, and builds glyph tables from FONT chunk
// records, a sprite's frames or a fixed rectangle list. The chunk reader hands its records and
// code page to Font_Load, which fills parallel arrays of fonts and names. Add calls append to both
// arrays, while a delete only empties its slot so that the other indices stay valid. FreeType is
// also started and ended from here, after the fonts are gone, because their faces belong to it.
FontState g_fontState;

constexpr uint32_t kGlyphBytes = 14;
constexpr uint32_t kCodePageBytes = 512;

bool FontReader(const ChunkContext& ctx) {
  std::vector<uint32_t> records;
  if (!Chunk_ReadList(ctx, &records)) return false;
  const uint8_t* table = nullptr;
  // The code page is the last 512 bytes of the chunk: at offset 1000 with size 2000 it starts at
  // 2488. The sum is made in 64 bits so that it cannot wrap. A shorter chunk leaves the table null
  // and no code page is kept.
  if (ctx.chunk.size >= kCodePageBytes)
    table = ctx.container.At(uint64_t{ctx.chunk.offset} + ctx.chunk.size - kCodePageBytes, kCodePageBytes);
  return Font_Load(ctx.container, records, table, table ? kCodePageBytes : 0);
}

// The i-th character of the sprite's frames for a first code: through the
// chunk's code page, or the code itself.
std::string SpriteCharacters(int32_t sprite, int32_t first, bool code_page) {
  const CSprite* s = Sprite_Data(sprite);
  const int32_t frames = s ? std::max(s->frame_count, 0) : 0;
  // Room for four bytes a character, the longest UTF-8 form, because the encoder writes through a
  // bare cursor: 10 frames take 41 bytes. The resize below cuts the string to what was written.
  std::string text(static_cast<size_t>(frames) * 4 + 1, '\0');
  char* cursor = text.data();
  for (int32_t i = 0; i < frames; ++i) {
    // Summed in 64 bits because first + i can pass INT32_MAX; the clamp then brings it back into
    // the range Font_CodePage takes.
    const int64_t code = int64_t{first} + i;
    uint32_t c;
    if (code_page) c = Font_CodePage(static_cast<int32_t>(std::clamp<int64_t>(code, INT32_MIN, INT32_MAX)));
    else c = static_cast<uint32_t>(code);
    UTF8_Encode(&cursor, c & 0xFFFF);
  }
  text.resize(static_cast<size_t>(cursor - text.data()));
  return text;
}

// The count before the push is both the new index and the number in the name: with 3 slots present
// the font gets index 3 and "__newfont3". Both arrays must grow together, since names are looked
// up by font index.
int32_t AppendFont(std::unique_ptr<CFontTD> font) {
  const int32_t n = Font_Count();
  g_fontState.fonts.push_back(std::move(font));
  g_fontState.names.push_back("__newfont" + std::to_string(n));
  return n;
}

bool PutFont(int32_t n, std::unique_ptr<CFontTD> font) {
  if (n < 0 || n >= Font_Count()) return false;
  // Destroys the font that was in the slot, so pointers from an earlier Font_Data(n) end here. A
  // name already present is kept, and Font_Find still finds the font by it.
  g_fontState.fonts[static_cast<size_t>(n)] = std::move(font);
  // An empty slot filled by a replace is named as an addition would be.
  std::string& name = g_fontState.names[static_cast<size_t>(n)];
  if (name.empty()) name = "__newfont" + std::to_string(n);
  return true;
}

// clang-format off
// x, y, w, h of the built-in font's codes 32 to 136.
constexpr uint8_t kBuiltinRects[(kBuiltinFontLast - kBuiltinFontFirst + 1) * 4] = {
  255,2,7,13, 7,2,7,13, 16,2,7,13, 24,2,12,13, 37,2,10,13, 48,2,15,13, 64,2,11,13, 76,2,9,13,
  86,2,7,13, 94,2,7,13, 102,2,10,13, 113,2,10,13, 124,2,7,13, 132,2,5,13, 138,2,6,13, 145,2,9,13,
  0,17,11,13, 12,17,10,13, 23,17,10,13, 34,17,9,13, 45,17,11,13, 57,17,10,13, 68,17,10,13, 79,17,10,13,
  90,17,11,13, 102,17,10,13, 113,17,6,13, 120,17,6,13, 127,17,9,13, 137,17,10,13, 148,17,10,13, 159,17,9,13,
  0,32,13,13, 14,32,11,13, 26,32,11,13, 38,32,10,13, 49,32,11,13, 61,32,10,13, 72,32,10,13, 83,32,10,13,
  94,32,11,13, 106,32,5,13, 112,32,9,13, 122,32,10,13, 133,32,10,13, 144,32,12,13, 157,32,12,13, 170,32,11,13,
  1,48,11,15, 13,48,11,15, 25,48,10,15, 36,48,10,15, 47,48,10,15, 58,48,11,15, 70,48,10,15, 81,48,15,15,
  97,48,11,15, 109,48,10,15, 120,48,10,15, 131,48,6,15, 138,48,11,15, 150,48,6,15, 157,48,9,15, 167,48,10,15,
  1,65,9,14, 11,65,9,14, 21,65,11,14, 33,65,9,14, 43,65,10,14, 54,65,11,14, 66,65,8,14, 75,65,10,14,
  86,65,11,14, 98,65,5,14, 104,65,7,14, 112,65,9,14, 123,65,5,14, 129,65,15,14, 145,65,10,14, 156,65,10,14,
  1,81,10,15, 12,81,10,15, 23,81,8,15, 33,81,8,15, 42,81,8,15, 52,81,8,15, 62,81,11,15, 74,81,13,15,
  88,81,10,15, 99,81,10,15, 110,81,9,15, 120,81,8,15, 129,81,4,15, 134,81,8,15, 143,81,8,15, 152,81,14,15,
  13,104,11,13, 26,104,13,13, 39,104,12,13, 51,104,11,13, 66,104,18,13, 86,104,12,13, 100,104,16,13, 118,104,14,13,
  134,103,13,13,
};
// clang-format on

}  // namespace

// Code c starts at byte (c - 32) * 4, so 65 starts at byte 132 with 14,32,11,13.
const uint8_t* Font_BuiltinRectangles() { return kBuiltinRects; }

// ---- CFontTD --------------------------------------------------------------------------

CFontTD::CFontTD() { Clear(); }

// The texture is held only as an id, which member destruction would not give back; Clear frees it.
CFontTD::~CFontTD() { Clear(); }

void CFontTD::Clear() {
  // Comes before the cache is dropped, since FreeTexture also resets the cache's copy of the id.
  FreeTexture();
  cache.reset();  // the face goes before its file block
  face_name.clear();
  size = 12;
  bold = italic = false;
  charset = 0;
  antialias = 0;
  first = 32;
  last = 128;
  sprite = -1;
  page_width = page_height = 0;
  line_height = 0;
  page_item = -1;
  own_page = false;
  own_page_item = TexturePageItem{};
  glyphs.clear();
  xscale = yscale = 1.0f;
  half_texel = 0.5f;
  // An open face reads from this buffer, so it is released only after the cache has freed the
  // face.
  file_data.clear();
  file_data.shrink_to_fit();
}

CFontTD::CFontTD(const uint8_t* rectangles, int32_t first_code, int32_t last_code, int32_t texture_id) {
  Clear();
  face_name = "debug";
  size = 10;
  antialias = 3;
  first = first_code;
  last = last_code;
  for (int32_t c = first_code; c <= last_code; ++c) {
    const uint8_t* r = rectangles + static_cast<size_t>(c - first_code) * 4;
    Glyph g;
    g.ch = static_cast<uint16_t>(c);
    g.x = r[0];
    g.y = r[1];
    g.w = r[2];
    g.h = r[3];
    g.shift = g.w;
    g.offset = 0;
    line_height = std::max(line_height, g.h);
    glyphs.push_back(g);
  }
  own_page = true;
  // The id goes into the font's own page item and not into texture, so FreeTexture never frees a
  // texture that the caller supplied.
  own_page_item = TexturePageItem{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, static_cast<int16_t>(texture_id)};
  page_width = 256;
  page_height = 128;
}

CFontTD::CFontTD(int32_t sprite_index, const char* characters, bool proportional, int32_t separation) {
  Clear();
  CSprite* s = Sprite_Data(sprite_index);
  if (!s) return;
  sprite = sprite_index;
  std::vector<uint16_t> codes;
  bool has_space = false;
  if (characters) {
    const int32_t n = UTF8_Length(characters);
    const char* cursor = characters;
    codes.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) {
      const uint16_t c = static_cast<uint16_t>(UTF8_Decode(&cursor) & 0xFFFF);
      has_space = has_space || c == 32;
      codes.push_back(c);
    }
  }
  const size_t frames = static_cast<size_t>(std::max(s->frame_count, 0));
  // Characters past the last frame are dropped. The space may have been among them, so its
  // presence is worked out again.
  if (codes.size() > frames) {
    codes.resize(frames);
    has_space = std::find(codes.begin(), codes.end(), uint16_t{32}) != codes.end();
  }
  const bool added_space = !has_space;
  if (added_space) codes.push_back(32);
  TexturePageItem item;
  for (size_t j = 0; j < codes.size(); ++j) {
    Glyph g;
    g.ch = codes[j];
    // In a sprite font w holds the frame number, not a width. It is set before the sort, so each
    // character keeps its frame when the order changes.
    g.w = static_cast<int32_t>(j);
    g.h = s->height;
    const int32_t frame = static_cast<int32_t>(j);
    if (j < frames && proportional) {
      int32_t left, right;
      if (s->HasEntries() && s->GetEntry(frame, &item)) {
        left = item.xoffset;
        right = item.xoffset + item.crop_w;
      } else {
        const FrameBox box = s->GetFrameBox(frame);
        left = box.left;
        right = box.right;
      }
      // With left 3, right 11 and separation 2 the advance is 2 + 11 - 3 = 10 and the offset -3.
      // The added space can lie one past the last frame, so it takes the other branch.
      g.shift = separation + right - left;
      g.offset = -left;
    } else {
      g.shift = separation + s->width;
      g.offset = 0;
    }
    line_height = std::max(line_height, g.h);
    glyphs.push_back(g);
  }
  if (added_space) {
    int32_t widest = -999;
    // Leaves out the last glyph, which is the added space itself. This has to run before the sort,
    // while the space is still at the back.
    for (size_t j = 0; j + 1 < glyphs.size(); ++j) widest = std::max(widest, glyphs[j].shift);
    glyphs.back().shift = widest;
  }
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.ch < b.ch; });
  // The table cannot be empty here: a space was either among the characters or added.
  first = glyphs.front().ch;
  last = first + static_cast<int32_t>(glyphs.size());
}

// Reads everything into locals and changes the font only when every read has succeeded, so a false
// return leaves the font as it was, though *name may have been written.
bool CFontTD::LoadFromChunk(const ContainerView& c, uint32_t record, std::string* name) {
  uint32_t name_offset = 0, face_offset = 0, page = 0, range = 0;
  int32_t size_word = 0, bold_word = 0, italic_word = 0, last_word = 0;
  float sx = 1.0f, sy = 1.0f;
  std::string face;
  std::vector<uint32_t> glyph_offsets;
  if (!c.ReadU32(record, &name_offset) || !c.ReadU32(record + 4ull, &face_offset) ||
      !c.ReadI32(record + 8ull, &size_word) || !c.ReadI32(record + 12ull, &bold_word) ||
      !c.ReadI32(record + 16ull, &italic_word) || !c.ReadU32(record + 20ull, &range) ||
      !c.ReadI32(record + 24ull, &last_word) || !c.ReadU32(record + 28ull, &page) ||
      !c.ReadF32(record + 32ull, &sx) || !c.ReadF32(record + 36ull, &sy) ||
      !c.ReadPointerList(record + 40ull, &glyph_offsets) || !c.ReadStringCopy(name_offset, name) ||
      !c.ReadStringCopy(face_offset, &face))
    return false;
  int16_t pw = 0, ph = 0;
  // The item's size lies at its third and fourth fields.
  if (page != 0 && (!c.ReadI16(page + 4ull, &pw) || !c.ReadI16(page + 6ull, &ph))) return false;
  std::vector<Glyph> table(glyph_offsets.size());
  for (size_t i = 0; i < glyph_offsets.size(); ++i) {
    const uint64_t at = glyph_offsets[i];
    uint16_t ch, x, y, w, h;
    int16_t shift, offset;
    if (!c.Contains(at, kGlyphBytes) || !c.ReadU16(at, &ch) || !c.ReadU16(at + 2, &x) || !c.ReadU16(at + 4, &y) ||
        !c.ReadU16(at + 6, &w) || !c.ReadU16(at + 8, &h) || !c.ReadI16(at + 10, &shift) ||
        !c.ReadI16(at + 12, &offset))
      return false;
    table[i] = Glyph{ch, x, y, w, h, shift, offset};
  }
  Clear();
  page_item = LoadGame_TexturePageIndex(page);
  size = size_word;
  bold = bold_word != 0;
  italic = italic_word != 0;
  // One word packs three values: the first code in the low 16 bits, then a charset byte, then
  // antialias plus one. 0x04010020 gives first 32, charset 1 and antialias 3. A zero byte leaves
  // the value set by Clear.
  if ((range >> 16) & 0xFF) charset = static_cast<int32_t>((range >> 16) & 0xFF);
  if (range >> 24) antialias = static_cast<int32_t>(range >> 24) - 1;
  first = static_cast<int32_t>(range & 0xFFFF);
  last = last_word;
  page_width = pw;
  page_height = ph;
  xscale = sx;
  yscale = sy;
  face_name = face;
  glyphs = std::move(table);
  // The record's fields give no line height here, so the tallest glyph sets it.
  for (const Glyph& g : glyphs) line_height = std::max(line_height, g.h);
  return true;
}

// Both coordinates at -1 mark a glyph that holds no cache cell, either not yet rendered or pushed
// out by another. Loading may flush batched drawing and take the cell of a glyph returned earlier,
// so positions should be used before the next lookup.
Glyph* CFontTD::FindGlyph(uint32_t c) {
  Glyph* g = GlyphRecord(c);
  if (g && g->x == -1 && g->y == -1 && cache) cache->Load(g);
  return g;
}

// A font without glyphs measures every character as 0 wide.
int32_t CFontTD::GlyphAdvance(uint32_t c) {
  if (const Glyph* g = FindGlyph(c)) return g->shift;
  // A character the font lacks advances like the first glyph, which in the sorted sprite and
  // TrueType tables is the one with the lowest code.
  return glyphs.empty() ? 0 : glyphs.front().shift;
}

int32_t CFontTD::TextWidth(const char16_t* text) {
  if (!text) return 0;
  int32_t w = 0;
  for (; *text; ++text) w += GlyphAdvance(*text);
  return w;
}

int64_t CFontTD::GetTexture() const {
  if (page_item >= 0) return kPageItemBase + page_item;
  if (own_page) return own_page_item.page;
  return texture;
}

TexturePageItem* CFontTD::Page() {
  if (own_page) return &own_page_item;
  if (page_item >= 0) return LoadGame_TexturePageItem(page_item);
  return nullptr;
}

void CFontTD::InitTexture() { FreeTexture(); }

void CFontTD::FreeTexture() {
  if (texture >= 0) Texture_Free(texture);
  texture = -1;
  // The cache has its own copy of the id; left in place, a later Load would look up a texture that
  // has been freed.
  if (cache) cache->texture = -1;
}

// ---- The table --------------------------------------------------------------------------

// The fonts go first: their faces belong to the library being replaced.
void Font_Init() {
  g_fontState.fonts.clear();
  g_fontState.names.clear();
  GlyphCache_InitLibrary();
}

bool Font_Load(const ContainerView& c, const std::vector<uint32_t>& records, const uint8_t* code_page,
               size_t code_page_bytes) {
  g_fontState.fonts.clear();
  g_fontState.names.clear();
  g_fontState.code_page.clear();
  if (code_page && code_page_bytes >= kCodePageBytes) {
    g_fontState.code_page.resize(256);
    // Entries are little-endian on any host: bytes 0xAC, 0x20 give 0xAC | 0x20 << 8 = 0x20AC.
    for (size_t b = 0; b < 256; ++b)
      g_fontState.code_page[b] = static_cast<uint16_t>(code_page[2 * b] | code_page[2 * b + 1] << 8);
  }
  g_fontState.fonts.resize(records.size());
  g_fontState.names.resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    // A zero offset leaves an empty slot, so later fonts keep the index of their record.
    if (records[i] == 0) continue;
    auto font = std::make_unique<CFontTD>();
    std::string name;
    // On failure the fonts read so far stay in the table and the slots from i on are empty.
    if (!font->LoadFromChunk(c, records[i], &name)) {
      LoadGame_SetError("font " + std::to_string(i) + " lies outside the container");
      return false;
    }
    g_fontState.names[i] = std::move(name);
    g_fontState.fonts[i] = std::move(font);
  }
  return true;
}

// A code outside 0 to 255, or one asked for without a table, maps to itself.
uint32_t Font_CodePage(int32_t byte) {
  if (byte < 0 || byte > 255 || g_fontState.code_page.empty()) return static_cast<uint32_t>(byte);
  return g_fontState.code_page[static_cast<size_t>(byte)];
}

int32_t Font_Count() { return static_cast<int32_t>(g_fontState.fonts.size()); }

// The table keeps ownership. The pointer lasts until the slot is replaced or deleted or the table
// is cleared; adding fonts moves only the owning pointers, not the fonts.
CFontTD* Font_Data(int32_t n) {
  if (n < 0 || n >= Font_Count()) return nullptr;
  return g_fontState.fonts[static_cast<size_t>(n)].get();
}

bool Font_Exists(int32_t n) { return Font_Data(n) != nullptr; }

// The text belongs to the name table, and adding a font can move it, so it should not be held
// across table changes.
const char* Font_GetName(int32_t n) {
  if (!Font_Exists(n)) return "<undefined>";
  return g_fontState.names[static_cast<size_t>(n)].c_str();
}

// The first match wins. Empty slots are passed over, as their cleared names would otherwise match
// a search for "".
int32_t Font_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_fontState.fonts.size(); ++i)
    if (g_fontState.fonts[i] && g_fontState.names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

// Returns an index even when the file cannot be opened; the font then has no glyphs and measures
// every character as 0.
int32_t Font_Add(const char* file_name, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
  return AppendFont(std::make_unique<CFontTD>(file_name, size, bold, italic, first, last));
}

// Frame codes go through the code page here, while Font_ReplaceSprite takes them as they are: with
// first 128, frame 0 gets entry 128 of the table here and plain 128 there.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return Font_AddSpriteExt(sprite, SpriteCharacters(sprite, first, true).c_str(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  // A font is made to be drawn soon: its pages decode from now on.
  Sprite_PrefetchPages(sprite);
  return AppendFont(std::make_unique<CFontTD>(sprite, characters, proportional, separation));
}

bool Font_Replace(int32_t n, const char* file_name, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last) {
  if (n < 0 || n >= Font_Count()) return false;
  return PutFont(n, std::make_unique<CFontTD>(file_name, size, bold, italic, first, last));
}

bool Font_ReplaceSprite(int32_t n, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  if (n < 0 || n >= Font_Count()) return false;
  return Font_ReplaceSpriteExt(n, sprite, SpriteCharacters(sprite, first, false).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t n, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
  // Checked before the prefetch and the glyph building, so a bad index costs no work. An emptied
  // slot within range is accepted.
  if (n < 0 || n >= Font_Count()) return false;
  Sprite_PrefetchPages(sprite);
  return PutFont(n, std::make_unique<CFontTD>(sprite, characters, proportional, separation));
}

// The slot stays, so higher indices do not move. Clearing the name lets a later replace give the
// slot a default one.
bool Font_Delete(int32_t n) {
  if (!Font_Exists(n)) return false;
  g_fontState.fonts[static_cast<size_t>(n)].reset();
  g_fontState.names[static_cast<size_t>(n)].clear();
  return true;
}

void Font_InitTextures() {
  for (auto& f : g_fontState.fonts)
    if (f) f->InitTexture();
}

void Font_FreeTextures() {
  for (auto& f : g_fontState.fonts)
    if (f) f->FreeTexture();
}

// Shut-down: FreeType ends here rather than starting again for nothing.
void Font_Free() {
  Font_FreeTextures();
  g_fontState.fonts.clear();
  g_fontState.names.clear();
  GlyphCache_DoneLibrary();
}

void Font_InstallLoader() {
  Chunk_RegisterReader("FONT", FontReader);
  // With Font_Init as the clear hook, clearing the fonts also restarts FreeType.
  LoadGame_SetClearHook(ResourceTable::Fonts, Font_Init);
}

FontState& Font_State() { return g_fontState; }

// The fonts' faces go before the library that made them.
void Font_Reset() {
  Text_FreeDefaultFont();
  g_fontState.fonts.clear();
  Text_ResetState();
  GlyphCache_DoneLibrary();
  // The generation must survive the reset. If it began again from its initial value, a new library
  // could reach a number that an older cache still holds, and that cache would free a face whose
  // library is gone.
  const uint32_t generation = g_fontState.generation;
  g_fontState = FontState{};
  g_fontState.generation = generation;
}

TDL_PROCESS_RESET(Tables, 160, Font_Reset);
