// Error reporting as infrastructure: the process's error state and its last-error
// texts, the reporter (log, error dialog, abort at the end of the frame), the
// fatal exit and the error dialog's plumbing. What the reporter needs of the
// modules above it (full screen, the debugger's form, the input, the dialogs, the
// game's abort) it reaches through the host calls installed with Error_SetHost.
// The script-facing error model (Code_Error, the run-time report with the VM's
// view) is the code engine's: Code/Error.h.
#pragma once

#include <string>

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

// Code_LastError as a text ("" when none); setting copies (null clears).
const char* Code_LastErrorText();
void Code_SetLastError(const char* text);
// Error_LastText ("" when none); setting copies (null clears).
const char* Error_LastTextValue();
void Error_SetLastText(const char* text);

// Logs an error, shows the error dialog when its flag is set, and on abort ends the
// game at the end of the frame (pending room change -400 and a posted quit).
// Past a few identical reports in a row, only their count is logged.
void Error_Show(const char* message, bool abort);
// Logs the count of the identical reports in a row that were not shown; the
// run's end calls it.
void Error_EndRepeats();
// For a reporter that builds a longer report first: Error_BeginReport is false
// while a report is under way (errors raised by the reporting itself are not
// reported again); Error_ShowUnguarded is Error_Show inside such a report.
bool Error_BeginReport();
void Error_EndReport();
void Error_ShowUnguarded(const char* message, bool abort);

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

// A report leaves full screen (graphics service).
void Error_LeaveFullScreen();

// What the reporter needs of the modules above; a call not installed does nothing
// (the dialogs answer "not visible", "Ignore" and 0).
struct ErrorHost {
  void (*leave_full_screen)() = nullptr;
  void (*update_debugger)() = nullptr;  // refreshes the debug window
  void (*clear_input)() = nullptr;      // after a report
  void (*abort_game)() = nullptr;       // ends the game at the end of the frame
  bool (*dialog_visible)() = nullptr;   // a dialog would be on a screen
  bool (*run_error_dialog)(const std::string& text, bool show_ignore) = nullptr;
  int (*message_box)(const char* text) = nullptr;  // titled with the window's caption
};
// Installed once by the code engine, which reaches those modules; kept across resets.
void Error_SetHost(const ErrorHost& host);
const ErrorHost& Error_Host();
// Whether every host call is installed.
bool Error_HostInstalled();

// Puts the reporter back: texts freed, flags to their start values (the
// code engine's Error_Reset adds its own part).
void Error_ResetReporter();
