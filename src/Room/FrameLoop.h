// The frame loop: starting and ending the game, one tick per frame paced to the
// room speed, the fixed order of the event phases inside a frame, and the
// pending room change (Run_Flags().new_room) that every phase respects.
//
// The run state, paused flag, pending room change and the run values that back
// built-in variables (score, lives, health, captions, the frame rate ...) live
// in Run/RunValues.h. Entering and leaving rooms, and applying the instance
// changes a phase queued, is the room module's (Room/RoomLive.h).
//
// Drawing, sound, input, the debugger link, physics, particles, extensions and
// the game load are reached through their services (Services/); until their
// modules install them nothing is drawn and those steps do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The wait of one tick: room speed (0 or less counts as 1) and the time elapsed
// since the deadline give 1,000,000 / speed - elapsed, at least 0, truncated,
// at most 1,000,000.
int64_t Run_ComputeWait(int32_t room_speed, int64_t elapsed);

// The action libraries' initialisation code texts, one per library (empty for
// this game). LibraryCode_Free forgets them.
void LibraryCode_SetTexts(std::vector<std::string> texts);
bool LibraryCode_Init();
void LibraryCode_Free();

// ---- The loop -------------------------------------------------------------------

// The run values' defaults; run state off, not paused, no change pending.
void Run_Init();
// Turns the run state on, starting the game when it was off, and resets the
// timers. False when the game could not start (the run state is then off).
bool Run_Start();
// Starts the game: event lists, run values, library code, extensions, the cursor,
// the live rooms, the first room. False when the extensions fail to start or the
// room order is empty (no room is entered).
bool StartGame();
// One tick: the wait, sound, the frame, the pending room change, the debugger
// poll. Returns the current room's speed (60 without a room or when the game ends).
int32_t Run_Tick();
// One frame: input, animation, the event phases, drawing and scrolling.
void Run_Frame();
// Ends the game once: room end and game end events, the live rooms deleted,
// the extensions finalised. A second call before the next StartGame does nothing.
void Run_EndGame();
// Whether a game is running (started and not ended).
bool Run_GameRunning();
void Run_Quit();
void Run_Pause();
// Runs one frame while paused (the debug window's single step).
void Run_StepFrame();
void Run_StepOnce();
void Run_ResetTimers();
// Friction, gravity, paths and speeds; true when a physics world stepped instead.
bool Run_Motion(bool some_path);
// Clears the pending change and the input, and loads the last requested game.
void Run_LoadRequestedGame();
// Acts on the pending room change as a tick does; false when the run state ended.
bool Run_HandleRoomChange();
// A change to room r as the room commands ask for it: pending change r and
// transition kind 0; a room that does not exist is the aborting error
// "Unexisting room number: <r>" and leaves -400 pending.
void Run_GotoRoom(int32_t room);

// The exit code of a start that failed after the load (0 when none failed).
int32_t Run_StartFailureCode();
