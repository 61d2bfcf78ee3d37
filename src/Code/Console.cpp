/*
 * Sends formatted text to the consoles' outputs and gathers long reports in memory. TConsole
 * formats a text once and passes the same bytes to the debug window sink, the debugger sink, a log
 * file, an optional capture string and stdout, skipping those that are not set. The sinks, paths
 * and echo switch are file-level state shared by both TConsole objects, so one setter call affects
 * both. TErrStreamConsole instead appends to a growing block of its own, which the error report
 * reads back whole.
 */
#include "Code/Console.h"

#include <cstdio>
#include <cstring>

#include "Code/Error.h"
#include "Host/Dialog.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kConsoleArea = 4096;
constexpr int kErrStreamInitial = 102400;
constexpr int kErrStreamScratch = 16384;

std::string g_runnerLogFile;
std::string g_outputLogFile;
bool g_echo = true;
std::string* g_capture = nullptr;
ConsoleSink g_debugWindowSink = nullptr;
ConsoleSink g_debuggerSink = nullptr;

// The error streams share one scratch area; they are used on the main thread only.
char g_errStreamScratch[kErrStreamScratch];

// Opens and closes the file on each call, so the text has left the stdio buffer by the time this
// returns. An empty path means no log is kept.
void AppendToFile(const std::string& path, const char* text) {
  if (path.empty()) return;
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
  if (g_debugWindowSink != nullptr) g_debugWindowSink(text);
  if (g_debuggerSink != nullptr) g_debuggerSink(text);
  AppendToFile(debug_ ? g_runnerLogFile : g_outputLogFile, text);
  if (g_capture != nullptr) g_capture->append(text);
  if (g_echo) std::fputs(text, stdout);
  // Runs with echo off as well, so anything else waiting in stdout's buffer is also pushed out
  // here.
  std::fflush(stdout);
}

TErrStreamConsole::TErrStreamConsole()
    : capacity_(kErrStreamInitial), text_(static_cast<char*>(MEM_ALLOC(kErrStreamInitial, 1))) {}

TErrStreamConsole::~TErrStreamConsole() { MEM_FREE(text_); }

void TErrStreamConsole::Output(const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_errStreamScratch, sizeof g_errStreamScratch, format, args);
  va_end(args);
  const size_t added = std::strlen(g_errStreamScratch);
  // Grows by more than the new text needs, so one step is enough. With capacity 102400, length
  // 90000 and 16383 added, 106385 passes the limit and capacity becomes 102400 + 16383 + 1024 =
  // 119807.
  if (added + length_ + 2 >= static_cast<size_t>(capacity_)) {
    capacity_ += static_cast<int32_t>(added) + 1024;
    text_ = static_cast<char*>(MEM_GROW(text_, static_cast<size_t>(capacity_)));
  }
  // The extra byte moves the terminator too; length_ leaves it out, so the next call writes over
  // it and the block stays one C string.
  std::memcpy(text_ + length_, g_errStreamScratch, added + 1);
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
  (debug ? g_runnerLogFile : g_outputLogFile) = path;
}

const std::string& Console_LogFile(bool debug) { return debug ? g_runnerLogFile : g_outputLogFile; }

void Console_SetEcho(bool on) { g_echo = on; }

// The string stays the caller's and is appended to, never cleared here; pass null before it is
// destroyed.
void Console_SetCapture(std::string* sink) { g_capture = sink; }

void Console_SetDebugWindowSink(ConsoleSink sink) { g_debugWindowSink = sink; }

void Console_SetDebuggerSink(ConsoleSink sink) { g_debuggerSink = sink; }

void ReportMemoryUsed() {
  const int64_t live = MemoryManager::LiveBytes();
  RunnerConsole().Output("Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(live),
                         static_cast<unsigned long>(live));
}

int ShowMessage(const char* text) {
  Error_LeaveFullScreen();
  return Dialog_MessageBox(Dialog_Caption(), text != nullptr ? text : "");
}
