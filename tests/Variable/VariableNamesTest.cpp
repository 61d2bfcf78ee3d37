// Variable names and their ids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Run/InstanceVariables.h"
#include "Variable/Variable.h"

namespace {

// A stand-in for the built-in variable table: x and y at 0 and 1.
struct FakeBuiltins : UserVariablesOnly {
  int32_t Find(const char* name) override {
    if (std::strcmp(name, "x") == 0) return 0;
    if (std::strcmp(name, "y") == 0) return 1;
    return -1;
  }
  const char* Name(int32_t id) override { return id == 0 ? "x" : id == 1 ? "y" : "<unknown built-in variable>"; }
};
// Variable_SetBuiltinTable is given this object's address, so it has static storage and outlives
// each test that installs it.
FakeBuiltins g_fakeBuiltins;

class VariableNames : public ::testing::Test {
 protected:
  void SetUp() override {
    Variable_SetBuiltinTable(&g_fakeBuiltins);
  }
  // The installed table is global state, so it is removed here to keep x and y from staying
  // built-in for later tests.
  void TearDown() override { Variable_SetBuiltinTable(nullptr); }
};

TEST_F(VariableNames, NewNamesTakeTheNextIdAndKeepIt) {
  // Other tests in the same process may already have added names, so ids are checked relative to
  // this count. With 7 names present, names_foo must get kUserVariableBase + 7 and Names_foo the
  // id after it.
  int32_t size = Code_Variable_Count();
  int32_t foo = Code_Variable_Find("names_foo");
  EXPECT_EQ(foo, kUserVariableBase + size);
  EXPECT_EQ(Code_Variable_Find("names_foo"), foo);
  EXPECT_EQ(Code_Variable_Add("names_foo"), foo);
  EXPECT_EQ(Code_Variable_Lookup("names_foo"), foo);
  // Names are case-sensitive.
  int32_t upper = Code_Variable_Find("Names_foo");
  EXPECT_EQ(upper, foo + 1);
  EXPECT_EQ(Code_Variable_Count(), size + 2);
  EXPECT_STREQ(Code_Variable_Name(foo), "names_foo");
  EXPECT_STREQ(Code_Variable_Name(upper), "Names_foo");
}

TEST_F(VariableNames, FindPrefersBuiltinsAddDoesNot) {
  EXPECT_EQ(Code_Variable_Find("x"), 0);
  EXPECT_EQ(Code_Variable_Find("y"), 1);
  EXPECT_EQ(Code_Variable_Lookup("x"), -1) << "a built-in name is not a user name";
  // Add goes straight to the user names, so "x" now has two ids: 0 from the built-in table and one
  // at or above kUserVariableBase. Find asks the built-ins first and still answers 0.
  int32_t id = Code_Variable_Add("x");
  EXPECT_GE(id, kUserVariableBase);
  EXPECT_EQ(Code_Variable_Find("x"), 0) << "the built-in still wins";
}

TEST_F(VariableNames, LookupOfUnknownAndNullNames) {
  EXPECT_EQ(Code_Variable_Lookup("names_never_added"), -1);
  EXPECT_EQ(Code_Variable_Lookup(nullptr), -1);
  EXPECT_EQ(Code_Variable_Add(nullptr), -1);
  EXPECT_EQ(Code_Variable_Find(nullptr), -1);
}

TEST_F(VariableNames, NamesOfIds) {
  // Has to run before the case list is built, because two of its rows call Count and Lookup while
  // they are initialised. User ids are dense, so base plus count is the first id without a name.
  Code_Variable_Add("names_first");
  struct Case {
    const char* what;
    int32_t id;
    std::string expected;
  } cases[] = {
      {"built-in x", 0, "x"},
      {"built-in outside the table", 400, "<unknown built-in variable>"},
      {"negative id", -5, "<unknown built-in variable>"},
      {"beyond the user table", kUserVariableBase + Code_Variable_Count(), "<unknown variable>"},
      {"far beyond", 2000000000, "<unknown variable>"},
      {"user name", Code_Variable_Lookup("names_first"), "names_first"},
  };
  for (const auto& c : cases) EXPECT_EQ(Code_Variable_Name(c.id), c.expected) << c.what;
}

TEST(VariableNamesDefaults, WithoutBuiltinTableEveryNameIsAUserName) {
  Variable_SetBuiltinTable(nullptr);
  // Only a lower bound can be checked, since an earlier test may already have added "x" and the
  // exact id depends on test order.
  EXPECT_GE(Code_Variable_Find("x"), kUserVariableBase);
  EXPECT_STREQ(Code_Variable_Name(3), "<unknown built-in variable>");
}

TEST(VariableNamesDefaults, AddedNameIsACopy) {
  // A writable array lets the test change the caller's buffer after Add. An entry that merely kept
  // the pointer would then read "Names_copied".
  char name[] = "names_copied";
  int32_t id = Code_Variable_Add(name);
  name[0] = 'N';
  EXPECT_STREQ(Code_Variable_Name(id), "names_copied");
  EXPECT_EQ(Code_Variable_Lookup("names_copied"), id);
}

}  // namespace
