// The instance, room and collision commands: what the instance, room and
// collision built-ins and the matching actions do to the world. The built-ins
// convert their arguments and call these.
//
// Targets (obj): -3 every instance of the current room's active list; 100000 and
// up an instance id; anything else an object index, whose instance list holds
// its descendants' instances too. Queries pass over instances that are marked
// for deletion or deactivated, and find nothing for an unknown target.
#pragma once

#include <cstdint>

struct Instance;

// ---- Instance life ----------------------------------------------------------------

// A new instance at (x, y) in the current room with the next id; its create event
// has run when this returns. Null (after a non-aborting error) for an object
// that does not exist, or without a current room.
Instance* Command_CreateInstance(int32_t object_index, float x, float y);
// Runs the destroy event once and marks the instance for deletion.
void Command_DestroyInstance(Instance* inst);
// Changes the instance's object, with the destroy and create events when asked.
void Command_ChangeInstance(Instance* inst, int32_t object_index, bool perform_events);
void Command_SetSprite(Instance* inst, int32_t sprite);

// ---- Room flow ------------------------------------------------------------------

// Pending room change `room` and transition kind 0; a room that does not exist
// is an aborting error and leaves -400 pending.
void Command_GotoRoom(int32_t room);
void Command_GotoPreviousRoom();
void Command_GotoNextRoom();
void Command_RestartRoom();
void Command_EndGame();
void Command_RestartGame();
// Saves the back buffer as a PNG file at the save-area path the platform gives
// the name (nothing when it refuses it, nothing reported when the grab fails).
void Command_SaveScreen(const char* file_name);

// ---- Place and collision queries --------------------------------------------------

bool Command_PlaceFree(Instance* inst, float x, float y);
bool Command_PlaceEmpty(Instance* inst, float x, float y);
Instance* Command_InstancePlace(Instance* inst, float x, float y, int32_t obj);
bool Command_PlaceMeeting(Instance* inst, int32_t obj, float x, float y);
Instance* Command_InstancePosition(float x, float y, int32_t obj);
bool Command_PositionMeeting(float x, float y, int32_t obj);
Instance* Command_CollisionPoint(Instance* inst, float x, float y, int32_t obj, bool precise, bool notme);
Instance* Command_CollisionRectangle(Instance* inst, float x1, float y1, float x2, float y2, int32_t obj,
                                     bool precise, bool notme);
Instance* Command_CollisionEllipse(Instance* inst, float x1, float y1, float x2, float y2, int32_t obj,
                                   bool precise, bool notme);
Instance* Command_CollisionLine(Instance* inst, float x1, float y1, float x2, float y2, int32_t obj,
                                bool precise, bool notme);
int32_t Command_InstanceNumber(int32_t obj);
Instance* Command_InstanceNearest(float x, float y, int32_t obj);
Instance* Command_InstanceFurthest(float x, float y, int32_t obj);
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t object_index, bool perform_events);

// ---- Others --------------------------------------------------------------------

// The text followed by the number in decimal, in one static buffer that each
// call overwrites.
const char* Command_TextWithNumber(const char* text, int32_t number);
void Command_Free();
