// What instances need of the object table: each object's defaults and its
// instance lists. The object module installs it; until then an instance finds
// no object. Sprites (box, origin, frames, masks and their exact tests) and
// physics bodies are the sprite and physics services (Services/).
#pragma once

#include <cstdint>

#include "Services/Sprites.h"
#include "Services/InstanceVisitor.h"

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

class IObjectTable {
 public:
  virtual ~IObjectTable() = default;
  // The object of that index, or null.
  virtual GameObject* Find(int32_t object_index) = 0;
  virtual void Defaults(const GameObject* object, InstanceObjectDefaults* out) = 0;
  // The object's instance lists (its own and its ancestors' as the object module keeps them).
  virtual void AddInstance(GameObject* object, Instance* inst) = 0;
  virtual void RemoveInstance(GameObject* object, Instance* inst) = 0;
  // Visits the instances of the object and its descendants in order until the
  // visitor returns false.
  virtual void VisitInstances(int32_t object_index, InstanceVisitor visit) = 0;
};
// Installs the object table (not owned); null puts back the empty one.
void Instance_SetObjectTable(IObjectTable* table);
IObjectTable& Instance_ObjectTable();
