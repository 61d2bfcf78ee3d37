// Programs the runner starts (a helper, a program a script runs, the URL
// opener), and the signals that ask it to close, over the host system. A child
// is named by its process id; every child started must be reaped, by a wait,
// a poll that finds it ended, or a kill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HostSpawn {
  std::vector<std::string> argv;  // the program and its arguments; not empty
  bool search_path = true;        // argv[0] looked up in PATH (else a path)
  std::string folder;             // the child's working folder; empty: the runner's
  bool close_others = false;      // none of the runner's descriptors but the standard three
  int32_t stdin_handle = -1;      // becomes the child's standard input; -1: the runner's
  bool quiet = false;             // standard output and error go to /dev/null
};

// How a child ended.
struct HostProcessEnd {
  bool exited = false;  // by its own exit, with `code`
  int32_t code = 0;
  int32_t signal = 0;   // the signal that ended it, 0 for none
  bool killed = false;  // that signal was a kill (HostProcess_Kill's own, say)
};

// The child's id, or -1 with *error set to the system's error number.
int64_t HostProcess_Spawn(const HostSpawn& spawn, int* error);
// True once the child ended (or is no child of ours any more), with *end set
// when given; never waits.
bool HostProcess_Poll(int64_t pid, HostProcessEnd* end = nullptr);
// Waits for the child to end.
HostProcessEnd HostProcess_Wait(int64_t pid);
// Kills the child and waits for it.
HostProcessEnd HostProcess_Kill(int64_t pid);

// A connected pair of local stream handles, closed on exec; false with *error
// set to the system's error number.
bool HostProcess_HandlePair(int32_t handles[2], int* error);
void HostProcess_CloseHandle(int32_t handle);
// Writes every byte to the handle (a socket or a pipe); a peer that went away
// fails the write instead of ending the process with a signal.
bool HostProcess_WriteAll(int32_t handle, const void* data, size_t size);

// Calls `handler` (which may only set a flag) when the process is asked to end
// (SIGTERM) or interrupted (SIGINT); an interrupted read or wait goes on.
void HostSignals_OnTermination(void (*handler)(int signal));
// Both signals back to their default action.
void HostSignals_Default();
