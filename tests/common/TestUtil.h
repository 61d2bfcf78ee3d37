// Helpers shared by the test programs.
#pragma once

#include <string>
#include <vector>

namespace testutil {

// Runs a command (through /bin/sh, in a process group of its own) and returns
// its standard output; *status gets the exit status (-1 when it could not run,
// was ended by a signal or by the hang guard, which ends its whole group).
std::string RunCommand(const std::string& command, int* status = nullptr);

// The folder the build writes into (tools live there).
std::string BuildDir();
// The source tree's root.
std::string SourceDir();

// A fresh folder in the test program's root (else under $TMPDIR), removed when
// the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The threads the process has now (its entries in /proc/self/task).
int ThreadCount();

std::string ReadFile(const std::string& path);
// Makes the folders on the way; says on standard error when it cannot write.
void WriteFile(const std::string& path, const std::string& bytes);

// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);

// Starts a program with the arguments (argv[0] is the program), the extra
// environment entries ("NAME=value") and its standard output and error in the
// file `log`, as the leader of a process group of its own; returns its pid
// (-1 when fork fails).
int Spawn(const std::vector<std::string>& argv, const std::string& log, const std::vector<std::string>& env = {});
// How long a test waits for a process to reach a point before it gives up: a
// guard against a hang on a loaded machine, not a timing.
constexpr int kHangGuardSeconds = 300;
// How long a process group has between SIGTERM and SIGKILL.
constexpr int kGraceSeconds = 5;
// Waits for a process started by Spawn; true with *wstatus when it ended in
// time, else its whole group is ended (SIGTERM, then SIGKILL) and false.
bool WaitGuarded(int pid, int* wstatus, int seconds = kHangGuardSeconds);
// Ends the process group a Spawn leader heads: SIGTERM, SIGKILL after the
// grace, and reaps the leader (its status in *wstatus).
void EndProcessGroup(int pid, int* wstatus = nullptr);
// Waits (up to the hang guard) for the text to appear in the file; true when
// it did. When it did not, the file's content goes to the test's error output.
bool WaitForText(const std::string& path, const std::string& text);
// Waits (up to the hang guard) for a process to write the port it listens on
// to the file; the port, or 0 after the guard with `log` on the error output.
int WaitForPortFile(const std::string& path, const std::string& log);

// A program run until a text showed in its log, then ended with SIGTERM.
struct SpawnedRun {
  bool started = false;  // it was spawned
  bool reached = false;  // the text showed in time
  bool exited = false;   // it ended by itself after the signal (not killed)
  int code = -1;         // its exit code when it exited
  std::string out;       // its whole log
};
// Spawns the program (as Spawn), waits for `text`, lingers `linger_ms` more,
// sends SIGTERM and waits for the program to end.
SpawnedRun RunUntilText(const std::vector<std::string>& argv, const std::string& log,
                        const std::vector<std::string>& env, const std::string& text, int linger_ms = 0);

// Whether an X server (Xvfb) can be started for the tests of a real window.
bool HaveXvfb();

// A plain blocking TCP connection to a loopback port; -1 when it fails. A
// read on it waits a minute at most.
int ConnectLoopback(int port);

}  // namespace testutil
