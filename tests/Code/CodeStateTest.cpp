// The script layer's state, the ground's (values, code objects, constants,
// event names, built-ins) and the engines' (VM, tree), goes back to a fresh
// process's through one registered reset each.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base/ProcessReset.h"
#include "Core/Code.h"
#include "Code/CodeExec.h"
#include "Core/Constants.h"
#include "Core/EventNames.h"
#include "Core/NativeCode.h"
#include "Code/VM.h"
#include "Core/Value.h"
#include "Runner/ProcessState.h"

namespace {

const char* SomeObjectName(int32_t) { return "obj_left_behind"; }
int32_t FindEverything(const char*) { return 7; }

TEST(CodeState, OneRegisteredResetPutsEveryPartBack) {
  const std::vector<std::string> names = ProcessReset_Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Code/120/Core_ResetState"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Code/121/Code_ResetState"), 1);

  static const NativeCodeEntry kEntries[1] = {};
  Code_Constant_SetResourceFinder(RESOURCE_SPRITE, FindEverything);
  GameValue found{};
  ASSERT_TRUE(Code_Constant_Find("spr_anything", &found));
  ASSERT_EQ(found.real, 7);
  Code_ArgumentCount() = 5;
  Code_ArgumentRelative() = true;
  Event_SetObjectNameHook(SomeObjectName);
  NativeCode_SetTable(NativeCodeTable{kEntries, 1, true});
  ArrayIndexError().failed = true;
  ArrayIndexError().row = 3;
  Math_Epsilon() = 0.25;
  VM_PlainMode() = true;
  VM_CallTrace() = true;

  Runner_ResetProcessState();

  found = GameValue{};
  EXPECT_FALSE(Code_Constant_Find("spr_anything", &found));  // no finder left
  EXPECT_EQ(Code_ArgumentCount(), 0);
  EXPECT_FALSE(Code_ArgumentRelative());
  EXPECT_FALSE(NativeCode_IsCompiled());
  EXPECT_EQ(NativeCode_Table().count, 0);
  EXPECT_FALSE(ArrayIndexError().failed);
  EXPECT_EQ(ArrayIndexError().row, 0);
  EXPECT_EQ(Math_Epsilon(), kMathStartEpsilon);
  EXPECT_FALSE(VM_PlainMode());
  EXPECT_FALSE(VM_CallTrace());
  EXPECT_FALSE(VM_Running());
  EXPECT_EQ(VM_BranchCount(), 0u);
  // No hook: the event's object is named by its number.
  EXPECT_EQ(std::string(Event_ObjectName(0)).find("obj_left_behind"), std::string::npos);
}

// The outermost argument cells are the state's own, and a frame's cells put
// in their place are handed back by the next change.
TEST(CodeState, ArgumentCellsSwitchAndComeBack) {
  GameValue* outermost = Code_Arguments();
  GameValue frame[kCodeArgumentCount] = {};
  const CodeArgumentFrame caller = Code_SwapArguments({frame, 3});
  EXPECT_EQ(caller.cells, outermost);
  EXPECT_EQ(Code_Arguments(), frame);
  EXPECT_EQ(Code_ArgumentCount(), 3);
  EXPECT_EQ(Code_SwapArguments(caller).cells, frame);
  EXPECT_EQ(Code_Arguments(), outermost);
  EXPECT_EQ(Code_ArgumentCount(), caller.count);
}

}  // namespace
