// The runner's consoles: the runner's log, the game's output console (show_debug_message,
// error reports) and an in-memory console that collects error reports.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

class tagIConsole {
 public:
  virtual ~tagIConsole() = default;
  virtual bool Open(int a, int b) = 0;
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
 public:
  explicit TConsole(bool debug) : debug_(debug) {}
  bool Open(int, int) override { return true; }
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void OutputV(const char* format, va_list args);
  bool IsDebug() const { return debug_; }

 private:
  bool debug_;
};

class TErrStreamConsole : public tagIConsole {
 public:
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
  bool Open(int, int) override { return true; }
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  const char* Text() const { return text_ ? text_ : ""; }
  int32_t Capacity() const { return capacity_; }

 private:
  int32_t capacity_;
  char* text_;
  size_t length_ = 0;  // of text_, kept so that appending does not rescan it
};

// The two process-wide consoles.
TConsole& RunnerConsole();
TConsole& OutputConsole();

// Log files: the runner's log ("-debugoutput") and the output console's ("-output").
// Empty means none.
void Console_SetLogFile(bool debug, const std::string& path);
const std::string& Console_LogFile(bool debug);

// Whether console text is echoed to standard output (on by default; a Linux
// terminal is where a user looks for it).
void Console_SetEcho(bool on);

// Test hook: every line written to either console is also appended here while set.
void Console_SetCapture(std::string* sink);

// Where the debug window and the debugger link take their copy of every line;
// they install these when they exist.
using ConsoleSink = void (*)(const char* text);
void Console_SetDebugWindowSink(ConsoleSink sink);
void Console_SetDebuggerSink(ConsoleSink sink);

// Shows a UTF-8 text in a message box titled with the window's caption (after
// leaving full screen), through the error reporter's host calls (Base/Error.h);
// returns the box's result, 0 when no message box is installed.
int ShowMessage(const char* text);
