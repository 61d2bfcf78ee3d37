// The container's passes: the outer format, the first pass and the chunk pass
// with the readers this module owns (general, strings, code, variables,
// functions, texture pages and the texture index).
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/NativeCode.h"
#include "Host/Dialog.h"
#include "Option/Options.h"
#include "Run/LoadGame.h"
#include "Base/Flags.h"
#include "Base/Paths.h"
#include "Run/RunModuleState.h"
#include "Variable/Variable.h"

namespace {

// The passes keep their state in the run module's state, so LoadGame_Reset can clear the loaded
// data and LoadGame_ResetHooks the installed hooks separately.
RunModuleState::Chunks& Loaded() { return Run_State().chunks; }

constexpr int32_t kContainerKind = 800;

// Copies the four tag bytes as they lie in memory. The value depends on the machine's byte order,
// which does no harm because registration and lookup both build their key here.
uint32_t TagWord(const char* tag) {
  uint32_t w;
  std::memcpy(&w, tag, 4);
  return w;
}

// Returns false so that a reader can end with it in one statement; RunReader then logs the stored
// text beside the chunk's tag.
bool Fail(const std::string& text) {
  Loaded().last_error = text;
  return false;
}

bool IsGeneralTag(const char* tag) {
  return std::memcmp(tag, "GEN8", 4) == 0 || std::memcmp(tag, "GEN7", 4) == 0 ||
         std::memcmp(tag, "GENL", 4) == 0;
}

// ---- STRG -----------------------------------------------------------------

bool Strg_Load(const ChunkContext& ctx) {
  std::vector<uint32_t> list;
  if (!Chunk_ReadList(ctx, &list)) return false;
  for (size_t i = 0; i < list.size(); ++i) {
    const char* text;
    // A list offset points four bytes ahead of the characters, hence the + 4 here and in
    // LoadGame_String, which relies on this check and tests no bounds of the block itself.
    if (list[i] != 0 && !ctx.container.ReadString(list[i] + 4u, &text))
      return Fail("string " + std::to_string(i) + " lies outside the container");
  }
  // Stored once the whole list has passed, so a failing chunk leaves the earlier table as it was.
  // Zero entries stay, which keeps each string's index equal to its list position.
  Loaded().data.strings = std::move(list);
  return true;
}

// ---- CODE -----------------------------------------------------------------

bool Code_Load(const ChunkContext& ctx) {
  std::vector<uint32_t> list;
  if (!Chunk_ReadList(ctx, &list)) return false;
  std::vector<CodeEntry> entries(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    CodeEntry& e = entries[i];
    // An empty slot keeps a default entry with offset 0, so later entries do not shift.
    // Code_RelocateAll and CodeEntryAt skip such entries by that zero.
    if (list[i] == 0) continue;
    uint32_t name;
    e.offset = list[i];
    // The code is handed out as words read in place.
    if (e.offset % 4 != 0) return Fail("code entry " + std::to_string(i) + " does not start on a word");
    // An entry is a name offset, a byte size and then the code: one at 400 with size 24 has its
    // code in bytes 408 to 431. The 64-bit sums keep an offset near the 32-bit limit from wrapping
    // back into range.
    if (!ctx.container.ReadU32(e.offset, &name) || !ctx.container.ReadU32(e.offset + 4ull, &e.code_size) ||
        !ctx.container.Contains(e.offset + 8ull, e.code_size))
      return Fail("code entry " + std::to_string(i) + " lies outside the container");
    e.code_offset = e.offset + 8;
    if (!ctx.container.ReadStringCopy(name, &e.name))
      return Fail("the name of code entry " + std::to_string(i) + " lies outside the container");
  }
  Loaded().data.code = std::move(entries);
  if (NativeCode_IsCompiled()) {
    std::vector<std::string> names;
    // Empty slots add their name too, so a name's position in this list is its entry's position in
    // the table.
    for (const CodeEntry& e : Loaded().data.code) names.push_back(e.name);
    std::string error;
    if (!NativeCode_CheckBinding(names, &error)) return Fail(error);
  }
  return true;
}

// The byte count of the operand after an instruction word. Bit 30 says there is one and bits 16 to
// 19 give its type: 0x40000000 yields 8, 0x40060000 yields 4, and 0x00060000 yields 0.
uint32_t OperandSize(uint32_t word) {
  if ((word & 0x40000000u) == 0) return 0;
  switch ((word >> 16) & 0xF) {
    case 0:
    case 3:
      return 8;
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
      return 4;
    default:
      return 0;
  }
}

// The byte code stays as stored: string operands keep their STRG index (the VM
// resolves it), so only its shape is checked here.
bool Code_RelocateAll(const ChunkContext& ctx) {
  const ContainerView& c = ctx.container;
  for (const CodeEntry& e : Loaded().data.code) {
    if (e.offset == 0) continue;
    // With a whole number of words, and steps of 4, 8 or 12 bytes, the read at pos below cannot
    // straddle the end of the entry. Code_Load has already checked that the range lies in the
    // container, so the reads need no test of their own.
    if (e.code_size % 4 != 0) return Fail("code entry " + e.name + " is not a whole number of words");
    for (uint64_t pos = 0; pos < e.code_size;) {
      uint32_t word = 0;
      c.ReadU32(e.code_offset + pos, &word);
      uint32_t operand = OperandSize(word);
      if (pos + 4 + operand > e.code_size) return Fail("an operand runs past the end of code entry " + e.name);
      // Type 6 is a string operand. The check needs the STRG table, which is filled in the first
      // pass, so that pass has to run before this reader.
      if (operand != 0 && ((word >> 16) & 0xF) == 6) {
        uint32_t index = 0;
        c.ReadU32(e.code_offset + pos + 4, &index);
        if (index >= Loaded().data.strings.size())
          return Fail("code entry " + e.name + " names string " + std::to_string(index) + " of " +
                      std::to_string(Loaded().data.strings.size()));
      }
      // Steps over the whole instruction, so an operand is not mistaken for an instruction word:
      // an 8-byte operand at pos 0 puts the next instruction at 12.
      pos += 4 + operand;
    }
  }
  return true;
}

// ---- VARI and FUNC --------------------------------------------------------

// The code entry holding an instruction word and its operand at `at`, or null.
const CodeEntry* CodeEntryAt(uint64_t at) {
  for (const CodeEntry& e : Loaded().data.code) {
    // Eight bytes must fit, the word and its operand. For code at 408 with size 24, 424 is the
    // last position accepted; 428 would put the operand past the end.
    if (e.offset != 0 && at >= e.code_offset && at + 8 <= uint64_t{e.code_offset} + e.code_size &&
        (at - e.code_offset) % 4 == 0)
      return &e;
  }
  return nullptr;
}

// An upper limit for the occurrences of one name, since each takes at least one word.
// LinkOccurrences uses it to bound its walk whatever count a record states.
uint64_t TotalCodeWords() {
  uint64_t words = 0;
  for (const CodeEntry& e : Loaded().data.code) words += e.code_size / 4;
  return words;
}

// A null name is printed as empty text, and snprintf cuts a name too long for the buffer.
void ReportUnbound(const char* kind, const char* name) {
  char message[1024];
  std::snprintf(message, sizeof message, "Error on load\nUnable to find %s %s\n", kind, name ? name : "");
  Error_Show(message, true);
}

// Walks one record's chain of occurrences, giving each operand the id. Every
// step must land on an instruction inside a code entry.
bool LinkOccurrences(const ContainerView& c, const char* name, uint32_t count, uint32_t first, int32_t id,
                     bool variable) {
  if (count > TotalCodeWords()) return Fail(std::string("too many occurrences of ") + name);
  // Signed, so that a backward distance leading below zero is caught by the test in the loop.
  int64_t at = first;
  uint8_t* block = Loaded().data.block.data();
  for (uint32_t k = 0; k < count; ++k) {
    if (at < 0 || !CodeEntryAt(static_cast<uint64_t>(at)))
      return Fail(std::string("an occurrence of ") + name + " lies outside the code");
    uint32_t operand = 0;
    // Until it is linked, the operand holds the distance to the next occurrence, so it must be
    // read before the id overwrites it.
    c.ReadU32(static_cast<uint64_t>(at) + 4, &operand);
    int64_t distance;
    uint32_t linked;
    if (variable) {
      // A signed 29-bit distance; the top three bits are the reference's own.
      distance = static_cast<int32_t>(operand << 3) >> 3;
      // Keeps the top three bits and puts the id in the other 29. Operand 0xA0000010 gives
      // distance 16 and, with id 5, becomes 0xA0000005.
      linked = (operand & 0xE0000000u) | (static_cast<uint32_t>(id) & 0x1FFFFFFFu);
    } else {
      // A function operand has no bits to preserve: the whole word is the distance, then the whole
      // word is the id.
      distance = static_cast<int32_t>(operand);
      linked = static_cast<uint32_t>(id);
    }
    std::memcpy(block + at + 4, &linked, 4);
    // The distance counts from the instruction word, not from its operand: 16 read at 408 leads to
    // 424. The one read from the last occurrence is added but not followed.
    at += distance;
  }
  return true;
}

// Serves VARI and FUNC, whose chunks are plain 12-byte records (name offset, occurrence count,
// first occurrence) with no offset list in front. The code entries must be loaded first: without
// them TotalCodeWords is 0 and a record with any occurrences fails.
bool LinkRecords(const ChunkContext& ctx, bool variable) {
  const ContainerView& c = ctx.container;
  if (ctx.chunk.size % 12 != 0)
    return Fail(std::string(ctx.chunk.tag) + " is not a whole number of 12-byte records");
  for (uint64_t r = ctx.chunk.offset; r < uint64_t{ctx.chunk.offset} + ctx.chunk.size; r += 12) {
    uint32_t name_offset = 0, count = 0, first = 0;
    c.ReadU32(r, &name_offset);
    c.ReadU32(r + 4, &count);
    c.ReadU32(r + 8, &first);
    const char* name;
    if (!c.ReadString(name_offset, &name)) return Fail("a name of " + std::string(ctx.chunk.tag) + " lies outside the container");
    int32_t id = -1;
    if (variable) {
      id = Code_Variable_Find(name);
    } else if (name && !Function_Find(name, &id)) {
      id = -1;
    }
    // One unknown name ends the load. The player sees the message box, and the log gets the text
    // passed to Fail.
    if (id < 0) {
      ReportUnbound(variable ? "variable" : "function", name);
      return Fail(std::string("unable to find ") + (variable ? "variable " : "function ") + (name ? name : ""));
    }
    if (!LinkOccurrences(c, name ? name : "", count, first, id, variable)) return false;
  }
  return true;
}

bool VARI_Load(const ChunkContext& ctx) { return LinkRecords(ctx, true); }
bool FUNC_Load(const ChunkContext& ctx) { return LinkRecords(ctx, false); }

// ---- TPAG and TXTR --------------------------------------------------------

constexpr uint32_t kTpagItemBytes = 22;
static_assert(sizeof(TexturePageItem) == kTpagItemBytes, "an item is copied whole from its 22 bytes");

// Maps an item's container offset to its list position. emplace keeps the first position of a
// repeated offset, so 500, 522, 500 gives 500 to 0 and 522 to 1.
void IndexTexturePageItems(const std::vector<uint32_t>& list) {
  Loaded().data.tpag_index.clear();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] != 0) Loaded().data.tpag_index.emplace(list[i], static_cast<int32_t>(i));
  // Set even for an empty list, so that failed lookups do not walk the chunks again.
  Loaded().data.tpag_indexed = true;
}

// The TPAG chunk's list before the chunk is read (its reader checks it then).
void IndexTexturePageChunk() {
  std::vector<uint32_t> list;
  for (const ChunkView& chunk : Loaded().data.chunks) {
    if (std::memcmp(chunk.tag, "TPAG", 4) != 0) continue;
    list.clear();
    // An unreadable list counts as empty here, so lookups give -1 and the error is left for
    // Tpag_Load to report. If there are several TPAG chunks, the last one decides.
    if (!Loaded().data.View().ReadPointerList(chunk.offset, &list)) list.clear();
  }
  IndexTexturePageItems(list);
}

bool Tpag_Load(const ChunkContext& ctx) {
  std::vector<uint32_t> list;
  if (!Chunk_ReadList(ctx, &list)) return false;
  std::vector<TexturePageItem> items(list.size(), TexturePageItem{});
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == 0) continue;
    const uint8_t* p = ctx.container.At(list[i], kTpagItemBytes);
    if (!p) return Fail("texture-page item " + std::to_string(i) + " lies outside the container");
    std::memcpy(&items[i], p, kTpagItemBytes);
  }
  // Must come before the move below, which gives the list's contents away. It also replaces an
  // index built earlier by a lookup.
  IndexTexturePageItems(list);
  Loaded().data.tpag_offsets = std::move(list);
  Loaded().data.tpag = std::move(items);
  return true;
}

// The bytes an image may use: up to the next page's image, the end of the
// chunk when it lies in it, else the end of the container.
uint32_t ImageSize(const ChunkContext& ctx, const std::vector<TexturePage>& pages, uint32_t image) {
  uint64_t chunk_end = uint64_t{ctx.chunk.offset} + ctx.chunk.size;
  uint64_t end = (image >= ctx.chunk.offset && image < chunk_end) ? chunk_end : ctx.container.Size();
  // Takes the nearest image that starts later. With images at 1000, 5000 and 9000 and a chunk end
  // of 12000, the sizes are 4000, 4000 and 3000. The strict comparison lets pages that share an
  // image get the same full size.
  for (const TexturePage& p : pages)
    if (p.image_offset > image && p.image_offset < end) end = p.image_offset;
  return static_cast<uint32_t>(end - image);
}

bool Textures_Load(const ChunkContext& ctx) {
  std::vector<uint32_t> list;
  if (!Chunk_ReadList(ctx, &list)) return false;
  std::vector<TexturePage> pages(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == 0) continue;
    if (!ctx.container.ReadU32(list[i], &pages[i].flags) || !ctx.container.ReadU32(list[i] + 4ull, &pages[i].image_offset) ||
        (pages[i].image_offset != 0 && !ctx.container.Contains(pages[i].image_offset, 1)))
      return Fail("texture page " + std::to_string(i) + " lies outside the container");
  }
  // A second loop, because ImageSize needs the image offsets of all pages, in whatever order they
  // are stored.
  for (size_t i = 0; i < pages.size(); ++i) {
    TexturePage& p = pages[i];
    if (p.image_offset == 0) continue;
    p.image_size = ImageSize(ctx, pages, p.image_offset);
    const uint8_t* image = ctx.container.Data() + p.image_offset;
    // With no creator installed, the page's own number serves as its texture id, so the items
    // below still get a usable value.
    p.texture_id = Loaded().create_texture ? Loaded().create_texture(image, p.image_size, 0, (p.flags & 1) != 0)
                                   : static_cast<int32_t>(i);
  }
  Loaded().data.textures = std::move(pages);
  // Turns each item's page number into the texture id. The TPAG chunk must have been read by now,
  // and a second run over the same items would take ids for page numbers.
  for (size_t i = 0; i < Loaded().data.tpag.size(); ++i) {
    TexturePageItem& item = Loaded().data.tpag[i];
    if (Loaded().data.tpag_offsets[i] == 0) continue;
    if (item.page < 0 || static_cast<size_t>(item.page) >= Loaded().data.textures.size()) {
      // An item with a page out of range is logged and keeps its number; the load goes on.
      RunnerConsole().Output("what!!!!\n");
      continue;
    }
    // The low 16 bits are kept, so a texture id of -1 becomes 0xFFFF and is stored as -1 again.
    item.page = static_cast<int16_t>(Loaded().data.textures[item.page].texture_id & 0xFFFF);
  }
  return true;
}

// ---- The general chunk and the options -------------------------------------

bool General_Read(const ChunkContext& ctx) {
  std::string error;
  GeneralRecord record;
  if (!Gen8_Read(ctx.container, ctx.chunk.offset, ctx.chunk.size, &record, &error)) return Fail(error);
  // Five bytes: the four letters and the terminating zero.
  std::memcpy(record.tag, ctx.chunk.tag, 5);
  Loaded().data.general = std::move(record);
  return true;
}

bool Options_Read(const ChunkContext& ctx) {
  if (!Options_Load(ctx.container, ctx.chunk.offset, ctx.chunk.size, ctx.version))
    return Fail(Options_LastError());
  return true;
}

bool Nothing(const ChunkContext&) { return true; }
bool ListOnly(const ChunkContext& ctx) {
  std::vector<uint32_t> list;
  return Chunk_ReadList(ctx, &list);
}
// The reader of a chunk whose module is not here yet: its list is checked and
// the chunk recorded.
bool Deferred(const ChunkContext& ctx) {
  if (!ListOnly(ctx)) return false;
  // Recorded in container order, for LoadGame_DeferredChunks to hand out.
  Loaded().deferred.push_back(ctx.chunk);
  return true;
}

void InstallReaders() {
  if (Loaded().readers_installed) return;
  Loaded().readers_installed = true;
  // emplace leaves a reader that is already registered for the tag in place.
  auto set = [](const char* tag, ChunkReader r) { Loaded().readers.emplace(TagWord(tag), r); };
  for (const char* tag : {"GEN8", "GEN7", "GENL"}) set(tag, General_Read);
  set("OPTN", Options_Read);
  for (const char* tag : {"EXTN", "SOND", "SPRT", "BGND", "PATH", "SCPT", "SHDR", "FONT", "TMLN", "OBJT",
                          "ROOM", "AUDO"})
    set(tag, Deferred);
  set("DAFL", ListOnly);
  set("TPAG", Tpag_Load);
  set("CODE", Code_RelocateAll);
  // VARI and STRG were handled in the first pass. Linking VARI again would be wrong, since its
  // operands now hold ids where the walk expects distances.
  for (const char* tag : {"VARI", "STRG", "HELP"}) set(tag, Nothing);
  set("FUNC", FUNC_Load);
  set("TXTR", Textures_Load);
}

// ---- Passes ---------------------------------------------------------------

bool ParseOuter() {
  std::string error;
  if (!Container_WalkChunks(Loaded().data.View(), &Loaded().data.chunks, &error)) {
    Loaded().last_error = error;
    RunnerConsole().Output("Bad container: %s\n", error.c_str());
    return false;
  }
  return true;
}

bool Prepass_General(const ChunkContext& ctx) {
  RunnerConsole().Output("Get Header Information\n");
  if (!General_Read(ctx)) return false;
  const GeneralRecord& g = Loaded().data.general;
  Loaded().data.kind = kContainerKind;
  // Gen8_Read fills the flags from version 8 on, so older containers set the identity without
  // them.
  if (g.version >= 8) {
    if (g.flags & GEN_FLAG_STEAM) Flags_Process().steam = 1;
    Paths_SetGameIdentity(g.game_name, (g.flags & GEN_FLAG_ROAMING_SAVE) != 0);
  } else {
    Paths_SetGameIdentity(g.game_name, false);
  }
  if (g.version >= 10) Dialog_SetCaption(g.display_name);
  RunnerConsole().Output("InitTDLFunctions\n");
  // Done in the first pass because FUNC_Load and ResolveCompiledNames look functions up by name in
  // the chunk pass.
  if (Loaded().register_builtins) Loaded().register_builtins();
  return true;
}

// Fills in the ids of the two tables given to LoadGame_SetCompiledNames, each ended by a null
// name; a null table is skipped. Unlike in LinkRecords, a function that is not found just gets -1
// and the load continues.
void ResolveCompiledNames() {
  for (CompiledNameRecord* r = Loaded().compiled_variables; r && r->name; ++r) r->id = Code_Variable_Find(r->name);
  for (CompiledNameRecord* r = Loaded().compiled_functions; r && r->name; ++r) {
    int32_t id = -1;
    if (!Function_Find(r->name, &id)) id = -1;
    r->id = id;
  }
}

void ClearResourceTables() {
  for (auto* clear : Loaded().clear)
    if (clear) clear();
  // Without this, a container that has no OPTN chunk would run with the options of the one loaded
  // before.
  Options_SetDefaults();
}

// Runs a chunk's reader; its failure is logged with the chunk's tag.
bool RunReader(const ChunkView& chunk, ChunkReader reader) {
  // Built anew for each chunk, so readers after the general chunk see the version it stored.
  ChunkContext ctx{Loaded().data.View(), chunk, Loaded().data.general.version};
  if (reader(ctx)) return true;
  RunnerConsole().Output("Error in chunk %s: %s\n", chunk.tag, Loaded().last_error.c_str());
  return false;
}

// The readers of the first pass, which the chunk pass's readers rely on.
bool FirstPass_Code(const ChunkContext& ctx) {
  RunnerConsole().Output("Code_Load()\n");
  Loaded().data.byte_code = true;
  return Code_Load(ctx);
}

bool FirstPass_Strings(const ChunkContext& ctx) {
  RunnerConsole().Output("ID_STRG\n");
  return Strg_Load(ctx);
}

bool FirstPass_Variables(const ChunkContext& ctx) {
  RunnerConsole().Output("VARI_Load()\n");
  return VARI_Load(ctx);
}

ChunkReader FirstPassReader(const char* tag) {
  if (IsGeneralTag(tag)) return Prepass_General;
  if (std::memcmp(tag, "CODE", 4) == 0) return FirstPass_Code;
  if (std::memcmp(tag, "STRG", 4) == 0) return FirstPass_Strings;
  if (std::memcmp(tag, "VARI", 4) == 0) return FirstPass_Variables;
  // Looked up last, so an early reader registered for a general tag, CODE, STRG or VARI is not
  // called. A null result means the first pass skips the chunk.
  auto early = Loaded().early_readers.find(TagWord(tag));
  return early == Loaded().early_readers.end() ? nullptr : early->second;
}

}  // namespace

// ---- Public -----------------------------------------------------------------

GameData& LoadGame_Data() { return Loaded().data; }

void LoadGame_Reset() {
  RunModuleState::Chunks& s = Loaded();
  // Replaces the container's block as well, so pointers from LoadGame_String must not be used
  // after this. Registered readers and hooks stay.
  s.data = GameData();
  s.deferred.clear();
  s.last_error.clear();
}

const char* LoadGame_String(int32_t index) {
  const GameData& data = Loaded().data;
  // Gives null both for an index outside the table and for an empty slot. Otherwise the result
  // points into the block and is not a copy.
  if (index < 0 || static_cast<size_t>(index) >= data.strings.size() || data.strings[index] == 0) return nullptr;
  return reinterpret_cast<const char*>(data.block.data() + data.strings[index] + 4);
}

int32_t LoadGame_TexturePageIndex(uint32_t offset) {
  if (offset == 0) return -1;
  // Indexes on first use, so other chunks' readers can resolve item offsets before TPAG's turn
  // comes.
  if (!Loaded().data.tpag_indexed) {
    if (Loaded().data.tpag_offsets.empty()) IndexTexturePageChunk();
    else IndexTexturePageItems(Loaded().data.tpag_offsets);
  }
  const auto found = Loaded().data.tpag_index.find(offset);
  return found == Loaded().data.tpag_index.end() ? -1 : found->second;
}

TexturePageItem* LoadGame_TexturePageItem(int32_t item) {
  std::vector<TexturePageItem>& items = LoadGame_Data().tpag;
  if (item < 0 || static_cast<size_t>(item) >= items.size()) return nullptr;
  // The pointer goes into the table itself and is stale once Tpag_Load stores a new one.
  return &items[static_cast<size_t>(item)];
}

bool LoadGame_InContainer(uint64_t offset, uint64_t size) { return Loaded().data.View().Contains(offset, size); }

void LoadGame_SetError(const std::string& text) { Loaded().last_error = text; }
const std::string& LoadGame_LastError() { return Loaded().last_error; }

void Chunk_RegisterReader(const char* tag, ChunkReader reader) {
  InstallReaders();
  // Assignment replaces a default such as Deferred, so a module can take over its chunk. This
  // lasts until LoadGame_ResetHooks.
  Loaded().readers[TagWord(tag)] = reader;
}

void Chunk_RegisterEarlyReader(const char* tag, ChunkReader reader) { Loaded().early_readers[TagWord(tag)] = reader; }

const std::vector<ChunkView>& LoadGame_DeferredChunks() { return Loaded().deferred; }

bool Chunk_ReadList(const ChunkContext& ctx, std::vector<uint32_t>* offsets) {
  if (!Container_ReadChunkList(ctx.container, ctx.chunk, offsets))
    return Fail(std::string("the list of ") + ctx.chunk.tag + " runs past its chunk");
  for (uint32_t o : *offsets)
    if (o != 0 && !ctx.container.Contains(o, 1))
      return Fail(std::string("an entry of ") + ctx.chunk.tag + " lies outside the container");
  return true;
}

void LoadGame_SetClearHook(ResourceTable table, void (*clear)()) {
  if (table < ResourceTable::Count) Loaded().clear[static_cast<int>(table)] = clear;
}

void LoadGame_SetRegisterBuiltins(void (*init_functions)()) { Loaded().register_builtins = init_functions; }

void LoadGame_SetTextureCreator(int32_t (*create)(const uint8_t*, size_t, uint32_t, bool)) {
  Loaded().create_texture = create;
}

// Keeps the pointers, not copies: ResolveCompiledNames writes the ids into the caller's tables,
// which must live until the chunk pass ends.
void LoadGame_SetCompiledNames(CompiledNameRecord* variables, CompiledNameRecord* functions,
                               int32_t global_slots) {
  Loaded().compiled_variables = variables;
  Loaded().compiled_functions = functions;
  Loaded().compiled_global_slots = global_slots;
}

// Runs in container order and stops at the first failure. The order matters: CODE has to come
// before VARI, whose links are checked against the code entries.
bool LoadGameData_Prepass() {
  if (!ParseOuter()) return false;
  for (const ChunkView& chunk : Loaded().data.chunks) {
    if (chunk.size == 0) continue;
    ChunkReader reader = FirstPassReader(chunk.tag);
    if (reader && !RunReader(chunk, reader)) return false;
  }
  return true;
}

bool LoadGameData() {
  RunnerConsole().Output("LoadGameData()\n");
  return LoadGameData_Chunks();
}

bool LoadGameData_Chunks() {
  InstallReaders();
  RunnerConsole().Output("initialise everything!\n");
  ClearResourceTables();
  Loaded().deferred.clear();
  // Global cells that already exist are kept; a new holder is made when there is none and the
  // compiled tables ask for at least one slot.
  if (Variable_GlobalHolder().cells == nullptr && Loaded().compiled_global_slots >= 1)
    Variable_GlobalHolder_Make(Loaded().compiled_global_slots);
  // The first pass normally leaves the chunk list here, and the container is walked again just
  // when it is empty.
  if (Loaded().data.chunks.empty() && !ParseOuter()) return false;
  bool result = true;
  for (const ChunkView& chunk : Loaded().data.chunks) {
    RunnerConsole().Output("Process Chunk: %s   %d\n", chunk.tag, static_cast<int32_t>(chunk.size));
    if (chunk.size == 0) continue;
    auto it = Loaded().readers.find(TagWord(chunk.tag));
    if (it == Loaded().readers.end()) {
      RunnerConsole().Output("unknown Chunk %s:%d\n", chunk.tag, static_cast<int32_t>(TagWord(chunk.tag)));
      Loaded().last_error = std::string("unknown chunk ") + chunk.tag;
      // An unknown chunk makes the result false but does not end the pass, so the remaining chunks
      // are still read.
      result = false;
      continue;
    }
    // A reader that found something outside the container stops the pass.
    if (!RunReader(chunk, it->second)) return false;
  }
  // Not reached when a reader fails, so the compiled ids are valid after a completed pass only.
  ResolveCompiledNames();
  return result;
}

// ---- GEN8 -------------------------------------------------------------------

int32_t Gen8_RoomOrderWord(int32_t version) {
  // The room count follows the last word a version adds. Version 12 ends with words 28 and 29, so
  // the count is word 30 and the rooms start at 31. This has to stay in step with the fields
  // Gen8_Read reads.
  if (version < 8) return 9;
  if (version <= 9) return 25;
  if (version == 10) return 26;
  if (version == 11) return 28;
  if (version == 12) return 30;
  if (version == 13) return 31;
  return 25;
}

bool Gen8_Read(const ContainerView& c, uint32_t offset, uint32_t size, GeneralRecord* out, std::string* error) {
  bool ok = true;
  // Returns 0 past the end and clears ok, keeping the first error. The fields can therefore be
  // read in a row without a test after each; the result is decided at the end.
  auto word = [&](int32_t i) -> uint32_t {
    uint32_t w = 0;
    if (uint64_t(i) * 4 + 4 > size || !c.ReadU32(offset + uint64_t(i) * 4, &w)) {
      if (ok) *error = "the general chunk ends before word " + std::to_string(i);
      ok = false;
    }
    return w;
  };
  auto text = [&](int32_t i, std::string* s) {
    uint32_t at = word(i);
    if (ok && !c.ReadStringCopy(at, s)) {
      *error = "string " + std::to_string(i) + " of the general chunk lies outside the container";
      ok = false;
    }
  };
  GeneralRecord& g = *out;
  g.present = true;
  g.offset = offset;
  uint32_t w0 = word(0);
  // Word 0 packs two bytes used here: 0x0D01 means debug flags 1 and version 13.
  g.debug_flags = static_cast<uint8_t>(w0);
  g.version = static_cast<uint8_t>(w0 >> 8);
  text(1, &g.file_name);
  text(2, &g.config_name);
  g.last_instance_id = static_cast<int32_t>(word(3));
  g.last_tile_id = static_cast<int32_t>(word(4));
  g.game_id = static_cast<int32_t>(word(5));
  for (int32_t i = 0; i < 4; ++i) g.words6_9[i] = word(6 + i);
  text(10, &g.game_name);
  if (g.version >= 8) {
    g.window_width = static_cast<int32_t>(word(15));
    g.window_height = static_cast<int32_t>(word(16));
    g.flags = word(17);
  }
  if (g.version >= 10) text(25, &g.display_name);
  if (g.version >= 11) g.value26 = word(26) | (uint64_t{word(27)} << 32);
  // Before version 12 the chunk has no option words, and every bit is set instead. From 12 on, the
  // low word comes first.
  g.options = g.version >= 12 ? (word(28) | (uint64_t{word(29)} << 32)) : ~uint64_t{0};
  if (g.version >= 13) g.steam_app_id = word(30);
  int32_t order = Gen8_RoomOrderWord(g.version);
  uint32_t count = word(order);
  // Checked before the loop so that a huge count is refused at once. At version 13 with 3 rooms,
  // (3 + 31 + 1) * 4 = 140 bytes are needed.
  if (ok && (uint64_t{count} + order + 1) * 4 > size) {
    *error = "the room order runs past the general chunk";
    return false;
  }
  g.room_order.clear();
  for (uint32_t i = 0; ok && i < count; ++i) g.room_order.push_back(static_cast<int32_t>(word(order + 1 + i)));
  return ok;
}

void LoadGame_ResetHooks() {
  RunModuleState::Chunks& s = Loaded();
  s.readers.clear();
  s.early_readers.clear();
  // Lets the next InstallReaders put the default readers back into the emptied map.
  s.readers_installed = false;
  for (auto*& clear : s.clear) clear = nullptr;
  s.register_builtins = nullptr;
  s.create_texture = nullptr;
  s.compiled_variables = nullptr;
  s.compiled_functions = nullptr;
  s.compiled_global_slots = 0;
}
