/*
 * Answers questions about the running game's instances, room size, views and paths for code that
 * knows just the world service. One object without state of its own passes each call on to the
 * instance lists, the object table, the path code or the current room, so the answers follow room
 * changes. The walks written out here end early when the visitor returns false. Room_InstallWorld
 * hands the object to the services.
 */
#include "Room/RoomWorld.h"

#include "Path/Path.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"
#include "Run/InstanceObjects.h"
#include "Services/World.h"

namespace {

void VisitPending(const InstancePendingList& list, InstanceVisitor visit) {
  // A copy: the visitor may add to the list it walks.
  const std::vector<Instance*> copy = list.Snapshot();
  // Instances queued during the walk are not visited by it, and the visitor must not delete one
  // still ahead in the copy.
  for (Instance* inst : copy) {
    if (!visit(inst)) return;
  }
}

class CurrentRoomWorld final : public IWorldService {
 public:
  Instance* FindInstance(int32_t id) override { return Instance_Find(id); }
  void VisitRoomInstances(InstanceVisitor visit) override {
    for (Instance* inst = Instance_RoomList().head; inst;) {
      // Taken before the visit, so the visitor may unlink the instance it is given.
      Instance* next = inst->next;
      if (!visit(inst)) return;
      inst = next;
    }
  }
  void VisitObjectInstances(int32_t object_index, InstanceVisitor visit) override {
    Instance_ObjectTable().VisitInstances(object_index, visit);
  }
  void VisitChangedInstances(InstanceVisitor visit) override { VisitPending(Instance_ChangedList(), visit); }
  void VisitActivationInstances(InstanceVisitor visit) override {
    VisitPending(Instance_ActivationList(), visit);
  }

  bool RoomSize(int32_t* width, int32_t* height, bool* views_enabled) const override {
    const CRoom* room = Room_Current();
    if (!room) return false;
    *width = room->width;
    *height = room->height;
    *views_enabled = room->views_enabled != 0;
    return true;
  }

  WorldView View(int32_t v) const override {
    WorldView out;
    const CRoom* room = Room_Current();
    // No current room, a number out of range or an empty view slot all give the default WorldView.
    if (!room || v < 0 || v >= kRoomLayerCount || !room->views[v]) return out;
    const RoomView& view = *room->views[v];
    out.visible = view.visible != 0;
    out.x = static_cast<float>(view.xview);
    out.y = static_cast<float>(view.yview);
    out.width = static_cast<float>(view.wview);
    out.height = static_cast<float>(view.hview);
    return out;
  }

  bool AdvancePath(Instance* inst) const override { return Path_AdvanceInstance(inst); }
};

CurrentRoomWorld g_world;

}  // namespace

IWorldService& Room_World() { return g_world; }

void Room_InstallWorld() { Services_SetWorld(&g_world); }
