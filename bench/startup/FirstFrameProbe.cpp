// Preloaded into a program that draws through SDL and OpenGL: at the end of its
// first buffer swap, writes "frame <CLOCK_MONOTONIC ns> <resident kB>\n" to the
// descriptor named by STARTUP_PROBE_FD. The program is not otherwise changed.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

std::atomic<bool> g_reported{false};

long ResidentKiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  std::fclose(f);
  return kib;
}

void Report() {
  if (g_reported.exchange(true)) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* fd_text = std::getenv("STARTUP_PROBE_FD");
  if (!fd_text) return;
  const int fd = std::atoi(fd_text);
  char text[96];
  const int n = std::snprintf(text, sizeof text, "frame %lld %ld\n",
                              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, ResidentKiB());
  if (n > 0 && write(fd, text, static_cast<size_t>(n)) < 0) return;
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(void* window) {
  using Swap = void (*)(void*);
  static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  if (real) real(window);
  Report();
}
