// Loading the game data container: finding it, the first pass, the chunk pass,
// the general, string, code, variable, function and texture-index chunks, the
// debug-info file and the fixed preparation order.
//
// The container lives in one owned, writable block for the life of the process.
// Records are read through ContainerView's bounds-checked accessors; offsets are
// never replaced by pointers. Anything that points outside the block fails the
// load, which the caller reports with "Failed to load the game\n" and exit code 1.
//
// Later modules plug in here: chunk readers (Chunk_RegisterReader), the clearing
// of their resource tables, the preparation steps, the texture creator, the
// built-in registration run by the general chunk and the compiled code's name
// tables. Without them the loader records the chunks and carries on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Run/Container.h"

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
};

// The word that starts the room order for a format version.
int32_t Gen8_RoomOrderWord(int32_t version);
// Reads a general chunk's data; false with *error set when a word or string it
// needs lies outside the chunk or the container.
bool Gen8_Read(const ContainerView& c, uint32_t offset, uint32_t size, GeneralRecord* out,
               std::string* error);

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
  std::vector<uint8_t> block;            // the whole container
  std::string game_file, ini_file, debug_file;
  int32_t kind = 0;                      // 800 once a general chunk was read
  GeneralRecord general;
  std::vector<uint32_t> strings;         // STRG entries (offsets of the length words)
  std::vector<CodeEntry> code;           // CODE entries by code index
  bool byte_code = false;                // CODE had data
  std::vector<uint32_t> tpag_offsets;    // TPAG items as offsets
  std::vector<TexturePageItem> tpag;     // and their fields
  std::vector<TexturePage> textures;     // TXTR entries with their texture ids
  std::vector<ChunkView> chunks;         // every chunk in file order
  DebugInfo debug;

  ContainerView View() const { return ContainerView(block.data(), block.size()); }
};
GameData& LoadGame_Data();
// Forgets everything loaded (tests; a game restart keeps the data).
void LoadGame_Reset();
// Forgets what the modules installed: chunk readers (the loader's own come back
// on the next use), clearing hooks, the built-in registration, the texture
// creator and the compiled-code names.
void LoadGame_ResetHooks();

// A string of STRG by index, null outside the list.
const char* LoadGame_String(int32_t index);
// The TPAG item index of an item offset, -1 when none lies there.
int32_t LoadGame_TexturePageIndex(uint32_t offset);
// Whether [offset, offset + size) lies inside the container (rooms test their data).
bool LoadGame_InContainer(uint64_t offset, uint64_t size);

// ---- Finding and reading the container ---------------------------------------

// The game executable hands over its embedded container here; it is copied into
// the writable block when the game is loaded. Null forgets it.
void LoadGame_SetEmbeddedContainer(const uint8_t* data, size_t size);
// The open-file dialog asking for the game file; true with *path when one was
// chosen. The default (no dialog here) chooses none.
void LoadGame_SetAskForGameFile(bool (*ask)(std::string* path));

// What "options.ini" is handed to before the options read it, in this order:
// the virtual keys, the options hook, the sound hardware.
class IniFile;
struct LoadGameIniHooks {
  void (*virtual_keys)(IniFile& ini) = nullptr;
  void (*options_loaded)(IniFile& ini) = nullptr;
  void (*sound)(IniFile& ini) = nullptr;
};
void LoadGame_SetIniHooks(const LoadGameIniHooks& hooks);

// Finds the container, reads options.ini and the debug-info file, and loads the
// container into its block. False when no file was chosen or it cannot be read
// (the log says which).
bool RunnerLoadGame();
// Reads a debug-info file's bytes; false (nothing kept) when it is malformed.
bool DebugInfo_Load(std::vector<uint8_t> file);

// ---- The passes -------------------------------------------------------------

// The first pass: GEN7/GEN8/GENL, CODE, STRG, VARI. False when the outer format
// or one of these chunks does not fit the container.
bool LoadGameData_Prepass();
// Logs "LoadGameData()\n" and runs the chunk pass. False on an unknown chunk, a
// reader's failure or anything outside the container.
bool LoadGameData();
bool LoadGameData_Chunks();
// The exit code a failed load ends the process with (1).
constexpr int kLoadFailedExitCode = 1;

// What a chunk reader is given.
struct ChunkContext {
  const ContainerView& container;
  const ChunkView& chunk;
  int32_t version;  // the general chunk's format version
};
// A chunk reader: false fails the load (set LoadGame_SetError first).
using ChunkReader = bool (*)(const ChunkContext& ctx);
// Installs the reader of a tag (four characters), replacing the one there.
void Chunk_RegisterReader(const char* tag, ChunkReader reader);
// The chunks of tags whose reader has not been installed by their module yet,
// recorded by the default reader.
const std::vector<ChunkView>& LoadGame_DeferredChunks();
// A reader's reason for failing, logged by the chunk pass.
void LoadGame_SetError(const std::string& text);
const std::string& LoadGame_LastError();

// Checks a pointer list at offset inside the chunk: the count fits, every
// non-zero offset lies in the container. *offsets receives them.
bool Chunk_ReadList(const ChunkContext& ctx, std::vector<uint32_t>* offsets);

// Resource tables emptied before the chunks are read, in this order.
enum class ResourceTable { Sounds, Sprites, Backgrounds, Paths, Scripts, Fonts, TimeLines, Objects, Rooms, Count };
void LoadGame_SetClearHook(ResourceTable table, void (*clear)());

// What the general chunk's first reading runs: the registration of every
// built-in family.
void LoadGame_SetRegisterBuiltins(void (*init_functions)());

// Texture creation for TXTR pages: (image, byte size, reserved word, flag bit 0)
// -> texture id. The default gives page k the id k, as an empty table would.
void LoadGame_SetTextureCreator(int32_t (*create)(const uint8_t* data, size_t size, uint32_t reserved,
                                                  bool flag));

// The compiled code's tables of names: records {name, id} ending with a null
// name, whose ids are filled after the last chunk, and its global slot count.
struct CompiledNameRecord {
  const char* name;
  int32_t id;
};
void LoadGame_SetCompiledNames(CompiledNameRecord* variables, CompiledNameRecord* functions,
                               int32_t global_slots);

// ---- Preparation ------------------------------------------------------------

enum class PrepareStep {
  Extensions, Constants, Scripts, TimeLines, Objects, Rooms, SoundHardware, Sounds, Audio, Count
};
// Installs a step (false fails PrepareGame; the sound hardware and audio steps
// cannot fail). Without one a step succeeds.
void PrepareGame_SetStep(PrepareStep step, bool (*run)());
// Logs and runs the steps in their fixed order; the first failure shows its
// message and ends with false.
bool PrepareGame();

// The load as the start-up runs it while no start-up module drives it:
// RunnerLoadGame, the first pass, the chunk pass ("Failed to load the game\n"
// on failure), the globals and PrepareGame. 0 on success, else the exit code.
int LoadGame_Run();
