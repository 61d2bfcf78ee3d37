// What the loader keeps of the container for the life of the process: the block
// itself, the general record, the string, code and texture-page tables, every
// chunk's place and the debug-info file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/ByteBlock.h"
#include "Core/Container.h"
#include "Run/GeneralChunk.h"

// ---- The kept state ---------------------------------------------------------

struct CodeEntry {
  std::string name;
  uint32_t offset = 0;       // of the entry (0: an empty slot)
  uint32_t code_offset = 0;  // of its byte code
  uint32_t code_size = 0;    // bytes
};

struct TexturePageItem {  // one TPAG item, fields signed 16-bit
  int16_t x, y, w, h, xoffset, yoffset, crop_w, crop_h, width, height, page;
};

struct TexturePage {  // one TXTR entry
  uint32_t flags = 0;
  uint32_t image_offset = 0;  // 0: none
  uint32_t image_size = 0;    // bytes the image may use (bounded by the container)
  int32_t texture_id = -1;
};

struct DebugInfo {
  bool loaded = false;
  std::vector<uint8_t> block;
  // Per code entry: the debug words (offset into block, word count) and source text.
  struct Words {
    uint32_t offset = 0;
    uint32_t count = 0;
  };
  std::vector<Words> debug_words;
  std::vector<std::string> source_texts;
};

struct GameData {
  ByteBlock block;                       // the whole container
  std::string game_file, ini_file, debug_file;
  int32_t kind = 0;                      // 800 once a general chunk was read
  GeneralRecord general;
  std::vector<uint32_t> strings;         // STRG entries (offsets of the length words)
  std::vector<CodeEntry> code;           // CODE entries by code index
  bool byte_code = false;                // CODE had data
  std::vector<uint32_t> tpag_offsets;    // TPAG items as offsets
  std::vector<TexturePageItem> tpag;     // and their fields (page: its texture id once TXTR is read)
  std::unordered_map<uint32_t, int32_t> tpag_index;  // item offset to index, for the readers
  bool tpag_indexed = false;
  std::vector<TexturePage> textures;     // TXTR entries with their texture ids
  std::vector<ChunkView> chunks;         // every chunk in file order
  DebugInfo debug;

  ContainerView View() const { return ContainerView(block.data(), block.size()); }
};
GameData& LoadGame_Data();
// Forgets everything loaded (tests; a game restart keeps the data).
void LoadGame_Reset();

// A string of STRG by index, null outside the list.
const char* LoadGame_String(int32_t index);
// The TPAG item index of an item offset, -1 when none lies there. The readers
// of the chunks before TPAG resolve their items with it at load (the TPAG
// chunk's list is read for them then); draws use the index.
int32_t LoadGame_TexturePageIndex(uint32_t offset);
// The container's page item of that index (its page field the texture id once
// the pages are made), null when there is none.
TexturePageItem* LoadGame_TexturePageItem(int32_t item);
// Whether [offset, offset + size) lies inside the container (rooms test their data).
bool LoadGame_InContainer(uint64_t offset, uint64_t size);

