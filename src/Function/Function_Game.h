// The game family of built-ins: instances, activation, motion and collisions,
// paths and motion planning, rooms and game state, transitions and sleep; and
// the event and external-call rows of the miscellaneous family.
//
// Each built-in converts its arguments with the forms of BuiltinArgs.h and
// leaves the work to the world's commands (Room/Command.h, Motion/).
#pragma once

#include <cstdint>

#include "Function/BuiltinArgs.h"

struct Instance;

// Registers the 83 entries of the game family in their order.
void InitGameFunctions();
// The event rows, then (outside Steam mode) the external-call rows of the
// miscellaneous family; the family's other rows follow them.
void InitMiscGameFunctions();

// ---- Direct-call forms of compiled game code -----------------------------------
// The new id, or -1 when no instance was made.
int32_t F_InstanceCreate(float x, float y, int32_t object);
bool F_InstanceExists(Instance* self, Instance* other, int32_t target);
int32_t F_InstanceNumberSelf(Instance* self, Instance* other, int32_t target);
void F_InstanceDestroy(Instance* self);
void F_GameEnd();

// move_wrap on self: each axis asked for wraps across the room's edge beyond the margin.
void Command_MoveWrap(Instance* self, bool horizontal, bool vertical, double margin);
// event_inherited: the same event of the parent of the object whose handler
// now runs; inside the parent's handler the current object is the parent, so
// a further call goes on to the grandparent.
void Event_Inherited(Instance* self, Instance* other);

// ---- Activation (Function_GameActivation.cpp) ------------------------------------
// True when a live instance of the activation work list has exactly this object index.
bool ActivationList_HasObject(int32_t object_index);
struct ActivationRegion {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool inside = false;
};
const ActivationRegion& Activation_Region();
// Back to the start: the region cleared, the collection list emptied.
void Activation_Reset();

// ---- The rows of each group (one per source file) --------------------------------
size_t GameInstanceRows(const BuiltinEntry** rows);
size_t GameActivationRows(const BuiltinEntry** rows);
size_t GameMotionRows(const BuiltinEntry** rows);
size_t GameCollisionRows(const BuiltinEntry** rows);
size_t GamePathRows(const BuiltinEntry** rows);
size_t GameRoomRows(const BuiltinEntry** rows);
size_t MiscEventRows(const BuiltinEntry** rows);
size_t MiscExternalRows(const BuiltinEntry** rows);
