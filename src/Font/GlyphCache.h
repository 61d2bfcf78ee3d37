// The glyph cache of a run-time TrueType font: one 512 x 512 texture cut into
// cells of the face's widest advance by its line spacing, 2 pixels apart; a
// glyph is rendered into a cell when first looked up, and when every cell is
// taken the cell filled longest ago is reused.
#pragma once

#include <cstdint>
#include <vector>

#include "Font/Font.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;

class GlyphCache {
 public:
  GlyphCache() = default;
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // Takes the face (freed with the cache); false when no texture could be made
  // (the cells are laid out all the same).
  bool Init(int32_t texture_width, int32_t texture_height, FT_FaceRec_* ft_face);
  // Renders the glyph into the cell filled longest ago.
  void Load(Glyph* glyph);
  int32_t CellCount() const { return static_cast<int32_t>(cells.size()); }

  struct Cell {
    Glyph* glyph = nullptr;
    int32_t x = 0, y = 0;
  };
  std::vector<Cell> cells;  // in the order they were laid out
  int32_t next = -1;        // the cell the next load fills
  int32_t texture = -1;
  FT_FaceRec_* face = nullptr;
  int32_t cell_width = 0, cell_height = 0;
  int32_t width = 0, height = 0;
  int32_t gap_x = 2, gap_y = 2;
  int32_t loads = 0;  // glyphs rendered (tests)
  uint32_t library_generation = 0;
};

// 26.6 fixed point rounded up to whole pixels.
inline int32_t FontPx(int64_t v) { return static_cast<int32_t>((v + 63) >> 6); }

// The process's one FreeType library: started again by each call (a failure is
// logged and leaves none, so that every later face fails to open), and ended.
void GlyphCache_InitLibrary();
void GlyphCache_DoneLibrary();
FT_LibraryRec_* GlyphCache_Library();
