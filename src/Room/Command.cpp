// The instance, room and collision commands.
#include "Room/Command.h"

#include <cstdio>

#include "Core/ScriptError.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomModuleState.h"
#include "Room/RoomTable.h"
#include "Room/Transition.h"
#include "Run/Instance.h"
#include "Run/InstanceObjects.h"
#include "Services/Graphics.h"
#include "Services/Platform.h"
#include "Run/RunValues.h"

namespace {

// A target number takes one of three forms: -3 walks the room's whole instance list, 100000 and up
// is the id of one instance, and anything else is looked up as an object index.
constexpr int32_t kTargetAll = -3;
constexpr int32_t kFirstInstanceId = 100000;


void Report(const char* text, int32_t number) { Error_ReportRuntime(Command_TextWithNumber(text, number), false); }

// Does not unwind: the caller carries on after it, so it must return or do nothing more to
// new_room. The abort value replaces any room number already stored there.
void Abort(const char* text) {
  Error_ReportRuntime(text, true);
  Run_Flags().new_room = ROOM_CHANGE_ABORT;
}

// Visits the targets named by obj, live ones only, next taken first, until the
// visitor returns true (found). Returns the instance it stopped at.
template <typename Visit>
Instance* FindTarget(int32_t obj, Visit visit) {
  if (obj == kTargetAll) {
    // The next link is read before the visit because a visitor may run events or change the
    // instance's object, and the walk must not depend on links read after that.
    for (Instance* inst = Instance_RoomList().head; inst;) {
      Instance* next = inst->next;
      if (inst->IsLive() && visit(inst)) return inst;
      inst = next;
    }
    return nullptr;
  }
  // An id names at most one instance, so the visitor runs once or not at all. An unknown id gives
  // null, as does an instance that is not live.
  if (obj >= kFirstInstanceId) {
    Instance* inst = Instance_Find(obj);
    return inst && inst->IsLive() && visit(inst) ? inst : nullptr;
  }
  GameObject* object = Object_Data(obj);
  if (!object) return nullptr;
  for (ObjectInstanceNode* n = object->all_instances.head; n;) {
    ObjectInstanceNode* next = n->next;
    Instance* inst = n->value;
    if (inst && inst->IsLive() && visit(inst)) return inst;
    n = next;
  }
  return nullptr;
}

// Puts the instance at (x, y) for the test and back afterwards.
template <typename Test>
auto AtPlace(Instance* inst, float x, float y, Test test) {
  // The test's result is held until the old position is back. A return inside the test leaves only
  // the lambda, so the restoring call still runs.
  const float ox = inst->x, oy = inst->y;
  inst->SetPosition(x, y);
  auto result = test();
  inst->SetPosition(ox, oy);
  return result;
}

// True means nothing was hit. A null instance gives false, so it reads as blocked. With
// solid_only, the solid flag is checked before the costlier collision test.
bool PlaceTest(Instance* inst, float x, float y, bool solid_only) {
  if (!inst) return false;
  return AtPlace(inst, x, y, [&] {
    return FindTarget(kTargetAll, [&](Instance* other) {
             return (!solid_only || other->solid) && inst->CollideInstance(other, true);
           }) == nullptr;
  });
}

// The first target, other than the caller under notme, that the test finds.
template <typename Test>
Instance* Collision(Instance* inst, int32_t obj, bool notme, Test test) {
  // Under notme a caller naming its own id can match nothing, so no walk is needed. With a null
  // inst nothing is excluded.
  if (notme && inst && obj == inst->id) return nullptr;
  return FindTarget(obj, [&](Instance* other) { return !(notme && other == inst) && test(other); });
}

void DestroyOnce(Instance* inst) {
  if (inst->destroy_done) return;
  // Set before the event, so a destroy event that destroys its own instance again returns at once
  // instead of recursing. The instance is marked only after its event has returned.
  inst->destroy_done = 1;
  Event_PerformOnInstance(inst, inst, EV_DESTROY, 0);
  inst->marked = 1;
}

// The squared distance orders instances just as the true one would, without a square root: an
// offset of (3, 4) gives 25.
double Distance2(const Instance* inst, float x, float y) {
  const double dx = static_cast<double>(inst->x) - x, dy = static_cast<double>(inst->y) - y;
  return dx * dx + dy * dy;
}

Instance* Extreme(float x, float y, int32_t obj, bool nearest) {
  if (obj >= kFirstInstanceId) return nullptr;
  // The limits are squared distances. Nearest finds only instances closer than 10000 units, since
  // 10000 squared is 1e8; furthest starts below zero so that an instance exactly at the point
  // still counts.
  double best = nearest ? 1e8 : -1.0;
  Instance* found = nullptr;
  FindTarget(obj, [&](Instance* inst) {
    double d = Distance2(inst, x, y);
    // An object's instances compare their distances in single precision.
    if (obj != kTargetAll) d = static_cast<float>(d);
    // The strict comparison keeps the first visited on a tie. Rounding to float makes more ties:
    // from the origin, (4096, 0) gives 16777216 and (4096, 1) gives 16777217, which rounds to the
    // same value.
    if (nearest ? d < best : d > best) {
      best = d;
      found = inst;
    }
    return false;
  });
  return found;
}

}  // namespace


// The text lives in one shared buffer, so the next call overwrites it; use or copy it before then.
// Text too long for the buffer is cut, and a null text leaves just the number.
const char* Command_TextWithNumber(const char* text, int32_t number) {
  char* message = Room_State().command.message;
  std::snprintf(message, sizeof Room_State().command.message, "%s%d", text ? text : "", number);
  return message;
}

void Command_Free() {}

// ---- Instance life --------------------------------------------------------------------

Instance* Command_CreateInstance(int32_t object_index, float x, float y) {
  if (!Object_Exists(object_index)) {
    Report("Creating instance for non-existing object: ", object_index);
    return nullptr;
  }
  CRoom* room = Room_Current();
  if (!room) return nullptr;
  Instance* inst = room->CreateInstance(x, y, object_index);
  // The create event finishes before the caller gets the instance, and created is still unset
  // while it runs.
  Event_PerformOnInstance(inst, inst, EV_CREATE, 0);
  inst->created = 1;
  return inst;
}

void Command_DestroyInstance(Instance* inst) {
  if (inst) DestroyOnce(inst);
}

void Command_ChangeInstance(Instance* inst, int32_t object_index, bool perform_events) {
  if (!Object_Exists(object_index)) {
    Report("Asking to change into non-existing object: ", object_index);
    return;
  }
  if (!inst || inst->object_index == object_index) return;
  // The destroy event runs as the old object and the create event as the new one, so the change
  // must stay between them. destroy_done is not set here: a later destroy still runs the new
  // object's destroy event.
  if (perform_events && !inst->destroy_done) Event_PerformOnInstance(inst, inst, EV_DESTROY, 0);
  inst->ChangeObject(object_index);
  if (perform_events) Event_PerformOnInstance(inst, inst, EV_CREATE, 0);
}

void Command_SetSprite(Instance* inst, int32_t sprite) {
  SpriteMaskInfo info;
  if (!Services_Sprites().Info(sprite, &info)) {
    Report("Setting instance to non-existing sprite: ", sprite);
    return;
  }
  if (inst) inst->SetSpriteIndex(sprite);
}

// ---- Room flow ----------------------------------------------------------------------

void Command_GotoRoom(int32_t room) {
  // Only records the request. The existence check comes last so that Abort's value overwrites the
  // bad room number.
  Run_Flags().new_room = room;
  Transition_Kind() = 0;
  if (!Room_Exists(room)) Abort(Command_TextWithNumber("Unexisting room number: ", room));
}

void Command_GotoPreviousRoom() {
  if (Room_CurrentIndex() == Room_First()) {
    Abort("Moving to previous room before the first room.");
    return;
  }
  Command_GotoRoom(Room_Previous(Room_CurrentIndex()));
}

void Command_GotoNextRoom() {
  if (Room_CurrentIndex() == Room_Last()) {
    Abort("Moving to next room after the last room.");
    return;
  }
  Command_GotoRoom(Room_Next(Room_CurrentIndex()));
}

void Command_RestartRoom() { Command_GotoRoom(Room_CurrentIndex()); }
// Shares new_room with the room requests, so the latest write wins. Unlike Command_GotoRoom, it
// leaves the transition kind alone.
void Command_EndGame() { Run_Flags().new_room = ROOM_CHANGE_END_GAME; }
void Command_RestartGame() { Run_Flags().new_room = ROOM_CHANGE_RESTART; }

void Command_SaveScreen(const char* file_name) {
  if (!file_name || !file_name[0]) {
    Error_ReportRuntime("Trying to save screen to empty image file name.", false);
    return;
  }
  // Written only inside the save area, as every other write of a script.
  char path[4096];
  // Emptied first, so a path left unwritten is caught by the check below. A refused name ends the
  // command silently.
  path[0] = 0;
  if (!Services_Platform().SavePath(file_name, path, sizeof path) || !path[0]) return;
  Services_Graphics().SaveScreen(path);
}

// ---- Place and collision queries ----------------------------------------------------------

bool Command_PlaceFree(Instance* inst, float x, float y) { return PlaceTest(inst, x, y, true); }
bool Command_PlaceEmpty(Instance* inst, float x, float y) { return PlaceTest(inst, x, y, false); }

Instance* Command_InstancePlace(Instance* inst, float x, float y, int32_t obj) {
  if (!inst) return nullptr;
  return AtPlace(inst, x, y, [&] {
    return FindTarget(obj, [&](Instance* other) { return inst->CollideInstance(other, true); });
  });
}

// Takes obj before the coordinates, while Command_InstancePlace takes it after them.
bool Command_PlaceMeeting(Instance* inst, int32_t obj, float x, float y) {
  return Command_InstancePlace(inst, x, y, obj) != nullptr;
}

// No calling instance is involved, so whichever instance covers the point may be returned,
// including the one whose script asks.
Instance* Command_InstancePosition(float x, float y, int32_t obj) {
  return FindTarget(obj, [&](Instance* inst) { return inst->ContainsPoint(x, y, true); });
}

bool Command_PositionMeeting(float x, float y, int32_t obj) { return Command_InstancePosition(x, y, obj) != nullptr; }

// Here and in the three shape queries below, inst serves only for the notme exclusion; its
// position and mask play no part.
Instance* Command_CollisionPoint(Instance* inst, float x, float y, int32_t obj, bool precise, bool notme) {
  return Collision(inst, obj, notme, [&](Instance* t) { return t->ContainsPoint(x, y, precise); });
}

Instance* Command_CollisionRectangle(Instance* inst, float x1, float y1, float x2, float y2, int32_t obj,
                                     bool precise, bool notme) {
  return Collision(inst, obj, notme, [&](Instance* t) { return t->CollideRectangle(x1, y1, x2, y2, precise); });
}

Instance* Command_CollisionEllipse(Instance* inst, float x1, float y1, float x2, float y2, int32_t obj,
                                   bool precise, bool notme) {
  return Collision(inst, obj, notme, [&](Instance* t) { return t->CollideEllipse(x1, y1, x2, y2, precise); });
}

Instance* Command_CollisionLine(Instance* inst, float x1, float y1, float x2, float y2, int32_t obj, bool precise,
                                bool notme) {
  return Collision(inst, obj, notme, [&](Instance* t) { return t->CollideLine(x1, y1, x2, y2, precise); });
}

int32_t Command_InstanceNumber(int32_t obj) {
  int32_t n = 0;
  // Returning false keeps the walk going to the end, so every live target is counted.
  FindTarget(obj, [&](Instance*) {
    ++n;
    return false;
  });
  // Instances on the changed list are added by their current object index: three live ones in the
  // object's list and one matching here give 4. The other two target forms skip this step.
  if (obj != kTargetAll && obj < kFirstInstanceId) {
    for (Instance* inst : Instance_ChangedList())
      if (inst->IsLive() && inst->object_index == obj) ++n;
  }
  return n;
}

Instance* Command_InstanceNearest(float x, float y, int32_t obj) { return Extreme(x, y, obj, true); }
Instance* Command_InstanceFurthest(float x, float y, int32_t obj) { return Extreme(x, y, obj, false); }

void Command_PositionDestroy(float x, float y) {
  FindTarget(kTargetAll, [&](Instance* inst) {
    // Destroy events run during the walk, so instances visited later are tested where those events
    // left them.
    if (!inst->destroy_done && inst->ContainsPoint(x, y, true)) DestroyOnce(inst);
    return false;
  });
}

void Command_PositionChange(float x, float y, int32_t object_index, bool perform_events) {
  // Checked once up front, so a bad index is reported once and not for each instance at the point.
  if (!Object_Exists(object_index)) {
    Report("Asking to change into non-existing object: ", object_index);
    return;
  }
  FindTarget(kTargetAll, [&](Instance* inst) {
    if (inst->ContainsPoint(x, y, true)) Command_ChangeInstance(inst, object_index, perform_events);
    return false;
  });
}
