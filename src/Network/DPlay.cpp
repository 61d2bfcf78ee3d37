#include "Network/DPlay.h"

namespace {

DPlayState g_state;

}  // namespace

DPlayState& DPlay_State() { return g_state; }

const char* DPlay_PlayerName(int32_t id) {
  for (const DPlayPlayer& p : g_state.players)
    if (p.id == id) return p.name.c_str();
  return nullptr;
}

void DPlay_Reset() {
  Value_Free(&g_state.message_value);
  g_state = DPlayState{};
}
