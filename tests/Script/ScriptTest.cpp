/*
 * Runs scripts by slot number through small native functions and checks what those functions see
 * in the sixteen argument cells, what comes back, and that the caller's cells and count are
 * restored. The first group fills the script table by hand over a tiny native code table; its
 * look-up tests also follow names as slots are replaced or cleared. The second group builds an
 * SCPT chunk byte by byte, spoils chosen words and checks how loading answers. Script table,
 * native code table, argument cells and console capture are process-wide, so each fixture's
 * tear-down clears what its tests set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/Code.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Container.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Runner/CommandLine.h"
#include "Script/Script.h"

namespace {

// --- Demonstration scripts ----------------------------------------------------------

std::vector<std::string> g_seen;  // what the script saw in the 16 cells

// A text is put in quotes so that it can't compare equal to a number with the same digits.
std::string Describe(const GameValue& v) {
  return v.IsString() ? std::string("\"") + v.Text() + "\"" : std::to_string(v.Real());
}

// Reads all sixteen cells whatever argc says, so stale values past the count show up in g_seen.
// The count itself goes back as the result, which lets a test check both from one call.
GameValue* Script_scrLook(Instance*, Instance*, GameValue* result, int32_t argc,
                          GameValue** args) {
  g_seen.clear();
  for (int i = 0; i < kCodeArgumentCount; ++i) g_seen.push_back(Describe(*args[i]));
  Value_SetReal(result, argc);
  return result;
}

// Calls scrLook with its own first argument forwarded and one more.
GameValue* Script_scrForward(Instance* self, Instance* other, GameValue* result, int32_t,
                             GameValue** args) {
  // The nested call gets its own record: a copy of the first argument and a new text, both
  // released here after the call. Slot 0 is scrLook in the fixture's table.
  GameValue call[2] = {};
  Value_Copy(&call[0], args[0]);
  call[1] = Value_String("inner");
  Script_Execute(0, self, other, 2, result, call);
  Value_Free(&call[0]);
  Value_Free(&call[1]);
  return result;
}

// Leaves a text in cell g_pokeCell of its frame, as an assignment to argumentN does.
int g_pokeCell = 0;
GameValue* Script_scrPoke(Instance*, Instance*, GameValue* result, int32_t, GameValue** args) {
  Value_SetString(args[g_pokeCell], "left in the cell");
  return result;
}

// The position in this table is the code index a script carries. Entry 2 has no function on
// purpose: it stands for code that is listed but can't be called.
const NativeCodeEntry kTable[] = {
    {"tdl_Script_scrLook", nullptr, Script_scrLook},
    {"tdl_Script_scrForward", nullptr, Script_scrForward},
    {"tdl_Object_objA_Step_0", nullptr, nullptr},
    {"tdl_Script_scrPoke", nullptr, Script_scrPoke},
};

// The index is the place in kTable, not the slot the script is put in: scrPoke goes to slot 2 with
// code index 3.
CScript* MakeScript(const char* name, int32_t index) {
  auto* s = new CScript;
  s->name = name;
  s->index = index;
  return s;
}

class ScriptCall : public ::testing::Test {
 protected:
  void SetUp() override {
    Error_Reset();
    Console_SetEcho(false);
    Console_SetCapture(&log);
    Error_State().dialog_enabled = false;
    // The native table has to be in place before Script_Prepare, which checks each script's code
    // index against it and fails for one outside.
    NativeCode_SetTable({kTable, 4, true});
    Script_Clear();
    Script_SetForTest(0, MakeScript("scrLook", 0));
    Script_SetForTest(1, MakeScript("scrForward", 1));
    ASSERT_TRUE(Script_Prepare());
    // The caller's own argument cells.
    GameValue* cells = Code_Arguments();
    // Each cell gets its own value, 100 to 115, with a text over cell 3, so a cell that is lost,
    // shifted or zeroed by a call can be told apart. ExpectCallerCellsBack relies on exactly these
    // values and the count of 4.
    for (int i = 0; i < kCodeArgumentCount; ++i) Value_SetReal(&cells[i], 100 + i);
    Value_SetString(&cells[3], "caller");
    Code_ArgumentCount() = 4;
  }
  void TearDown() override {
    Script_Free();
    Code_FreeArguments();
    Code_ArgumentCount() = 0;
    NativeCode_SetTable({});
    // The capture points at this fixture's log, so it must be taken off before the fixture is
    // destroyed.
    Console_SetCapture(nullptr);
    Error_Reset();
  }
  void ExpectCallerCellsBack() {
    const GameValue* cells = Code_Arguments();
    for (int i = 0; i < kCodeArgumentCount; ++i) {
      if (i == 3)
        EXPECT_STREQ(cells[i].Text(), "caller");
      else
        EXPECT_EQ(cells[i].Real(), 100 + i) << "cell " << i;
    }
    EXPECT_EQ(Code_ArgumentCount(), 4);
  }
  std::string log;
};

TEST_F(ScriptCall, TwoArgumentsLeaveTheOtherFourteenCellsZero) {
  GameValue args[2] = {Value_Real(7), Value_String("two")};
  GameValue result{};
  ASSERT_TRUE(Script_Execute(0, nullptr, nullptr, 2, &result, args));
  EXPECT_EQ(result.Real(), 2);
  std::vector<std::string> expected = {Describe(Value_Real(7)), "\"two\""};
  // Cells 2 to 15 held 102, "caller", 104 and so on in the caller's frame; the script must see 0
  // there, not those leftovers.
  for (int i = 2; i < kCodeArgumentCount; ++i) expected.push_back(Describe(Value_Real(0)));
  EXPECT_EQ(g_seen, expected);
  ExpectCallerCellsBack();
  Value_Free(&args[1]);
}

TEST_F(ScriptCall, NestedCallsRestoreEachLevel) {
  GameValue args[1] = {Value_String("outer")};
  GameValue result{};
  ASSERT_TRUE(Script_Execute(1, nullptr, nullptr, 1, &result, args));
  // Only scrLook records, so g_seen shows the inner call: the forwarded "outer", then "inner",
  // then zeros. The outer call had one argument, the inner two.
  EXPECT_EQ(g_seen[0], "\"outer\"");
  EXPECT_EQ(g_seen[1], "\"inner\"");
  EXPECT_EQ(g_seen[2], Describe(Value_Real(0)));
  ExpectCallerCellsBack();
  Value_Free(&args[0]);
}

// The argument record is the current cell array itself, so the call must take its values before
// those cells are replaced or cleared. With a count of 4, cell 3 still reads "caller", while cell
// 4 reads 0 although the caller holds 104 there.
TEST_F(ScriptCall, ArgumentsMayBeTheCellsThemselves) {
  GameValue result{};
  ASSERT_TRUE(Script_Execute(0, nullptr, nullptr, 4, &result, Code_Arguments()));
  EXPECT_EQ(g_seen[0], Describe(Value_Real(100)));
  EXPECT_EQ(g_seen[3], "\"caller\"");
  EXPECT_EQ(g_seen[4], Describe(Value_Real(0)));
  ExpectCallerCellsBack();
}

// A call's frame of cells stands in for the outermost ones; the process reset
// puts those back whatever frame was current.
TEST_F(ScriptCall, FreeingTheCellsPutsBackTheOutermostOnes) {
  GameValue* outermost = Code_Arguments();
  GameValue frame[kCodeArgumentCount] = {};
  // The swap returns the frame that was current, here the outermost cells, so a caller can put it
  // back later.
  EXPECT_EQ(Code_SwapArguments({frame, 0}).cells, outermost);
  EXPECT_EQ(Code_Arguments(), frame);
  Code_FreeArguments();
  EXPECT_EQ(Code_Arguments(), outermost);
  EXPECT_EQ(outermost[3].Kind(), static_cast<uint32_t>(VALUE_REAL));  // "caller" released
}

TEST_F(ScriptCall, MoreThanSixteenArgumentsAreCutToSixteen) {
  // Guard cells on both sides of the argument record.
  std::vector<GameValue> args(20);
  // The values are 1 to 20, so cell 15 must hold 16, and 17 to 20 are dropped.
  for (int i = 0; i < 20; ++i) args[i] = Value_Real(i + 1);
  GameValue result{};
  ASSERT_TRUE(Script_Execute(0, nullptr, nullptr, 20, &result, args.data()));
  EXPECT_EQ(result.Real(), 16);  // the script is told 16
  ASSERT_EQ(g_seen.size(), 16u);
  EXPECT_EQ(g_seen[15], Describe(Value_Real(16)));
  ExpectCallerCellsBack();
}

// A text a call leaves in any of its cells, inside the count or past it, goes
// with the call's frame.
TEST_F(ScriptCall, TextsLeftInTheCellsAreReleased) {
  Script_SetForTest(2, MakeScript("scrPoke", 3));
  ASSERT_TRUE(Script_Prepare()) << log;
  GameValue args[1] = {Value_Real(1)};
  // The count is 1, so cell 0 lies inside it and cells 1, 8 and 15 lie past it; a release that
  // stopped at the count would miss the last three.
  for (int cell : {0, 1, 8, kCodeArgumentCount - 1}) {
    g_pokeCell = cell;
    // Taken just before the call, so a text left unreleased in the frame shows as one more live
    // block afterwards.
    const int64_t blocks = MemoryManager::LiveBlocks();
    GameValue result{};
    EXPECT_TRUE(Script_Execute(2, nullptr, nullptr, 1, &result, args)) << "cell " << cell;
    EXPECT_EQ(MemoryManager::LiveBlocks(), blocks) << "cell " << cell;
    ExpectCallerCellsBack();
  }
}

// Slot 2 was skipped over, slot 3 is set to null, and -1 and 99 lie outside the table. All four
// fail alike, and the result keeps its earlier -5.
TEST_F(ScriptCall, EmptySlotAndOutsideTheTableFailAndTouchNothing) {
  Script_SetForTest(3, nullptr);
  GameValue args[1] = {Value_Real(1)};
  GameValue result = Value_Real(-5);
  for (int32_t index : {2, 3, -1, 99}) {
    EXPECT_FALSE(Script_Execute(index, nullptr, nullptr, 1, &result, args)) << index;
    EXPECT_EQ(result.Real(), -5) << index;
    ExpectCallerCellsBack();
  }
}

// Unlike an empty slot, a text script that fails does overwrite the result, with the text "ERROR",
// which the caller then has to free. The rfind from position 0 tests that the message starts with
// the script's name.
TEST_F(ScriptCall, ATextScriptThatFailsNamesTheScript) {
  auto* s = new CScript;
  s->name = "scrBroken";
  s->code = new CCode("x = ", false);  // never compiled
  Script_SetForTest(4, s);
  GameValue result{};
  EXPECT_FALSE(Script_Execute(4, nullptr, nullptr, 0, &result, nullptr));
  EXPECT_STREQ(result.Text(), "ERROR");
  EXPECT_EQ(std::string(Code_LastErrorText()).rfind("In script scrBroken:\nError in code", 0), 0u)
      << Code_LastErrorText();
  ExpectCallerCellsBack();
  Value_Free(&result);
}

TEST_F(ScriptCall, PrepareFailsForAScriptOutsideTheCompiledCode) {
  // The table has four entries, so the valid code indices are 0 to 3 and 4 is the first one
  // outside.
  Script_SetForTest(2, MakeScript("scrMissing", 4));  // past the table's four pairs
  EXPECT_FALSE(Script_Prepare());
  EXPECT_NE(log.find("COMPILATION ERROR in Script: scrMissing\nNo compiled code at code index 4."),
            std::string::npos)
      << log;
}

// A script whose function is not written yet leaves the game startable; calling
// it fails without touching the argument cells.
TEST_F(ScriptCall, ScriptNotWrittenYetPreparesAndItsCallFails) {
  Script_SetForTest(2, MakeScript("scrLater", 2));  // a slot with no function
  EXPECT_TRUE(Script_Prepare()) << log;
  EXPECT_EQ(Script_Data(2)->native, nullptr);
  GameValue result = Value_Real(-5);
  EXPECT_FALSE(Script_Execute(2, nullptr, nullptr, 0, &result, nullptr));
  EXPECT_EQ(result.Real(), -5);
  ExpectCallerCellsBack();
}

TEST_F(ScriptCall, FindNamesAndLookupHook) {
  // Slot 3 repeats a name from slot 0 and slot 4 stays empty, so the search must return the lowest
  // match and step over gaps. Case counts, and an empty name matches nothing.
  Script_SetForTest(3, MakeScript("scrLook", 0));
  Script_SetForTest(5, MakeScript("scrLast", 0));
  EXPECT_EQ(Script_Find("scrLook"), 0);  // the first of two
  EXPECT_EQ(Script_Find("scrLast"), 5);  // past an empty slot
  EXPECT_EQ(Script_Find("scrlook"), -1);
  EXPECT_EQ(Script_Find(""), -1);
  EXPECT_EQ(Script_GetName(4), std::string("<undefined>"));
  EXPECT_EQ(Script_GetName(1), std::string("scrForward"));
  EXPECT_TRUE(Script_Exists(5));
  EXPECT_FALSE(Script_Exists(4));
  EXPECT_EQ(Script_Data(6), nullptr);
  Script_InstallLookup();
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("scrForward", &id));
  EXPECT_EQ(id, kScriptIdBase + 1);
  // The look-up is process-wide and would otherwise stay installed for later tests.
  Function_SetScriptLookup(nullptr);
}

// A look-up after the table changed sees the change: a slot replaced, a new
// slot past the end, the table cleared.
TEST_F(ScriptCall, FindFollowsTheTableAsItChanges) {
  // Look-ups alternate with changes so that an answer remembered from the earlier table would be
  // caught. scrLook moves from slot 0 to 3 once slot 0 is replaced, and scrLate from 9 to 1 when a
  // lower slot takes the same name.
  Script_SetForTest(3, MakeScript("scrLook", 0));
  EXPECT_EQ(Script_Find("scrLook"), 0);
  Script_SetForTest(0, MakeScript("scrOther", 0));
  EXPECT_EQ(Script_Find("scrOther"), 0);
  EXPECT_EQ(Script_Find("scrLook"), 3);  // the first of two is gone
  Script_SetForTest(9, MakeScript("scrLate", 0));
  EXPECT_EQ(Script_Find("scrLate"), 9);
  Script_SetForTest(1, MakeScript("scrLate", 0));
  EXPECT_EQ(Script_Find("scrLate"), 1);
  Script_Clear();
  EXPECT_EQ(Script_Find("scrOther"), -1);
  EXPECT_EQ(Script_Find("scrLate"), -1);
}

// --- The SCPT chunk ------------------------------------------------------------------

// A tiny container: "FORM", size, then an SCPT chunk and strings.
class Bytes {
 public:
  uint32_t Here() const { return static_cast<uint32_t>(data.size()); }
  // Least significant byte first, as are Put and Get.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Overwrites four bytes already written; it doesn't grow the data.
  void Put(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint32_t Get(uint32_t at) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{data[at + i]} << (8 * i);
    return v;
  }
  // A string; returns the offset of its text.
  uint32_t String(const char* s) {
    // The length goes before the text, so it can be found at the returned offset minus 4. "scrA"
    // takes 12 bytes: 4 for the length, 4 letters, a zero and 3 of padding.
    U32(static_cast<uint32_t>(std::strlen(s)));
    const uint32_t at = Here();
    for (const char* p = s; *p; ++p) data.push_back(static_cast<uint8_t>(*p));
    data.push_back(0);
    while (data.size() % 4) data.push_back(0);
    return at;
  }
  std::vector<uint8_t> data;
};

// SCPT with three slots: scrA (index 5), empty, scrB (text "return 1" or index 9).
struct ScptFixture {
  Bytes b;
  ChunkView chunk;
  uint32_t record_a = 0, record_b = 0, text_b = 0;
  ScptFixture() {
    b.data = {'F', 'O', 'R', 'M'};
    b.U32(0);
    b.data.insert(b.data.end(), {'S', 'C', 'P', 'T'});
    b.U32(0);
    chunk.offset = b.Here();
    b.U32(3);
    const uint32_t list = b.Here();
    // The three list entries start as 0 because the records come later. Entries 0 and 2 are
    // patched at the end; entry 1 keeps its 0, which means an empty slot.
    b.U32(0);
    b.U32(0);
    b.U32(0);
    const uint32_t name_a = b.String("scrA");
    const uint32_t name_b = b.String("scrB");
    text_b = b.String("return 1");
    record_a = b.Here();
    b.U32(name_a);
    b.U32(5);
    record_b = b.Here();
    b.U32(name_b);
    b.U32(text_b);
    b.Put(list, record_a);
    b.Put(list + 8, record_b);
  }
  ContainerView View() const { return ContainerView(b.data.data(), b.data.size()); }
};

// Set-up installs no native table. Whether a test installs one decides how a record's second word
// is read: as a code index with it, as a text offset without it.
class ScriptLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    Error_Reset();
    Console_SetEcho(false);
    Console_SetCapture(&log);
  }
  void TearDown() override {
    Script_Free();
    NativeCode_SetTable({});
    Console_SetCapture(nullptr);
    Error_Reset();
  }
  std::string log;
};

TEST_F(ScriptLoad, CompiledGameRecordsCarryCodeIndices) {
  NativeCode_SetTable({kTable, 3, true});
  ScptFixture f;
  std::string error;
  ASSERT_TRUE(Script_Load(f.View(), f.chunk, &error)) << error;
  EXPECT_EQ(Script_Count(), 3);
  EXPECT_STREQ(Script_GetName(0), "scrA");
  EXPECT_FALSE(Script_Exists(1));
  EXPECT_STREQ(Script_GetName(1), "<undefined>");
  // Index 5 lies past the three entries, yet loading accepts it; the range is checked by
  // Script_Prepare.
  EXPECT_EQ(Script_Data(0)->index, 5);
  EXPECT_EQ(Script_Data(0)->GetText(), "");
}

TEST_F(ScriptLoad, TextContainerRecordsCarryTheirSource) {
  ScptFixture f;
  // Turns scrA's code index into a text offset, so both records share one source text.
  f.b.Put(f.record_a + 4, f.text_b);
  std::string error;
  ASSERT_TRUE(Script_Load(f.View(), f.chunk, &error)) << error;
  EXPECT_EQ(Script_Data(0)->GetText(), "return 1");
  EXPECT_EQ(Script_Data(2)->GetText(), "return 1");
  EXPECT_EQ(Script_Data(2)->index, -1);
  EXPECT_EQ(Script_Find("scrB"), 2);
  // The text script compiles through the compiler; there is none yet: a clear failure.
  EXPECT_FALSE(Script_Prepare());
  EXPECT_NE(log.find("COMPILATION ERROR in Script: scrA\n"), std::string::npos) << log;
}

TEST_F(ScriptLoad, HostileBytesFailWithoutReadingOutside) {
  // The chunk's first word is the count and the next is list entry 0, hence the offset + 4. A
  // count of 0x40000000 times four bytes is 2^32, which wraps to 0 in 32 bits.
  struct Case {
    const char* what;
    void (*spoil)(ScptFixture& f);
  } cases[] = {
      {"huge count", [](ScptFixture& f) { f.b.Put(f.chunk.offset, 0x40000000u); }},
      {"record outside", [](ScptFixture& f) { f.b.Put(f.chunk.offset + 4, 0xFFFFFFF0u); }},
      {"record cut at the end",
       [](ScptFixture& f) {
         // A record is two words; only one is left from here to the end of the data.
         f.b.Put(f.chunk.offset + 4, static_cast<uint32_t>(f.b.data.size() - 4));
       }},
      {"name outside", [](ScptFixture& f) { f.b.Put(f.record_a, 0x7FFFFFFFu); }},
      {"name length past the end", [](ScptFixture& f) { f.b.Put(f.b.Get(f.record_a) - 4, 9999); }},
      {"text outside", [](ScptFixture& f) { f.b.Put(f.record_b + 4, 3); }},
      {"list start outside", [](ScptFixture& f) { f.chunk.offset = 0xFFFFFFFCu; }},
  };
  for (const Case& k : cases) {
    ScptFixture f;
    k.spoil(f);
    std::string error;
    EXPECT_FALSE(Script_Load(f.View(), f.chunk, &error)) << k.what;
    EXPECT_FALSE(error.empty()) << k.what;
    // A failed load must leave no partly filled table behind.
    EXPECT_EQ(Script_Count(), 0) << k.what;
  }
}

// The game's own data read by a runner without its compiled code: the records
// hold code indices, and the failure says what is missing rather than "damaged".
TEST_F(ScriptLoad, CodeIndicesWithoutTheCompiledCodeAskForIt) {
  // scrA's second word is 5, a code index that can't be read as a text. Its name is still
  // readable, so the message can give it; with the name spoiled too, only the record number is
  // left.
  ScptFixture f;
  std::string error;
  EXPECT_FALSE(Script_Load(f.View(), f.chunk, &error));
  EXPECT_NE(error.find("scrA"), std::string::npos) << error;
  EXPECT_NE(error.find("needs the game's compiled code"), std::string::npos) << error;
  EXPECT_EQ(error.find("damaged"), std::string::npos) << error;

  ScptFixture broken;
  broken.b.Put(broken.record_a, 0x7FFFFFFFu);  // no name either: simply damaged
  EXPECT_FALSE(Script_Load(broken.View(), broken.chunk, &error));
  EXPECT_NE(error.find("script record 0 is damaged"), std::string::npos) << error;
}

TEST_F(ScriptLoad, EmptyChunkGivesAnEmptyTable) {
  ScptFixture f;
  f.b.Put(f.chunk.offset, 0);
  std::string error;
  EXPECT_TRUE(Script_Load(f.View(), f.chunk, &error));
  EXPECT_EQ(Script_Count(), 0);
  EXPECT_TRUE(Script_Prepare());
}

}  // namespace
