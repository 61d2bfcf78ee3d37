// The run's flags shared by the frame loop, errors and the built-ins that end or
// change rooms, and the run values and frame timing the built-in variables read.
// (The run module's own state object is Run_State(), Run/RunModuleState.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Values of the pending room change other than a room index.
enum : int32_t {
  ROOM_CHANGE_NONE = -1,
  ROOM_CHANGE_END_GAME = -100,
  ROOM_CHANGE_RESTART = -200,
  ROOM_CHANGE_LOAD_GAME = -300,
  ROOM_CHANGE_ABORT = -400,
};

struct RunFlags {
  uint8_t running = 0;             // 1 while the frame loop runs
  uint8_t paused = 0;
  int32_t new_room = ROOM_CHANGE_NONE;  // the pending room change
};
RunFlags& Run_Flags();

// ---- Run values ----------------------------------------------------------------

struct RunValues {
  int32_t score = 0;
  int32_t lives = -1;
  double health = 100.0;
  int32_t cursor_sprite = -1;
  int32_t current_view = 0;       // the view being drawn (view_current)
  uint32_t frame_counter = 0;     // frames since the game started
  uint8_t draw_events = 1;        // draw_enable_drawevent
  uint8_t graphics_reset = 0;     // the next tick resets the display first
  uint8_t show_score = 1, show_lives = 0, show_health = 0;
  uint8_t captions_changed = 0;   // the game wrote show_score (saved with the game)
  // None (not empty) when set from a value without a text; a save keeps it so.
  std::optional<std::string> caption_score = "Score: ";
  std::optional<std::string> caption_lives = "Lives: ";
  std::optional<std::string> caption_health = "Health: ";
};
RunValues& Run_Values();

// Frame timing, in microseconds of Timing_Microseconds.
struct FrameTiming {
  int64_t deadline = 0;        // when the previous frame's wait was due to end
  int64_t tick_start = 0;
  int64_t wait = 0;            // the last tick's planned wait
  int64_t second_start = 0;
  int32_t frames_counted = 0;  // frames counted in the current second
  int32_t fps = 0;             // frames of the last whole second
  float fps_real = 0.0f;       // 1,000,000 / the time since the previous frame
  int64_t previous_frame = 0;
  int64_t delta = 0;           // time since the previous frame (delta_time)
};
FrameTiming& Run_Timing();
