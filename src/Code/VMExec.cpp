// The byte-code VM: runs, script calls, with-statements, variable access.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Code/Code.h"
#include "Code/CodeExec.h"
#include "Code/CodeStack.h"
#include "Code/Console.h"
#include "Code/Error.h"
#include "Code/Function.h"
#include "Code/NativeCode.h"
#include "Code/VM.h"
#include "Code/VMInternal.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Runner/CommandLine.h"
#include "Runner/Messages.h"
#include "Script/Script.h"
#include "Services/CodeEngine.h"
#include "Services/World.h"
#include "Variable/Variable.h"

namespace {

constexpr int32_t kInitialSlots = 1024;  // 16 KB
constexpr int32_t kHeadroomSlots = 64;   // room any one instruction may push
// VM_OperandSize in words, by the low type bits (looked up for every word).
constexpr int32_t kOperandWords[16] = {2, 1, 1, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// A with-statement's record: who to restore and who is still to be visited.
struct VMWith {
  Instance* saved_self = nullptr;
  Instance* saved_other = nullptr;
  std::vector<int32_t> pending;  // instance ids, the next to visit last
};

// A script call's record: the caller's state.
struct VMFrame {
  int32_t pc = 0;
  Instance* self = nullptr;
  Instance* other = nullptr;
  CCode* code = nullptr;
  int32_t argument_count = 0;
  CVariableList* locals = nullptr;
  int32_t floor = 0;        // the caller's stack floor
  size_t with_floor = 0;    // the caller's with-records
  GameValue arguments[kCodeArgumentCount];
};

struct VMRun {
  CCode* code = nullptr;
  const uint32_t* words = nullptr;
  int32_t size = 0;   // words
  int32_t pc = 0;     // words
  Instance* self = nullptr;
  Instance* other = nullptr;
  CVariableList* locals = nullptr;
  GameValue* stack = nullptr;
  int32_t capacity = 0;
  int32_t top = 0;
  int32_t floor = 0;  // slots below belong to callers
  std::vector<VMFrame> frames;
  std::vector<VMWith> withs;
  size_t with_floor = 0;
  bool stopped = false;
};

struct VMProcess {
  VMRun* current = nullptr;
  int32_t run_depth = 0;
  std::vector<std::unique_ptr<CVariableList>> locals_pool;
  int32_t locals_used = 0;
  uint32_t branches = 0;
  bool trace = false;
};
VMProcess g_vm;

CVariableList* TakeLocals() {
  if (g_vm.locals_used == static_cast<int32_t>(g_vm.locals_pool.size()))
    g_vm.locals_pool.push_back(std::make_unique<CVariableList>());
  CVariableList* list = g_vm.locals_pool[static_cast<size_t>(g_vm.locals_used++)].get();
  if (list->Count() > 0) list->Clear();
  return list;
}

void ReturnLocals(CVariableList* list) {
  list->Clear();
  if (g_vm.locals_used > 0) --g_vm.locals_used;
}

// ---- Stack ----

bool Grow(VMRun* run) {
  if (run->capacity >= kVMMaxStackSlots) return false;
  int32_t capacity = run->capacity * 2;
  if (capacity > kVMMaxStackSlots) capacity = kVMMaxStackSlots;
  auto* stack = static_cast<GameValue*>(MEM_ALLOC(static_cast<size_t>(capacity) * sizeof(GameValue), 1));
  std::memcpy(static_cast<void*>(stack), run->stack, static_cast<size_t>(run->top) * sizeof(GameValue));
  MEM_FREE(run->stack);
  run->stack = stack;
  run->capacity = capacity;
  return true;
}

void StackOverflow(const CCode* code) {
  VM_Error("Stack overflow...\n%s", code ? code->name.c_str() : "");
}

void Stop(VMRun* run) { run->stopped = true; }

bool CheckTop(VMRun* run, uint8_t type, const char* routine) {
  if (run->top > run->floor && run->stack[run->top - 1].pad == VM_SlotTag(type)) return true;
  VM_Error("%s :: Execution Engine - the stack does not hold the instruction's types", routine);
  return false;
}

// Converts a typed slot to a GameValue (the slot's string passes to it).
GameValue SlotToValue(GameValue* slot, uint8_t type) {
  GameValue v{};
  switch (type) {
    case VMT_DOUBLE: v.real = slot->real; break;
    case VMT_INT:
    case VMT_LONG: v.real = static_cast<double>(VM_SlotLong(*slot)); break;
    case VMT_BOOL: v.real = VM_SlotLong(*slot) != 0 ? 1.0 : 0.0; break;
    case VMT_STRING:
      v.kind = VALUE_STRING;
      v.str = VM_SlotText(*slot);
      break;
    case VMT_VAR:
      v = *slot;
      v.pad = 0;
      break;
    default: break;
  }
  *slot = GameValue{};
  return v;
}

void PushValue(VMRun* run, const GameValue& v) {
  GameValue* slot = &run->stack[run->top++];
  *slot = v;
  slot->pad = VM_SlotTag(VMT_VAR);
}

// Pops every slot down to the floor, releasing what they own.
void Unwind(VMRun* run) {
  while (run->top > run->floor) VM_FreeSlot(&run->stack[--run->top]);
  run->withs.resize(run->with_floor);
}

// ---- Variables ----

struct VMAddress {
  int32_t id = 0;
  int32_t index = -1;
  int32_t target = 0;
};

// Decodes a variable reference, popping the index and target it does not carry.
bool Address(VMRun* run, uint32_t word, uint32_t ref, VMAddress* at, int32_t extra_below, const char* routine) {
  at->id = static_cast<int32_t>(ref & kVMVarIdMask);
  int32_t depth = extra_below;
  if (!(ref & kVMVarNoIndex)) {
    if (run->top - depth <= run->floor || run->stack[run->top - 1 - depth].pad != VM_SlotTag(VMT_INT)) {
      VM_Error("%s :: Execution Engine - the stack does not hold the instruction's types", routine);
      return false;
    }
    ++depth;
  }
  if (!(ref & kVMVarTargetInWord)) {
    if (run->top - depth <= run->floor || run->stack[run->top - 1 - depth].pad != VM_SlotTag(VMT_INT)) {
      VM_Error("%s :: Execution Engine - the stack does not hold the instruction's types", routine);
      return false;
    }
  }
  // Both checked: now take them (the index on top of the target).
  GameValue* base = run->stack + run->top - extra_below;
  int32_t taken = 0;
  if (!(ref & kVMVarNoIndex)) {
    ++taken;
    at->index = static_cast<int32_t>(VM_SlotLong(base[-taken]));
  }
  if (!(ref & kVMVarTargetInWord)) {
    ++taken;
    at->target = static_cast<int32_t>(VM_SlotLong(base[-taken]));
  } else {
    at->target = static_cast<int16_t>(word & 0xFFFFu);
    if (ref & kVMVarInstanceTarget) at->target += kInstanceIdBase;
  }
  if (taken > 0) {
    // Close the gap under the slots above (the value of a `pop.i` layout).
    std::memmove(static_cast<void*>(base - taken), base, static_cast<size_t>(extra_below) * sizeof(GameValue));
    run->top -= taken;
  }
  return true;
}

bool Read(VMRun* run, const VMAddress& at, GameValue* out) {
  switch (at.target) {
    case TARGET_LOCAL: return run->locals->GetVar(at.id, at.index, out);
    case TARGET_NOONE: return true;
    case TARGET_UNQUALIFIED:
      if (Variable_Global_IsDeclared(at.id)) return Variable_Global_Read(at.id, at.index, out);
      return Variable_BuiltinTable().Get(run->self, at.id, at.index, out);
    case TARGET_SELF: return Variable_BuiltinTable().Get(run->self, at.id, at.index, out);
    case TARGET_OTHER: return Variable_BuiltinTable().Get(run->other, at.id, at.index, out);
    case TARGET_GLOBAL: return Variable_Global_Read(at.id, at.index, out);
    default: return Variable_GetOnTarget(at.target, at.id, at.index, out);
  }
}

bool Write(VMRun* run, const VMAddress& at, const GameValue* value) {
  switch (at.target) {
    case TARGET_LOCAL: run->locals->SetVar(at.id, at.index, value); return true;
    case TARGET_UNQUALIFIED:
      if (Variable_Global_IsDeclared(at.id)) {
        Variable_Global_Write(at.id, at.index, value);
        return true;
      }
      return Variable_BuiltinTable().Set(run->self, at.id, at.index, value);
    case TARGET_GLOBAL: Variable_Global_Write(at.id, at.index, value); return true;
    case TARGET_NOONE: return true;
    case TARGET_SELF: return Variable_BuiltinTable().Set(run->self, at.id, at.index, value);
    case TARGET_OTHER: return Variable_BuiltinTable().Set(run->other, at.id, at.index, value);
    default: return Variable_SetOnTarget(at.target, at.id, at.index, value);
  }
}

// A plain local holding a real: most reads in loops.
inline bool PushLocalReal(VMRun* run, uint32_t word, uint32_t ref) {
  if ((ref & (kVMVarNoIndex | kVMVarTargetInWord | kVMVarInstanceTarget)) != (kVMVarNoIndex | kVMVarTargetInWord) ||
      static_cast<int16_t>(word & 0xFFFFu) != TARGET_LOCAL)
    return false;
  const VarNode* node = run->locals->Find(static_cast<int32_t>(ref & kVMVarIdMask));
  if (node == nullptr || node->value.kind != VALUE_REAL) return false;
  GameValue* slot = &run->stack[run->top++];
  slot->kind = VALUE_REAL;
  slot->pad = VM_SlotTag(VMT_VAR);
  slot->real = node->value.real;
  return true;
}

// A real stored into a plain local that holds a real.
inline bool PopLocalReal(VMRun* run, uint32_t word, uint32_t ref) {
  if ((ref & (kVMVarNoIndex | kVMVarTargetInWord | kVMVarInstanceTarget)) != (kVMVarNoIndex | kVMVarTargetInWord) ||
      static_cast<int16_t>(word & 0xFFFFu) != TARGET_LOCAL || (VM_TypeByte(word) & 0x0F) != VMT_VAR ||
      run->top <= run->floor)
    return false;
  const uint8_t type = VM_TypeByte(word) >> 4;
  const GameValue& top = run->stack[run->top - 1];
  if (top.pad != VM_SlotTag(type)) return false;
  double d;
  if (type == VMT_VAR && top.kind == VALUE_REAL) {
    d = top.real;
  } else if (type == VMT_DOUBLE) {
    d = top.real;
  } else if (type == VMT_INT) {
    d = static_cast<double>(VM_SlotLong(top));
  } else {
    return false;
  }
  VarNode* node = run->locals->Find(static_cast<int32_t>(ref & kVMVarIdMask));
  if (node == nullptr || node->value.kind != VALUE_REAL) return false;
  node->value.real = d;
  run->stack[--run->top] = GameValue{};
  return true;
}

// Arithmetic and comparisons of two reals (`.d`, `.i` or `.v` reals, not two
// integers); false leaves the instruction to the general operators.
inline bool RealOperator(VMRun* run, uint32_t word) {
  if (run->top - 2 < run->floor) return false;
  const uint8_t rt = VM_TypeByte(word) & 0x0F;
  const uint8_t lt = VM_TypeByte(word) >> 4;
  if (lt == VMT_INT && rt == VMT_INT) return false;
  GameValue* r = &run->stack[run->top - 1];
  GameValue* l = &run->stack[run->top - 2];
  if (r->pad != VM_SlotTag(rt) || l->pad != VM_SlotTag(lt)) return false;
  double a, b;
  switch (lt) {
    case VMT_VAR: if (l->kind != VALUE_REAL) return false; a = l->real; break;
    case VMT_DOUBLE: a = l->real; break;
    case VMT_INT: a = static_cast<double>(VM_SlotLong(*l)); break;
    default: return false;
  }
  switch (rt) {
    case VMT_VAR: if (r->kind != VALUE_REAL) return false; b = r->real; break;
    case VMT_DOUBLE: b = r->real; break;
    case VMT_INT: b = static_cast<double>(VM_SlotLong(*r)); break;
    default: return false;
  }
  const double e = Math_Epsilon();
  int32_t truth = -1;
  double x = 0.0;
  switch (VM_Op(word)) {
    case VM_ADD: x = a + b; break;
    case VM_SUB: x = a - b; break;
    case VM_MUL: x = a * b; break;
    // A divisor near zero goes to the general operators, which report it.
    case VM_DIV:
      if (std::fabs(b) < 1e-10) return false;
      x = a / b;
      break;
    case VM_MOD:
      if (std::fabs(b) < 1e-10) return false;
      x = std::fmod(a, b);
      break;
    case VM_SLT: truth = a - b < -e; break;
    case VM_SLE: truth = a - b <= e; break;
    case VM_SEQ: truth = -e < a - b && a - b < e; break;
    case VM_SNE: truth = a - b < -e || a - b > e; break;
    case VM_SGE: truth = a - b >= -e; break;
    case VM_SGT: truth = a - b > e; break;
    default: return false;
  }
  *r = GameValue{};
  --run->top;
  if (truth >= 0) {
    VM_SetSlotLong(l, VMT_BOOL, truth);
  } else if (lt == VMT_VAR || rt == VMT_VAR) {
    l->kind = VALUE_REAL;
    l->pad = VM_SlotTag(VMT_VAR);
    l->real = x;
  } else {
    VM_SetSlotDouble(l, x);
  }
  return true;
}

// The conversions of loop counters, indices and conditions between integers,
// reals and truth values; false leaves the others to the general operators.
inline bool QuickConvert(VMRun* run, uint32_t word) {
  if (run->top <= run->floor) return false;
  const uint8_t from = VM_TypeByte(word) & 0x0F;
  const uint8_t to = VM_TypeByte(word) >> 4;
  GameValue* slot = &run->stack[run->top - 1];
  if (slot->pad != VM_SlotTag(from)) return false;
  if (from == VMT_VAR && slot->kind == VALUE_REAL) {
    if (to == VMT_INT) {
      VM_SetSlotLong(slot, VMT_INT, Real_ToInt32(slot->real));
      return true;
    }
    if (to == VMT_BOOL) {
      VM_SetSlotLong(slot, VMT_BOOL, slot->real > 0.5);
      return true;
    }
    return false;
  }
  if (from == VMT_INT && to == VMT_VAR) {
    slot->real = static_cast<double>(VM_SlotLong(*slot));
    slot->kind = VALUE_REAL;
    slot->pad = VM_SlotTag(VMT_VAR);
    return true;
  }
  if (from == VMT_INT && to == VMT_BOOL) {
    VM_SetSlotLong(slot, VMT_BOOL, VM_SlotLong(*slot) != 0);
    return true;
  }
  return false;
}

void PushVariable(VMRun* run, uint32_t word, uint32_t ref) {
  VMAddress at;
  if (!Address(run, word, ref, &at, 0, "Push")) return;
  GameValue v{};
  ArrayIndexError().failed = false;
  if (!Read(run, at, &v)) {
    const ArrayIndexErrorRecord& e = ArrayIndexError();
    Value_Free(&v);
    if (e.failed) {
      VM_Error("Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", e.row,
               e.column, e.row_count, e.row_length, at.target, Code_Variable_Name(at.id), at.id, at.index);
    } else {
      VM_Error("Push :: Execution Error - Variable Get %d.%s(%d, %d)", at.target, Code_Variable_Name(at.id), at.id,
               at.index);
    }
    return;
  }
  PushValue(run, v);
}

void PopVariable(VMRun* run, uint32_t word, uint32_t ref) {
  const uint8_t layout = VM_TypeByte(word) & 0x0F;
  const uint8_t type = VM_TypeByte(word) >> 4;
  if (layout != VMT_VAR && layout != VMT_INT) {
    VM_Error("Pop :: Execution Error - Instruction malformed");
    return;
  }
  if (type > VMT_STRING || type == VMT_FLOAT) {
    VM_Error("Pop :: Execution Engine");
    return;
  }
  VMAddress at;
  GameValue value{};
  if (layout == VMT_VAR) {
    // The index and target on top, the value below them.
    const int32_t above = ((ref & kVMVarNoIndex) ? 0 : 1) + ((ref & kVMVarTargetInWord) ? 0 : 1);
    if (run->top - above <= run->floor || run->stack[run->top - 1 - above].pad != VM_SlotTag(type)) {
      VM_Error("Pop :: Execution Engine - the stack does not hold the instruction's types");
      return;
    }
    if (!Address(run, word, ref, &at, 0, "Pop")) return;
    value = SlotToValue(&run->stack[--run->top], type);
  } else {
    if (!CheckTop(run, type, "Pop")) return;
    if (!Address(run, word, ref, &at, 1, "Pop")) return;
    value = SlotToValue(&run->stack[--run->top], type);
  }
  ArrayIndexError().failed = false;
  const bool ok = Write(run, at, &value);
  if (!ok || ArrayIndexError().failed) {
    if (ArrayIndexError().failed) {
      VM_Error("Pop :: Execution Error - Variable index out of range %s", Code_Variable_Name(at.id));
    } else {
      VM_Error("Pop :: Execution Error - Variable set failed %s - read only variable?", Code_Variable_Name(at.id));
    }
  }
  Value_Free(&value);
}

// ---- Calls ----

void Enter(VMRun* run, CCode* code) {
  run->code = code;
  run->words = code->code->data;
  run->size = code->code->size / 4;
  run->pc = 0;
}

// Moves the n arguments on top (the first on top) into an array in order.
void TakeArguments(VMRun* run, int32_t n, GameValue* args) {
  for (int32_t i = 0; i < n; ++i) {
    args[i] = run->stack[run->top - 1 - i];
    args[i].pad = 0;
    run->stack[run->top - 1 - i] = GameValue{};
  }
  run->top -= n;
}

void CallScript(VMRun* run, int32_t index, int32_t n) {
  CScript* script = Script_Data(index);
  if (script == nullptr) {
    VM_Error("call to non-existent script\n");
    return;
  }
  GameValue args[kCodeArgumentCount];
  TakeArguments(run, n, args);
  CCode* code = script->code;
  if (code == nullptr || code->code == nullptr || code->native != nullptr) {
    // Native scripts run through the script call; a script without byte code gives 0.
    GameValue result{};
    if (script->native != nullptr || (code != nullptr && code->native != nullptr))
      Script_Execute(index, run->self, run->other, n, &result, args);
    for (int32_t i = 0; i < n; ++i) Value_Free(&args[i]);
    PushValue(run, result);
    return;
  }
  if (static_cast<int32_t>(run->frames.size()) >= kVMMaxCallDepth) {
    for (int32_t i = 0; i < n; ++i) Value_Free(&args[i]);
    StackOverflow(code);
    Stop(run);
    return;
  }
  if (g_vm.trace) RunnerConsole().Output("script call = %s\n", script->name.c_str());
  run->frames.emplace_back();
  VMFrame& frame = run->frames.back();
  frame.pc = run->pc;
  frame.self = run->self;
  frame.other = run->other;
  frame.code = run->code;
  frame.argument_count = Code_ArgumentCount();
  frame.locals = run->locals;
  frame.floor = run->floor;
  frame.with_floor = run->with_floor;
  GameValue* cells = Code_Arguments();
  std::memcpy(static_cast<void*>(frame.arguments), cells, sizeof frame.arguments);
  for (int32_t i = 0; i < kCodeArgumentCount; ++i) cells[i] = i < n ? args[i] : GameValue{};
  Code_ArgumentCount() = n;
  run->locals = TakeLocals();
  run->floor = run->top;
  run->with_floor = run->withs.size();
  Enter(run, code);
}

// Returns from the running script with a value (a `.v` cell).
void Return(VMRun* run, GameValue result) {
  Unwind(run);
  VMFrame& frame = run->frames.back();
  ReturnLocals(run->locals);
  GameValue* cells = Code_Arguments();
  for (int32_t i = 0; i < kCodeArgumentCount; ++i) Value_Free(&cells[i]);
  std::memcpy(static_cast<void*>(cells), frame.arguments, sizeof frame.arguments);
  Code_ArgumentCount() = frame.argument_count;
  run->locals = frame.locals;
  run->self = frame.self;
  run->other = frame.other;
  run->floor = frame.floor;
  run->with_floor = frame.with_floor;
  CCode* code = frame.code;
  const int32_t pc = frame.pc;
  run->frames.pop_back();
  Enter(run, code);
  run->pc = pc;
  PushValue(run, result);
}

void Call(VMRun* run, uint32_t word, int32_t id) {
  if ((VM_TypeByte(word) & 0x0F) != VMT_INT) {
    VM_Error("DoCall :: Execution Engine type error");
    return;
  }
  const int32_t n = static_cast<int32_t>(word & 0xFFFFu);
  if (n > kCodeArgumentCount || run->top - n < run->floor) {
    VM_Error("DoCall :: Execution Engine - the stack does not hold the call's arguments");
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (run->stack[run->top - 1 - i].pad != VM_SlotTag(VMT_VAR)) {
      VM_Error("DoCall :: Execution Engine - the stack does not hold the call's arguments");
      return;
    }
  }
  if (id >= kScriptIdBase && id < kExtensionIdBase) {
    CallScript(run, id - kScriptIdBase, n);
    return;
  }
  GameValue args[kCodeArgumentCount];
  TakeArguments(run, n, args);
  GameValue result{};
  if (id >= 0 && id < kScriptIdBase) {
    FunctionEntry* entry = Function_Entry(id);
    if (g_vm.trace && entry) RunnerConsole().Output("func call = %s\n", entry->name);
    if (entry != nullptr && entry->routine != nullptr) entry->routine(result, run->self, run->other, n, args);
  }
  // Extension functions: none can be called from byte code here; they give 0.
  for (int32_t i = 0; i < n; ++i) Value_Free(&args[i]);
  PushValue(run, result);
}

// ---- With ----

void PushWithSlot(VMRun* run, VMWith record) {
  run->withs.push_back(std::move(record));
  GameValue* slot = &run->stack[run->top++];
  VM_SetSlotLong(slot, 0, static_cast<int64_t>(run->withs.size() - 1));
  slot->pad = VM_SLOT_WITH;
}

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

// Returns true when the body is to be skipped.
bool PushEnv(VMRun* run) {
  if (!CheckTop(run, VMT_INT, "PushEnv")) return false;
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
    first = Services_World().FindInstance(ids[0]);
    with.pending.push_back(ids[1]);
  } else {
    first = Services_World().FindInstance(ids.back());
    ids.pop_back();
    with.pending = std::move(ids);
  }
  run->other = run->self;
  if (first == nullptr) return true;
  run->self = first;
  return false;
}

// Returns true when the branch back to the body is taken.
bool PopEnv(VMRun* run, bool unwind) {
  if (run->top <= run->floor || run->stack[run->top - 1].pad != VM_SLOT_WITH) {
    VM_Error("PopEnv :: Execution Engine - no with-statement is open");
    return false;
  }
  const auto index = static_cast<size_t>(VM_SlotLong(run->stack[run->top - 1]));
  if (index + 1 != run->withs.size() || index < run->with_floor) {
    VM_Error("PopEnv :: Execution Engine - no with-statement is open");
    return false;
  }
  VMWith& with = run->withs.back();
  while (!unwind && !with.pending.empty()) {
    const int32_t id = with.pending.back();
    with.pending.pop_back();
    Instance* inst = Services_World().FindInstance(id);
    if (inst == nullptr) continue;
    run->self = inst;
    return true;
  }
  run->self = with.saved_self;
  run->other = with.saved_other;
  run->withs.pop_back();
  run->stack[--run->top] = GameValue{};
  return false;
}

// ---- The loop ----

void Execute(VMRun* run, GameValue* result) {
  for (;;) {
    if (run->stopped) return;
    if (run->pc >= run->size) {
      if (run->frames.empty()) return;
      Return(run, GameValue{});
      continue;
    }
    if (run->capacity - run->top < kHeadroomSlots && !Grow(run)) {
      StackOverflow(run->code);
      Stop(run);
      return;
    }
    const int32_t at = run->pc;
    const uint32_t word = run->words[run->pc++];
    const uint32_t* operand = run->words + run->pc;
    if (VM_HasOperand(word)) run->pc += kOperandWords[(word >> 16) & 0x0F];
    const uint8_t op = VM_Op(word);
    switch (op) {
      case VM_PUSH: {
        GameValue* slot = &run->stack[run->top];
        switch (VM_TypeByte(word) & 0x0F) {
          case VMT_DOUBLE: {
            double d;
            std::memcpy(&d, operand, 8);
            VM_SetSlotDouble(slot, d);
            ++run->top;
            break;
          }
          case VMT_LONG: {
            int64_t n;
            std::memcpy(&n, operand, 8);
            VM_SetSlotLong(slot, VMT_LONG, n);
            ++run->top;
            break;
          }
          case VMT_INT: VM_SetSlotLong(slot, VMT_INT, static_cast<int32_t>(operand[0])); ++run->top; break;
          case VMT_BOOL: VM_SetSlotLong(slot, VMT_BOOL, operand[0] != 0); ++run->top; break;
          case VMT_IMMEDIATE:
            VM_SetSlotLong(slot, VMT_INT, static_cast<int16_t>(word & 0xFFFFu));
            ++run->top;
            break;
          case VMT_STRING: {
            const auto index = static_cast<size_t>(operand[0]);
            if (index >= run->code->vm_strings.size()) {
              VM_Error("Push :: Execution Engine - string operand names no text of this code");
              break;
            }
            VM_SetSlotString(slot, String_Duplicate(run->code->vm_strings[index].c_str()));
            ++run->top;
            break;
          }
          case VMT_VAR:
            if (!PushLocalReal(run, word, operand[0])) PushVariable(run, word, operand[0]);
            break;
          default: break;
        }
        break;
      }
      case VM_POP:
        if ((VM_TypeByte(word) & 0x0F) == VMT_IMMEDIATE) {
          VM_Error("Pop :: Execution Error - Instruction malformed");
          break;
        }
        if (!PopLocalReal(run, word, operand[0])) PopVariable(run, word, operand[0]);
        break;
      case VM_POPZ: {
        const uint8_t type = VM_TypeByte(word) & 0x0F;
        if (type > VMT_STRING) break;
        if (!CheckTop(run, type, "Popz")) break;
        VM_FreeSlot(&run->stack[--run->top]);
        break;
      }
      case VM_DUP: {
        const uint8_t type = VM_TypeByte(word) & 0x0F;
        const int32_t copies = static_cast<int32_t>(word & 0xFFFFu) + 1;
        if (!CheckTop(run, type, "Dup")) break;
        while (run->capacity - run->top < copies + kHeadroomSlots) {
          if (!Grow(run)) {
            StackOverflow(run->code);
            Stop(run);
            break;
          }
        }
        if (run->stopped) break;
        const GameValue top = run->stack[run->top - 1];
        for (int32_t i = 0; i < copies; ++i) {
          GameValue* slot = &run->stack[run->top++];
          if (type == VMT_VAR) {
            *slot = GameValue{};
            GameValue from = top;
            from.pad = 0;
            Value_Copy(slot, &from);
            slot->pad = VM_SlotTag(VMT_VAR);
          } else if (type == VMT_STRING) {
            VM_SetSlotString(slot, VM_SlotText(top) ? String_Duplicate(VM_SlotText(top)) : nullptr);
          } else {
            *slot = top;
          }
        }
        break;
      }
      case VM_B:
      case VM_BT:
      case VM_BF: {
        if (++g_vm.branches % kVMBranchesPerPump == 0) ProcessMessages();
        bool taken = true;
        if (op != VM_B) {
          if (!CheckTop(run, VMT_BOOL, "Branch")) break;
          const bool truth = (VM_SlotLong(run->stack[--run->top]) & 0xFF) != 0;
          taken = op == VM_BT ? truth : !truth;
        }
        if (taken) run->pc = at + VM_BranchDistance(word);
        break;
      }
      case VM_PUSHENV:
        if (PushEnv(run) && !run->stopped) run->pc = at + VM_BranchDistance(word);
        break;
      case VM_POPENV:
        if (VM_TypeByte(word) == 0xF0) {
          PopEnv(run, true);
        } else if (PopEnv(run, false)) {
          run->pc = at + VM_BranchDistance(word);
        }
        break;
      case VM_CALL: Call(run, word, static_cast<int32_t>(operand[0])); break;
      case VM_RET: {
        const uint8_t type = VM_TypeByte(word) & 0x0F;
        if (type > VMT_STRING || !CheckTop(run, type, "Ret")) {
          if (type > VMT_STRING) VM_Error("Ret :: Execution Engine type error");
          break;
        }
        GameValue value = SlotToValue(&run->stack[--run->top], type);
        if (run->frames.empty()) {
          Unwind(run);
          if (result) {
            Value_Free(result);
            *result = value;
          } else {
            Value_Free(&value);
          }
          return;
        }
        Return(run, value);
        break;
      }
      case VM_EXIT:
        if (run->frames.empty()) {
          Unwind(run);
          return;
        }
        Return(run, GameValue{});
        break;
      case VM_BREAK: {
        const uint32_t what = word & 0xFFFFu;
        if (what == 0xFFFFu) {
          if (!CheckTop(run, VMT_INT, "Break")) break;
          const auto index = static_cast<int32_t>(VM_SlotLong(run->stack[run->top - 1]));
          if (index < 0) {
            VM_Error("Array index must be +'ve");
          } else if (index >= kArrayRowStride) {
            VM_Error("Array index must be < %d", kArrayRowStride);
          }
        }
        break;
      }
      default:
        if (op == VM_CONV && QuickConvert(run, word)) break;
        if (op >= VM_CONV && op <= VM_SGT && !RealOperator(run, word)) {
          // The operators see the stack from the frame's floor up.
          int32_t top = run->top - run->floor;
          VM_Operator(word, run->stack + run->floor, &top);
          run->top = run->floor + top;
        }
        break;
    }
  }
}

}  // namespace

void VM_FreeSlot(GameValue* s) {
  const uint32_t tag = s->pad;
  if (tag == VM_SlotTag(VMT_STRING)) {
    MEM_FREE(VM_SlotText(*s));
  } else if (tag == VM_SlotTag(VMT_VAR)) {
    s->pad = 0;
    Value_Free(s);
  }
  *s = GameValue{};
}

void VM_Error(const char* format, ...) {
  char message[2048] = "";
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (Error_State().debug_evaluating) {
    Error_State().code_error_flag = true;
    if (g_vm.current) Stop(g_vm.current);
    return;
  }
  Error_ReportRuntime(message, true);
  std::fflush(nullptr);
  std::exit(-1);
}

void VM_Init() { g_vm.trace = Runner_Flags().trace != 0; }

void VM_Exec(CCode* code, Instance* self, Instance* other, GameValue* result) {
  if (code == nullptr || code->code == nullptr || code->code->data == nullptr) return;
  if (g_vm.trace) RunnerConsole().Output("script = %s\n", code->name.c_str());
  if (g_vm.run_depth >= kVMMaxRunDepth || Code_StackExhausted()) {
    VMRun* saved = g_vm.current;
    StackOverflow(code);
    g_vm.current = saved;
    return;
  }
  VMRun run;
  Enter(&run, code);
  run.self = self;
  run.other = other;
  run.capacity = kInitialSlots;
  run.stack = static_cast<GameValue*>(MEM_ALLOC(static_cast<size_t>(kInitialSlots) * sizeof(GameValue), 1));
  const int32_t saved_count = Code_ArgumentCount();
  run.locals = TakeLocals();
  VMRun* outer = g_vm.current;
  g_vm.current = &run;
  ++g_vm.run_depth;

  Execute(&run, result);

  if (run.stopped) {
    // Ended by an error while the debugger evaluates: unwind every call.
    while (!run.frames.empty()) Return(&run, GameValue{});
    Unwind(&run);
    if (result) Value_SetReal(result, 0.0);
  } else if (run.top > 0 && result) {
    // Run off the end with a value left: the expression's result.
    GameValue* top = &run.stack[run.top - 1];
    if (top->pad == VM_SlotTag(VMT_VAR)) {
      Value_Free(result);
      *result = *top;
      result->pad = 0;
      *top = GameValue{};
      --run.top;
    }
  }
  run.floor = 0;
  run.with_floor = 0;
  Unwind(&run);
  --g_vm.run_depth;
  Code_ArgumentCount() = saved_count;
  ReturnLocals(run.locals);
  MEM_FREE(run.stack);
  g_vm.current = outer;
}

bool& VM_CallTrace() { return g_vm.trace; }
uint32_t VM_BranchCount() { return g_vm.branches; }
bool VM_Running() { return g_vm.current != nullptr; }

void VM_Reset() {
  g_vm.current = nullptr;
  g_vm.run_depth = 0;
  g_vm.locals_pool.clear();
  g_vm.locals_used = 0;
  g_vm.branches = 0;
  g_vm.trace = false;
}

// ---- The engine ----

namespace {

class VMEngine final : public ICodeEngine {
 public:
  void Init() override { VM_Init(); }
  bool Compile(CCode* code) override {
    if (!Code_TreeEngine().Compile(code)) return false;
    if (VM_Enabled()) CodeGen_Generate(code);
    return true;
  }
  bool ExecuteByteCode(CCode* code, Instance* self, Instance* other, GameValue* result) override {
    VM_Exec(code, self, other, result);
    return true;
  }
  bool Interpret(CCode* code, Instance* self, Instance* other, GameValue* result) override {
    return Code_TreeEngine().Interpret(code, self, other, result);
  }
  void FreeTree(CodeNode* root) override { Code_TreeEngine().FreeTree(root); }
};

VMEngine g_vmEngine;

}  // namespace

ICodeEngine& Code_VMEngine() { return g_vmEngine; }
