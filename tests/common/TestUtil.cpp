/*
 * Runs child processes under time limits and gives tests files, temporary folders and loopback
 * connections. RunCommand collects a shell's output through a pipe, while Spawn writes to a log
 * that WaitForText and RunUntilText poll. Both make the child the leader of its own process group,
 * so that kill with a negative pid also reaches what the child started; WaitGuarded and
 * EndProcessGroup build on this. File_AwaitWrites comes before a child is started and before a
 * file is read, so that pending writes are in place.
 */
#include "TestUtil.h"

#include "Base/WholeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

namespace testutil {

std::string RunCommand(const std::string& command, int* status) {
  // Another process sees the saves this one has given only once they are in place.
  File_AwaitWrites();
  std::string out;
  if (status) *status = -1;
  int fds[2];
  // With O_CLOEXEC the exec closes both original ends in the child; the copy that dup2 puts on
  // descriptor 1 stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) return out;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return out;
  }
  if (pid == 0) {
    // A group of its own, so that the guard below ends whatever it started.
    setpgid(0, 0);
    dup2(fds[1], 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached when exec fails. _exit skips the parent's exit handlers and does not flush the stdio
    // buffers copied by fork.
    _exit(127);
  }
  // Parent and child both set the group, so it exists before either goes on, whichever runs first.
  setpgid(pid, pid);
  // While this process held a write end, read would never report the end of the output.
  close(fds[1]);
  // Read until every holder of the pipe closed it or the guard ran out; a
  // program the command left behind holding the pipe ends with the group.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kHangGuardSeconds);
  bool guard = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      guard = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waits a second at most, or the time left if shorter: with 250 ms left it waits 250 ms. The
    // deadline is checked again on each turn, even while output keeps coming.
    const int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int wstatus = 0;
  if (guard) {
    std::fprintf(stderr, "the command did not end within %d s; its process group is ended: %s\n", kHangGuardSeconds,
                 command.c_str());
    EndProcessGroup(pid, &wstatus);
    // The output read so far is returned, and *status stays -1.
    return out;
  }
  if (!WaitGuarded(pid, &wstatus)) return out;
  // What it left running in its group goes too.
  kill(-pid, SIGKILL);
  if (status && WIFEXITED(wstatus)) *status = WEXITSTATUS(wstatus);
  return out;
}

bool WaitGuarded(int pid, int* wstatus, int seconds) {
  int ignored = 0;
  if (!wstatus) wstatus = &ignored;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const pid_t done = waitpid(pid, wstatus, WNOHANG);
    if (done == pid) return true;
    // The pid is no child of this process or was reaped already, so there is nothing to wait for
    // or end.
    if (done < 0 && errno != EINTR) return false;
    // Checked after waitpid, so a process that has already ended counts as in time even with
    // `seconds` at 0.
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fprintf(stderr, "process %d did not end within %d s; its process group is ended\n", pid, seconds);
  EndProcessGroup(pid, wstatus);
  return false;
}

void EndProcessGroup(int pid, int* wstatus) {
  int ignored = 0;
  if (!wstatus) wstatus = &ignored;
  kill(-pid, SIGTERM);
  // Reaches the leader by its own pid too, in case its group was never set up.
  kill(pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kGraceSeconds);
  pid_t done = 0;
  // The grace follows the leader alone: if it ends after 1 s, the rest of the group is killed
  // then, not after 5 s.
  while ((done = waitpid(pid, wstatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Whatever still runs in the group, the leader among them, is killed.
  kill(-pid, SIGKILL);
  // 0 means the leader is not reaped yet, so the pid is still its own. After reaping, the system
  // could give that number to another process.
  if (done == 0) {
    kill(pid, SIGKILL);
    // Blocks until the killed leader is reaped, so that no zombie remains; a signal merely
    // restarts the wait.
    while (waitpid(pid, wstatus, 0) < 0 && errno == EINTR) {
    }
  }
}

std::string BuildDir() {
  const char* env = std::getenv("TINDRAL_BUILD_DIR");
  // A non-empty environment variable wins over the path compiled in.
  return env && *env ? env : TINDRAL_BUILD_DIR;
}

std::string SourceDir() { return TINDRAL_SOURCE_DIR; }

TempDir::TempDir() {
  // In the program's own root when it has one (see TestMain.cpp): a death
  // test's child ends without running this object's removal, and the root
  // goes with the parent.
  const char* base = std::getenv("TINDRAL_TEST_ROOT");
  if (base == nullptr || *base == '\0') base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tindral-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, zero-terminated buffer. If
  // it fails, path_ stays empty and the destructor removes nothing.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

std::string ReadFile(const std::string& path) {
  File_AwaitWrites();
  // A file that cannot be opened reads as empty, which lets the waiting functions poll for a file
  // not yet created.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // A fixture written into a folder not made yet would be silently missing.
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ignored;
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closed before the check, since buffered bytes may fail to reach the file only at this point.
  out.close();
  if (!out) std::fprintf(stderr, "testutil::WriteFile: could not write %s\n", path.c_str());
}

std::string ShellQuote(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    // A single quote cannot stand inside single quotes: the text is closed, an escaped quote added
    // and the text reopened, so it's becomes 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

int Spawn(const std::vector<std::string>& argv, const std::string& log, const std::vector<std::string>& env) {
  File_AwaitWrites();
  // Borrows the strings of `argv`. execv does not search PATH, so argv[0] must be a usable path.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so that a guard can end whatever it starts.
    setpgid(0, 0);
    FILE* out = freopen(log.c_str(), "w", stdout);
    (void)out;
    // Standard error shares the log's open file and its offset, so the two streams do not
    // overwrite each other.
    dup2(fileno(stdout), 2);
    // putenv keeps the pointer instead of copying; the strings in `env` live until execv replaces
    // the process.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid > 0) setpgid(pid, pid);
  return pid;
}

bool WaitForText(const std::string& path, const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kHangGuardSeconds);
  do {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  std::fprintf(stderr, "\"%s\" did not show in %s within %d s; it holds:\n%s\n", text.c_str(), path.c_str(),
               kHangGuardSeconds, ReadFile(path).c_str());
  return false;
}

int WaitForPortFile(const std::string& path, const std::string& log) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kHangGuardSeconds);
  do {
    // A missing or empty file, or one without a leading number, gives 0 and the wait goes on.
    const int port = std::atoi(ReadFile(path).c_str());
    if (port > 0) return port;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < until);
  std::fprintf(stderr, "no port in %s within %d s; %s holds:\n%s\n", path.c_str(), kHangGuardSeconds, log.c_str(),
               ReadFile(log).c_str());
  return 0;
}

SpawnedRun RunUntilText(const std::vector<std::string>& argv, const std::string& log,
                        const std::vector<std::string>& env, const std::string& text, int linger_ms) {
  SpawnedRun run;
  const pid_t pid = Spawn(argv, log, env);
  if (pid <= 0) return run;
  run.started = true;
  // A text that never showed does not end the run early: the program is still signalled, reaped
  // and its log returned.
  run.reached = WaitForText(log, text);
  if (linger_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
  kill(pid, SIGTERM);
  int status = 0;
  // A program that dies of SIGTERM itself leaves exited false and code -1; it has to handle the
  // signal and exit to count.
  if (WaitGuarded(pid, &status) && WIFEXITED(status)) {
    run.exited = true;
    run.code = WEXITSTATUS(status);
  }
  // Ends helpers the program left in its group before the log is read.
  kill(-pid, SIGKILL);
  run.out = ReadFile(log);
  return run;
}

int ThreadCount() {
  int count = 0;
  // Names starting with a dot are the folder's own entries, not threads. If the folder cannot be
  // opened the count is 0.
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(dir)) count += e->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

bool HaveXvfb() {
  int status = -1;
  RunCommand("command -v Xvfb >/dev/null 2>&1", &status);
  return status == 0;
}

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const timeval guard{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace testutil
