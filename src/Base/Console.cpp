/*
 * Formats console text and hands each piece to whichever destinations are set: two sinks, a log
 * file, a capture string and standard output. Those settings live in one state shared by both
 * process-wide consoles, whose flag only picks the log file. A setter therefore affects both
 * consoles from their next output on, until the process reset. The error stream console uses none
 * of this and only appends to its own heap buffer.
 */
#include "Base/Console.h"

#include <cstdio>
#include <cstring>

#include "Base/BaseState.h"
#include "Base/Error.h"
#include "Base/ProcessReset.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kConsoleArea = 4096;
constexpr int kErrStreamInitial = 102400;
constexpr int kErrStreamScratch = 16384;

ConsoleState& ConsolePart() { return Base_State().console; }

// Back to no log files, echo on, no capture and no sinks.
void Console_Reset() { ConsolePart() = ConsoleState(); }

void AppendToFile(const std::string& path, const char* text) {
  if (path.empty()) return;
  // Opened and closed for each text, so no handle is held between calls and a changed path counts
  // from the next text.
  FILE* file = std::fopen(path.c_str(), "a+");
  if (file == nullptr) return;  // that line is lost, the next one tries again
  std::fputs(text, file);
  std::fclose(file);
}

}  // namespace

void TConsole::Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputV(format, args);
  va_end(args);
}

void TConsole::OutputV(const char* format, va_list args) {
  if (format == nullptr) return;
  char text[kConsoleArea];
  std::vsnprintf(text, sizeof text, format, args);  // longer text is cut to 4095
  const ConsoleState& c = ConsolePart();
  if (c.debug_window_sink != nullptr) c.debug_window_sink(text);
  if (c.debugger_sink != nullptr) c.debugger_sink(text);
  AppendToFile(debug_ ? c.runner_log_file : c.output_log_file, text);
  if (c.capture != nullptr) c.capture->append(text);
  if (c.echo) std::fputs(text, stdout);
  std::fflush(stdout);
}

TErrStreamConsole::TErrStreamConsole()
    : capacity_(kErrStreamInitial), text_(static_cast<char*>(MEM_ALLOC(kErrStreamInitial, 1))) {}

TErrStreamConsole::~TErrStreamConsole() { MEM_FREE(text_); }

void TErrStreamConsole::Output(const char* format, ...) {
  if (format == nullptr) return;
  char scratch[kErrStreamScratch];
  va_list args;
  va_start(args, format);
  std::vsnprintf(scratch, sizeof scratch, format, args);
  va_end(args);
  const size_t added = std::strlen(scratch);
  // Keeps length_ + 2 below capacity_ after every call, so text and terminator fit. With length_
  // 102000 and 500 bytes added, 102502 reaches 102400 and the block grows by 500 + 1024 to 103924.
  if (added + length_ + 2 >= static_cast<size_t>(capacity_)) {
    capacity_ += static_cast<int32_t>(added) + 1024;
    text_ = static_cast<char*>(MEM_GROW(text_, static_cast<size_t>(capacity_)));
  }
  // The extra byte is the terminator; the next append starts at length_ and overwrites it.
  std::memcpy(text_ + length_, scratch, added + 1);
  length_ += added;
}

TConsole& RunnerConsole() {
  static TConsole console(true);
  return console;
}

TConsole& OutputConsole() {
  static TConsole console(false);
  return console;
}

void Console_SetLogFile(bool debug, const std::string& path) {
  (debug ? ConsolePart().runner_log_file : ConsolePart().output_log_file) = path;
}

const std::string& Console_LogFile(bool debug) {
  return debug ? ConsolePart().runner_log_file : ConsolePart().output_log_file;
}

void Console_SetEcho(bool on) { ConsolePart().echo = on; }

// The string stays the caller's: it must outlive its time as the capture, and null ends it.
void Console_SetCapture(std::string* sink) { ConsolePart().capture = sink; }

void Console_SetDebugWindowSink(ConsoleSink sink) { ConsolePart().debug_window_sink = sink; }

void Console_SetDebuggerSink(ConsoleSink sink) { ConsolePart().debugger_sink = sink; }

TDL_PROCESS_RESET(Code, 60, Console_Reset);

void ReportMemoryUsed() {
  const int64_t live = MemoryManager::LiveBytes();
  RunnerConsole().Output("Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(live),
                         static_cast<unsigned long>(live));
}

int ShowMessage(const char* text) {
  Error_LeaveFullScreen();
  const ErrorHost& host = Error_Host();
  return host.message_box != nullptr ? host.message_box(text != nullptr ? text : "") : 0;
}
