// The VM's errors and what the error report reads of a run.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Code/VMDebug.h"
#include "Code/VMRun.h"
#include "Run/Instance.h"
#include "Variable/Variable.h"

// Returns to the caller only while the debugger evaluates, after flagging the error and stopping
// the current run. Callers must therefore still give up the operation themselves, as the operators
// do by returning false.
void VM_Error(const char* format, ...) {
  char message[2048] = "";
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 2047 characters and stay terminated.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (Error_State().debug_evaluating) {
    Error_State().code_error_flag = true;
    if (g_codeState.vm.current) vm::Stop(g_codeState.vm.current);
    return;
  }
  Error_ReportRuntime(message, true);
  Error_ExitFatal();
}

// ---- The error report's view ----

namespace {

// Fills in as much as is known: nothing without code, only the name when no debug record or source
// line is found.
ErrorVMFrame FrameAt(const CCode* code, int32_t pc) {
  ErrorVMFrame frame;
  if (code == nullptr) return frame;
  frame.name = code->name;
  // pc is past the word being run (or the call being made): its own offset is before it.
  const auto record = VM_FindDebugInfo(code->debug, pc > 0 ? (pc - 1) * 4 : 0);
  // The lookup takes a byte offset while pc counts four-byte words: pc 5 asks for offset 16.
  if (!record) return frame;
  const char* source = VM_CodeSource(code);
  std::string routine;
  const int32_t line = VM_FindSourceLine(&*record, source, &routine);
  if (line < 0) return frame;
  frame.debug_info = true;
  frame.routine = routine.empty() ? code->name : routine;
  frame.line = line;
  frame.line_text = VM_SourceLineText(&*record, source);
  return frame;
}

// Keeps no state of its own; each answer is read from the current run when asked.
class VMErrorView final : public ErrorVMView {
 public:
  bool Running() const override { return g_codeState.vm.current != nullptr; }
  std::vector<ErrorVMFrame> Frames() const override {
    std::vector<ErrorVMFrame> out;
    const vm::VMRun* run = g_codeState.vm.current;
    if (run == nullptr) return out;
    // The innermost frame comes first, then its callers outward.
    out.push_back(FrameAt(run->code, run->pc));
    // Each record holds its caller's place; a call of the same code saved no code.
    const CCode* callee = run->code;
    for (size_t i = run->frames.size(); i > 0; --i) {
      const vm::VMFrame& frame = run->frames[i - 1];
      // If A calls B and B calls itself, the newest record has no words and yields B again; the
      // older one yields A.
      const CCode* caller = frame.words != nullptr ? frame.code : callee;
      if (caller == nullptr) break;
      out.push_back(FrameAt(caller, frame.pc));
      callee = caller;
    }
    return out;
  }
  int32_t CallDepth() const override {
    // Counts calls, not bodies: a run that has called nothing has depth 0 though Frames lists one
    // entry.
    return g_codeState.vm.current != nullptr ? static_cast<int32_t>(g_codeState.vm.current->frames.size()) : 0;
  }
  bool HasLocals() const override { return !VM_RunLocals(g_codeState.vm.current).empty(); }
  void DumpLocals(tagIConsole& console) const override {
    // As a list of variables dumps itself.
    for (const VMLocalView& local : VM_RunLocals(g_codeState.vm.current)) {
      console.Output("%s(%d) = ", Code_Variable_Name(local.id), local.id);
      Value_Dump(console, local.value);
      console.Output("\n");
    }
  }
  bool HasSelfVariables() const override {
    const vm::VMRun* run = g_codeState.vm.current;
    // The tests run left to right, so each pointer is checked before it is followed.
    return run != nullptr && run->self != nullptr && run->self->vars != nullptr && run->self->vars->Count() > 0;
  }
  void DumpSelfVariables(tagIConsole& console) const override {
    if (HasSelfVariables()) g_codeState.vm.current->self->vars->Dump(console);
  }
};

const VMErrorView g_errorView;

}  // namespace

const ErrorVMView& VM_ErrorView() { return g_errorView; }
