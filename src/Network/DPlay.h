// The multiplayer back end behind the mplay_* built-ins. This platform has no
// multiplayer service: the current message stays {id 0, player 0, real 0}, the
// player list stays empty and both statuses stay 0, so every built-in gives its
// fixed answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Value.h"

struct DPlayPlayer {
  int32_t id = 0;
  std::string name;
};

struct DPlayState {
  int32_t message_id = 0;
  int32_t message_player = 0;
  GameValue message_value{};  // a real 0
  std::vector<DPlayPlayer> players;
  int32_t connect_status = 0;
  int32_t session_status = 0;
};

DPlayState& DPlay_State();
// The name of the player with this id, or null when the list has none.
const char* DPlay_PlayerName(int32_t id);
// Empties the player list and the current message (process exit and reset).
void DPlay_Reset();
