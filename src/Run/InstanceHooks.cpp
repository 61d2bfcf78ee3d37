/*
 * Keeps one process-wide set of object callbacks that starts out filled with do-nothing versions.
 * Installing a set replaces every member, and a null one goes back to its do-nothing version, so
 * callers can call through the returned set without testing members for null.
 */
#include "Run/InstanceHooks.h"

namespace {

GameObject* NoObject(int32_t) { return nullptr; }
void NoDefaults(const GameObject*, InstanceObjectDefaults* out) { *out = InstanceObjectDefaults(); }
void NoList(GameObject*, Instance*) {}
void NoVisit(int32_t, InstanceVisitor) {}
InstanceObjectHooks g_object_hooks{NoObject, NoDefaults, NoList, NoList, NoVisit};

}  // namespace

void Instance_SetObjectHooks(const InstanceObjectHooks& hooks) {
  g_object_hooks.find = hooks.find ? hooks.find : NoObject;
  g_object_hooks.defaults = hooks.defaults ? hooks.defaults : NoDefaults;
  g_object_hooks.add_instance = hooks.add_instance ? hooks.add_instance : NoList;
  g_object_hooks.remove_instance = hooks.remove_instance ? hooks.remove_instance : NoList;
  g_object_hooks.visit_instances = hooks.visit_instances ? hooks.visit_instances : NoVisit;
}

const InstanceObjectHooks& Instance_ObjectHooks() { return g_object_hooks; }
