// The stack's slots and the general path to variables: addresses decoded from a
// reference, reads and writes through the variable layer, and the instance and
// global variables the loop reads and writes in place.
#include "Code/VMVariable.h"

#include <algorithm>
#include <cstring>

#include "Code/CodeExec.h"
#include "Code/VMDecode.h"
#include "Code/VMLocals.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Run/BuiltinVariables.h"
#include "Run/InstanceVariables.h"
#include "Variable/Variable.h"

namespace vm {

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
  // Left inside with-statements: back to who ran before the first of them
  // (only they change self and other, so a call's record keeps neither).
  const size_t with_floor = WithFloor(run);
  if (run->withs.size() > with_floor) {
    const VMWith& first = run->withs[with_floor];
    run->self = first.saved_self;
    run->other = first.saved_other;
  }
  run->withs.resize(with_floor);
  run->with_count = with_floor;
}

// ---- Variables ----

namespace {

// The frame slot the layout gave the local, else -1.
int32_t FrameSlotOf(const VMRun* run, int32_t id) {
  for (int32_t i = 0; i < run->local_count; ++i)
    if (run->local_ids[i] == id) return i;
  return -1;
}

// A frame slot's node made the local's (real 0) unless it holds it already.
VarNode* TakeFrameSlot(const VMRun* run, int32_t slot, int32_t id) {
  VarNode* node = run->local_nodes + slot;
  if (node->id != id) {
    node->id = id;
    node->value = GameValue{};
  }
  return node;
}

}  // namespace

VarNode* FindLocal(const VMRun* run, int32_t id) {
  if (const int32_t slot = FrameSlotOf(run, id); slot >= 0) return FrameLocalAt(run, slot, id);
  return run->locals != nullptr ? run->locals->Find(id) : nullptr;
}

VarNode* MakeLocal(VMRun* run, int32_t id) {
  const int32_t slot = FrameSlotOf(run, id);
  if (slot >= 0) return TakeFrameSlot(run, slot, id);
  if (run->locals == nullptr) run->locals = TakeLocals();
  return run->locals->GetOrCreate(id);
}

VarNode* LocalElsewhere(const VMRun* run, int32_t slot, int32_t id) {
  if (const int32_t own = FrameSlotOf(run, id); own >= 0) return FrameLocalAt(run, own, id);
  return SlotNode(run->locals, slot, id);
}

VarNode* NewLocalElsewhere(VMRun* run, int32_t slot, int32_t id) {
  const int32_t own = FrameSlotOf(run, id);
  if (own >= 0) return TakeFrameSlot(run, own, id);
  // In the list, kept in its slot there; the script's first local takes the
  // pool's next list when that is made and empty.
  const auto n = static_cast<uint32_t>(slot);
  CVariableList* list = run->locals;
  if (list == nullptr) {
    list = TakeEmptyLocals();
    if (list == nullptr) list = TakeLocals();
    run->locals = list;
  }
  if (VarNode* node = list->TakeOwnSlot(n, id)) return node;
  return list->NewSlotNode(n, id);
}

struct VMAddress {
  int32_t id = 0;
  int32_t index = -1;
  int32_t target = 0;
};

// Decodes a variable reference, popping the index and target it does not carry.
bool Address(VMRun* run, uint32_t word, uint32_t ref, VMAddress* at, int32_t extra_below, const char* routine) {
  at->id = static_cast<int32_t>(ref & kVMVarIdMask);
  const int32_t stacked = ((ref & kVMVarNoIndex) ? 0 : 1) + ((ref & kVMVarTargetInWord) ? 0 : 1);
  for (int32_t depth = extra_below; depth < extra_below + stacked; ++depth) {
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
    case TARGET_LOCAL: {
      static CVariableList none;  // what a local with no value reads
      VarNode* node = FindLocal(run, at.id);
      if (node == nullptr) return none.GetVar(at.id, at.index, out);
      ArrayIndexError().failed = false;
      return Value_GetElement(out, &node->value, at.index);
    }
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
    case TARGET_LOCAL:
      ArrayIndexError().failed = false;
      Value_SetElement(&MakeLocal(run, at.id)->value, value, at.index);
      return true;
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
  CellsTouched(run);  // argument0.. and argument[] are stores too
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
  if (layout == VMT_VAR) {
    // The index and target on top, the value below them.
    const int32_t above = ((ref & kVMVarNoIndex) ? 0 : 1) + ((ref & kVMVarTargetInWord) ? 0 : 1);
    if (run->top - above <= run->floor || run->stack[run->top - 1 - above].pad != VM_SlotTag(type)) {
      VM_Error("Pop :: Execution Engine - the stack does not hold the instruction's types");
      return;
    }
  } else if (!CheckTop(run, type, "Pop")) {
    return;
  }
  VMAddress at;
  if (!Address(run, word, ref, &at, layout == VMT_VAR ? 0 : 1, "Pop")) return;
  GameValue value = SlotToValue(&run->stack[--run->top], type);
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

// Turns an element word's indices (under `above` slots) into the target and
// combined index a plain `push.v` or `pop` of the element takes, through the
// words the access would otherwise be: the column's `conv.v.i` and index check,
// the row times the stride plus the column. False when it stopped the run.
bool ElementAddress(VMRun* run, uint32_t word, int32_t above, const char* routine) {
  const bool two = (word & kVMElementRow) != 0;
  const int32_t used = two ? 2 : 1;
  if (run->top - above - used < run->floor) {
    VM_Error("%s :: Execution Engine - the stack does not hold the instruction's types", routine);
    return false;
  }
  // The slots above the indices wait aside (one value at most).
  GameValue aside{};
  if (above == 1) {
    aside = run->stack[--run->top];
    run->stack[run->top] = GameValue{};
  }
  auto restore = [&] {
    if (above == 1) run->stack[run->top++] = aside;
  };
  if (word & kVMElementColumnVar) {
    if (!CheckTop(run, VMT_VAR, "Conv")) return restore(), false;
    GeneralOperator(run, 0x03000000u | VMT_INT << 20 | VMT_VAR << 16);
    if (run->stopped) return restore(), false;
  }
  const bool read = std::strcmp(routine, "Push") == 0;
  Break(0xFF0F0000u | (read ? kVMBreakReadIndexCheck : kVMBreakIndexCheck), run->stack, run->top, run->floor);
  if (run->stopped) return restore(), false;
  GameValue* column = &run->stack[run->top - 1];
  int64_t index = VM_SlotLong(*column);
  if (two) {
    GameValue* row = column - 1;
    if (row->pad != VM_SlotTag(VMT_INT)) {
      VM_Error("%s :: Execution Engine - the stack does not hold the instruction's types", routine);
      return restore(), false;
    }
    // The row and column make one 32-bit index, as `mul.i.i` and `add.i.i` wrap.
    index = static_cast<int32_t>(static_cast<uint32_t>(VM_SlotLong(*row)) * static_cast<uint32_t>(kArrayRowStride) +
                                 static_cast<uint32_t>(index));
    VM_SetSlotLong(row, VMT_INT, VM_ElementTarget(word));
    VM_SetSlotLong(column, VMT_INT, index);
  } else {
    VM_SetSlotLong(&run->stack[run->top], VMT_INT, index);
    VM_SetSlotLong(column, VMT_INT, VM_ElementTarget(word));
    ++run->top;
  }
  restore();
  return true;
}

void PushElement(VMRun* run, uint32_t word, uint32_t ref) {
  // A compound's read: the indices copied first, as `dup` copies them.
  if (word & kVMElementKeep) {
    Dup(run, static_cast<uint32_t>(VM_DUP) << 24 | VMT_INT << 16 | ((word & kVMElementRow) ? 0x100u : 0u));
    if (run->stopped) return;
  }
  if (!ElementAddress(run, word, 0, "Push")) return;
  PushVariable(run, static_cast<uint32_t>(VM_PUSH) << 24 | (word & 0x00FF0000u), ref & kVMVarIdMask);
}

void PopElement(VMRun* run, uint32_t word, uint32_t ref) {
  // A compound's store: the operator on the cell's value and the operand
  // first, then the result stored as a `.v` on top of the indices.
  if (const uint8_t op = VM_ElementOperator(word); op != 0) {
    GeneralOperator(run, static_cast<uint32_t>(op) << 24 | VMT_VAR << 20 | (word & 0x00F00000u) >> 4);
    if (run->stopped) return;
    word = (word & ~(kVMElementOperatorMask | 0x00FF0000u)) | VMT_VAR << 20 | VMT_INT << 16;
  }
  const uint32_t layout = (word >> 16) & 0x0F;
  const int32_t used = (word & kVMElementRow) ? 2 : 1;
  if (layout == VMT_VAR) {
    // The value under the indices: they are the top slots.
    if (run->top - used - 1 < run->floor) {
      VM_Error("Pop :: Execution Engine - the stack does not hold the instruction's types");
      return;
    }
  }
  if ((layout == VMT_VAR || layout == VMT_INT) && !ElementAddress(run, word, layout == VMT_INT ? 1 : 0, "Pop")) return;
  PopVariable(run, static_cast<uint32_t>(VM_POP) << 24 | (word & 0x00FF0000u), ref & kVMVarIdMask);
}

// A string local's text plus a string, stored back into the local by the
// next word (`s += x`, `s = s + x`; the store word and its operand as the
// generator recorded them): the left operand is the local's own text, so the
// right one goes on its end in place instead of both being copied into a new
// text. False, with nothing changed, otherwise.
[[gnu::noinline]] bool AppendToLocal(VMRun* run, LocalCache* locals, uint32_t rt, uint32_t w, uint32_t ref) {
  GameValue* left = &run->stack[run->top - 2];
  GameValue* right = &run->stack[run->top - 1];
  const char* tail = nullptr;
  if (rt == VMT_VAR && HeadOf(right) == kHeadVarString) tail = right->str;
  if (rt == VMT_STRING && right->pad == VM_SlotTag(VMT_STRING)) tail = VM_SlotText(*right);
  if (tail == nullptr || tail == left->str) return false;
  constexpr uint32_t kPopSlotVarHigh = static_cast<uint32_t>(VM_POPLOC) << 8 | VMT_VAR << 4 | VMT_VAR;
  constexpr uint32_t kPopVarHigh = static_cast<uint32_t>(VM_POP) << 8 | VMT_VAR << 4 | VMT_VAR;
  VarNode* node = nullptr;
  if ((w >> 16) == kPopSlotVarHigh) {
    node = SlotLocal(run, w, ref);
  } else if ((w >> 16) == kPopVarHigh && (w & 0xFFFFu) == kLocalInWord &&
             (ref & kRefShape) == kPlainInWord) {
    node = locals->Find(static_cast<int32_t>(ref & kVMVarIdMask));
  }
  if (node == nullptr || node->value.kind != VALUE_STRING || node->value.str != left->str) return false;
  // The stack's share of the text goes first, so that the local alone holds it.
  VM_FreeSlot(left);
  if (!Value_AppendText(&node->value, tail)) {
    Value_GetElement(left, &node->value, -1);
    left->pad = VM_SlotTag(VMT_VAR);
    return false;
  }
  VM_FreeSlot(right);
  run->top -= 2;
  run->pc += 2;
  return true;
}

// argument0 .. argument15 by built-in variable id: their number, else -1.
int32_t ArgumentOf(int32_t id) {
  if (id < 0 || id >= kBuiltinVariableLimit) return -1;
  std::vector<int8_t>& known = g_codeState.vm.argument_of;
  if (known.empty()) known.assign(static_cast<size_t>(kBuiltinVariableLimit), -2);
  int8_t& n = known[static_cast<size_t>(id)];
  if (n != -2) return n;
  const char* name = Code_Variable_Name(id);
  if (name == nullptr || name[0] == '<') return -1;  // no built-in table yet: ask again later
  int32_t number = -1;
  if (std::strncmp(name, "argument", 8) == 0 && name[8] >= '0' && name[8] <= '9') {
    number = name[8] - '0';
    if (name[9] != '\0') {
      number = (number != 0 && name[9] >= '0' && name[9] <= '9' && name[10] == '\0') ? number * 10 + (name[9] - '0') : -1;
    }
    if (number >= kCodeArgumentCount) number = -1;
  }
  n = static_cast<int8_t>(number);
  return number;
}

// A view of the local array of node, when it has a first row.
int32_t ViewRoom(const VMBlockView& v) {
  if (v.array->refcount != 1 || v.row->items == nullptr) return 0;
  return static_cast<int32_t>(std::min<size_t>(MemoryManager::GetSize(v.row->items) / sizeof(GameValue),
                                               static_cast<size_t>(kArrayRowStride)));
}

// `dup`: the low byte is the number of copies less one, the next byte the number
// of slots in the copied group less one (a compound assignment copies the
// target and index of its variable, so that both are evaluated once).
void Dup(VMRun* run, uint32_t word) {
  const uint8_t type = VM_TypeByte(word) & 0x0F;
  const int32_t copies = static_cast<int32_t>(word & 0xFFu) + 1;
  const int32_t group = static_cast<int32_t>((word >> 8) & 0xFFu) + 1;
  for (int32_t i = 1; i <= group; ++i) {
    if (run->top - i < run->floor || run->stack[run->top - i].pad != VM_SlotTag(type)) {
      VM_Error("Dup :: Execution Engine - the stack does not hold the instruction's types");
      return;
    }
  }
  while (run->capacity - run->top < copies * group + kHeadroomSlots) {
    if (!Grow(run)) {
      StackOverflow(run->code);
      Stop(run);
      return;
    }
  }
  const int32_t first = run->top - group;
  for (int32_t c = 0; c < copies; ++c) {
    for (int32_t g = 0; g < group; ++g) {
      const GameValue from_slot = run->stack[first + g];
      GameValue* slot = &run->stack[run->top++];
      if (type == VMT_VAR) {
        *slot = GameValue{};
        GameValue from = from_slot;
        from.pad = 0;
        Value_Copy(slot, &from);
        slot->pad = VM_SlotTag(VMT_VAR);
      } else if (type == VMT_STRING) {
        VM_SetSlotString(slot, VM_SlotText(from_slot) ? String_Duplicate(VM_SlotText(from_slot)) : nullptr);
      } else {
        *slot = from_slot;
      }
    }
  }
}

void Break(uint32_t word, const GameValue* stack, int32_t top, int32_t floor) {
  if ((word & 0xFFFFu) != 0xFFFFu) return;
  if (top <= floor || stack[top - 1].pad != VM_SlotTag(VMT_INT)) {
    VM_Error("Break :: Execution Engine - the stack does not hold the instruction's types");
    return;
  }
  const auto index = static_cast<int32_t>(VM_SlotLong(stack[top - 1]));
  if (index < 0) {
    VM_Error("Array index must be +'ve");
  } else if (index >= kArrayRowStride) {
    VM_Error("Array index must be < %d", kArrayRowStride);
  }
}

// The operators the loop does not do itself.
void GeneralOperator(VMRun* run, uint32_t word) {
  // The operators see the stack from the frame's floor up.
  int32_t top = run->top - run->floor;
  VM_Operator(word, run->stack + run->floor, &top);
  run->top = run->floor + top;
}

// The node of a plain instance or global variable a word names (`self.v`, `v`
// of self or declared global, `global.v`), when it is a user variable held in
// a list; null sends the word down the general path. Read and written in
// place, it is what Read and Write would reach.
[[gnu::noinline]] VarNode* PlainVarNode(const VMRun* run, uint32_t in_word, int32_t id) {
  // Self's list read first: an instance not seen lately is a wait, which the
  // globals' test then overlaps.
  CVariableList* list = run->self != nullptr ? run->self->vars : nullptr;
  if (in_word == kGlobalInWord) {
    list = Variable_Global_List();  // whatever the id (a built-in's name too)
  } else if (id < kBuiltinVariableLimit || (in_word != kUnqualifiedInWord && in_word != kSelfInWord)) {
    return nullptr;
  } else if (in_word == kUnqualifiedInWord && Variable_Global_IsDeclared(id)) {
    list = Variable_Global_List();
  }
  return list != nullptr ? list->Find(id) : nullptr;
}

bool IsSelfBuiltin(const VMRun* run, uint32_t in_word, int32_t id) {
  if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kBuiltinVariableLimit) || run->self == nullptr) return false;
  return in_word == kSelfInWord || (in_word == kUnqualifiedInWord && !Variable_Global_IsDeclared(id));
}

bool ReadSelfBuiltin(const VMRun* run, int32_t id, GameValue* out) {
  ArrayIndexError().failed = false;
  if (Variable_BuiltinTable().Get(run->self, id, -1, out) && !ArrayIndexError().failed) return true;
  Value_Free(out);
  return false;
}

bool WriteSelfBuiltin(VMRun* run, int32_t id, double value) {
  CellsTouched(run);  // argument0.. are built-ins too
  ArrayIndexError().failed = false;
  GameValue v{};
  v.real = value;
  return Variable_BuiltinTable().Set(run->self, id, -1, &v) && !ArrayIndexError().failed;
}

bool AppendInPlace(GameValue* value, const CCode* code, uint32_t index) {
  const char* tail = nullptr;
  return code->StringOperand(index, &tail) && Value_AppendText(value, tail);
}
}  // namespace vm

void VM_OwnSlot(GameValue* s) {
  if (s->pad != VM_SLOT_LENT) return;
  if (!MemoryManager::Share(s->str)) s->str = String_Duplicate(s->str);
  s->pad = VM_SlotTag(VMT_VAR);
}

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
