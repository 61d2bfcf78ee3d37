/*
 * Records compile errors, reports run-time errors and ends the game or the process when an error
 * is fatal. Code_Error stores the first compile error as text with its line and column.
 * Error_ReportRuntime collects the VM's frames, builds a header from the event context, hands the
 * report to ShowUnguarded for dialog and log, then writes the variable dumps; Error_Fatal does the
 * same and then leaves the process. These paths share g_state, g_context and the g_reporting
 * guard. What the report needs from other modules comes through hooks and a VM view, and a part
 * whose hook is not installed is left out or replaced by a placeholder.
 */
#include "Code/Error.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Code/Console.h"
#include "Code/EventNames.h"
#include "Host/Dialog.h"
#include "Platform/MemoryManager.h"
#include "Run/RunState.h"
#include "Runner/Messages.h"
#include "Services/Debugger.h"
#include "Services/Graphics.h"
#include "Services/Input.h"

namespace {

constexpr int kFatalMessageArea = 1024;
constexpr int kReportHeaderArea = 32768;
constexpr int kRuleWidth = 92;
constexpr int32_t kEventKindShader = -1;
constexpr int32_t kEventKindTimeLine = 100000;

ErrorState g_state;
ErrorEventContext g_context;

ErrorNameLookup g_timeLineName = nullptr;
const ErrorVMView* g_vm_view = nullptr;
ErrorFatalShutdown g_fatalShutdown = nullptr;
ErrorHasVariables g_globalsHas = nullptr;
ErrorDumpVariables g_globalsDump = nullptr;

// Set while an error is being reported: errors raised by the reporting itself
// (hooks, dumps, the dialog) are not reported again.
bool g_reporting = false;

const std::string kHashLine(kRuleWidth, '#');
const std::string kDashLine(kRuleWidth, '-');

// Formats in two passes: the first measures, the second writes. The measuring pass works on a copy
// because vsnprintf uses up its va_list, and args is still needed afterwards. An empty result or a
// formatting error gives an empty string.
std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return text;
}

// Copies text into a memory-manager block held in *block, reusing it when large enough.
void StoreText(char** block, const char* text) {
  if (text == nullptr) {
    MEM_FREE(*block);
    *block = nullptr;
    return;
  }
  const size_t needed = std::strlen(text) + 1;
  // A text lying inside the block cannot need more room than the block has, so it takes the reuse
  // path and its block is not freed before the copy.
  if (*block == nullptr || MemoryManager::GetSize(*block) < needed) {
    MEM_FREE(*block);
    *block = static_cast<char*>(MEM_ALLOC(needed, 0));
  }
  std::memmove(*block, text, needed);  // text may lie inside the block itself
}

// Routine names of object events end in their action number.
bool IsObjectRoutine(const std::string& routine) { return routine.compare(0, 10, "tdl_Object") == 0; }

// Walks back over the digits at the end, then reads them forwards: a name ending in "_12" gives 1,
// then 12. A name without trailing digits gives 0. The limit is tested after each digit, so the
// 64-bit value cannot overflow and large numbers stop at INT32_MAX.
int32_t TrailingNumber(const std::string& name) {
  size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  int64_t value = 0;
  for (size_t i = start; i < name.size(); ++i) {
    value = value * 10 + (name[i] - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

const std::string& RoutineOrName(const ErrorVMFrame& frame) {
  return frame.routine.empty() ? frame.name : frame.routine;
}

// A hook that returns null is treated like a hook that is not installed, so the result can go
// straight into a "%s".
const char* TimeLineName(int32_t index) {
  const char* name = g_timeLineName != nullptr ? g_timeLineName(index) : nullptr;
  return name != nullptr ? name : "<undefined>";
}

// The common end of Error_Show and Error_ReportRuntime; both set g_reporting around it, since it
// does not guard itself. After an abort has set ended, further calls do nothing.
void ShowUnguarded(const char* message_in, bool abort) {
  ErrorState& s = g_state;
  if (s.ended) return;
  // Own copy: the message may be Error_LastText itself, which is replaced below.
  const std::string copy = message_in != nullptr ? message_in : "";
  const char* message = message_in != nullptr ? copy.c_str() : nullptr;
  if (s.abort_all) abort = true;
  Error_LeaveFullScreen();
  Services_Debugger().UpdateForm();
  // The dialog's answer replaces abort. Ignore is offered only when the error was not already an
  // aborting one, and abort_all has been applied before this point, so it removes that button too.
  if (s.dialog_enabled) abort = ErrorDialog_Show(message, !abort);
  Services_Input().Clear();
  // Keeps null apart from an empty message: null clears the stored text, while the log line below
  // prints the copy, which is empty in that case.
  StoreText(&s.last_text, message);
  if (!s.debug_evaluating) OutputConsole().Output("ERROR!!! :: %s\n", copy.c_str());
  s.occurred = true;
  if (abort) {
    s.ended = true;
    // The pending room change and the posted quit are requests; this function still returns, and
    // the caller goes on running.
    Run_State().new_room = ROOM_CHANGE_ABORT;
    PostQuit();
  }
}

// The call stack below the current frame, and the action number the frames name.
struct VMPart {
  bool running = false;
  ErrorVMFrame current;
  std::string stack;
};

// Leaves *action_number as the caller set it unless a frame's routine is an object event. Without
// a running VM or any frames, the part comes back with running false.
VMPart CollectVM(int32_t* action_number) {
  VMPart part;
  if (g_vm_view == nullptr || !g_vm_view->Running()) return part;
  const std::vector<ErrorVMFrame> frames = g_vm_view->Frames();
  if (frames.empty()) return part;
  part.running = true;
  part.current = frames[0];
  if (IsObjectRoutine(part.current.routine)) *action_number = TrailingNumber(part.current.routine);
  // With no calls in progress the current frame is still reported, but the stack text stays empty.
  if (g_vm_view->CallDepth() <= 0) return part;
  TErrStreamConsole stack;
  stack.Output("%s\n", kDashLine.c_str());
  stack.Output("stack frame is\n%s (line %d)\n", RoutineOrName(part.current).c_str(), part.current.line);
  for (size_t i = 1; i < frames.size(); ++i) {
    const ErrorVMFrame& caller = frames[i];
    if (caller.debug_info) {
      stack.Output("called from - %s (line %d) - %s\n", RoutineOrName(caller).c_str(), caller.line,
                   caller.line_text.c_str());
    } else {
      stack.Output("%s\n", caller.name.c_str());
    }
    // Frames run from the innermost outwards and each match overwrites the last, so the number
    // reported is that of the outermost object event. If the current routine ends in 3 and an
    // outer one in 7, the report says 7.
    if (IsObjectRoutine(caller.routine)) *action_number = TrailingNumber(caller.routine);
  }
  part.stack = stack.Text();
  return part;
}

// Picks the layout by event kind. For a shader, the title has its own "FATAL" wording, and abort
// and the action number are not used. For a time line, object_index is the time line's index and
// event_number the step.
std::string ReportHeader(const char* message, bool abort, int32_t action_number) {
  const ErrorEventContext& ctx = g_context;
  const char* prefix = abort ? "FATAL " : "";
  std::string header;
  if (ctx.event_kind == kEventKindShader) {
    const char* title = ctx.fragment_shader ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                            : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
    header = Format("%s%s\n\n\n%s\n", title, ctx.shader_name != nullptr ? ctx.shader_name : "", message);
  } else if (ctx.event_kind == kEventKindTimeLine) {
    header = Format("%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
                    action_number, ctx.event_number, TimeLineName(ctx.object_index), message);
  } else {
    const std::string event = Event_GetDescription(ctx.event_kind, ctx.event_number);
    header = Format("%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, action_number,
                    event.c_str(), Event_ObjectName(ctx.object_index), message);
  }
  if (header.size() > kReportHeaderArea - 1) header.resize(kReportHeaderArea - 1);
  return header;
}

// Writes to the output console instead of the report, so the dumps appear in the log but not in
// the dialog or in the last error text.
void WriteVariableDumps() {
  TConsole& out = OutputConsole();
  if (g_vm_view != nullptr && g_vm_view->Running()) {
    if (g_vm_view->HasLocals()) {
      out.Output("%s\n", kDashLine.c_str());
      out.Output("Local Variables : \n");
      g_vm_view->DumpLocals(out);
    }
    if (g_vm_view->HasSelfVariables()) {
      out.Output("%s\n", kDashLine.c_str());
      out.Output("Self Variables : \n");
      g_vm_view->DumpSelfVariables(out);
    }
  }
  if (g_globalsHas != nullptr && g_globalsDump != nullptr && g_globalsHas()) {
    out.Output("%s\n", kDashLine.c_str());
    out.Output("Global Variables : \n");
    g_globalsDump(out);
  }
}

}  // namespace

ErrorState& Error_State() { return g_state; }

ErrorEventContext& Error_EventContext() { return g_context; }

// Keeps the first error: later ones are dropped until the flag is cleared elsewhere. The position
// is a byte offset into the source, clamped to its range, and the text shows line and column
// counted from 1.
void Code_Error(const char* source, int32_t code_kind, int32_t position, const char* message) {
  if (g_state.code_error_flag) return;
  Error_LeaveFullScreen();
  g_state.code_error_flag = true;
  const std::string text = source != nullptr ? source : "";
  const char* what = message != nullptr ? message : "";
  const size_t pos = position < 0 ? 0 : std::min(static_cast<size_t>(position), text.size());
  int32_t line = 1;
  int32_t column = 0;
  size_t line_start = 0;
  for (size_t i = 0; i < pos; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
      line_start = i + 1;
    } else if (text[i] != '\r') {
      ++column;
    }
  }
  size_t line_end = text.find('\n', pos);
  if (line_end == std::string::npos) line_end = text.size();
  const std::string line_text = text.substr(line_start, line_end - line_start);
  std::string error;
  if (code_kind == CODE_KIND_PROGRAM) {
    error = Format("Error in code at line %d:\n   %s\n\nat position %d: %s", line, line_text.c_str(), column + 1,
                   what);
  } else {
    error = Format("Error in expression: %s\n position %d: %s", text.c_str(), column + 1, what);
  }
  StoreText(&g_state.code_last_error, error.c_str());
}

const char* Code_LastErrorText() { return g_state.code_last_error != nullptr ? g_state.code_last_error : ""; }

void Code_SetLastError(const char* text) { StoreText(&g_state.code_last_error, text); }

const char* Error_LastTextValue() { return g_state.last_text != nullptr ? g_state.last_text : ""; }

void Error_SetLastText(const char* text) { StoreText(&g_state.last_text, text); }

// The guard makes a nested call return at once, so an error raised by the dialog or the debugger
// form cannot start a second report.
void Error_Show(const char* message, bool abort) {
  if (g_reporting) return;
  g_reporting = true;
  ShowUnguarded(message, abort);
  g_reporting = false;
}

// The guard is held until the dumps are written, because dump hooks run other modules' code that
// may raise errors itself. Nothing is reported once the game has ended.
void Error_ReportRuntime(const char* message, bool abort) {
  if (g_reporting || g_state.ended) return;
  g_reporting = true;
  const char* what = message != nullptr ? message : "";
  // The context counts actions from 0 and the report from 1, so action 0 is shown as 1. A number
  // taken from a VM routine name replaces this one and is used as it stands.
  int32_t action_number = g_context.action_number + 1;
  const VMPart vm = CollectVM(&action_number);
  const std::string header = ReportHeader(what, abort, action_number);
  TErrStreamConsole report;
  report.Output("%s\n", kHashLine.c_str());
  report.Output("%s\n", header.c_str());
  if (vm.running) {
    if (vm.current.debug_info) {
      report.Output(" at %s (line %d) - %s\n", RoutineOrName(vm.current).c_str(), vm.current.line,
                    vm.current.line_text.c_str());
    } else {
      report.Output("at %s\n", vm.current.name.c_str());
    }
  }
  report.Output("%s\n", kHashLine.c_str());
  report.Output("%s", vm.stack.c_str());
  // The report is passed as the message, so it also becomes the last error text and, when the
  // dialog is enabled, what the user sees.
  ShowUnguarded(report.Text(), abort);
  WriteVariableDumps();
  g_reporting = false;
}

// Returns only while the debugger is evaluating. Otherwise the process ends even when the report
// is skipped, for example for a fatal error raised during another report.
void Error_Fatal(const char* format, ...) {
  if (g_state.debug_evaluating) {
    g_state.code_error_flag = true;
    return;
  }
  char message[kFatalMessageArea] = "";
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
  }
  Error_ReportRuntime(message, true);
  Error_ExitFatal();
}

void Error_ExitFatal() {
  // _Exit does not flush stdio, so open streams are flushed here, before the shut-down step can
  // fail, and again after it for what the step wrote.
  std::fflush(nullptr);
  // Once: a fault inside the shut-down step must not run it again.
  static bool leaving = false;
  if (!leaving && g_fatalShutdown != nullptr) {
    leaving = true;
    g_fatalShutdown();
    std::fflush(nullptr);
  }
  // Not std::exit: the tables are left as the frame had them, and their
  // destructors at exit would find them half-way through the frame.
  std::_Exit(-1);
}

void Error_SetFatalShutdown(ErrorFatalShutdown step) { g_fatalShutdown = step; }
bool Error_FatalShutdownInstalled() { return g_fatalShutdown != nullptr; }

void ErrorDialog_Prepare() {}

// Puts a rule of 43 underscores on top, turns line breaks into "\r\n" and each tab into 7 spaces.
// The result is cut at twice the message length plus 255: 42 tabs would give 47 + 294 = 341
// characters and are cut to 339.
std::string ErrorDialog_Layout(const char* message) {
  const char* text = message != nullptr ? message : "";
  const size_t length = std::strlen(text);
  const size_t limit = length * 2 + 256 - 1;  // the working area, its terminator excluded
  std::string out = "\r\n" + std::string(43, '_') + "\r\n";
  std::string line;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += line;
      out += "\r\n";
      line.clear();
      // Two neighbouring break characters count as one break, so "\r\n" does not become two.
      // Looking one ahead at the last character reads the terminator.
      if (text[i + 1] == '\r' || text[i + 1] == '\n') ++i;
    } else if (c == '\t') {
      line.append(7, ' ');
    } else {
      line += c;
    }
  }
  out += line;
  if (out.size() > limit) out.resize(limit);
  return out;
}

// Drains the messages twice in either case; with a visible dialog each round first waits 100 ms.
bool ErrorDialog_Run(const std::string& text, bool show_ignore) {
  // Only a dialog on a screen needs the window to settle first.
  const bool visible = Dialog_Backend().Visible();
  for (int i = 0; i < 2; ++i) {
    if (visible) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ProcessMessages();
  }
  return Dialog_RunErrorDialog(text, show_ignore);
}

bool ErrorDialog_Show(const char* message, bool show_ignore) {
  Error_LeaveFullScreen();
  return ErrorDialog_Run(ErrorDialog_Layout(message), show_ignore);
}

// The texts are freed first because assigning a fresh ErrorState drops the only pointers to them.
// The installed hooks, the VM view and the fatal shut-down step are kept.
void Error_Reset() {
  MEM_FREE(g_state.code_last_error);
  MEM_FREE(g_state.last_text);
  g_state = ErrorState();
  g_context = ErrorEventContext();
  g_reporting = false;
}

void Error_LeaveFullScreen() { Services_Graphics().LeaveFullScreen(); }
void Error_SetTimeLineNameHook(ErrorNameLookup hook) { g_timeLineName = hook; }
// The view is borrowed: whoever installs it must pass null before destroying it, as reports call
// through this pointer.
void Error_SetVMView(const ErrorVMView* view) { g_vm_view = view; }
bool Error_VMViewInstalled() { return g_vm_view != nullptr; }

// Both hooks are needed; with either one null the global dump is skipped.
void Error_SetGlobalVariablesHook(ErrorHasVariables has, ErrorDumpVariables dump) {
  g_globalsHas = has;
  g_globalsDump = dump;
}
bool Error_GlobalVariablesHookInstalled() { return g_globalsHas != nullptr && g_globalsDump != nullptr; }
