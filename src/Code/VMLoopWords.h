// The plain words' handlers: constants, variables, operators, branches.
#pragma once

#include <cstdint>
#include <cstring>

#include "Code/VMLoop.h"

namespace vm {

// An operator on two reals where the loop computes it as the general
// operators would: Go::kTailReal with fused_x, Go::kTailTruth with fused_truth;
// Go::kNext leaves it to them (a divisor near zero, which they report, or an
// operator the loop does not do).
__attribute__((always_inline)) inline Go VMLoop::RealOperator(uint8_t op, double a, double b, bool int_left) {
  switch (op) {
    case VM_ADD: fused_x = a + b; return Go::kTailReal;
    case VM_SUB: fused_x = a - b; return Go::kTailReal;
    case VM_MUL: fused_x = a * b; return Go::kTailReal;
    case VM_DIV:
      if (NearZero(b)) break;
      fused_x = a / b;
      return Go::kTailReal;
    case VM_MOD:
      if (NearZero(b)) break;
      fused_x = RealMod(a, b);
      return Go::kTailReal;
    case VM_REM:
      if (!RealQuotient(a, b, int_left, &fused_x)) break;
      return Go::kTailReal;
    case VM_SLT: fused_truth = EpsilonTest<VM_SLT>(a - b, epsilon); return Go::kTailTruth;
    case VM_SLE: fused_truth = EpsilonTest<VM_SLE>(a - b, epsilon); return Go::kTailTruth;
    case VM_SEQ: fused_truth = EpsilonTest<VM_SEQ>(a - b, epsilon); return Go::kTailTruth;
    case VM_SNE: fused_truth = EpsilonTest<VM_SNE>(a - b, epsilon); return Go::kTailTruth;
    case VM_SGE: fused_truth = EpsilonTest<VM_SGE>(a - b, epsilon); return Go::kTailTruth;
    case VM_SGT: fused_truth = EpsilonTest<VM_SGT>(a - b, epsilon); return Go::kTailTruth;
    default: break;
  }
  return Go::kNext;
}

// The top `count` slots dropped, where each holds a number (nothing to free):
// two or three, written out rather than looped.
__attribute__((always_inline)) inline void DropNumbers(GameValue* stack, int32_t* top, int32_t count) {
  GameValue* at = stack + *top;
  at[-1] = GameValue{};
  at[-2] = GameValue{};
  if (count > 2) at[-3] = GameValue{};
  if (count > 3) at[-4] = GameValue{};
  *top -= count;
}

inline Go VMLoop::OpNone() {
  if (VM_HasOperand(word)) SkipOperand();
  return Next();
}

inline Go VMLoop::OpPush() {
  VM_ROOM();
  GameValue* slot = &stack[top];
  operand = words + pc;
  switch ((word >> 16) & 0x0F) {
    case VMT_IMMEDIATE:
      SetInt(slot, kHeadInt, static_cast<int16_t>(word & 0xFFFFu));
      ++top;
      break;
    case VMT_VAR: {
      ++pc;
      const uint32_t ref = operand[0];
      const auto id = static_cast<int32_t>(ref & kVMVarIdMask);
      if ((ref & kRefShape) == kPlainInWord) {
        if ((word & 0xFFFFu) == kLocalInWord) {
          VarNode* node = locals.Find(id);
          if (node != nullptr && node->value.kind == VALUE_REAL) {
            fused_a = node->value.real;
            return Go::kPushedReal;
          }
        } else if ((word & 0xFFFFu) == kUnqualifiedInWord) {
          const int32_t n = KnownArgumentOf(id);
          if (n >= 0 && run->cells[n].kind == VALUE_REAL) {
            fused_a = run->cells[n].real;
            return Go::kPushedReal;
          }
        }
        // A built-in of self: no frame's state changes, so nothing is found again.
        if (const VarCache::Builtin* builtin = vars.SelfBuiltin(run, word & 0xFFFFu, id); builtin != nullptr) {
          if (builtin->field.member != nullptr) {
            fused_a = static_cast<double>(run->self->*builtin->field.member);
            return Go::kPushedReal;
          }
          if (GameValue v{}; ReadBuiltin(run, *builtin, &v)) {
            if (v.kind == VALUE_REAL) {
              fused_a = v.real;
              return Go::kPushedReal;
            }
            *slot = v;
            slot->pad = VM_SlotTag(VMT_VAR);
            ++top;
            break;
          }
        } else if (const VarNode* node = vars.Find(run, word & 0xFFFFu, id);
                   node != nullptr && node->value.kind == VALUE_REAL) {
          // An instance or global variable holding a real.
          fused_a = node->value.real;
          return Go::kPushedReal;
        }
      } else if ((ref & (kVMVarNoIndex | kVMVarTargetInWord)) == 0 && top - 2 >= floor &&
                 HeadOf(&stack[top - 1]) == kHeadInt && HeadOf(&stack[top - 2]) == kHeadInt) {
        // An array's element: the index on top of the target.
        const GameValue* cell = LocalCell(ArrayHolder(run, &locals, &vars, LongOf(&stack[top - 2]), id),
                                          static_cast<int32_t>(LongOf(&stack[top - 1])), false);
        if (cell != nullptr) {
          stack[top - 1] = GameValue{};
          SetReal(&stack[top - 2], kHeadVarReal, cell->real);
          --top;
          break;
        }
      }
      VM_SLOW(PushVariable(run, word, ref));
      break;
    }
    case VMT_INT:
      ++pc;
      SetInt(slot, kHeadInt, static_cast<int32_t>(operand[0]));
      ++top;
      break;
    case VMT_DOUBLE: {
      pc += 2;
      double d;
      std::memcpy(&d, operand, 8);
      SetReal(slot, kHeadDouble, d);
      ++top;
      break;
    }
    case VMT_LONG: {
      pc += 2;
      int64_t n;
      std::memcpy(&n, operand, 8);
      VM_SetSlotLong(slot, VMT_LONG, n);
      ++top;
      break;
    }
    case VMT_BOOL:
      ++pc;
      SetInt(slot, kHeadBool, operand[0] != 0);
      ++top;
      break;
    case VMT_STRING: {
      ++pc;
      const char* text = nullptr;
      if (!run->code->StringOperand(operand[0], &text)) {
        VM_SLOW(VM_Error("Push :: Execution Engine - string operand names no text of this code"));
        break;
      }
      // An empty slot of the string chunk reads as the empty text.
      VM_SetSlotString(slot, Value_CopyOfText(text != nullptr ? text : ""));
      ++top;
      break;
    }
    default: SkipOperand(); break;
  }
  return Next();
}

// A local array's cell by a local index, read and handed on as a read's real
// or written from the number on top (see OPERAND_CELL). Anything but a real
// index in 0..31999 and a real cell in place (or a store just past the end)
// runs the words, from the target's push.
inline Go VMLoop::LocalArrayCell() {
  VM_ROOM();
  const VMOperand& o = *thread[pc - 1].operand;
  const VarNode* at = SlotLocal(run, o.word, o.ref);
  double d;
  // (Room for the pushes of the words, as each would check.)
  if (capacity - top >= kHeadroomSlots + 2 && at != nullptr && at->value.kind == VALUE_REAL &&
      ColumnInRange(at->value.real)) {
    VarNode* array = locals.Find(static_cast<int32_t>(o.store_ref & kVMVarIdMask));
    const auto n = static_cast<int32_t>(at->value.real);
    if (VM_Op(o.store) == VM_PUSH) {
      if (const GameValue* cell = LocalCell(array, n, false, true); cell != nullptr) {
        fused_a = cell->real;
        pc = o.next;
        return Go::kPushedReal;
      }
    } else if (top > floor && NumberOf(&stack[top - 1], (o.store >> 20) & 0x0F, &d)) {
      if (GameValue* cell = LocalCell(array, n, true, true); cell != nullptr) {
        cell->real = d;
        stack[--top] = GameValue{};
        pc = o.next;
        return Next();
      }
    }
  }
  SetInt(&stack[top], kHeadInt, static_cast<int16_t>(word & 0xFFFFu));
  ++top;
  return Next();
}

inline Go VMLoop::OpPop() {
  operand = words + pc;
  SkipOperand();
  const uint32_t types = (word >> 16) & 0xFFu;
  if ((types & 0x0F) == VMT_IMMEDIATE) {
    VM_SLOW(VM_Error("Pop :: Execution Error - Instruction malformed"));
    return Next();
  }
  const uint32_t ref = operand[0];
  const uint32_t type = types >> 4;
  if ((types & 0x0F) == VMT_VAR && (type == VMT_VAR || type == VMT_INT || type == VMT_DOUBLE)) {
    const auto id = static_cast<int32_t>(ref & kVMVarIdMask);
    double d;
    if ((ref & kRefShape) == kPlainInWord && (word & 0xFFFFu) == kLocalInWord) {
      if (top > floor && NumberOf(&stack[top - 1], type, &d)) {
        VarNode* node = locals.Find(id);
        if (node == nullptr) node = MakeLocal(run, id);
        if (node->value.kind == VALUE_REAL) {
          node->value.real = d;
          stack[--top] = GameValue{};
          return Next();
        }
      } else if (type == VMT_VAR && top > floor && HeadOf(&stack[top - 1]) == kHeadVarString) {
        VarNode* node = locals.Find(id);
        MoveStringInto(node != nullptr ? node : MakeLocal(run, id));
        return Next();
      }
    } else if ((ref & kRefShape) == kPlainInWord && top > floor && NumberOf(&stack[top - 1], type, &d)) {
      // An instance or global variable holding a real takes the new real in place.
      if (const VarCache::Builtin* builtin = vars.SelfBuiltin(run, word & 0xFFFFu, id); builtin != nullptr) {
        if (WriteBuiltin(run, *builtin, d)) {
          stack[--top] = GameValue{};
          return Next();
        }
      } else if (VarNode* node = vars.Find(run, word & 0xFFFFu, id); node != nullptr && node->value.kind == VALUE_REAL) {
        node->value.real = d;
        stack[--top] = GameValue{};
        return Next();
      }
    } else if ((ref & (kVMVarNoIndex | kVMVarTargetInWord)) == 0 && top - 3 >= floor &&
               HeadOf(&stack[top - 1]) == kHeadInt && HeadOf(&stack[top - 2]) == kHeadInt &&
               NumberOf(&stack[top - 3], type, &d)) {
      // An array's element: the index and target on top, the value below.
      GameValue* cell = LocalCell(ArrayHolder(run, &locals, &vars, LongOf(&stack[top - 2]), id),
                                  static_cast<int32_t>(LongOf(&stack[top - 1])), true);
      if (cell != nullptr) {
        cell->real = d;
        DropNumbers(stack, &top, 3);
        return Next();
      }
    }
  }
  VM_SLOW(PopVariable(run, word, ref));
  return Next();
}

// A `var` local by its slot (see SlotLocal): what the plain word of the local
// does, without searching the script's list.
inline Go VMLoop::OpPushloc() {
  VM_ROOM();
  const uint32_t ref = words[pc++];
  if (VarNode* node = SlotLocal(run, word, ref); node != nullptr) {
    if (node->value.kind == VALUE_REAL) {
      fused_a = node->value.real;
      return Go::kPushedReal;
    }
    // `s += "text"` (or `s = s + "text"`) as the generator recorded it at the
    // read of s: the text goes on the local's end in place.
    if (const VMOperand* o = thread[pc - 2].operand; node->value.kind == VALUE_STRING && o != nullptr &&
                                                     o->right == OPERAND_TEXT &&
                                                     AppendInPlace(&node->value, run->code, o->ref)) {
      pc = o->after;
      return Next();
    }
    if (node->value.kind == VALUE_STRING) {
      // The read the plain word makes: a value sharing the local's text.
      GameValue* slot = &stack[top];
      *slot = GameValue{};
      Value_GetElement(slot, &node->value, -1);
      slot->pad = VM_SlotTag(VMT_VAR);
      ++top;
      return Next();
    }
  }
  VM_SLOW(PushVariable(run, VM_PlainLocalWord(word), ref));
  return Next();
}

inline Go VMLoop::OpPoploc() {
  const uint32_t ref = words[pc++];
  const uint32_t type = (word >> 20) & 0x0F;
  if (((word >> 16) & 0x0F) == VMT_VAR && top > floor) {
    double d;
    if (NumberOf(&stack[top - 1], type, &d)) {
      VarNode* node = SlotLocal(run, word, ref);
      if (node == nullptr) node = NewSlotLocal(run, word, ref);
      if (node->value.kind == VALUE_REAL) {
        node->value.real = d;
        stack[--top] = GameValue{};
        return Next();
      }
    } else if (type == VMT_VAR ? HeadOf(&stack[top - 1]) == kHeadVarString
                               : type == VMT_STRING && stack[top - 1].pad == VM_SlotTag(VMT_STRING)) {
      // (A `.s` one too: `s = "..."`.)
      VarNode* node = SlotLocal(run, word, ref);
      MoveStringInto(node != nullptr ? node : NewSlotLocal(run, word, ref));
      return Next();
    }
  }
  VM_SLOW(PopVariable(run, VM_PlainLocalWord(word), ref));
  return Next();
}

// The row and column an element word's indices give (see kVMElementRow), when
// both are numbers in 0..31999; false sends the word down the general path,
// which also reports what is wrong with them.
__attribute__((always_inline)) inline bool ElementIndex(const GameValue* column, uint32_t word, int32_t* row_out,
                                                        int32_t* column_out) {
  int64_t n;
  if (word & kVMElementColumnVar) {
    if (HeadOf(column) != kHeadVarReal) return false;
    if (!ColumnInRange(column->real)) return false;
    n = static_cast<int32_t>(column->real);
  } else {
    if (HeadOf(column) != kHeadInt) return false;
    n = LongOf(column);
    if (static_cast<uint64_t>(n) >= static_cast<uint64_t>(kArrayRowStride)) return false;
  }
  int64_t r = 0;
  if (word & kVMElementRow) {
    const GameValue* row = column - 1;
    if (HeadOf(row) != kHeadInt) return false;
    r = LongOf(row);
    if (static_cast<uint64_t>(r) >= static_cast<uint64_t>(kArrayRowStride)) return false;
  }
  *row_out = static_cast<int32_t>(r);
  *column_out = static_cast<int32_t>(n);
  return true;
}

// An element of an array a variable holds, read or written in place where the
// plain words would reach a real cell of it (see LocalCell).
inline Go VMLoop::OpPushel() {
  VM_ROOM();
  const uint32_t ref = words[pc++];
  const int32_t used = (word & kVMElementRow) ? 2 : 1;
  int32_t row = 0, column = 0;
  if (top - used >= floor && ElementIndex(&stack[top - 1], word, &row, &column)) {
    const GameValue* cell = LocalCellAt(
        ArrayHolder(run, &locals, &vars, VM_ElementTarget(word), static_cast<int32_t>(ref & kVMVarIdMask)), row,
        column, false);
    if (cell != nullptr) {
      // A compound's read leaves the indices for its store.
      if ((word & kVMElementKeep) == 0) {
        top -= used;
        stack[top] = GameValue{};
        stack[top + 1] = GameValue{};
      }
      fused_a = cell->real;
      return Go::kPushedReal;
    }
  }
  VM_SLOW(PushElement(run, word, ref));
  return Next();
}

inline Go VMLoop::OpPopel() {
  VM_ROOM();
  const uint32_t ref = words[pc++];
  const uint32_t type = (word >> 20) & 0x0F;
  const uint32_t layout = (word >> 16) & 0x0F;
  const int32_t used = (word & kVMElementRow) ? 2 : 1;
  int32_t row = 0, column_at = 0;
  double d;
  if (const uint8_t op = VM_ElementOperator(word); op != 0) {
    // A compound's store: the cell's real and a number, + - * or / (a divisor
    // near zero is the general operator's to report), into a real cell.
    double b;
    if (top - used - 2 >= floor && (op == VM_ADD || op == VM_SUB || op == VM_MUL || op == VM_DIV) &&
        HeadOf(&stack[top - 2]) == kHeadVarReal &&
        NumberOf(&stack[top - 1], type, &b) && ElementIndex(&stack[top - 3], word, &row, &column_at) &&
        !(op == VM_DIV && NearZero(b))) {
      const double a = stack[top - 2].real;
      d = op == VM_ADD ? a + b : op == VM_SUB ? a - b : op == VM_MUL ? a * b : a / b;
      GameValue* cell = LocalCellAt(
          ArrayHolder(run, &locals, &vars, VM_ElementTarget(word), static_cast<int32_t>(ref & kVMVarIdMask)), row,
          column_at, true);
      if (cell != nullptr) {
        cell->real = d;
        DropNumbers(stack, &top, used + 2);
        return Next();
      }
    }
    VM_SLOW(PopElement(run, word, ref));
    return Next();
  }
  if (top - used - 1 >= floor && (layout == VMT_VAR || layout == VMT_INT)) {
    // The value under the indices, or on top of them.
    GameValue* value = layout == VMT_VAR ? &stack[top - 1 - used] : &stack[top - 1];
    GameValue* column = layout == VMT_VAR ? &stack[top - 1] : &stack[top - 2];
    // A truth is stored as the real 1 or 0.
    const bool number = type == VMT_BOOL ? HeadOf(value) == kHeadBool : NumberOf(value, type, &d);
    if (type == VMT_BOOL && number) d = LongOf(value) != 0 ? 1.0 : 0.0;
    if (number && ElementIndex(column, word, &row, &column_at)) {
      GameValue* cell = LocalCellAt(
          ArrayHolder(run, &locals, &vars, VM_ElementTarget(word), static_cast<int32_t>(ref & kVMVarIdMask)), row,
          column_at, true);
      if (cell != nullptr) {
        cell->real = d;
        DropNumbers(stack, &top, used + 1);
        return Next();
      }
    }
  }
  VM_SLOW(PopElement(run, word, ref));
  return Next();
}

inline Go VMLoop::OpPopz() {
  const uint8_t type = VM_TypeByte(word) & 0x0F;
  if (type <= VMT_STRING) {
    if (top <= floor || stack[top - 1].pad != VM_SlotTag(type)) {
      VM_SLOW(VM_Error("Popz :: Execution Engine - the stack does not hold the instruction's types"));
    } else if (const uint64_t h = HeadOf(&stack[--top]); h == kHeadVarReal || h == kHeadInt || h == kHeadDouble) {
      stack[top] = GameValue{};  // a number owns nothing (a switch's value, most often)
    } else {
      VM_FreeSlot(&stack[top]);
    }
  }
  return Next();
}

inline Go VMLoop::OpDup() {
  // One copy of one or two number slots (a switch's value, a compound
  // assignment's target and index): their bits are the copy.
  VM_ROOM();
  const uint32_t shape = word & 0xFFFFu;  // copies and group, each less one
  if ((shape == 0 || shape == 0x100) && top - 1 - static_cast<int32_t>(shape >> 8) >= floor) {
    const int32_t group = 1 + static_cast<int32_t>(shape >> 8);
    const uint64_t want = DupHead(VM_TypeByte(word) & 0x0F);
    bool plain = want != 0;
    for (int32_t g = 0; g < group && plain; ++g) plain = HeadOf(&stack[top - group + g]) == want;
    if (plain) {
      for (int32_t g = 0; g < group; ++g) CopyCell(&stack[top + g], &stack[top - group + g]);
      top += group;
      return Next();
    }
  }
  VM_SLOW(Dup(run, word));
  return Next();
}

inline Go VMLoop::OpBranch() {
  // Messages may run code that writes the argument cells.
  if (__builtin_expect(CountBranchPumps(), 0)) VM_SLOW(ProcessMessagesInCode(); CellsTouched(run));
  const uint8_t op = VM_Op(word);
  if (op != VM_B) {
    if (top <= floor || HeadOf(&stack[top - 1]) != kHeadBool) {
      VM_SLOW(VM_Error("Branch :: Execution Engine - the stack does not hold the instruction's types"));
      return Next();
    }
    const bool truth = (LongOf(&stack[--top]) & 0xFF) != 0;
    stack[top] = GameValue{};
    if (truth != (op == VM_BT)) return Next();
  }
  pc = pc - 1 + VM_BranchDistance(word);
  return Next();
}

inline Go VMLoop::OpBreak() {
  if (VM_IsIndexCheck(word) && top > floor && HeadOf(&stack[top - 1]) == kHeadInt &&
      static_cast<uint64_t>(LongOf(&stack[top - 1])) < static_cast<uint64_t>(kArrayRowStride))
    return Next();
  SkipOperand();
  VM_SLOW(Break(word, stack, top, floor));
  return Next();
}

inline Go VMLoop::OpConv() {
  const uint32_t from = (word >> 16) & 0x0F;
  const uint32_t to = (word >> 20) & 0x0F;
  GameValue* slot = &stack[top - 1];
  if (top > floor) {
    const uint64_t h = HeadOf(slot);
    if (from == VMT_VAR && h == kHeadVarReal) {
      if (to == VMT_INT) {
        const int32_t n = ToInt32(slot->real);
        SetInt(slot, kHeadInt, n);
        // An index check the generator wrote after it goes with it when it passes.
        if (const VMOperand* o = thread[pc - 1].operand;
            o != nullptr && o->checked && static_cast<uint32_t>(n) < static_cast<uint32_t>(kArrayRowStride))
          ++pc;
        return Next();
      }
      if (to == VMT_BOOL) {
        SetInt(slot, kHeadBool, slot->real > 0.5);
        return Next();
      }
    } else if (from == VMT_INT && h == kHeadInt) {
      if (to == VMT_VAR) {
        SetReal(slot, kHeadVarReal, static_cast<double>(LongOf(slot)));
        return Next();
      }
      if (to == VMT_BOOL) {
        SetInt(slot, kHeadBool, LongOf(slot) > 0);
        return Next();
      }
    }
  }
  return GeneralOp();
}

inline Go VMLoop::OpOperator() {
  // Two numbers, not both integers: reals, done here.
  const uint8_t op = VM_Op(word);
  const uint32_t rt = (word >> 16) & 0x0F;
  const uint32_t lt = (word >> 20) & 0x0F;
  double a, b;
  if (op == VM_NEG) {
    // `-x` of a real, in its slot.
    if (top > floor && (rt == VMT_VAR || rt == VMT_DOUBLE) &&
        HeadOf(&stack[top - 1]) == (rt == VMT_VAR ? kHeadVarReal : kHeadDouble)) {
      stack[top - 1].real = -0.0 - stack[top - 1].real;
      return Next();
    }
    return GeneralOp();
  }
  if (lt == VMT_BOOL && rt == VMT_BOOL) {
    // `&&`, `||` and `^^` of two truths (as the general operators take them),
    // the result on to a branch after it.
    if ((op == VM_AND || op == VM_OR || op == VM_XOR) && top - 2 >= floor && HeadOf(&stack[top - 1]) == kHeadBool &&
        HeadOf(&stack[top - 2]) == kHeadBool) {
      const bool x = LongOf(&stack[top - 2]) != 0, y = LongOf(&stack[top - 1]) != 0;
      fused_truth = op == VM_AND ? (x && y) : op == VM_OR ? (x || y) : (x != y);
      top -= 2;
      tail_record = thread[pc - 1].operand;
      return Go::kTailTruth;
    }
    return GeneralOp();
  }
  if (lt == VMT_INT && rt == VMT_INT) {
    // Two `.i` (an array index being made): add, sub and mul wrap to 32 bits
    // as the general operators do.
    if ((op == VM_ADD || op == VM_SUB || op == VM_MUL) && top - 2 >= floor && HeadOf(&stack[top - 1]) == kHeadInt &&
        HeadOf(&stack[top - 2]) == kHeadInt) {
      const auto x = static_cast<uint64_t>(LongOf(&stack[top - 2]));
      const auto y = static_cast<uint64_t>(LongOf(&stack[top - 1]));
      const uint64_t r = op == VM_ADD ? x + y : op == VM_SUB ? x - y : x * y;
      stack[--top] = GameValue{};
      SetInt(&stack[top - 1], kHeadInt, static_cast<int32_t>(static_cast<uint32_t>(r)));
      return Next();
    }
    return GeneralOp();
  }
  if (top - 2 >= floor && NumberOf(&stack[top - 1], rt, &b) && NumberOf(&stack[top - 2], lt, &a)) {
    if (const Go go = RealOperator(op, a, b, lt == VMT_INT); go != Go::kNext) {
      top -= 2;
      tail_record = thread[pc - 1].operand;
      fused_head = (lt == VMT_VAR || rt == VMT_VAR) ? kHeadVarReal : kHeadDouble;
      return go;
    }
  }
  // A string local's text (shared or lent) and another stored back into the local.
  if (const VMOperand* t = thread[pc - 1].operand; op == VM_ADD && lt == VMT_VAR && (rt == VMT_VAR || rt == VMT_STRING) &&
                                             top - 2 >= floor && t != nullptr &&
                                             t->tail == TAIL_SLOT &&
                                             (HeadOf(&stack[top - 2]) == kHeadVarString ||
                                              HeadOf(&stack[top - 2]) == kHeadLentString)) {
    Save();
    const bool appended = AppendToLocal(run, &locals, rt, t->store, t->store_ref);
    Load();
    if (appended) return Next();
  }
  // The general operators take a `.v` holding its own share.
  if (top - 2 >= floor && stack[top - 2].pad == VM_SLOT_LENT) VM_OwnSlot(&stack[top - 2]);
  return GeneralOp();
}

// A `.v` real a read gave (a variable's, a cell's, a built-in's result), not
// yet on the stack; pc is past the read. When the generator recorded an
// operand and an operator after it (`i + 1`, `i < n`, `x * 0.5`, `x + hspeed`)
// or an index's conversion, they run here at once, and so does what takes the
// result (TailTruth, TailReal); the state after is the same as after the
// instructions one by one.
inline Go VMLoop::PushedReal() {
  const VMOperand* o = thread[pc - 2].operand;
  if (o == nullptr) goto push_plain;
  {
    double b = o->k;
    switch (o->right) {
      case OPERAND_CONSTANT: break;
      case OPERAND_SLOT: {
        const VarNode* node = SlotLocal(run, o->word, o->ref);
        if (node == nullptr || node->value.kind != VALUE_REAL) goto push_plain;
        b = node->value.real;
        break;
      }
      case OPERAND_VAR:
        // A variable of self or a global (`x + hspeed`, `score * k`).
        if (!PlainVarReal(run, &vars, o->word & 0xFFFFu, static_cast<int32_t>(o->ref & kVMVarIdMask), &b))
          goto push_plain;
        break;
      case OPERAND_INDEX: {
        // An index from the read: the conversion (and a check that passes) at once.
        const int32_t n = ToInt32(fused_a);
        SetInt(&stack[top], kHeadInt, n);
        ++top;
        pc = o->next;
        if (o->checked && static_cast<uint32_t>(n) < static_cast<uint32_t>(kArrayRowStride)) ++pc;
        return Next();
      }
      default: goto push_plain;
    }
    if (const Go go = RealOperator(o->op, fused_a, b, false); go != Go::kNext) {
      pc = o->next;
      tail_record = o;  // (the operator's record too)
      fused_head = kHeadVarReal;
      return go;
    }
  }
push_plain:
  SetReal(&stack[top], kHeadVarReal, fused_a);
  ++top;
  return Next();
}

// A truth value to push, or to branch on at once where the generator wrote
// the branch on it (and no message pump is due on it).
inline Go VMLoop::TailTruth() {
  if (const VMOperand* t = tail_record; t != nullptr && t->tail == TAIL_BRANCH && CountFusedBranch()) {
    pc = fused_truth == (t->branch == VM_BT) ? t->target : t->after;
    return Next();
  }
  SetInt(&stack[top], kHeadBool, fused_truth);
  ++top;
  return Next();
}

// A number to push, or to store at once where the generator wrote its store
// into a local or a plain variable holding a real.
inline Go VMLoop::TailReal() {
  if (const VMOperand* t = tail_record; t != nullptr && fused_head == kHeadVarReal) {
    switch (t->tail) {
      case TAIL_SLOT: {
        VarNode* node = SlotLocal(run, t->store, t->store_ref);
        if (node != nullptr && node->value.kind == VALUE_REAL) {
          node->value.real = fused_x;
          pc = t->after;
          return Next();
        }
        break;
      }
      case TAIL_VAR:
        // Into a variable of self or a global.
        if (PlainVarStore(run, &vars, t->store & 0xFFFFu, static_cast<int32_t>(t->store_ref & kVMVarIdMask), fused_x)) {
          pc = t->after;
          return Next();
        }
        break;
      default: break;
    }
  }
  SetReal(&stack[top], fused_head, fused_x);
  ++top;
  return Next();
}

}  // namespace vm
