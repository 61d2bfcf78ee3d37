// Compile and run-time errors: the error state, Code_Error, Error_Show,
// Error_ReportRuntime, Error_Fatal and the error dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class tagIConsole;

// Process-wide error state.
struct ErrorState {
  char* code_last_error = nullptr;   // Code_LastError (memory-manager block)
  bool code_error_flag = false;      // Code_ErrorFlag
  bool debug_evaluating = false;     // Debug_Evaluating
  char* last_text = nullptr;         // Error_LastText (memory-manager block)
  bool occurred = false;             // Error_Occurred
  bool ended = false;                // Error_Ended
  bool dialog_enabled = true;        // the error-dialog flag
  bool abort_all = false;            // the options' "every error aborts"
};
ErrorState& Error_State();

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

// Code kinds of Code_Error: a program (statements) or an expression.
enum : int32_t { CODE_KIND_EXPRESSION = 0, CODE_KIND_PROGRAM = 1 };

// Records a compile or execution error of a code object (its source text and kind)
// as Code_LastError; does nothing while Code_ErrorFlag is set.
void Code_Error(const char* source, int32_t code_kind, int32_t position, const char* message);
// Code_LastError as a text ("" when none); setting copies (null clears).
const char* Code_LastErrorText();
void Code_SetLastError(const char* text);
// Error_LastText ("" when none); setting copies (null clears).
const char* Error_LastTextValue();
void Error_SetLastText(const char* text);

// Logs an error, shows the error dialog when its flag is set, and on abort ends the
// game at the end of the frame (pending room change -400 and a posted quit).
void Error_Show(const char* message, bool abort);
// Builds the report of a run-time error (object, event, action, VM position and call
// stack), passes it to Error_Show and writes the variable dumps.
void Error_ReportRuntime(const char* message, bool abort);
// Reports an aborting error and ends the process with -1 (unless the debugger is
// evaluating, when it only sets the code error flag and returns). Script text never
// goes in the format: pass it through "%s".
void Error_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the process with exit code -1 (255 to the shell) after a fatal report:
// the output flushed, the shut-down step the runner installed (the hardware:
// the device goes before its window, so nothing reaches the GL without a
// context), then the process ends without running the exit's destructors.
[[noreturn]] void Error_ExitFatal();
using ErrorFatalShutdown = void (*)();
void Error_SetFatalShutdown(ErrorFatalShutdown step);
bool Error_FatalShutdownInstalled();

void ErrorDialog_Prepare();
// Lays out the message for the dialog's edit box.
std::string ErrorDialog_Layout(const char* message);
// Lets the window settle (draining its messages) and runs the dialog over the
// laid-out text; true when the user chose Abort.
bool ErrorDialog_Run(const std::string& text, bool show_ignore);
// Leaves full screen, lays out the message and runs the dialog; true when the user
// chose Abort.
bool ErrorDialog_Show(const char* message, bool show_ignore);

// Resets the whole error state (tests and game restart): texts freed, flags back to
// their start values, the event context cleared.
void Error_Reset();

// --- What the report needs of other modules.
// A report leaves full screen (graphics service), refreshes the debug window
// (debugger service) and clears the input afterwards (input service).
void Error_LeaveFullScreen();

// Name of a time line by index (TimeLine_GetName); "<undefined>" without a hook.
using ErrorNameLookup = const char* (*)(int32_t index);
void Error_SetTimeLineNameHook(ErrorNameLookup hook);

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
