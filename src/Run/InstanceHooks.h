// What instances need of the modules around them: the object table and each
// object's instance lists, the sprites (box, origin, frames, masks and their
// exact tests) and physics bodies. Each module installs its part; until then an
// instance finds no object, no sprite and no physics body.
#pragma once

#include <cstdint>

#include "Code/Value.h"
#include "Variable/World.h"

struct GameObject;
struct Instance;
class PhysicsObject;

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

// ---- Sprites -------------------------------------------------------------------

// What the bounding box and the collision tests use of a sprite.
struct SpriteMaskInfo {
  int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;  // within the frame
  int32_t xorigin = 0, yorigin = 0;
  int32_t width = 0, height = 0;
  int32_t frames = 0;
  bool precise = false;  // precise (per-pixel) collisions
};

// The placement of a sprite for its exact tests: frame (int)image_index, the
// instance's box, nearest(x), nearest(y), scale and angle.
struct SpritePose {
  int32_t frame = 0;
  int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
  int32_t x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
};

struct IntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class IInstanceSprites {
 public:
  virtual ~IInstanceSprites() = default;
  // False when the sprite does not exist.
  virtual bool Info(int32_t sprite, SpriteMaskInfo* out) = 0;
  virtual bool PointCollision(int32_t sprite, const SpritePose& pose, int32_t px, int32_t py) = 0;
  virtual bool RectangleCollision(int32_t sprite, const SpritePose& pose, const IntRect& rect) = 0;
  virtual bool EllipseCollision(int32_t sprite, const SpritePose& pose, const IntRect& box) = 0;
  virtual bool LineCollision(int32_t sprite, const SpritePose& pose, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2) = 0;
  virtual bool PreciseCollision(int32_t sprite1, const SpritePose& pose1, int32_t sprite2,
                                const SpritePose& pose2) = 0;
};
// Installs the sprites (not owned); null puts back "no sprites".
void Instance_SetSprites(IInstanceSprites* sprites);
IInstanceSprites& Instance_Sprites();

// ---- Physics -------------------------------------------------------------------

struct InstancePhysicsHooks {
  // Deletes an instance's physics object.
  void (*delete_object)(PhysicsObject* physics) = nullptr;
  // The physics built-in variables (phy_*), by built-in id; false when the
  // instance has no body (or the room no world).
  bool (*get_variable)(Instance* inst, int32_t var_id, int32_t index, GameValue* out) = nullptr;
  bool (*set_variable)(Instance* inst, int32_t var_id, int32_t index, const GameValue* value) = nullptr;
};
void Instance_SetPhysicsHooks(const InstancePhysicsHooks& hooks);
const InstancePhysicsHooks& Instance_PhysicsHooks();
