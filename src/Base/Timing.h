// The microsecond clock and the frame wait.
#pragma once

#include <cstdint>

// The longest Timing_Wait ever waits.
constexpr int64_t kTimingMaxWait = 3000000;

// Restarts the clock: Timing_Microseconds counts from now.
void Timing_Init();
// Microseconds since the last Timing_Init.
int64_t Timing_Microseconds();
// Waits `microseconds` (at most kTimingMaxWait): sleeps all but the last
// millisecond when 2 ms or more remain, then pumps window messages until the
// end passes. Gives up when the clock runs backwards.
void Timing_Wait(int64_t microseconds);

// What the clock reads, how a thread sleeps and how messages are pumped; a
// null member restores the system's own (a monotonic clock in microseconds,
// nanosleep, ProcessMessages). Tests install fakes.
struct TimingHooks {
  int64_t (*now_us)() = nullptr;
  void (*sleep_ms)(int64_t milliseconds) = nullptr;
  void (*pump)() = nullptr;
};
void Timing_SetHooks(const TimingHooks& hooks);
