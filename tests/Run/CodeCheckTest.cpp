// The check that the compiled code table and the container come from the same
// list: the names the loaded records expect, and a table that does not match
// failing the preparation with the entry it differs at.
#include <algorithm>
#include <vector>

#include "FrameLoopWorld.h"
#include "Runner/CodeCheck.h"

namespace {

using frameworld::FrameLoopWorld;
using frameworld::kHandlers;
using frameworld::kNames;

TEST_F(FrameLoopWorld, ExpectedNamesFollowTheRecordsThatUseEachEntry) {
  Load();
  // Expects one name per handler in index order, so position i in the result is also the entry's
  // index.
  const std::vector<ExpectedCodeName> expected = CodeCheck_ExpectedNames();
  ASSERT_EQ(expected.size(), static_cast<size_t>(kHandlers));
  for (int i = 0; i < kHandlers; ++i) {
    SCOPED_TRACE(kNames[i]);
    EXPECT_EQ(expected[i].index, i);
    EXPECT_EQ(expected[i].name, kNames[i]);
  }
}

TEST_F(FrameLoopWorld, TableThatDiffersFromTheContainerFailsThePreparation) {
  // A negative swap_a means no exchange. With kHandlers - 1 entries the last index, 12, is absent
  // from the table.
  struct Case {
    const char* name;
    int swap_a, swap_b;  // entries exchanged (-1: none)
    int count;           // entries the table holds
    const char* message;
  } cases[] = {
      {"two events exchanged", 1, 2, kHandlers,
       "code entry 1 is \"tdl_Object_objA_Step_1\" in the game data but \"tdl_Object_objA_Step_0\""},
      {"room code and an event exchanged", 11, 12, kHandlers,
       "code entry 11 is \"tdl_Object_objP_Other_5\" in the game data but \"tdl_RoomCC_roomA_12_Create\""},
      {"table one entry short", -1, -1, kHandlers - 1,
       "code entry 12 is \"tdl_RoomCC_roomA_12_Create\" in the game data but missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Edits a copy, because the shared table is needed intact for the later cases. The table set
    // below points into this vector, so the shared one has to be put back before the vector goes
    // out of scope.
    std::vector<NativeCodeEntry> entries(frameworld::Table().entries, frameworld::Table().entries + kHandlers);
    // Exchanges the names alone, so the table still has the right length and just its labels
    // disagree with the records.
    if (c.swap_a >= 0) std::swap(entries[c.swap_a].name, entries[c.swap_b].name);
    NativeCodeTable table;
    table.entries = entries.data();
    table.count = c.count;
    table.compiled = true;
    NativeCode_SetTable(table);
    log_.clear();
    std::string error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(container::Container_WriteFromText(frameworld::kGame, ".", bytes, error)) << error;
    LoadGame_Data().block = bytes;
    ASSERT_TRUE(LoadGameData_Prepass()) << log_;
    ASSERT_TRUE(LoadGameData()) << log_;
    Variable_Global_Init();
    // Both loading steps above succeed; the comparison takes place during the preparation, once
    // the records that supply the expected names are loaded.
    EXPECT_FALSE(PrepareGame());
    EXPECT_NE(log_.find(c.message), std::string::npos) << log_;
    // Unloads the game by hand, since the next case loads it again inside the same test and the
    // fixture's own cleanup runs once, after the last case.
    ProcessMessages();
    Room_FreeAll();
    Instance_DestroyAll();
    ObjectLists_Free();
    Object_FreeAll();
    Function_Free();
    LoadGame_Reset();
    NativeCode_SetTable(frameworld::Table());
  }
}

}  // namespace
