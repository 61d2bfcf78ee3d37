// The frame profiler: named, coloured timing markers within each frame (at
// most 1024 a frame, nested on a stack of 20), the frame rate measured from
// them, and the minimum, maximum and average frame rate reported at exit.
//
// The renderer starts each frame (Profiler_StartFrame) and ends it through the
// overlay (DebugOverlay_Draw), which closes "Total" and does the accounting;
// the frame loop and the text drawer open and close markers in between.
#pragma once

#include <cstdint>
#include <string>

struct ProfileMarker {
  uint64_t start = 0;   // microseconds of Timing_Microseconds
  uint64_t end = 0;
  uint32_t colour = 0;  // 0xAABBGGRR
  const char* name = "";  // kept, not drawn; a literal of the caller
};

constexpr int32_t kProfilerMarkers = 1024;
constexpr int32_t kProfilerStack = 20;
constexpr float kProfilerGraphScale = 66666.664f;  // the graph's full width: 1/15 s

struct ProfilerState {
  ProfileMarker markers[kProfilerMarkers];
  int32_t marker_count = 0;
  int32_t open[kProfilerStack] = {};  // indices of the open markers, innermost last
  int32_t depth = 0;
  uint64_t frame_start = 0;
  bool started = false;
  float graph_scale = kProfilerGraphScale;
  // The frame-rate statistics.
  int32_t frame_counter = 0;
  int32_t minimum = 2147483647;
  int32_t maximum = -2147483647 - 1;
  int32_t average = 30;
  float last_rate = 0.0f;  // fps_real and the debug window's read-out
  // The renderer's counts of the last finished frame (the debug window's read-outs).
  int32_t texture_swaps = 0;
  int32_t vertex_batches = 0;
};
ProfilerState& Profiler_State();

void Profiler_Init();
void Profiler_StartFrame();
void Profiler_Begin(uint32_t colour, const char* name);
void Profiler_End();
// Closes the innermost open marker ("Total" at the frame's end) and takes the
// frame's rate from it and the previous present's time; updates the
// statistics. Returns the rate (its integer part is what is shown).
float Profiler_EndFrame(int64_t present_time_us);
// The statistics as the log gets them at display shut-down.
std::string Profiler_StatisticsText();
// Logs the statistics, once at least one frame has ended.
void Profiler_PrintFPS();
// The frame rate of the last finished frame.
float Profiler_LastFrameRate();
