#include "TestUtil.h"

#include "Base/WholeFile.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testutil {

std::string RunCommand(const std::string& command, int* status) {
  // Another process sees the saves this one has given only once they are in place.
  File_AwaitWrites();
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int rc = pclose(pipe);
  if (status) *status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string BuildDir() {
  const char* env = std::getenv("TINDRAL_BUILD_DIR");
  return env && *env ? env : TINDRAL_BUILD_DIR;
}

std::string SourceDir() { return TINDRAL_SOURCE_DIR; }

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tindral-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

std::string ReadFile(const std::string& path) {
  File_AwaitWrites();
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ShellQuote(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

int Spawn(const std::vector<std::string>& argv, const std::string& log, const std::vector<std::string>& env) {
  File_AwaitWrites();
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    FILE* out = freopen(log.c_str(), "w", stdout);
    (void)out;
    dup2(fileno(stdout), 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execv(args[0], args.data());
    _exit(127);
  }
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
  run.reached = WaitForText(log, text);
  if (linger_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
  kill(pid, SIGTERM);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.exited = true;
    run.code = WEXITSTATUS(status);
  }
  run.out = ReadFile(log);
  return run;
}

int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(dir)) count += e->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

}  // namespace testutil
