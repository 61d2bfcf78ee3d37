// The state of the debug tools (the profiler, the overlay and the debug
// window): one object, put back by one reset.
#pragma once

#include <cstdint>
#include <memory>

#include "Debug/DebugView.h"
#include "Debug/DebugWindow.h"
#include "Debug/Profiler.h"

struct D3DTexture;

struct DebugToolsState {
  ProfilerState profiler;
  D3DTexture* overlay_font = nullptr;  // the renderer releases it
  int32_t sequence_progress = 0;       // steps met of the active opening sequence
  std::unique_ptr<DebugForm> form;
  DebugViewState view;                 // the form's windows on the screen
  int32_t instances_row = 0;           // the instances window's selected row (process-wide)
};
DebugToolsState& DebugTools_State();
