// Child processes and the termination signals on POSIX.
#include "Host/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Decodes a waitpid status. Exit and signal exclude each other, so code has a meaning only with
// exited set: an exit with 3 gives exited and code 3, while a SIGKILL gives signal 9 and killed,
// with exited still false.
HostProcessEnd EndOf(int status) {
  HostProcessEnd end;
  if (WIFEXITED(status)) {
    end.exited = true;
    end.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
    end.killed = end.signal == SIGKILL;
  }
  return end;
}

}  // namespace

int64_t HostProcess_Spawn(const HostSpawn& spawn, int* error) {
  *error = 0;
  if (spawn.argv.empty() || spawn.argv[0].empty()) {
    *error = ENOENT;
    return -1;
  }
  // These point into the strings of spawn, which must stay unchanged until the spawn call returns.
  // The null added last ends the list for the child.
  std::vector<char*> pointers;
  for (const std::string& a : spawn.argv) pointers.push_back(const_cast<char*>(a.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in the order they are added. The dup2 has to precede the
  // closing of descriptors from 3 up, or the source handle would be gone. The copy made by dup2
  // does not inherit close-on-exec, so a handle from HostProcess_HandlePair can serve here.
  if (spawn.stdin_handle >= 0) posix_spawn_file_actions_adddup2(&actions, spawn.stdin_handle, STDIN_FILENO);
  if (spawn.quiet) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (spawn.close_others) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!spawn.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, spawn.folder.c_str());
  pid_t pid = -1;
  // Both calls return the error number itself instead of setting errno.
  const int failed = spawn.search_path
                         ? posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ)
                         : posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    *error = failed;
    return -1;
  }
  return pid;
}

bool HostProcess_Poll(int64_t pid, HostProcessEnd* end) {
  int status = 0;
  const pid_t r = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  // An interrupted call counts as still running. Another failure, such as a child already reaped,
  // counts as ended and leaves *end untouched.
  if (r < 0) return errno != EINTR;
  if (r == 0) return false;
  if (end) *end = EndOf(status);
  return true;
}

HostProcessEnd HostProcess_Wait(int64_t pid) {
  int status = 0;
  while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0) {
    // With no status to decode, the result keeps its defaults: not exited, signal 0.
    if (errno != EINTR) return HostProcessEnd{};
  }
  return EndOf(status);
}

HostProcessEnd HostProcess_Kill(int64_t pid) {
  // A child that ended earlier but was not yet reaped is still collected by the wait, which then
  // reports its real end and not a kill.
  kill(static_cast<pid_t>(pid), SIGKILL);
  return HostProcess_Wait(pid);
}

bool HostProcess_HandlePair(int32_t handles[2], int* error) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    *error = errno;
    return false;
  }
  handles[0] = pair[0];
  handles[1] = pair[1];
  return true;
}

void HostProcess_CloseHandle(int32_t handle) {
  if (handle >= 0) close(handle);
}

bool HostProcess_WriteAll(int32_t handle, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(handle, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(handle, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A result of zero also fails, so the loop cannot spin without progress; a short write just
    // moves p on and tries the rest.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void HostSignals_OnTermination(void (*handler)(int signal)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // Only a flag is set: a read or wait it interrupts (the display's own among
  // them, whose library would take the failure for a lost connection) goes on.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void HostSignals_Default() {
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}
