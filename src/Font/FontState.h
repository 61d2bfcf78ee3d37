// The font module's process state, in one object: each source keeps its part
// here, and Font_Reset puts the whole back. Private to Font/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Font/Font.h"

struct FT_LibraryRec_;

struct FontState {
  // Font_Main.cpp: the table.
  std::vector<std::unique_ptr<CFontTD>> fonts;
  std::vector<std::string> names;  // "" for an empty slot
  std::vector<uint16_t> code_page;  // the FONT chunk's 256 codes; empty without one

  // Font_Layout.cpp: the text drawer's font and alignments, the built-in font.
  int32_t current_font = -1;
  int32_t halign = 0, valign = 0;
  std::unique_ptr<CFontTD> default_font;
  int32_t default_texture = -1;
  // The lines of the text being measured or drawn, and its copy being split,
  // kept from one text to the next: laying out a text calls no script, so
  // one at a time is all there is.
  TStringList lines;
  std::string split_copy;

  // Font_TrueType.cpp: FreeType, and how many times it was started: a face
  // dies with the library that made it. The count outlives the reset, so that
  // a face of a library from before it is never freed with a later one.
  FT_LibraryRec_* freetype = nullptr;
  uint32_t generation = 0;
};

FontState& Font_State();
