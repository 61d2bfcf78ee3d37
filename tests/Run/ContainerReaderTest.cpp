/*
 * Builds small containers in memory, runs them through the loader and checks what it leaves
 * behind: the return value, the log, the parsed GameData and the words of the loaded block. A test
 * usually gets its bytes from BuildGood or from a Form it fills itself, passes them to Load, then
 * looks at LoadGame_Data, BlockWord or log_. The earlier tests cover containers that should load
 * and the hooks a caller can install; the later ones damage sizes, offsets and counts and expect
 * Load to return false. Loader state outlives a single Load, so the loops over damaged input call
 * LoadGame_Reset before each attempt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/NativeCode.h"
#include "ContainerFixture.h"
#include "LoaderTest.h"
#include "Run/LoadGame.h"
#include "Runner/CommandLine.h"
#include "Variable/Variable.h"

namespace {

class ContainerReader : public testutil::LoaderTest {};

TEST_F(ContainerReader, GoodContainerLogsEveryChunkInFileOrder) {
  fixture::Good g = fixture::BuildGood();
  ASSERT_TRUE(Load(g.bytes)) << log_;
  // The tag search starts at this line, so text logged by the first pass cannot satisfy it.
  size_t at = log_.find("initialise everything!\n");
  ASSERT_NE(at, std::string::npos) << log_;
  for (const std::string& tag : g.chunk_order) {
    // Searching on from the previous hit is what checks the order: a chunk logged too early is not
    // found again and gives npos. The tags all differ, so starting on the old hit itself cannot
    // match twice.
    size_t next = log_.find("Process Chunk: " + tag + "   ", at);
    ASSERT_NE(next, std::string::npos) << tag << " missing or out of order:\n" << log_;
    at = next;
  }
  // The number logged is the size of the chunk's data without its 8-byte header: HELP holds three
  // words, so 12.
  EXPECT_NE(log_.find("Process Chunk: HELP   12\n"), std::string::npos) << log_;
  // The first pass's own lines come before the chunk pass.
  for (const char* line : {"Get Header Information\n", "InitTDLFunctions\n", "Code_Load()\n", "VARI_Load()\n",
                           "ID_STRG\n"})
    EXPECT_LT(log_.find(line), log_.find("initialise everything!")) << line;
  EXPECT_EQ(log_.find("unknown Chunk"), std::string::npos);
}

TEST_F(ContainerReader, GeneralChunkFieldsReadBack) {
  ASSERT_TRUE(Load(fixture::BuildGood().bytes)) << log_;
  const GameData& d = LoadGame_Data();
  const GeneralRecord& g = d.general;
  EXPECT_EQ(d.kind, 800);
  EXPECT_STREQ(g.tag, "GEN8");
  // Version and debug byte share word 0: 0x0D01 gives 0x0D = 13 from the second byte and 1 from
  // the lowest.
  EXPECT_EQ(g.version, 13);
  EXPECT_EQ(g.debug_flags, 1);
  // The debug byte works inverted: 1 here means debug mode is off, while the version-8 container
  // further down has 0 there and reports it on.
  EXPECT_FALSE(g.DebugMode());
  EXPECT_EQ(g.file_name, "tiny.gmx");
  EXPECT_EQ(g.config_name, "Default");
  EXPECT_EQ(g.game_name, "TinyGame");
  EXPECT_EQ(g.display_name, "Tiny Game");
  EXPECT_EQ(g.last_instance_id, 100500);
  EXPECT_EQ(g.last_tile_id, 10000200);
  EXPECT_EQ(g.game_id, 4242);
  EXPECT_EQ(g.words6_9[0], 6u);
  EXPECT_EQ(g.words6_9[3], 9u);
  EXPECT_EQ(g.window_width, 640);
  EXPECT_EQ(g.window_height, 480);
  EXPECT_EQ(g.flags, uint32_t{GEN_FLAG_INTERPOLATE | GEN_FLAG_WINDOW_CURSOR | GEN_FLAG_ROAMING_SAVE});
  // Two consecutive words form one 64-bit value with the lower word first: word 26 is 0x11111111
  // and word 27 is 0x22222222. The options in words 28 and 29 are joined the same way.
  EXPECT_EQ(g.value26, 0x2222222211111111ull);
  EXPECT_EQ(g.options, 0x8000000000000004ull);
  EXPECT_EQ(g.steam_app_id, 480u);
  // Word 31 holds the count 3 and the three words after it are the rooms, kept in file order and
  // not sorted.
  EXPECT_EQ(g.room_order, (std::vector<int32_t>{2, 0, 1}));
  // A steam id of 480 does not set this by itself; it follows flag 0x1000, which is absent from
  // 0x2028.
  EXPECT_EQ(Runner_Flags().steam, 0);
}

// The word index is where the room count sits, with the room numbers right behind it. It moves as
// the header grows with the version, and version 14, past the last one with its own position, gets
// 25 again.
TEST_F(ContainerReader, RoomOrderWordFollowsTheVersion) {
  struct Case {
    int32_t version, word;
  } cases[] = {{7, 9}, {8, 25}, {9, 25}, {10, 26}, {11, 28}, {12, 30}, {13, 31}, {14, 25}};
  for (const Case& c : cases) EXPECT_EQ(Gen8_RoomOrderWord(c.version), c.word) << "version " << c.version;
}

TEST_F(ContainerReader, OlderGeneralChunkReadsOnlyItsWords) {
  // A version-8 GENL: no display name, room order at word 25, options all set.
  fixture::Form f;
  uint32_t gen = f.Begin("GENL");
  // Words 0 to 28 are enough for version 8: the count at 25 and its two rooms at 26 and 27. A
  // reader that looked for version 13 fields such as word 31 would run out of the words written
  // here.
  std::vector<uint32_t> w(29, 0);
  w[0] = 0x0800;
  w[15] = 320, w[16] = 240, w[17] = 0x1000;
  w[25] = 2, w[26] = 5, w[27] = 4;
  for (uint32_t x : w) f.U32(x);
  // Byte 40 is word 10, the game name. The string is appended before End, so it counts as part of
  // the chunk.
  f.Patch32(gen + 40, f.String("Old"));
  f.End();
  ASSERT_TRUE(Load(f.Finish())) << log_;
  const GeneralRecord& g = LoadGame_Data().general;
  EXPECT_STREQ(g.tag, "GENL");
  EXPECT_TRUE(g.DebugMode());
  // In version 13 word 25 points to the display name, but here it is the room count 2. Reading it
  // as a string offset would be wrong, so the name has to stay empty.
  EXPECT_EQ(g.display_name, "");
  EXPECT_EQ(g.options, ~uint64_t{0});
  EXPECT_EQ(g.room_order, (std::vector<int32_t>{5, 4}));
  EXPECT_EQ(Runner_Flags().steam, 1);  // flag 0x1000
}

// Occurrences of a name form a chain through the code: each operand holds the distance to the next
// one until the loader overwrites it with the id. The two uses of "score" lie 32 bytes apart, so
// the first operand goes in as 0xA0000020 and comes out as 0xA0000000 combined with the variable's
// id. The link must therefore be read before the id is written.
TEST_F(ContainerReader, VariableAndFunctionOccurrencesReceiveTheirIds) {
  fixture::Good g = fixture::BuildGood();
  ASSERT_TRUE(Load(g.bytes)) << log_;
  int32_t var = Code_Variable_Lookup("score");
  int32_t fn = -1;
  ASSERT_TRUE(Function_Find("test_builtin", &fn));
  ASSERT_GE(var, 0);
  for (uint32_t at : g.var_operands) {
    EXPECT_EQ(BlockWord(at) & 0x1FFFFFFFu, static_cast<uint32_t>(var) & 0x1FFFFFFFu) << "operand at " << at;
    // The top three bits belong to the instruction and have to survive the patch; the low 29 bits
    // alone carry link and id.
    EXPECT_EQ(BlockWord(at) & 0xE0000000u, fixture::kVarTopBits) << "operand at " << at;
  }
  // A function operand is replaced as a whole word, so nothing of the 0xDEADBEEF placed there may
  // remain.
  EXPECT_EQ(BlockWord(g.func_operand), static_cast<uint32_t>(fn));
  // Code names, strings and the kept byte-code flag.
  const GameData& d = LoadGame_Data();
  ASSERT_EQ(d.code.size(), 2u);
  EXPECT_EQ(d.code[0].name, "gml_code_a");
  EXPECT_EQ(d.code[1].code_size, 8u);
  EXPECT_TRUE(d.byte_code);
  EXPECT_STREQ(LoadGame_String(1), "test_builtin");
  // The list holds two strings, so index 2 is the first one past its end and gives null instead of
  // a stray pointer.
  EXPECT_EQ(LoadGame_String(2), nullptr);
}

TEST_F(ContainerReader, UnknownFunctionFailsWithItsMessage) {
  fixture::Good g = fixture::BuildGood();
  // Rename the string "test_builtin" to a name no one registered (same length).
  std::string bytes(g.bytes.begin(), g.bytes.end());
  // The new name is also 12 characters long, so the length word, the terminator and every later
  // offset stay valid. The load can then fail on the lookup alone.
  size_t at = bytes.rfind("test_builtin");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 12, "nobody_has_i");
  Error_State().dialog_enabled = false;
  EXPECT_FALSE(Load(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  EXPECT_NE(log_.find("Error on load\nUnable to find function nobody_has_i\n"), std::string::npos) << log_;
}

TEST_F(ContainerReader, TexturePagesGetIdsAndItemsTheirPage) {
  fixture::Good g = fixture::BuildGood();
  // Static so that the creator below can use it without a capture. It keeps its contents between
  // runs in one process, hence the clear.
  static std::vector<std::string> seen;
  seen.clear();
  LoadGame_SetTextureCreator([](const uint8_t* data, size_t size, uint32_t reserved, bool flag) -> int32_t {
    seen.push_back(std::string(reinterpret_cast<const char*>(data), size) + (flag ? "+1" : "+0") +
                   (reserved ? "?" : ""));
    // The size is taken after the push, so the pages get ids 41 and 42, which cannot be confused
    // with page numbers 0 and 1.
    return 40 + static_cast<int32_t>(seen.size());
  });
  bool ok = Load(g.bytes);
  // Removed before the assertion, because a failing ASSERT_TRUE returns at once and would leave
  // this creator installed for later tests.
  LoadGame_SetTextureCreator(nullptr);
  ASSERT_TRUE(ok) << log_;
  // Each page gets the bytes up to the next page, the last up to its chunk's end.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::string("\x89PNG-page-zero--") + "+0");
  EXPECT_EQ(seen[1], std::string("\x89PNG-page-one---") + "+1");
  const GameData& d = LoadGame_Data();
  EXPECT_EQ(d.textures[1].texture_id, 42);
  EXPECT_EQ(d.tpag[0].page, 42);  // page 1 became its texture id
  EXPECT_EQ(d.tpag[1].page, 7);   // page 7 does not exist: kept
  // The page is the eleventh 16-bit field of an item, so it starts at byte 20. The mask drops the
  // two padding bytes that share its word.
  EXPECT_EQ(BlockWord(g.tpag_items[0] + 20) & 0xFFFF, 1u) << "the container's own item keeps its page number";
  EXPECT_NE(log_.find("what!!!!\n"), std::string::npos);
  EXPECT_EQ(LoadGame_TexturePageIndex(g.tpag_items[1]), 1);
  // The lookup wants the exact start of an item; an offset two bytes into one does not count as
  // that item.
  EXPECT_EQ(LoadGame_TexturePageIndex(g.tpag_items[1] + 2), -1);
}

// An unknown tag makes the load fail, but only at the end: the chunks behind it are still
// processed, so one run reports them all.
TEST_F(ContainerReader, UnknownChunkFailsAfterEveryChunkIsRead) {
  fixture::Form f;
  f.Chunk("ABCD", {1});
  f.Chunk("SPRT", {0});
  f.Chunk("HELP", {});
  EXPECT_FALSE(Load(f.Finish()));
  int32_t word;
  // The message shows the tag as text and as a number, its four bytes read as an integer. On a
  // little-endian machine "ABCD" is 0x44434241, or 1145258561.
  std::memcpy(&word, "ABCD", 4);
  EXPECT_NE(log_.find("unknown Chunk ABCD:" + std::to_string(word) + "\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("Process Chunk: SPRT   4\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("Process Chunk: HELP   0\n"), std::string::npos) << log_;
}

TEST_F(ContainerReader, DeferredChunksAreRecordedAndZeroSizeSkipped) {
  fixture::Form f;
  // Tags whose modules do not exist yet, so no other test installs their readers.
  f.Chunk("BGND", {0});
  // No words means a data size of 0, so this chunk is passed over and two of the three end up in
  // the list.
  f.Chunk("OBJT", {});
  f.Chunk("SOND", {0});
  ASSERT_TRUE(Load(f.Finish())) << log_;
  const auto& deferred = LoadGame_DeferredChunks();
  ASSERT_EQ(deferred.size(), 2u);
  EXPECT_STREQ(deferred[0].tag, "BGND");
  EXPECT_STREQ(deferred[1].tag, "SOND");
  EXPECT_EQ(deferred[1].size, 4u);
}

TEST_F(ContainerReader, RegisteredReaderReplacesTheDefault) {
  static int calls = 0;
  calls = 0;
  // The reader reports failure in two steps: LoadGame_SetError supplies the text that reaches the
  // log, and returning false makes Load fail.
  Chunk_RegisterReader("PATH", [](const ChunkContext& ctx) {
    ++calls;
    uint32_t w = 0;
    ctx.container.ReadU32(ctx.chunk.offset, &w);
    if (w != 77) LoadGame_SetError("bad path word");
    return w == 77;
  });
  fixture::Form f;
  f.Chunk("PATH", {77});
  EXPECT_TRUE(Load(f.Finish())) << log_;
  fixture::Form bad;
  bad.Chunk("PATH", {78});
  EXPECT_FALSE(Load(bad.Finish()));
  EXPECT_NE(log_.find("bad path word"), std::string::npos) << log_;
  EXPECT_EQ(calls, 2);
  // Puts a plain list reader in place of the counting one, which would reject a later PATH chunk
  // whose first word is not 77.
  Chunk_RegisterReader("PATH", [](const ChunkContext& ctx) {
    std::vector<uint32_t> list;
    return Chunk_ReadList(ctx, &list);
  });
}

// Entries are matched by position: the container's code entry i must carry the name of table entry
// i. With "gml_code_X" entry 0 still agrees, so the message has to name entry 1.
TEST_F(ContainerReader, BindingCheckNamesTheFirstDifferingEntry) {
  static const NativeCodeEntry entries[] = {{"gml_code_a", nullptr, nullptr}, {"gml_code_b", nullptr, nullptr}};
  NativeCode_SetTable(NativeCodeTable{entries, 2, true});
  EXPECT_TRUE(Load(fixture::BuildGood().bytes)) << log_;
  // Clearing the log ties the message found below to the second load.
  log_.clear();
  LoadGame_Reset();
  EXPECT_FALSE(Load(fixture::BuildGood("gml_code_X").bytes));
  EXPECT_NE(log_.find("code entry 1 is \"gml_code_X\""), std::string::npos) << log_;
}

TEST_F(ContainerReader, CompiledNameTablesAreResolvedAfterTheLastChunk) {
  // The id -5 is neither a valid id nor the -1 given to an unknown function, so a record the
  // loader skipped stands out. The null name ends each table.
  CompiledNameRecord vars[] = {{"score", -5}, {"lives_left", -5}, {nullptr, 0}};
  CompiledNameRecord fns[] = {{"test_builtin", -5}, {"no_such_builtin_here", -5}, {nullptr, 0}};
  // The loader writes the ids into these arrays, so they have to stay alive until Load returns.
  // The 3 comes back as the count of the global holder.
  LoadGame_SetCompiledNames(vars, fns, 3);
  Variable_GlobalHolder_Free();
  ASSERT_TRUE(Load(fixture::BuildGood().bytes)) << log_;
  int32_t fn;
  ASSERT_TRUE(Function_Find("test_builtin", &fn));
  EXPECT_EQ(vars[0].id, Code_Variable_Lookup("score"));
  EXPECT_EQ(vars[1].id, Code_Variable_Lookup("lives_left"));
  // "lives_left" occurs nowhere in the container, yet it gets an id in the user range, so compiled
  // names are registered and not just looked up.
  EXPECT_GE(vars[1].id, kUserVariableBase);
  EXPECT_EQ(fns[0].id, fn);
  // An unknown name in the compiled table yields -1 and the load goes on, unlike an unknown name
  // in a FUNC chunk, which fails it.
  EXPECT_EQ(fns[1].id, -1);
  EXPECT_EQ(Variable_GlobalHolder().count, 3);
  Variable_GlobalHolder_Free();
}

// ---- Hostile input -------------------------------------------------------------

// Offsets where a chunk begins or the container ends.
std::vector<size_t> ChunkBoundaries(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> at;
  // Starts behind the 8-byte FORM header and steps over each chunk's header and data: the first
  // chunk of BuildGood is at 8 and holds 200 bytes, so the second is at 216. Sizes are taken as
  // they are, so the input must be well formed.
  for (size_t pos = 8; pos + 8 <= bytes.size();) {
    at.push_back(pos);
    uint32_t size;
    std::memcpy(&size, &bytes[pos + 4], 4);
    pos += 8 + size;
  }
  at.push_back(bytes.size());
  return at;
}

TEST_F(ContainerReader, EveryTruncationFailsCleanly) {
  fixture::Good g = fixture::BuildGood();
  std::vector<size_t> boundaries = ChunkBoundaries(g.bytes);
  Error_State().dialog_enabled = false;
  for (size_t n = 0; n < g.bytes.size(); ++n) {
    // The size word still states the full length here, so even a cut exactly between two chunks
    // has to be refused.
    std::vector<uint8_t> cut(g.bytes.begin(), g.bytes.begin() + n);
    LoadGame_Reset();
    EXPECT_FALSE(Load(cut)) << "cut at " << n;
    // Below 8 bytes there is no complete size word to patch, and n - 8 would wrap around.
    if (n < 8) continue;
    // The same bytes with a size word that matches the cut: only a cut between
    // two chunks leaves a container that can load.
    uint32_t size = static_cast<uint32_t>(n - 8);
    std::memcpy(cut.data() + 4, &size, 4);
    LoadGame_Reset();
    // For a cut between chunks either result is accepted, since the remaining chunks may need a
    // lost one: CODE pushes string 1, which lives in the later STRG. Such a load just has to
    // return.
    bool between = std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
    if (!between) EXPECT_FALSE(Load(cut)) << "cut at " << n << " with a matching size";
    else Load(cut);
  }
}

TEST_F(ContainerReader, HostileFieldsFail) {
  // Every case starts with a HELP chunk holding the string "test_builtin" at s;
  // d is the offset of the next chunk's data.
  struct Case {
    const char* name;
    // Part of the expected LoadGame_LastError text. It proves that the intended check refused the
    // input and not some other one.
    const char* reason;
    // Appends the damaged chunks to f. Offsets in a container count from its first byte, so the
    // cases build theirs from d: in a CODE chunk with one entry, d + 8 is the entry, d + 16 its
    // first instruction and d + 20 that instruction's operand.
    void (*spoil)(fixture::Form& f, uint32_t s, uint32_t d);
  } cases[] = {
      {"list count past the chunk", "runs past its chunk", [](fixture::Form& f, uint32_t, uint32_t) { f.Chunk("SPRT", {1000}); }},
      {"list entry outside", "an entry of SPRT lies outside", [](fixture::Form& f, uint32_t, uint32_t) { f.Chunk("SPRT", {1, 0x7FFFFFF0}); }},
      {"STRG entry outside", "an entry of STRG lies outside", [](fixture::Form& f, uint32_t, uint32_t) { f.Chunk("STRG", {1, 0x100000}); }},
      {"STRG length past the end", "string 0 lies outside",
       [](fixture::Form& f, uint32_t, uint32_t d) { f.Chunk("STRG", {1, d + 8, 0xFFFFFFF0u}); }},
      {"CODE entry size outside", "code entry 0 lies outside",
       [](fixture::Form& f, uint32_t, uint32_t d) { f.Chunk("CODE", {1, d + 8, 0, 0x7FFFFFFF}); }},
      {"CODE entry not on a word", "code entry 0 does not start on a word",
       [](fixture::Form& f, uint32_t, uint32_t d) { f.Chunk("CODE", {1, d + 9, 0, 0, 0, 0}); }},
      {"CODE entry on a half word", "code entry 1 does not start on a word",
       [](fixture::Form& f, uint32_t, uint32_t d) { f.Chunk("CODE", {2, d + 12, d + 22, 0, 0, 0, 0, 0, 0}); }},
      {"CODE name outside", "the name of code entry 0",
       [](fixture::Form& f, uint32_t, uint32_t d) { f.Chunk("CODE", {1, d + 8, 0x10000, 0}); }},
      {"CODE operand past the entry", "an operand runs past",
       [](fixture::Form& f, uint32_t, uint32_t d) { f.Chunk("CODE", {1, d + 8, 0, 4, 0xC0000000u}); }},
      {"CODE string index past STRG", "names string 5 of 0",
       [](fixture::Form& f, uint32_t, uint32_t d) { f.Chunk("CODE", {1, d + 8, 0, 8, 0xC0060000u, 5}); }},
      {"CODE ragged", "not a whole number of words", [](fixture::Form& f, uint32_t, uint32_t d) { f.Chunk("CODE", {1, d + 8, 0, 6, 0, 0}); }},
      {"VARI occurrence outside code", "lies outside the code",
       [](fixture::Form& f, uint32_t s, uint32_t d) {
         f.Chunk("CODE", {1, d + 8, 0, 8, 0xC005FFFFu, 0});
         f.Chunk("VARI", {s, 1, 0x7FFF0000});
       }},
      {"VARI occurrence not on a word", "lies outside the code",
       [](fixture::Form& f, uint32_t s, uint32_t d) {
         // The entry's code covers d + 16 up to d + 32, so d + 18 lies within it and is wrong only
         // because it is not on a word.
         f.Chunk("CODE", {1, d + 8, 0, 16, 0xC005FFFFu, 0, 0, 0});
         f.Chunk("VARI", {s, 1, d + 18});
       }},
      {"VARI chain leaves code", "lies outside the code",
       [](fixture::Form& f, uint32_t s, uint32_t d) {
         // The link 0x100 leads 256 bytes on, while the code ends 8 bytes after the first
         // occurrence. The count must be 2, as the link of a last occurrence is not followed.
         f.Chunk("CODE", {1, d + 8, 0, 8, 0xC005FFFFu, 0x100});
         f.Chunk("VARI", {s, 2, d + 16});
       }},
      {"VARI count huge", "too many occurrences",
       [](fixture::Form& f, uint32_t s, uint32_t d) {
         f.Chunk("CODE", {1, d + 8, 0, 8, 0xC005FFFFu, 0});
         f.Chunk("VARI", {s, 0xFFFFFFFF, d + 16});
       }},
      {"VARI without code", "too many occurrences", [](fixture::Form& f, uint32_t s, uint32_t) { f.Chunk("VARI", {s, 1, 16}); }},
      {"VARI ragged", "12-byte records", [](fixture::Form& f, uint32_t, uint32_t) { f.Chunk("VARI", {0, 0, 0, 0}); }},
      {"VARI name outside", "a name of VARI lies outside", [](fixture::Form& f, uint32_t, uint32_t) { f.Chunk("VARI", {0x7FFFFFF0, 0, 0}); }},
      {"FUNC chain before the file", "lies outside the code",
       [](fixture::Form& f, uint32_t s, uint32_t d) {
         // The distance 0x80000000 leaves the code whether it is taken as signed or unsigned. Cut
         // to 29 bits like a variable's link it would become 0 and stay inside, so the whole word
         // has to count.
         f.Chunk("CODE", {1, d + 8, 0, 8, 0xDA020000u, 0x80000000u});
         f.Chunk("FUNC", {s, 2, d + 16});
       }},
      {"GEN8 too short", "ends before word 3", [](fixture::Form& f, uint32_t, uint32_t) { f.Chunk("GEN8", {0x0D00, 0, 0}); }},
      {"GEN8 string outside", "string 1 of the general chunk",
       [](fixture::Form& f, uint32_t, uint32_t) {
         std::vector<uint32_t> w(32, 0);
         // Word 1 is the sole bad field: 32 words just reach the room count at word 31, which is 0
         // and so valid.
         w[0] = 0x0D00, w[1] = 0x7FFFFFF0;
         f.Chunk("GEN8", w);
       }},
      {"GEN8 room order count huge", "room order runs past",
       [](fixture::Form& f, uint32_t, uint32_t) {
         std::vector<uint32_t> w(32, 0);
         // Four bytes times 0x40000000 is 2^32, which wraps to 0 in 32 bits, so a bounds check
         // done in that width would let this count through.
         w[0] = 0x0D00, w[31] = 0x40000000;
         f.Chunk("GEN8", w);
       }},
      {"TPAG item outside", "texture-page item 0 lies outside", [](fixture::Form& f, uint32_t, uint32_t d) { f.Chunk("TPAG", {1, d + 8, 0}); }},
      {"TXTR entry outside", "an entry of TXTR lies outside", [](fixture::Form& f, uint32_t, uint32_t d) { f.Chunk("TXTR", {1, d + 8}); }},
      {"TXTR image outside", "texture page 0 lies outside",
       [](fixture::Form& f, uint32_t, uint32_t d) { f.Chunk("TXTR", {1, d + 8, 0, 0x7FFFFFFF}); }},
      {"OPTN too short", "too short", [](fixture::Form& f, uint32_t, uint32_t) { f.Chunk("OPTN", {0}); }},
  };
  Error_State().dialog_enabled = false;
  for (const Case& c : cases) {
    fixture::Form f;
    f.Begin("HELP");
    uint32_t s = f.String("test_builtin");
    f.End();
    // The next chunk's tag and size take 8 bytes, so its data starts at Pos() + 8. With this HELP
    // chunk s is 20, Pos() is 36 and d is 44.
    c.spoil(f, s, f.Pos() + 8);
    LoadGame_Reset();
    log_.clear();
    EXPECT_FALSE(Load(f.Finish())) << c.name << "\n" << log_;
    EXPECT_NE(LoadGame_LastError().find(c.reason), std::string::npos) << c.name << ": " << LoadGame_LastError();
  }
}

TEST_F(ContainerReader, BrokenOuterFormatFails) {
  fixture::Form f;
  f.Chunk("HELP", {1});
  // 20 bytes: the FORM header with size 12, the HELP header at 8 with its size word at 12, and one
  // data word at 16. The cases overwrite the words at 0, 4 and 12.
  std::vector<uint8_t> good = f.Finish();
  struct Case {
    const char* name;
    size_t at;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"FORM size too large", 4, {100, 0, 0, 0}},
      {"FORM size too small", 4, {4, 0, 0, 0}},
      {"FORM size huge", 4, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"not FORM", 0, {'M', 'R', 'O', 'F'}},
      {"chunk size past the end", 12, {0xE7, 3, 0, 0}},
      {"chunk size wraps", 12, {0xFC, 0xFF, 0xFF, 0xFF}},
  };
  // In the wrapping case the data starts at 16 and 16 + 0xFFFFFFFC is 12 in 32 bits, which looks
  // like an end inside the container unless the sum is done wider.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + c.at);
    LoadGame_Reset();
    log_.clear();
    EXPECT_FALSE(Load(bytes)) << c.name << "\n" << log_;
    EXPECT_NE(log_.find("Bad container: "), std::string::npos) << c.name << "\n" << log_;
  }
  // A header that cannot hold a chunk header after it.
  std::vector<uint8_t> ragged = good;
  ragged.push_back('X');
  // The size is corrected to 21 - 8 = 13, so the outer length agrees and the single leftover byte
  // is the reason to fail.
  uint32_t size = static_cast<uint32_t>(ragged.size() - 8);
  std::memcpy(ragged.data() + 4, &size, 4);
  LoadGame_Reset();
  EXPECT_FALSE(Load(ragged));
}

}  // namespace
