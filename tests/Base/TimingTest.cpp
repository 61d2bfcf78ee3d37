#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Base/Timing.h"

namespace {

// A clock that moves only when the code under test sleeps or pumps.
struct FakeClock {
  int64_t now = 1000000;
  int64_t pump_step = 100;
  int pumps = 0;
  std::vector<int64_t> sleeps;
  int64_t jump_back_after = -1;  // pumps before the clock goes back
};
FakeClock g_clock;

class FakeClockService : public IClock {
 public:
  int64_t NowMicroseconds() override { return g_clock.now; }
  void SleepMilliseconds(int64_t ms) override {
    g_clock.sleeps.push_back(ms);
    g_clock.now += ms * 1000;
  }
  void PumpMessages() override {
    ++g_clock.pumps;
    if (g_clock.jump_back_after >= 0 && g_clock.pumps > g_clock.jump_back_after) {
      g_clock.now -= 5000;
    } else {
      g_clock.now += g_clock.pump_step;
    }
    ASSERT_LT(g_clock.pumps, 100000) << "the wait does not end";
  }
};
FakeClockService g_clockService;

class Wait : public ::testing::Test {
 protected:
  void SetUp() override {
    g_clock = FakeClock();
    Timing_SetClock(&g_clockService);
    Timing_Init();
  }
  void TearDown() override {
    Timing_ClearIdleWork();
    Timing_SetClock(nullptr);
  }
};

int g_idleRuns = 0;
void IdleWorkOf5Ms() {
  ++g_idleRuns;
  g_clock.now += 5000;
}
void IdleWorkOf30Ms() {
  ++g_idleRuns;
  g_clock.now += 30000;
}

TEST_F(Wait, MicrosecondsCountFromInit) {
  g_clock.now += 1234;
  EXPECT_EQ(Timing_Microseconds(), 1234);
  Timing_Init();
  EXPECT_EQ(Timing_Microseconds(), 0);
}

TEST_F(Wait, Bounds) {
  struct Case {
    const char* name;
    int64_t wait;
    std::vector<int64_t> sleeps;
    int64_t waited;  // exact with a 100 us pump step
  } cases[] = {
      {"zero returns at once", 0, {}, 0},
      {"negative returns at once", -500, {}, 0},
      {"1500 only polls", 1500, {}, 1500},
      {"1999 only polls", 1999, {}, 2000},
      {"2000 sleeps 1 ms", 2000, {1}, 2000},
      {"2500 sleeps 1 ms then polls", 2500, {1}, 2500},
      {"16667 sleeps 15 ms", 16667, {15}, 16700},
      {"over the maximum is cut", 10000000, {2999}, 3000000},
  };
  for (const Case& c : cases) {
    g_clock.sleeps.clear();
    g_clock.pumps = 0;
    int64_t before = Timing_Microseconds();
    Timing_Wait(c.wait);
    EXPECT_EQ(g_clock.sleeps, c.sleeps) << c.name;
    EXPECT_EQ(Timing_Microseconds() - before, c.waited) << c.name;
    if (c.wait <= 0) {
      EXPECT_EQ(g_clock.pumps, 0) << c.name;
    }
  }
}

// Idle work runs once, at the start of the first wait long enough to sleep,
// and the wait sleeps only what is left of it.
TEST_F(Wait, IdleWorkRunsOnceInTheNextSleepingWait) {
  g_idleRuns = 0;
  Timing_AddIdleWork(IdleWorkOf5Ms);
  Timing_AddIdleWork(IdleWorkOf5Ms);  // not twice
  Timing_Wait(1500);                  // too short to sleep: the work waits
  EXPECT_EQ(g_idleRuns, 0);
  g_clock.sleeps.clear();
  int64_t before = Timing_Microseconds();
  Timing_Wait(16667);
  EXPECT_EQ(g_idleRuns, 1);
  EXPECT_EQ(g_clock.sleeps, std::vector<int64_t>{10});
  EXPECT_EQ(Timing_Microseconds() - before, 16700);
  Timing_Wait(16667);
  EXPECT_EQ(g_idleRuns, 1);
  // Work longer than the wait: nothing is left to sleep or to poll for.
  Timing_AddIdleWork(IdleWorkOf30Ms);
  g_clock.sleeps.clear();
  before = Timing_Microseconds();
  Timing_Wait(16667);
  EXPECT_EQ(g_idleRuns, 2);
  EXPECT_TRUE(g_clock.sleeps.empty());
  EXPECT_EQ(Timing_Microseconds() - before, 30100);
  // Dropped work never runs.
  Timing_AddIdleWork(IdleWorkOf5Ms);
  Timing_ClearIdleWork();
  Timing_Wait(16667);
  EXPECT_EQ(g_idleRuns, 2);
}

TEST_F(Wait, GivesUpWhenTheClockRunsBackwards) {
  g_clock.jump_back_after = 3;
  Timing_Wait(1900);
  EXPECT_EQ(g_clock.pumps, 4);
  // After a sleep: the clock falls behind the start of the wait only later.
  g_clock = FakeClock();
  g_clock.jump_back_after = 0;
  Timing_Init();
  Timing_Wait(1000000);
  EXPECT_EQ(g_clock.sleeps, std::vector<int64_t>{999});
  EXPECT_EQ(g_clock.pumps, 200);
}

TEST_F(Wait, AlwaysPumpsAtLeastOnce) {
  g_clock.pump_step = 5000000;
  Timing_Wait(1);
  EXPECT_EQ(g_clock.pumps, 1);
}

}  // namespace
