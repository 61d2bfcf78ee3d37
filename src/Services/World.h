// The game world as the runner's core reaches it: instances by id, the
// instances of an object and of the current room, the two per-phase lists of
// instances whose object changed or that were (de)activated, the current room's
// size and views, and path following.
//
// The room module installs the runner's own world; the null world (the
// default) is empty: no instance is found, every list is empty, and there is
// no room.
#pragma once

#include <cstdint>

#include "Services/InstanceVisitor.h"

struct Instance;

struct WorldView {
  bool visible = false;
  float x = 0, y = 0, width = 0, height = 0;
};

class IWorldService {
 public:
  virtual ~IWorldService() = default;
  // ---- Instances (the variable layer, with and dot access) ----
  // The instance of that id in the instance-id table, or null.
  virtual Instance* FindInstance(int32_t id) = 0;
  // Each visits its list in order, every instance (live or not), until the
  // visitor returns false.
  virtual void VisitRoomInstances(InstanceVisitor visit) = 0;
  // The instances of the object and of its descendants, in the order they joined
  // the object's all-instances list; nothing when no object has that index.
  virtual void VisitObjectInstances(int32_t object_index, InstanceVisitor visit) = 0;
  // Instance_ChangedList: instances whose object changed during this phase.
  virtual void VisitChangedInstances(InstanceVisitor visit) = 0;
  // Instance_ActivationList: instances (de)activated during this phase.
  virtual void VisitActivationInstances(InstanceVisitor visit) = 0;

  // ---- The current room (the event phases) ----
  // Its size and whether it has views; false without a room.
  virtual bool RoomSize(int32_t* width, int32_t* height, bool* views_enabled) const = 0;
  // View 0 to 7 of the current room.
  virtual WorldView View(int32_t v) const = 0;
  // Instance::AdvancePath: moves the instance along its path; true when it
  // reached the path's end.
  virtual bool AdvancePath(Instance* inst) const = 0;
};

class NullWorldService : public IWorldService {
 public:
  Instance* FindInstance(int32_t) override { return nullptr; }
  void VisitRoomInstances(InstanceVisitor) override {}
  void VisitObjectInstances(int32_t, InstanceVisitor) override {}
  void VisitChangedInstances(InstanceVisitor) override {}
  void VisitActivationInstances(InstanceVisitor) override {}
  bool RoomSize(int32_t*, int32_t*, bool*) const override { return false; }
  WorldView View(int32_t) const override { return WorldView(); }
  bool AdvancePath(Instance*) const override { return false; }
};

// Installs the world (not owned); null puts back the null world.
void Services_SetWorld(IWorldService* world);
IWorldService& Services_World();
