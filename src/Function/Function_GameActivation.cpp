// Activation built-ins: they set or clear the instances' deactivated flag and
// note them in the activation work list; the world moves them between the
// room's lists when the event phase ends.
#include <vector>

#include "Function/Function_Game.h"
#include "Function/FunctionState.h"
#include "Object/Object.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"
#include "Services/Sprites.h"

namespace {

// Reused by every collection, so a call allocates nothing once it has grown.
FunctionModuleState::Activation& Activation() { return Function_State().activation; }

// The flag counts at once for the tests in these routines, while the instance stays in its present
// room list until the work list is handled. Setting the flag without the note would leave it out
// of that work.
void Deactivate(Instance* inst) {
  InstancePending_Add(Instance_ActivationList(), inst);
  inst->deactivated = 1;
}

void Activate(Instance* inst) {
  InstancePending_Add(Instance_ActivationList(), inst);
  inst->deactivated = 0;
}

// The room's active list, then its deactivated list: the unmarked instances
// whose flag is `deactivated`.
const std::vector<Instance*>& Collect(bool deactivated) {
  // The buffer is shared, so a caller must finish its loop before anything calls Collect again; a
  // second call would clear the vector being walked.
  Activation().collection.clear();
  CRoom* room = Room_Current();
  // Both lists are walked because an instance whose flag changed during this event still sits in
  // its old list. Without a current room, the general room list stands in for the active one and
  // there is no second list.
  InstanceList* lists[2] = {room ? &room->active : &Instance_RoomList(), room ? &room->deactivated : nullptr};
  for (InstanceList* list : lists) {
    if (!list) continue;
    for (Instance* inst = list->head; inst; inst = inst->next)
      if (!inst->marked && (inst->deactivated != 0) == deactivated) Activation().collection.push_back(inst);
  }
  return Activation().collection;
}

// An exact match is tried first, then the object's ancestry; an instance whose object data is not
// found matches only by index.
bool MatchesObject(const Instance* inst, int32_t target) {
  if (inst->object_index == target) return true;
  GameObject* object = Object_Data(inst->object_index);
  return object && object->IsChildOf(target);
}

// Whether the instance lies wholly outside the region (a point without a sprite
// or mask); comparisons strict, in double from the single values.
bool OutsideRegion(Instance* inst) {
  SpriteMaskInfo info;
  const ActivationRegion& region = Activation().region;
  const double l = region.left, t = region.top, r = region.right, b = region.bottom;
  if (Services_Sprites().Info(inst->sprite_index, &info) || Services_Sprites().Info(inst->mask_index, &info)) {
    // The box is brought up to date before its edges are read. One that touches or overlaps the
    // region is not outside: with a right edge of 100, a box starting at 100 still counts as
    // within.
    inst->ComputeBBox();
    return l > inst->bbox_right || inst->bbox_left > r || t > inst->bbox_bottom || inst->bbox_top > b;
  }
  const double x = inst->x, y = inst->y;
  return l > x || x > r || t > y || y > b;
}

// The third and fourth arguments are a width and a height, so left and top must be stored first:
// 10, 20, 100, 50 gives right 110 and bottom 70. The region stays stored after the call, and the
// next region call replaces it.
void SetRegion(int argc, const GameValue* args) {
  Activation().region.left = Builtin_ArgSingle(argc, args, 0);
  Activation().region.top = Builtin_ArgSingle(argc, args, 1);
  Activation().region.right = Builtin_ArgSingle(argc, args, 2) + Activation().region.left;
  Activation().region.bottom = Builtin_ArgSingle(argc, args, 3) + Activation().region.top;
  Activation().region.inside = Builtin_ArgSingleFlag(argc, args, 4);
}

BUILTIN_ROUTINE(F_InstanceDeactivateAll) {
  const bool notme = Builtin_ArgFlag(argc, args, 0);
  for (Instance* inst : Collect(false))
    if (!inst->marked && !inst->deactivated) Deactivate(inst);
  // The caller is deactivated with the rest and then switched back on, which notes it in the work
  // list again.
  if (self && notme && !self->marked) Activate(self);
}

BUILTIN_ROUTINE(F_InstanceDeactivateObject) {
  const int32_t target = Builtin_ArgRounded(argc, args, 0);
  if (target == kBuiltinTargetSelf || target == kBuiltinTargetOther) {
    if (Instance* inst = target == kBuiltinTargetSelf ? self : other) Deactivate(inst);
    return;
  }
  // Targets from the first instance id upwards name a single instance; lower ones are object
  // indexes, apart from the special targets.
  if (target >= kBuiltinTargetFirstId) {
    Instance* inst = Instance_Find(target);
    if (inst && inst->IsLive()) Deactivate(inst);
    return;
  }
  // An unknown object ends the call before the room's lists are walked.
  if (target != kBuiltinTargetAll && !Object_Exists(target)) return;
  for (Instance* inst : Collect(false))
    if (inst->IsLive() && (target == kBuiltinTargetAll || MatchesObject(inst, target))) Deactivate(inst);
}

BUILTIN_ROUTINE(F_InstanceDeactivateRegion) {
  SetRegion(argc, args);
  const bool notme = Builtin_ArgSingleFlag(argc, args, 5);
  // With inside set, the instances touching the region are deactivated; with it clear, those
  // wholly outside. One lying across the edge belongs to the first group.
  for (Instance* inst : Collect(false))
    if (!inst->marked && !inst->deactivated && OutsideRegion(inst) != Activation().region.inside) Deactivate(inst);
  if (self && notme && !self->marked && self->deactivated) Activate(self);
}

BUILTIN_ROUTINE(F_InstanceActivateAll) {
  for (Instance* inst : Collect(true))
    if (!inst->marked && inst->deactivated) Activate(inst);
}

BUILTIN_ROUTINE(F_InstanceActivateObject) {
  const int32_t target = Builtin_ArgRounded(argc, args, 0);
  if (target == kBuiltinTargetSelf || target == kBuiltinTargetOther) {
    Instance* inst = target == kBuiltinTargetSelf ? self : other;
    if (inst && !inst->marked) Activate(inst);
    return;
  }
  if (target >= kBuiltinTargetFirstId) {
    Instance* inst = Instance_Find(target);
    if (inst && !inst->marked && inst->deactivated) Activate(inst);
    return;
  }
  // No check that the object exists is needed for the result: an index that nothing matches
  // activates nothing.
  for (Instance* inst : Collect(true))
    if (inst->deactivated && !inst->marked && (target == kBuiltinTargetAll || MatchesObject(inst, target))) Activate(inst);
}

BUILTIN_ROUTINE(F_InstanceActivateRegion) {
  SetRegion(argc, args);
  // The inside flag selects as in the deactivating call, but among the instances already switched
  // off.
  for (Instance* inst : Collect(true))
    if (!inst->marked && inst->deactivated && OutsideRegion(inst) != Activation().region.inside) Activate(inst);
}

const BuiltinEntry kActivationRows[] = {
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
};

}  // namespace

bool ActivationList_HasObject(int32_t object_index) {
  for (Instance* inst : Instance_ActivationList())
    if (inst->IsLive() && inst->object_index == object_index) return true;
  return false;
}

// The reference is to the stored region itself, so its values change with the next region call or
// reset.
const ActivationRegion& Activation_Region() { return Activation().region; }

void Activation_Reset() {
  // This also replaces the collection buffer, so it must not run while a routine is looping over
  // Collect's result.
  Activation() = FunctionModuleState::Activation();
}

size_t GameActivationRows(const BuiltinEntry** rows) {
  *rows = kActivationRows;
  // The count comes from the table itself, so a row added above is registered without further
  // change.
  return sizeof kActivationRows / sizeof kActivationRows[0];
}
