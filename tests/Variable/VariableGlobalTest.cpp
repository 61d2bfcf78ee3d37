// The globals of interpreted code, the globalvar flags and compiled code's holder.
#include <gtest/gtest.h>

#include "FakeWorld.h"
#include "Run/InstanceVariables.h"
#include "Variable/Variable.h"

namespace {

using vartest::MemoryMark;

// Gives each test a fresh global list and flag table. The uninitialised option outlives a test, so
// TearDown switches it off again. Some tests call Variable_Free themselves, so it has to bear a
// second call here.
class Globals : public ::testing::Test {
 protected:
  void SetUp() override { Variable_Global_Init(); }
  void TearDown() override {
    Variable_Free();
    Variable_SetUninitialisedAreErrors(false);
  }
};

TEST_F(Globals, InitMakesAnEmptyListAndTenThousandFlags) {
  GameValue v = Value_Real(3);
  Variable_Global_Write(100001, -1, &v);
  Variable_Global_Declare(100002);
  // A second Init must drop both the written variable and the declaration made above.
  Variable_Global_Init();
  EXPECT_EQ(Variable_Global_FlagCount(), 10000);
  EXPECT_EQ(Variable_Global_List()->Count(), 0);
  EXPECT_FALSE(Variable_Global_IsDeclared(100002));
}

TEST_F(Globals, ReadAndWriteGoThroughTheList) {
  MemoryMark mark;
  GameValue s = Value_String("g");
  // Index 4 writes an array element, where -1 stands for the plain variable.
  Variable_Global_Write(100003, 4, &s);
  // The stored element has its own hold on the text, so it still reads "g" after s is freed.
  Value_Free(&s);
  GameValue out{};
  EXPECT_TRUE(Variable_Global_Read(100003, 4, &out));
  EXPECT_STREQ(out.Text(), "g");
  Value_Free(&out);
  // A missing variable reads as 0 with success; with the option on, the same read fails and yields
  // kUninitialisedValue.
  EXPECT_TRUE(Variable_Global_Read(100004, -1, &out));
  EXPECT_EQ(out.Real(), 0.0);
  Variable_SetUninitialisedAreErrors(true);
  EXPECT_FALSE(Variable_Global_Read(100004, -1, &out));
  EXPECT_EQ(out.Real(), kUninitialisedValue);
  Variable_Free();
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

TEST_F(Globals, DeclareGrowsInStepsOfAThousand) {
  // Index 10500 lies past the first 10000 flags, so one step of 1000 brings the count to 11000.
  VarNode* node = Variable_Global_Declare(kUserVariableBase + 10500);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->id, kUserVariableBase + 10500);
  EXPECT_EQ(Variable_Global_FlagCount(), 11000);
  EXPECT_TRUE(Variable_Global_IsDeclared(kUserVariableBase + 10500));
  EXPECT_FALSE(Variable_Global_IsDeclared(kUserVariableBase + 10499));
  // A query past the end of the flags answers false without growing them; otherwise the next count
  // could not be 12000.
  EXPECT_FALSE(Variable_Global_IsDeclared(kUserVariableBase + 20000));
  // The exact edge: index 11000 needs one more step.
  Variable_Global_Declare(kUserVariableBase + 11000);
  // 11000 flags cover indexes 0 to 10999, so index 11000 is the first that needs another step.
  EXPECT_EQ(Variable_Global_FlagCount(), 12000);
  // A second declaration gives the same node.
  EXPECT_EQ(Variable_Global_Declare(kUserVariableBase + 10500), node);
}

TEST_F(Globals, BuiltinIdsAreNeverDeclared) {
  struct Case {
    const char* what;
    int32_t id;
  } cases[] = {{"built-in 0", 0}, {"below user ids", 99999}, {"negative", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(Variable_Global_Declare(c.id), nullptr) << c.what;
    EXPECT_FALSE(Variable_Global_IsDeclared(c.id)) << c.what;
  }
  // Refused ids leave no trace, neither a node in the list nor a larger flag table.
  EXPECT_EQ(Variable_Global_List()->Count(), 0);
  EXPECT_EQ(Variable_Global_FlagCount(), 10000);
}

TEST_F(Globals, DeclaredVariableKeepsItsValue) {
  GameValue v = Value_Real(8);
  Variable_Global_Write(100005, -1, &v);
  // Declaring finds the node that the write made, so the 8 is kept and not reset.
  VarNode* node = Variable_Global_Declare(100005);
  EXPECT_EQ(node->value.Real(), 8);
}

TEST_F(Globals, FreeDropsTheListAndFlags) {
  Variable_Global_Declare(100006);
  Variable_Free();
  // With the list gone, the queries below must still answer, with 0 and false.
  EXPECT_EQ(Variable_Global_List(), nullptr);
  EXPECT_EQ(Variable_Global_FlagCount(), 0);
  EXPECT_FALSE(Variable_Global_IsDeclared(100006));
}

struct CountingNames : UserVariablesOnly {
  void FreeNames() override { calls += 1; }
  int calls = 0;
};

TEST_F(Globals, FreeReleasesTheBuiltinNames) {
  // Static because the library holds a pointer to it; the counter therefore survives a repeated
  // run and is zeroed first.
  static CountingNames table;
  table.calls = 0;
  Variable_SetBuiltinTable(&table);
  Variable_Free();
  EXPECT_EQ(table.calls, 1);
  // Taken out before TearDown, whose own Variable_Free would otherwise call into this table again.
  Variable_SetBuiltinTable(nullptr);
}

TEST(GlobalHolder, MadeOnceZeroFilled) {
  MemoryMark mark;
  Variable_GlobalHolder_Make(57);
  // A reference to the holder itself, so the later Make and Free calls show through it without
  // fetching it again.
  GlobalHolder& holder = Variable_GlobalHolder();
  ASSERT_NE(holder.cells, nullptr);
  EXPECT_EQ(holder.count, 57);
  for (int32_t i = 0; i < 57; ++i) EXPECT_EQ(holder.cells[i].Real(), 0.0) << "cell " << i;
  GameValue* cells = holder.cells;
  // The string gives Free a value to release besides the cell array; a leak of it would show in
  // the mark.
  Value_SetString(&holder.cells[3], "kept");
  Variable_GlobalHolder_Make(80);
  EXPECT_EQ(holder.cells, cells) << "a second load keeps the holder";
  EXPECT_EQ(holder.count, 57);
  Variable_GlobalHolder_Free();
  EXPECT_EQ(holder.cells, nullptr);
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

}  // namespace
