// The general chunk (GEN7, GEN8, GENL): the game's name, ids, window size and
// flags, debug byte, format version and room order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Container.h"

// ---- The general chunk ------------------------------------------------------

// Window flags of the general chunk (word 17).
enum : uint32_t {
  GEN_FLAG_FULL_SCREEN = 0x01,
  GEN_FLAG_VSYNC = 0x02,
  GEN_FLAG_SOFTWARE_VERTEX = 0x04,
  GEN_FLAG_INTERPOLATE = 0x08,
  GEN_FLAG_KEEP_ASPECT = 0x10,
  GEN_FLAG_WINDOW_CURSOR = 0x20,
  GEN_FLAG_RESIZABLE = 0x40,
  GEN_FLAG_STEAM = 0x1000,
  GEN_FLAG_ROAMING_SAVE = 0x2000,
};

struct GeneralRecord {
  bool present = false;
  char tag[5] = {0, 0, 0, 0, 0};   // "GEN8", "GEN7" or "GENL"
  uint32_t offset = 0;             // of the chunk's data in the container
  uint8_t debug_flags = 0;         // byte 0 of word 0 (bit 0 set: not a debug build)
  uint8_t version = 0;             // byte 1 of word 0
  std::string file_name;           // word 1
  std::string config_name;         // word 2 ("Default")
  int32_t last_instance_id = 0;    // word 3
  int32_t last_tile_id = 0;        // word 4
  int32_t game_id = 0;             // word 5
  uint32_t words6_9[4] = {0, 0, 0, 0};
  std::string game_name;           // word 10: names the save area
  int32_t window_width = 0;        // word 15 (version 8 on)
  int32_t window_height = 0;       // word 16
  uint32_t flags = 0;              // word 17
  std::string display_name;        // word 25 (version 10 on): the window caption
  uint64_t value26 = 0;            // words 26-27 (version 11 on)
  uint64_t options = ~uint64_t{0}; // words 28-29 (version 12 on; all set before)
  uint32_t steam_app_id = 0;       // word 30 (version 13 on)
  std::vector<int32_t> room_order; // count then room indices, first room first

  bool DebugMode() const { return (debug_flags & 1) == 0; }
  // The debugger server wants the whole byte clear, not only bit 0.
  bool DebuggerServerWanted() const { return debug_flags == 0; }
};

// The word that starts the room order for a format version.
int32_t Gen8_RoomOrderWord(int32_t version);
// Reads a general chunk's data; false with *error set when a word or string it
// needs lies outside the chunk or the container.
bool Gen8_Read(const ContainerView& c, uint32_t offset, uint32_t size, GeneralRecord* out,
               std::string* error);

