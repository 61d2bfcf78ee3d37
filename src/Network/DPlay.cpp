#include "Network/DPlay.h"

// The module's process state: the play session (put back by the network's reset).
DPlayState& DPlay_State() {
  static DPlayState state;
  return state;
}

const char* DPlay_PlayerName(int32_t id) {
  for (const DPlayPlayer& p : DPlay_State().players)
    if (p.id == id) return p.name.c_str();
  return nullptr;
}

void DPlay_Reset() {
  Value_Free(&DPlay_State().message_value);
  DPlay_State() = DPlayState{};
}
