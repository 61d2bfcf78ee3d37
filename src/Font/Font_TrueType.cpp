// Fonts made from TrueType files at run time and their glyph caches (FreeType).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "Base/Console.h"
#include "Font/FontState.h"
#include "Font/GlyphCache.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "File/FileData.h"
#include "File/FileLocations.h"

namespace {

// Builds fonts from TrueType files and renders their glyphs on demand into a cache texture. The
// constructor loads the file, opens a face, measures its characters without rendering them, and
// hands the face to a GlyphCache. When FindGlyph meets a glyph without a position, Load gives it a
// cell, draws it into the texture's CPU copy and uploads that rectangle. The library handle and
// its generation number sit in the shared font state, and the library must be running before a
// face can be opened.
FontState& FreeTypeSt() { return Font_State(); }

void FreeTypeLog(const char* what, FT_Error e) {
  RunnerConsole().Output("FreeType :: error = %08x(%d) :: %s\n", static_cast<uint32_t>(e), e, what);
}

// Cache pixels are blue, green, red, alpha: white with the coverage as alpha.
void ClearCacheRect(D3DTexture* record, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t tw = record->Width(), th = record->Height();
  // The bounds cut the rectangle to the texture: x = -2 with w = 5 clears columns 0 to 2.
  for (int32_t row = std::max(y, 0); row < std::min(y + h, th); ++row) {
    uint8_t* p = &record->cpu[(static_cast<size_t>(row) * tw + std::max(x, 0)) * 4];
    for (int32_t col = std::max(x, 0); col < std::min(x + w, tw); ++col, p += 4) {
      p[0] = p[1] = p[2] = 255;
      // The colour stays white, so Load has to write only the alpha byte.
      p[3] = 0;
    }
  }
}

// Callers write to cpu directly at four bytes a pixel, so a record of another format or without a
// CPU copy counts as none.
D3DTexture* CacheTextureRecord(int32_t texture) {
  D3DTexture* record = texture >= 0 ? Texture_Get(texture) : nullptr;
  if (!record || record->BytesPerPixel() != 4 || record->cpu.empty()) return nullptr;
  return record;
}

}  // namespace

void GlyphCache_InitLibrary() {
  GlyphCache_DoneLibrary();
  // Raised even when the start below fails, so caches from an earlier library no longer match.
  ++FreeTypeSt().generation;
  const FT_Error e = FT_Init_FreeType(&FreeTypeSt().freetype);
  if (e != 0) {
    RunnerConsole().Output("Error while initialising FreeType %d\n", e);
    FreeTypeSt().freetype = nullptr;
  }
}

void GlyphCache_DoneLibrary() {
  if (FreeTypeSt().freetype) FT_Done_FreeType(FreeTypeSt().freetype);
  FreeTypeSt().freetype = nullptr;
}

FT_LibraryRec_* GlyphCache_Library() { return FreeTypeSt().freetype; }

// ---- GlyphCache ---------------------------------------------------------------------------

// The texture belongs to the font (CFontTD::FreeTexture).
GlyphCache::~GlyphCache() {
  // Ending a library releases its faces too, so a face may be freed only while its own library
  // runs. The null test covers an ended library, the generation a restarted one.
  if (face && FreeTypeSt().freetype && library_generation == FreeTypeSt().generation) FT_Done_Face(face);
}

bool GlyphCache::Init(int32_t texture_width, int32_t texture_height, FT_FaceRec_* ft_face) {
  face = ft_face;
  library_generation = FreeTypeSt().generation;
  width = texture_width;
  height = texture_height;
  gap_x = gap_y = 2;
  cell_width = FontPx(face->size->metrics.max_advance);
  cell_height = FontPx(face->size->metrics.height);
  cells.clear();
  // A face too large for one cell leaves the cache without cells.
  if (cell_width >= 1 && cell_height >= 1) {
    // A 512 x 512 texture with cells of 20 x 30 gives 508 / 32 = 15 rows of 508 / 22 = 23 columns,
    // 345 cells.
    const int64_t count = int64_t{(height - 4) / (cell_height + 2)} * ((width - 4) / (cell_width + 2));
    cells.reserve(static_cast<size_t>(std::max<int64_t>(count, 0)));
    int32_t x = 2, y = 2;
    for (int64_t i = 0; i < count; ++i) {
      cells.push_back(Cell{nullptr, x, y});
      x += cell_width + 2;
      if (width - cell_width < x) {
        x = 2;
        y += cell_height + 2;
      }
    }
  }
  // Filling starts at the last cell. Without cells this is -1, and Load returns before using it.
  next = static_cast<int32_t>(cells.size()) - 1;
  texture = Texture_Create(width, height, false);
  D3DTexture* record = CacheTextureRecord(texture);
  if (!record) return false;
  ClearCacheRect(record, 0, 0, record->Width(), record->Height());
  D3DTexture_UpdateRect(record, 0, 0, record->Width(), record->Height());
  return true;
}

void GlyphCache::Load(Glyph* glyph) {
  if (cells.empty() || !glyph) return;
  Cell& cell = cells[static_cast<size_t>(next)];
  // Steps down and wraps from 0 to the last cell, so the next cell is either unused or the one
  // filled longest ago.
  next = next == 0 ? static_cast<int32_t>(cells.size()) - 1 : next - 1;
  if (cell.glyph) {
    // Quads already batched with the old glyph are drawn before its pixels go.
    Graphics_Flush();
    cell.glyph->x = cell.glyph->y = -1;
  }
  // This points into the font's glyph table, which therefore must not grow or be sorted again once
  // glyphs are loaded.
  cell.glyph = glyph;
  glyph->x = cell.x;
  glyph->y = cell.y;
  ++loads;
  D3DTexture* record = CacheTextureRecord(texture);
  if (!record) return;
  ClearCacheRect(record, cell.x, cell.y, cell_width, cell_height);
  const FT_UInt index = FT_Get_Char_Index(face, glyph->ch);
  // If the glyph gives no grey bitmap, its cell stays cleared and is still uploaded, which removes
  // the previous glyph's pixels.
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
      face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && face->glyph->bitmap.buffer) {
    const FT_Bitmap& b = face->glyph->bitmap;
    // Rows from the cell's top to the bitmap: ascender 1000 and bearing 700 leave 300 units, (300
    // + 63) >> 6 = 5 pixels. If it is negative, the loop skips the rows above the cell.
    const int32_t top = FontPx(face->size->metrics.ascender - face->glyph->metrics.horiBearingY);
    const int32_t tw = record->Width();
    const int32_t rows = static_cast<int32_t>(b.rows), cols = static_cast<int32_t>(b.width);
    const int32_t pitch = b.pitch;
    // Whatever does not fit the cell is cut at its edges.
    for (int32_t r = std::max(0, -top); r < rows && top + r < cell_height; ++r) {
      const uint8_t* src = pitch >= 0 ? b.buffer + static_cast<size_t>(r) * pitch
                                      : b.buffer + static_cast<size_t>(rows - 1 - r) * static_cast<size_t>(-pitch);
      uint8_t* dst = &record->cpu[(static_cast<size_t>(cell.y + top + r) * tw + cell.x) * 4];
      for (int32_t c = 0; c < cols && c < cell_width; ++c) dst[c * 4 + 3] = src[c];
    }
  }
  D3DTexture_UpdateRect(record, cell.x, cell.y, cell_width, cell_height);
}

// ---- The TrueType font ----------------------------------------------------------------------

CFontTD::CFontTD(const char* file_name, int32_t point_size, bool is_bold, bool is_italic, int32_t first_code,
                 int32_t last_code) {
  Clear();
  face_name = file_name ? file_name : "";
  size = point_size;
  bold = is_bold;
  italic = is_italic;
  first = std::max(first_code, 0);
  // These bounds are only recorded; LoadTrueType takes the face's characters up to 0xFFFF whatever
  // they are.
  last = last_code < 256 ? last_code : 255;
  antialias = 3;
  charset = 0;
  half_texel = 0.0f;
  LoadTrueType(face_name.c_str());
  if (texture < 0) InitTexture();
}

void CFontTD::LoadTrueType(const char* file_name) {
  std::vector<uint8_t> data;
  // The save area is searched first, so a file there takes precedence over one found by
  // File_Exists.
  if (File_ExistsInSaveArea(file_name)) {
    File_LoadFromSaveArea(file_name, &data);
  } else if (File_Exists(file_name)) {
    File_Load(file_name, &data);
  } else {
    RunnerConsole().Output("FreeType :: unable to find font file %s\n", file_name);
    return;
  }
  // FreeType reads the face from this memory without copying it, so the buffer moves into the font
  // before the face is opened and must outlive it.
  file_data = std::move(data);
  FT_Face face = nullptr;
  FT_Error e =
      FT_New_Memory_Face(FreeTypeSt().freetype, file_data.data(), static_cast<FT_Long>(file_data.size()), 0, &face);
  if (e != 0) {
    RunnerConsole().Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", static_cast<uint32_t>(e),
                           e, file_name);
    return;
  }
  // The height is in 1/64 points, and zero resolutions mean 72 dpi, so a point is a pixel: size 12
  // passes 768.
  e = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 0, 0);
  if (e != 0) {
    FreeTypeLog("Unable to set font pixel size", e);
    // No cache owns the face yet, so each early return from here has to free it.
    FT_Done_Face(face);
    return;
  }
  e = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (e != 0) {
    FreeTypeLog("Unable to select unicode font character map", e);
    FT_Done_Face(face);
    return;
  }
  std::vector<FT_ULong> codes;
  FT_UInt index = 0;
  // The end is told by index 0, not by the code, since 0 can be a character code.
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
    codes.push_back(c);
  glyphs.reserve(codes.size() + 1);
  // Ensures a space even if the face maps none. When the face has its own, the stable sort keeps
  // this one ahead of it.
  Glyph space;
  space.ch = 32;
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
    space.shift = FontPx(face->glyph->metrics.horiAdvance);
  glyphs.push_back(space);
  const FT_Pos ascender = face->size->metrics.ascender;
  for (FT_ULong c : codes) {
    // Texts are drawn as 16-bit units: characters beyond them are never asked for.
    if (c > 0xFFFF) continue;
    Glyph g;
    g.ch = static_cast<uint16_t>(c);
    g.x = g.y = -1;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT) == 0) {
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      g.w = FontPx(m.width);
      // Measured from the top of the line to the glyph's bottom, as Load places it in the cell:
      // 1000 + 700 - 680 = 1020 units, 16 pixels.
      g.h = FontPx(ascender + m.height - m.horiBearingY);
      g.shift = FontPx(m.horiAdvance);
      g.offset = FontPx(m.horiBearingX);
    }
    glyphs.push_back(g);
  }
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.ch < b.ch; });
  cache = std::make_unique<GlyphCache>();
  // The cache owns the face from here on and keeps it open, so its metrics can still be read
  // below.
  cache->Init(512, 512, face);
  texture = cache->texture;
  line_height = FontPx(face->size->metrics.height);
  half_texel = 0.0f;
}
