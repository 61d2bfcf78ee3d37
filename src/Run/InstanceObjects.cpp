#include "Run/InstanceObjects.h"

#include "Base/ProcessReset.h"

namespace {

// No object exists until the object module installs its table.
class NoObjects final : public IObjectTable {
 public:
  GameObject* Find(int32_t) override { return nullptr; }
  void Defaults(const GameObject*, InstanceObjectDefaults* out) override { *out = InstanceObjectDefaults(); }
  void AddInstance(GameObject*, Instance*) override {}
  void RemoveInstance(GameObject*, Instance*) override {}
  void VisitInstances(int32_t, InstanceVisitor) override {}
};

NoObjects g_noObjects;
IObjectTable* g_table = &g_noObjects;

}  // namespace

void Instance_SetObjectTable(IObjectTable* table) { g_table = table ? table : &g_noObjects; }

namespace {
// The process reset: no object table.
void InstanceObjects_Reset() { Instance_SetObjectTable(nullptr); }
}  // namespace
TDL_PROCESS_RESET(Services, 100, InstanceObjects_Reset);
IObjectTable& Instance_ObjectTable() { return *g_table; }
