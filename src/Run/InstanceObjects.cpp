#include "Run/InstanceObjects.h"

#include "Base/ProcessReset.h"
#include "Run/RunModuleState.h"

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

}  // namespace

void Instance_SetObjectTable(IObjectTable* table) { Run_State().object_table = table; }

namespace {
// The process reset: no object table.
void InstanceObjects_Reset() { Instance_SetObjectTable(nullptr); }
}  // namespace
TDL_PROCESS_RESET(Services, 100, InstanceObjects_Reset);

IObjectTable& Instance_ObjectTable() {
  static NoObjects none;  // stateless
  IObjectTable* table = Run_State().object_table;
  return table ? *table : none;
}
