// The room table (the templates read from the ROOM chunk), their names and the
// room order, with the loader's reader and preparation step.
#pragma once

#include <cstdint>
#include <vector>

#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Core/Container.h"

// ---- The room table and the room order ----------------------------------------

// Installs the ROOM reader, the table's clearing and the creation code step
// with the container loader.
void Room_InstallLoader();
// The ROOM chunk: a pointer list of records (0 leaves the slot empty). Also
// takes the room order and the last instance and tile ids from the general
// chunk. False with the loader's error set when anything lies outside.
bool Room_Load(const ContainerView& view, const ChunkView& chunk, int32_t version);
void Room_LoadOrder(const std::vector<int32_t>& order);
void Room_SetLastInstanceId(int32_t n);
void Room_SetLastTileId(int32_t n);
int32_t Room_LastTileId();
int32_t Room_TakeTileId();
// Empties the room table, the names and the order (before the chunks are read).
void Room_ResetTables();
// Compiles the creation codes of a game compiled from text.
bool Room_Prepare();
// Clears the current room, deletes the templates, frees the order.
void Room_FreeAll();

int32_t Room_Count();
bool Room_Exists(int32_t n);
CRoom* Room_Data(int32_t n);
const char* Room_GetName(int32_t n);  // "<undefined>" when the room does not exist
int32_t Room_Find(const char* name);
int32_t Room_First();                 // -1 with an empty order
int32_t Room_Last();
int32_t Room_Previous(int32_t r);
int32_t Room_Next(int32_t r);
const std::vector<int32_t>& Room_Order();
int32_t Room_Add();
int32_t Room_Duplicate(int32_t n);
bool Room_Assign(int32_t n, int32_t m);

