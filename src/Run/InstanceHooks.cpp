#include "Run/InstanceHooks.h"

namespace {

// No sprite exists until the sprite module installs its table.
class NoSprites final : public IInstanceSprites {
 public:
  bool Info(int32_t, SpriteMaskInfo*) override { return false; }
  bool PointCollision(int32_t, const SpritePose&, int32_t, int32_t) override { return false; }
  bool RectangleCollision(int32_t, const SpritePose&, const IntRect&) override { return false; }
  bool EllipseCollision(int32_t, const SpritePose&, const IntRect&) override { return false; }
  bool LineCollision(int32_t, const SpritePose&, int32_t, int32_t, int32_t, int32_t) override {
    return false;
  }
  bool PreciseCollision(int32_t, const SpritePose&, int32_t, const SpritePose&) override {
    return false;
  }
};

GameObject* NoObject(int32_t) { return nullptr; }
void NoDefaults(const GameObject*, InstanceObjectDefaults* out) { *out = InstanceObjectDefaults(); }
void NoList(GameObject*, Instance*) {}
void NoVisit(int32_t, InstanceVisitor) {}
void NoDelete(PhysicsObject*) {}
bool NoBodyGet(Instance*, int32_t, int32_t, GameValue*) { return false; }
bool NoBodySet(Instance*, int32_t, int32_t, const GameValue*) { return false; }

NoSprites g_no_sprites;
IInstanceSprites* g_sprites = &g_no_sprites;
InstanceObjectHooks g_object_hooks{NoObject, NoDefaults, NoList, NoList, NoVisit};
InstancePhysicsHooks g_physics_hooks{NoDelete, NoBodyGet, NoBodySet};

}  // namespace

void Instance_SetObjectHooks(const InstanceObjectHooks& hooks) {
  g_object_hooks.find = hooks.find ? hooks.find : NoObject;
  g_object_hooks.defaults = hooks.defaults ? hooks.defaults : NoDefaults;
  g_object_hooks.add_instance = hooks.add_instance ? hooks.add_instance : NoList;
  g_object_hooks.remove_instance = hooks.remove_instance ? hooks.remove_instance : NoList;
  g_object_hooks.visit_instances = hooks.visit_instances ? hooks.visit_instances : NoVisit;
}

const InstanceObjectHooks& Instance_ObjectHooks() { return g_object_hooks; }

void Instance_SetSprites(IInstanceSprites* sprites) { g_sprites = sprites ? sprites : &g_no_sprites; }

IInstanceSprites& Instance_Sprites() { return *g_sprites; }

void Instance_SetPhysicsHooks(const InstancePhysicsHooks& hooks) {
  g_physics_hooks.delete_object = hooks.delete_object ? hooks.delete_object : NoDelete;
  g_physics_hooks.get_variable = hooks.get_variable ? hooks.get_variable : NoBodyGet;
  g_physics_hooks.set_variable = hooks.set_variable ? hooks.set_variable : NoBodySet;
}

const InstancePhysicsHooks& Instance_PhysicsHooks() { return g_physics_hooks; }
