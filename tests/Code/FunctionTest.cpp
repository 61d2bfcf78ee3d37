// The built-in function registry: registration, lookup order, argument counts
// and calls by id.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/Function.h"
#include "Services/Platform.h"
#include "Platform/MemoryManager.h"

namespace {

// Shared body for entries that are there to be looked up or counted. It writes no result and
// touches no argument.
void Nothing(GameValue&, Instance*, Instance*, int, GameValue*) {}

class FunctionRegistry : public ::testing::Test {
 protected:
  // The table, the script lookup and the platform service are shared by the whole process. An
  // entry left by an earlier test would shift the ids expected here and break the check for a
  // capacity of 0.
  void SetUp() override {
    Function_Free();
    Function_SetScriptLookup(nullptr);
    Services_SetPlatform(nullptr);
  }
  // Detaches the lookup and the service again, so later tests in the same program don't resolve
  // names through them.
  void TearDown() override {
    Function_Free();
    Function_SetScriptLookup(nullptr);
    Services_SetPlatform(nullptr);
  }
};

TEST_F(FunctionRegistry, GrowsByFiveHundredAndKeepsRegistrationOrder) {
  EXPECT_EQ(Function_Capacity(), 0);
  Function_Register("f0", Nothing, 0);
  EXPECT_EQ(Function_Capacity(), 500);
  // Entries 1 to 499 fill the first block exactly. The capacity has to stay at 500, since growth
  // waits for an entry that doesn't fit.
  for (int i = 1; i < 500; ++i) Function_Register(("f" + std::to_string(i)).c_str(), Nothing, i % 7);
  EXPECT_EQ(Function_Capacity(), 500);
  // The 501st entry is the first without room, so the capacity goes from 500 to 1000 while the
  // count is 501.
  Function_Register("f500", Nothing, 3);
  EXPECT_EQ(Function_Capacity(), 1000);
  EXPECT_EQ(Function_Count(), 501);
  // Steps of 50 sample ids 0 to 450, which had to survive the growth, and id 500, which caused it.
  for (int i = 0; i <= 500; i += 50) {
    // -7 is neither a valid id nor the -1 of a failed lookup, so an output that was never written
    // shows up.
    int32_t id = -7;
    std::string name = "f" + std::to_string(i);
    ASSERT_TRUE(Function_Find(name.c_str(), &id)) << name;
    EXPECT_EQ(id, i) << name;
    EXPECT_STREQ(Function_Entry(i)->name, name.c_str());
    EXPECT_EQ(Function_Entry(i)->calls, -1) << name;
  }
  int32_t id;
  ASSERT_TRUE(Function_Find("f500", &id));
  EXPECT_EQ(Function_ArgCount(id), 3);
}

TEST_F(FunctionRegistry, NameRegisteredTwiceIsFoundAtItsFirstEntry) {
  Function_Register("sprite_exists", Nothing, 1);
  Function_Register("sprite_add", Nothing, 6);
  Function_Register("sprite_delete", Nothing, 1);
  // This adds entry 3 with 5 arguments. A lookup by name stops at entry 1 with its 6, while entry
  // 3 stays readable by id.
  Function_Register("sprite_add", Nothing, 5);
  int32_t id = -7;
  ASSERT_TRUE(Function_Find("sprite_add", &id));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(Function_ArgCount(id), 6);
  EXPECT_EQ(Function_Count(), 4) << "duplicates are not refused";
  EXPECT_EQ(Function_ArgCount(3), 5);
}

TEST_F(FunctionRegistry, NamesAreExactAndBounded) {
  Function_Register("abs", Nothing, 1);
  // 63 characters are the longest name stored whole. The 80-character name below is cut to the
  // same length.
  std::string longest(63, 'n');
  Function_Register(longest.c_str(), Nothing, 0);
  std::string too_long(80, 'm');
  Function_Register(too_long.c_str(), Nothing, 0);
  EXPECT_STREQ(Function_Entry(1)->name, longest.c_str());
  EXPECT_EQ(std::strlen(Function_Entry(2)->name), 63u) << "cut to fit with its terminator";

  struct Case {
    const char* what;
    const char* name;
    bool found;
    int32_t id;
  } cases[] = {
      {"exact", "abs", true, 0},
      {"other case", "ABS", false, -1},
      {"prefix", "ab", false, -1},
      {"longer", "abss", false, -1},
      {"empty", "", false, -1},
      {"null", nullptr, false, -1},
      {"63 characters", longest.c_str(), true, 1},
  };
  for (const auto& c : cases) {
    // The start value shows that a failed lookup, a null name included, overwrites the output with
    // -1.
    int32_t id = 12345;
    EXPECT_EQ(Function_Find(c.name, &id), c.found) << c.what;
    EXPECT_EQ(id, c.id) << c.what;
  }
}

// Script 4 is "abs" and "ext_both".
struct ScriptAbs : IScriptLookup {
  // Answers with the bare script number. The registry adds kScriptIdBase, so callers of
  // Function_Find see kScriptIdBase + 4.
  bool Find(const char* name, int32_t* out) override {
    if (std::strcmp(name, "abs") == 0 || std::strcmp(name, "ext_both") == 0) {
      *out = 4;
      return true;
    }
    return false;
  }
};
// Extension function 7 takes two arguments and answers three names.
struct Extensions : NullPlatformService {
  // Also answers with a bare number, to which the registry adds kExtensionIdBase. "ext_both"
  // overlaps with the script lookup and "floor" with a built-in, so the order of the sources
  // becomes visible.
  bool FindExtensionFunction(const char* name, int32_t* out) override {
    if (std::strcmp(name, "ext_only") == 0 || std::strcmp(name, "ext_both") == 0 ||
        std::strcmp(name, "floor") == 0) {
      *out = 7;
      return true;
    }
    return false;
  }
  // For an unknown function this gives -100, the same value the registry reports for an id that
  // names nothing.
  int32_t ExtensionArgumentCount(int32_t id) override { return id == 7 ? 2 : -100; }
};
// The registry is given the addresses of these objects, so they live at file scope and outlast
// each test that installs them.
ScriptAbs g_scriptAbs;
Extensions g_extensions;

// "abs" is both built-in 0 and script 4, and the script wins. "round" is known to neither lookup,
// so it falls through to the table and gets its plain id 2.
TEST_F(FunctionRegistry, ScriptsThenExtensionsThenBuiltins) {
  Function_Register("abs", Nothing, 1);
  Function_Register("floor", Nothing, 1);
  Function_Register("round", Nothing, 1);
  Function_SetScriptLookup(&g_scriptAbs);
  Services_SetPlatform(&g_extensions);
  struct Case {
    const char* name;
    int32_t id;
  } cases[] = {
      {"abs", kScriptIdBase + 4},         // a script hides the built-in
      {"ext_both", kScriptIdBase + 4},    // ... and an extension function
      {"ext_only", kExtensionIdBase + 7},
      {"floor", kExtensionIdBase + 7},    // an extension function hides a built-in
      {"round", 2},
  };
  for (const auto& c : cases) {
    int32_t id = -7;
    EXPECT_TRUE(Function_Find(c.name, &id)) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
  }
}

// -1 means any number of arguments and -100 means no such function. Ids below 100000 index the
// table, ids up to 499999 count as scripts, and those from kExtensionIdBase go to the platform
// service. A script id gives -1 even though no script lookup is installed here.
TEST_F(FunctionRegistry, ArgumentCountsByRange) {
  Function_Register("any", Nothing, -1);
  Function_Register("two", Nothing, 2);
  struct Case {
    const char* what;
    int32_t id;
    int32_t expected;
  } cases[] = {
      {"built-in with any count", 0, -1},
      {"built-in", 1, 2},
      {"not yet registered", 2, -100},
      {"below 100000 beyond the table", 99999, -100},
      {"negative", -1, -100},
      {"script", 100005, -1},
      {"first script", kScriptIdBase, -1},
      {"last script id", 499999, -1},
      {"extension without packages", 500007, -100},
  };
  for (const auto& c : cases) EXPECT_EQ(Function_ArgCount(c.id), c.expected) << c.what;

  // With a service installed, the answer for an extension id comes from it: 2 for function 7 and
  // -100 for function 8.
  Services_SetPlatform(&g_extensions);
  EXPECT_EQ(Function_ArgCount(kExtensionIdBase + 7), 2);
  EXPECT_EQ(Function_ArgCount(kExtensionIdBase + 8), -100);
}

// Changes every argument it gets and reports what it saw.
struct Seen {
  int argc = 0;
  double first = 0;
  std::string second;
  const char* second_pointer = nullptr;
  Instance* self = nullptr;
  Instance* other = nullptr;
};
// A registered routine is a plain function without user data, so it reports to the test through
// this global.
Seen g_seen;

// Needs at least three arguments, and reads them before the loop overwrites them. second_pointer
// is kept for comparing addresses; its string is replaced below, so it must not be read through.
void Scribble(GameValue& result, Instance* self, Instance* other, int argc, GameValue* args) {
  g_seen.argc = argc;
  g_seen.self = self;
  g_seen.other = other;
  g_seen.first = args[0].Real();
  g_seen.second = args[1].Text();
  g_seen.second_pointer = args[1].str;
  Value_SetReal(&result, args[2].Real() + 1);
  // If the arguments were shared with the caller instead of copied, these writes would show in the
  // caller's values.
  for (int i = 0; i < argc; ++i) Value_SetString(&args[i], "changed by the routine");
}

// Few arguments and many (more than a call keeps on the stack) alike.
TEST_F(FunctionRegistry, CallPassesCopiesAndReturnsTheResult) {
  // Takes id 0, so that "scribble" gets the id 1 used in the call below.
  Function_Register("nothing", Nothing, 0);
  Function_Register("scribble", Scribble, 3);
  // The routine is registered with 3 arguments but is called with up to 14. The call passes on the
  // count it is given and doesn't hold it to the registered one.
  for (int count : {3, 8, 9, 14}) {
    std::vector<GameValue> values;
    values.push_back(Value_Real(1.5));
    values.push_back(Value_String("caller's text"));
    values.push_back(Value_Real(41));
    for (int i = 3; i < count; ++i) values.push_back(Value_String("more"));
    std::vector<GameValue*> args;
    // The pointers refer to elements of values, so values must be complete first: a later
    // push_back could move them.
    for (GameValue& v : values) args.push_back(&v);
    GameValue result{};
    // Made-up addresses are enough because they are passed through and compared, never
    // dereferenced.
    auto* self = reinterpret_cast<Instance*>(0x1000);
    auto* other = reinterpret_cast<Instance*>(0x2000);
    // Counted once the caller's values exist, so a difference after the call can come only from
    // the call itself.
    int64_t blocks = MemoryManager::LiveBlocks();
    EXPECT_EQ(Function_CallBuiltin(1, self, other, &result, count, args.data()), &result);
    EXPECT_EQ(MemoryManager::LiveBlocks(), blocks) << "the copies are released";
    EXPECT_EQ(result.Real(), 42);
    EXPECT_EQ(g_seen.argc, count);
    EXPECT_EQ(g_seen.self, self);
    EXPECT_EQ(g_seen.other, other);
    EXPECT_EQ(g_seen.first, 1.5);
    EXPECT_EQ(g_seen.second, "caller's text");
    EXPECT_NE(g_seen.second_pointer, values[1].str) << "the routine gets its own string";
    EXPECT_EQ(values[0].Real(), 1.5);
    EXPECT_STREQ(values[1].Text(), "caller's text");
    EXPECT_EQ(values[2].Real(), 41);
    for (int i = 3; i < count; ++i) EXPECT_STREQ(values[static_cast<size_t>(i)].Text(), "more") << count;
    for (GameValue& v : values) Value_Free(&v);
  }
}

TEST_F(FunctionRegistry, CallOfAnUnregisteredIdLeavesTheResult) {
  Function_Register("nothing", Nothing, 0);
  GameValue result = Value_Real(9);
  // These ids are below the table, just past its single entry, at its capacity, and in the script
  // range. None runs a routine, so the 9 survives, and the result pointer is still returned.
  for (int32_t id : {-1, 1, 500, kScriptIdBase}) {
    EXPECT_EQ(Function_CallBuiltin(id, nullptr, nullptr, &result, 0, nullptr), &result) << id;
    EXPECT_EQ(result.Real(), 9) << id;
  }
}

TEST_F(FunctionRegistry, FreeEmptiesTheTable) {
  // SetUp has already freed the table, so this baseline holds none of its memory and Function_Free
  // must bring the count back to it.
  int64_t blocks = MemoryManager::LiveBlocks();
  Function_Register("one", Nothing, 0);
  Function_Free();
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
  EXPECT_EQ(Function_Count(), 0);
  EXPECT_EQ(Function_Capacity(), 0);
  int32_t id;
  EXPECT_FALSE(Function_Find("one", &id));
  EXPECT_EQ(Function_ArgCount(0), -100);
}

}  // namespace
