// Dot access: which instances a target number reaches, and the reads and writes
// of their variables and slots.
#include "Run/InstanceVariables.h"

#include "Base/ProcessReset.h"
#include "Run/Instance.h"
#include "Services/World.h"
#include "Variable/Variable.h"

namespace {


// The first live instance of a walk that passes the filter.
template <typename Walk, typename Filter>
Instance* FirstLive(Walk walk, Filter filter) {
  Instance* found = nullptr;
  walk([&](Instance* inst) {
    if (inst && inst->IsLive() && filter(inst)) {
      found = inst;
      return false;
    }
    return true;
  });
  return found;
}

// A read of an object target: its own instances, then those changed into it
// this phase, then those activated this phase.
Instance* ReadObject(IWorldService& world, int32_t object) {
  auto any = [](Instance*) { return true; };
  auto of_object = [object](Instance* inst) { return inst->object_index == object; };
  if (Instance* inst = FirstLive([&](InstanceVisitor v) { world.VisitObjectInstances(object, v); }, any)) {
    return inst;
  }
  if (Instance* inst = FirstLive([&](InstanceVisitor v) { world.VisitChangedInstances(v); }, of_object)) {
    return inst;
  }
  return FirstLive([&](InstanceVisitor v) { world.VisitActivationInstances(v); }, of_object);
}

// The instance's slot cell to write, or null when it has no slots or the slot
// is outside them.
GameValue* SlotCell(Instance* inst, int32_t slot) {
  if (slot >= Variable_SlotCount()) return nullptr;
  return inst->slots.Cell(slot);
}

// A read of the slot into out; false as for a write. A cell never written is
// read from a zero of its own, so a read makes no page.
bool ReadSlot(Instance* inst, int32_t slot, int32_t index, GameValue* out) {
  if (slot >= Variable_SlotCount() || !inst->slots.Peek(slot)) return false;
  GameValue zero{};
  GameValue* cell = inst->slots.Find(slot);
  return Value_GetElement(out, cell ? cell : &zero, index);
}

}  // namespace


bool Variable_GetUser(Instance* inst, int32_t id, int32_t index, GameValue* out) {
  if (id < kBuiltinVariableLimit) return false;
  if (!inst->vars) return Variable_MissValue(out);
  return inst->vars->GetVar(id, index, out);
}

bool Variable_SetUser(Instance* inst, int32_t id, int32_t index, const GameValue* value) {
  if (id < kBuiltinVariableLimit) return false;
  if (inst->vars) inst->vars->SetVar(id, index, value);
  return true;
}

Instance* Variable_ReadTarget(int32_t target) {
  IWorldService& world = Services_World();
  if (target == kTargetAll) {
    return FirstLive([&](InstanceVisitor v) { world.VisitRoomInstances(v); },
                     [](Instance*) { return true; });
  }
  if (target >= kInstanceIdBase) {
    // A deactivated instance is still read by its id.
    Instance* inst = world.FindInstance(target);
    return inst && !inst->marked ? inst : nullptr;
  }
  if (target >= 0) return ReadObject(world, target);
  return nullptr;
}

bool Variable_WriteTargets(int32_t target, InstanceVisitor visit) {
  IWorldService& world = Services_World();
  if (target == kTargetAll) {
    world.VisitRoomInstances([&](Instance* inst) {
      if (inst && inst->IsLive()) visit(inst);
      return true;
    });
    return true;
  }
  if (target >= kInstanceIdBase) {
    Instance* inst = world.FindInstance(target);
    if (inst && !inst->marked) visit(inst);
    return true;
  }
  if (target >= 0) {
    world.VisitObjectInstances(target, [&](Instance* inst) {
      if (inst && inst->IsLive()) visit(inst);
      return true;
    });
    // Activated instances are not written, only read.
    world.VisitChangedInstances([&](Instance* inst) {
      if (inst && inst->IsLive() && inst->object_index == target) visit(inst);
      return true;
    });
    return true;
  }
  return false;
}

bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t index, GameValue* out) {
  Instance* inst = Variable_ReadTarget(target);
  return inst ? Variable_BuiltinTable().Get(inst, id, index, out) : false;
}

bool Variable_GetSlot(int32_t target, int32_t slot, int32_t index, GameValue* out) {
  Instance* inst = Variable_ReadTarget(target);
  return inst ? ReadSlot(inst, slot, index, out) : false;
}

bool Variable_GetSlot_Object(int32_t object, int32_t slot, int32_t index, GameValue* out) {
  Instance* inst = ReadObject(Services_World(), object);
  return inst ? ReadSlot(inst, slot, index, out) : false;
}

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t index, const GameValue* value) {
  bool result = true;
  IBuiltinVariableTable& table = Variable_BuiltinTable();
  bool reached = Variable_WriteTargets(target, [&](Instance* inst) {
    result = table.Set(inst, id, index, value);
    return true;
  });
  return reached ? result : false;
}

bool Variable_SetSlot(int32_t target, int32_t slot, int32_t index, const GameValue* value) {
  return Variable_WriteTargets(target, [&](Instance* inst) {
    if (GameValue* cell = SlotCell(inst, slot)) Value_SetElement(cell, value, index);
    return true;
  });
}

bool UserVariablesOnly::Get(Instance* inst, int32_t id, int32_t index, GameValue* out) {
  return Variable_GetUser(inst, id, index, out);
}

bool UserVariablesOnly::Set(Instance* inst, int32_t id, int32_t index, const GameValue* value) {
  return Variable_SetUser(inst, id, index, value);
}

namespace {

UserVariablesOnly g_userVariablesOnly;  // stateless

// The process reset: the user variables only, after the variable layer took
// its table back (Variable_ResetState).
void InstanceVariables_Reset() { Variable_SetBuiltinTable(&g_userVariablesOnly); }

}  // namespace

TDL_PROCESS_RESET(Tables, 92, InstanceVariables_Reset);
