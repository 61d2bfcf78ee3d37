// The store binding's process state. Private to Steam/.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Steam/SteamInternal.h"

class AsyncRequest;

// A leaderboard known by name: searching until found, then its handle.
struct LeaderboardEntry {
  uint64_t handle = 0;
  std::string name;  // at most 128 bytes
  bool found = false;
  bool creating = false;
};

// An upload or download waiting for its leaderboard's handle.
struct LeaderboardRequest {
  std::string name;
  bool upload = false;
  int32_t score = 0;
  int32_t kind = 0, start = 0, end = 0;
  AsyncRequest* context = nullptr;  // downloads; the request list owns it
};

struct SteamState {
  bool initialised = false;
  bool start_failed = false;
  std::string message;  // the last start-up message
  // Statistics
  std::unique_ptr<SteamCallbacks> stats_callbacks;
  bool stats_ready = false;
  bool store_needed = false;
  // Leaderboards: the table in order of first use, the waiting requests
  // newest first.
  std::vector<LeaderboardEntry> boards;
  std::list<LeaderboardRequest> queue;
  // The call-result objects made for one call each.
  std::unordered_map<SteamCall*, std::unique_ptr<SteamCall>> calls;
  // Workshop publishing
  std::unique_ptr<SteamCall> publish_call;
  bool publishing = false;
  bool share_failed = false;
  int32_t shares_pending = 0;
  std::string publish_file, publish_preview, publish_title, publish_description;
  // Screenshots and overlay
  std::unique_ptr<SteamCallbacks> screenshot_callback;
  bool screenshot_requested = false;
  std::unique_ptr<SteamCallbacks> overlay_callback;
  bool overlay_active = false;
};

SteamState& Steam_State();
