/*
 * Turns failures of game code into readable text. Code_Error stores a message with the line and
 * column of a code object's source. Error_Fatal formats its message and passes it to
 * Error_ReportRuntime, which joins the event header, the VM position and the call stack into one
 * report, shows it, and then writes the variable dumps. The event context, the VM view and the
 * name and globals hooks are shared through g_coreState.errors; without a view or hook the report
 * leaves that part out or uses a placeholder. Error_BeginReport must succeed before anything is
 * collected, and Error_EndReport follows the dumps.
 */
#include "Core/ScriptError.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Base/Console.h"
#include "Base/Messages.h"
#include "Base/ProcessReset.h"
#include "Core/CoreState.h"
#include "Core/EventNames.h"

namespace {

constexpr int kFatalMessageArea = 1024;
constexpr int kReportHeaderArea = 32768;
constexpr int kRuleWidth = 92;
constexpr int32_t kEventKindShader = -1;


const std::string kHashLine(kRuleWidth, '#');
const std::string kDashLine(kRuleWidth, '-');

// Formats in two passes: the first only measures, the second writes. The measuring pass uses up
// its argument list, so it works on a copy and leaves args for the second. An empty result and a
// formatting error both give an empty string.
std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  // One byte more than the text for the terminator vsnprintf writes; the resize below drops it
  // again.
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

// Routine names of object events end in their action number.
bool IsObjectRoutine(const std::string& routine) { return routine.compare(0, 10, "tdl_Object") == 0; }

// Reads the digits at the end of a name: "tdl_Object_12" gives 12, and a name without final digits
// gives 0.
int32_t TrailingNumber(const std::string& name) {
  size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  int64_t value = 0;
  for (size_t i = start; i < name.size(); ++i) {
    value = value * 10 + (name[i] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however many digits follow;
    // larger numbers stay at INT32_MAX.
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

// Returns a reference into the frame, so the frame must outlive the use of the result.
const std::string& RoutineOrName(const ErrorVMFrame& frame) {
  return frame.routine.empty() ? frame.name : frame.routine;
}

const char* TimeLineName(int32_t index) {
  const char* name = g_coreState.errors.time_line_name != nullptr ? g_coreState.errors.time_line_name(index) : nullptr;
  return name != nullptr ? name : "<undefined>";
}

// The call stack below the current frame, and the action number the frames name.
struct VMPart {
  bool running = false;
  ErrorVMFrame current;
  std::string stack;
};

// Takes the current frame and, when the call depth is above zero, the text of its callers.
// action_number is changed only when a frame runs an object routine; otherwise the caller's value
// stands.
VMPart CollectVM(int32_t* action_number) {
  VMPart part;
  if (g_coreState.errors.vm == nullptr || !g_coreState.errors.vm->Running()) return part;
  const std::vector<ErrorVMFrame> frames = g_coreState.errors.vm->Frames();
  if (frames.empty()) return part;
  part.running = true;
  part.current = frames[0];
  if (IsObjectRoutine(part.current.routine)) *action_number = TrailingNumber(part.current.routine);
  if (g_coreState.errors.vm->CallDepth() <= 0) return part;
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
    // Frames run from the innermost outwards and each match overwrites the last, so the outermost
    // object routine decides the action number. If the current frame ends in 2 and its caller in
    // 5, the report says 5.
    if (IsObjectRoutine(caller.routine)) *action_number = TrailingNumber(caller.routine);
  }
  part.stack = stack.Text();
  return part;
}

std::string ReportHeader(const char* message, bool abort, int32_t action_number) {
  const ErrorEventContext& ctx = g_coreState.errors.context;
  const char* prefix = abort ? "FATAL " : "";
  std::string header;
  // The shader titles carry their own FATAL, so abort has no effect on this branch.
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
  // Cuts the header to 32767 bytes, which leaves room for a terminator within the area size.
  if (header.size() > kReportHeaderArea - 1) header.resize(kReportHeaderArea - 1);
  return header;
}

void WriteVariableDumps() {
  TConsole& out = OutputConsole();
  // Locals and self variables need a running VM, while the globals below are dumped without one.
  if (g_coreState.errors.vm != nullptr && g_coreState.errors.vm->Running()) {
    if (g_coreState.errors.vm->HasLocals()) {
      out.Output("%s\n", kDashLine.c_str());
      out.Output("Local Variables : \n");
      g_coreState.errors.vm->DumpLocals(out);
    }
    if (g_coreState.errors.vm->HasSelfVariables()) {
      out.Output("%s\n", kDashLine.c_str());
      out.Output("Self Variables : \n");
      g_coreState.errors.vm->DumpSelfVariables(out);
    }
  }
  if (g_coreState.errors.globals_has != nullptr && g_coreState.errors.globals_dump != nullptr && g_coreState.errors.globals_has()) {
    out.Output("%s\n", kDashLine.c_str());
    out.Output("Global Variables : \n");
    g_coreState.errors.globals_dump(out);
  }
}

}  // namespace

ErrorEventContext& Error_EventContext() { return g_coreState.errors.context; }

void Code_Error(const char* source, int32_t code_kind, int32_t position, const char* message) {
  ErrorState& state = Error_State();
  // The first error wins: later ones are dropped until the flag is cleared, so a follow-up error
  // cannot replace the stored message.
  if (state.code_error_flag) return;
  Error_LeaveFullScreen();
  state.code_error_flag = true;
  const std::string text = source != nullptr ? source : "";
  const char* what = message != nullptr ? message : "";
  // Clamps the position into the text, so a negative one points at the start and one past the end
  // points just behind the last character.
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
  // Searching from the error position finds the end of the same line; the last line may have no
  // newline and then ends with the text.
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
  Code_SetLastError(error.c_str());
}

void Error_ReportRuntime(const char* message, bool abort) {
  // The ended test comes first, so no report is opened after the end. When Error_BeginReport
  // refuses, the function leaves without calling Error_EndReport.
  if (Error_State().ended || !Error_BeginReport()) return;
  const char* what = message != nullptr ? message : "";
  // The context's action number counts from 0 and the report from 1; CollectVM may replace it with
  // the number from a routine name.
  int32_t action_number = g_coreState.errors.context.action_number + 1;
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
  Error_ShowUnguarded(report.Text(), abort);
  WriteVariableDumps();
  Error_EndReport();
}

void Error_Fatal(const char* format, ...) {
  // This path returns to the caller, so code that calls Error_Fatal still needs a valid way out
  // after it.
  if (Error_State().debug_evaluating) {
    Error_State().code_error_flag = true;
    return;
  }
  // Longer messages are cut to 1023 characters; a null format leaves the message empty.
  char message[kFatalMessageArea] = "";
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
  }
  Error_ReportRuntime(message, true);
  // Runs even when Error_ReportRuntime returned early without showing anything.
  Error_ExitFatal();
}

void Error_Reset() {
  Error_ResetReporter();
  // Puts back the defaults, among them object index -1.
  g_coreState.errors.context = ErrorEventContext();
}

void Error_SetTimeLineNameHook(ErrorNameLookup hook) { g_coreState.errors.time_line_name = hook; }
bool Error_TimeLineNameHookInstalled() { return g_coreState.errors.time_line_name != nullptr; }
void Error_SetVMView(const ErrorVMView* view) { g_coreState.errors.vm = view; }
bool Error_VMViewInstalled() { return g_coreState.errors.vm != nullptr; }

void Error_SetGlobalVariablesHook(ErrorHasVariables has, ErrorDumpVariables dump) {
  g_coreState.errors.globals_has = has;
  g_coreState.errors.globals_dump = dump;
}
// Both hooks are needed, as the dump is written only after the first one says there are variables.
bool Error_GlobalVariablesHookInstalled() { return g_coreState.errors.globals_has != nullptr && g_coreState.errors.globals_dump != nullptr; }

