// The fused sequences' handlers: see VMFused and VMElement.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Code/VMLoop.h"

namespace vm {

// A local read alone (kVMLocalAlone): its real pushed at once.
inline Go VMLoop::FusedLocalSlot() {
  VM_ROOM();
  const VarNode* node = SlotLocal(run, word, words[pc]);
  if (node == nullptr || node->value.kind != VALUE_REAL) return Go::kOpPushloc;
  SetReal(&stack[top], kHeadVarReal, node->value.real);
  ++top;
  ++pc;
  return Next();
}

// A local read as a read-only built-in's argument, or as the left of `+=`
// (kVMLocalLent): its real pushed at once, its text lent to the call or the
// operator (VM_SLOT_LENT) with no share: the local keeps it until then, since
// nothing between stores into a local.
inline Go VMLoop::LentLocalSlot() {
  VM_ROOM();
  const VarNode* node = SlotLocal(run, word, words[pc]);
  if (node == nullptr) return Go::kOpPushloc;
  if (node->value.kind == VALUE_REAL) {
    // The left of a compound assignment with an operand record goes on into it.
    if (thread[pc - 1].operand != nullptr) {
      fused_a = node->value.real;
      ++pc;
      return Go::kPushedReal;
    }
    SetReal(&stack[top], kHeadVarReal, node->value.real);
  } else if (node->value.kind == VALUE_STRING) {
    GameValue* slot = &stack[top];
    slot->kind = VALUE_STRING;
    slot->pad = VM_SLOT_LENT;
    slot->str = node->value.str;
  } else {
    return Go::kOpPushloc;
  }
  ++top;
  ++pc;
  return Next();
}

// A plain push of a script argument (aux: its number), read as the general push
// reads it.
inline Go VMLoop::FusedArgument() {
  VM_ROOM();
  const GameValue& cell = run->cells[thread[pc - 1].aux];
  if (cell.kind != VALUE_REAL) return PlainWord();
  fused_a = cell.real;
  ++pc;
  return Go::kPushedReal;
}

// fused_argument where no fused form can follow.
inline Go VMLoop::FusedArgumentAlone() {
  VM_ROOM();
  const GameValue& cell = run->cells[thread[pc - 1].aux];
  if (cell.kind != VALUE_REAL) return PlainWord();
  SetReal(&stack[top], kHeadVarReal, cell.real);
  ++top;
  ++pc;
  return Next();
}

// A script argument's read and its store into a local (its record's a and
// store): the argument's real stored at once (made as the poploc makes it).
// A local that holds other than a real takes the words one by one.
inline Go VMLoop::FusedArgumentStore() {
  VM_ROOM();
  const VMFused& f = *thread[pc - 1].record;
  const GameValue& cell = run->cells[f.a];
  if (cell.kind != VALUE_REAL) return PlainWord();
  VarNode* node = LocalAt(run, f.store_slot, f.store);
  if (node == nullptr) node = NewLocalAt(run, f.store_slot, f.store);
  if (node->value.kind != VALUE_REAL) return PlainWord();
  node->value.real = cell.real;
  pc += 3;  // the push's operand, the poploc and its operand
  return Next();
}

// Add, sub or mul on two `.v` reals on top, the result left in their place,
// returned or the one argument of a script call.
inline Go VMLoop::FusedPair() {
  const VMFused& f = *thread[pc - 1].record;
  if (top - 2 < floor || HeadOf(&stack[top - 1]) != kHeadVarReal || HeadOf(&stack[top - 2]) != kHeadVarReal)
    return PlainWord();
  const double x = AddSubMul(f.op, stack[top - 2].real, stack[top - 1].real);
  --top;
  SetReal(&stack[top - 1], kHeadVarReal, x);
  pc = f.next;
  if (f.ret) {
    ++pc;  // past the ret word, which ret_value reads if it needs it
    return Go::kRetValue;
  }
  if (f.call) {
    word = words[pc];  // (op_call's, should it run the call)
    call_n = 1;
    call_index = f.call_index;  // the generator's, not read from the word after
    ++pc;
    if (capacity - top < kHeadroomSlots) return Go::kOpCall;
    return Go::kCallChecked;
  }
  return Next();
}

// A script argument pushed and returned (aux: its number): fused_argument_alone
// and ret_value.
inline Go VMLoop::FusedArgumentRet() {
  VM_ROOM();
  const GameValue& cell = run->cells[thread[pc - 1].aux];
  if (cell.kind != VALUE_REAL) return PlainWord();
  SetReal(&stack[top], kHeadVarReal, cell.real);
  ++top;
  ++pc;
  ++pc;  // past the ret word, which ret_value reads if it needs it
  return Go::kRetValue;
}

// `argumentN + k` or `argumentN * k`, the result pushed, returned or the one
// argument of a script call.
inline Go VMLoop::FusedArgumentK() {
  const VMFused& f = *thread[pc - 1].record;
  if (capacity - top < kHeadroomSlots + 1) return PlainWord();
  const GameValue& cell = run->cells[f.a];
  if (cell.kind != VALUE_REAL) return PlainWord();
  const double x = AddSubMul(f.op, cell.real, f.k);
  pc = f.next;
  if (f.call) {
    // The one argument of a script call: see call_real (which reads the call
    // word itself only when it runs it).
    call_real = x;
    call_index = f.call_index;
    ++pc;
    return Go::kCallReal;
  }
  SetReal(&stack[top], kHeadVarReal, x);
  ++top;
  if (f.ret) {
    ++pc;  // past the ret word, which ret_value reads if it needs it
    return Go::kRetValue;
  }
  return Next();
}

// `argumentN` compared with k and the branch on it. A
// script's base case is most often `argument0 < k`, which has a copy of its own.
template <bool kLessThan>
inline Go VMLoop::FusedArgumentBranch() {
  const VMFused& f = *thread[pc - 1].record;
  // The push's room, as the words one by one would make sure of it.
  if (capacity - top < kHeadroomSlots + 1) return PlainWord();
  const GameValue& cell = run->cells[f.a];
  // A branch that pumps messages runs as itself: the words from the first.
  if (cell.kind != VALUE_REAL || !CountFusedBranch()) return PlainWord();
  const double d = cell.real - f.k;
  const bool truth = kLessThan ? EpsilonTest<VM_SLT>(d, epsilon) : EpsilonCompare(f.op, d, epsilon);
  pc = truth ? f.on_true : f.on_false;
  if (pc == f.ret_at) {
    // The base case: FusedArgumentRet on the cell just read, past the push
    // and the ret (which RetValue reads if it needs it).
    SetReal(&stack[top], kHeadVarReal, cell.real);
    ++top;
    pc += 3;
    return Go::kRetValue;
  }
  return Next();
}

// A switch on a local: see VMSwitch.
inline Go VMLoop::FusedSwitch() {
  const VMSwitch& s = *thread[pc - 1].cases;
  // The room each test's pushes would make sure of.
  if (capacity - top < kHeadroomSlots + 2) return PlainWord();
  const VarNode* node = LocalAt(run, s.slot, s.local);
  if (node == nullptr || node->value.kind != VALUE_REAL) return PlainWord();
  if (!SwitchOn(s, node->value.real)) return PlainWord();
  return Next();
}
// A test's branch that pumps messages runs as itself: false, for the words from the first.
__attribute__((always_inline)) inline bool VMLoop::SwitchOn(const VMSwitch& s, double v) {
  const double e = epsilon;
  int32_t i = 0;
  // (Tests in turn, not a table by value: the way on is then known as soon
  // as the tests' branches are predicted, without waiting for a load.)
  while (i < s.count && !EpsilonTest<VM_SEQ>(v - s.tests[i].k, e)) ++i;
  if (!CountFusedBranches(i < s.count ? i + 1 : s.count)) return false;
  if (i < s.count)
    pc = s.tests[i].target;
  else
    JumpOn(s.after, s.after_to, s.after_hops);
  return true;
}

// A local array's element by a local index: see VMElement. Anything but a plain
// real index in 0..31999 and a cell the array has (or a store just past its
// end) runs word by word.
inline Go VMLoop::FusedElement() {
  const VMElement& x = *thread[pc - 1].element;
  // Room for each push of the words, as each would check.
  if (capacity - top < kHeadroomSlots + 2) return PlainWord();
  const VarNode* at = LocalAt(run, x.index_slot, x.index);
  if (at == nullptr || at->value.kind != VALUE_REAL) return PlainWord();
  const int32_t n = ToInt32(at->value.real);
  if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(kArrayRowStride)) return PlainWord();
  if (x.write_type == 0xFF) {
    const GameValue* cell = LocalCell(LocalAt(run, x.array_slot, x.array), n, false);
    if (cell == nullptr) return PlainWord();
    SetReal(&stack[top], kHeadVarReal, cell->real);
    ++top;
    pc = x.next;
    return Next();
  }
  double d;
  if (top <= floor || !NumberOf(&stack[top - 1], x.write_type, &d)) return PlainWord();
  GameValue* cell = LocalCell(LocalAt(run, x.array_slot, x.array), n, true);
  if (cell == nullptr) return PlainWord();
  cell->real = d;
  stack[--top] = GameValue{};
  pc = x.next;
  return Next();
}

// A local's or an argument's operator on a whole constant or a local, and
// what takes the result: see VMFused.
inline Go VMLoop::FusedExpr() {
  const VMFused& f = *thread[pc - 1].record;
  // Room for both pushes, as each would check; else they run one by one.
  if (capacity - top < kHeadroomSlots + 1) return PlainWord();
  double a, b = f.k;
  if (f.a_argument) {
    if (run->cells[f.a].kind != VALUE_REAL) return PlainWord();
    a = run->cells[f.a].real;
  } else {
    const VarNode* left = LocalAt(run, f.a_slot, f.a);
    if (left == nullptr || left->value.kind != VALUE_REAL) return PlainWord();
    a = left->value.real;
  }
  if (f.b >= 0) {
    const VarNode* right = LocalAt(run, f.b_slot, f.b);
    if (right == nullptr || right->value.kind != VALUE_REAL) return PlainWord();
    b = right->value.real;
  }
  switch (f.op) {
    case VM_ADD: fused_x = a + b; break;
    case VM_SUB: fused_x = a - b; break;
    case VM_MUL: fused_x = a * b; break;
    case VM_DIV:
      if (std::fabs(b) < 1e-10) return PlainWord();
      fused_x = a / b;
      break;
    case VM_MOD:
      if (std::fabs(b) < 1e-10) return PlainWord();
      fused_x = f.k_inverse != 0 ? RealModByInverse(a, static_cast<int32_t>(b), f.k_inverse) : RealMod(a, b);
      break;
    default: {
      const bool truth = EpsilonCompare(f.op, a - b, epsilon);
      if (f.branch == 0) {
        SetInt(&stack[top], kHeadBool, truth);
        ++top;
        pc = f.next;
        return Next();
      }
      // A branch that pumps messages runs as itself: the words from the first.
      if (!CountFusedBranch()) return PlainWord();
      pc = truth == (f.branch == VM_BT) ? f.target : f.next;
      return Next();
    }
  }
  if (f.store >= 0) {
    VarNode* into = LocalAt(run, f.store_slot, f.store);
    if (into != nullptr && into->value.kind == VALUE_REAL) {
      into->value.real = fused_x;
      pc = f.next;
      return Next();
    }
    SetReal(&stack[top], kHeadVarReal, fused_x);
    ++top;
    pc = f.store_pc;
    return Next();
  }
  SetReal(&stack[top], kHeadVarReal, fused_x);
  ++top;
  pc = f.next;
  return Next();
}

}  // namespace vm
