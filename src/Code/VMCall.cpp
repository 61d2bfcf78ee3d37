// Calls of scripts, built-ins and extension functions by the general path,
// returns, and with-statements.
#include "Code/VMCall.h"

#include <utility>
#include <vector>

#include "Base/Console.h"
#include "Core/Function.h"
#include "Run/Instance.h"
#include "Services/Platform.h"
#include "Services/World.h"

namespace vm {

// Moves the n arguments on top (the first on top) into an array in order.
void TakeArguments(VMRun* run, int32_t n, GameValue* args) {
  // With two arguments, args[0] comes from the top slot and args[1] from the one below it.
  for (int32_t i = 0; i < n; ++i) {
    args[i] = run->stack[run->top - 1 - i];
    // On the stack pad holds the slot's type tag, which has no place in a plain argument value.
    args[i].pad = 0;
    // The value now belongs to args. Leaving it in the slot as well would give it two owners and
    // risk a second release.
    run->stack[run->top - 1 - i] = GameValue{};
  }
  run->top -= n;
}

// A script without byte code is finished here and its result pushed. One with byte code is only
// entered: the loop goes on in its first word, and the result is pushed by Return when its `ret`
// runs.
void CallScript(VMRun* run, int32_t index, int32_t n) {
  CScript* script = Script_Data(index);
  if (script == nullptr) {
    VM_Error("call to non-existent script\n");
    return;
  }
  CCode* code = ByteCodeOf(script);
  if (code == nullptr) {
    // Native scripts run through the script call; a script without byte code gives 0.
    GameValue args[kCodeArgumentCount];
    // The arguments leave the stack even when nothing is run, so the call always replaces n slots
    // with one result.
    TakeArguments(run, n, args);
    GameValue result{};
    if (script->native != nullptr || (script->code != nullptr && script->code->native != nullptr)) {
      Script_Execute(index, run->self, run->other, n, &result, args);
      CellsTouched(run);
    }
    for (int32_t i = 0; i < n; ++i) Value_Free(&args[i]);
    PushValue(run, result);
    return;
  }
  // EnterScript does not test the depth itself, so this has to come first. With kVMMaxCallDepth
  // frames open the next call is refused, and its arguments are released from the stack.
  if (static_cast<int32_t>(run->frames.size()) >= kVMMaxCallDepth) {
    for (int32_t i = 0; i < n; ++i) VM_FreeSlot(&run->stack[--run->top]);
    StackOverflow(code);
    Stop(run);
    return;
  }
  if (g_codeState.vm.trace) RunnerConsole().Output("script call = %s\n", script->name.c_str());
  // The pc given here is stored in the new frame, and Return resumes the caller from it.
  EnterScript(run, code, n, run->pc, run->top);
  // EnterScript leaves top and pc to its caller. It set the floor to top - n, so a top of 10 with
  // 3 arguments drops to 7, below the slots already moved into cells. The pc needs its reset
  // because a script calling itself skips Enter.
  run->top = run->floor;
  run->pc = 0;
}

// The order matters. LeaveScript expects the script's stack slots and with-records to be gone, and
// it removes the frame, so the pc is read before it. The result is pushed last, onto the caller's
// part of the stack.
void Return(VMRun* run, GameValue result) {
  Unwind(run);
  run->pc = run->frames.back().pc;
  LeaveScript(run);
  PushValue(run, result);
}

void Call(VMRun* run, uint32_t word, int32_t id) {
  if ((VM_TypeByte(word) & 0x0F) != VMT_INT) {
    VM_Error("DoCall :: Execution Engine type error");
    return;
  }
  const int32_t n = VM_CallCount(word);
  // Bounds n by the size of the args array below and keeps the call from taking slots under the
  // running frame's floor.
  if (n > kCodeArgumentCount || run->top - n < run->floor) {
    VM_Error("DoCall :: Execution Engine - the stack does not hold the call's arguments");
    return;
  }
  // All slots go through VM_OwnSlot before their tags are read, as the test that follows accepts
  // nothing but the `.v` tag.
  for (int32_t i = 0; i < n; ++i) VM_OwnSlot(&run->stack[run->top - 1 - i]);
  for (int32_t i = 0; i < n; ++i) {
    if (run->stack[run->top - 1 - i].pad != VM_SlotTag(VMT_VAR)) {
      VM_Error("DoCall :: Execution Engine - the stack does not hold the call's arguments");
      return;
    }
  }
  // Ids fall into three ranges: built-ins from 0, scripts from kScriptIdBase and extension
  // functions from kExtensionIdBase. Scripts branch off before the arguments are taken, because
  // CallScript takes them from the stack itself.
  if (id >= kScriptIdBase && id < kExtensionIdBase) {
    CallScript(run, id - kScriptIdBase, n);
    return;
  }
  GameValue args[kCodeArgumentCount];
  TakeArguments(run, n, args);
  GameValue result{};
  if (id >= 0 && id < kScriptIdBase) {
    FunctionEntry* entry = Function_Entry(id);
    if (g_codeState.vm.trace && entry) RunnerConsole().Output("func call = %s\n", entry->name);
    // An id without a routine leaves the result as it was initialised; it is still pushed, so
    // later code finds the stack as deep as it expects.
    if (entry != nullptr && entry->routine != nullptr) {
      entry->routine(result, run->self, run->other, n, args);
      CellsTouched(run);
    }
  }
  // Script-code extension functions run here too, as they do in the tree interpreter.
  bool failed = false;
  if (id >= kExtensionIdBase) {
    failed = !Services_Platform().CallExtension(id - kExtensionIdBase, run->self, run->other, n, args, &result);
    CellsTouched(run);
  }
  // A failed extension call is reported only after the arguments are released and the result is
  // pushed, so the stack is already in order when the error is raised.
  for (int32_t i = 0; i < n; ++i) Value_Free(&args[i]);
  PushValue(run, result);
  if (failed)
    VM_Error("DoCall :: Execution Error - call of extension function %d: %s", id - kExtensionIdBase,
             Code_LastErrorText());
}

// ---- With ----

void PushWithSlot(VMRun* run, VMWith record) {
  run->withs.push_back(std::move(record));
  // with_count mirrors the size of withs and has to change with it: EnterScript stores it as the
  // called script's with-floor.
  run->with_count = run->withs.size();
  GameValue* slot = &run->stack[run->top++];
  // The slot holds the record's index, 0 for the first, by which PopEnv checks that slot and
  // record belong together.
  VM_SetSlotLong(slot, 0, static_cast<int64_t>(run->withs.size() - 1));
  slot->pad = VM_SLOT_WITH;
}

// Collects ids and not pointers, so that PopEnv can look each instance up again when its turn
// comes. The changed and activation lists are not limited to one object, hence the object test for
// those two.
void CollectObject(int32_t object, std::vector<int32_t>* ids) {
  IWorldService& world = Services_World();
  auto take = [ids](Instance* inst) {
    if (inst->IsLive()) ids->push_back(inst->id);
    return true;
  };
  auto take_of_object = [ids, object](Instance* inst) {
    if (inst->object_index == object && inst->IsLive()) ids->push_back(inst->id);
    return true;
  };
  world.VisitObjectInstances(object, take);
  world.VisitChangedInstances(take_of_object);
  world.VisitActivationInstances(take_of_object);
}

bool PushEnv(VMRun* run) {
  if (!CheckTop(run, VMT_INT, "PushEnv")) return false;
  // The target is popped first; the with-slot then takes its place on the stack.
  const auto target = static_cast<int32_t>(VM_SlotLong(run->stack[--run->top]));
  if (target == TARGET_LOCAL) {
    VM_Error("Cannot use local in with statement");
    return false;
  }
  if (target == TARGET_GLOBAL) {
    VM_Error("Cannot use global in with statement");
    return false;
  }
  VMWith record;
  record.saved_self = run->self;
  record.saved_other = run->other;
  // Pushed before the target is resolved, so a skipped body also leaves a record and slot that
  // have to be closed.
  PushWithSlot(run, record);
  if (target == TARGET_SELF || target == TARGET_UNQUALIFIED) {
    run->other = run->self;
    return false;
  }
  if (target == TARGET_OTHER) {
    std::swap(run->self, run->other);
    return false;
  }
  if (target < 0 && target != TARGET_ALL) return true;
  if (target >= kInstanceIdBase) {
    Instance* inst = Services_World().FindInstance(target);
    if (inst == nullptr || !inst->IsLive()) return true;
    run->other = run->self;
    run->self = inst;
    return false;
  }
  std::vector<int32_t> ids;
  if (target == TARGET_ALL) {
    Services_World().VisitRoomInstances([&ids](Instance* inst) {
      if (inst->IsLive()) ids.push_back(inst->id);
      return true;
    });
  } else {
    CollectObject(target, &ids);
  }
  if (ids.empty()) return true;
  VMWith& with = run->withs.back();
  Instance* first = nullptr;
  // Two instances run in list order; three or more from the last to the first.
  if (ids.size() == 2) {
    // For ids 5, 6 the first pass runs on 5 and leaves 6 pending.
    first = Services_World().FindInstance(ids[0]);
    with.pending.push_back(ids[1]);
  } else {
    // For ids 5, 6, 7 the first pass runs on 7 and leaves 5, 6 pending; PopEnv takes from the
    // back, so 6 comes next and then 5. A single id leaves nothing pending.
    first = Services_World().FindInstance(ids.back());
    ids.pop_back();
    with.pending = std::move(ids);
  }
  run->other = run->self;
  if (first == nullptr) return true;
  run->self = first;
  return false;
}

bool PopEnv(VMRun* run, bool unwind) {
  const bool open = run->top > run->floor && run->stack[run->top - 1].pad == VM_SLOT_WITH;
  const auto index = open ? static_cast<size_t>(VM_SlotLong(run->stack[run->top - 1])) : 0;
  // The slot must name the innermost record, and that record must lie at or above the running
  // script's with-floor, so a script cannot close a with-statement of its caller.
  if (!open || index + 1 != run->withs.size() || index < WithFloor(run)) {
    VM_Error("PopEnv :: Execution Engine - no with-statement is open");
    return false;
  }
  VMWith& with = run->withs.back();
  // Unwinding drops the instances still pending and goes straight to restoring self and other.
  while (!unwind && !with.pending.empty()) {
    const int32_t id = with.pending.back();
    with.pending.pop_back();
    Instance* inst = Services_World().FindInstance(id);
    // An instance that can no longer be found by its id is passed over, and the next pending one
    // is tried.
    if (inst == nullptr) continue;
    run->self = inst;
    return true;
  }
  // Read before pop_back, which destroys the record that with refers to.
  run->self = with.saved_self;
  run->other = with.saved_other;
  run->withs.pop_back();
  run->with_count = run->withs.size();
  run->stack[--run->top] = GameValue{};
  return false;
}

bool EnterWithOnOne(VMRun* run, GameValue* slot) {
  if (slot->pad != VM_SlotTag(VMT_INT)) return false;
  const int64_t target = VM_SlotLong(*slot);
  if (target != TARGET_SELF && target != TARGET_UNQUALIFIED && target != TARGET_OTHER) return false;
  Instance* const self = run->self;
  // The empty pending list is what later lets LeaveWithOnOne close this record. The target was
  // read out beforehand, since the slot is overwritten in place and the top stays where it is.
  run->withs.push_back(VMWith{self, run->other, {}});
  run->with_count = run->withs.size();
  VM_SetSlotLong(slot, 0, static_cast<int64_t>(run->with_count - 1));
  slot->pad = VM_SLOT_WITH;
  if (target == TARGET_OTHER) {
    run->self = run->other;
    run->other = self;
  } else {
    run->other = self;
  }
  return true;
}

bool LeaveWithOnOne(VMRun* run, const GameValue* slot) {
  if (slot->pad != VM_SLOT_WITH) return false;
  const auto index = static_cast<size_t>(VM_SlotLong(*slot));
  // The same ownership test as in PopEnv, but a mismatch is no error here: returning false leaves
  // the case to the general path.
  if (index + 1 != run->withs.size() || index < WithFloor(run) || !run->withs.back().pending.empty()) return false;
  const VMWith& with = run->withs.back();
  run->self = with.saved_self;
  run->other = with.saved_other;
  run->withs.pop_back();
  run->with_count = run->withs.size();
  return true;
}

bool Ret(VMRun* run, uint32_t word, GameValue* result) {
  const uint8_t type = VM_TypeByte(word) & 0x0F;
  // The type is tested first, so CheckTop never sees one beyond VMT_STRING.
  if (type > VMT_STRING || !CheckTop(run, type, "Ret")) {
    if (type > VMT_STRING) VM_Error("Ret :: Execution Engine type error");
    return false;
  }
  // Taken off the stack before Unwind runs, so the value survives the clearing of the frame.
  GameValue value = SlotToValue(&run->stack[--run->top], type);
  // Without a frame this is the run's outermost code, so the run ends. The value replaces what
  // result held, which is released first, or is itself released when nobody asked for it.
  if (run->frames.empty()) {
    Unwind(run);
    if (result) {
      Value_Free(result);
      *result = value;
    } else {
      Value_Free(&value);
    }
    return true;
  }
  // False keeps the loop running, now in the calling code.
  Return(run, value);
  return false;
}

}  // namespace vm
