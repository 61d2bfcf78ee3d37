// The script-facing error model: compile errors of code objects (Code_Error),
// the run-time error report with the VM's view (Error_ReportRuntime) and
// Error_Fatal. The reporter, the error state and the fatal exit under them are
// infrastructure on the ground (Base/Error.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Base/Error.h"

class tagIConsole;

// The event context kept by event dispatch, read by the error report.
struct ErrorEventContext {
  int32_t event_kind = 0;       // -1 shader compilation, 100000 a time line
  int32_t event_number = 0;
  int32_t object_index = -1;    // or time line index
  int32_t action_number = 0;
  const char* shader_name = nullptr;
  bool fragment_shader = false;
};
ErrorEventContext& Error_EventContext();

// The event kind recorded while a time line moment runs.
constexpr int32_t kEventKindTimeLine = 100000;

// Code kinds of Code_Error: a program (statements) or an expression.
enum : int32_t { CODE_KIND_EXPRESSION = 0, CODE_KIND_PROGRAM = 1 };

// Records a compile or execution error of a code object (its source text and kind)
// as Code_LastError; does nothing while Code_ErrorFlag is set.
void Code_Error(const char* source, int32_t code_kind, int32_t position, const char* message);
// Builds the report of a run-time error (object, event, action, VM position and call
// stack), passes it to Error_Show and writes the variable dumps.
void Error_ReportRuntime(const char* message, bool abort);
// Reports an aborting error and ends the process with -1 (unless the debugger is
// evaluating, when it only sets the code error flag and returns). Script text never
// goes in the format: pass it through "%s".
void Error_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Resets the whole error state (tests and game restart): texts freed, flags back to
// their start values, the event context cleared.
void Error_Reset();

// --- What the report needs of other modules (installed by the runner's
// wiring; the reporter's host calls are on the ground, Base/Error.h).
// Name of a time line by index (TimeLine_GetName); "<undefined>" without a hook.
using ErrorNameLookup = const char* (*)(int32_t index);
void Error_SetTimeLineNameHook(ErrorNameLookup hook);
bool Error_TimeLineNameHookInstalled();

// One frame of the byte-code VM as the error report sees it.
struct ErrorVMFrame {
  std::string name;           // the frame's own name
  std::string routine;        // the running routine's name from the debug information
  bool debug_info = false;    // routine, line and line_text are known
  int32_t line = 0;
  std::string line_text;      // the text of that source line
};

// The byte-code VM's view for error reports; the VM installs one while it exists.
class ErrorVMView {
 public:
  virtual ~ErrorVMView() = default;
  virtual bool Running() const = 0;
  // The current frame first, then its callers innermost first, as far as they have code.
  virtual std::vector<ErrorVMFrame> Frames() const = 0;
  virtual int32_t CallDepth() const = 0;
  virtual bool HasLocals() const = 0;
  virtual void DumpLocals(tagIConsole& console) const = 0;
  virtual bool HasSelfVariables() const = 0;
  virtual void DumpSelfVariables(tagIConsole& console) const = 0;
};
void Error_SetVMView(const ErrorVMView* view);
bool Error_VMViewInstalled();

// The global variables' dump (GlobalVariableList), installed by the variables module.
using ErrorHasVariables = bool (*)();
using ErrorDumpVariables = void (*)(tagIConsole& console);
void Error_SetGlobalVariablesHook(ErrorHasVariables has, ErrorDumpVariables dump);
bool Error_GlobalVariablesHookInstalled();
