// The frame profiler on a clock the test moves: the frame rate taken from the
// "Total" marker and the previous present, truncated; the statistics from the
// hundred-and-second frame on; the marker table's and stack's limits.
#include <gtest/gtest.h>

#include <string>

#include "Base/Console.h"
#include "Base/Timing.h"
#include "Debug/Profiler.h"

namespace {

class StepClock : public IClock {
 public:
  int64_t NowMicroseconds() override { return now; }
  void SleepMilliseconds(int64_t ms) override { now += ms * 1000; }
  void PumpMessages() override {}
  int64_t now = 1000;
};

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Timing_SetClock(&clock_);
    Timing_Init();
    Profiler_Init();
  }
  void TearDown() override { Timing_SetClock(nullptr); }
  // One frame whose "Total" lasts `us`, after a present of `present` microseconds.
  float Frame(int64_t us, int64_t present = 0) {
    Profiler_StartFrame();
    clock_.now += us;
    return Profiler_EndFrame(present);
  }
  StepClock clock_;
};

TEST_F(ProfilerTest, RateIsTruncatedAndIncludesThePresent) {
  struct Case {
    int64_t total, present;
    int32_t shown;
  } cases[] = {
      {16667, 0, 59},      // 59.9988: truncated, not rounded
      {16000, 667, 59},    // the present counts
      {1000, 0, 1000},
      {33333, 0, 30},
      {250000, 750000, 1},
  };
  for (const Case& c : cases) {
    const float rate = Frame(c.total, c.present);
    EXPECT_EQ(static_cast<int32_t>(rate), c.shown) << c.total << " + " << c.present;
    EXPECT_EQ(Profiler_LastFrameRate(), rate);
  }
}

TEST_F(ProfilerTest, StatisticsStartAtTheHundredAndSecondFrame) {
  for (int i = 0; i < 101; ++i) Frame(1000);  // 1000 fps, not counted
  EXPECT_EQ(Profiler_StatisticsText(),
            "---------------------------------------------------------------\n"
            "minFPS, maxFPS, avgFPS\n"
            "2147483647, -2147483648, 30\n"
            "---------------------------------------------------------------\n");
  // avg = (30 + 50) / 2 = 40, (40 + 20) / 2 = 30, (30 + 25) / 2 = 27 (toward zero).
  Frame(20000);
  Frame(50000);
  Frame(40000);
  EXPECT_EQ(Profiler_StatisticsText(),
            "---------------------------------------------------------------\n"
            "minFPS, maxFPS, avgFPS\n"
            "20, 50, 27\n"
            "---------------------------------------------------------------\n");
}

// The log gets the statistics only when a frame ran (a failed start ends with none).
TEST_F(ProfilerTest, StatisticsAreLoggedOnlyAfterAFrame) {
  std::string log;
  Console_SetEcho(false);
  Console_SetCapture(&log);
  Profiler_PrintFPS();
  EXPECT_EQ(log, "");
  Frame(1000);
  Profiler_PrintFPS();
  Console_SetCapture(nullptr);
  Console_SetEcho(true);
  EXPECT_EQ(log, Profiler_StatisticsText());
  EXPECT_NE(log.find("2147483647, -2147483648, 30\n"), std::string::npos) << log;
}

TEST_F(ProfilerTest, MarkersNestAndStopAtTheTable) {
  Profiler_StartFrame();
  ProfilerState& p = Profiler_State();
  Profiler_Begin(0xff00ff00u, "Outer");
  clock_.now += 10;
  Profiler_Begin(0xffff0000u, "Inner");
  clock_.now += 5;
  Profiler_End();
  clock_.now += 7;
  Profiler_End();
  ASSERT_EQ(p.marker_count, 3);
  EXPECT_STREQ(p.markers[0].name, "Total");
  EXPECT_EQ(p.markers[0].colour, 0xff000080u);
  EXPECT_EQ(p.markers[2].end - p.markers[2].start, 5u);
  EXPECT_EQ(p.markers[1].end - p.markers[1].start, 22u);
  EXPECT_EQ(p.depth, 1);  // "Total" still open
  // Closing with nothing open does nothing.
  Profiler_End();
  Profiler_End();
  EXPECT_EQ(p.depth, 0);

  // The 1025th marker is not recorded; its end closes the innermost recorded one.
  Profiler_StartFrame();
  for (int i = 2; i < kProfilerMarkers; ++i) {
    Profiler_Begin(1, "m");
    Profiler_End();
  }
  Profiler_Begin(2, "opened");
  ASSERT_EQ(p.marker_count, kProfilerMarkers);
  Profiler_Begin(3, "dropped");
  EXPECT_EQ(p.marker_count, kProfilerMarkers);
  clock_.now += 9;
  const uint64_t before = p.markers[kProfilerMarkers - 1].end;
  Profiler_End();
  EXPECT_EQ(p.markers[kProfilerMarkers - 1].end, before + 9);
}

TEST_F(ProfilerTest, BeginStartsTheFrameWhenNoneStarted) {
  ProfilerState& p = Profiler_State();
  p.started = false;
  Profiler_Begin(5, "first");
  EXPECT_TRUE(p.started);
  ASSERT_EQ(p.marker_count, 2);
  EXPECT_STREQ(p.markers[0].name, "Total");
  EXPECT_STREQ(p.markers[1].name, "first");
}

}  // namespace
