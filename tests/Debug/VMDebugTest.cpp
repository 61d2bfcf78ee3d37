// The VM's breakpoints, break requests and single steps on script text: a
// breakpoint on any instruction stops the run as often as that instruction
// runs, whatever fused form the fast VM had made of the code before.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../Code/ScriptTestUtil.h"
#include "Core/Constants.h"
#include "Code/VM.h"
#include "Code/VMDebug.h"
#include "Room/GlobalBuiltins.h"
#include "Run/BuiltinVariables.h"

namespace {

// What the wait at a break saw, and what it does before the run goes on.
struct Stops {
  std::vector<int32_t> pcs;
  std::vector<int32_t> lines;
  bool trace = false;  // ask for a break before the next word too
  bool step = false;   // step to the next line
};
Stops* g_stops = nullptr;

void RecordStop() {
  const VMDebugFrame f = VM_DebugCurrentFrame();
  g_stops->pcs.push_back(f.pc);
  g_stops->lines.push_back(VM_CodeLine(f.code, f.pc));
  if (g_stops->trace) VM_SetBreakRequest(true);
  if (g_stops->step) VM_SetStep(true, VM_CodeSource(f.code), VM_CodeLine(f.code, f.pc));
}

class VMDebug : public ::testing::Test {
 protected:
  void SetUp() override {
    scripttest::UseVMEngine(&log);
    Code_Constant_Init();
    GlobalBuiltins_Install();
    Variable_BuiltIn_Init();
    g_stops = &stops;
    VM_SetDebugWait(RecordStop);
  }
  void TearDown() override {
    g_stops = nullptr;
    Code_SetEngine(nullptr);
    Console_SetCapture(nullptr);
  }

  // Runs the code for a fresh instance; the value of global.r after it.
  double Run(CCode* code) {
    Instance self(0.0f, 0.0f, 100001, 0, false);
    GameValue result{};
    EXPECT_TRUE(Code_Execute(&self, &self, code, &result)) << Code_LastErrorText();
    Value_Free(&result);
    GameValue r{};
    Variable_Global_Read(Code_Variable_Find("r"), 0, &r);
    const double out = r.Real();
    Value_Free(&r);
    return out;
  }

  static std::vector<int32_t> InstructionStarts(const CCode* code) {
    std::vector<int32_t> out;
    for (int32_t at = 0; at < code->code->size; at += 4)
      if (VM_IsInstructionStart(code, at)) out.push_back(at);
    return out;
  }

  Stops stops;
  std::string log;
};

// Fused sequences, statement blocks and a script-argument form, each in a loop.
const char* kLoops =
    "var i, s, a;\n"
    "s = 0;\n"
    "for (i = 0; i < 6; i += 1) {\n"
    "  s += i * 2;\n"
    "  a[i] = s;\n"
    "  if (s > 10) s -= 1;\n"
    "}\n"
    "global.r = s + a[5];\n";

TEST_F(VMDebug, ABreakpointStopsAsOftenAsItsInstructionRuns) {
  auto c = scripttest::Compile(kLoops, false);
  ASSERT_TRUE(c->ok) << Code_LastErrorText();
  // The fast form first: the code is decoded with its fused forms.
  const double expected = Run(c->code.get());
  VM_SetDebugging(true);
  // Every word the run executes, in order: a break before each.
  stops.trace = true;
  VM_SetBreakRequest(true);
  EXPECT_EQ(Run(c->code.get()), expected);
  stops.trace = false;
  std::map<int32_t, int> runs;
  for (int32_t pc : stops.pcs) ++runs[pc];
  const uint32_t handle = VM_CodeHandle(c->code.get());
  ASSERT_NE(handle, 0u);
  for (int32_t at : InstructionStarts(c->code.get())) {
    stops.pcs.clear();
    ASSERT_LT(VM_SetBreakpoint(handle + static_cast<uint32_t>(at)), kVMBreakpointsUsable) << at;
    VM_InsertBreakpoints();
    EXPECT_EQ(Run(c->code.get()), expected) << "breakpoint at " << at;
    VM_RemoveBreakpoints();
    VM_ClearBreakpoint(handle + static_cast<uint32_t>(at));
    EXPECT_EQ(static_cast<int>(stops.pcs.size()), runs[at]) << "breakpoint at " << at;
    for (int32_t pc : stops.pcs) EXPECT_EQ(pc, at);
  }
}

TEST_F(VMDebug, StepsStopAtEachNewLine) {
  auto c = scripttest::Compile("var a, b;\na = 1;\nb = a + 2;\n\nglobal.r = a + b;\n", false);
  ASSERT_TRUE(c->ok);
  VM_SetDebugging(true);
  const uint32_t handle = VM_CodeHandle(c->code.get());
  VM_SetBreakpoint(handle);
  VM_InsertBreakpoints();
  stops.step = true;
  EXPECT_EQ(Run(c->code.get()), 4.0);
  EXPECT_EQ(stops.lines, (std::vector<int32_t>{2, 3, 5}));
  EXPECT_EQ(stops.pcs.front(), 0);
}

TEST_F(VMDebug, TheTableTakesInstructionsOfGivenCodeOnly) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "x = " + std::to_string(i) + ";\n";
  auto c = scripttest::Compile(text, false);
  ASSERT_TRUE(c->ok);
  VM_SetDebugging(true);
  const uint32_t handle = VM_CodeHandle(c->code.get());
  const std::vector<int32_t> starts = InstructionStarts(c->code.get());
  ASSERT_GT(starts.size(), 256u);
  const uint32_t first_word = c->code->code->data[0];
  // An operand word, not an instruction's first.
  int32_t operand = 0;
  while (std::find(starts.begin(), starts.end(), operand) != starts.end()) operand += 4;
  // Not a word's start, an operand, outside the buffer, or never given out.
  for (uint32_t bad : {handle + 2, handle + static_cast<uint32_t>(operand), handle - 4,
                       handle + static_cast<uint32_t>(c->code->code->size), 0u, 0xFFFFFFFFu})
    EXPECT_EQ(VM_SetBreakpoint(bad), kVMBreakpointsUsable) << bad;
  EXPECT_EQ(VM_SetBreakpoint(handle), 0);
  EXPECT_EQ(VM_SetBreakpoint(handle), 0);
  for (size_t i = 1; i < 255; ++i) EXPECT_EQ(VM_SetBreakpoint(handle + starts[i]), static_cast<int32_t>(i));
  EXPECT_EQ(VM_SetBreakpoint(handle + starts[255]), kVMBreakpointsUsable);
  EXPECT_EQ(VM_BreakpointAddress(255), -1);
  VM_InsertBreakpoints();
  EXPECT_EQ(c->code->code->data[0], kVMBreakWord);
  EXPECT_EQ(VM_ClearBreakpoint(handle), 0);
  EXPECT_EQ(c->code->code->data[0], first_word);
  VM_RemoveBreakpoints();
  EXPECT_EQ(VM_ClearBreakpoint(handle), kVMBreakpointsUsable);
  // The buffer going away takes its breakpoints and handle with it.
  c.reset();
  EXPECT_EQ(VM_BreakpointAddress(1), -1);
  EXPECT_EQ(VM_CodeAtHandle(handle, nullptr), nullptr);
}

}  // namespace
