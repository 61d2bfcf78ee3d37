// A run of byte code: its stack and records made, the loop run, what it leaves
// put back; the VM's modes and the code engine over it.
#include <cstdlib>
#include <memory>

#include "Base/Console.h"
#include "Code/CodeExec.h"
#include "Code/CodeStack.h"
#include "Code/VMCall.h"
#include "Code/VMRun.h"
#include "Code/VMDebug.h"
#include "Platform/MemoryManager.h"
#include "Core/CodeEngine.h"

void VM_Exec(CCode* code, Instance* self, Instance* other, GameValue* result) {
  using namespace vm;
  if (code == nullptr || code->code == nullptr || code->code->data == nullptr) return;
  if (g_codeState.vm.trace) RunnerConsole().Output("script = %s\n", code->name.c_str());
  if (g_codeState.vm.run_depth >= kVMMaxRunDepth || Code_StackExhausted()) {
    VMRun* saved = g_codeState.vm.current;
    StackOverflow(code);
    g_codeState.vm.current = saved;
    return;
  }
  // The depth's record from the last run at it: its call and with-records keep
  // their room, and the fields a run starts from are set here, not the whole.
  auto& runs = g_codeState.vm.runs;
  if (runs.size() <= static_cast<size_t>(g_codeState.vm.run_depth)) runs.push_back(std::make_unique<VMRun>());
  VMRun& run = *runs[static_cast<size_t>(g_codeState.vm.run_depth)];
  Enter(&run, code);
  EnterLocals(&run);
  run.locals = nullptr;
  run.floor = run.top = 0;
  run.stopped = false;
  run.self = self;
  run.other = other;
  run.cells = run.outer_cells = Code_Arguments();
  run.argument_count = Code_ArgumentCount();
  const CodeArgumentsPlace outer_place = Code_KeepArguments({&run.cells, &run.argument_count});
  if (run.stack == nullptr) {
    run.capacity = kInitialSlots;
    run.stack = static_cast<GameValue*>(MEM_ALLOC(static_cast<size_t>(kInitialSlots) * sizeof(GameValue), 1));
  }
  VMRun* outer = g_codeState.vm.current;
  g_codeState.vm.current = &run;
  ++g_codeState.vm.run_depth;

  Loop(&run, result);

  if (run.stopped) {
    // Ended by an error while the debugger evaluates: unwind every call.
    while (!run.frames.empty()) Return(&run, GameValue{});
    if (result) Value_SetReal(result, 0.0);
  } else if (run.top > 0 && result) {
    // Run off the end with a value left: the expression's result.
    GameValue* top = &run.stack[run.top - 1];
    if (top->pad == VM_SlotTag(VMT_VAR)) {
      Value_Free(result);
      *result = *top;
      result->pad = 0;
      *top = GameValue{};
      --run.top;
    }
  }
  Unwind(&run);  // (every call returned: the floors are the run's own)
  --g_codeState.vm.run_depth;
  Code_KeepArguments(outer_place);
  ReturnLocals(run.locals);
  GiveBackLocalNodes(run.local_nodes, run.local_count);
  // No slot below the top holds anything after a run that was not stopped
  // part-way (those above are written whole by the pushes that reach them);
  // a stack grown past its first size is not kept.
  if (run.stopped || run.capacity != kInitialSlots) {
    MEM_FREE(run.stack);
    run.stack = nullptr;
  }
  g_codeState.vm.current = outer;
}

namespace vm {

VMRun::~VMRun() { MEM_FREE(stack); }

// Nodes in blocks of this many: a frame takes at most kMaxFrameLocals.
constexpr int32_t kLocalBlockNodes = 4096;
static_assert(kMaxFrameLocals <= kLocalBlockNodes, "a frame's nodes fit in one block");

VarNode* TakeLocalNodesElsewhere(int32_t n) {
  auto& region = g_codeState.vm.local_nodes;
  if (region.end != nullptr) {
    // The next block (the rest of this one stays unused until it is back).
    if (region.left_at.size() <= region.block) region.left_at.resize(region.block + 1);
    region.left_at[region.block] = region.top;
    ++region.block;
  }
  if (region.block == region.blocks.size()) {
    region.blocks.push_back(std::make_unique<VarNode[]>(kLocalBlockNodes));
    VarNode* made = region.blocks.back().get();
    for (int32_t i = 0; i < kLocalBlockNodes; ++i) UnsetLocal(made + i);
  }
  VarNode* first = region.blocks[region.block].get();
  region.top = first + n;
  region.end = first + kLocalBlockNodes;
  return first;
}

void GiveBackLocalNodesElsewhere() {
  auto& region = g_codeState.vm.local_nodes;
  --region.block;
  region.top = region.left_at[region.block];
  region.end = region.blocks[region.block].get() + kLocalBlockNodes;
}

}  // namespace vm

bool& VM_CallTrace() { return g_codeState.vm.trace; }
bool& VM_PlainMode() { return g_codeState.vm.plain; }
uint32_t VM_BranchCount() { return g_codeState.vm.branches; }
bool VM_Running() { return g_codeState.vm.current != nullptr; }

void VM_Reset() {
  // The variable caches' generations keep rising: a block decoded before the
  // reset must never take a generation made after it for the one it found its
  // nodes under. (Lists' epochs are never given twice either.)
  const uint64_t generations = g_codeState.vm.var_generations;
  g_codeState.vm = CodeState::VM{};
  g_codeState.vm.var_generations = generations;
}

// ---- The engine ----

namespace {

class VMEngine final : public ICodeEngine {
 public:
  void Init() override { VM_Init(); }
  bool Compile(CCode* code) override {
    if (!Code_TreeEngine().Compile(code)) return false;
    if (VM_Enabled()) CodeGen_Generate(code);
    return true;
  }
  bool ExecuteByteCode(CCode* code, Instance* self, Instance* other, GameValue* result) override {
    VM_Exec(code, self, other, result);
    return true;
  }
  bool Interpret(CCode* code, Instance* self, Instance* other, GameValue* result) override {
    return Code_TreeEngine().Interpret(code, self, other, result);
  }
  void ForgetBuffer(const VMBuffer* buffer) override { VM_ForgetBuffer(buffer); }
  void FreeTree(CodeNode* root) override { Code_TreeEngine().FreeTree(root); }
};

VMEngine g_vmEngine;

}  // namespace

ICodeEngine& Code_VMEngine() { return g_vmEngine; }
