// The room table (templates), the names and the room order; loading the ROOM
// chunk and preparing its creation codes.
#include <string>

#include "Base/ProcessReset.h"
#include "Core/Code.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomModuleState.h"
#include "Room/RoomTable.h"
#include "Room/RoomWorld.h"
#include "Room/RoomInternal.h"
#include "Run/LoadGame.h"
#include "Sound/Audio_Main.h"

namespace {

RoomTableState& RoomTables() { return Room_State().table; }

void DeleteTemplates() {
  for (CRoom* room : RoomTables().rooms) delete room;
  RoomTables().rooms.clear();
  RoomTables().names.clear();
}

// A game counts as text only when it has neither byte code nor compiled native code. Room_Load
// then has code words read as text offsets instead of code indices.
bool TextGame() { return !(Code_ContainerHasByteCode() || NativeCode_IsCompiled()); }

bool RoomReader(const ChunkContext& ctx) { return Room_Load(ctx.container, ctx.chunk, ctx.version); }

bool InRange(int32_t n) { return n >= 0 && n < static_cast<int32_t>(RoomTables().rooms.size()); }

// A new room appended under "__newroom<n>".
int32_t AppendRoom(CRoom* room) {
  // Names and rooms have the same length, so the number of names is the new slot in both: with 5
  // rooms the new one is __newroom5 in slot 5.
  const int32_t n = static_cast<int32_t>(RoomTables().names.size());
  const std::string name = "__newroom" + std::to_string(n);
  room->SetName(name.c_str());
  RoomTables().names.push_back(name);
  RoomTables().rooms.resize(RoomTables().names.size(), nullptr);
  RoomTables().rooms[static_cast<size_t>(n)] = room;
  return n;
}

bool CompileFailed() {
  Error_Show((std::string("COMPILATION ERROR in room script\n") + Code_LastErrorText()).c_str(), false);
  return false;
}

}  // namespace

// ---- Loading ----------------------------------------------------------------------

void Room_InstallLoader() {
  Chunk_RegisterReader("ROOM", RoomReader);
  LoadGame_SetClearHook(ResourceTable::Rooms, Room_ResetTables);
  PrepareGame_SetStep(PrepareStep::Rooms, Room_Prepare);
  Room_InstallWorld();
  Room_InstallDrawing();
  // The room is looked up at each call, so the speed follows room changes; with no current room it
  // is 30.
  Audio_SetRoomSpeedSource([] {
    const CRoom* room = Room_Current();
    return room ? room->speed : 30;
  });
}

bool Room_Load(const ContainerView& view, const ChunkView& chunk, int32_t version) {
  Room_ResetTables();
  std::vector<uint32_t> offsets;
  if (!view.Contains(chunk.offset, chunk.size) || !Container_ReadChunkList(view, chunk, &offsets)) {
    LoadGame_SetError("ROOM: the room list does not fit the chunk");
    return false;
  }
  const bool text = TextGame();
  RoomTables().rooms.assign(offsets.size(), nullptr);
  RoomTables().names.assign(offsets.size(), std::string());
  for (size_t i = 0; i < offsets.size(); ++i) {
    // The slot stays null with an empty name, so later rooms keep the numbers their list positions
    // give them.
    if (offsets[i] == 0) continue;
    // Shared, because live copies use the template's record and may outlast the template; it goes
    // with its last holder.
    auto rec = std::make_shared<RoomRecord>();
    std::string error;
    if (!RoomRecord_Read(view, offsets[i], version, text, rec.get(), &error)) {
      // Rooms read before this one go too, so a failed load leaves no half-filled table.
      Room_ResetTables();
      LoadGame_SetError("ROOM: room " + std::to_string(i) + ": " + error);
      return false;
    }
    auto* room = new CRoom();
    room->Load(rec);
    RoomTables().names[i] = rec->name;
    RoomTables().rooms[i] = room;
  }
  const GeneralRecord& general = LoadGame_Data().general;
  // Without a general chunk the order stays empty, so Room_First and Room_Last give -1, and the
  // two id counters keep their earlier values.
  if (general.present) {
    Room_LoadOrder(general.room_order);
    Room_SetLastInstanceId(general.last_instance_id);
    Room_SetLastTileId(general.last_tile_id);
  }
  return true;
}

void Room_LoadOrder(const std::vector<int32_t>& order) { RoomTables().order = order; }
void Room_SetLastInstanceId(int32_t n) { Instance_SetLastId(n); }
void Room_SetLastTileId(int32_t n) { RoomTables().last_tile_id = n; }
int32_t Room_LastTileId() { return RoomTables().last_tile_id; }

int32_t Room_TakeTileId() {
  // The counter stops at INT32_MAX, as one more would overflow; below that, a last id of 100 gives
  // 101.
  if (RoomTables().last_tile_id < INT32_MAX) RoomTables().last_tile_id += 1;
  return RoomTables().last_tile_id;
}

void Room_ResetTables() {
  DeleteTemplates();
  RoomTables().order.clear();
}

bool Room_Prepare() {
  if (Code_ContainerHasByteCode() || NativeCode_IsCompiled()) return true;
  for (CRoom* room : RoomTables().rooms) {
    if (!room) continue;
    // Codes already compiled are passed over, so a second call does not compile them again.
    if (!room->code_text.empty() && room->creation_code && !room->creation_code->compiled) {
      if (!room->creation_code->Compile(("Room." + room->name).c_str())) return CompileFailed();
    }
    if (!room->record) continue;
    int32_t k = 0;
    for (RoomInstanceEntry& e : room->record->instances) {
      if (e.code && !e.code->compiled) {
        const std::string name = "Instance." + room->name + "." + std::to_string(k);
        if (!e.code->Compile(name.c_str())) return CompileFailed();
      }
      // Entries without a code are counted too, so the number in the name is the entry's position:
      // the third entry of room A is Instance.A.2.
      ++k;
    }
  }
  return true;
}

// The live rooms are cleared before the templates go. The last tile id is not touched here, as it
// has its own reset below.
void Room_FreeAll() {
  RoomLive_Clear();
  DeleteTemplates();
  RoomTables().order.clear();
  RoomTables().order.shrink_to_fit();
}

namespace {
// The next Room_TakeTileId then gives 1.
void ResetLastTileId() { Room_SetLastTileId(0); }
}  // namespace

TDL_PROCESS_RESET(World, 20, ResetLastTileId);

// ---- Lookups ------------------------------------------------------------------------

int32_t Room_Count() { return static_cast<int32_t>(RoomTables().rooms.size()); }

bool Room_Exists(int32_t n) { return InRange(n) && RoomTables().rooms[static_cast<size_t>(n)] != nullptr; }

CRoom* Room_Data(int32_t n) { return InRange(n) ? RoomTables().rooms[static_cast<size_t>(n)] : nullptr; }

const char* Room_GetName(int32_t n) {
  if (!Room_Exists(n) || static_cast<size_t>(n) >= RoomTables().names.size()) return "<undefined>";
  // The pointer leads into the names table, and adding a room or reloading may end its life; keep
  // a copy for longer use.
  return RoomTables().names[static_cast<size_t>(n)].c_str();
}

int32_t Room_Find(const char* name) {
  if (!name) return -1;
  // The comparison is exact, and of rooms with the same name the lowest number wins.
  for (size_t i = 0; i < RoomTables().names.size(); ++i)
    if (RoomTables().names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

const std::vector<int32_t>& Room_Order() { return RoomTables().order; }

int32_t Room_First() { return RoomTables().order.empty() ? -1 : RoomTables().order.front(); }
int32_t Room_Last() { return RoomTables().order.empty() ? -1 : RoomTables().order.back(); }

// Starts at 1, as the first room has none before it. In the order {4, 2, 7} room 7 gives 2, while
// room 4 and a room not listed give -1.
int32_t Room_Previous(int32_t r) {
  for (size_t i = 1; i < RoomTables().order.size(); ++i)
    if (RoomTables().order[i] == r) return RoomTables().order[i - 1];
  return -1;
}

// Searches from the back, so of several listings the last one with a follower counts, where
// Room_Previous takes the first one with a room before it. In {4, 2, 7} room 4 gives 2 and room 7
// gives -1. With fewer than two rooms the loop ends at once.
int32_t Room_Next(int32_t r) {
  for (size_t i = RoomTables().order.size(); i-- > 1;)
    if (RoomTables().order[i - 1] == r) return RoomTables().order[i];
  return -1;
}

// ---- Adding rooms -----------------------------------------------------------------------

int32_t Room_Add() {
  auto* room = new CRoom();
  room->NewRoom();
  return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t n) {
  if (!Room_Exists(n)) return -1;
  auto* room = new CRoom();
  room->CopyFrom(RoomTables().rooms[static_cast<size_t>(n)], false);
  return AppendRoom(room);
}

// Replaces template n with a copy of m under n's own name, so the names table needs no change. The
// copy is finished before the old template is deleted, so n and m may be equal. Pointers got
// earlier from Room_Data(n) are dead afterwards.
bool Room_Assign(int32_t n, int32_t m) {
  if (!Room_Exists(n) || !Room_Exists(m)) return false;
  auto* room = new CRoom();
  room->CopyFrom(RoomTables().rooms[static_cast<size_t>(m)], true);
  // A template holds no instances: its record gives them each time it is
  // entered (instances made here would sit in the object lists and the id table
  // outside any room, and be made a second time on entry).
  room->ClearInstanceLists();
  room->creation_ids.clear();
  // Must come before the delete below, as the name is read from the old template.
  room->SetName(RoomTables().rooms[static_cast<size_t>(n)]->name.c_str());
  // The old template can go: live copies share its record, which owns the codes.
  delete RoomTables().rooms[static_cast<size_t>(n)];
  RoomTables().rooms[static_cast<size_t>(n)] = room;
  return true;
}

// Rooms own their instances: they go first of the tables.
TDL_PROCESS_RESET(Tables, 10, Room_FreeAll);
