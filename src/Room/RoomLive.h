// The live rooms: the copies of the rooms being run, the current room,
// entering and leaving rooms with their persistent instances (the create,
// creation code, game start, room creation code, room start, room end and game
// end steps in their fixed order), and the changes a phase queued.
#pragma once

#include <cstdint>
#include <vector>

#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"

// ---- The live rooms -------------------------------------------------------------

// The room being run and its number (null and -1 when none).
CRoom* Room_Current();
int32_t Room_CurrentIndex();
// The live copy in slot n (null when none).
CRoom* Room_Live(int32_t n);
int32_t Room_LiveCount();
// StartGame: the live table sized to the room count, every slot empty; the
// carry list emptied (its carried instances deleted).
void Room_ResetLive();
// Run_EndGame: every live copy deleted; no current room afterwards.
void Room_DeleteLiveRooms();
// A saved game's live table replaces the one here (rooms owned by the table).
void Room_SetLive(std::vector<CRoom*> rooms, int32_t current);

// Entering and leaving rooms. What they need of input, effects, drawing, the
// window and physics comes through the services; until those modules install
// theirs, nothing is drawn and no physics world is made.
void Run_StartRoom(int32_t n, bool game_start);
void Run_EndRoom(bool game_end);
// Applies the object, depth and activation changes queued during a phase to
// the current room's lists (the frame does after each phase; leaving a room
// does before it goes).
void Room_ApplyInstanceChanges();
// The persistent instances between leaving one room and entering the next.
const std::vector<Instance*>& Room_CarryList();
// Deletes every carried instance and frees the list (shut-down, restart).
void Run_FreeCarryList();
