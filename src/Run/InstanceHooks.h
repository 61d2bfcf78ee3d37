// What instances need of the object table: each object's defaults and its
// instance lists. The object module installs it; until then an instance finds
// no object. Sprites (box, origin, frames, masks and their exact tests) and
// physics bodies are the sprite and physics services (Services/).
#pragma once

#include <cstdint>

#include "Services/Sprites.h"
#include "Variable/World.h"

struct GameObject;
struct Instance;

// ---- Objects -------------------------------------------------------------------

// What a new instance takes from its object.
struct InstanceObjectDefaults {
  int32_t sprite_index = -1;
  int32_t mask_index = -1;
  int32_t depth = 0;       // the object's integer depth
  uint32_t flags = 0;      // bit 0 solid, bit 1 visible, bit 2 persistent
};

struct InstanceObjectHooks {
  // The object of that index, or null.
  GameObject* (*find)(int32_t object_index) = nullptr;
  void (*defaults)(const GameObject* object, InstanceObjectDefaults* out) = nullptr;
  // The object's instance lists (its own and its ancestors' as the object module keeps them).
  void (*add_instance)(GameObject* object, Instance* inst) = nullptr;
  void (*remove_instance)(GameObject* object, Instance* inst) = nullptr;
  // Visits the object's own instance list in order until the visitor returns false.
  void (*visit_instances)(int32_t object_index, InstanceVisitor visit) = nullptr;
};
// Null members keep the default (no object).
void Instance_SetObjectHooks(const InstanceObjectHooks& hooks);
const InstanceObjectHooks& Instance_ObjectHooks();
