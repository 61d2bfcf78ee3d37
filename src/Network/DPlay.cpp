#include "Network/DPlay.h"

namespace {

DPlayState g_dplay;

}  // namespace

DPlayState& DPlay_State() { return g_dplay; }

const char* DPlay_PlayerName(int32_t id) {
  for (const DPlayPlayer& p : g_dplay.players)
    if (p.id == id) return p.name.c_str();
  return nullptr;
}

void DPlay_Reset() {
  Value_Free(&g_dplay.message_value);
  g_dplay = DPlayState{};
}
