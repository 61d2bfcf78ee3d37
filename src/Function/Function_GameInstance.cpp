// Instance built-ins: create, copy, change, destroy, existence, counts and
// searches, and the place and position queries.
#include <cmath>

#include "Function/Function_Game.h"
#include "Object/Object.h"
#include "Room/Command.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Object/Event.h"
#include "Run/Instance.h"

namespace {

Instance* SelfOrOther(int32_t target, Instance* self, Instance* other) {
  // Null means either that target is neither keyword or that the instance it stands for is absent;
  // callers that must tell these apart test target first.
  return target == kBuiltinTargetSelf ? self : target == kBuiltinTargetOther ? other : nullptr;
}

bool LiveInstance(const Instance* inst) { return inst && inst->IsLive(); }

// Visits the object's list of all instances in order, stopping at the first
// empty entry or when the visitor returns true.
template <typename Visit>
Instance* WalkObject(int32_t object_index, Visit visit) {
  // An unknown object and a walk without a match both give null. The visitor may keep a count of
  // its own between calls, which is how instance_find picks the n-th instance.
  GameObject* object = Object_Data(object_index);
  if (!object) return nullptr;
  for (ObjectInstanceNode* n = object->all_instances.head; n; n = n->next) {
    if (!n->value) return nullptr;
    if (visit(n->value)) return n->value;
  }
  return nullptr;
}

BUILTIN_ROUTINE(F_InstanceCreateRoutine) {
  // Set first, so that a refused string argument leaves -1 in the result.
  Builtin_SetReal(result, -1.0);
  for (int i = 0; i < 3; ++i) {
    if (Builtin_ArgIsString(argc, args, i)) {
      Builtin_ReportIllegalType("instance_create");
      return;
    }
  }
  const int32_t id = F_InstanceCreate(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                                      Builtin_ArgTruncated(argc, args, 2));
  Builtin_SetReal(result, id);
}

BUILTIN_ROUTINE(F_InstanceCopy) {
  const bool perform = Builtin_ArgSingleFlag(argc, args, 0);
  CRoom* room = Room_Current();
  // Without a calling instance or a current room nothing is created and the result is left as it
  // was.
  if (!self || !room) return;
  Instance* copy = room->CreateInstance(self->x, self->y, self->object_index);
  // The new instance's own id is kept aside and written back after CopyFrom, so that the copy
  // cannot end up sharing the id of self. It is also the value returned.
  const int32_t id = copy->id;
  copy->CopyFrom(self, true);
  copy->id = id;
  // The create event runs after the state has been copied, so it sees the copied values and may
  // change them. The copy is both self and other in it. With a false flag the event is skipped and
  // created is not set here.
  if (perform) {
    Event_PerformOnInstance(copy, copy, EV_CREATE, 0);
    copy->created = 1;
  }
  Builtin_SetReal(result, id);
}

BUILTIN_ROUTINE(F_InstanceChange) {
  Command_ChangeInstance(self, Builtin_ArgTruncated(argc, args, 0), Builtin_ArgSingleFlag(argc, args, 1));
}

BUILTIN_ROUTINE(F_InstanceDestroyRoutine) { F_InstanceDestroy(self); }

BUILTIN_ROUTINE(F_InstanceExistsRoutine) {
  Builtin_SetBool(result, F_InstanceExists(self, other, Builtin_ArgTruncated(argc, args, 0)));
}

BUILTIN_ROUTINE(F_InstanceNumber) {
  Builtin_SetReal(result, F_InstanceNumberSelf(self, other, Builtin_ArgRounded(argc, args, 0)));
}

BUILTIN_ROUTINE(F_InstanceFind) {
  // This stays the answer for a negative n, for an n past the last live instance and for a target
  // that matches nothing.
  Builtin_SetReal(result, kBuiltinTargetNoone);
  const int32_t target = Builtin_ArgTruncated(argc, args, 0);
  const int32_t n = Builtin_ArgTruncated(argc, args, 1);
  if (n < 0) return;
  Instance* found = nullptr;
  if (target == kBuiltinTargetAll) {
    // Only live instances advance k, because the && stops before k++ for the others. With n = 1
    // and a list of dead, A, B, A takes k = 0 and B takes k = 1, so B is found.
    int32_t k = 0;
    for (Instance* inst = Instance_RoomList().head; inst && !found; inst = inst->next)
      if (inst->IsLive() && k++ == n) found = inst;
  } else if (target >= kBuiltinTargetFirstId) {
    Instance* inst = Instance_Find(target);
    // An id names a single instance, so only position 0 can match it.
    if (n == 0 && LiveInstance(inst)) found = inst;
  } else if (target >= 0) {
    int32_t k = 0;
    // The same count as for the room list, kept in k by reference across the visits; returning
    // true ends the walk at the n-th live instance.
    found = WalkObject(target, [&](Instance* inst) { return inst->IsLive() && k++ == n; });
  }
  if (found) Builtin_SetInstance(result, found);
}

BUILTIN_ROUTINE(F_InstanceNearest) {
  Builtin_SetInstance(result, Command_InstanceNearest(Builtin_ArgSingle(argc, args, 0),
                                                      Builtin_ArgSingle(argc, args, 1),
                                                      Builtin_ArgTruncated(argc, args, 2)));
}

BUILTIN_ROUTINE(F_InstanceFurthest) {
  Builtin_SetInstance(result, Command_InstanceFurthest(Builtin_ArgSingle(argc, args, 0),
                                                       Builtin_ArgSingle(argc, args, 1),
                                                       Builtin_ArgTruncated(argc, args, 2)));
}

// -1 and -2 match nothing in the room searches.
int32_t SearchTarget(int32_t target) { return target == kBuiltinTargetSelf || target == kBuiltinTargetOther ? kBuiltinTargetNoone : target; }

BUILTIN_ROUTINE(F_InstancePosition) {
  Builtin_SetInstance(result, Command_InstancePosition(Builtin_ArgSingle(argc, args, 0),
                                                       Builtin_ArgSingle(argc, args, 1),
                                                       SearchTarget(Builtin_ArgTruncated(argc, args, 2))));
}

BUILTIN_ROUTINE(F_InstancePlace) {
  const float x = Builtin_ArgSingle(argc, args, 0), y = Builtin_ArgSingle(argc, args, 1);
  const int32_t target = SearchTarget(Builtin_ArgTruncated(argc, args, 2));
  Instance* found = nullptr;
  if (self) {
    // Never self itself: an id naming self, or self met in a list, is passed over.
    const float ox = self->x, oy = self->y;
    // The collision test works on self where it stands, so self is moved to the asked place for
    // the search and put back below. Nothing between the two moves may return early, or self would
    // stay at the tested place.
    self->SetPosition(x, y);
    // The cheap tests come first, so the collision test runs only for live instances other than
    // self.
    auto hits = [&](Instance* t) { return t != self && t->IsLive() && self->CollideInstance(t, true); };
    if (target == kBuiltinTargetAll) {
      for (Instance* t = Instance_RoomList().head; t && !found; t = t->next)
        if (hits(t)) found = t;
    } else if (target >= kBuiltinTargetFirstId) {
      Instance* t = Instance_Find(target);
      if (t && hits(t)) found = t;
    } else if (target >= 0) {
      GameObject* object = Object_Data(target);
      // Empty entries are passed over here and the walk goes on, unlike WalkObject, which stops at
      // the first one.
      for (ObjectInstanceNode* n = object ? object->all_instances.head : nullptr; n && !found; n = n->next)
        if (n->value && hits(n->value)) found = n->value;
    }
    self->SetPosition(ox, oy);
  }
  // Without a self there is nothing to place, and found is still null here.
  Builtin_SetInstance(result, found);
}

BUILTIN_ROUTINE(F_InstanceSprite) { Command_SetSprite(self, Builtin_ArgTruncated(argc, args, 0)); }

BUILTIN_ROUTINE(F_PositionEmpty) {
  // The negation of position_meeting for all instances, so both built-ins follow the same rules
  // for what meets a point.
  Builtin_SetBool(result, !Command_PositionMeeting(Builtin_ArgSingle(argc, args, 0),
                                                  Builtin_ArgSingle(argc, args, 1), kBuiltinTargetAll));
}

BUILTIN_ROUTINE(F_PositionMeeting) {
  int32_t target = Builtin_ArgTruncated(argc, args, 2);
  // Self and other are turned into the id of the actual instance, as Command_PositionMeeting is
  // not given other. If that instance is absent the keyword is passed on unchanged. This differs
  // from instance_position and instance_place, where SearchTarget makes both keywords match
  // nothing.
  if (Instance* inst = SelfOrOther(target, self, other)) target = inst->id;
  Builtin_SetBool(result, Command_PositionMeeting(Builtin_ArgSingle(argc, args, 0),
                                                 Builtin_ArgSingle(argc, args, 1), target));
}

BUILTIN_ROUTINE(F_PositionDestroy) {
  Command_PositionDestroy(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1));
}

BUILTIN_ROUTINE(F_PositionChange) {
  Command_PositionChange(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                         Builtin_ArgTruncated(argc, args, 2), Builtin_ArgSingleFlag(argc, args, 3));
}

// Each row gives the script name, the routine and its argument count; the routines read arguments
// by position, so a count must cover the highest index its routine uses.
const BuiltinEntry kInstanceRows[] = {
    {"instance_create", F_InstanceCreateRoutine, 3},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroyRoutine, 0},
    {"instance_exists", F_InstanceExistsRoutine, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_find", F_InstanceFind, 2},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_position", F_InstancePosition, 3},
    {"instance_place", F_InstancePlace, 3},
    {"instance_sprite", F_InstanceSprite, 1},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
};

}  // namespace

int32_t F_InstanceCreate(float x, float y, int32_t object) {
  Instance* inst = Command_CreateInstance(object, x, y);
  // A failed creation becomes -1, the same value the built-in returns for a refused argument.
  return inst ? inst->id : -1;
}

bool F_InstanceExists(Instance* self, Instance* other, int32_t target) {
  // The order of the tests matters: the keywords are dealt with first, then other negative values
  // are refused, then ids are split from object indices at kBuiltinTargetFirstId.
  if (target == kBuiltinTargetAll) {
    for (Instance* inst = Instance_RoomList().head; inst; inst = inst->next)
      if (inst->IsLive()) return true;
    return false;
  }
  if (target == kBuiltinTargetSelf || target == kBuiltinTargetOther) return LiveInstance(SelfOrOther(target, self, other));
  if (target < 0) return false;
  if (target >= kBuiltinTargetFirstId) return LiveInstance(Instance_Find(target));
  if (!Object_Exists(target)) return false;
  if (WalkObject(target, [](Instance* inst) { return inst->IsLive(); })) return true;
  // Reached when no live instance was met in the object's list; the object still counts as
  // existing if the activation list has it.
  return ActivationList_HasObject(target);
}

int32_t F_InstanceNumberSelf(Instance* self, Instance* other, int32_t target) {
  // Self and other are settled here because Command_InstanceNumber receives only the target; each
  // counts as one if live and zero if absent or not live.
  if (target == kBuiltinTargetSelf || target == kBuiltinTargetOther) return LiveInstance(SelfOrOther(target, self, other)) ? 1 : 0;
  return Command_InstanceNumber(target);
}

void F_InstanceDestroy(Instance* self) { Command_DestroyInstance(self); }

size_t GameInstanceRows(const BuiltinEntry** rows) {
  *rows = kInstanceRows;
  return sizeof kInstanceRows / sizeof kInstanceRows[0];
}
