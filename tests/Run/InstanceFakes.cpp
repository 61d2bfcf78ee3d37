/*
 * Backs the instance code's object table with a map of fake objects. Constructing a FakeObjects
 * points the globals here at its map and installs the one shared table; lookups, defaults and list
 * changes then reach the map entries through it. The map constructed last is the one in use.
 */
#include "InstanceFakes.h"

#include <algorithm>

namespace insttest {

namespace {

FakeObjects* g_current = nullptr;
std::map<int32_t, FakeObject>* g_table = nullptr;

// The fake hands out its map entries' addresses as the object pointers.
FakeObject* AsFake(const GameObject* o) {
  // The pointer is really a FakeObject's address, so it must never be read as a GameObject. A
  // std::map keeps entry addresses while others are added.
  return reinterpret_cast<FakeObject*>(const_cast<GameObject*>(o));
}

GameObject* FindFake(int32_t index) {
  if (!g_table) return nullptr;
  auto it = g_table->find(index);
  return it == g_table->end() ? nullptr : reinterpret_cast<GameObject*>(&it->second);
}
class FakeTable final : public IObjectTable {
 public:
  GameObject* Find(int32_t index) override { return FindFake(index); }
  void Defaults(const GameObject* o, InstanceObjectDefaults* out) override { *out = AsFake(o)->defaults; }
  void AddInstance(GameObject* o, Instance* inst) override { AsFake(o)->instances.push_back(inst); }
  void RemoveInstance(GameObject* o, Instance* inst) override {
    auto& v = AsFake(o)->instances;
    auto it = std::find(v.begin(), v.end(), inst);
    if (it != v.end()) v.erase(it);
  }
  void VisitInstances(int32_t index, InstanceVisitor visit) override {
    if (!g_table) return;
    auto it = g_table->find(index);
    if (it == g_table->end()) return;
    for (Instance* inst : it->second.instances) {
      // A visitor that returns false ends the walk.
      if (!visit(inst)) return;
    }
  }
};

FakeTable g_fakeTable;

}  // namespace

FakeObjects::FakeObjects() {
  g_current = this;
  g_table = &objects_;
  Instance_SetObjectTable(&g_fakeTable);
}

FakeObjects::~FakeObjects() {
  Instance_SetObjectTable(nullptr);
  // An older object that goes away must not unhook a newer one's map.
  if (g_current == this) {
    g_current = nullptr;
    g_table = nullptr;
  }
}

FakeObject& FakeObjects::Add(int32_t index, int32_t sprite, int32_t depth, uint32_t flags, int32_t mask) {
  FakeObject& o = objects_[index];
  o.defaults.sprite_index = sprite;
  o.defaults.depth = depth;
  o.defaults.flags = flags;
  o.defaults.mask_index = mask;
  return o;
}

GameObject* FakeObjects::Ptr(int32_t index) { return FindFake(index); }

}  // namespace insttest
