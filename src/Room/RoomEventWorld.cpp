/*
 * Answers the event code's questions about the current room through one stateless, constant
 * object. The room is looked up on every call, so the object stays valid across room changes and
 * needs installing only once.
 */
#include "Room/RoomEventWorld.h"

#include "Object/Event.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"

namespace {

class CurrentRoomWorld : public IEventWorld {
 public:
  // On false the outputs are left untouched, so callers must check the result first.
  bool RoomSize(int32_t* width, int32_t* height, bool* views_enabled) const override {
    const CRoom* room = Room_Current();
    if (!room) return false;
    *width = room->width;
    *height = room->height;
    *views_enabled = room->views_enabled != 0;
    return true;
  }

  EventView View(int32_t v) const override {
    EventView out;
    const CRoom* room = Room_Current();
    // No room, an index out of range or an empty slot gives a default EventView.
    if (!room || v < 0 || v >= kRoomLayerCount || !room->views[v]) return out;
    const RoomView& view = *room->views[v];
    out.visible = view.visible != 0;
    out.x = static_cast<float>(view.xview);
    out.y = static_cast<float>(view.yview);
    out.width = static_cast<float>(view.wview);
    out.height = static_cast<float>(view.hview);
    return out;
  }

  // Paths are not loaded yet: an instance on no path has nothing to follow.
  bool AdvancePath(Instance*) const override { return false; }
};

const CurrentRoomWorld g_world;

}  // namespace

const IEventWorld& Room_EventWorld() { return g_world; }

void Room_InstallEventWorld() { Event_SetWorld(&g_world); }
