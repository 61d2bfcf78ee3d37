// Compile and run-time errors: the error state, Code_Error, Error_Show,
// Error_ReportRuntime, Error_Fatal and the error dialog.
#pragma once

#include <cstdint>

struct CCode;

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

// Records a compile or execution error of a code object.
void Code_Error(const char* source, int32_t code_kind, int32_t position, const char* message);

void Error_Show(const char* message, bool abort);
void Error_ReportRuntime(const char* message, bool abort);
// Reports an aborting error and ends the process with -1 (unless the debugger is
// evaluating, when it only sets the code error flag and returns).
void Error_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

void ErrorDialog_Prepare();
// Lays out the message for the dialog's edit box.
char* ErrorDialog_Layout(const char* message);
// True when the user chose Abort.
bool ErrorDialog_Show(const char* message, bool show_ignore);

// Resets the whole error state (tests and game restart).
void Error_Reset();
