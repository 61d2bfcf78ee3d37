// Start-up time of the game executable, beside LÖVE 11.4 starting a minimal
// game, in one run: each program is started N times on SDL's offscreen driver
// with OpenAL Soft's null driver, alternately, and timed from just before the
// exec to "Entering main loop." on its log (the game) and to the end of its
// first buffer swap (both, through a preloaded probe). The resident size at
// that first frame is printed too.
//
//   bench_startup [-n RUNS] [--game PATH] [--love PATH] [--other PATH]
//
// --other times a second build of the game in the same rounds (a build from
// before a change, say), so that the two are compared under the same load.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kHangGuardSeconds = 120;

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Sample {
  std::optional<double> main_loop_ms;  // exec to "Entering main loop."
  std::optional<double> frame_ms;      // exec to the end of the first swap
  long rss_kib = -1;                   // resident at the first swap
  std::string failure;
};

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

std::vector<std::string> ChildEnvironment(const std::string& probe, int probe_fd, const std::string& home) {
  std::vector<std::string> env;
  const char* kReplaced[] = {"SDL_VIDEODRIVER=", "ALSOFT_DRIVERS=", "LD_PRELOAD=", "STARTUP_PROBE_FD=",
                             "XDG_DATA_HOME=",   "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "ASAN_OPTIONS=",
                             "MESA_SHADER_CACHE_DIR="};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const char* r : kReplaced) replaced = replaced || entry.rfind(r, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("ALSOFT_DRIVERS=null");
  env.push_back("LD_PRELOAD=" + probe);
  env.push_back("STARTUP_PROBE_FD=" + std::to_string(probe_fd));
  // Saves and settings go to a folder of the benchmark's own.
  env.push_back("XDG_DATA_HOME=" + home);
  env.push_back("XDG_CONFIG_HOME=" + home);
  // So do the linked GL programs: the first run compiles them, the others load
  // them. The GL driver's own cache stays where it was, for both programs.
  env.push_back("XDG_CACHE_HOME=" + home + "/cache");
  const char* mesa = std::getenv("MESA_SHADER_CACHE_DIR");
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* user = std::getenv("HOME");
  if (mesa) env.push_back(std::string("MESA_SHADER_CACHE_DIR=") + mesa);
  else if (xdg && xdg[0] == '/') env.push_back(std::string("MESA_SHADER_CACHE_DIR=") + xdg + "/mesa_shader_cache");
  else if (user && user[0] == '/') env.push_back(std::string("MESA_SHADER_CACHE_DIR=") + user + "/.cache/mesa_shader_cache");
  // A sanitizer build of the game accepts the probe ahead of its runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
  return env;
}

// Starts the program, waits for its first frame (and for the log line when one
// is given), then asks it to close with SIGTERM unless it quits by itself.
Sample RunOnce(const std::vector<std::string>& argv, const std::string& probe, const std::string& home,
               const char* wait_line, bool quits_itself) {
  Sample s;
  int out_pipe[2], probe_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(probe_pipe, O_CLOEXEC) != 0) {
    s.failure = "pipe failed";
    return s;
  }
  // The probe's end is kept across the exec under a number of its own.
  constexpr int kProbeFd = 9;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
  posix_spawn_file_actions_adddup2(&actions, probe_pipe[1], kProbeFd);
  const std::vector<std::string> env = ChildEnvironment(probe, kProbeFd, home);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int64_t t0 = NowNs();
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(probe_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(probe_pipe[0]);
    s.failure = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return s;
  }
  std::string log, probe_text;
  bool out_open = true, probe_open = true, signalled = false;
  const int64_t deadline = t0 + int64_t{kHangGuardSeconds} * 1000000000LL;
  while (out_open || probe_open) {
    const bool have_frame = s.frame_ms.has_value();
    const bool have_line = !wait_line || s.main_loop_ms.has_value();
    if (have_frame && have_line && !quits_itself && !signalled) {
      kill(pid, SIGTERM);
      signalled = true;
    }
    const int64_t now = NowNs();
    if (now > deadline) {
      s.failure = "no first frame within " + std::to_string(kHangGuardSeconds) + " s; its log:\n" + log;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {probe_pipe[0], POLLIN, 0}};
    if (!out_open) fds[0].fd = -1;
    if (!probe_open) fds[1].fd = -1;
    if (poll(fds, 2, 200) < 0 && errno != EINTR) break;
    char buf[8192];
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP))) {
      const ssize_t n = read(out_pipe[0], buf, sizeof buf);
      if (n <= 0) {
        out_open = false;
      } else {
        const int64_t at = NowNs();
        const size_t before = log.size();
        log.append(buf, static_cast<size_t>(n));
        // Only a line that arrived in this read takes this read's time.
        if (wait_line && !s.main_loop_ms &&
            log.find(wait_line, before >= std::strlen(wait_line) ? before - std::strlen(wait_line) : 0) !=
                std::string::npos)
          s.main_loop_ms = static_cast<double>(at - t0) / 1e6;
      }
    }
    if (probe_open && (fds[1].revents & (POLLIN | POLLHUP))) {
      const ssize_t n = read(probe_pipe[0], buf, sizeof buf);
      if (n <= 0) {
        probe_open = false;
      } else {
        probe_text.append(buf, static_cast<size_t>(n));
        long long ns = 0;
        long kib = -1;
        if (!s.frame_ms && std::sscanf(probe_text.c_str(), "frame %lld %ld", &ns, &kib) == 2) {
          s.frame_ms = static_cast<double>(ns - t0) / 1e6;
          s.rss_kib = kib;
        }
      }
    }
  }
  close(out_pipe[0]);
  close(probe_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (s.failure.empty() && !s.frame_ms)
    s.failure = std::string(argv[0]) + " ended without presenting a frame; its log:\n" + log;
  return s;
}

struct Stats {
  double min = 0, median = 0;
  int count = 0;
};

Stats Summarise(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.count = static_cast<int>(v.size());
  s.min = v.front();
  s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  return s;
}

void PrintRow(const char* what, const std::vector<double>& values, const char* unit) {
  const Stats s = Summarise(values);
  if (s.count == 0) {
    std::printf("  %-44s %10s %10s\n", what, "-", "-");
    return;
  }
  std::printf("  %-44s %8.1f %s %8.1f %s\n", what, s.min, unit, s.median, unit);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  std::string game = STARTUP_GAME, love_path = FindOnPath("love"), other;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-n" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--game" && i + 1 < argc) game = argv[++i];
    else if (a == "--love" && i + 1 < argc) love_path = argv[++i];
    else if (a == "--other" && i + 1 < argc) other = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [-n RUNS] [--game PATH] [--love PATH] [--other PATH]\n", argv[0]);
      return 2;
    }
  }
  char home_pattern[] = "/tmp/bench-startup-XXXXXX";
  const char* home = mkdtemp(home_pattern);
  if (!home) {
    std::perror("mkdtemp");
    return 1;
  }
  const bool have_love = !love_path.empty() && access(love_path.c_str(), X_OK) == 0;
  if (!have_love)
    std::printf("LÖVE 11.4 is not installed (Debian package love: apt-get install love); timing the game alone.\n");

  std::vector<double> game_main, game_frame, game_rss, love_frame, love_rss, other_main, other_frame;
  std::optional<double> game_first_run;
  int failures = 0;
  for (int i = 0; i < runs; ++i) {
    Sample g = RunOnce({game}, STARTUP_PROBE, home, "Entering main loop.\n", false);
    if (!g.failure.empty()) {
      std::fprintf(stderr, "game run %d: %s\n", i + 1, g.failure.c_str());
      ++failures;
    } else {
      if (g.main_loop_ms) game_main.push_back(*g.main_loop_ms);
      if (i == 0) game_first_run = *g.frame_ms;
      game_frame.push_back(*g.frame_ms);
      game_rss.push_back(static_cast<double>(g.rss_kib) / 1024.0);
    }
    if (!other.empty()) {
      Sample o = RunOnce({other}, STARTUP_PROBE, home, "Entering main loop.\n", false);
      if (!o.failure.empty()) {
        std::fprintf(stderr, "other game run %d: %s\n", i + 1, o.failure.c_str());
        ++failures;
      } else {
        if (o.main_loop_ms) other_main.push_back(*o.main_loop_ms);
        other_frame.push_back(*o.frame_ms);
      }
    }
    if (!have_love) continue;
    Sample l = RunOnce({love_path, STARTUP_LOVE_GAME}, STARTUP_PROBE, home, nullptr, true);
    if (!l.failure.empty()) {
      std::fprintf(stderr, "love run %d: %s\n", i + 1, l.failure.c_str());
      ++failures;
    } else {
      love_frame.push_back(*l.frame_ms);
      love_rss.push_back(static_cast<double>(l.rss_kib) / 1024.0);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(home, ec);

  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 1) load[0] = -1;
  std::printf("Start-up, %d runs each, alternating (SDL offscreen, OpenAL null; %ld cores, load %.2f)\n", runs,
              cores, load[0]);
  std::printf("  %-44s %11s %11s\n", "", "min", "median");
  PrintRow("tindral: exec to \"Entering main loop.\"", game_main, "ms");
  PrintRow("tindral: exec to first presented frame", game_frame, "ms");
  PrintRow("tindral: resident at first frame", game_rss, "MB");
  if (game_first_run)
    std::printf("  %-44s %8.1f ms (its GL programs compiled, then kept)\n", "tindral: the first run's first frame",
                *game_first_run);
  if (!other.empty()) {
    PrintRow("other game: exec to \"Entering main loop.\"", other_main, "ms");
    PrintRow("other game: exec to first presented frame", other_frame, "ms");
  }
  if (have_love) {
    PrintRow("LÖVE 11.4: exec to first presented frame", love_frame, "ms");
    PrintRow("LÖVE 11.4: resident at first frame", love_rss, "MB");
    const Stats g = Summarise(game_frame), l = Summarise(love_frame);
    if (g.count && l.count && l.median > 0)
      std::printf("  tindral / LÖVE, first frame median: %.2f (min %.2f)\n", g.median / l.median, g.min / l.min);
  }
  return failures == 0 ? 0 : 1;
}
