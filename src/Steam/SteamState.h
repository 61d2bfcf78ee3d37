// The store binding's process state. Private to Steam/.
#pragma once

#include <string>

struct SteamState {
  bool initialised = false;
  bool start_failed = false;
  std::string message;  // the last start-up message
  bool stats_ready = false;
  bool store_needed = false;
  bool overlay_active = false;
  bool overlay_callback = false;  // the overlay callback exists
  bool screenshot_requested = false;
};

SteamState& Steam_State();
