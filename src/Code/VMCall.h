// Script calls' entry and exit, inline where the loop makes its fast calls, and
// the calls, returns and with-statements the loop hands over. Private to the VM.
#pragma once

#include <cstdint>

#include "Code/VMDecode.h"
#include "Code/VMRun.h"

namespace vm {

// Whether a decoded form was made for the modes in force.
__attribute__((always_inline)) inline bool DecodedFitsMode(const VMDecoded* d) {
  return d->plain == g_codeState.vm.plain && d->debug == g_codeState.vm.debug;
}

__attribute__((always_inline)) inline const VMDecoded* EnterDecoded(VMRun* run) {
  VMBuffer* buffer = run->code->code;
  const VMDecoded* d = __builtin_expect(buffer->decoded != nullptr &&
                                            DecodedFitsMode(static_cast<const VMDecoded*>(buffer->decoded.get())),
                                        1)
                           ? static_cast<const VMDecoded*>(buffer->decoded.get())
                           : Decoded(buffer);
  if (d) run->words = d->text.data();
  run->thread = d ? d->words.data() : nullptr;
  return d;
}

__attribute__((always_inline)) inline void Enter(VMRun* run, CCode* code) {
  run->code = code;
  run->words = code->code->data;
  run->pc = 0;
  // The layout of its locals.
  const VMDecoded* d = EnterDecoded(run);
  run->local_ids = d ? d->local_ids.data() : nullptr;
  run->local_count = d ? static_cast<int32_t>(d->local_ids.size()) : 0;
}

// The entered code's frame slots for its locals, taken unset.
__attribute__((always_inline)) inline void EnterLocals(VMRun* run) {
  run->local_nodes = TakeLocalNodes(run->local_count);
}

// The code a script call runs on this VM: null for a script without byte code
// or a native one (those go through the script call).
inline CCode* ByteCodeOf(const CScript* script) {
  CCode* code = script->code;
  if (code == nullptr || code->code == nullptr || code->native != nullptr) return nullptr;
  return code;
}

// ByteCodeOf for a call from the run: the code running now has byte code of its
// own, so a script calling itself needs no more tests.
inline CCode* CalledByteCode(const VMRun* run, const CScript* script) {
  CCode* code = script->code;
  if (code == run->code) return code;
  return ByteCodeOf(script);
}

// An argument moved from its stack slot into its cell. (The slot is left as
// it is: above the top, every push writes it whole before it is read again.)
__attribute__((always_inline)) inline void MoveArgument(GameValue* cell, const GameValue* slot) {
  CopyCell(cell, slot, true);
}
// A cell's value released and the cell left clear.
__attribute__((always_inline)) inline void ClearCell(GameValue* cell) {
  Value_Free(cell);
  *cell = GameValue{};
}

// f(i) for each of the first n cells or slots until one is false, written out
// for the usual counts: a loop over so few costs more.
template <typename F>
__attribute__((always_inline)) inline bool EachOfFirst(int32_t n, F f) {
  switch (n) {
    case 4:
      if (!f(3)) return false;
      [[fallthrough]];
    case 3:
      if (!f(2)) return false;
      [[fallthrough]];
    case 2:
      if (!f(1)) return false;
      [[fallthrough]];
    case 1:
      return f(0);
    case 0:
      return true;
    default:
      for (int32_t i = 0; i < n; ++i)
        if (!f(i)) return false;
      return true;
  }
}
// The n arguments moved into the cells, the first from the slot at arg and
// each next from the slot below.
__attribute__((always_inline)) inline void MoveArguments(GameValue* cells, GameValue* arg, int32_t n) {
  EachOfFirst(n, [=](int32_t i) {
    MoveArgument(&cells[i], arg - i);
    return true;
  });
}
// The first n cells released and left clear.
__attribute__((always_inline)) inline void ClearCells(GameValue* cells, int32_t n) {
  EachOfFirst(n, [=](int32_t i) {
    ClearCell(&cells[i]);
    return true;
  });
}
// Whether the n slots from the one at arg down are `.v` values, as a call's
// arguments must be.
__attribute__((always_inline)) inline bool ArgumentsAreValues(const GameValue* arg, int32_t n) {
  return EachOfFirst(n, [=](int32_t i) { return arg[-i].pad == VM_SlotTag(VMT_VAR); });
}

// ArgumentsAreValues for a built-in's call, which may also be lent texts
// (VM_SLOT_LENT): *lent gets a bit for each lent one, by argument number.
__attribute__((always_inline)) inline bool ArgumentsAreHeld(const GameValue* arg, int32_t n, uint32_t* lent) {
  uint32_t mask = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t pad = arg[-i].pad;
    if (pad == VM_SlotTag(VMT_VAR)) continue;  // (the common case tested first)
    if (pad != VM_SLOT_LENT) return false;
    mask |= 1u << i;
  }
  *lent = mask;
  return true;
}

// Enters code with the n arguments on top of the stack (the first on top): the
// caller's state, its pc and top given, goes into a new frame record. (The top
// comes in a register: the run's, read back just after the caller wrote it,
// would keep the arguments' moves waiting on that store.) The depth was
// checked. (Field by field, each through a register: a wide load of fields
// just written one by one would wait for those stores. Nor is the pc stored
// into the run first.) The run's pc and top are left to the caller: the
// loop keeps both in registers. True when the code is the caller's own.
// With `real` given, the one argument is that real instead, not on the stack.
// kSame 1 (or 0): the caller knows the code is (or is not) its own.
template <int kSame = -1>
__attribute__((always_inline)) inline bool EnterScript(VMRun* run, CCode* code, int32_t n, int32_t pc, int32_t top,
                                                       const double* real = nullptr) {
  VMFrame& frame = run->frames.Push();
  const bool same = kSame < 0 ? code == run->code : kSame == 1;
  frame.pc = pc;
  frame.locals = Narrow(run->locals);
  frame.local_nodes = Narrow(run->local_nodes);
  frame.with_floor = Narrow(run->with_count);
  frame.floor = Narrow(run->floor);
  if (same) {
    frame.words = nullptr;
  } else {
    frame.code = Narrow(run->code);
    frame.words = Narrow(run->words);
    frame.thread = Narrow(run->thread);
    frame.local_ids = Narrow(run->local_ids);
    frame.local_count = Narrow(run->local_count);
  }
  frame.argument_count = run->argument_count;
  run->argument_count = n;
  run->locals = nullptr;
  // The record's cells (all clear) become the argument cells; the arguments
  // move into them from the stack (the first on top).
  GameValue* cells = frame.arguments;
  GameValue* arg = run->stack + top - 1;
  if (real != nullptr) {
    n = 0;  // none to pop
    const uint64_t head = VALUE_REAL;  // and a clear padding word
    std::memcpy(&cells[0], &head, 8);
    cells[0].real = *real;
    frame.cells_used = 1;
  } else {
    // (One, the commonest, without MoveArguments' jump on the count.)
    if (n == 1) {
      MoveArgument(&cells[0], arg);
    } else {
      MoveArguments(cells, arg, n);
    }
    frame.cells_used = n;
  }
  run->cells = cells;
  run->floor = top - n;
  // A script calling itself keeps its code, words, their decoded form and
  // the layout of its locals.
  if (same) {
    run->local_nodes = TakeLocalNodes(run->local_count);
    return true;
  }
  Enter(run, code);
  EnterLocals(run);
  return false;
}

// Back to the caller's state from the running script's frame (its stack slots
// and with-records already gone), but for the pc, which the caller takes from
// the record. kSame 1 (or 0): the caller knows the frame is (or is not) a
// call of the caller's own code.
template <int kSame = -1>
__attribute__((always_inline)) inline void LeaveScript(VMRun* run) {
  VMFrame& frame = run->frames.back();
  ReturnLocals(run->locals);
  GiveBackLocalNodes(run->local_nodes, run->local_count);
  // The callee's cells left clear for the record's next call.
  GameValue* cells = frame.arguments;
  const int32_t used = frame.cells_used;
  if (used == 1) {
    ClearCell(&cells[0]);
  } else {
    ClearCells(cells, used);
  }
  // As EnterScript, field by field: a short call's return follows the stores
  // of its record closely.
  run->argument_count = frame.argument_count;
  run->locals = Narrow(frame.locals);
  run->local_nodes = Narrow(frame.local_nodes);
  run->floor = Narrow(frame.floor);
  if (kSame < 0 ? frame.words != nullptr : kSame == 0) {
    run->code = Narrow(frame.code);
    run->words = Narrow(frame.words);
    run->thread = Narrow(frame.thread);
    run->local_ids = Narrow(frame.local_ids);
    run->local_count = Narrow(frame.local_count);
  }
  run->frames.pop_back();
  // (The records may have moved since the call, when a deeper call made one.)
  run->cells = run->frames.empty() ? run->outer_cells : run->frames.back().arguments;
}

// A script call (index: the script's number) of the n arguments on top.
void CallScript(VMRun* run, int32_t index, int32_t n);
// Returns from the running script with a value (a `.v` cell).
void Return(VMRun* run, GameValue result);
// `call`: a script, a built-in or an extension function (id) by the general path.
void Call(VMRun* run, uint32_t word, int32_t id);
// `ret`: true when the run is over (the value went to result).
bool Ret(VMRun* run, uint32_t word, GameValue* result);
// `pushenv`: true when the body is to be skipped.
bool PushEnv(VMRun* run);
// `popenv`: true when the branch back to the body is taken.
bool PopEnv(VMRun* run, bool unwind);
// The loop's own `pushenv` of `with (self)` and `with (other)` (a collision
// event's usual form), the target in *slot on top of the stack: the record
// PushEnv makes, in the slot; false, with nothing changed, for any other
// target. Out of the loop, so that its registers stay the hot words'.
bool EnterWithOnOne(VMRun* run, GameValue* slot);
// The loop's own `popenv` of a with with nothing left to visit, its slot on
// top of the stack: what PopEnv undoes, less the slot's removal (the loop's);
// false, with nothing changed, for anything else.
bool LeaveWithOnOne(VMRun* run, const GameValue* slot);

}  // namespace vm
