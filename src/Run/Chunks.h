// How later modules plug into the chunk pass: a reader per chunk tag, the
// clearing of their resource tables before the chunks are read, the built-in
// registration the general chunk runs, the texture creator for TXTR pages and
// the compiled code's name tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Container.h"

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
// A reader the first pass also runs for a chunk of the tag (before the window
// opens): for work that may start early, such as preparing a compiler.
void Chunk_RegisterEarlyReader(const char* tag, ChunkReader reader);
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
bool LoadGame_RegisterBuiltinsInstalled();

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

// Forgets what the modules installed: chunk readers (the loader's own come back
// on the next use), clearing hooks, the built-in registration, the texture
// creator and the compiled-code names.
void LoadGame_ResetHooks();
