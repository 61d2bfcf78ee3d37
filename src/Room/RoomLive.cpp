// The live rooms: the copies of the rooms being run, the current room, the
// carry list of persistent instances, and entering and leaving a room in the
// fixed order of its creation codes and events.
#include <string>

#include "Core/Code.h"
#include "Core/ScriptError.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Particle/Particle.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Room/RoomDraw.h"
#include "Room/RoomInternal.h"
#include "Room/RoomModuleState.h"
#include "Run/InstanceObjects.h"
#include "Run/RunValues.h"
#include "Services/Graphics.h"
#include "Services/Input.h"
#include "Services/Physics.h"

namespace {

RoomLiveState& LiveRooms() { return Room_State().live; }

void SetCurrent(CRoom* room, int32_t index) {
  LiveRooms().current = room;
  LiveRooms().current_index = index;
  Instance_SetRoomList(room ? &room->active : nullptr);
}

void AddLiveToObject(Instance* inst) {
  if (inst->object) Instance_ObjectTable().AddInstance(inst->object, inst);
}

void RemoveLiveFromObject(Instance* inst) {
  if (inst->object) Instance_ObjectTable().RemoveInstance(inst->object, inst);
}

// Enters an instance into the id table once, however often it is entered.
void AddIdOnce(Instance* inst) {
  Instance_Remove(inst);
  Instance_Add(inst);
}

void DeleteCarried() {
  for (Instance* inst : LiveRooms().carry) delete inst;
  LiveRooms().carry.clear();
}

Instance* FindInList(const InstanceList& list, int32_t id) {
  for (Instance* inst = list.head; inst; inst = inst->next)
    if (inst->id == id) return inst;
  return nullptr;
}

void SetupPhysics(Instance* inst) { Services_Physics().SetupPhysics(inst); }

// A stored copy comes back: its instances rejoin their objects and the id table.
void Reawaken(CRoom* room) {
  for (Instance* inst = room->active.head; inst; inst = inst->next) {
    AddLiveToObject(inst);
    AddIdOnce(inst);
  }
  for (Instance* inst = room->deactivated.head; inst; inst = inst->next) AddIdOnce(inst);
}

// The persistent instances brought from the room left take their places.
void PlaceCarried(CRoom* room) {
  for (Instance* carried : LiveRooms().carry) {
    Instance* inst = FindInList(room->active, carried->id);
    if (inst) {
      inst->CopyFrom(carried, true);
      SetupPhysics(inst);
    } else {
      inst = new Instance(carried->x, carried->y, carried->id, carried->object_index, false);
      inst->CopyFrom(carried, true);
      SetupPhysics(inst);
      room->active.Insert(inst);
      Instance_Add(inst);
    }
    inst->carried_over = 1;
  }
  DeleteCarried();
  LiveRooms().carry.shrink_to_fit();
}

// Create events and instance creation codes, in record order.
void RunCreation(CRoom* room) {
  // A copy: a creation code may edit the room's lists.
  const std::vector<int32_t> ids = room->creation_ids;
  for (int32_t id : ids) {
    Instance* inst = Instance_Find(id);
    if (!inst) continue;
    if (inst->carried_over) {
      inst->carried_over = 0;
      continue;
    }
    if (inst->marked) continue;
    Event_Perform(inst, inst, inst->object_index, EV_CREATE, 0);
    if (inst->creation_code) Code_Execute_Report(inst, inst, inst->creation_code, nullptr);
    inst->created = 1;
  }
  room->creation_ids.clear();
  room->creation_ids.shrink_to_fit();
}

void RunRoomCode(CRoom* room) {
  if (!room->creation_code) return;
  Instance_RunOnTemporary(room->creation_code);
}

bool DrawEnabled() { return Run_Values().draw_events != 0; }

}  // namespace

CRoom* Room_Current() { return LiveRooms().current; }
int32_t Room_CurrentIndex() { return LiveRooms().current_index; }

CRoom* Room_Live(int32_t n) {
  return n >= 0 && n < static_cast<int32_t>(LiveRooms().live.size()) ? LiveRooms().live[static_cast<size_t>(n)] : nullptr;
}

int32_t Room_LiveCount() { return static_cast<int32_t>(LiveRooms().live.size()); }

void RoomLive_Clear() {
  SetCurrent(nullptr, -1);
  for (CRoom*& room : LiveRooms().live) {
    delete room;
    room = nullptr;
  }
  LiveRooms().live.clear();
  DeleteCarried();
}

void Room_ResetLive() {
  RoomLive_Clear();
  LiveRooms().live.assign(static_cast<size_t>(Room_Count()), nullptr);
}

void Room_DeleteLiveRooms() {
  SetCurrent(nullptr, -1);
  for (CRoom*& room : LiveRooms().live) {
    delete room;
    room = nullptr;
  }
  LiveRooms().live.clear();
}

void Room_SetLive(std::vector<CRoom*> rooms, int32_t current) {
  Room_DeleteLiveRooms();
  LiveRooms().live = std::move(rooms);
  CRoom* room = Room_Live(current);
  SetCurrent(room, room ? current : -1);
}

const std::vector<Instance*>& Room_CarryList() { return LiveRooms().carry; }

void Run_FreeCarryList() {
  DeleteCarried();
  LiveRooms().carry.shrink_to_fit();
}

// ---- Changes queued by a phase ------------------------------------------------------------

void Room_ApplyInstanceChanges() {
  InstancePendingList& changed = Instance_ChangedList();
  if (!changed.empty()) {
    for (Instance* inst : changed.Take()) inst->ApplyObjectChange();
  }
  InstancePendingList& depth = Instance_DepthList();
  if (!depth.empty()) {
    InstanceList& active = Instance_RoomList();
    for (Instance* inst : depth.Take()) {
      if (inst->deactivated) continue;
      active.Remove(inst);
      active.Insert(inst);
    }
  }
  InstancePendingList& activation = Instance_ActivationList();
  if (!activation.empty()) {
    if (CRoom* room = Room_Current()) room->UpdateActivation();
    activation.clear();
  }
  // No walk of an object's list runs between the phases.
  Object_FreeParkedNodes();
}


// ---- Entering a room ---------------------------------------------------------------------

void Run_StartRoom(int32_t n, bool game_start) {
  RunFlags& state = Run_Flags();
  state.new_room = ROOM_CHANGE_NONE;
  Services_Input().Clear();
  Effect_Clear();

  const bool stored = Room_Live(n) != nullptr;
  if (!stored && !Room_Exists(n)) {
    // Every way here checks the room first; a room that is not there stops the game.
    Error_Show(("Unexisting room number: " + std::to_string(n)).c_str(), true);
    state.new_room = ROOM_CHANGE_ABORT;
    return;
  }
  if (static_cast<size_t>(n) >= LiveRooms().live.size()) LiveRooms().live.resize(static_cast<size_t>(n) + 1, nullptr);
  CRoom* room = LiveRooms().live[static_cast<size_t>(n)];
  if (room) {
    Reawaken(room);
  } else {
    room = new CRoom();
    room->CopyFrom(Room_Data(n), true);
    LiveRooms().live[static_cast<size_t>(n)] = room;
  }
  SetCurrent(room, n);
  Services_Graphics().UpdateWindowSize();

  PlaceCarried(room);
  // Its pages decode while its instances are created and its code runs.
  Room_PrefetchPages(room);
  if (!stored) RunCreation(room);
  room->RemoveMarked();
  if (game_start) {
    Event_PerformAll(EV_OTHER, 2);
    room->RemoveMarked();
  }
  if (!stored) RunRoomCode(room);
  Event_PerformAll(EV_OTHER, 4);
  room->RemoveMarked();
  if (state.new_room == ROOM_CHANGE_NONE && DrawEnabled()) Services_Graphics().DrawRoom();
}

// ---- Leaving a room -----------------------------------------------------------------------

void Run_EndRoom(bool game_end) {
  CRoom* room = LiveRooms().current;
  if (!room) return;
  room->RemoveMarked();

  RunFlags& state = Run_Flags();
  const int32_t saved = state.new_room;
  state.new_room = ROOM_CHANGE_NONE;
  Event_PerformAll(EV_OTHER, 5);
  room->RemoveMarked();
  if (game_end) {
    Event_PerformAll(EV_OTHER, 3);
    room->RemoveMarked();
  }
  state.new_room = saved;
  // What the leaving events queued belongs to this room: applied later, it would
  // move a kept room's instances into the next room's list.
  Room_ApplyInstanceChanges();
  Services_Input().ClearVirtualKeys();

  DeleteCarried();
  LiveRooms().carry.reserve(10);
  for (Instance* inst = room->active.head; inst; inst = inst->next) {
    if (inst->marked || inst->deactivated || !inst->persistent) continue;
    auto* carrier = new Instance(inst->x, inst->y, inst->id, inst->object_index, false);
    carrier->CopyFrom(inst, false);
    LiveRooms().carry.push_back(carrier);
    inst->marked = 1;
  }
  room->RemoveMarked();

  if (room->persistent) {
    for (Instance* inst = room->active.head; inst; inst = inst->next) {
      if (inst->marked || inst->deactivated || inst->persistent) continue;
      RemoveLiveFromObject(inst);
      Instance_Remove(inst);
    }
    // Deactivated instances of a kept room are not reachable from other rooms either.
    for (Instance* inst = room->deactivated.head; inst; inst = inst->next) Instance_Remove(inst);
    SetCurrent(nullptr, LiveRooms().current_index);
  } else {
    SetCurrent(nullptr, LiveRooms().current_index);
    if (LiveRooms().current_index >= 0 && static_cast<size_t>(LiveRooms().current_index) < LiveRooms().live.size() &&
        LiveRooms().live[static_cast<size_t>(LiveRooms().current_index)] == room)
      LiveRooms().live[static_cast<size_t>(LiveRooms().current_index)] = nullptr;
    delete room;
  }
}
