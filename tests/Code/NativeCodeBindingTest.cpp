/*
 * Installs a small table of compiled entries, then checks access by index and the comparison of a
 * container's code names with that table. The table is process-wide, so the fixture sets it before
 * each test and clears it afterwards. The last test runs outside the fixture to cover the state
 * with no table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/NativeCode.h"

namespace {

void Event(Instance*, Instance*) {}
// Neither body is called here; the tests look at names, positions and entry addresses.
GameValue* Script(Instance*, Instance*, GameValue* result, int32_t, GameValue**) {
  return result;
}

// An entry fills one of its two function slots: scripts use the last, events the middle one. The
// order matters, because names are compared by position.
const NativeCodeEntry kEntries[] = {
    {"tdl_Script_scrMove", nullptr, Script},
    {"tdl_Object_objPlayer_Step_0", Event, nullptr},
    {"tdl_RoomCC_rmStart_0_Create", Event, nullptr},
};

class NativeCodeBinding : public ::testing::Test {
 protected:
  void SetUp() override { NativeCode_SetTable({kEntries, 3, true}); }
  void TearDown() override { NativeCode_SetTable({}); }
};

TEST_F(NativeCodeBinding, TableLookup) {
  EXPECT_TRUE(NativeCode_IsCompiled());
  // The address is compared, so the lookup must hand out the installed array's own element and not
  // a copy.
  EXPECT_EQ(NativeCode_Entry(1), &kEntries[1]);
  EXPECT_EQ(NativeCode_Entry(-1), nullptr);
  EXPECT_EQ(NativeCode_Entry(3), nullptr);
}

TEST_F(NativeCodeBinding, ChecksNamesPositionByPosition) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    bool ok;
    const char* error;
  } cases[] = {
      {"matching",
       {"tdl_Script_scrMove", "tdl_Object_objPlayer_Step_0", "tdl_RoomCC_rmStart_0_Create"},
       true,
       ""},
      {"second differs",
       {"tdl_Script_scrMove", "tdl_Object_objPlayer_Step_1", "tdl_RoomCC_rmStart_0_Create"},
       false,
       "code entry 1 is \"tdl_Object_objPlayer_Step_1\" but the compiled code has "
       "\"tdl_Object_objPlayer_Step_0\""},
      {"swapped",
       {"tdl_Object_objPlayer_Step_0", "tdl_Script_scrMove", "tdl_RoomCC_rmStart_0_Create"},
       false,
       "code entry 0 is \"tdl_Object_objPlayer_Step_0\" but the compiled code has "
       "\"tdl_Script_scrMove\""},
      {"container shorter",
       {"tdl_Script_scrMove", "tdl_Object_objPlayer_Step_0"},
       false,
       "the container has 2 code entries but the compiled code has 3; first without a code "
       "entry: \"tdl_RoomCC_rmStart_0_Create\" at 2"},
      {"container longer",
       {"tdl_Script_scrMove", "tdl_Object_objPlayer_Step_0", "tdl_RoomCC_rmStart_0_Create",
        "tdl_Script_extra"},
       false,
       "the container has 4 code entries but the compiled code has 3; first without compiled "
       "code: code entry 3 \"tdl_Script_extra\""},
  };
  for (const Case& k : cases) {
    // The old text must be gone afterwards: a match leaves the error empty, and a mismatch
    // replaces it. In the swapped case positions 0 and 1 both differ, and the first is reported.
    std::string error = "stale";
    EXPECT_EQ(NativeCode_CheckBinding(k.names, &error), k.ok) << k.what;
    EXPECT_EQ(error, k.error) << k.what;
  }
}

// Two empty sides match, but a single name without a table fails and is quoted in the error.
TEST(NativeCodeBindingEmpty, NoTableMatchesOnlyNoEntries) {
  NativeCode_SetTable({});
  std::string error;
  EXPECT_FALSE(NativeCode_IsCompiled());
  EXPECT_TRUE(NativeCode_CheckBinding({}, &error));
  EXPECT_FALSE(NativeCode_CheckBinding({"tdl_Script_a"}, &error));
  EXPECT_NE(error.find("\"tdl_Script_a\""), std::string::npos) << error;
}

}  // namespace
