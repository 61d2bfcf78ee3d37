/*
 * Checks the table that maps a transition kind to a function id and a name, together with the step
 * count used for transitions. Entries are written directly or through a script name lookup, and
 * reads outside the table answer -1 or null. The table and the lookup are global state, so the
 * fixture resets the table before and after each test and removes the lookup at the end. Built-in
 * kinds are judged by number alone, whatever the table holds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base/Console.h"
#include "Core/Function.h"
#include "Room/Transition.h"

namespace {

class Transitions : public ::testing::Test {
 protected:
  void SetUp() override { Transition_Reset(); }
  void TearDown() override {
    Transition_Reset();
    Function_SetScriptLookup(nullptr);
  }
};

TEST_F(Transitions, StepsAreAtLeastOne) {
  struct Case {
    int32_t set, expected;
  } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {INT32_MIN, 1}};
  for (const Case& c : cases) {
    Transition_SetSteps(c.set);
    EXPECT_EQ(Transition_GetSteps(), c.expected) << c.set;
  }
}

TEST_F(Transitions, DefineGrowsTheTable) {
  EXPECT_EQ(Transition_Capacity(), 0);
  Transition_Define(5, "trans_fade", 100003);
  // The table grows to the kind plus 1000: defining 5 gives 1005 entries, so 1004 still fits and
  // 1005 forces a growth to 2005. Unused entries must read as -1 and null.
  ASSERT_EQ(Transition_Capacity(), 1005);
  for (int32_t k = 0; k < 1005; ++k) {
    if (k == 5) continue;
    ASSERT_EQ(Transition_FunctionId(k), -1) << k;
    ASSERT_EQ(Transition_Name(k), nullptr) << k;
  }
  EXPECT_EQ(Transition_FunctionId(5), 100003);
  EXPECT_STREQ(Transition_Name(5), "trans_fade");

  Transition_Define(1004, "last", 1);  // fits: no growth
  EXPECT_EQ(Transition_Capacity(), 1005);
  Transition_Define(1005, "grow", 2);
  EXPECT_EQ(Transition_Capacity(), 2005);
  EXPECT_STREQ(Transition_Name(5), "trans_fade") << "kept across growth";
  EXPECT_EQ(Transition_FunctionId(1500), -1);

  // Redefining a kind replaces both parts, so a null name clears the old one.
  Transition_Define(5, nullptr, 7);
  EXPECT_EQ(Transition_FunctionId(5), 7);
  EXPECT_EQ(Transition_Name(5), nullptr);
}

TEST_F(Transitions, KindsOutsideTheRangeChangeNothing) {
  // Accepted kinds run from 1 to 999999. The values here include both neighbours of that range and
  // the ends of the integer type, and none may allocate the table.
  for (int32_t kind : {0, -1, 1000000, INT32_MAX, INT32_MIN}) {
    Transition_Define(kind, "x", 1);
    EXPECT_EQ(Transition_Capacity(), 0) << kind;
  }
  Transition_Define(999999, "top", 1);
  EXPECT_EQ(Transition_Capacity(), 999999 + 1000);
  EXPECT_STREQ(Transition_Name(999999), "top");
  EXPECT_EQ(Transition_Name(-1), nullptr);
  EXPECT_EQ(Transition_FunctionId(5000000), -1);
}

TEST_F(Transitions, ExistsOnlyForBuiltinKinds) {
  std::string log;
  Console_SetCapture(&log);
  // Kind 30 is defined here and still reported as missing below, because existence covers the
  // built-in kinds 1 to 21 and not the table.
  Transition_Define(30, "mine", 100000);
  struct Case {
    int32_t kind;
    bool exists;
  } cases[] = {{1, true}, {21, true}, {22, false}, {0, false}, {-3, false}, {30, false}};
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(TransFunctionExists(c.kind), c.exists) << c.kind;
    EXPECT_EQ(log, c.exists ? "" : "TransFunctionExists()\n") << c.kind;
  }
  // Ends the capture before the local string it points to goes out of scope.
  Console_SetCapture(nullptr);
}

TEST_F(Transitions, DefineByNameFindsScripts) {
  struct Wipe : IScriptLookup {
    bool Find(const char* name, int32_t* index) override {
      if (std::strcmp(name, "scr_wipe") != 0) return false;
      *index = 3;
      return true;
    }
  };
  static Wipe lookup;
  Function_SetScriptLookup(&lookup);
  EXPECT_TRUE(Transition_DefineByName(40, "scr_wipe"));
  // A script's function id is its index plus a base, so index 3 becomes kScriptIdBase + 3.
  EXPECT_EQ(Transition_FunctionId(40), kScriptIdBase + 3);
  EXPECT_STREQ(Transition_Name(40), "scr_wipe");
  EXPECT_FALSE(Transition_DefineByName(41, "scr_missing"));
  // A failed lookup must leave the entry unset.
  EXPECT_EQ(Transition_FunctionId(41), -1);
  EXPECT_FALSE(Transition_DefineByName(42, nullptr));
}


}  // namespace
