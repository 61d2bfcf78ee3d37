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
// Work that may as well run while a frame waits (such as a renderer compiling
// what its first present needs): run once, on the main thread, at the start
// of the next wait long enough to sleep, which then sleeps what is left. A
// work already waiting is not added twice.
void Timing_AddIdleWork(void (*work)());
// Drops the work not run yet (process reset).
void Timing_ClearIdleWork();

// What the clock reads, how a thread sleeps and how messages are pumped. The
// system clock (the default) is a monotonic clock in microseconds, nanosleep and
// ProcessMessages; tests install fakes.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual int64_t NowMicroseconds() = 0;
  virtual void SleepMilliseconds(int64_t milliseconds) = 0;
  virtual void PumpMessages() = 0;
};
// Installs the clock (not owned); null puts back the system clock.
void Timing_SetClock(IClock* clock);
