#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Base/Console.h"

#include "Core/Constants.h"
#include "Core/Function.h"
#include "Code/VM.h"
#include "Core/VMCode.h"
#include "Room/GlobalBuiltins.h"
#include "Runner/StartUp.h"
#include "Script/Script.h"
#include "ScriptTestUtil.h"
#include "Services/World.h"
#include "Run/BuiltinVariables.h"

namespace {

// Script text compiled to byte code and run on the VM.
class VMExec : public ::testing::Test {
 protected:
  void SetUp() override {
    scripttest::UseVMEngine(&log);
    Code_Constant_Init();  // self, other, noone ...
  }
  void TearDown() override {
    Error_State().debug_evaluating = false;
    Code_SetEngine(nullptr);
    Console_SetCapture(nullptr);
  }

  void AddScript(int slot, const char* name, const char* text) {
    auto* script = new CScript();
    script->has_text = true;
    script->source = text;
    script->name = name;
    Script_SetForTest(slot, script);
  }
  bool PrepareAll() {
    GlobalBuiltins_Install();  // argument0 ...
    Variable_BuiltIn_Init();
    Script_InstallLookup();
    for (int i = 0; i < Script_Count(); ++i)
      if (!Script_Data(i)->Prepare()) return false;
    return true;
  }

  std::string List(const std::string& text) {
    auto c = scripttest::Compile(text, false);
    EXPECT_TRUE(c->ok) << Code_LastErrorText();
    std::string out;
    if (c->code->code == nullptr) return out;
    std::string sink;
    Console_SetCapture(&sink);
    VM_ListBuffer(*c->code->code, OutputConsole(), &c->code->vm_strings);
    Console_SetCapture(&log);
    return sink;
  }

  std::string log;
};

TEST_F(VMExec, ConstantsArePushedInTheirSmallestForm) {
  const std::string listing = List("x = 40000; x = 12; x = 1.5; x = 5000000000; x = -32768; x = 32768;");
  const std::vector<std::string> wanted = {"push.i    40000", "push.e    12", "push.d    1.500000",
                                           "push.l    5000000000", "push.e    -32768", "push.i    32768"};
  size_t from = 0;
  for (const std::string& w : wanted) {
    const size_t at = listing.find(w, from);
    ASSERT_NE(at, std::string::npos) << w << " in\n" << listing;
    from = at;
  }
}

TEST_F(VMExec, AnEmptyProgramHasNoByteCode) {
  auto c = scripttest::Compile("var a;", false);
  ASSERT_TRUE(c->ok);
  EXPECT_EQ(c->code->code, nullptr);
}

TEST_F(VMExec, ProgramsAndExpressionsGiveTheirValues) {
  struct Case {
    const char* text;
    bool expression;
    const char* want;
  } cases[] = {
      {"argument0 + \"x\"", true, "ok: \"5x\""},
      {"var a; a = 7; return a / 2;", false, "ok: 3.50"},
      {"var a; a = 7; return a div 2;", false, "ok: 3"},
      // `div` truncates both reals first, and the quotient toward zero.
      {"var a, b; a = -7.5; b = 2; return a div b;", false, "ok: -3"},
      {"var a, b; a = 9.9; b = 2.9; return a div b;", false, "ok: 4"},
      {"var a; a = 7.5; return a div -1;", false, "ok: -7"},
      {"var a, b; a[0] = -9; b = 4; return a[0] div b;", false, "ok: -2"},
      {"var a, b; a = 2.5; b = 0.4; return a / b div 2;", false, "ok: 3"},
      {"var a; a = 2.5; a = -a; return a;", false, "ok: -2.50"},
      {"var a, i; i = 1; a[i] = 4; a[i] = -a[i] * 2; return a[1];", false, "ok: -8"},
      {"var a; a = -7; return a mod 3;", false, "ok: -1"},
      {"var a, b; a = -7.5; b = 2; return a mod b;", false, "ok: -1.50"},
      {"var a, b; a = 1; b = 0.25; return a / b + 2.5 / b;", false, "ok: 14"},
      {"var a; a = 3; return a * \"ab\";", false, "ok: \"ababab\""},
      {"var a; a = 0; return a * \"ab\";", false, "ok: \"\""},
      {"var s; s = \"abc\"; return s < \"abd\";", false, "ok: 1"},
      {"var a, b; a[2, 3] = 9; b = 2; return a[b, 3] * b;", false, "ok: 18"},
      {"var i, n; n = 0; for (i = 0; i < 5; i += 1) { switch (i) { case 2: continue; default: n += i; } } return n;",
       false, "ok: 8"},
      {"var n; n = 0; repeat (4) { n += 1; if (n == 2) continue; } return n;", false, "ok: 4"},
      {"var i; i = 0; do { i += 1; continue; } until (i > 3); return i;", false, "ok: 4"},
      // Stores past an array's end: in place when unshared, a copy for a sharer
      // that is not the owner, in place (seen by the sharer) for the owner.
      {"var a, b, i; for (i = 0; i < 3; i += 1) a[i] = i + 1; b = a; b[5] = 7; return a[2] * 10 + b[5] + b[2] * 100;",
       false, "ok: 337"},
      {"var a, b; a[0] = 1; b = a; a[4] = 5; return b[4];", false, "ok: 5"},
      // Appending a constant to a local string; a copy taken before keeps its text.
      {"var s, t, i; s = \"a\"; for (i = 0; i < 3; i += 1) { t = s; s += \"bc\"; } return t + \"|\" + s;", false,
       "ok: \"abcbc|abcbcbc\""},
      {"var s; s = \"\"; s = s + \"x\"; s += \"\"; return s;", false, "ok: \"x\""},
  };
  GlobalBuiltins_Install();  // argument0 ...
  Variable_BuiltIn_Init();
  Value_SetString(&Code_Arguments()[0], "5");
  for (const Case& c : cases) {
    if (c.expression) {
      EXPECT_EQ("ok: " + scripttest::Evaluate(c.text), c.want) << c.text;
    } else {
      EXPECT_EQ(scripttest::RunProgram(c.text), c.want) << c.text;
    }
  }
}

TEST_F(VMExec, RealDivisorsOfZeroStopTheRun) {
  // Only an exact zero: a tiny divisor divides, as on the tree interpreter.
  EXPECT_EQ(scripttest::RunProgram("var a, b; a = 1; b = 0.00000000001; return a / b;"), "ok: 100000000000.00");
  EXPECT_EQ(scripttest::RunProgram("var a, b; a = 1; b = 0.00000000001; return a / b + a mod b;"),
            "ok: 100000000000.00");
  const char* programs[] = {
      "var a, b; a = 1; b = 0; return a mod b;",
      "var a; a = 0.5; return 3.5 mod (a - 0.5);",
      "var a; a = 1; return a / 0;",
      "var a; a = 1; return a mod 0;",
      "var a, b; a = 1; b = 0; return a / b;",
  };
  for (const char* text : programs) {
    Error_State().debug_evaluating = true;
    Error_State().code_error_flag = false;
    auto c = scripttest::Compile(text, false);
    ASSERT_TRUE(c->ok) << text;
    Instance inst(0.0f, 0.0f, 100001, 0, false);
    GameValue result = Value_Real(5.0);
    Code_Execute(&inst, &inst, c->code.get(), &result);
    EXPECT_TRUE(Error_State().code_error_flag) << text;
    EXPECT_TRUE(result.IsReal() && result.real == 0.0) << text;
  }
  Error_State().debug_evaluating = false;
}

// Appending what a built-in made to a local: a copy taken before keeps its
// text, the local's own text on the right doubles it, a real local adds as
// before, and a map keeps the keys it was given (inside its nodes or shared).
// A local set to "" and appended to again: a copy of its text keeps that
// text, and a long text's measure (kept by its appends) is not read again.
TEST_F(VMExec, AppendsOfBuiltInTextsLeaveOtherHoldersAlone) {
  InitTDLFunctions();
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"var w, b, i; w = \"\"; for (i = 0; i < 3; i += 1) { w += chr(97 + i); if (i == 1) b = w; } w += chr(100); "
       "return b + \"|\" + w;",
       "ok: \"ab|abcd\""},
      {"var w; w = \"ab\"; w += string_upper(w); w += w; return w;", "ok: \"abABabAB\""},
      {"var k, j; k = 1.5; j = 2; k += j; k += j * 2; return k;", "ok: 7.50"},
      {"var m, k, l, r; m = ds_map_create(); k = \"ab\"; l = string_repeat(\"x\", 30); ds_map_add(m, k, 1); "
       "ds_map_add(m, l, 2); k += chr(99); l += chr(121); r = string(ds_map_exists(m, \"ab\")) + "
       "string(ds_map_exists(m, \"abc\")) + string(ds_map_find_value(m, string_repeat(\"x\", 30))) + "
       "string(ds_map_exists(m, l)) + string_char_at(ds_map_find_first(m), 1); ds_map_destroy(m); return r + k;",
       "ok: \"1020aabc\""},  // "ab" walks first: bucket 1938 (its CRC-32, ~zlib.crc32) before 2719
      {"var w, b, i; for (i = 0; i < 3; i += 1) { w = \"\"; w += chr(97 + i); w += chr(98 + i); if (i == 1) b = w; } "
       "return b + \"|\" + w;",
       "ok: \"bc|cd\""},
      {"var w, b; w = \"xy\" + \"z\"; b = w; w = \"\"; w += \"q\"; return b + \"|\" + w;", "ok: \"xyz|q\""},
      {"var w, i; w = \"\"; for (i = 0; i < 100; i += 1) w += chr(97 + i mod 26); w = \"\"; w += \"x\"; "
       "return string(string_length(w)) + w;",
       "ok: \"1x\""},
  };
  for (const bool plain : {false, true}) {
    VM_PlainMode() = plain;
    for (const Case& c : cases) EXPECT_EQ(scripttest::RunProgram(c.text), c.want) << c.text << (plain ? " (plain)" : "");
  }
  VM_Reset();
}

// An append to a local whose operands are not two texts stops the run as the
// general operator does, in both modes, whatever the local lent to it.
TEST_F(VMExec, AnAppendOfWhatIsNotTextStopsTheRun) {
  InitTDLFunctions();
  const char* programs[] = {
      "var w; w = 5; w += chr(65);",
      "var w, k; w = \"a\"; k = 2; w += k;",
      "var w, k; w = \"a\"; k = 2; w += chr(66) + k;",
      "var w, q; w = \"a\"; w += q;",
      "var w; w = \"a\"; w += string_length(w);",
  };
  for (const bool plain : {false, true}) {
    for (const char* text : programs) {
      SCOPED_TRACE(std::string(text) + (plain ? " (plain)" : ""));
      VM_PlainMode() = plain;
      Error_State().debug_evaluating = true;
      Error_State().code_error_flag = false;
      auto c = scripttest::Compile(text, false);
      ASSERT_TRUE(c->ok) << Code_LastErrorText();
      Instance inst(0.0f, 0.0f, 100001, 0, false);
      Code_Execute(&inst, &inst, c->code.get(), nullptr);
      EXPECT_TRUE(Error_State().code_error_flag);
      Error_State().debug_evaluating = false;
    }
  }
  VM_Reset();
}

// A comparison and the branch on it may run as one step; the count of branches
// (which paces the message pump) still grows by one per branch word run.
TEST_F(VMExec, EveryBranchIsCountedOnce) {
  struct Case {
    const char* text;
    uint32_t branches;
  } cases[] = {
      {"var i; for (i = 0; i < 5; i += 1) {} return i;", 11},        // bf per test, b per pass
      {"var i, n; n = 5; for (i = 0; i < n; i += 1) {} return i;", 11},
      {"var i; for (i = 0; i < 5000; i += 1) {} return i;", 10001},  // past the pump
      {"var i; i = 0; while (i != 3) { i += 1; } return i;", 4},  // a while's bf, then a bt per pass
      // A loop's body, step and test run as one step.
      {"var i, s; s = 0; for (i = 0; i < 5000; i += 1) { s = s + i * 2 - (i mod 7); } return s;", 10001},
      {"var a, i, c; for (i = 0; i < 6; i += 1) { a[i] = i mod 2; } c = 0; "
       "for (i = 0; i < 6; i += 1) { if a[i] { c += a[i]; } } return c;", 32},
      {"var a, i, s; s = 0; for (i = 0; i < 5000; i += 1) { a[i] = i; s += a[i]; } return s;", 10001},
      // A switch on a local: each case tested counts, then the clause's break.
      {"var i, st; st = 0; for (i = 0; i < 6; i += 1) { switch (st) { case 0: st = 1; break; "
       "case 1: st = 2; break; case 2: st = 0; break; } } return st;", 31},
      {"var i, st; st = 0; for (i = 0; i < 3000; i += 1) { switch (st) { case 0: st = 1; break; "
       "case 1: st = 2; break; case 2: st = 0; break; } } return st;", 15001},  // past the pump
      {"var st; st = 5; switch (st) { case 1: st = 0; break; case 2: st = 1; break; } return st;", 3},
      // Ways on that meet jumps: an if's end at a break, an else's jump over
      // onto a break, a switch's jump to its default; each jump counts.
      {"var i, st, n; st = 0; n = 0; for (i = 0; i < 6; i += 1) { switch (st) { "
       "case 0: n += 1; if (n >= 2) { st = 1; n = 0; } break; case 1: st = 0; break; } } return n;", 31},
      {"var i, st; st = 0; for (i = 0; i < 6; i += 1) { switch (st) { case 0: st = 1; break; "
       "case 1: st = 2; break; default: st = 0; break; } } return st;", 31},
      {"var i, st; st = 0; for (i = 0; i < 3000; i += 1) { switch (st) { case 0: st = 1; break; "
       "case 1: st = 2; break; default: st = 0; break; } } return st;", 15001},  // past the pump
      {"var i, st, n; st = 0; n = 0; for (i = 0; i < 6; i += 1) { switch (st) { "
       "case 0: n += 1; if (n mod 2 == 0) st = 1; else st = 0; break; case 1: st = 0; n += 10; break; } } "
       "return n;", 33},
      {"var i, st, n; st = 0; n = 0; for (i = 0; i < 3000; i += 1) { switch (st) { "
       "case 0: n += 1; if (n mod 2 == 0) st = 1; else st = 0; break; case 1: st = 0; n += 10; break; } } "
       "return n;", 16001},  // past the pump
      // An if's body in its condition's block: each bf counts taken or not,
      // the b over an else when the body ran.
      {"var a, i, c; c = 0; for (i = 0; i < 6; i += 1) { a[i] = i mod 3; if (a[i] > 1) { c += 1; a[i] -= 2; } "
       "if (a[i] == 0) c += 0.5; } return c;", 25},
      {"var a, i, c; c = 0; for (i = 0; i < 3000; i += 1) { a[i] = i mod 3; if (a[i] > 1) { c += 1; a[i] -= 2; } "
       "if (a[i] == 0) c += 0.5; } return c;", 12001},  // past the pump
      {"var i, c; c = 0; for (i = 0; i < 6; i += 1) { if (i mod 2) c += 1; else c -= 1; c *= 2; } return c;", 22},
      // A while's body and its test after it as one block, back to the body.
      {"var i, s; i = 0; s = 0; while (i < 5000) { s += i; i += 1; } return s;", 5001},  // past the pump
      {"var i, s; i = 0; s = 0; while (i < 5) { s += i; if (s > 3) s -= 1; i += 1; } return s;", 11},
  };
  // The plain words count one by one: the fast forms must count the same.
  for (const bool plain : {false, true}) {
    VM_PlainMode() = plain;
    for (const Case& c : cases) {
      const uint32_t before = VM_BranchCount();
      scripttest::RunProgram(c.text);
      EXPECT_EQ(VM_BranchCount() - before, c.branches) << c.text << (plain ? " (plain)" : "");
    }
  }
  VM_PlainMode() = false;
}

// A script argument's test and the return of it (a base case), and its store
// into a local, run as one step where the argument is a real: the branch is
// counted once, past the pump too, and a local stored first there is made.
TEST_F(VMExec, ArgumentFormsCountAndStoreAsTheWords) {
  AddScript(0, "base", "if (argument0 < 1) return 0; return argument0;");
  AddScript(1, "keep", "var a; a = argument0; if (a > 2) return a; return -a;");
  AddScript(2, "mark", "var a; a = argument0; return a + \"!\";");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  struct Case {
    const char* text;
    uint32_t branches;
    const char* result;
  } cases[] = {
      // The loop's test and jump per pass and its last test, and each call's test.
      {"var i, s; s = 0; for (i = 0; i < 6; i += 1) s += base(i mod 2); return s;", 19, "ok: 3"},
      {"var i, s; s = 0; for (i = 0; i < 5000; i += 1) s += base(i mod 2); return s;", 15001, "ok: 2500"},
      {"var i, s; s = 0; for (i = 0; i < 6; i += 1) s += keep(i mod 4); return s;", 19, "ok: -1"},
      // An argument that is no real: the words one by one.
      {"return mark(\"x\") + mark(\"y\");", 0, "ok: \"x!y!\""},
  };
  for (const bool plain : {false, true}) {
    VM_PlainMode() = plain;
    for (const Case& c : cases) {
      const uint32_t before = VM_BranchCount();
      EXPECT_EQ(scripttest::RunProgram(c.text), c.result) << c.text << (plain ? " (plain)" : "");
      EXPECT_EQ(VM_BranchCount() - before, c.branches) << c.text << (plain ? " (plain)" : "");
    }
  }
  VM_PlainMode() = false;
}

TEST_F(VMExec, ScriptCallsSetAndRestoreTheArguments) {
  AddScript(0, "inner", "return argument_count * 1000 + argument0 * 100 + argument2 * 10 + argument3;");
  AddScript(1, "outer", "var r; r = inner(1, 2, 3); return r * 100 + argument_count * 10 + argument0;");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  EXPECT_EQ(scripttest::RunProgram("return outer(7);"), "ok: 313017");
}

// A script's string arguments stay its own while calls deeper than any before
// it made new call records, read by name and through the argument array.
TEST_F(VMExec, ArgumentsOutliveDeeperCalls) {
  AddScript(0, "deep",
            "if (argument0 <= 0) return argument[1]; var r; r = deep(argument0 - 1, argument1 + \"x\"); "
            "if (argument_count != 2) return \"count\"; return r + argument[1] + \"|\";");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  for (const bool plain : {false, true}) {
    VM_PlainMode() = plain;
    EXPECT_EQ(scripttest::RunProgram("return deep(3, \"a\");"), "ok: \"axxxaxx|ax|a|\"") << plain;
    // A run's calls 40 deep, each level deeper than the run went before.
    std::string expected = "a" + std::string(40, 'x');
    for (int n = 1; n <= 40; ++n) expected += "a" + std::string(static_cast<size_t>(40 - n), 'x') + "|";
    EXPECT_EQ(scripttest::RunProgram("return deep(40, \"a\");"), "ok: \"" + expected + "\"") << plain;
  }
  VM_Reset();
}

// A built-in that writes a cell past the count (as code it runs may): the next
// call still finds that cell clear, and the caller finds its value after it.
void PokeCellFive(GameValue& result, Instance*, Instance*, int, GameValue*) {
  Value_SetReal(&Code_Arguments()[5], 9.0);
  Value_SetReal(&result, 0.0);
}

TEST_F(VMExec, CellsABuiltInWroteAreSavedAcrossACall) {
  Function_Register("poke_cell_five", PokeCellFive, 0);
  AddScript(0, "inner", "return argument5 * 1000 + argument_count;");
  AddScript(1, "outer", "poke_cell_five(); var r; r = inner(1); return r * 100 + argument5 * 10 + argument0;");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  EXPECT_EQ(scripttest::RunProgram("return outer(3);"), "ok: 193");
  // The run's own cells are back as they were.
  EXPECT_EQ(Code_Arguments()[5].real, 0.0);
}

// Script 0 from inside a built-in: a run of its own within the caller's.
void RunScriptZero(GameValue& result, Instance* self, Instance* other, int argc, GameValue* args) {
  Script_Execute(0, self, other, argc, &result, args);
}

TEST_F(VMExec, LocalsSetAfterCallsAndNestedRunsKeepTheirValues) {
  Function_Register("run_script_zero", RunScriptZero, 1);
  AddScript(0, "inner", "var a, b; a = argument0 * 2; b = a + 1; return a * 10 + b;");
  AddScript(1, "outer",
            "var p, q; p = run_script_zero(argument0); q = inner(p); p += run_script_zero(1); "
            "return p * 10000 + q;");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  EXPECT_EQ(scripttest::RunProgram("var r; r = outer(3); return r + inner(0) + run_script_zero(0);"), "ok: 901477");
}

// Script argument0 with argument1 as its one argument, from a built-in: a run
// with no calling script to return into.
void RunScriptWithOne(GameValue& result, Instance* self, Instance* other, int, GameValue* args) {
  Script_Execute(static_cast<int32_t>(args[0].real), self, other, 1, &result, &args[1]);
}

// The returns the VM takes straight from a compared, computed or pushed
// argument, also where the script is the run's first.
TEST_F(VMExec, ScriptsReturnAtOnceAlsoWithoutACaller) {
  Function_Register("run_script_with_one", RunScriptWithOne, 2);
  AddScript(0, "fibz", "if argument0 < 2 return argument0; return fibz(argument0 - 1) + fibz(argument0 - 2);");
  AddScript(1, "downz", "if argument0 >= 3 { return argument0 - 1; } return argument0;");
  AddScript(2, "less", "return argument0 - 1;");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  struct Case {
    int script;
    double argument;
    const char* result;
  };
  const Case cases[] = {{0, 1, "ok: 1"},  {0, 0.5, "ok: 0.50"}, {0, 10, "ok: 55"}, {1, 1, "ok: 1"},
                        {1, 4, "ok: 3"},  {2, 1, "ok: 0"},      {2, -2, "ok: -3"}};
  for (const Case& c : cases) {
    const std::string call = "run_script_with_one(" + std::to_string(c.script) + ", " + std::to_string(c.argument) + ")";
    EXPECT_EQ(scripttest::RunProgram("return " + call + ";"), c.result) << call;
    EXPECT_EQ(scripttest::RunProgram("return fibz(3) + " + call + " * 100;"),
              scripttest::RunProgram("return 2 + " + call + " * 100;"))
        << call;
  }
}

// A script run off its end or left by `exit` (also from inside a switch,
// whose value is still on the stack, or a with-statement) gives its caller 0,
// and the caller's own values on the stack stay where they were.
TEST_F(VMExec, ScriptsWithoutAReturnGiveZeroToTheirCaller) {
  AddScript(0, "noret", "var s; s = \"text\"; s += \"more\"; global.t += argument0;");
  AddScript(1, "exits", "switch (argument0) { case 1: exit; } global.t += 100;");
  AddScript(2, "exitwith", "with (self) { exit; } global.t += 1000;");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  for (const bool plain : {false, true}) {
    VM_PlainMode() = plain;
    EXPECT_EQ(scripttest::RunProgram("global.t = 0; var r; r = 7 + noret(2) + exits(1) * 10 + exits(2) * 100 + "
                                     "exitwith() * 1000 + noret(3); return r * 100000 + global.t;"),
              "ok: 700105")
        << plain;
    EXPECT_EQ(scripttest::RunProgram("global.t = 0; noret(4); exits(1); exitwith(); return noret(5) * 100 + global.t;"),
              "ok: 9")
        << plain;
  }
  VM_PlainMode() = false;
}

// The arguments a built-in gets, in order, as one number (the first the
// highest digit); -1 when one of them still carries a stack slot's tag or is
// not a real.
void DigitsOfArguments(GameValue& result, Instance*, Instance*, int argc, GameValue* args) {
  double digits = 0;
  for (int i = 0; i < argc; ++i) {
    if (args[i].pad != 0 || !args[i].IsReal()) {
      Value_SetReal(&result, -1);
      return;
    }
    digits = digits * 10 + args[i].real;
  }
  Value_SetReal(&result, digits + argc * 1e17);
}

// Calls of each count of arguments, to built-ins that run no code and to ones
// that may, and to scripts: each gets its arguments in order, and a script
// its count, and the caller's values below the call stay.
TEST_F(VMExec, CallsOfEveryCountTakeTheirArgumentsInOrder) {
  Function_Register("digits_values", DigitsOfArguments, -1, BuiltinReach::kValuesOnly);
  Function_Register("digits_any", DigitsOfArguments, -1, BuiltinReach::kAnything);
  AddScript(0, "digits_script",
            "var d, i; d = 0; for (i = 0; i < argument_count; i += 1) d = d * 10 + argument[i]; "
            "return d + argument_count * 100000000000000000;");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  for (const bool plain : {false, true}) {
    VM_PlainMode() = plain;
    for (int n = 0; n <= 16; ++n) {
      std::string list;
      double digits = 0;
      for (int i = 0; i < n; ++i) {
        const int digit = (i * 7 + 3) % 10;
        list += (i ? ", " : "") + std::to_string(digit);
        digits = digits * 10 + digit;
      }
      // (Past 15 digits the number rounds, the same way on each path.)
      const double expected = 3 + digits + n * 1e17;
      for (const char* callee : {"digits_values", "digits_any", "digits_script"}) {
        const std::string call = std::string(callee) + "(" + list + ")";
        const std::string program = "var r; r = 3 + " + call + "; return r;";
        auto c = scripttest::Compile(program, false);
        ASSERT_TRUE(c->ok) << Code_LastErrorText();
        Instance inst(0.0f, 0.0f, 100001, 0, false);
        GameValue result{};
        ASSERT_TRUE(Code_Execute(&inst, &inst, c->code.get(), &result)) << call;
        EXPECT_EQ(result.real, expected) << call << (plain ? " (plain)" : "");
        Value_Free(&result);
      }
    }
  }
  VM_PlainMode() = false;
}

// With the call trace on, each script call is logged as it is made (also the
// calls the handlers of one pushed value enter), and gives what it gives without.
TEST_F(VMExec, TheCallTraceLogsEachScriptCall) {
  AddScript(0, "twice", "return argument0 * 2;");
  AddScript(1, "fourfold", "return twice(twice(argument0 - 1));");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  const std::string program = "return fourfold(4) + twice(1);";
  EXPECT_EQ(scripttest::RunProgram(program), "ok: 14");
  log.clear();
  VM_CallTrace() = true;
  const std::string traced = scripttest::RunProgram(program);
  VM_CallTrace() = false;
  EXPECT_EQ(traced, "ok: 14");
  auto count = [&](const std::string& line) {
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("script call = fourfold\n"), 1u) << log;
  EXPECT_EQ(count("script call = twice\n"), 3u) << log;
}

TEST_F(VMExec, RunawayRecursionStopsWithTheStackOverflowError) {
  AddScript(0, "down", "return down(argument0 + 1);");
  ASSERT_TRUE(PrepareAll());
  // While the debugger evaluates, an error ends the run instead of the process.
  Error_State().debug_evaluating = true;
  auto c = scripttest::Compile("return down(0);", false);
  Instance inst(0.0f, 0.0f, 100001, 0, false);
  GameValue result = Value_Real(5.0);
  Code_Execute(&inst, &inst, c->code.get(), &result);
  EXPECT_TRUE(Error_State().code_error_flag);
  EXPECT_TRUE(result.IsReal());
  EXPECT_EQ(result.real, 0.0);
  EXPECT_EQ(Code_ArgumentCount(), 0);
}

// The cap counts script calls: one less than it runs, the cap itself stops.
TEST_F(VMExec, TheCallDepthCapIsExact) {
  AddScript(0, "down", "if (argument0 <= 0) return argument_count * 7; return down(argument0 - 1);");
  ASSERT_TRUE(PrepareAll());
  EXPECT_EQ(scripttest::RunProgram("return down(" + std::to_string(kVMMaxCallDepth - 1) + ");"), "ok: 7");
  Error_State().debug_evaluating = true;
  auto c = scripttest::Compile("return down(" + std::to_string(kVMMaxCallDepth) + ");", false);
  Instance inst(0.0f, 0.0f, 100001, 0, false);
  GameValue result = Value_Real(5.0);
  Code_Execute(&inst, &inst, c->code.get(), &result);
  EXPECT_TRUE(Error_State().code_error_flag);
  EXPECT_EQ(result.real, 0.0);
}

TEST_F(VMExec, RunawayRecursionEndsTheProcess) {
  AddScript(0, "down", "return down(argument0 + 1);");
  ASSERT_TRUE(PrepareAll());
  auto c = scripttest::Compile("return down(0);", false);
  Instance inst(0.0f, 0.0f, 100001, 0, false);
  EXPECT_EXIT(Code_Execute(&inst, &inst, c->code.get(), nullptr), ::testing::ExitedWithCode(255), "");
}

// Each array index is checked to lie in 0..31999 before it is combined or used:
// otherwise -1 would address the whole value and a large index another row.
TEST_F(VMExec, ArrayIndicesOutsideARowStopTheRun) {
  struct Case {
    const char* statement;
    const char* cell;  // where the store lands when i is in range ("" for a read)
  } cases[] = {
      {"global.a[i] = 1;", "[I]"},
      {"global.a[i, 0] = 1;", "[I, 0]"},
      {"global.a[0, i] = 1;", "[0, I]"},
      {"x = global.a[i - 31999];", ""},
  };
  const int32_t indices[] = {-1, -5, 32000, 2000000000, 31999, 31998};
  for (const Case& c : cases) {
    for (const int32_t i : indices) {
      const std::string n = std::to_string(i);
      const std::string text = "var i, x; global.a = 0; global.a[0] = 5; i = " + n + "; " + c.statement;
      SCOPED_TRACE(text);
      Error_State().debug_evaluating = true;
      Error_State().code_error_flag = false;
      auto code = scripttest::Compile(text, false);
      ASSERT_TRUE(code->ok);
      Instance inst(0.0f, 0.0f, 100001, 0, false);
      Code_Execute(&inst, &inst, code->code.get(), nullptr);
      // The read has one cell to find, at i = 31999; at 31998 its index is -1,
      // which a read takes as the whole value.
      const bool outside = c.cell[0] != '\0' ? i < 0 || i >= 32000 : i != 31999 && i != 31998;
      EXPECT_EQ(Error_State().code_error_flag, outside);
      Error_State().debug_evaluating = false;
      EXPECT_EQ(scripttest::RunProgram("return global.a[0];"), "ok: 5");
      if (!outside && c.cell[0] != '\0') {
        std::string cell = c.cell;
        cell.replace(cell.find('I'), 1, n);
        EXPECT_EQ(scripttest::RunProgram("return global.a" + cell + ";"), "ok: 1");
      }
    }
  }
  // Constant indices in range need no check; a variable index gets one per
  // index: a `break` word, or for the last index of an element word (an array
  // the instance holds, a local grid) the element word's own.
  struct Listing {
    const char* text;
    size_t checks, element_words;
  } listings[] = {
      {"var i, a; a[3] = 1; a[2, 31999] = 1; a[i] = 1; a[i, i] = 1; a[-1] = 1;", 3u, 2u},
      {"var i; a[3] = 1; a[2, 31999] = 1; a[i] = 1; a[i, i] = 1; a[-1] = 1;", 1u, 5u},
  };
  for (const Listing& l : listings) {
    const std::string listing = List(l.text);
    auto count = [&listing](const char* what) {
      size_t n = 0;
      for (size_t at = listing.find(what); at != std::string::npos; at = listing.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("break"), l.checks) << listing;
    EXPECT_EQ(count("popel"), l.element_words) << listing;
  }
}

// A compound assignment on a cell that fails (an index out of range, a cell
// not there, an operand the operator refuses, a zero divisor) stops the run
// with the cell as it was, on the plain words and on the fast ones alike.
TEST_F(VMExec, ACompoundOnACellThatFailsLeavesTheCell) {
  const char* statements[] = {
      "global.a[i + 32000] += 1;", "global.a[i - 1] -= 2;", "global.a[i + 9] *= 3;", "global.a[i] -= \"s\";",
      "global.a[i] /= i;",         "global.a[i, i + 40000] += 1;", "bag[i] /= 0;", "bag[i + 3] += 1;",
      "var l; l = global.a; l[i] += \"s\";",
      "var l; l = global.a; l[i - 1] -= 2;",  "global.a[1] = \"s\"; global.a[i + 1] *= 2;",
  };
  for (const bool plain : {false, true}) {
    for (const char* statement : statements) {
      const std::string text =
          "var i, k; global.a = 0; global.a[0] = 5; bag[0] = 5; i = 0; for (k = 0; k < 3; k += 1) global.a[i] += 0; " +
          std::string(statement);
      SCOPED_TRACE(text + (plain ? " (plain)" : ""));
      VM_PlainMode() = plain;
      Error_State().debug_evaluating = true;
      Error_State().code_error_flag = false;
      auto code = scripttest::Compile(text, false);
      ASSERT_TRUE(code->ok) << Code_LastErrorText();
      Instance inst(0.0f, 0.0f, 100001, 0, false);
      Code_Execute(&inst, &inst, code->code.get(), nullptr);
      EXPECT_TRUE(Error_State().code_error_flag);
      Error_State().debug_evaluating = false;
      EXPECT_EQ(scripttest::RunProgram("return global.a[0];"), "ok: 5");
    }
  }
  VM_Reset();
}

// The element words check a store's index before the next is computed, as the
// plain words and the tree do: a row out of range stops the run before the
// column's call runs. A read computes its indices and fails on the read.
TEST_F(VMExec, AnElementsRowIsCheckedBeforeItsColumnIsComputed) {
  AddScript(0, "bump", "global.seen += 1; return 1;");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  const char* statements[] = {"g[i, bump()] = 1;", "v = g[i, bump()];", "grid[i, bump()] += 2;",
                              "global.t[i, bump()] = 3;"};
  for (const char* statement : statements) {
    for (const int32_t i : {-1, 32000, 2}) {
      const std::string text = "var g, i, v; global.seen = 0; g[2, 1] = 5; grid[2, 1] = 5; global.t[2, 1] = 5; i = " +
                               std::to_string(i) + "; " + statement;
      SCOPED_TRACE(text);
      Error_State().debug_evaluating = true;
      Error_State().code_error_flag = false;
      auto code = scripttest::Compile(text, false);
      ASSERT_TRUE(code->ok) << Code_LastErrorText();
      Instance inst(0.0f, 0.0f, 100001, 0, false);
      Code_Execute(&inst, &inst, code->code.get(), nullptr);
      EXPECT_EQ(Error_State().code_error_flag, i != 2);
      Error_State().debug_evaluating = false;
      const bool read = std::string(statement).rfind("v = ", 0) == 0;
      EXPECT_EQ(scripttest::RunProgram("return global.seen;"), i == 2 || read ? "ok: 1" : "ok: 0");
    }
  }
}

// Byte code that did not come from the generator: every fault ends the run with
// an error (here: the debugger evaluating), never reads memory it does not own.
TEST_F(VMExec, MalformedByteCodeIsRefusedAsItRuns) {
  const uint32_t popz_v = 0x9F050000u, push_e1 = 0xC00F0001u;
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
  } cases[] = {
      {"popz on an empty stack", {popz_v}},
      {"an integer popped as a value", {push_e1, popz_v}},
      {"add with one operand", {push_e1, 0x08220000u}},
      {"popenv without pushenv", {0xBC000000u}},
      {"the unwinding popenv without pushenv", {0xBCF00000u}},
      {"a string operand naming no text", {0xC0060000u, 7u}},
      {"a value read whose target is a double", {0xC0000000u, 0u, 0u, 0xC0050000u, 0x80000000u | 100000u}},
      {"a call missing its arguments", {0xDA020002u, 0u}},
      {"ret of a boolean that is an integer", {push_e1, 0x9D040000u}},
      {"a bool branch on an integer", {push_e1, 0xB8000001u}},
      {"the stack shuffle", {push_e1, push_e1, 0x412F0001u, 0u}},
      {"a store of a string that is an integer", {push_e1, 0x41650000u | 0xFFFFu, 0xA0000000u | 100000u}},
      {"an element read without its index", {0xC20500FAu, 100000u}},
      {"an element read whose row is a double", {0xC0000000u, 0u, 0x3FF00000u, push_e1, 0xC20501FAu, 100000u}},
      {"an element store without its value", {push_e1, 0x462500FAu, 100000u}},
      {"an element read of a `.v` column that is an integer", {push_e1, 0xC20502FAu, 100000u}},
      {"a compound's read without its index", {0xC20504FAu, 100000u}},
      {"a compound's store without the cell's value", {push_e1, push_e1, 0x462210FAu, 100000u}},
      {"a compound's store of an operator it has not", {push_e1, push_e1, push_e1, 0x462270FAu, 100000u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(VM_CheckCode(c.words.data(), static_cast<int32_t>(c.words.size() * 4), 8).ok);
    CCode code("", false);
    code.compiled = true;
    code.code = new VMBuffer(c.words.data(), static_cast<int32_t>(c.words.size() * 4), false);
    Instance inst(0.0f, 0.0f, 100001, 0, false);
    Error_State().debug_evaluating = true;
    GameValue result{};
    Code_Execute(&inst, &inst, &code, &result);
    EXPECT_TRUE(Error_State().code_error_flag);
    Value_Free(&result);
    Error_State().debug_evaluating = false;
  }
  // An element word names its variable in an operand word, which it must have.
  const uint32_t no_operand[] = {push_e1, 0xC20F00FAu};
  const VMCheckResult refused = VM_CheckCode(no_operand, sizeof no_operand, 0);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.offset, 4);
}

// A continue inside a switch drops the switch value before it branches, so
// loops keep the stack balanced. A switch on a local with constant cases keeps
// no value (each case reads the local), so neither drops one.
TEST_F(VMExec, ContinueInsideASwitchDropsTheSwitchValue) {
  const struct {
    const char* value;
    size_t drops;
  } cases[] = {
      {"s + \"\"", 2u},  // the continue's and the switch's own
      {"s", 0u},
  };
  for (const auto& c : cases) {
    const std::string listing = List(std::string("var i, s; s = \"a\"; for (i = 0; i < 3; i += 1) { switch (") +
                                     c.value + ") { case \"a\": continue; } }");
    size_t drops = 0;
    for (size_t at = listing.find("popz.v"); at != std::string::npos; at = listing.find("popz.v", at + 1)) ++drops;
    EXPECT_EQ(drops, c.drops) << listing;
  }
}

uint32_t PushE(int16_t v) { return 0xC00F0000u | static_cast<uint16_t>(v); }
uint32_t Two(uint8_t op, uint8_t left, uint8_t right) {
  return static_cast<uint32_t>(op) << 24 | static_cast<uint32_t>(left) << 20 | static_cast<uint32_t>(right) << 16;
}
void PushD(std::vector<uint32_t>* w, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  w->insert(w->end(), {0xC0000000u, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)});
}

// Runs hand-made byte code whose `.s` operands name `strings`; the value it
// returns, or "error" when the run stopped on an error.
std::string RunWords(std::vector<uint32_t> words, const std::vector<std::string>& strings = {}) {
  words.push_back(0x9D050000u);  // ret.v
  CCode code("", false);
  code.compiled = true;
  code.vm_strings = strings;
  code.code = new VMBuffer(words.data(), static_cast<int32_t>(words.size() * 4), false);
  Instance inst(0.0f, 0.0f, 100001, 0, false);
  Error_State().debug_evaluating = true;
  GameValue result{};
  Code_Execute(&inst, &inst, &code, &result);
  Error_State().debug_evaluating = false;
  std::string out = Error_State().code_error_flag ? "error" : scripttest::Show(result);
  Value_Free(&result);
  return out;
}

// Byte code bound to a container's entry names the container's strings with its
// `.s` operands: an empty slot of the string chunk pushes the empty text.
TEST_F(VMExec, ContainerCodePushesTheContainersStrings) {
  struct Entries final : ICodeContainer {
    std::vector<uint32_t> words;
    bool HasByteCode() const override { return true; }
    int32_t EntryCount() const override { return 1; }
    bool Entry(int32_t, CodeEntryInfo* out) const override {
      out->name = "gml_entry";
      out->words = words.data();
      out->size = static_cast<int32_t>(words.size() * 4);
      out->string_count = StringCount();
      return true;
    }
    const char* String(int32_t index) const override { return index == 0 ? "from the container" : nullptr; }
    int32_t StringCount() const override { return 2; }
  };
  struct Case {
    uint32_t index;
    const char* shown;
  } cases[] = {{0, "\"from the container\""}, {1, "\"\""}};
  for (const Case& c : cases) {
    static Entries entries;
    entries.words = {0xC0060000u, c.index, Two(VM_CONV, VMT_VAR, VMT_STRING), 0x9D050000u};
    Code_SetContainer(&entries);
    CCode code(0, false);
    ASSERT_NE(code.code, nullptr) << c.index;
    Instance inst(0.0f, 0.0f, 100001, 0, false);
    GameValue result{};
    Code_Execute(&inst, &inst, &code, &result);
    EXPECT_EQ(scripttest::Show(result), c.shown) << c.index;
    Value_Free(&result);
    Code_SetContainer(nullptr);
  }
}

// Byte code calling an extension function that no package defines stops on an
// error naming the function instead of getting a silent 0.
TEST_F(VMExec, AnExtensionCallFromByteCodeIsAnErrorNamingIt) {
  const std::vector<uint32_t> call = {0xDA020000u, 500003u};  // call.i: extension function 3, no arguments
  EXPECT_EQ(RunWords(call), "error");
  std::vector<uint32_t> words = call;
  words.push_back(0x9D050000u);  // ret.v
  CCode code("", false);
  code.compiled = true;
  code.code = new VMBuffer(words.data(), static_cast<int32_t>(words.size() * 4), false);
  Instance inst(0.0f, 0.0f, 100001, 0, false);
  Error_State().dialog_enabled = false;
  EXPECT_EXIT(
      {
        // The report goes to the output console, on standard output.
        Console_SetCapture(nullptr);
        Console_SetEcho(true);
        dup2(2, 1);
        Code_Execute(&inst, &inst, &code, nullptr);
      },
      ::testing::ExitedWithCode(255), "call of extension function 3: No extension function has the id 3");
}

TEST_F(VMExec, TypedOperatorsFollowTheirOperandTypes) {
  std::vector<uint32_t> real_rem;
  PushD(&real_rem, 7.9);
  PushD(&real_rem, 2.5);
  real_rem.insert(real_rem.end(), {Two(VM_REM, VMT_DOUBLE, VMT_DOUBLE), Two(VM_CONV, VMT_VAR, VMT_DOUBLE)});
  std::vector<uint32_t> rem_by_half;
  rem_by_half.push_back(PushE(1));
  PushD(&rem_by_half, 0.5);
  rem_by_half.insert(rem_by_half.end(), {Two(VM_REM, VMT_INT, VMT_DOUBLE), Two(VM_CONV, VMT_VAR, VMT_DOUBLE)});
  std::vector<uint32_t> big;
  PushD(&big, 1e20);
  big.insert(big.end(), {Two(VM_CONV, VMT_STRING, VMT_DOUBLE), Two(VM_CONV, VMT_VAR, VMT_STRING)});
  std::vector<uint32_t> tenth;
  PushD(&tenth, 0.1);
  tenth.insert(tenth.end(), {Two(VM_CONV, VMT_STRING, VMT_DOUBLE), Two(VM_CONV, VMT_VAR, VMT_STRING)});
  const uint32_t push_s0 = 0xC0060000u, push_s1 = 0xC0060000u;
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    std::vector<std::string> strings;
    const char* want;
  } cases[] = {
      {"7 / 2 on integers", {PushE(7), PushE(2), Two(VM_DIV, VMT_INT, VMT_INT), Two(VM_CONV, VMT_VAR, VMT_INT)}, {}, "3"},
      {"7.9 div 2.5", real_rem, {}, "3"},
      {"1 div 0.5", rem_by_half, {}, "error"},
      {"-7 mod 3", {PushE(-7), PushE(3), Two(VM_MOD, VMT_INT, VMT_INT), Two(VM_CONV, VMT_VAR, VMT_INT)}, {}, "-1"},
      {"1 / 0 on integers", {PushE(1), PushE(0), Two(VM_DIV, VMT_INT, VMT_INT), Two(VM_CONV, VMT_VAR, VMT_INT)}, {},
       "error"},
      {"3 * ab", {PushE(3), push_s0, 0, Two(VM_MUL, VMT_INT, VMT_STRING), Two(VM_CONV, VMT_VAR, VMT_STRING)}, {"ab"},
       "\"ababab\""},
      {"ab * 3", {push_s0, 0, PushE(3), Two(VM_MUL, VMT_STRING, VMT_INT), Two(VM_CONV, VMT_VAR, VMT_STRING)}, {"ab"},
       "error"},
      {"0 * ab", {PushE(0), push_s0, 0, Two(VM_MUL, VMT_INT, VMT_STRING), Two(VM_CONV, VMT_VAR, VMT_STRING)}, {"ab"},
       "\"\""},
      {"true to .b", {push_s0, 0, Two(VM_CONV, VMT_BOOL, VMT_STRING), Two(VM_CONV, VMT_VAR, VMT_BOOL)}, {"true"}, "1"},
      {"True to .b", {push_s0, 0, Two(VM_CONV, VMT_BOOL, VMT_STRING), Two(VM_CONV, VMT_VAR, VMT_BOOL)}, {"True"}, "0"},
      {"1e20 to .s", big, {}, "\"1e+20\""},
      {"0.1 to .s", tenth, {}, "\"0.1\""},
      {"5 to .s", {PushE(5), Two(VM_CONV, VMT_STRING, VMT_INT), Two(VM_CONV, VMT_VAR, VMT_STRING)}, {}, "\"5\""},
      {"abc < abd", {push_s0, 0, push_s1, 1, Two(VM_SLT, VMT_STRING, VMT_STRING), Two(VM_CONV, VMT_VAR, VMT_BOOL)},
       {"abc", "abd"}, "1"},
      {"empty == empty", {push_s0, 0, push_s1, 1, Two(VM_SEQ, VMT_STRING, VMT_STRING), Two(VM_CONV, VMT_VAR, VMT_BOOL)},
       {"", ""}, "1"},
      {"a text against a number", {push_s0, 0, PushE(1), Two(VM_SEQ, VMT_STRING, VMT_INT)}, {"a"}, "error"},
      {"a text negated", {push_s0, 0, Two(VM_NEG, 0, VMT_STRING)}, {"a"}, "error"},
      {"-2147483648 div -1 wraps", {0xC0020000u, 0x80000000u, PushE(-1), Two(VM_REM, VMT_INT, VMT_INT),
                                    Two(VM_CONV, VMT_VAR, VMT_INT)}, {}, "-2147483648"},
      {"a long shifted by 64", {0xC0030000u, 5u, 0u, PushE(64), Two(VM_SHL, VMT_LONG, VMT_INT),
                                Two(VM_CONV, VMT_VAR, VMT_LONG)}, {}, "0"},
      {"-1 >> 100 on a long", {0xC0030000u, 0xFFFFFFFFu, 0xFFFFFFFFu, PushE(100), Two(VM_SHR, VMT_LONG, VMT_INT),
                               Two(VM_CONV, VMT_VAR, VMT_LONG)}, {}, "-1"},
      {"~2.7 on a real", {0}, {}, "-3"},
  };
  // ~2.7: not of a `.d`.
  cases[20].words.clear();
  PushD(&cases[20].words, 2.7);
  cases[20].words.insert(cases[20].words.end(), {Two(VM_NOT, 0, VMT_DOUBLE), Two(VM_CONV, VMT_VAR, VMT_DOUBLE)});
  for (const Case& c : cases) EXPECT_EQ(RunWords(c.words, c.strings), c.want) << c.name;
}

// A world of one object with several instances.
class VMWorld : public NullWorldService {
 public:
  std::vector<Instance*> room;
  std::vector<std::vector<Instance*>> objects;

  Instance* FindInstance(int32_t id) override {
    for (Instance* i : room)
      if (i->id == id) return i;
    return nullptr;
  }
  void VisitRoomInstances(InstanceVisitor visit) override {
    for (Instance* i : room)
      if (!visit(i)) return;
  }
  void VisitObjectInstances(int32_t object_index, InstanceVisitor visit) override {
    if (object_index < 0 || object_index >= static_cast<int32_t>(objects.size())) return;
    for (Instance* i : objects[static_cast<size_t>(object_index)])
      if (!visit(i)) return;
  }
};

// Two instances are visited in list order, three or more from the last to the
// first (the tree interpreter always uses list order).
// A script left from inside its own with-statement (by a return, an exit, or
// calls nested so) gives its caller back the caller's self and other.
TEST_F(VMExec, AScriptLeftInsideAWithGivesTheCallerItsSelfAndOther) {
  Instance a(0.0f, 0.0f, 100001, 0, false), b(0.0f, 0.0f, 100002, 1, false), runner(0.0f, 0.0f, 100009, 2, false);
  VMWorld world;
  world.room = {&a, &b, &runner};
  world.objects = {{&a}, {&b}, {&runner}};
  Services_SetWorld(&world);
  AddScript(0, "visit_ret", "with (100002) { return k; } return \"none\";");
  AddScript(1, "visit_exit", "with (100002) { global.s += k; exit; } global.s += \"after\";");
  AddScript(2, "visit_deep",
            "with (100002) { if argument0 > 0 return visit_deep(argument0 - 1) + k; return k; } return \"none\";");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  const std::string program =
      "with (100001) k = \"a\"; with (100002) k = \"b\"; k = \"r\"; global.s = \"\"; "
      "with (100001) { global.s += visit_ret() + k + other.k; visit_exit(); global.s += k + other.k; "
      "global.s += visit_deep(2) + k + other.k; } "
      "global.s += k; return global.s;";
  EXPECT_EQ(scripttest::RunProgram(program, &runner), "ok: \"barbarbbbarr\"");
  Services_SetWorld(nullptr);
}

// Script argument0 with the arguments after it, from a built-in: a run of its own.
void RunScriptOfFirst(GameValue& result, Instance* self, Instance* other, int argc, GameValue* args) {
  Script_Execute(static_cast<int32_t>(args[0].real), self, other, argc - 1, &result, args + 1);
}

// A run keeps its records for the next run at its depth: a run after one
// stopped by an error deep in calls and inside a with-statement (at the top or
// in a run from a built-in), or after a recursion deeper than any before,
// starts as a fresh one: its own self and other, no with-record, the outside's
// argument count, and script calls with clear argument cells.
TEST_F(VMExec, ARunAfterAStoppedOrDeepRunStartsAsAFreshOne) {
  InitTDLFunctions();
  Function_Register("run_script", RunScriptOfFirst, -1);
  Instance a(0.0f, 0.0f, 100001, 0, false), b(0.0f, 0.0f, 100002, 1, false), runner(0.0f, 0.0f, 100009, 2, false);
  VMWorld world;
  world.room = {&a, &b, &runner};
  world.objects = {{&a}, {&b}, {&runner}};
  Services_SetWorld(&world);
  AddScript(0, "fail_deep",
            "var v; v = argument0 + argument1; if (argument0 <= 0) with (100002) return 1 / (v - v); "
            "with (100001) return fail_deep(argument0 - 1, v) + v;");
  AddScript(1, "sum3", "return argument0 + argument1 + argument2 + argument_count * 100;");
  AddScript(2, "down", "if (argument0 <= 0) return argument1; var w; w = argument0; return down(w - 1, argument1 + w);");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  // sum3(1, 2, 3) = 306; run_script(sum3, 4, 5) = 209 (argument2 is 0).
  const std::string probe =
      "k = \"r\"; var u; u = 7; return string(id) + \":\" + string(other.id) + \":\" + string(argument_count) + "
      "\":\" + string(sum3(1, 2, 3)) + \":\" + string(run_script(1, 4, 5)) + \":\" + k + string(u);";
  const std::string want = "ok: \"100009:100009:0:306:209:r7\"";
  struct Case {
    const char* before;
    bool stops;
    const char* result;  // of the run before, when it ends
  } cases[] = {
      {"k = \"x\"; return fail_deep(30, 1);", true, nullptr},
      {"with (100002) return run_script(0, 12, 1);", true, nullptr},
      {"return down(70, 0);", false, "ok: 2485"},  // 70 * 71 / 2
  };
  for (const bool plain : {false, true}) {
    VM_PlainMode() = plain;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.before) + (plain ? " (plain)" : ""));
      Error_State().debug_evaluating = true;
      Error_State().code_error_flag = false;
      const std::string got = scripttest::RunProgram(c.before, &runner);
      EXPECT_EQ(Error_State().code_error_flag, c.stops);
      if (c.result != nullptr) {
        EXPECT_EQ(got, c.result);
      }
      Error_State().debug_evaluating = false;
      Error_State().code_error_flag = false;
      EXPECT_EQ(Code_ArgumentCount(), 0);
      EXPECT_EQ(scripttest::RunProgram(probe, &runner), want);
      EXPECT_FALSE(Error_State().code_error_flag);
    }
  }
  VM_PlainMode() = false;
  Services_SetWorld(nullptr);
}

TEST_F(VMExec, WithVisitsInstancesInTheVMsOrder) {
  Instance a(0.0f, 0.0f, 100001, 0, false), b(0.0f, 0.0f, 100002, 0, false), c(0.0f, 0.0f, 100003, 1, false),
      d(0.0f, 0.0f, 100004, 1, false), e(0.0f, 0.0f, 100005, 1, false), runner(0.0f, 0.0f, 100009, 2, false);
  VMWorld world;
  world.room = {&a, &b, &c, &d, &e, &runner};
  world.objects = {{&a, &b}, {&c, &d, &e}, {&runner}};
  Services_SetWorld(&world);
  const char* set = "with (100001) k = \"a\"; with (100002) k = \"b\"; with (100003) k = \"c\"; "
                    "with (100004) k = \"d\"; with (100005) k = \"e\"; global.s = \"\"; ";
  struct Case {
    const char* body;
    const char* want;
  } cases[] = {
      {"with (0) global.s += k; return global.s;", "ok: \"ab\""},
      {"with (1) global.s += k; return global.s;", "ok: \"edc\""},
      {"with (1) { global.s += k; break; } return global.s;", "ok: \"e\""},
      {"with (noone) global.s += k; with (7) global.s += k; return global.s;", "ok: \"\""},
      {"with (1) { with (0) global.s += other.k + k; } return global.s;", "ok: \"eaebdadbcacb\""},
  };
  for (const Case& cs : cases) {
    EXPECT_EQ(scripttest::RunProgram(std::string(set) + cs.body, &runner), cs.want) << cs.body;
  }
  Services_SetWorld(nullptr);
}

// A with-statement in a loop reads and writes the variables of the instance
// it is on, and its own instance's again once left, while the loop's
// statements keep what they found of the variables when self stays the same
// (`with (self)`, the running instance by its id or as other): the fast words
// and the plain ones alike.
TEST_F(VMExec, WithInALoopReachesTheVariablesOfTheInstanceItIsOn) {
  Instance a(0.0f, 0.0f, 100001, 0, false), b(0.0f, 0.0f, 100002, 1, false), runner(0.0f, 0.0f, 100009, 2, false);
  VMWorld world;
  world.room = {&a, &b, &runner};
  world.objects = {{&a}, {&b}, {&runner}};
  Services_SetWorld(&world);
  const std::string set = "with (100001) k = 1; with (100002) k = 2; k = 4; var i, t; t = 0; ";
  struct Case {
    const char* body;
    const char* want;
  } cases[] = {
      {"hits = 0; for (i = 0; i < 5; i += 1) { with (self) { hits += 2; } hits += 1; } return hits;", "ok: 15"},
      {"for (i = 0; i < 4; i += 1) { k += 1; with (100001) { k += 100; other.k += 1000; } k += 1; } "
       "with (100001) t = k; return k * 1000 + t;",
       "ok: 4012401"},
      {"for (i = 0; i < 3; i += 1) { with (100009) k *= 2; with (other) k += 1; with (self) k -= 3; } return k;",
       "ok: 18"},
      {"for (i = 0; i < 3; i += 1) { with (all) { t += k; k += 10; } t *= 2; } return t;", "ok: 338"},
      {"for (i = 0; i < 3; i += 1) { with (100002) { with (other) k += 3; k += 5; } k -= 1; } "
       "with (100002) t = k; return k * 100 + t;",
       "ok: 1017"},
  };
  for (const Case& c : cases) {
    for (const bool plain : {false, true}) {
      VM_PlainMode() = plain;
      EXPECT_EQ(scripttest::RunProgram(set + c.body, &runner), c.want) << c.body << (plain ? " (plain)" : "");
    }
  }
  VM_Reset();
  Services_SetWorld(nullptr);
}

}  // namespace

namespace {

// The plain mode runs the same code word by word; switching modes decodes the
// code again, so one compiled program gives the same results both ways, and
// a message-pump count or a local written by a call in between changes nothing.
TEST_F(VMExec, PlainModeGivesTheFastModesResults) {
  AddScript(0, "bump", "global.seen += argument0; return argument0 * 2;");
  AddScript(1, "addarg", "var r; r = 1; r = r + argument0; hp = 1; hp = hp - argument1; return r * 10 + hp;");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  const char* programs[] = {
      "var i, s, a; global.seen = 0; s = 0; for (i = 0; i < 10; i += 1) a[i] = 0; "
      "for (i = 0; i < 5000; i += 1) { s += i * 2 - (i mod 7); a[i mod 10] += i; } "
      "return s + a[3] + global.seen;",
      "var i, s; s = \"\"; for (i = 0; i < 50; i += 1) { s += \"x\"; } return s;",
      "var i, t, g; global.seen = 0; for (i = 0; i < 40; i += 1) g[i div 8, i mod 8] = i; t = 0; "
      "for (i = 0; i < 40; i += 1) t += g[i div 8, i mod 8] * bump(i); return t + global.seen;",
      "var k, n; k = 0; n = 0; while (k < 9000) { k += 1; if (k mod 3 == 0) continue; n += 1; } return n;",
      "hp = 3; var i; for (i = 0; i < 100; i += 1) { hp += 0.5; if (hp > 20) hp -= 17; } return hp;",
      // A switch on a local reads it for each case (a real, then a string); one
      // on an expression copies its value for each.
      "var i, st, t; st = 0; t = 0; for (i = 0; i < 300; i += 1) { switch (st) { case 0: t += 1; st = 1; break; "
      "case 1: t += 2; st = 2.5; break; case 2.5: t -= 1; st = 0; break; } } return t;",
      "var i, st, t; st = 0; t = 0; for (i = 0; i < 300; i += 1) { switch (st * 1) { case 0: t += 1; st = 1; "
      "break; case 1: t += 2; st = 2.5; break; case 2.5: t -= 1; st = 0; break; } } return t;",
      "var i, st, t; st = \"a\"; t = 0; for (i = 0; i < 300; i += 1) { switch (st) { case \"a\": t += 1; "
      "st = \"b\"; break; case \"b\": t -= 3; st = \"a\"; break; } } return t;",
      // Arrays held by the instance and by a global, read and written by cell.
      "var i, t, c; for (i = 0; i < 50; i += 1) { slots[i] = i; global.g[i mod 5] = i; } c = slots; c[0] = 99; "
      "t = 0; for (i = 0; i < 50; i += 1) t += slots[i] * global.g[i mod 5] + c[i]; return t + slots[0];",
      // Instance and global variables as an operator's right operand and as the
      // store after it; one holding a string takes the general store.
      "v = \"t\"; w = 2; v = w + 1; global.k = 3; w = w * global.k; v += w; global.k = v - w; "
      "return v * 100 + w + global.k;",
      // Built-ins of self the same way, through their setters' couplings.
      "x = 1; hspeed = 2; vspeed = -1; var i; for (i = 0; i < 30; i += 1) { x = x + hspeed; y = x - vspeed; "
      "depth = y * 2; if (x > 20) x -= 15; } return x * 10000 + y * 100 + depth + speed + direction;",
      // Arguments on the right take the plain words.
      "return addarg(4, 2.5) * 1000 + addarg(-1, 7);",
      // A compound store into a grid copies the cell's target and index.
      "var i, j, g; for (i = 0; i < 6; i += 1) for (j = 0; j < 6; j += 1) g[i, j] = i - j; "
      "for (i = 1; i < 5; i += 1) g[i, i + 1] += g[i - 1, i] * 3; return g[3, 4] * 100 + g[4, 5];",
  };
  for (const char* text : programs) {
    auto c = scripttest::Compile(text, false);
    ASSERT_TRUE(c->ok) << text << ": " << Code_LastErrorText();
    Instance inst(0.0f, 0.0f, 100001, 0, false);
    std::string results[3];
    for (int run = 0; run < 3; ++run) {
      VM_PlainMode() = run == 1;
      GameValue result{};
      Code_Execute(&inst, &inst, c->code.get(), &result);
      char* shown = Value_ToNewText(&result);
      results[run] = shown ? shown : "";
      MEM_FREE(shown);
      Value_Free(&result);
    }
    EXPECT_EQ(results[0], results[1]) << text;
    EXPECT_EQ(results[0], results[2]) << text;
  }
  VM_Reset();
  EXPECT_FALSE(VM_PlainMode());
}

}  // namespace

namespace {

// Each `var` local is read and written by its slot: one slot per name, the
// same slot for every use of it (a second declaration in a block too), and
// no local left to the plain words that search the script's list.
TEST_F(VMExec, LocalsAreAddressedByTheirSlots) {
  const char* text =
      "var a, b, c; a = 1; b = a + 2; if (a) { var a; a += b; } c = a * b; c -= 1; return c;";
  auto c = scripttest::Compile(text, false);
  ASSERT_TRUE(c->ok) << Code_LastErrorText();
  const uint32_t* w = c->code->code->data;
  const int32_t n = c->code->code->size / 4;
  std::map<uint32_t, uint32_t> id_of_slot, slot_of_id;
  for (int32_t pc = 0; pc < n; pc += 1 + (VM_HasOperand(w[pc]) ? VM_OperandSize(VM_TypeByte(w[pc])) / 4 : 0)) {
    const uint32_t word = w[pc];
    EXPECT_FALSE(((word >> 16) == 0xC005u || VM_Op(word) == VM_POP) && (word & 0xFFFFu) == 0xFFF9u)
        << "a plain local word at " << pc;
    if (!VM_IsSlotWord(word)) continue;
    const uint32_t slot = word & 0xFFFFu, id = w[pc + 1] & kVMVarIdMask;
    EXPECT_EQ(w[pc + 1] & ~kVMVarIdMask, kVMVarNoIndex | kVMVarTargetInWord);
    EXPECT_EQ(id_of_slot.emplace(slot, id).first->second, id) << "slot " << slot;
    EXPECT_EQ(slot_of_id.emplace(id, slot).first->second, slot) << "id " << id;
  }
  EXPECT_EQ(id_of_slot.size(), 3u);
  for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(id_of_slot.count(s), 1u) << s;
  // a = 1, b = 3, a = 4, c = 12 - 1; the same on the plain words alone.
  for (bool plain : {false, true}) {
    VM_PlainMode() = plain;
    EXPECT_EQ(scripttest::RunProgram(text), "ok: 11") << plain;
  }
  VM_Reset();
  const std::string listing = List("var k; k = 2; k += 1;");
  EXPECT_NE(listing.find("poploc.v.i"), std::string::npos) << listing;
  EXPECT_NE(listing.find("pushloc.v"), std::string::npos) << listing;
  EXPECT_NE(listing.find("$k$"), std::string::npos) << listing;
}

// A slot word reaches only the variable its operand names: two names given
// one slot (code the compiler never writes) each keep their own value, and
// code from outside whose slot word names no plain local is refused.
TEST_F(VMExec, SlotWordsReachOnlyTheLocalTheyName) {
  const uint32_t plain = kVMVarNoIndex | kVMVarTargetInWord;
  const uint32_t store = static_cast<uint32_t>(VM_POPLOC) << 24 | VMT_INT << 20 | VMT_VAR << 16;
  const uint32_t load = static_cast<uint32_t>(VM_PUSHLOC) << 24 | VMT_VAR << 16;
  const std::vector<uint32_t> words = {0xC00F0001u, store, 100001u | plain, 0xC00F0002u, store, 100002u | plain,
                                       load, 100001u | plain, load | 1u, 100002u | plain, 0x08550000u};
  EXPECT_EQ(RunWords(words), "3");
  std::vector<uint32_t> checked(words.begin(), words.end());
  EXPECT_TRUE(VM_CheckCode(checked.data(), static_cast<int32_t>(checked.size() * 4), 0).ok);
  checked[2] = 100001u | kVMVarNoIndex;  // a target popped from the stack
  const VMCheckResult refused = VM_CheckCode(checked.data(), static_cast<int32_t>(checked.size() * 4), 0);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.offset, 4);
  checked[2] = 100001u | plain;
  checked[7] = 100001u | plain | kVMVarInstanceTarget;
  EXPECT_FALSE(VM_CheckCode(checked.data(), static_cast<int32_t>(checked.size() * 4), 0).ok);
}

// Reading a local before it is set, with unset variables made errors, ends
// the process with the plain word's report on the slot words too, fused or
// plain.
TEST_F(VMExec, ALocalReadBeforeItIsSetReportsAsThePlainWordDoes) {
  Variable_SetUninitialisedAreErrors(true);
  for (bool plain : {false, true}) {
    VM_PlainMode() = plain;
    auto c = scripttest::Compile("var u, v; v = 2; return v + u;", false);
    ASSERT_TRUE(c->ok);
    Instance inst(0.0f, 0.0f, 100001, 0, false);
    Console_SetEcho(true);
    // The report is echoed to standard output, which the dying run sends on
    // to standard error for the check.
    EXPECT_EXIT((dup2(2, 1), Code_Execute(&inst, &inst, c->code.get(), nullptr)), ::testing::ExitedWithCode(255),
                "Push :: Execution Error - Variable Get -7\\.u\\(")
        << plain;
    Console_SetEcho(false);
  }
  Variable_SetUninitialisedAreErrors(false);
  VM_Reset();
}

// Built-in variables of self written and read on the loop's own path (the
// getter and setter it keeps), on the plain words and on the tree leave the
// instance alike: the setters' couplings (speed and direction with hspeed and
// vspeed, the position's bounding box, the depth list) run on every path.
TEST_F(VMExec, BuiltInVariablesLeaveTheSameInstanceOnEveryPath) {
  GlobalBuiltins_Install();
  Variable_BuiltIn_Init();
  const char* text =
      "var i; hspeed = 3; vspeed = -4; for (i = 0; i < 20; i += 1) { x += hspeed; if (x > 40) x -= 40; "
      "y = x * 0.5 + vspeed; } speed *= 2; direction += 45; image_angle = 30; image_xscale = 2; "
      "friction = 0.25; gravity = 0.5; hspeed -= 1; xstart += x / 3; depth = y * 0.1; "
      "return x * 1000 + y + speed + xstart + depth;";
  struct Seen {
    float x, y, hspeed, vspeed, speed, direction, image_angle, image_xscale, friction, gravity, xstart, depth;
    bool listed;  // in the depth list
    std::string result;
  };
  Seen seen[3];
  for (int path = 0; path < 3; ++path) {
    // 0: the loop's own path, 1: the plain words, 2: the tree.
    Runner_Flags().use_vm = path < 2 ? 1 : 0;
    Code_SetEngine(&Code_VMEngine());
    VM_PlainMode() = path == 1;
    auto c = scripttest::Compile(text, false);
    ASSERT_TRUE(c->ok) << Code_LastErrorText();
    Instance_DepthList().clear();
    Instance inst(10.0f, 20.0f, 100001, 0, false);
    GameValue result{};
    ASSERT_TRUE(Code_Execute(&inst, &inst, c->code.get(), &result)) << path;
    seen[path] = {inst.x,           inst.y,           inst.hspeed,   inst.vspeed,
                  inst.speed,       inst.direction,   inst.image_angle, inst.image_xscale,
                  inst.friction,    inst.gravity,     inst.xstart,      inst.depth,
                  InstancePending_Contains(Instance_DepthList(), &inst), scripttest::Show(result)};
    Instance_DepthList().clear();
    Value_Free(&result);
  }
  VM_Reset();
  for (int path = 0; path < 2; ++path) {
    const Seen& a = seen[path];
    const Seen& b = seen[2];
    EXPECT_EQ(a.result, b.result) << path;
    EXPECT_EQ(a.x, b.x) << path;
    EXPECT_EQ(a.y, b.y) << path;
    EXPECT_EQ(a.hspeed, b.hspeed) << path;
    EXPECT_EQ(a.vspeed, b.vspeed) << path;
    EXPECT_EQ(a.speed, b.speed) << path;
    EXPECT_EQ(a.direction, b.direction) << path;
    EXPECT_EQ(a.image_angle, b.image_angle) << path;
    EXPECT_EQ(a.image_xscale, b.image_xscale) << path;
    EXPECT_EQ(a.friction, b.friction) << path;
    EXPECT_EQ(a.gravity, b.gravity) << path;
    EXPECT_EQ(a.xstart, b.xstart) << path;
    EXPECT_EQ(a.depth, b.depth) << path;
    EXPECT_EQ(a.listed, b.listed) << path;
  }
  // The couplings ran: speed 5 doubled, turned by 45 degrees from 53.13, then
  // hspeed less 1: speed 10.1893 at 103.70 degrees.
  EXPECT_NEAR(seen[0].speed, 10.1893f, 1e-3f);
  EXPECT_NEAR(seen[0].direction, 103.70f, 1e-2f);
  EXPECT_TRUE(seen[0].listed) << "a new depth is refiled by the frame";
}

// Whether a built-in's routine, given arguments that name self's and the
// global variables where a setter would take them (and an array where a
// structure would keep a copy), changes any of them: what the VM may not meet
// in a built-in below BuiltinReach::kAnything, whose call keeps what it knows
// of them. Each data structure of id 0 exists, so its family's rows reach one.
class BuiltinReachCheck {
 public:
  explicit BuiltinReachCheck(Instance* inst) : inst_(inst) {
    EXPECT_EQ(scripttest::RunProgram("a = 1; b = \"b\"; c[1] = 2; global.g = 3; x = 4; "
                                     "ds_map_create(); ds_list_create(); ds_stack_create(); ds_queue_create(); "
                                     "ds_grid_create(4, 4); ds_priority_create(); return 0;",
                                     inst_),
              "ok: 0");
    before_ = State();
    EXPECT_EQ(before_, "ok: \"1,b,2,3,4\"");
    array_ = Value_Real(0);
    Value_SetElement(&array_, &seven_, 1);
  }
  ~BuiltinReachCheck() {
    for (GameValue* v : {&a_, &g_, &z_, &c_, &array_}) Value_Free(v);
  }
  // The first shape after which the variables differ, described; empty when none does.
  std::string Changes(const FunctionEntry* e) {
    const std::vector<std::vector<GameValue>> shapes = {{},
                                                        {a_, seven_},
                                                        {g_, seven_},
                                                        {z_, seven_},
                                                        {c_, one_, seven_},
                                                        {g_, one_, seven_},
                                                        {zero_, array_},
                                                        {zero_, g_, array_},
                                                        {seven_, seven_, seven_, seven_, seven_, seven_}};
    for (const std::vector<GameValue>& shape : shapes) {
      std::vector<GameValue> args(shape.size());
      for (size_t i = 0; i < shape.size(); ++i) Value_Copy(&args[i], &shape[i]);
      GameValue result{};
      e->routine(result, inst_, inst_, static_cast<int>(args.size()), args.data());
      Value_Free(&result);
      for (GameValue& v : args) Value_Free(&v);
      const std::string after = State();
      if (after != before_) return std::string(e->name) + " with " + std::to_string(shape.size()) + " arguments: " + after;
    }
    return "";
  }

 private:
  std::string State() {
    return scripttest::RunProgram(
        "return string(a) + \",\" + b + \",\" + string(c[1]) + \",\" + string(global.g) + \",\" + string(x);", inst_);
  }
  Instance* inst_;
  std::string before_;
  GameValue a_ = Value_String("a"), g_ = Value_String("g"), z_ = Value_String("z"), c_ = Value_String("c");
  GameValue zero_ = Value_Real(0), one_ = Value_Real(1), seven_ = Value_Real(7), array_{};
};

// Every built-in whose reach is below kAnything leaves self's and the global
// variables as they were: the VM goes on with what it knew of them across
// such a call.
TEST_F(VMExec, BuiltInsBelowAnythingLeaveVariablesAlone) {
  InitTDLFunctions();
  Instance inst(0.0f, 0.0f, 100001, 0, false);
  BuiltinReachCheck check(&inst);
  std::map<BuiltinReach, int32_t> marked;
  for (int32_t id = 0; id < Function_Count(); ++id) {
    const FunctionEntry* e = Function_Entry(id);
    if (e == nullptr || e->reach == BuiltinReach::kAnything || e->routine == nullptr) continue;
    ++marked[e->reach];
    ASSERT_EQ(check.Changes(e), "");
  }
  EXPECT_GT(marked[BuiltinReach::kValuesOnly], 0) << "no built-in reads values only: the check above saw none";
  EXPECT_GT(marked[BuiltinReach::kOwnData], 0) << "no built-in keeps data of its own: the check above saw none";
}

// The check above sees the built-ins that set a variable of self or a global,
// one that writes a global's array cell and one that moves self: each is left
// at kAnything.
TEST_F(VMExec, BuiltInsThatSetVariablesReachAnything) {
  InitTDLFunctions();
  Instance inst(0.0f, 0.0f, 100001, 0, false);
  BuiltinReachCheck check(&inst);
  for (const char* name : {"variable_global_set", "variable_local_set", "variable_global_array_set", "move_snap"}) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    const FunctionEntry* e = Function_Entry(id);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(check.Changes(e), "") << name << ": the check missed its store";
    EXPECT_EQ(e->reach, BuiltinReach::kAnything) << name;
  }
}

}  // namespace
