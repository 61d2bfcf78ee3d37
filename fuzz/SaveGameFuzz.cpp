// libFuzzer target for saved games: arbitrary bytes loaded over a small running
// world (two rooms, one live with two instances, a global, a virtual key). A
// refused load must leave the world exactly as it was (the world saved before
// and after is the same byte for byte); a load that is taken must save a
// stream that loads again and saves to the same length (a variable named twice
// swaps places at each writing, so the bytes may differ).
#include <cstdint>
#include <vector>

#include "FuzzBuffer.h"
#include "FuzzReset.h"
#include "IO/VirtualKeys.h"
#include "Object/Object.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Room/SaveGame.h"
#include "Run/Instance.h"
#include "Variable/Variable.h"

namespace {

const char* const kNames[] = {"a", "b", "score_total", "tag"};

std::vector<uint8_t> Saved() {
  Buffer_Standard out(0, eBuffer_Grow, 1);
  Game_SaveToBuffer(&out);
  return Fuzz_Written(out);
}

void MakeWorld() {
  Object_InitTable();
  for (int i = 0; i < 3; ++i) Object_Add();
  Object_Data(2)->parent = Object_Data(1);
  Variable_Global_Init();
  VirtualKeys_Create();
  VirtualKey_Add(1, 2, 3, 4, 65);
  GameValue seven = Value_Real(7.5);
  Variable_Global_Write(Code_Variable_Lookup("a"), 0, &seven);
  Instance_SetLastId(100000);
  // The game's own rooms: a load names only rooms the game has.
  Room_Add();
  Room_Add();
  auto* room = new CRoom();
  std::vector<CRoom*> rooms = {nullptr, room};
  Room_SetLive(rooms, 1);
  room->CreateInstance(10.0f, 20.0f, 1);
  room->CreateInstance(30.0f, 40.0f, 2)->depth = -3.0f;
  RoomTile tile;
  tile.x = 5.0f;
  room->AddTile(tile);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  for (const char* name : kNames) Code_Variable_Add(name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz_StartInput();
  MakeWorld();
  {
    const std::vector<uint8_t> before = Saved();
    FuzzInput in(data, size);
    if (!Game_LoadFromBuffer(in.buffer)) {
      if (Saved() != before) Fuzz_Fail("a refused load changed the world");
    } else {
      const std::vector<uint8_t> written = Saved();
      FuzzInput back(written.data(), written.size());
      if (!Game_LoadFromBuffer(back.buffer)) Fuzz_Fail("a saved game does not load again");
      if (Saved().size() != written.size()) Fuzz_Fail("a loaded game saves to another length");
    }
  }
  Fuzz_EndInput();
  return 0;
}
