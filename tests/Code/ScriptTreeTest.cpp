#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "Core/Constants.h"
#include "Core/Function.h"
#include "Code/VM.h"
#include "Function/Function_DataStructures.h"
#include "Function/Function_Math.h"
#include "Room/GlobalBuiltins.h"
#include "Script/Script.h"
#include "ScriptTestUtil.h"
#include "Runner/StartUp.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "Run/BuiltinVariables.h"
#include "Run/InstanceVariables.h"

namespace {

std::vector<std::string> g_said;

void Say(GameValue&, Instance*, Instance*, int argc, GameValue* args) {
  g_said.push_back(argc > 0 ? scripttest::Show(args[0]) : "");
}

// Returns the id of self and of other, so a test sees who ran.
void Who(GameValue& result, Instance* self, Instance* other, int, GameValue*) {
  Value_SetString(&result, (std::to_string(self ? self->id : 0) + "/" + std::to_string(other ? other->id : 0)).c_str());
}

class ScriptTree : public ::testing::Test {
 protected:
  void SetUp() override {
    scripttest::UseTreeEngine(&log);
    Variable_BuiltIn_Init();
    Code_Constant_Init();
    InitMathFunctions();
    Function_Register("say", Say, 1);
    Function_Register("who", Who, 0);
    g_said.clear();
  }
  void TearDown() override { g_said.clear(); }
  std::string log;
};

TEST_F(ScriptTree, ProgramTable) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"if 0.5 x = 1 else x = 2; return x;", "ok: 2"},
      {"n = 0; while n < 0.4999999999 { n += 1; } return n;", "ok: 1"},
      {"n = 0; c = 0.5; while c { c = 0; n += 1; } return n;", "ok: 1"},
      {"n = 0; repeat 2.5 n += 1; return n;", "ok: 2"},
      {"n = 0; repeat 3.5 n += 1; return n;", "ok: 4"},
      {"n = 0; repeat -1 n += 1; return n;", "ok: 0"},
      {"n = 0; repeat \"3\" n += 1;", "error: Repeat count must be a number"},
      {"n = 0; for (i = 0; i < 5; i += 1) { switch i { case 1: break; case 3: continue; } n += 1; } return n;",
       "ok: 4"},
      {"s = \"\"; switch 2 { case 1: s += \"a\"; default: s += \"d\"; case 2: s += \"b\"; } return s;",
       "ok: \"db\""},
      {"s = \"\"; switch \"k\" { case \"k\": s += \"k\"; case 1: s += \"1\"; } return s;", "ok: \"k1\""},
      {"switch 1 { case \"1\": return 1; } return 0;", "ok: 0"},
      {"s = \"x\"; s = s + 1;", "error: Wrong type of arguments to +."},
      {"x = 1; x += \"a\";", "error: Wrong type of arguments to +."},
      {"a[1, 40000] = 0;", "error: Array index >= 32000"},
      {"a[-1] = 0;", "error: Negative array index"},
      {"a[\"1\"] = 0;", "error: Wrong type of array index"},
      {"a[2] = 5; a[1,3] = 7; return a[2] + a[1,3];", "ok: 12"},
      {"x = 5;", "ok: 5"},
      {"return 3; x = 4;", "ok: 3"},
      {"for (i = 0; i < 9; i += 1) { while 1 { exit; } } x = 1;", "ok: 0"},
      {"case 1: x = 1;", "error: Case statement only allowed inside switch statement."},
      {"default: x = 1;", "error: Default statement only allowed inside switch statement."},
      {"with (-4) x = 1; return 7;", "ok: 7"},
      {"with (-7) x = 1;", "error: Cannot use local in with statement."},
      {"with (-5) x = 1;", "error: Cannot use global in with statement."},
      {"with (123456) x = 1; return 2;", "ok: 2"},
      {"with (\"a\") x = 1;", "error: Object id expected"},
      {"if \"a\" x = 1;", "error: Expression expected"},
      {"while \"a\" x = 1;", "error: bool expression expected"},
      {"do x = 1 until \"a\";", "error: bool expression expected"},
      {"n = 0; do n += 1 until n >= 3; return n;", "ok: 3"},
      {"var i; i = 4; return i * 2;", "ok: 8"},
      {"var i; return i;", "error: Unknown variable i"},
      {"globalvar g; g = 3; return global.g;", "ok: 3"},
      {"global.h = 9; return global.h + 1;", "ok: 10"},
      {"x = 2; x *= 3; x -= 1; x /= 2; x |= 8; x &= 12; x ^= 1; return x;", "ok: 9"},
      {"return 1 && 0 || 1;", "ok: 1"},
      {"s = \"ab\"; return 2 * s + \"c\";", "ok: \"ababc\""},
      {"x = 7; return x div 2 + x mod 4;", "ok: 6"},
      {"noone.x = 1;", "error: Cannot assign to the variable"},
      {"return noone.x;", "error: Unknown variable x"},
      {"y = 1; x = 1 / (y - 1);", "error: Division by 0."},
      {"return string_length /* a comment */ (\"abc\");", "ok: 3"},
      {"x = 1; return x[0] + x;", "ok: 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(scripttest::RunProgram(c.text), c.expected) << "code: " << c.text;
}

// A switch of whole-number labels finds its start without walking the labels:
// it must start where the walk in order would (the first label that matches,
// or a default met before it), for any subject.
TEST_F(ScriptTree, SwitchStartsWhereTheWalkOfItsLabelsWould) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"s = \"\"; for (v = -3; v <= 6; v += 0.5) { switch v { case 2: s += \"b\"; break; case 0: s += \"z\"; break; "
       "case -2: s += \"m\"; case 5: s += \"f\"; break; default: s += \".\"; } } return s;",
       "ok: \"..mf...z...b.....f..\""},
      {"s = \"\"; for (v = 0; v < 4; v += 1) { switch v { default: s += \"d\"; case 1: s += \"1\"; break; "
       "case 2: s += \"2\"; } } return s;",
       "ok: \"d1d1d1d1\""},
      {"s = \"\"; for (v = 0; v < 4; v += 1) { switch v { case 1: s += \"a\"; break; case 3: s += \"c\"; break; "
       "default: s += \"d\"; break; case 1: s += \"b\"; case 2: s += \"2\"; } } return s;",
       "ok: \"dadc\""},
      {"s = \"\"; for (v = 0; v < 3; v += 1) { switch v { case 1: s += \"a\"; break; case 1: s += \"b\"; } } return s;",
       "ok: \"a\""},
      {"switch \"1\" { case 1: return 1; case 2: return 2; } return 0;", "ok: 0"},
      {"switch \"1\" { case 1: return 1; default: return 9; } return 0;", "ok: 9"},
      {"x = -1; switch x * 0 { case 0: return 1; } return 0;", "ok: 1"},
      {"switch 4294967296 { case 0: return 1; default: return 2; }", "ok: 2"},
      {"switch -4294967297 { case 0: return 1; case 1: return 3; } return 4;", "ok: 4"},
      {"switch 100000 { case 0: return 1; case 100000: return 2; } return 3;", "ok: 2"},
      {"switch 1.5 { case 1: return 1; case 1.5: return 2; } return 3;", "ok: 2"},
      {"x = 2; switch x { case 1: return 1; case x: return 5; case 2: return 2; } return 3;", "ok: 5"},
      {"a[0] = 1; switch a { case 0: return 1; default: return 2; }", "ok: 2"},
      {"n = 0; for (v = 0; v < 6; v += 1) { switch v mod 3 { case 0: continue; case 1: n += 10; } n += 1; } return n;",
       "ok: 24"},
  };
  for (const auto& c : cases) EXPECT_EQ(scripttest::RunProgram(c.text), c.expected) << "code: " << c.text;
}

// A data-structure built-in reads a local's text where it lies: the holder
// keeps its text through the call and the structure its own copy; the text
// built-ins, and what cannot be read that way, read as before.
TEST_F(ScriptTree, BuiltInsReadLocalTextsWithoutTakingThem) {
  InitDSFunctions();
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"var s, t; s = \"ab\" + \"cd\"; t = string_upper(s) + string_copy(s, 2, 2); return s + t + string(string_length(s));",
       "ok: \"abcdABCDbc4\""},
      {"var s; s = string_repeat(\"xy\", 3); return string_char_at(s, string_length(s)) + string_insert(s, s, 2);",
       "ok: \"yxxyxyxyyxyxy\""},
      {"var m, k, v; m = ds_map_create(); k = \"key\" + string(1); ds_map_add(m, k, k); k += \"x\"; "
       "v = ds_map_find_value(m, \"key1\"); ds_map_destroy(m); return v + k;",
       "ok: \"key1key1x\""},
      {"var l, w; l = ds_list_create(); w = \"\"; for (i = 0; i < 3; i += 1) { w += chr(97 + i); ds_list_add(l, w); } "
       "w = ds_list_find_value(l, 0) + ds_list_find_value(l, 1) + ds_list_find_value(l, 2); ds_list_destroy(l); return w;",
       "ok: \"aababc\""},
      {"var q; return string_length(q);", "error: Unknown variable q"},
      {"var a; a[1] = \"x\"; return array_length_1d(a) + string_length(a[1]);", "ok: 3"},
      {"var r; r = 2; return max(r, 1) + string_length(string(r));", "ok: 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(scripttest::RunProgram(c.text), c.expected) << "code: " << c.text;
}

// Locals holding reals run on doubles alone; anything else there, and every
// operator that fails, must give what the general path gives.
TEST_F(ScriptTree, LocalRealsAndWhatFallsBack) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"var i, n; n = 0; for (i = 0; i < 5; i += 1) n += i * 2 - (i mod 2); return n;", "ok: 18"},
      {"var n; n = 0; while n < 0.4999999999 { n += 1; } return n;", "ok: 1"},
      {"var a, s; a = \"x\"; s = a + 1;", "error: Wrong type of arguments to +."},
      {"var a, s; a = \"x\"; s = 2; s += a;", "error: Wrong type of arguments to +."},
      {"var s; s = \"a\"; return s < \"b\";", "ok: 1"},
      {"var s; s = \"\"; s += \"ab\"; return s;", "ok: \"ab\""},
      {"var s, t; s = \"ab\"; t = s; s += s; s += t; return s + t;", "ok: \"abababab\""},
      {"var s; s = \"ab\"; s += 1;", "error: Wrong type of arguments to +."},
      {"var s; s = \"ab\"; s += say(1) + \"c\";", "error: Wrong type of arguments to +."},
      {"var a; a = 0; return 1 / a;", "error: Division by 0."},
      {"var a; a = 0; return 5 mod a;", "error: Modulo by 0."},
      {"var a; a = 1; a /= 0;", "error: Division by 0."},
      {"var a; a = -7.5; return (a mod 2) * 2;", "ok: -3"},
      {"var v; v += 1;", "error: Unknown variable v"},
      {"var v; v = -3; return !v + -v;", "ok: 4"},
      {"var a, b; a = 0.5; b = 0.49; return (a && 1) * 100 + (b || 0) * 10 + (a ^^ b);", "ok: 101"},
      {"var a; a[3] = 2; return a[1] + a[3];", "ok: 2"},
      {"var a; a[0] = 1; a[1] = 2; return a[0.6] * 10 + a[0.5];", "ok: 21"},
      {"var a; a[0] = 1; return a[1.5];", "error: Unknown variable a or array index out of bounds"},
      {"var a; a[0] = 1; return a[-1];", "error: Negative array index"},
      {"var a; a = 1; a[2] = 5; return a[2] + a[0];", "ok: 5"},
      {"var a; a[0] = \"s\"; a[0] += 1;", "error: Wrong type of arguments to +."},
      {"var a, i; a[0] = 4; i = 0; a[i] += 3; a[i] *= 2; return a[0];", "ok: 14"},
      // A copy shares the array until a holder that does not own it writes.
      {"var a, b; a[0] = 1; b = a; b[0] = 5; return a[0] * 10 + b[0];", "ok: 15"},
      {"var a, b; a[0] = 1; b = a; b[0] += 5; return a[0] * 10 + b[0];", "ok: 16"},
      {"var a, b; a[0] = 1; b = a; a[0] = 7; return b[0];", "ok: 7"},
      // Writes one past the end grow the array; a holder that does not own a
      // shared array grows its own copy.
      {"var a, k, s; for (k = 0; k < 100; k += 1) { a[k] = k; } s = 0; for (k = 0; k < 100; k += 1) { s += a[k]; }"
       " a[102] = 5; return string(s) + \" \" + string(a[101]) + \" \" + string(a[102]) + \" \" + string(a[99]);",
       "ok: \"4950 0 5 99\""},
      {"var a, b; a[0] = 1; b = a; b[1] = 2; return a[1];", "error: Unknown variable a or array index out of bounds"},
      {"var a, b; a[0] = 1; b = a; a[1] = 2; return b[1];", "ok: 2"},
      // Each compound operation on elements, indices constant, local and computed.
      {"var a, i, k; a[0] = 4; a[1] = 10; i = 0; k = 1; a[i] += 3; a[k] -= a[i]; a[0] *= 2; a[i + 1] /= 4;"
       " return a[0] * 100 + a[1];",
       "ok: 1400.75"},
      {"var a, i; a[0] = 4; i = 0; a[i] /= 0;", "error: Division by 0."},
      {"var a; a[0] = 1; a[1] = 2; a[2] = a[0] + a[1]; return a[2];", "ok: 3"},
      // Loop bodies that are blocks stop on break and skip on continue.
      {"var i, n; n = 0; for (i = 0; i < 10; i += 1) { if i == 2 continue; if i == 5 break; n += i; } return n;",
       "ok: 8"},
      {"var i; i = 0; while i < 3 { i += 1; } do { i += 1; } until i >= 6; repeat 2 { i *= 2; } return i;",
       "ok: 24"},
      {"var s; s = \"a\"; while s { s = 0; }", "error: bool expression expected"},
  };
  for (const auto& c : cases) EXPECT_EQ(scripttest::RunProgram(c.text), c.expected) << "code: " << c.text;
}

// Counting loops (a local tested against a constant or a local, stepped by a
// constant) test and step the local in place; whatever the body does to the
// local or the limit, and whatever either holds, must give the general path's
// result, the step's value left as the loop's.
TEST_F(ScriptTree, CountingLoopsTestAndStepAsTheGeneralPathDoes) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"var i, n; n = 0; for (i = 0; i < 5; i += 1) n += i; return n;", "ok: 10"},
      {"var i, n; n = 0; for (i = 10; i > 0; i -= 3) n += i; return n * 100 + i;", "ok: 2198"},
      {"var i, n; n = 0; for (i = 0; i <= 2; i += 0.5) n += 1; return n;", "ok: 5"},
      {"var i, n; n = 0; for (i = 3; i >= 3; i -= 1) n += 1; return n * 10 + i;", "ok: 12"},
      {"var i, k, n; k = 5; n = 0; for (i = 0; i < k; i += 1) { k -= 1; n += 1; } return n * 10 + k;", "ok: 32"},
      {"var i, n; n = 0; for (i = 0; i < 4; i += 1) { i += 1; n += 1; } return n * 10 + i;", "ok: 24"},
      {"var i, n; n = 0; for (i = 0; i != 10; i += 2) { if (i == 4) continue; if (i == 8) break; n += i; } "
       "return n * 100 + i;",
       "ok: 808"},
      {"var i; for (i = 0; i < 3; i += 1) {}", "ok: 3"},
      {"var i; for (i = 0; i < 3; i += 1) { i = \"a\"; }", "error: Wrong type of arguments to +."},
      {"var i; for (i = \"a\"; i < 3; i += 1) x = 1;", "error: Cannot compare arguments."},
      {"var i, k; k = \"x\"; for (i = 0; i < k; i += 1) x = 1;", "error: Cannot compare arguments."},
      {"var i; for (j = 0; i < 3; i += 1) x = 1;", "error: Unknown variable i"},
      {"var i, n; n = 0; for (i = 0; i < 3; i += 1) { var i; n += 1; } return n;", "ok: 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(scripttest::RunProgram(c.text), c.expected) << "code: " << c.text;
}

// A local is made by whichever path writes it first (a real, any other value,
// an element) and must be the one every other path then reads and writes;
// locals past the ones with a cache entry of their own are found by name.
TEST_F(ScriptTree, LocalsMadeByOnePathAreTheOnesTheOthersSee) {
  std::string many = "var t; t = 0; ";
  std::string sum = "return t";
  for (int k = 0; k < 40; ++k) {
    many += "v" + std::to_string(k) + (k % 3 == 0 ? " = \"x\"; " : " = 0; ");
    many += "v" + std::to_string(k) + " = " + std::to_string(k + 1) + "; ";
    sum += " + v" + std::to_string(k);
  }
  many += "t = v39 - v0; " + sum + ";";
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {"var s, n; s = \"a\"; n = 2; s = n; s += 3; return s * 10 + n;", "ok: 52"},
      {"var s, n; n = 2; s = \"a\" + \"b\"; s += \"c\"; n += 1; return s + string(n);", "ok: \"abc3\""},
      {"var a, b; a[1] = \"x\"; b = 3; a[0] = b; a[0] += 1; return a[0] + b;", "ok: 7"},
      {"var a, i; i = 2; a[i] = i; a[i] *= 3; return a[2] + a[0];", "ok: 6"},
      {"var v; with (self) { v = 3; } v += 1; return v;", "ok: 4"},
      {"var v; t = -7; t.v = 5; v += 1; return v;", "ok: 6"},
      {"var v; v = 5; t = -7; t.v += 2; return t.v * 10 + v;", "ok: 77"},
      // A missing local is an error until the run has made some local, then
      // it reads as uninitialised variables do (0 here).
      {"var v; t = -7; return t.v;", "error: Unknown variable v"},
      {"var v, w; w = 1; t = -7; return t.v + 1;", "ok: 1"},
      {"var v; t = -7; t.v = \"a\"; v += \"b\"; return t.v;", "ok: \"ab\""},
      {"var i, k; k = 0; for (i = 0; i < 3; i += 1) { var j; j = i * 2; k += j; } return k + j;", "ok: 10"},
      {many, "ok: 859"},
  };
  for (const auto& c : cases) EXPECT_EQ(scripttest::RunProgram(c.text), c.expected) << "code: " << c.text;
}

TEST_F(ScriptTree, ArgumentsAreEvaluatedLeftToRightAndBothOperandsAlways) {
  EXPECT_EQ(scripttest::RunProgram("x = 0 && say(1); y = 1 || say(2); say(3);"), "ok: 0");
  EXPECT_EQ(g_said, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(ScriptTree, RunTimeErrorNamesTheLineAndStopsTheRun) {
  auto c = scripttest::Compile("say(1);\nx = \"a\" + y;\nsay(2);", false);
  ASSERT_TRUE(c->ok);
  Instance inst(0.0f, 0.0f, 100001, 0, false);
  GameValue result{};
  EXPECT_FALSE(Code_Execute(&inst, &inst, c->code.get(), &result));
  Value_Free(&result);
  EXPECT_EQ(std::string(Code_LastErrorText()),
            "Error in code at line 2:\n   x = \"a\" + y;\n\nat position 11: Wrong type of arguments to +.");
  EXPECT_EQ(g_said, (std::vector<std::string>{"1"}));
}

// A name without an index is the whole value, as compiled code sees it: text
// code never turns a plain variable into an array.
TEST_F(ScriptTree, PlainVariablesHoldWholeValues) {
  Instance inst(0.0f, 0.0f, 100001, 0, false);
  EXPECT_EQ(scripttest::RunProgram("score = 5; a[2] = 7; b = a; return b[2];", &inst), "ok: 7");
  GameValue v{};
  ASSERT_TRUE(Variable_GetUser(&inst, Code_Variable_Lookup("score"), -1, &v));
  EXPECT_TRUE(v.IsReal());
  EXPECT_EQ(v.real, 5.0);
  Value_Free(&v);
  EXPECT_EQ(scripttest::RunProgram("a[1] = 3; return a[5];", &inst), "error: Unknown variable a or array index out of bounds");
}

TEST_F(ScriptTree, VariablesLiveOnSelfAndLocalsDieWithTheRun) {
  Instance inst(0.0f, 0.0f, 100001, 0, false);
  EXPECT_EQ(scripttest::RunProgram("var t; t = 5; kept = t + 1;", &inst), "ok: 6");
  EXPECT_EQ(scripttest::RunProgram("return kept;", &inst), "ok: 6");
  EXPECT_EQ(scripttest::RunProgram("var t; return t;", &inst), "error: Unknown variable t");
}

// A world of three instances of object 0 for with-statements.
class ThreeInstances : public NullWorldService {
 public:
  ThreeInstances() {
    for (int i = 0; i < 3; ++i) instances.push_back(new Instance(0.0f, 0.0f, 100010 + i, 0, false));
  }
  ~ThreeInstances() override {
    for (Instance* inst : instances) delete inst;
  }
  Instance* FindInstance(int32_t id) override {
    for (Instance* inst : instances)
      if (inst->id == id) return inst;
    return nullptr;
  }
  void VisitRoomInstances(InstanceVisitor visit) override {
    for (Instance* inst : instances)
      if (!visit(inst)) return;
  }
  void VisitObjectInstances(int32_t object, InstanceVisitor visit) override {
    if (object == 0) VisitRoomInstances(visit);
  }
  std::vector<Instance*> instances;
};

TEST_F(ScriptTree, WithVisitsLiveInstancesAndRestoresSelfAndOther) {
  ThreeInstances world;
  world.instances[1]->marked = 1;
  Services_SetWorld(&world);
  Instance runner(0.0f, 0.0f, 100001, 0, false);
  EXPECT_EQ(scripttest::RunProgram("s = \"\"; with (0) { s = other.s + who() + \";\"; other.s = s; } return s + who();",
                                   &runner),
            "ok: \"100010/100001;100012/100001;100001/100001\"");
  EXPECT_EQ(scripttest::RunProgram("n = 0; with (all) { other.n += 1; if other.n == 1 break; } return n;", &runner),
            "ok: 1");
  EXPECT_EQ(scripttest::RunProgram("with (100012) v = 4; return (100012).v;", &runner), "ok: 4");
  Services_SetWorld(nullptr);
}

// Scripts call each other and themselves through the script table.
class ScriptTreeScripts : public ScriptTree {
 protected:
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
};

TEST_F(ScriptTreeScripts, RecursionThroughScriptCalls) {
  AddScript(0, "fib", "if argument0 < 2 return argument0; return fib(argument0 - 1) + fib(argument0 - 2);");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  EXPECT_EQ(scripttest::RunProgram("return fib(15);"), "ok: 610");
  EXPECT_EQ(scripttest::RunProgram("return fib;"), "ok: 0");  // the script's index, a constant
}

// Arguments read whole whatever they hold; cells past the count read 0, and a
// callee's writes to the cells never reach its caller's.
TEST_F(ScriptTreeScripts, ArgumentCellsBelongToEachCall) {
  AddScript(0, "inner", "argument5 = 9; argument0 += 1; return argument0 * 10 + argument1;");
  AddScript(1, "outer", "var r; r = inner(argument0, argument0 + 1); return r * 100 + argument0 * 10 + argument5 + argument1;");
  AddScript(2, "twice", "return argument0 + argument0;");
  AddScript(3, "past", "return argument3 + 1;");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"return outer(2);", "ok: 3320"},
      {"return twice(2.5);", "ok: 5"},
      {"return twice(\"ab\");", "ok: \"abab\""},
      {"var a; a[0] = 1; return twice(a);", "error: Wrong type of arguments to +."},
      {"return past(1);", "ok: 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(scripttest::RunProgram(c.text), c.expected) << "code: " << c.text;
}

// What a callee does to its cells (strings, arrays, whole or by element)
// never reaches the values its caller passed, and the caller's own cells and
// count come back after each call.
TEST_F(ScriptTreeScripts, CalleesChangeTheirOwnCopiesOnly) {
  AddScript(0, "poke", "argument0[1] = 5; argument1 = \"changed\"; argument[2] = 7; return argument0[1] + argument_count;");
  AddScript(1, "count", "return argument_count;");
  AddScript(2, "relay", "var r; r = count(1) + poke(argument0, argument1); return string(r) + argument1 + string(argument_count);");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"var a, s, r; a[0] = 1; a[1] = 2; s = \"kept\"; r = poke(a, s); return string(r) + s + string(a[1]);",
       "ok: \"7kept2\""},
      {"var s; s = \"kept\"; return relay(0, s, 3) + s;", "ok: \"8kept3kept\""},
      {"return poke(0, \"x\") + count() + count(1, 2);", "ok: 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(scripttest::RunProgram(c.text), c.expected) << "code: " << c.text;
}

// A run's locals go with it while what it returns stays: calls over and over
// (each run's locals where the last one's were) hand back arrays and texts
// their locals held, which the caller then writes.
TEST_F(ScriptTreeScripts, ReturnedLocalsOutliveTheirRun) {
  AddScript(0, "mk", "var a, s; a[0] = argument0; a[1] = argument0 * 2; s = \"n\" + string(argument0); return a;");
  AddScript(1, "name", "var s; s = \"n\"; s += string(argument0); return s;");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  EXPECT_EQ(scripttest::RunProgram("var i, t, b, w; t = 0; w = \"\"; for (i = 1; i <= 3; i += 1) { b = mk(i); "
                                   "b[0] += 10; t += b[0] + b[1]; w += name(i); } return string(t) + w;"),
            "ok: \"48n1n2n3\"");
}

// The runner's engine (the VM's, walking trees with the VM off) calls scripts
// as the tree engine does, errors named by script.
TEST_F(ScriptTreeScripts, ScriptCallsUnderTheRunnersEngine) {
  AddScript(0, "fib", "if argument0 < 2 return argument0; return fib(argument0 - 1) + fib(argument0 - 2);");
  AddScript(1, "broken", "return argument0 + \"x\";");
  AddScript(2, "outer", "return broken(argument0);");
  ASSERT_TRUE(PrepareAll()) << Code_LastErrorText();
  EXPECT_EQ(scripttest::RunProgram("return fib(12);"), "ok: 144");
  EXPECT_EQ(scripttest::RunProgram("return outer(1);"), "error: Wrong type of arguments to +.");
  EXPECT_EQ(std::string(Code_LastErrorText()).rfind("In script outer:\nIn script broken:\n", 0), 0u)
      << Code_LastErrorText();
}

TEST_F(ScriptTreeScripts, RunawayRecursionIsARunTimeError) {
  AddScript(0, "down", "return down(argument0 + 1);");
  ASSERT_TRUE(PrepareAll());
  const std::string outcome = scripttest::RunProgram("return down(0);");
  // Each level adds its script's name above the reason; the middle of a deep
  // chain is elided, never the reason.
  EXPECT_EQ(outcome, "error: Stack overflow: recursion too deep.") << outcome.substr(0, 300);
  const std::string text = Code_LastErrorText();
  EXPECT_EQ(text.rfind("In script down:\nIn script down:\n", 0), 0u) << text.substr(0, 300);
  EXPECT_NE(text.find("In script down:\n...\n"), std::string::npos) << text.substr(0, 300);
  EXPECT_NE(text.find("Stack overflow: recursion too deep."), std::string::npos) << text.substr(0, 300);
  EXPECT_LT(text.size(), 2000u);
}

// Whichever limit stops a runaway recursion first (the call cap on a thread
// with a large stack, the machine stack where frames are large), the report
// names the call that went past it.
TEST_F(ScriptTreeScripts, RecursionCapReportsTheCall) {
  AddScript(0, "down", "return down(argument0 + 1);");
  ASSERT_TRUE(PrepareAll());
  struct Outcome {
    std::string result, text;
  } outcome;
  auto run = [](void* arg) -> void* {
    auto* out = static_cast<Outcome*>(arg);
    out->result = scripttest::RunProgram("return down(0);");
    out->text = Code_LastErrorText();
    return nullptr;
  };
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, size_t{1} << 30), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, run, &outcome), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(outcome.result, "error: Stack overflow: recursion too deep.");
  EXPECT_NE(outcome.text.find("   return down(argument0 + 1);\n\nat position 8: Stack overflow"), std::string::npos)
      << outcome.text.substr(outcome.text.size() > 300 ? outcome.text.size() - 300 : 0);
}

TEST_F(ScriptTreeScripts, ErrorsInsideAScriptNameIt) {
  AddScript(0, "broken", "return argument0 + \"x\";");
  ASSERT_TRUE(PrepareAll());
  auto c = scripttest::Compile("return broken(1);", false);
  ASSERT_TRUE(c->ok);
  Instance inst(0.0f, 0.0f, 100001, 0, false);
  GameValue result{};
  EXPECT_FALSE(Code_Execute(&inst, &inst, c->code.get(), &result));
  Value_Free(&result);
  EXPECT_EQ(std::string(Code_LastErrorText()).rfind("In script broken:\nError in code at line 1:", 0), 0u)
      << Code_LastErrorText();
}

}  // namespace

namespace {

// The runner's own modules bring the code engine (the VM's, which also walks
// trees under "-oldexec"), so text code compiles in a game.
TEST(ScriptTreeEngine, RunnerInstallsIt) {
  EXPECT_FALSE(Code_EngineInstalled());
  Runner_InstallModules();
  EXPECT_TRUE(Code_EngineInstalled());
  EXPECT_EQ(&Code_Engine(), &Code_VMEngine());
}

}  // namespace
