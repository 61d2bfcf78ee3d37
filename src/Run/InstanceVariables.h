// The variables of instances as scripts reach them: the user-variable halves of
// the built-in getter and setter, and dot access through a target (self,
// other, all, an object or an instance id) in the world.
#pragma once

#include <cstdint>

#include "Core/Value.h"
#include "Services/InstanceVisitor.h"
#include "Variable/Variable.h"

struct Instance;

// The user-variable halves of the built-in getter and setter: ids above 9999 go
// to the instance's list (an instance without one reads as an empty list);
// built-in ids give false.
bool Variable_GetUser(Instance* inst, int32_t id, int32_t index, GameValue* out);
bool Variable_SetUser(Instance* inst, int32_t id, int32_t index, const GameValue* value);

// ---- Dot access ------------------------------------------------------------

// The one instance a read of the target reaches, or null.
Instance* Variable_ReadTarget(int32_t target);
// Visits every instance a write to the target reaches, in order; false for a
// negative target other than all (nothing visited).
bool Variable_WriteTargets(int32_t target, InstanceVisitor visit);

bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t index, GameValue* out);
bool Variable_GetSlot(int32_t target, int32_t slot, int32_t index, GameValue* out);
bool Variable_GetSlot_Object(int32_t object, int32_t slot, int32_t index, GameValue* out);
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t index, const GameValue* value);
bool Variable_SetSlot(int32_t target, int32_t slot, int32_t index, const GameValue* value);

// The table in place until the built-ins are installed (the process reset
// puts it back): no built-ins, and every id goes to the user-variable halves
// above. Fakes derive from it.
class UserVariablesOnly : public IBuiltinVariableTable {
 public:
  bool Get(Instance* inst, int32_t id, int32_t index, GameValue* out) override;
  bool Set(Instance* inst, int32_t id, int32_t index, const GameValue* value) override;
  const char* Name(int32_t) override { return "<unknown built-in variable>"; }
  int32_t Find(const char*) override { return -1; }
  void FreeNames() override {}
};
