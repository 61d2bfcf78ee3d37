#include "Base/Error.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Base/BaseState.h"
#include "Base/Console.h"
#include "Base/Leaving.h"
#include "Base/Messages.h"
#include "Base/ProcessReset.h"
#include "Base/WholeFile.h"
#include "Platform/MemoryManager.h"

namespace {

ErrorReporterState& ReporterPart() { return Base_State().error; }

// Copies text into a memory-manager block held in *block, reusing it when large enough.
void StoreText(char** block, const char* text) {
  if (text == nullptr) {
    MEM_FREE(*block);
    *block = nullptr;
    return;
  }
  const size_t needed = std::strlen(text) + 1;
  if (*block == nullptr || MemoryManager::GetSize(*block) < needed) {
    MEM_FREE(*block);
    *block = static_cast<char*>(MEM_ALLOC(needed, 0));
  }
  std::memmove(*block, text, needed);  // text may lie inside the block itself
}

// Identical reports in a row logged in full; after them only counts, at each
// power of ten and when the row ends.
constexpr int64_t kRepeatsShown = 10;

bool PowerOfTen(int64_t n) {
  while (n >= 10 && n % 10 == 0) n /= 10;
  return n == 1;
}

void EndRepeats(ErrorReporterState& r) {
  if (r.repeats > kRepeatsShown) OutputConsole().Output("The same error %lld times in a row in all\n",
                                                          static_cast<long long>(r.repeats));
  r.repeats = 0;
  r.repeated.clear();
}

void LogReport(ErrorReporterState& r, const std::string& text) {
  if (r.repeats > 0 && text == r.repeated) {
    ++r.repeats;
    if (r.repeats <= kRepeatsShown) {
      OutputConsole().Output("ERROR!!! :: %s\n", text.c_str());
      if (r.repeats == kRepeatsShown)
        OutputConsole().Output("The same error again: from here on its repeats are counted, not shown\n");
    } else if (PowerOfTen(r.repeats)) {
      OutputConsole().Output("The same error %lld times in a row so far\n", static_cast<long long>(r.repeats));
    }
    return;
  }
  EndRepeats(r);
  r.repeated = text;
  r.repeats = 1;
  OutputConsole().Output("ERROR!!! :: %s\n", text.c_str());
}

}  // namespace

ErrorState& Error_State() { return ReporterPart().state; }

void Error_EndRepeats() { EndRepeats(ReporterPart()); }

const char* Code_LastErrorText() {
  const ErrorState& s = ReporterPart().state;
  return s.code_last_error != nullptr ? s.code_last_error : "";
}

void Code_SetLastError(const char* text) { StoreText(&ReporterPart().state.code_last_error, text); }

const char* Error_LastTextValue() {
  const ErrorState& s = ReporterPart().state;
  return s.last_text != nullptr ? s.last_text : "";
}

void Error_SetLastText(const char* text) { StoreText(&ReporterPart().state.last_text, text); }

void Error_ShowUnguarded(const char* message_in, bool abort) {
  ErrorReporterState& r = ReporterPart();
  ErrorState& s = r.state;
  if (s.ended) return;
  // Own copy: the message may be Error_LastText itself, which is replaced below.
  const std::string copy = message_in != nullptr ? message_in : "";
  const char* message = message_in != nullptr ? copy.c_str() : nullptr;
  if (s.abort_all) abort = true;
  Error_LeaveFullScreen();
  if (r.host.update_debugger != nullptr) r.host.update_debugger();
  if (s.dialog_enabled) abort = ErrorDialog_Show(message, !abort);
  if (r.host.clear_input != nullptr) r.host.clear_input();
  StoreText(&s.last_text, message);
  if (!s.debug_evaluating) LogReport(r, copy);
  s.occurred = true;
  if (abort) {
    s.ended = true;
    if (r.host.abort_game != nullptr) r.host.abort_game();
  }
}

bool Error_BeginReport() {
  ErrorReporterState& r = ReporterPart();
  if (r.reporting) return false;
  r.reporting = true;
  return true;
}

void Error_EndReport() { ReporterPart().reporting = false; }

void Error_Show(const char* message, bool abort) {
  if (!Error_BeginReport()) return;
  Error_ShowUnguarded(message, abort);
  Error_EndReport();
}

void Error_ExitFatal() {
  Error_EndRepeats();
  std::fflush(nullptr);
  ErrorReporterState& r = ReporterPart();
  // Once: a fault inside the shut-down step must not run it again.
  if (!r.leaving && r.fatal_shutdown != nullptr) {
    r.leaving = true;
    r.fatal_shutdown();
    std::fflush(nullptr);
  }
  // A save given before the fault still reaches its file.
  File_AwaitWrites();
  Leaving_RunSteps();
  // Not std::exit: the tables are left as the frame had them, and their
  // destructors at exit would find them half-way through the frame.
  std::_Exit(-1);
}

void Leaving_AddStep(LeaveStep step) {
  ErrorReporterState& r = ReporterPart();
  if (std::find(r.leave_steps.begin(), r.leave_steps.end(), step) != r.leave_steps.end()) return;
  r.leave_steps.push_back(step);
  if (!r.leave_steps_at_exit) {
    r.leave_steps_at_exit = true;
    std::atexit(Leaving_RunSteps);
  }
}

void Leaving_RunSteps() {
  for (LeaveStep step : ReporterPart().leave_steps) step();
}

void Error_SetFatalShutdown(ErrorFatalShutdown step) { ReporterPart().fatal_shutdown = step; }
bool Error_FatalShutdownInstalled() { return ReporterPart().fatal_shutdown != nullptr; }

void ErrorDialog_Prepare() {}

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

bool ErrorDialog_Run(const std::string& text, bool show_ignore) {
  const ErrorHost& host = ReporterPart().host;
  // Only a dialog on a screen needs the window to settle first.
  const bool visible = host.dialog_visible != nullptr && host.dialog_visible();
  for (int i = 0; i < 2; ++i) {
    if (visible) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ProcessMessages();
  }
  return host.run_error_dialog != nullptr && host.run_error_dialog(text, show_ignore);
}

bool ErrorDialog_Show(const char* message, bool show_ignore) {
  Error_LeaveFullScreen();
  return ErrorDialog_Run(ErrorDialog_Layout(message), show_ignore);
}

void Error_LeaveFullScreen() {
  const ErrorHost& host = ReporterPart().host;
  if (host.leave_full_screen != nullptr) host.leave_full_screen();
}

void Error_SetHost(const ErrorHost& host) { ReporterPart().host = host; }
const ErrorHost& Error_Host() { return ReporterPart().host; }

bool Error_HostInstalled() {
  const ErrorHost& h = ReporterPart().host;
  return h.leave_full_screen != nullptr && h.update_debugger != nullptr && h.clear_input != nullptr &&
         h.abort_game != nullptr && h.dialog_visible != nullptr && h.run_error_dialog != nullptr &&
         h.message_box != nullptr;
}

void Error_ResetReporter() {
  ErrorReporterState& r = ReporterPart();
  MEM_FREE(r.state.code_last_error);
  MEM_FREE(r.state.last_text);
  r.state = ErrorState();
  r.reporting = false;
  r.repeated.clear();
  r.repeats = 0;
}

namespace {

// The process reset: the reporter and the fatal exit's step; the host calls are
// wiring installed once, not state of a run.
void ErrorReporter_Reset() {
  Error_ResetReporter();
  ErrorReporterState& r = ReporterPart();
  r.fatal_shutdown = nullptr;
  r.leaving = false;
}

}  // namespace

TDL_PROCESS_RESET(Code, 10, ErrorReporter_Reset);
