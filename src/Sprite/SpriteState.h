// The sprite module's process state, in one object: each source keeps its part
// here, and Sprite_Reset puts the whole back. Private to Sprite/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Sprite/Sprite.h"

// A download's record (Sprite_Url.cpp).
struct SpriteRequest {
  int32_t index, frames, xorigin, yorigin, flags;
};
struct BackgroundRequest {
  int32_t index, flags;
};

struct SpriteState {
  // Sprite_Main.cpp: the table.
  std::vector<std::unique_ptr<CSprite>> table;
  std::vector<std::string> names;  // "" for an empty slot

  // Sprite_Url.cpp: the records live here rather than with their requests: a
  // request the transport drops, or one forgotten by the process reset, is
  // deleted without its free routine, and its record must not outlive the
  // process state.
  std::unordered_map<const void*, std::unique_ptr<SpriteRequest>> sprite_requests;
  std::unordered_map<const void*, std::unique_ptr<BackgroundRequest>> background_requests;
};

SpriteState& Sprite_State();
