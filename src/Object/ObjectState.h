// The object module's process state in one object: the object table, the
// per-event lists the phases walk and the event dispatcher's own state.
// Private to Object/.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Object/Object.h"
#include "Platform/HashTable.h"

struct ObjectModuleState {
  // Object.cpp
  struct Objects {
    std::unique_ptr<Hash<GameObject>> table;
    // Deleted objects are kept (out of the table) until the table goes: a handler
    // may delete the object whose instance list a phase is walking, or whose
    // event is running.
    std::vector<std::unique_ptr<GameObject>> deleted;
    // List nodes unlinked while a walk may still stand on them (a parent
    // changed or an object deleted inside an event): their links stay as they
    // were, so the walk goes on into the list; freed between the phases.
    std::vector<ObjectInstanceNode*> parked;
    int32_t count = 0;
    uint32_t debug_marker = 0;  // top bits of sprite words, shown by the debug overlay
  } objects;

  // ObjectLists.cpp
  static constexpr int32_t kSubKinds = ObjectEventLists::kSubKinds;
  std::shared_ptr<const ObjectEventLists> lists;

  // Event.cpp
  struct Events {
    int32_t depth = 0;
    int32_t async_load = -1;
    float mouse_x = 0, mouse_y = 0;  // the mouse at the previous mouse phase
  } events;
};

ObjectModuleState& Object_State();
