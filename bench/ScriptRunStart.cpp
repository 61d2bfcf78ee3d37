// Processor time of scriptrun starting, running a one-line script and ending,
// beside lua5.4 doing the same in the same run; the target is under 15 ms.
// Each start is a child's user plus system time (getrusage), the best of the
// iterations kept, since other work on the machine only ever adds to it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kHangGuardSeconds = 60;

double ChildrenSeconds() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

// The processor seconds of one run of the command, or a negative number when
// it cannot start, fails or outlives the guard (then its process group is
// ended: TERM, then KILL).
double RunOnce(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  const double before = ChildrenSeconds();
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return -1;
  int status = 0;
  for (int waited_ms = 0;; waited_ms += 10) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (waited_ms == kHangGuardSeconds * 1000) kill(-pid, SIGTERM);
    if (waited_ms == (kHangGuardSeconds + 5) * 1000) kill(-pid, SIGKILL);
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ChildrenSeconds() - before;
}

// The best of the benchmark's iterations, reported as "ms"; Lua's best over
// as many runs in "x_lua" when lua5.4 runs.
void Measure(benchmark::State& state, const std::vector<std::string>& command) {
  double best = -1;
  for (auto _ : state) {
    const double seconds = RunOnce(command);
    if (seconds < 0) {
      state.SkipWithError("the program did not run to a clean end");
      return;
    }
    state.SetIterationTime(seconds);
    if (best < 0 || seconds < best) best = seconds;
  }
  state.counters["ms"] = best * 1000;
  double lua = -1;
  for (int64_t i = 0; i < state.iterations(); ++i) {
    const double seconds = RunOnce({"lua5.4", "-e", ""});
    if (seconds < 0) return;  // no Lua: no ratio
    if (lua < 0 || seconds < lua) lua = seconds;
  }
  if (lua > 0) state.counters["x_lua"] = best / lua;
}

void BM_ScriptRunStart(benchmark::State& state) {
  char path[] = "/tmp/scriptrun_start_XXXXXX.gml";
  const int fd = mkstemps(path, 4);
  if (fd < 0) {
    state.SkipWithError("cannot make the script");
    return;
  }
  const char text[] = "return 0;\n";
  const bool written = write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1);
  close(fd);
  if (written) Measure(state, {SCRIPTRUN_PATH, "--vm", path});
  else state.SkipWithError("cannot write the script");
  unlink(path);
}

BENCHMARK(BM_ScriptRunStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
