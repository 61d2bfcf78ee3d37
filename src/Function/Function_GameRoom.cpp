// Room and game-state built-ins: room changes are requests that the frame loop
// carries out after the frame; transitions; sleep.
#include <cmath>

#include "Base/Timing.h"
#include "Function/Function_Game.h"
#include "Room/Command.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Room/SaveGame.h"
#include "Room/Transition.h"

namespace {

// Script calls arrive at the routines below, which convert their arguments with the Builtin_Arg
// helpers and pass them on to the command, save, transition or timing code. Queries write an
// answer into result, while the room changes write none, since the change happens later. The table
// kRoomRows ties script names to routines, and GameRoomRows hands out that table with its length.
// Nothing is stored here between calls.
BUILTIN_ROUTINE(F_RoomGoto) { Command_GotoRoom(Builtin_ArgRounded(argc, args, 0)); }
BUILTIN_ROUTINE(F_RoomGotoPrevious) { Command_GotoPreviousRoom(); }
BUILTIN_ROUTINE(F_RoomGotoNext) { Command_GotoNextRoom(); }
BUILTIN_ROUTINE(F_RoomRestart) { Command_RestartRoom(); }

// A room outside the order (made at run time) has no neighbour: -1.
BUILTIN_ROUTINE(F_RoomPrevious) {
  const int32_t room = Builtin_ArgRounded(argc, args, 0);
  int32_t answer = -1;
  // The first room is caught here and keeps the -1. A room that exists but lies outside the order
  // passes this test, so its -1 has to come from Room_Previous itself.
  if (Room_Exists(room) && room != Room_First()) answer = Room_Previous(room);
  Builtin_SetReal(result, answer);
}

BUILTIN_ROUTINE(F_RoomNext) {
  const int32_t room = Builtin_ArgRounded(argc, args, 0);
  int32_t answer = -1;
  // The mirror of room_previous: a missing room and the last room keep -1 without Room_Next being
  // asked.
  if (Room_Exists(room) && room != Room_Last()) answer = Room_Next(room);
  Builtin_SetReal(result, answer);
}

BUILTIN_ROUTINE(F_GameEndRoutine) { F_GameEnd(); }
BUILTIN_ROUTINE(F_GameRestart) { Command_RestartGame(); }

// The game-state requests: result -1 whatever happens; they act only on exactly
// one argument of the expected kind.
BUILTIN_ROUTINE(F_GameSave) {
  // Set before the check, so a rejected call also leaves -1 rather than an unset result.
  Builtin_SetReal(result, -1.0);
  if (argc == 1 && Builtin_ArgIsString(argc, args, 0)) Game_SaveFile(Builtin_ArgTextOrEmpty(argc, args, 0));
}

BUILTIN_ROUTINE(F_GameLoad) {
  Builtin_SetReal(result, -1.0);
  if (argc == 1 && Builtin_ArgIsString(argc, args, 0)) Game_LoadFile(Builtin_ArgTextOrEmpty(argc, args, 0));
}

BUILTIN_ROUTINE(F_GameSaveBuffer) {
  Builtin_SetReal(result, -1.0);
  // The handle must be a real here; a string is ignored and no error is reported.
  if (argc == 1 && args[0].Kind() == VALUE_REAL) Game_SaveBuffer(Builtin_ArgRounded(argc, args, 0));
}

BUILTIN_ROUTINE(F_GameLoadBuffer) {
  Builtin_SetReal(result, -1.0);
  if (argc == 1 && args[0].Kind() == VALUE_REAL) Game_LoadBuffer(Builtin_ArgRounded(argc, args, 0));
}

BUILTIN_ROUTINE(F_TransitionDefine) {
  Builtin_SetBool(result, Transition_DefineByName(Builtin_ArgRounded(argc, args, 0),
                                                  Builtin_ArgTextOrEmpty(argc, args, 1)));
}

BUILTIN_ROUTINE(F_TransitionExists) {
  Builtin_SetBool(result, TransFunctionExists(Builtin_ArgRounded(argc, args, 0)));
}

BUILTIN_ROUTINE(F_Sleep) {
  // The script gives milliseconds and the timer takes microseconds: 16.5 becomes 16500.
  const double micro = Builtin_ArgReal(argc, args, 0) * 1000.0;
  // Timing_Wait caps the wait; the conversion only has to stay defined.
  const int64_t duration = Real_ToInt64(Real_RoundEven(micro));
  // Zero or a negative time returns at once.
  if (duration > 0) Timing_Wait(duration);
}

// The four save and load rows carry -1 as their count because those routines test argc themselves;
// the other rows state the number of arguments read.
const BuiltinEntry kRoomRows[] = {
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_restart", F_RoomRestart, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"game_end", F_GameEndRoutine, 0},
    {"game_restart", F_GameRestart, 0},
    {"game_save", F_GameSave, -1},
    {"game_load", F_GameLoad, -1},
    {"game_save_buffer", F_GameSaveBuffer, -1},
    {"game_load_buffer", F_GameLoadBuffer, -1},
    {"transition_define", F_TransitionDefine, 2},
    {"transition_exists", F_TransitionExists, 1},
    {"sleep", F_Sleep, 1},
};

}  // namespace

// Kept outside the unnamed namespace so that other sources can end the game by the same path as
// the script routine.
void F_GameEnd() { Command_EndGame(); }

size_t GameRoomRows(const BuiltinEntry** rows) {
  *rows = kRoomRows;
  // The length follows the array, so a new row needs no second edit.
  return sizeof kRoomRows / sizeof kRoomRows[0];
}
