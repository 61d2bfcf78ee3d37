/*
 * Measures time from a resettable origin and waits by sleeping first and polling after. Readings,
 * sleeps and message pumping go through the active clock, so an installed clock governs a whole
 * wait. The clock pointer, origin and idle work live in the shared base state.
 */
#include "Base/Timing.h"

#include <time.h>

#include <algorithm>
#include <vector>

#include "Base/BaseState.h"
#include "Base/Messages.h"
#include "Base/ProcessReset.h"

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
  // When a signal interrupts the sleep, nanosleep leaves the remaining time in ts, so the next
  // call sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

class SystemClock final : public IClock {
 public:
  int64_t NowMicroseconds() override { return SystemNow(); }
  void SleepMilliseconds(int64_t milliseconds) override { SystemSleep(milliseconds); }
  void PumpMessages() override { ProcessMessages(); }
};

SystemClock g_systemClock;  // no state of its own

TimingState& TimingPart() { return Base_State().timing; }

IClock& ActiveClock() { return TimingPart().clock != nullptr ? *TimingPart().clock : g_systemClock; }

void RunIdleWork() {
  std::vector<void (*)()> work;
  // Emptied before anything runs, so work that adds more leaves it for a later wait and cannot
  // disturb this loop.
  work.swap(TimingPart().idle_work);
  for (void (*w)() : work) w();
}

int64_t Now() { return ActiveClock().NowMicroseconds(); }

}  // namespace

void Timing_Init() { TimingPart().origin = Now(); }

int64_t Timing_Microseconds() { return Now() - TimingPart().origin; }

void Timing_Wait(int64_t microseconds) {
  if (microseconds <= 0) return;
  if (microseconds > kTimingMaxWait) microseconds = kTimingMaxWait;
  int64_t start = Timing_Microseconds();
  // Fixed before the idle work, whose running time thus counts towards the wait.
  int64_t end = start + microseconds;
  if (microseconds >= 2000 && !TimingPart().idle_work.empty()) {
    RunIdleWork();
    // May now be under 2000 or even negative; the sleep is then skipped.
    microseconds = end - Timing_Microseconds();
  }
  if (microseconds >= 2000) {
    // A wait of 16667 sleeps 15 ms and leaves about 1667 microseconds to poll, a margin for a late
    // wake-up.
    int64_t ms = (microseconds - 1000) / 1000;
    ActiveClock().SleepMilliseconds(ms);
  }
  for (;;) {
    // Pumped before the time is checked, so messages are handled once even if the end has already
    // passed.
    ActiveClock().PumpMessages();
    int64_t now = Timing_Microseconds();
    if (now < start || now >= end) return;
  }
}

void Timing_AddIdleWork(void (*work)()) {
  std::vector<void (*)()>& idle = TimingPart().idle_work;
  if (work && std::find(idle.begin(), idle.end(), work) == idle.end()) idle.push_back(work);
}

void Timing_ClearIdleWork() { TimingPart().idle_work.clear(); }

void Timing_SetClock(IClock* clock) { TimingPart().clock = clock; }

namespace {

// The process reset: the system clock and no idle work (the origin stays).
void Timing_Reset() {
  Timing_SetClock(nullptr);
  Timing_ClearIdleWork();
}

}  // namespace

TDL_PROCESS_RESET(Services, 140, Timing_Reset);
