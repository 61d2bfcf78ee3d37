// The forms the generator records beside its words and the VM's fast forms
// built from them: every recorded form is made, the forms a program's shape
// calls for are there, and words without them run plain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../bench/ScriptPrograms.h"
#include "../../bench/ScriptWidePrograms.h"
#include "Base/Console.h"
#include "Base/Error.h"
#include "Core/Constants.h"
#include "Core/Function.h"
#include "Code/VM.h"
#include "Core/VMCode.h"
#include "Code/VMDecode.h"
#include "Code/VMRun.h"
#include "Platform/MemoryManager.h"
#include "Room/GlobalBuiltins.h"
#include "Runner/StartUp.h"
#include "Script/Script.h"
#include "ScriptTestUtil.h"
#include "Run/BuiltinVariables.h"

namespace {

// The kinds of fast form, in the order the decoder lets one take a word over
// another; then a plain word whose operand record takes its result on.
enum Made : uint32_t { kSwitch, kBlock, kExpr, kPair, kArgument, kOperand, kNone };
const char* const kKindNames[kNone] = {"switch", "block", "expr", "pair", "argument", "operand"};

Made KindOf(uint8_t form) {
  switch (form) {
    case vm::FORM_SWITCH: return kSwitch;
    case vm::FORM_ARGUMENT_K:
    case vm::FORM_ARGUMENT_BRANCH:
    case vm::FORM_ARGUMENT_LT_BRANCH: return kExpr;
    case vm::FORM_PAIR: return kPair;
    default: return kArgument;
  }
}

void ShowMessage(GameValue&, Instance*, Instance*, int, GameValue*) {}

class VMSites : public ::testing::Test {
 protected:
  void SetUp() override {
    scripttest::UseVMEngine(&log);
    Code_Constant_Init();
    GlobalBuiltins_Install();
    Variable_BuiltIn_Init();
    InitTDLFunctions();
    int32_t id = -1;
    if (!Function_Find("show_debug_message", &id)) Function_Register("show_debug_message", ShowMessage, 1);
  }
  void TearDown() override {
    VM_PlainMode() = false;
    Code_SetEngine(nullptr);
    Console_SetCapture(nullptr);
  }

  // Compiles the scripts into slots from 0, each under its name.
  void AddScripts(const std::vector<std::pair<std::string, std::string>>& scripts) {
    for (size_t i = 0; i < scripts.size(); ++i) {
      auto* script = new CScript();
      script->has_text = true;
      script->name = scripts[i].first;
      script->source = scripts[i].second;
      Script_SetForTest(static_cast<int32_t>(i), script);
    }
    Script_InstallLookup();
    for (int32_t i = 0; i < Script_Count(); ++i)
      ASSERT_TRUE(Script_Data(i)->Prepare()) << scripts[static_cast<size_t>(i)].first << ": " << Code_LastErrorText();
  }

  double Run(const char* text, Instance* inst = nullptr) {
    auto c = scripttest::Compile(text, false);
    EXPECT_TRUE(c->ok) << text << ": " << Code_LastErrorText();
    Instance self(0.0f, 0.0f, 100001, 0, false);
    GameValue result{};
    Code_Execute(inst ? inst : &self, inst ? inst : &self, c->code.get(), &result);
    const double out = result.Real();
    Value_Free(&result);
    return out;
  }

  std::string log;
};

// The kind of fast form the decoder made at a word, kNone for its plain handler.
uint32_t MadeAt(const vm::VMDecoded& d, int32_t pc) {
  const vm::VMThreadWord& t = d.words[static_cast<size_t>(pc)];
  const vm::VMLabels& L = vm::Labels();
  if (t.label == L.block_vars || std::find(std::begin(L.block), std::end(L.block), t.label) != std::end(L.block))
    return kBlock;
  for (uint8_t kind = 0; kind < vm::FORM_COUNT; ++kind)
    if (t.label == vm::Labels().form[kind]) return KindOf(kind);
  return t.operand != nullptr ? kOperand : kNone;
}

// The kinds made at any word of a code.
std::set<uint32_t> MadeIn(CCode* code, const vm::VMDecoded& d) {
  std::set<uint32_t> made;
  for (int32_t pc = 0; pc < code->code->size / 4; ++pc) made.insert(MadeAt(d, pc));
  return made;
}

// The code's result, run fused and then plain.
void ExpectInBothModes(CCode* code, double expected) {
  for (bool plain : {false, true}) {
    VM_PlainMode() = plain;
    Instance inst(0.0f, 0.0f, 100001, 0, false);
    GameValue result{};
    Code_Execute(&inst, &inst, code, &result);
    EXPECT_EQ(result.Real(), expected) << (plain ? "plain" : "fused");
    Value_Free(&result);
  }
  VM_PlainMode() = false;
}

// The run stops with an error in both modes.
void ExpectErrorInBothModes(CCode* code) {
  for (const bool plain : {false, true}) {
    VM_PlainMode() = plain;
    Error_State().debug_evaluating = true;
    Error_State().code_error_flag = false;
    Instance inst(0.0f, 0.0f, 100001, 0, false);
    Code_Execute(&inst, &inst, code, nullptr);
    EXPECT_TRUE(Error_State().code_error_flag) << (plain ? "plain" : "fused");
    Error_State().debug_evaluating = false;
  }
  VM_PlainMode() = false;
}

const vm::VMDecoded& DecodedOf(CCode* code) {
  const vm::VMDecoded* d = vm::Decoded(code->code);
  EXPECT_NE(d, nullptr);
  return *d;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The script corpus of the three-way check and the benchmark programs.
std::vector<std::pair<std::string, std::string>> CorpusScripts() {
  std::vector<std::pair<std::string, std::string>> scripts;
  const std::filesystem::path corpus = std::filesystem::path(TINDRAL_SOURCE_DIR) / "tests/Code/vm_corpus";
  for (const char* folder : {"", "lib", "differ"}) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / folder))
      if (entry.path().extension() == ".gml") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) scripts.emplace_back(file.stem().string(), ReadFile(file));
  }
  for (const scriptbench::Program& p : scriptbench::kPrograms)
    scripts.emplace_back(std::string("bench_") + p.name, p.script);
  for (const scriptbench::Helper& h : scriptbench::kHelpers) scripts.emplace_back(h.name, h.script);
  for (const scriptbench::Program& p : scriptbench::kWidePrograms) {
    scripts.emplace_back(std::string("bench_") + p.name, p.script);
    if (p.create != nullptr) scripts.emplace_back(std::string("bench_") + p.name + "_create", p.create);
    if (p.step != nullptr) scripts.emplace_back(std::string("bench_") + p.name + "_step", p.step);
  }
  for (const scriptbench::Helper& h : scriptbench::kWideHelpers) scripts.emplace_back(h.name, h.script);
  return scripts;
}

// Every op a block may hold has its handler: a label the table left out would
// be a null jump target.
TEST_F(VMSites, EveryBlockOpHasAHandler) {
  const vm::VMLabels& L = vm::Labels();
  for (int32_t code = 0; code < vm::BOP_COUNT; ++code) EXPECT_NE(L.block_ops[code], nullptr) << "block op " << code;
}

// The script corpus of the three-way check and the benchmark programs: each
// form the generator records gets its handler (or one of a kind before it at
// the same word), each block it notes is made, and every kind is met.
TEST_F(VMSites, EveryRecordedFormIsMade) {
  const std::vector<std::pair<std::string, std::string>> scripts = CorpusScripts();
  ASSERT_GT(scripts.size(), 60u);
  AddScripts(scripts);
  if (HasFatalFailure()) return;
  size_t records = 0;
  std::set<uint32_t> kinds;
  std::set<uint8_t> operand_kinds, tails;
  bool returns = false;  // a block that ends in its script's return
  for (int32_t i = 0; i < Script_Count(); ++i) {
    CCode* code = Script_Data(i)->code;
    if (code == nullptr || code->code == nullptr) continue;
    const vm::VMDecoded& d = DecodedOf(code);
    const std::string& name = scripts[static_cast<size_t>(i)].first;
    const auto* forms = static_cast<const vm::VMForms*>(code->code->forms.get());
    if (forms == nullptr) continue;
    for (const vm::VMFormAt& at : forms->at) {
      const uint32_t made = MadeAt(d, at.pc);
      kinds.insert(made);
      ++records;
      EXPECT_LE(made, KindOf(at.kind)) << name << ": the " << kKindNames[KindOf(at.kind)] << " at word " << at.pc
                                       << " has no handler";
    }
    // Each record's words lie in the code, in order.
    for (const vm::VMFused& f : forms->fused) {
      EXPECT_GT(f.next, 0) << name;
      EXPECT_LE(f.next, code->code->size / 4) << name;
      if (f.branch != 0) {
        EXPECT_EQ(f.next, f.branch_pc + 1) << name;
        EXPECT_EQ(code->code->data[f.branch_pc] >> 24, f.branch) << name;
        EXPECT_TRUE(f.target >= 0 && f.target <= code->code->size / 4) << name;
      }
    }
    for (const vm::VMSwitch& s : forms->switches) {
      EXPECT_GE(s.count, 2) << name;
      EXPECT_EQ(code->code->data[s.after - 1] >> 24, VM_BT) << name;
    }
    // Each operand record names the words the generator wrote after its read
    // or operator: the operator (or an index's conversion and its check) and
    // the store or branch that takes the result.
    const uint32_t* w = code->code->data;
    const int32_t n = code->code->size / 4;
    for (const auto& [pc, index] : forms->operand_at) {
      const vm::VMOperand& o = forms->operands[static_cast<size_t>(index)];
      kinds.insert(MadeAt(d, pc));
      operand_kinds.insert(o.right);
      tails.insert(o.tail);
      ASSERT_TRUE(pc >= 0 && pc < n) << name;
      if (o.right == vm::OPERAND_INDEX) {
        EXPECT_EQ(w[o.next - 1], 0x03000000u | VMT_INT << 20 | VMT_VAR << 16) << name << " word " << pc;
        if (o.checked) {
          EXPECT_TRUE(VM_IsIndexCheck(w[o.next])) << name << " word " << pc;
        }
      } else if (o.right == vm::OPERAND_CELL) {
        // At the target's push: the index's read after it, the array's word last.
        EXPECT_EQ(w[pc + 1], o.word) << name << " word " << pc;
        EXPECT_EQ(w[o.next - 2], o.store) << name << " word " << pc;
      } else if (o.right != vm::OPERAND_NONE) {
        EXPECT_EQ(w[o.next - 1] >> 24, o.op) << name << " word " << pc;
      }
      if (o.tail == vm::TAIL_BRANCH) {
        EXPECT_EQ(w[o.after - 1] >> 24, o.branch) << name << " word " << pc;
        EXPECT_TRUE(o.target >= 0 && o.target <= n) << name;
      } else if (o.tail != vm::TAIL_PUSH) {
        EXPECT_EQ(w[o.after - 2], o.store) << name << " word " << pc;
        EXPECT_EQ(w[o.after - 1], o.store_ref) << name << " word " << pc;
      }
    }
    // Each block statement makes a block (where no switch's tests begin), and
    // ends in its store or in the branch its record names.
    for (const vm::VMBlockStatement& b : forms->blocks) {
      const uint32_t made = MadeAt(d, b.pc);
      kinds.insert(made);
      ++records;
      EXPECT_LE(made, kBlock) << name << ": the block statement at word " << b.pc << " gives no block";
      ASSERT_FALSE(b.ops.empty()) << name;
      const vm::VMBlockStatement::Op& last = b.ops.back();
      if (b.after < 0) {
        const uint32_t branch = code->code->data[last.d];
        EXPECT_TRUE(branch >> 24 == VM_BT || branch >> 24 == VM_BF) << name << ": word " << last.d;
        EXPECT_EQ(last.c, last.d + VM_BranchDistance(branch)) << name << ": word " << last.d;
      } else if (last.code == vm::BOP_RETURN) {
        returns = true;
        ASSERT_TRUE(b.after > b.pc && b.after < code->code->size / 4) << name;
        EXPECT_EQ(last.c, b.after) << name;
        EXPECT_EQ(code->code->data[b.after], static_cast<uint32_t>(VM_RET) << 24 | VMT_VAR << 16) << name << ": word " << b.after;
      } else {
        EXPECT_TRUE(b.after > b.pc && b.after <= code->code->size / 4) << name;
        EXPECT_EQ(last.c, b.after) << name;
        const uint32_t store = code->code->data[b.after - 2] >> 24;
        EXPECT_TRUE(store == VM_POP || store == VM_POPLOC || store == VM_POPEL) << name << ": word " << b.after - 2;
      }
    }
  }
  EXPECT_GT(records, 1000u);
  for (const uint8_t kind : {vm::OPERAND_CONSTANT, vm::OPERAND_SLOT, vm::OPERAND_VAR, vm::OPERAND_INDEX, vm::OPERAND_TEXT, vm::OPERAND_CELL})
    EXPECT_TRUE(operand_kinds.count(kind)) << "no operand record of kind " << int{kind};
  for (const uint8_t kind : {vm::TAIL_PUSH, vm::TAIL_SLOT, vm::TAIL_VAR, vm::TAIL_BRANCH})
    EXPECT_TRUE(tails.count(kind)) << "no tail of kind " << int{kind};
  for (uint32_t kind = 0; kind < kNone; ++kind)
    EXPECT_TRUE(kinds.count(kind)) << "no " << kKindNames[kind] << " form in the corpus";
  EXPECT_TRUE(returns) << "no block returns in the corpus";
}

// Blocks come only from the generator's records: the same words over a
// file's code entry (no records) make no block anywhere, and give the same
// result. Where the generator's blocks go on from a statement (the
// loop's step into its test, past the jump over an else or a break) they
// follow its own `b` words, as the counts of the ways on show.
TEST_F(VMSites, BlocksComeFromTheGeneratorsRecordsAlone) {
  const vm::VMLabels& L = vm::Labels();
  struct Case {
    const char* text;
    int32_t way_on;  // a block op the chained statements make, else -1
    bool hops;       // some block goes on past a `b` word
    double result;
  } cases[] = {
      {"var i, s; s = 0; for (i = 0; i < 10; i += 1) s += i * 2; return s;", vm::BOP_SJLT, false, 90},
      {"var k, p, q; k = string_length(\"abc\"); if (k > 2) p = k * 2; else p = 1; q = p + 0.5; return q;",
       vm::BOP_CHAIN, false, 6.5},
      {"var i, s; s = 0; for (i = 0; i < 10; i += 1) { if (i > 5) break; s += i; } return s;", -1, true, 15},
      // A product whose sum only the next operator reads: the two as one.
      {"var a, b, c, s; a = string_length(\"ab\"); b = 1.5; c = 3; s = (a * b + c) * 0.25 - a / 4; return s;",
       vm::BOP_BIN2 + 6, false, 1},
      {"var a, g, i, t; t = 0; for (i = 0; i < 4; i += 1) { a[i] = i * 1.5; g[i, 1] = a[i] - 1; } "
       "for (i = 0; i < 4; i += 1) { a[i] -= g[i, 1]; t += a[i]; } return t;",
       -1, false, 4},
      {"var k, t; k = 2.5; t = 0; switch (k) { case 1.5: t = 1; break; case 2.5: t = 2; break; } "
       "if (k > 2 && !(k > 3) || -k > 0) t += 10; return t;",
       -1, true, 12},
      // An if's condition goes on into its body; a compound on a cell is one op.
      {"var k, p, q; k = string_length(\"abc\"); p = 1; if (k > 2) { p = k * 2; q = p - 1; } q = p + 0.5; return q;",
       vm::BOP_IF_JGT, false, 6.5},
      {"var k, p, q; k = string_length(\"abc\"); p = 1; if (k > 5) { p = k * 2; q = p - 1; } q = p + 0.5; return q;",
       vm::BOP_IF_JGT, false, 1.5},
      {"var a, i, t; for (i = 0; i < 4; i += 1) a[i] = i; t = 0; for (i = 0; i < 4; i += 1) { a[i] *= 3; t += a[i]; } "
       "return t;",
       vm::BOP_UPDATE_ON + 2, false, 18},
      // `div` of reals truncated either way.
      {"var k, i, j, t; t = 0; for (k = -20; k < 30; k += 3) { i = (k * 0.75) div 2.5; j = k mod 7; "
       "t += i * 100 + j; } return t;",
       vm::BOP_QUOTIENT, false, 2405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto compiled = scripttest::Compile(c.text, false);
    ASSERT_TRUE(compiled->ok) << Code_LastErrorText();
    const VMBuffer& code = *compiled->code->code;
    ASSERT_NE(code.forms, nullptr);
    const vm::VMDecoded& fast = DecodedOf(compiled->code.get());
    for (const vm::VMBlockStatement& b : static_cast<const vm::VMForms*>(code.forms.get())->blocks)
      EXPECT_EQ(MadeAt(fast, b.pc), kBlock) << "word " << b.pc;
    bool way_on = false, hops = false;
    for (const vm::VMBlockOp& o : fast.block_ops) {
      way_on = way_on || (c.way_on >= 0 && o.label == L.block_ops[c.way_on]);
      // (A branch's ways on are words; other ops' c and d may be registers.)
      bool branch = o.label == L.block_ops[vm::BOP_BRANCH];
      for (int32_t j = vm::BOP_JLT; j <= vm::BOP_JGT; ++j) branch = branch || o.label == L.block_ops[j];
      hops = hops || (branch && (o.c_hops > 0 || o.d_hops > 0));
    }
    if (c.way_on >= 0) {
      EXPECT_TRUE(way_on) << "no block goes on into the next statement";
    }
    EXPECT_EQ(hops, c.hops);
    EXPECT_EQ(Run(c.text), c.result);

    CCode file("", false);
    file.compiled = true;
    file.code = new VMBuffer(code.data, code.size, false);
    file.vm_strings = compiled->code->vm_strings;
    const vm::VMDecoded* d = vm::Decoded(file.code);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->blocks.empty() && d->block_ops.empty());
    for (int32_t pc = 0; pc < code.size / 4; ++pc) EXPECT_NE(MadeAt(*d, pc), kBlock) << "word " << pc;
    Instance self(0.0f, 0.0f, 100001, 0, false);
    GameValue result{};
    Code_Execute(&self, &self, &file, &result);
    EXPECT_EQ(result.Real(), c.result);
    Value_Free(&result);
  }
}

// A switch on a local right after a block statement is that block's end,
// which goes on at the clause it finds; a `while` whose test is a whole
// constant writes no test, and a clause's break in the switch that ends its
// body goes straight back to its head. The same result from the fused words,
// the plain words and the words over a file's code entry.
TEST_F(VMSites, ASwitchAfterABlockStatementEndsTheBlock) {
  const vm::VMLabels& L = vm::Labels();
  struct Case {
    const char* text;
    int32_t false_branches;  // the `bf` words written
    double result;
  } cases[] = {
      // A machine of words: 1 adds one, 2 triples, anything else returns.
      {"var c, pc, op, t; c[0] = 1; c[1] = 2; c[2] = 1; c[3] = 9; pc = 0; t = 0; while (true) { op = c[pc]; "
       "switch (op) { case 1: t += 1; pc += 1; break; case 2: t *= 3; pc += 1; break; default: return t; } }",
       0, 4},
      // Fall through, no case met, a for loop's step after the switch.
      {"var i, op, t; t = 0; for (i = 0; i < 6; i += 1) { op = i mod 4; switch (op) { case 0: t += 10; break; "
       "case 3: t -= 1; break; case 1: t *= 2; case 7: t += 0.5; } } return t;",
       1, 59.5},
      {"var n, op, t; n = 0; t = 0; while (n < 5) { n += 1; op = n * 2; switch (op) { case 4: t += 100; break; "
       "case 8: continue; case 2: t += n; } t += 1000; } return t;",
       1, 4101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto compiled = scripttest::Compile(c.text, false);
    ASSERT_TRUE(compiled->ok) << Code_LastErrorText();
    const VMBuffer& code = *compiled->code->code;
    int32_t false_branches = 0;
    for (int32_t pc = 0; pc < code.size / 4; pc += vm::WordLength(code.data[pc]))
      false_branches += code.data[pc] >> 24 == VM_BF;
    EXPECT_EQ(false_branches, c.false_branches);
    const vm::VMDecoded& fast = DecodedOf(compiled->code.get());
    bool switches = false;
    for (const vm::VMBlockOp& o : fast.block_ops) switches = switches || o.label == L.block_ops[vm::BOP_SWITCH];
    EXPECT_TRUE(switches) << "no block ends in the switch";
    for (bool plain : {false, true}) {
      VM_PlainMode() = plain;
      EXPECT_EQ(Run(c.text), c.result) << (plain ? "plain" : "fused");
    }
    VM_PlainMode() = false;
    CCode file("", false);
    file.compiled = true;
    file.code = new VMBuffer(code.data, code.size, false);
    Instance self(0.0f, 0.0f, 100001, 0, false);
    GameValue result{};
    Code_Execute(&self, &self, &file, &result);
    EXPECT_EQ(result.Real(), c.result) << "a file's words";
    Value_Free(&result);
  }
}

// A while's test written again after its body, with the jump back, is the
// while's line in an error's report, not its body's last.
TEST_F(VMSites, AWhilesTestAfterItsBodyIsTheWhilesLine) {
  const char* const text =
      "var i, j, t;\ni = 0; t = 0;\nwhile (i < 3) {\n  j = i;\n  while (j > 0)\n    j -= 1;\n"
      "  t += string_length(\"ab\");\n  i += 1;\n}\nreturn t;";
  auto compiled = scripttest::Compile(text, false);
  ASSERT_TRUE(compiled->ok) << Code_LastErrorText();
  const VMBuffer& code = *compiled->code->code;
  std::vector<int32_t> lines;  // of each jump back
  for (int32_t pc = 0; pc < code.size / 4; pc += vm::WordLength(code.data[pc])) {
    if (code.data[pc] >> 24 != VM_BT || VM_BranchDistance(code.data[pc]) >= 0) continue;
    const auto record = VM_FindDebugInfo(compiled->code->debug, pc * 4);
    ASSERT_TRUE(record.has_value());
    lines.push_back(VM_FindSourceLine(&*record, text));
  }
  EXPECT_EQ(lines, (std::vector<int32_t>{5, 3}));
  EXPECT_EQ(Run(text), 6);
}

// The forms each shape of script calls for (a generator that stops noting
// one makes that form's program slow; here it fails).
TEST_F(VMSites, EachShapeGetsItsForm) {
  struct Case {
    const char* text;
    std::vector<uint32_t> kinds;
    double result;
  } cases[] = {
      {"var i, s; s = 0; for (i = 0; i < 10; i += 1) s += i * 2; return s;", {kBlock}, 90},
      {"var k; k = string_length(\"abc\"); if (k > 2) return 1; return 0;", {kBlock}, 1},
      {"hp = 1; var i; for (i = 0; i < 4; i += 1) hp = hp * 2 + 1; return hp;", {kBlock}, 31},
      {"var g, t; g[1, 2] = 5; t = g[1, 2] * 2; return t;", {kBlock}, 10},
      {"var k, t; k = 2; t = 0; switch (k) { case 1: t = 1; break; case 2: t = 2; break; } return t;",
       {kSwitch},
       2},
      {"var k, t; k = 9; t = 0; switch (k) { case 1: t = 1; break; case 2: t = 2; break; default: t = 5; } return t;",
       {kSwitch},
       5},
      {"var v, t; v = 2; t = 0; switch (v * 1) { case 1: t = 1; break; case 2: t = 7; break; } return t;",
       {},
       7},
      {"var a, i; i = 1; a[i] = 3; return a[i];", {kOperand}, 3},
      {"var i; i = 5; return i * 3;", {kOperand}, 15},
      {"var i, j; i = string_length(\"abcde\"); j = i - 2; while (j != 0) j = j - 1; return i * 10 + j;", {kOperand}, 50},
      {"var k, m; k = string_length(\"abc\"); m = string_length(\"ab\"); if (k > 5 || m < 3 && k) return 1; return 0;",
       {kBlock},
       1},
      {"var k, m; k = string_length(\"abc\"); m = -k * 2 + -(k - 1); return m;", {kBlock}, -8},
      {"var k, m; k = string_length(\"abc\"); m = string_length(\"\"); if (!m && !(k < 2)) return 1; return 0;",
       {kBlock},
       1},
      // A test of five comparisons joined by `||` (a map's edge or a wall), true
      // by its last one alone or by none.
      {"var i, j, h, w, s; i = string_length(\"abcd\"); j = string_length(\"ab\"); h = string_length(\"abcdefghi\"); "
       "w = string_length(\"abcdefghi\"); s = string_length(\"a\"); "
       "if (i == 0 || j == 0 || i == h - 1 || j == w - 1 || (i * 7 + j * 13 + s) mod 11 == 0) return 1; return 0;",
       {kBlock},
       1},
      {"var i, j, h, w, s; i = string_length(\"abcd\"); j = string_length(\"ab\"); h = string_length(\"abcdefghi\"); "
       "w = string_length(\"abcdefghi\"); s = string_length(\"ab\"); "
       "if (i == 0 || j == 0 || i == h - 1 || j == w - 1 || (i * 7 + j * 13 + s) mod 11 == 0) return 1; return 0;",
       {kBlock},
       0},
      {"var a, b; a = \"x\"; b = \"y\"; return string_length(a + b);", {kPair}, 2},
      {"return vmsite_fib(10);", {}, 55},
      // A returned computation of arguments, and two arguments compared: reals,
      // strings (which give way to the words) and a missing argument.
      {"return vmsite_norm(0, 2) + vmsite_norm(1, 2) + vmsite_norm(1, 2.5) * 0;", {}, 0.375},
      {"return vmsite_pick(1, 5, 9) * 1000 + vmsite_pick(4, 1, 0) * 100 + vmsite_pick(\"a\", \"b\", 3) * 10 + "
       "vmsite_pick(4);",
       {},
       9738},
      {"var a, i, d; d = 2; for (i = 0; i < 4; i += 1) a[i] = 10; for (i = 0; i < 4; i += 1) a[i] -= d * 1.5; "
       "return a[3];",
       {kBlock},
       7},
  };
  AddScripts({{"vmsite_fib", "if argument0 < 2 return argument0; return vmsite_fib(argument0 - 1) + "
                             "vmsite_fib(argument0 - 2);"},
              {"vmsite_norm", "return 1 / ((argument0 + argument1) * (argument0 + argument1 + 1) / 2 + argument0 + 1);"},
              {"vmsite_pick", "if (argument1 >= argument0) return argument2; return argument0 * 2 - argument1;"}});
  if (HasFatalFailure()) return;
  for (const int32_t script : {1, 2}) {
    CCode* code = Script_Data(script)->code;
    const vm::VMDecoded& d = DecodedOf(code);
    EXPECT_EQ(MadeAt(d, 0), kBlock) << Script_Data(script)->name << ": its first statement";
  }
  const vm::VMDecoded& fib_d = DecodedOf(Script_Data(0)->code);
  const std::set<uint32_t> fib = MadeIn(Script_Data(0)->code, fib_d);
  for (uint32_t kind : {kExpr, kArgument, kPair})
    EXPECT_TRUE(fib.count(kind)) << "fib has no " << kKindNames[kind] << " form";
  // The base case: the test of the argument and its branch reach the return of it.
  size_t base_cases = 0;
  for (const vm::VMThreadWord& t : fib_d.words)
    if (t.label == vm::Labels().form[vm::FORM_ARGUMENT_LT_BRANCH]) base_cases += t.record->ret_at >= 0;
  EXPECT_EQ(base_cases, 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto compiled = scripttest::Compile(c.text, false);
    ASSERT_TRUE(compiled->ok) << Code_LastErrorText();
    const vm::VMDecoded& d = DecodedOf(compiled->code.get());
    const std::set<uint32_t> made = MadeIn(compiled->code.get(), d);
    for (uint32_t kind : c.kinds) EXPECT_TRUE(made.count(kind)) << "no " << kKindNames[kind] << " form";
    ExpectInBothModes(compiled->code.get(), c.result);
  }
}

// A branch on an `||` chain tests the sum of its truths, with no truth op for
// each `||`; a cell checks its column (and row) itself, with no index op
// before it, but for a compound's kept indices into a grid. Truths from
// reals, a chain negated, stored into a cell and under `&&`; indices that
// are reals, truncated toward 0, and indices below 0 or past the last,
// which stop the run, in the loops the decoder makes whole handlers of as in
// single cells; a constant column in range is not checked. Results from a
// model of the language's rules.
TEST_F(VMSites, OrChainsAndCellsTakeNoOpsOfTheirOwn) {
  const vm::VMLabels& L = vm::Labels();
  struct Case {
    const char* text;
    uint8_t made, absent;  // an op some block record of the code has, and one none has
    int32_t decoded;       // an op some decoded block has, -1 for none to look for
    double result;         // NaN: the run stops with an error
  } cases[] = {
      {"var i, j, h, w, s, t; h = 9; w = 9; s = 1; t = 0; for (i = 0; i < h; i += 1) for (j = 0; j < w; j += 1) "
       "if (i == 0 || j == 0 || i == h - 1 || j == w - 1 || (i * 7 + j * 13 + s) mod 11 == 0) t += 1; return t;",
       vm::BOP_BRANCH, vm::BOP_TRUTH, -1, 36},
      {"var i, a, b, t, g; t = 0; for (i = 0; i < 40; i += 1) { a = (i mod 7) * 0.25 - 0.5; b = (i mod 5) - 2; "
       "if (a || b > 1 || i == 13) t += 1; if (!(a > 0.6 || b || i mod 3 == 0)) t += 100; "
       "g[i mod 4, i] = a < 0 || b < 0 || a == b; t += g[i mod 4, i] * 10000; "
       "if ((a > 0 || b > 0) && (i mod 2 == 0 || b < -1)) t += 1000000; } return t;",
       vm::BOP_PUT2, vm::BOP_INDEX, -1, 16251316},
      {"var i, r, t, g; for (i = 0; i < 4; i += 1) { g[i, 0] = i * 10; g[i, 1] = i * 10 + 1; } t = 0; "
       "for (i = 0; i < 12; i += 1) { r = i * 0.25 - 0.5; t += g[r, i mod 2]; g[r + 0.75, 1] = t; } "
       "return t * 1000000 + g[2, 1] * 1000 + g[3, 1];",
       vm::BOP_GET2, vm::BOP_INDEX, -1, 120060120},
      {"var g, i, t; g[0, 0] = 5; g[1, 0] = 6; t = 0; for (i = 1; i > -3; i -= 1) t += g[i * 1.5, 0]; return t;",
       vm::BOP_GET2, vm::BOP_INDEX, -1, std::nan("")},
      {"var g, i; for (i = 0; i < 3; i += 1) { g[i, 0] = 0; g[i, 1] = 0; } for (i = 0; i < 4; i += 1) "
       "g[i mod 3, i * 0.5] += i; return g[0, 0] * 1000 + g[0, 1] * 100 + g[1, 0] * 10 + g[2, 1];",
       vm::BOP_INDEX, vm::BOP_UPDATE, -1, 312},
      // Cells of one index.
      {"var a, i, t; for (i = 0; i < 40; i += 0.5) a[i] = i; t = 0; for (i = 0; i < 40; i += 1) t += a[i]; return t;",
       vm::BOP_PUT, vm::BOP_INDEX, vm::BOP_PUT_LOOP, 800},
      {"var i, t; for (i = 0; i < 30; i += 1) vmsite_cells[i] = i * 2; t = 0; "
       "for (i = 0; i < 30; i += 0.25) t += vmsite_cells[i]; return t;",
       vm::BOP_GET, vm::BOP_INDEX, vm::BOP_SUM_LOOP, 3480},
      {"var i, t, k; for (i = 0; i < 8; i += 1) global.vmsite_g[i] = i + 1; t = 0; "
       "for (i = 0; i < 16; i += 1) { k = i * 0.5 - 0.25; t = t + global.vmsite_g[k]; } return t;",
       vm::BOP_GET, vm::BOP_INDEX, vm::BOP_ADD_GET_SET, 65},
      {"var a, i, t; for (i = 0; i < 10; i += 1) a[i] = i; t = 0; "
       "for (i = 0; i < 10; i += 1) { a[5] = a[0] + i; t += a[5] * 2 + a[9]; } return t;",
       vm::BOP_GET, vm::BOP_INDEX, vm::BOP_GET_K, 180},
      {"var a, i, t; for (i = 0; i < 6; i += 1) a[i] = 1; for (i = 0; i < 12; i += 1) a[i * 0.5] += i; t = 0; "
       "for (i = 0; i < 6; i += 1) t = t * 100 + a[i]; return t;",
       vm::BOP_UPDATE, vm::BOP_INDEX, vm::BOP_UPDATE_ON, 20610141822},
      {"var a, t; a[0] = 1; t = a[0] + a[32000]; return t;", vm::BOP_GET, vm::BOP_INDEX, vm::BOP_GET, std::nan("")},
      {"var a, i, t; for (i = 0; i < 4; i += 1) a[i] = i; t = 0; "
       "for (i = 0; i < 8; i += 1) t = a[2 - i * 10000000000.5] * 2 + t; return t;",
       vm::BOP_GET, vm::BOP_INDEX, vm::BOP_GET_SUB, std::nan("")},
      {"var a, i; for (i = 0; i < 3; i += 1) { a[i * 16000] = i; a[0] += 1; } return a[0];", vm::BOP_PUT,
       vm::BOP_INDEX, vm::BOP_PUT_ON, std::nan("")},
      {"var a, i; for (i = 31995; i < 32005; i += 1) a[i] = 1; return 0;", vm::BOP_PUT, vm::BOP_INDEX,
       vm::BOP_PUT_LOOP, std::nan("")},
      {"var a, i, t; a[0] = 1; t = 0; for (i = -2; i < 1; i += 1) t += a[i]; return t;", vm::BOP_GET, vm::BOP_INDEX,
       vm::BOP_SUM_LOOP, std::nan("")},
      {"var a, i; a[0] = 1; for (i = 0; i < 3; i += 1) a[i * 0.5 - 1] *= 2; return a[0];", vm::BOP_UPDATE + 2,
       vm::BOP_INDEX, vm::BOP_UPDATE_ON + 2, std::nan("")},
      // A cell read into a local that the statements after it read: the local
      // gets it as well as the register, and a cell that is not a real (a
      // text) or out of range gives way.
      {"var q, i, j, t; for (i = 0; i < 8; i += 1) q[i] = i * 3; i = 0; j = 7; "
       "while (i < j) { t = q[i]; q[i] = q[j]; q[j] = t; i += 1; j -= 1; } "
       "t = 0; for (i = 0; i < 8; i += 1) t = t * 10 + q[i] mod 10; return t;",
       vm::BOP_GET, vm::BOP_INDEX, vm::BOP_GET_SET, 18529630},
      {"var a, i, t; for (i = 0; i < 4; i += 1) a[i] = i + 1; t = 0; for (i = 0; i < 4; i += 1) { t = a[i]; a[i] = 0; } "
       "return t;",
       vm::BOP_GET, vm::BOP_INDEX, vm::BOP_GET_SET, 4},
      {"var a, i, t, k; a[0] = 4; t = 0; for (i = 0; i < 5; i += 1) { k = a[0]; a[0] = k + i; t += k; } return t * 100 + k;",
       vm::BOP_GET, vm::BOP_INDEX, vm::BOP_GET_K_SET, 3010},
      {"var a, i, t; a[0] = 1; a[1] = \"xy\"; t = 0; for (i = 0; i < 2; i += 1) { t = a[i]; a[i] = 0; } "
       "return a[0] + a[1] + string_length(t);",
       vm::BOP_GET, vm::BOP_INDEX, vm::BOP_GET_SET, 2},
      {"var a, i, t; a[0] = 1; t = 0; for (i = 0; i > -3; i -= 2) { t = a[i]; a[0] += 1; } return t;", vm::BOP_GET,
       vm::BOP_INDEX, vm::BOP_GET_SET, std::nan("")},
      // A cell at a sum or a difference that only the read takes: one op,
      // the index checked and truncated as the sum's.
      {"var p, i, t; for (i = 0; i < 6; i += 1) p[i] = i * i; t = 0; "
       "for (i = 1; i < 6; i += 1) t = t * 10 + p[i - 1] mod 10; return t;",
       vm::BOP_GET, vm::BOP_INDEX, vm::BOP_GET_SUB, 1496},
      {"var a, i, t; a[0] = 5; a[1] = 7; t = 0; for (i = 0; i < 2; i += 0.5) t = t * 10 + a[i + 0.25]; return t;",
       vm::BOP_GET, vm::BOP_INDEX, vm::BOP_GET_ADD, 5577},
      {"var p, i; for (i = 0; i < 4; i += 1) p[i] = i; for (i = 0; i < 4; i += 1) p[i] = p[i + 1]; return 0;",
       vm::BOP_GET, vm::BOP_INDEX, vm::BOP_GET_ADD, std::nan("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto compiled = scripttest::Compile(c.text, false);
    ASSERT_TRUE(compiled->ok) << Code_LastErrorText();
    std::set<uint8_t> ops;
    for (const vm::VMBlockStatement& b : static_cast<const vm::VMForms*>(compiled->code->code->forms.get())->blocks)
      for (const vm::VMBlockStatement::Op& o : b.ops) ops.insert(o.code);
    EXPECT_TRUE(ops.count(c.made));
    EXPECT_FALSE(ops.count(c.absent));
    if (c.decoded >= 0) {
      const vm::VMDecoded& d = DecodedOf(compiled->code.get());
      EXPECT_TRUE(std::any_of(d.block_ops.begin(), d.block_ops.end(),
                              [&](const vm::VMBlockOp& o) { return o.label == L.block_ops[c.decoded]; }))
          << "no decoded block op " << c.decoded;
    }
    if (!std::isnan(c.result)) {
      ExpectInBothModes(compiled->code.get(), c.result);
      continue;
    }
    ExpectErrorInBothModes(compiled->code.get());
  }
}

// A statement whose value calls runs its words up to the last call, then a
// block that takes the call's result, and what the words left under it, from
// the stack: a sum over a list, a variable the call changes after it was read
// (the block must take the value read before), a loop's test and a return. A
// result or a value under it that is not a real gives way with the slots put
// back, and the words go on (texts joined) or report the error.
TEST_F(VMSites, StatementsPastACallTakeTheirValuesFromTheStack) {
  const struct {
    const char* text;
    double result;  // NaN: the run stops with an error
  } cases[] = {
      {"var l, v, i, s; l = ds_list_create(); for (i = 0; i < 6; i += 1) { ds_list_add(l, i * 1.5); v[i] = i + 1; } "
       "s = 0; for (i = 0; i < 6; i += 1) s += ds_list_find_value(l, i) * v[i] - 0.5; ds_list_destroy(l); return s;",
       102},
      {"var k; k = 2; global.hp = 10; global.hp -= variable_global_set(\"hp\", 100) + k * 3 + 1; return global.hp;", 3},
      {"var l, i; l = ds_list_create(); i = 0; while (ds_list_size(l) * 2 < 10 + i) { ds_list_add(l, i); i += 1; } "
       "i = i * 100 + ds_list_size(l); ds_list_destroy(l); return i;",
       1010},
      {"var l; l = ds_list_create(); ds_list_add(l, 4); return 1 + ds_list_size(l) * 3 + ds_list_find_value(l, 0) * 0.5;",
       6},
      {"var l, v, w, t, i; v[0] = \"a\"; v[1] = \"b\"; l = ds_list_create(); ds_list_add(l, \"x\"); ds_list_add(l, \"y\"); "
       "for (i = 0; i < 2; i += 1) { t = 0; t = ds_list_find_value(l, i) + v[0] + v[1]; ds_list_replace(l, i, t); } "
       "w = ds_list_find_value(l, 0) + ds_list_find_value(l, 1); ds_list_destroy(l); "
       "return string_length(w) + string_pos(\"yab\", w) * 100;",
       406},
      // A local it stores into holds a text: the block gives way at its load, before it takes the slot.
      {"var l, k, t; k = 3; t = \"x\"; l = ds_list_create(); ds_list_add(l, 7); t = ds_list_size(l) * 2 + 1 + k; "
       "ds_list_destroy(l); return t;",
       6},
      {"var l, k, t, v; v[0] = 2; k = 1.5; t = 0; l = ds_list_create(); ds_list_add(l, \"x\"); "
       "t = k * 2 + ds_list_find_value(l, 0) * v[0]; return t;",
       std::nan("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto compiled = scripttest::Compile(c.text, false);
    ASSERT_TRUE(compiled->ok) << Code_LastErrorText();
    const vm::VMDecoded& d = DecodedOf(compiled->code.get());
    EXPECT_TRUE(std::any_of(d.block_ops.begin(), d.block_ops.end(), [](const vm::VMBlockOp& o) { return o.back > 0; }));
    if (!std::isnan(c.result)) {
      ExpectInBothModes(compiled->code.get(), c.result);
      continue;
    }
    ExpectErrorInBothModes(compiled->code.get());
  }
}

// A switch on a local records each run of whole-constant tests once, at its
// first test, with every test of the run: a run of n tests is n case tests,
// not one record for each of its later tests too.
TEST_F(VMSites, SwitchRunsAreRecordedOnce) {
  std::string many = "var k, t; k = 297; t = 0; switch (k) {";
  for (int32_t c = 0; c < 300; ++c) many += " case " + std::to_string(c) + ": t = " + std::to_string(c * 2) + "; break;";
  many += " } return t;";
  const struct {
    std::string text;
    size_t switches, tests;
    double result;
  } cases[] = {
      {"var k, t; k = 3; t = 0; switch (k) { case 1: t = 1; break; case 2: t = 2; break; case 3: t = 3; break; "
       "case 4: t = 4; break; } return t;",
       1, 4, 3},
      // A case that is not a whole constant ends a run; the next starts after it.
      {"var k, t; k = 4; t = 0; switch (k) { case 1: t = 1; break; case 2: t = 2; break; case 2.5: t = 9; break; "
       "case 3: t = 3; break; case 4: t = 4; break; } return t;",
       2, 4, 4},
      {"var k, t; k = 2.5; t = 0; switch (k) { case 1: t = 1; break; case 2.5: t = 9; break; case 3: t = 3; break; "
       "case 4: t = 4; break; } return t;",
       1, 2, 9},
      {"var k, t; k = 5; t = 0; switch (k) { case 1: t = 1; break; case 5: t = 5; break; } return t;", 1, 2, 5},
      {many, 1, 300, 594},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 120));
    auto compiled = scripttest::Compile(c.text.c_str(), false);
    ASSERT_TRUE(compiled->ok) << Code_LastErrorText();
    const auto* forms = static_cast<const vm::VMForms*>(compiled->code->code->forms.get());
    ASSERT_NE(forms, nullptr);
    EXPECT_EQ(forms->switches.size(), c.switches);
    EXPECT_EQ(forms->case_tests.size(), c.tests);
    const vm::VMDecoded& d = DecodedOf(compiled->code.get());
    for (const vm::VMFormAt& at : forms->at) {
      if (at.kind == vm::FORM_SWITCH) {
        EXPECT_EQ(MadeAt(d, at.pc), kSwitch) << "word " << at.pc;
      }
    }
    ExpectInBothModes(compiled->code.get(), c.result);
  }
}

// The same words without the generator's notes and records: words over a
// file's code entry (a buffer that does not own them, whose local reads carry
// the generator's alone bit) and the generator's own words when it recorded
// nothing run plain, each word its own handler with no operand records, and
// give the same result as the recorded words.
TEST_F(VMSites, WordsWithoutNotesRunPlain) {
  const char* const text =
      "var i, s, a, k; s = 0; k = 1; for (i = 0; i < 10; i += 1) { a[i] = i; s += a[i] * 2; } "
      "switch (k) { case 1: s += 1; break; case 2: s += 2; break; } return s + a[3];";
  auto compiled = scripttest::Compile(text, false);
  ASSERT_TRUE(compiled->ok) << Code_LastErrorText();
  const VMBuffer& noted = *compiled->code->code;
  const vm::VMDecoded& fused = DecodedOf(compiled->code.get());
  EXPECT_FALSE(fused.blocks.empty());
  EXPECT_FALSE(fused.switches.empty());
  EXPECT_TRUE(std::any_of(fused.words.begin(), fused.words.end(), [](const vm::VMThreadWord& t) { return t.operand != nullptr; }));
  EXPECT_EQ(Run(text), 94);

  auto* words = static_cast<uint32_t*>(MEM_ALLOC(static_cast<size_t>(noted.size), 0));
  std::memcpy(words, noted.data, static_cast<size_t>(noted.size));
  for (const bool owned : {false, true}) {
    SCOPED_TRACE(owned ? "the generator's words, no notes" : "a file's words");
    CCode code("", false);
    code.compiled = true;
    code.code = owned ? new VMBuffer(words, noted.size, true) : new VMBuffer(noted.data, noted.size, false);
    const vm::VMDecoded* d = vm::Decoded(code.code);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->blocks.empty() && d->switches.empty() && d->fused.empty());
    for (int32_t pc = 0; pc < noted.size / 4; ++pc) {
      EXPECT_EQ(MadeAt(*d, pc), kNone) << "word " << pc;
      if (!owned) {
        EXPECT_EQ(d->words[static_cast<size_t>(pc)].label, vm::Labels().Of(noted.data[pc])) << "word " << pc;
      }
    }
    for (const vm::VMThreadWord& t : d->words) EXPECT_EQ(t.operand, nullptr);
    Instance self(0.0f, 0.0f, 100001, 0, false);
    GameValue result{};
    Code_Execute(&self, &self, &code, &result);
    EXPECT_EQ(result.Real(), 94);
    Value_Free(&result);
  }
}

// A call's word says what becomes of its result when the generator knows:
// dropped by the `popz.v` right after it or returned by the `ret.v` right
// after it (the fast handlers pass over that word). Over the corpus and the
// benchmark programs: every marked word has its word after it, and every
// call the generator wrote before such a word is marked.
TEST_F(VMSites, ACallsWordSaysWhatBecomesOfItsResult) {
  const std::vector<std::pair<std::string, std::string>> scripts = CorpusScripts();
  AddScripts(scripts);
  if (HasFatalFailure()) return;
  const uint32_t popz_v = static_cast<uint32_t>(VM_POPZ) << 24 | VMT_VAR << 16;
  const uint32_t ret_v = static_cast<uint32_t>(VM_RET) << 24 | VMT_VAR << 16;
  size_t uses[VM_RESULT_USES] = {};
  for (int32_t i = 0; i < Script_Count(); ++i) {
    SCOPED_TRACE(scripts[static_cast<size_t>(i)].first);
    const CCode* compiled = Script_Data(i)->code;
    if (compiled == nullptr || compiled->code == nullptr) continue;
    const VMBuffer& code = *compiled->code;
    const uint32_t* w = code.data;
    const int32_t n = code.size / 4;
    for (int32_t pc = 0; pc < n; pc += 1 + (VM_HasOperand(w[pc]) ? VM_OperandSize(VM_TypeByte(w[pc])) / 4 : 0)) {
      if (VM_Op(w[pc]) != VM_CALL) continue;
      const uint32_t after = pc + 2 < n ? w[pc + 2] : 0u;
      const VMCallUse use = VM_CallUse(w[pc]);
      ++uses[use];
      EXPECT_LE(VM_CallCount(w[pc]), kCodeArgumentCount) << "word " << pc;
      if (use == VM_RESULT_USED) {
        EXPECT_TRUE(after != popz_v && after != ret_v) << "word " << pc;
      } else {
        EXPECT_EQ(after, use == VM_RESULT_DROPPED ? popz_v : ret_v) << "word " << pc;
      }
    }
  }
  for (int32_t use = 0; use < VM_RESULT_USES; ++use) EXPECT_GT(uses[use], 0u) << "use " << use;
}

// A built-in call's handler is chosen by its count and by the result's use;
// the same words over a file's code entry (which no generator marked) and the
// plain mode ignore the marks and give the same results, the texts dropped
// released as the plain `popz.v` releases them.
TEST_F(VMSites, ABuiltinCallsHandlerFollowsItsResultsUse) {
  const char* const text =
      "var t, n; t = string(12); string(t); string(t + \"ab\"); n = string_length(t); string_length(t); "
      "switch (n) { case 2: string(n); return string_length(t + string(n * 5)); } return -1;";
  auto compiled = scripttest::Compile(text, false);
  ASSERT_TRUE(compiled->ok) << Code_LastErrorText();
  const VMBuffer& marked = *compiled->code->code;
  const vm::VMLabels& L = vm::Labels();
  size_t uses[VM_RESULT_USES] = {};
  for (const bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "a file's words" : "the generator's words");
    CCode code("", false);
    code.compiled = true;
    code.code = from_file ? new VMBuffer(marked.data, marked.size, false) : nullptr;
    code.vm_strings = compiled->code->vm_strings;
    const vm::VMDecoded& d = from_file ? *vm::Decoded(code.code) : DecodedOf(compiled->code.get());
    const uint32_t* w = marked.data;
    for (int32_t pc = 0; pc < marked.size / 4; pc += 1 + (VM_HasOperand(w[pc]) ? VM_OperandSize(VM_TypeByte(w[pc])) / 4 : 0)) {
      if (VM_Op(w[pc]) != VM_CALL) continue;
      const VMCallUse use = VM_CallUse(w[pc]);
      if (!from_file) ++uses[use];
      const int32_t count = VM_CallCount(w[pc]);
      EXPECT_EQ(d.words[static_cast<size_t>(pc)].label,
                L.call_builtin[from_file ? VM_RESULT_USED : use][std::min(count, vm::kCallKinds - 1)])
          << "word " << pc;
    }
    if (from_file) {
      Instance self(0.0f, 0.0f, 100001, 0, false);
      GameValue result{};
      Code_Execute(&self, &self, &code, &result);
      EXPECT_EQ(result.Real(), 4);
      Value_Free(&result);
    }
  }
  for (int32_t use = 0; use < VM_RESULT_USES; ++use) EXPECT_GT(uses[use], 0u) << "use " << use;
  for (bool plain : {false, true}) {
    VM_PlainMode() = plain;
    EXPECT_EQ(Run(text), 4) << (plain ? "plain" : "fast");
  }
  VM_PlainMode() = false;
}

// A local read that no operator form or index conversion takes on is written
// alone (kVMLocalAlone) and gets its handler from its own word; one converted
// to an index is not; one read as a read-only built-in's argument may be lent
// (kVMLocalLent) and has that handler. The plain mode, which ignores the bits,
// gives the same.
TEST_F(VMSites, ALocalReadAloneIsAWordOfItsOwn) {
  const char* const text =
      "var a, g, i, t; a = 2; i = 1; g[i, 0] = 5; t = string_length(string(a)); return t * 100 + g[i, 0] + a;";
  auto compiled = scripttest::Compile(text, false);
  ASSERT_TRUE(compiled->ok) << Code_LastErrorText();
  const VMBuffer& code = *compiled->code->code;
  const vm::VMDecoded& d = DecodedOf(compiled->code.get());
  const uint32_t* w = code.data;
  const uint32_t conv_v_i = 0x03000000u | VMT_INT << 20 | VMT_VAR << 16;
  size_t alone = 0, converted = 0, lent = 0;
  for (int32_t pc = 0; pc + 2 < code.size / 4; pc += 1 + (VM_HasOperand(w[pc]) ? VM_OperandSize(VM_TypeByte(w[pc])) / 4 : 0)) {
    if (VM_Op(w[pc]) != VM_PUSHLOC) continue;
    if (w[pc + 2] == conv_v_i) {
      ++converted;
      EXPECT_FALSE(VM_IsLocalAlone(w[pc])) << "word " << pc;
    }
    // (A form the generator noted there comes first.)
    if (!VM_IsLocalAlone(w[pc]) || MadeAt(d, pc) != kNone) continue;
    ++alone;
    lent += VM_IsLocalLent(w[pc]) ? 1 : 0;
    EXPECT_EQ(d.words[static_cast<size_t>(pc)].label,
              VM_IsLocalLent(w[pc]) ? vm::Labels().local_lent : vm::Labels().local_slot)
        << "word " << pc;
  }
  EXPECT_GT(alone, lent);
  EXPECT_GT(lent, 0u);
  EXPECT_GT(converted, 0u);
  for (bool plain : {false, true}) {
    VM_PlainMode() = plain;
    EXPECT_EQ(Run(text), 107) << (plain ? "plain" : "fast");
  }
  VM_PlainMode() = false;
}

// A local array's cell record at its target's push gives the push a handler
// of its own; any other record there leaves it the plain push.
TEST_F(VMSites, OnlyACellRecordMakesAPushTheCellForm) {
  const char* const text =
      "var a, i, t; i = 2; a[i] = string_length(\"abcdefg\"); t = a[i] + string_length(\"abc\"); return t;";
  auto compiled = scripttest::Compile(text, false);
  ASSERT_TRUE(compiled->ok) << Code_LastErrorText();
  CCode* code = compiled->code.get();
  ASSERT_NE(code->code->forms, nullptr);
  auto forms = std::make_shared<vm::VMForms>(*static_cast<const vm::VMForms*>(code->code->forms.get()));
  std::vector<int32_t> cells;
  for (const auto& [pc, index] : forms->operand_at)
    if (forms->operands[static_cast<size_t>(index)].right == vm::OPERAND_CELL) cells.push_back(pc);
  ASSERT_EQ(cells.size(), 1u);  // the read's (a store after its value's call has none)
  const vm::VMLabels& L = vm::Labels();
  for (const bool cell : {true, false}) {
    SCOPED_TRACE(cell ? "cell records" : "other records");
    for (vm::VMOperand& o : forms->operands)
      if (!cell && o.right == vm::OPERAND_CELL) o.right = vm::OPERAND_INDEX;
    code->code->forms = forms;
    code->code->decoded.reset();
    const vm::VMDecoded& d = DecodedOf(code);
    for (const int32_t pc : cells)
      EXPECT_EQ(d.words[static_cast<size_t>(pc)].label, cell ? L.local_cell : L.plain[vm::PH_PUSH]) << "word " << pc;
    Instance inst(0.0f, 0.0f, 100001, 0, false);
    GameValue result{};
    Code_Execute(&inst, &inst, code, &result);
    EXPECT_EQ(result.Real(), 10.0);
    Value_Free(&result);
  }
}

// A checked index that a compound's read keeps for its store: the cell read
// after the check must leave the index written for the store to find.
// Hand-built words, and the block record the generator would hand over for
// the statement at word 3.
TEST_F(VMSites, AKeptIndexReachesTheStoreAfterAFusedRead) {
  Instance inst(0.0f, 0.0f, 100002, 0, false);
  Run("vmsite_slots[0] = 10; vmsite_slots[1] = 20; vmsite_slots[2] = 30; vmsite_slots[3] = 40;", &inst);
  const auto slots = static_cast<uint32_t>(Code_Variable_Find("vmsite_slots"));
  const auto i = static_cast<uint32_t>(Code_Variable_Add("vmsite_i"));
  const uint32_t local = kVMVarNoIndex | kVMVarTargetInWord;
  // i = 3; then `slots[i] += 5` with the index checked before its copy.
  const std::vector<uint32_t> words = {
      0xC00F0003u, 0x4125FFF9u, i | local,  // push.e 3; pop.v.i local i
      0xC005FFF9u, i | local,               // push.v local i
      0x03250000u, 0xFF0FFFFFu,             // conv.v.i; the index check
      0xC20504FAu, slots,                   // pushel.v slots[], keeping the index (unqualified, one `.i`)
      0xC00F0005u,                          // push.e 5
      0x462210FAu, slots,                   // popel.i.i slots[], adding
  };
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "fused");
    Run("vmsite_slots[0] = 10; vmsite_slots[3] = 40;", &inst);
    VM_PlainMode() = plain;
    CCode code("", false);
    code.compiled = true;
    code.code = new VMBuffer(words.data(), static_cast<int32_t>(words.size() * 4), false);
    auto forms = std::make_shared<vm::VMForms>();
    vm::VMBlockStatement statement;
    statement.pc = 3;
    statement.after = 12;
    statement.ids = {static_cast<int32_t>(i)};
    statement.scopes = {static_cast<uint16_t>(TARGET_LOCAL)};
    statement.arrays = {static_cast<int32_t>(slots)};
    statement.array_scopes = {static_cast<uint16_t>(TARGET_UNQUALIFIED)};
    statement.k = {5.0};
    // t0 = the checked index of i; t1 = the cell; t2 = t1 + 5, stored at t0.
    statement.ops = {{vm::BOP_INDEX, 0, -1, 0, 0}, {vm::BOP_GET, 1, 0, 0, 0}, {vm::BOP_ADD, 2, 1, -100, 0},
                     {vm::BOP_PUT, 2, 0, 0, 12}};
    statement.temps = 3;
    statement.max_depth = 3;
    forms->blocks.push_back(statement);
    code.code->forms = forms;
    GameValue result{};
    Code_Execute(&inst, &inst, &code, &result);
    Value_Free(&result);
    if (!plain) {
      const vm::VMDecoded* d = vm::Decoded(code.code);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(MadeAt(*d, 3), kBlock);
    }
    VM_PlainMode() = false;
    EXPECT_EQ(Run("return vmsite_slots[3] * 1000 + vmsite_slots[0];", &inst), 45010);
  }
}

}  // namespace
