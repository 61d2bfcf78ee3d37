#include "Base/Timing.h"

#include <time.h>

#include <algorithm>
#include <vector>

#include "Runner/Messages.h"

namespace {

int64_t SystemNow() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void SystemSleep(int64_t milliseconds) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(milliseconds / 1000);
  ts.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000);
  while (nanosleep(&ts, &ts) != 0) {
  }
}

class SystemClock final : public IClock {
 public:
  int64_t NowMicroseconds() override { return SystemNow(); }
  void SleepMilliseconds(int64_t milliseconds) override { SystemSleep(milliseconds); }
  void PumpMessages() override { ProcessMessages(); }
};

SystemClock g_systemClock;
IClock* g_clock = &g_systemClock;
int64_t g_origin = 0;
std::vector<void (*)()> g_idleWork;

void RunIdleWork() {
  std::vector<void (*)()> work;
  work.swap(g_idleWork);
  for (void (*w)() : work) w();
}

int64_t Now() { return g_clock->NowMicroseconds(); }

}  // namespace

void Timing_Init() { g_origin = Now(); }

int64_t Timing_Microseconds() { return Now() - g_origin; }

void Timing_Wait(int64_t microseconds) {
  if (microseconds <= 0) return;
  if (microseconds > kTimingMaxWait) microseconds = kTimingMaxWait;
  int64_t start = Timing_Microseconds();
  int64_t end = start + microseconds;
  if (microseconds >= 2000 && !g_idleWork.empty()) {
    RunIdleWork();
    microseconds = end - Timing_Microseconds();
  }
  if (microseconds >= 2000) {
    int64_t ms = (microseconds - 1000) / 1000;
    g_clock->SleepMilliseconds(ms);
  }
  for (;;) {
    g_clock->PumpMessages();
    int64_t now = Timing_Microseconds();
    if (now < start || now >= end) return;
  }
}

void Timing_AddIdleWork(void (*work)()) {
  if (work && std::find(g_idleWork.begin(), g_idleWork.end(), work) == g_idleWork.end()) g_idleWork.push_back(work);
}

void Timing_ClearIdleWork() { g_idleWork.clear(); }

void Timing_SetClock(IClock* clock) { g_clock = clock ? clock : &g_systemClock; }
