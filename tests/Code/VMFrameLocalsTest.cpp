// Each script call's `var` locals, held by its own frame: kept across deeper
// calls, gone when the call returns, and shown by the error report and the
// debugger as the running call's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <regex>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/Constants.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Code/VM.h"
#include "Code/VMDebug.h"
#include "Room/GlobalBuiltins.h"
#include "Runner/StartUp.h"
#include "Script/Script.h"
#include "ScriptTestUtil.h"
#include "Run/BuiltinVariables.h"

namespace {

class VMFrameLocals : public ::testing::Test {
 protected:
  void SetUp() override {
    scripttest::UseTreeEngine(&log);
    Code_Constant_Init();
  }
  void TearDown() override {
    VM_Reset();
    Code_SetEngine(nullptr);
    Console_SetCapture(nullptr);
  }

  void AddScript(int slot, const char* name, const std::string& text) {
    texts.push_back(text);
    auto* script = new CScript();
    script->has_text = true;
    script->source = texts.back().c_str();
    script->name = name;
    Script_SetForTest(slot, script);
  }
  // The scripts compiled for the engine (the tree, or the VM plain or fused).
  bool Prepare(bool vm) {
    Runner_Flags().use_vm = vm ? 1 : 0;
    Code_SetEngine(&Code_VMEngine());
    GlobalBuiltins_Install();
    Variable_BuiltIn_Init();
    Script_InstallLookup();
    for (int i = 0; i < Script_Count(); ++i)
      if (!Script_Data(i)->Prepare()) return false;
    return true;
  }
  // The program's result on the tree, the plain VM and the fused VM.
  std::vector<std::string> RunEveryWay(const std::string& program) {
    std::vector<std::string> out;
    for (int way = 0; way < 3; ++way) {
      EXPECT_TRUE(Prepare(way > 0)) << Code_LastErrorText();
      VM_PlainMode() = way == 1;
      out.push_back(scripttest::RunProgram(program));
      VM_PlainMode() = false;
    }
    return out;
  }

  std::list<std::string> texts{};  // the scripts' texts, which must stay where they are
  std::string log;
};

// Recursion with many locals set before the deeper call and read after it:
// every level keeps its own, also past the first thousands of locals in use at
// once. deep(d) sums its 40 locals d * 100 + i over every level 0..d.
TEST_F(VMFrameLocals, EveryLevelOfARecursionKeepsItsOwnLocals) {
  std::string text = "var r, s, t";
  for (int i = 0; i < 40; ++i) text += ", a" + std::to_string(i);
  text += "; ";
  for (int i = 0; i < 40; ++i) text += "a" + std::to_string(i) + " = argument0 * 100 + " + std::to_string(i) + "; ";
  text += "t = \"\"; repeat (argument0 mod 7) t += \"x\"; r = 0; if (argument0 > 0) r = deep(argument0 - 1); ";
  text += "s = \"\"; repeat (argument0 mod 7) s += \"x\"; if (t != s) return -1; s = 0; ";
  for (int i = 0; i < 40; ++i) text += "s += a" + std::to_string(i) + "; ";
  text += "return r + s;";
  AddScript(0, "deep", text);
  for (const int depth : {3, 150}) {
    double want = 0;
    for (int d = 0; d <= depth; ++d) want += 40.0 * 100.0 * d + 39.0 * 40.0 / 2.0;
    const std::string expected = "ok: " + std::to_string(static_cast<long long>(want));
    for (const std::string& got : RunEveryWay("return deep(" + std::to_string(depth) + ");"))
      EXPECT_EQ(got, expected) << depth;
  }
}

// A statement over locals run at every level of a recursion, each level's
// locals elsewhere, some levels leaving one of them unset: each level reads
// its own (an unset one as 0). mix(n) sums f(d) over d = 0..n.
TEST_F(VMFrameLocals, AStatementOverLocalsReadsEachLevelsOwn) {
  struct Case {
    const char* script;
    int (*f)(int);
  } cases[] = {
      {"var a, b, c; a = argument0; if (argument0 mod 2) b = 10; c = a * 2 + b; "
       "if (argument0 > 0) c += mix(argument0 - 1); return c;",
       [](int d) { return 2 * d + (d % 2 != 0 ? 10 : 0); }},
      {"var a, b, c; if (argument0 mod 3 == 0) a = 4; b = argument0; c = b - a * 3; "
       "if (argument0 > 0) c += mix(argument0 - 1); return c;",
       [](int d) { return d - (d % 3 == 0 ? 12 : 0); }},
  };
  for (const Case& c : cases) {
    AddScript(0, "mix", c.script);
    for (const int n : {1, 9, 40}) {
      int want = 0;
      for (int d = 0; d <= n; ++d) want += c.f(d);
      // Twice in one run: the second time finds the statements' nodes known.
      const std::string program = "return mix(" + std::to_string(n) + ") * 1000 + mix(" + std::to_string(n) + ");";
      for (const std::string& got : RunEveryWay(program))
        EXPECT_EQ(got, "ok: " + std::to_string(want * 1000 + want)) << c.script << " " << n;
    }
  }
}

// A local one call set is not set in the next call of the same script, which
// may take the same place for its locals: it reads as a local never set does.
TEST_F(VMFrameLocals, ALocalSetByOneCallIsNotSetInTheNext) {
  struct Case {
    const char* script;
    int when_set, when_not;  // maybe(1), maybe(0)
  } cases[] = {
      {"var a, b; if (argument0) { a = 5; b = 7; } else b = 1; return a * 10 + b;", 57, 1},
      {"var a, b; b = 1; if (argument0) a = 5; b = a * 10 + b; return b;", 51, 1},
      {"var g, i; if (argument0) g[0] = 9; i = 0; return g[i];", 9, 0},
  };
  for (const Case& c : cases) {
    AddScript(0, "maybe", c.script);
    // Alternating, so that each call follows one of the other kind.
    const std::string program = "var i, t; t = 0; for (i = 0; i < 10; i += 1) t += maybe(i mod 2); return t;";
    const std::string expected = "ok: " + std::to_string(static_cast<long long>(5 * c.when_set + 5 * c.when_not));
    for (const std::string& got : RunEveryWay(program)) EXPECT_EQ(got, expected) << c.script;
  }
}

// What the error report and the debugger show of the running call's locals,
// read from inside it by a built-in.
std::string g_frame_locals_dump;
std::vector<std::pair<std::string, std::string>> g_frame_locals_seen;
void PeekFrameLocals(GameValue& result, Instance*, Instance*, int, GameValue*) {
  g_frame_locals_dump.clear();
  Console_SetCapture(&g_frame_locals_dump);
  if (VM_ErrorView().HasLocals()) VM_ErrorView().DumpLocals(OutputConsole());
  Console_SetCapture(nullptr);
  g_frame_locals_seen.clear();
  for (const VMLocalView& local : VM_DebugCurrentFrame().locals)
    g_frame_locals_seen.emplace_back(Code_Variable_Name(local.id), scripttest::Show(*local.value));
  Value_SetReal(&result, 0.0);
}

TEST_F(VMFrameLocals, TheReportAndTheDebuggerShowTheRunningCallsLocals) {
  Function_Register("peek_locals", PeekFrameLocals, 0);
  AddScript(0, "inner", "var m, w; m = argument0 * 2; w = \"in\"; peek_locals(); return m;");
  AddScript(1, "outer", "var k, u; k = 1; u = inner(k + 20); return u + k;");
  ASSERT_TRUE(Prepare(true)) << Code_LastErrorText();
  for (const bool plain : {false, true}) {
    VM_PlainMode() = plain;
    EXPECT_EQ(scripttest::RunProgram("return outer();"), "ok: 43") << plain;
    // inner's two, not outer's.
    EXPECT_TRUE(std::regex_search(g_frame_locals_dump, std::regex(R"((^|\n)m\(\d+\) = 42\n)"))) << g_frame_locals_dump;
    EXPECT_TRUE(std::regex_search(g_frame_locals_dump, std::regex(R"((^|\n)w\(\d+\) = "in"\n)"))) << g_frame_locals_dump;
    EXPECT_EQ(g_frame_locals_dump.find("k("), std::string::npos) << g_frame_locals_dump;
    EXPECT_EQ(std::count(g_frame_locals_dump.begin(), g_frame_locals_dump.end(), '\n'), 2) << g_frame_locals_dump;
    std::sort(g_frame_locals_seen.begin(), g_frame_locals_seen.end());
    const std::vector<std::pair<std::string, std::string>> want = {{"m", "42"}, {"w", "\"in\""}};
    EXPECT_EQ(g_frame_locals_seen, want) << plain;
  }
  VM_PlainMode() = false;
}

}  // namespace
