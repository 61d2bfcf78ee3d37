/*
 * Times nested markers within a frame and derives the frame rate from the outermost one.
 * Profiler_StartFrame empties the marker table and opens "Total" as marker 0; Profiler_Begin and
 * Profiler_End then push and pop marker indices on a stack. Profiler_EndFrame closes the innermost
 * open marker and reads marker 0, so begins and ends must balance in between.
 */
#include "Debug/Profiler.h"

#include <cstdio>

#include "Base/Console.h"
#include "Base/Timing.h"
#include "Code/Value.h"
#include "Debug/DebugToolsState.h"
#include "Graphics/Batcher.h"

namespace {

ProfilerState& Prof() { return DebugTools_State().profiler; }

uint64_t Now() { return static_cast<uint64_t>(Timing_Microseconds()); }

const char kDashes[] = "---------------------------------------------------------------\n";

}  // namespace

ProfilerState& Profiler_State() { return Prof(); }

void Profiler_Init() {
  Prof().graph_scale = kProfilerGraphScale;
  Prof().depth = 0;
  Prof().started = false;
}

void Profiler_StartFrame() {
  ProfilerState& p = Prof();
  p.depth = 0;
  // Set before "Total" is opened below: Profiler_Begin starts a frame itself while this is false,
  // and the two would call each other without end.
  p.started = true;
  p.frame_start = Now();
  p.marker_count = 0;
  Graphics_ResetTextureSwapCount();
  Graphics_ResetDrawCallCount();
  Profiler_Begin(0xff000080u, "Total");
}

void Profiler_Begin(uint32_t colour, const char* name) {
  ProfilerState& p = Prof();
  if (!p.started) Profiler_StartFrame();
  // A marker past the table or nested past the stack is not recorded; its
  // Profiler_End closes the innermost recorded one instead.
  if (p.marker_count >= kProfilerMarkers || p.depth >= kProfilerStack) return;
  const int32_t i = p.marker_count++;
  ProfileMarker& m = p.markers[i];
  m.start = Now();
  // A marker that is never closed measures zero rather than a stale time.
  m.end = m.start;
  m.colour = colour;
  m.name = name ? name : "";
  p.open[p.depth++] = i;
}

void Profiler_End() {
  ProfilerState& p = Prof();
  if (p.depth <= 0) return;
  p.markers[p.open[--p.depth]].end = Now();
}

float Profiler_EndFrame(int64_t present_time_us) {
  ProfilerState& p = Prof();
  if (!p.started) Profiler_StartFrame();
  Profiler_End();
  const ProfileMarker& total = p.markers[0];
  // Both parts are microseconds: 10000 of present and 10000 of "Total" give 20000, a rate of 50.
  const double frame_time = static_cast<double>(present_time_us) + static_cast<double>(total.end - total.start);
  p.depth = 0;
  // A frame measured as taking no time has no finite rate.
  const float rate = frame_time > 0.0 ? static_cast<float>(1000000.0 / frame_time) : 0.0f;
  const int32_t whole = Real_ToInt32(rate);
  // The first 101 frames (counter 0 to 100) stay out of the statistics.
  if (p.frame_counter > 100) {
    if (whole < p.minimum) p.minimum = whole;
    if (whole > p.maximum) p.maximum = whole;
    // A running mean that favours recent frames: from 30, two frames at 60 give 45, then 52.
    p.average = static_cast<int32_t>((static_cast<int64_t>(p.average) + whole) / 2);
  }
  // Stops at the largest value, since an overflow would be undefined.
  if (p.frame_counter < 2147483647) p.frame_counter += 1;
  p.last_rate = rate;
  return rate;
}

std::string Profiler_StatisticsText() {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%d, %d, %d\n", Prof().minimum, Prof().maximum, Prof().average);
  return std::string(kDashes) + "minFPS, maxFPS, avgFPS\n" + numbers + kDashes;
}

void Profiler_PrintFPS() {
  // A start that failed before its first frame has no rates to report.
  if (Prof().frame_counter == 0) return;
  RunnerConsole().Output("%s", Profiler_StatisticsText().c_str());
}

float Profiler_LastFrameRate() { return Prof().last_rate; }
