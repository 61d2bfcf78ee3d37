// The handlers of calls, returns and frames.
#pragma once

#include <cstdint>

#include "Code/VMLoop.h"

namespace vm {

// Two argument slots traded, their slot tags cleared: each cell moved as its
// two halves (see CopyCell), as the pushes just wrote them.
__attribute__((always_inline)) inline void TradeArguments(GameValue* a, GameValue* b) {
  GameValue t;
  CopyCell(&t, a, true);
  CopyCell(a, b, true);
  CopyCell(b, &t);
}

// The n call arguments on top of the stack (the first on top) turned into the
// routine's order where they lie, their slot tags cleared. (Written out for
// the usual counts, as EachOfFirst.)
__attribute__((always_inline)) inline GameValue* ArgumentsInOrder(GameValue* slots, int32_t n) {
  switch (n) {
    case 0: break;
    case 1: slots[0].pad = 0; break;
    case 2: TradeArguments(&slots[0], &slots[1]); break;
    case 3:
      TradeArguments(&slots[0], &slots[2]);
      slots[1].pad = 0;
      break;
    case 4:
      TradeArguments(&slots[0], &slots[3]);
      TradeArguments(&slots[1], &slots[2]);
      break;
    default:
      for (int32_t i = 0, j = n - 1; i < j; ++i, --j) TradeArguments(&slots[i], &slots[j]);
      if (n % 2 != 0) slots[n / 2].pad = 0;
      break;
  }
  return slots;
}

// A script run off its end returns 0 to the script that called it.
inline Go VMLoop::EndOfCode() {
  if (run->frames.empty()) {
    Save();
    return Go::kStop;
  }
  return ReturnNothing();
}

// The real 0 a script gives back without a value (its end, `exit`), returned
// as ret_value returns a value.
inline Go VMLoop::ReturnNothing() {
  if (top != floor || run->with_count != run->frames.back().with_floor) {
    run->top = top;
    Unwind(run);
    NewFrame();  // (self may be another after a with)
  }
  SetReal(&stack[floor], kHeadVarReal, 0.0);
  top = floor + 1;
  return BackToCaller();
}

inline Go VMLoop::GrowStack() {
  Save();
  if (!Grow(run)) {
    StackOverflow(run->code);
    Stop(run);
    return Go::kStop;
  }
  Load();
  return Next();
}

// The debugger's form sends every word here first: a break request, a step
// or a break word stops the run before the word (VMDebug.h), and the word then
// runs through its own handler.
inline Go VMLoop::OpDebug() {
  if (__builtin_expect(g_codeState.vm.debug_armed || VM_IsBreakWord(word), 0)) {
    Save();
    DebugBeforeWord(run, pc - 1);
    Load();
    NewFrame();
    if (run->stopped) return Go::kStop;
    word = words[pc - 1];
  }
  return PlainWord();
}

// Entering and leaving a with run no code: only a change of self changes
// what the variable cache holds (self's variables), so a with that keeps self
// (`with (self)`, one instance left for itself) keeps the nodes found.
#define VM_WITH_STEP(call)                        \
  do {                                            \
    const Instance* const before = run->self;     \
    Save();                                       \
    call;                                         \
    Load();                                       \
    if (run->self != before) NewFrame();          \
    if (run->stopped) return Go::kStop;           \
  } while (0)

inline Go VMLoop::OpPushenv() {
  VM_ROOM();
  if (top > floor) {
    const Instance* const before = run->self;
    if (EnterWithOnOne(run, &stack[top - 1])) {
      if (run->self != before) NewFrame();
      return Next();
    }
  }
  bool skip = false;
  VM_WITH_STEP(skip = PushEnv(run));
  if (skip) pc = pc - 1 + VM_BranchDistance(word);
  return Next();
}

inline Go VMLoop::OpPopenv() {
  if (top > floor) {
    const Instance* const before = run->self;
    if (LeaveWithOnOne(run, &stack[top - 1])) {
      if (run->self != before) NewFrame();
      stack[--top] = GameValue{};
      return Next();
    }
  }
  bool again = false;
  VM_WITH_STEP(again = PopEnv(run, VM_TypeByte(word) == 0xF0));
  if (again && VM_TypeByte(word) != 0xF0) pc = pc - 1 + VM_BranchDistance(word);
  return Next();
}
#undef VM_WITH_STEP

// The general call: the forms' calls hand over here whatever they leave (a
// first call at a new depth, a trace, a lent argument), and the plain and
// debugger's forms run every call here.
inline Go VMLoop::OpCall() {
  VM_ROOM();
  const auto id = static_cast<int32_t>(words[pc]);
  SkipOperand();
  VM_SLOW(Call(run, word, id));
  return Next();
}

// A `call.i` of a script (aux: its number) with at most 16 arguments (kN of
// them, or the word's count): what op_call checks of the stack, then
// call_checked. Anything else goes to op_call.
template <int32_t kN>
inline Go VMLoop::CallScript() {
  VM_ROOM();
  const int32_t n = kN >= 0 ? kN : VM_CallCount(word);
  if (top - n < floor || !ArgumentsAreValues(stack + top - 1, n)) return Go::kOpCall;
  call_n = n;
  call_index = thread[pc - 1].aux;
  return CallChecked<kN>();
}

// The call word (pc at its operand) of script call_index, its call_n arguments
// checked and the stack's headroom made sure of: entered here when the script
// has byte code and a call record is made, else op_call runs the word.
template <int32_t kN>
inline Go VMLoop::CallChecked() {
  const int32_t n = kN >= 0 ? kN : call_n;
  const CScript* script = !g_codeState.vm.trace && run->frames.Ready() ? Script_Data(call_index) : nullptr;
  CCode* code = script ? CalledByteCode(run, script) : nullptr;
  if (code == nullptr) return Go::kOpCall;
  if (!EnterScript(run, code, n, pc + 1, top)) LoadCode();  // past the operand
  NewCallFrame();
  pc = 0;
  top -= n;
  floor = top;
  return Next();
}

// A `call.i` of a built-in (aux: its id) with kN arguments (or the word's
// count): what Call does for one, without its checks of the word and its
// lookups. Anything but `.v` arguments on the frame (and every trace) goes to
// op_call. kUse: what the generator said the word after it does with the
// result (VMCallUse): push it, drop it (`popz.v`) or return it (`ret.v`).
template <int32_t kN, int32_t kUse>
inline Go VMLoop::CallBuiltin() {
  VM_ROOM();
  const int32_t n = kN >= 0 ? kN : VM_CallCount(word);
  uint32_t lent = 0;
  if (n > kCodeArgumentCount || top - n < floor || g_codeState.vm.trace ||
      !ArgumentsAreHeld(stack + top - 1, n, &lent))
    return Go::kOpCall;
  // (The row at once: Function_Entry's null would cost a test of its own.)
  const auto id = static_cast<uint32_t>(thread[pc - 1].aux);
  if (id >= static_cast<uint32_t>(g_functionTableState.count)) return Go::kOpCall;
  const FunctionEntry* entry = &g_functionTableState.rows[id];
  if (entry->routine == nullptr) return Go::kOpCall;
  ++pc;  // past the operand
  GameValue value{};
  if (entry->reach != BuiltinReach::kAnything) {
    // It runs no code, so the stack stays where it is: the arguments are read
    // in their slots, and the frame and its caches hold across the call. A
    // lent text is let go of, not released, and the slots, above the top
    // now, are left to the pushes that write them.
    GameValue* args = ArgumentsInOrder(stack + top - n, n);
    top -= n;
    Save();
    entry->routine(value, run->self, run->other, n, args);
    for (int32_t i = 0; i < n; ++i)
      if ((lent >> i & 1u) == 0) Value_Free(&args[i]);
  } else {
    for (int32_t i = 0; lent != 0 && i < n; ++i) VM_OwnSlot(&stack[top - 1 - i]);
    // The arguments move out of their slots in order (first on top): the
    // routine may run code on this stack.
    GameValue args[kCodeArgumentCount];
    for (int32_t i = 0; i < n; ++i) {
      CopyCell(&args[i], &stack[top - 1 - i], true);
      stack[top - 1 - i] = GameValue{};
    }
    top -= n;
    Save();
    entry->routine(value, run->self, run->other, n, args);
    CellsTouched(run);
    for (int32_t i = 0; i < n; ++i) Value_Free(&args[i]);
    Load();
    NewFrame();
  }
  if (__builtin_expect(run->stopped, 0)) {
    // (Pushed as the word pushes it, for whatever reads the stack after.)
    GameValue* slot = &stack[top++];
    *slot = value;
    slot->pad = VM_SlotTag(VMT_VAR);
    Save();
    return Go::kStop;
  }
  if constexpr (kUse == VM_RESULT_DROPPED) {
    Value_Free(&value);
    ++pc;  // past the `popz.v`
    return Next();
  }
  if (value.kind == VALUE_REAL) {
    if constexpr (kUse == VM_RESULT_USED) {
      // A real the generator wrote an operator after goes on as a local's
      // would: into the operator and what follows it (`abs(d) < 16`, `sqrt(i) * 0.5`).
      if (thread[pc - 2].operand != nullptr) {
        fused_a = value.real;
        return Go::kPushedReal;
      }
    }
    SetReal(&stack[top], kHeadVarReal, value.real);
  } else {
    // Anything else straight into its slot (the headroom holds it).
    stack[top] = value;
    stack[top].pad = VM_SlotTag(VMT_VAR);
  }
  ++top;
  if constexpr (kUse == VM_RESULT_RETURNED) {
    ++pc;  // past the `ret.v`, which ret_value reads if it needs it
    return Go::kRetValue;
  }
  return Next();
}

// call_checked of a script of one argument, the real call_real, which the
// words would push just before the call word: entered with it in its cell at
// once. Anything else pushes it and goes to op_call.
inline Go VMLoop::CallReal() {
  const CScript* script = !g_codeState.vm.trace && run->frames.Ready() ? Script_Data(call_index) : nullptr;
  if (script != nullptr && script->code == run->code) {
    // The running code calling itself (see CalledByteCode): its words stay.
    EnterScript<1>(run, run->code, 1, pc + 1, top, &call_real);
    NewCallFrame();
    pc = 0;
    floor = top;
    return Next();
  }
  CCode* code = script ? ByteCodeOf(script) : nullptr;
  if (code == nullptr) {
    SetReal(&stack[top], kHeadVarReal, call_real);
    ++top;
    word = words[pc - 1];
    return Go::kOpCall;
  }
  if (!EnterScript<0>(run, code, 1, pc + 1, top, &call_real)) LoadCode();  // past the operand
  NewCallFrame();
  pc = 0;
  floor = top;
  return Next();
}

inline Go VMLoop::OpRet() {
  // A `.v` back to a calling script: returned here.
  if (((word >> 16) & 0x0F) == VMT_VAR && top > floor && stack[top - 1].pad == VM_SlotTag(VMT_VAR))
    return Go::kRetValue;
  return Go::kRetGeneral;
}

// `ret.v` with a `.v` on top of the frame: returned into the slot the script's
// frame starts at when a script called it.
inline Go VMLoop::RetValue() {
  if (run->frames.empty()) {
    word = words[pc - 1];
    return Go::kRetGeneral;
  }
  if (top - 1 != floor || run->with_count != run->frames.back().with_floor) {
    const GameValue value = stack[--top];
    stack[top] = GameValue{};
    run->top = top;
    Unwind(run);
    NewFrame();  // (self may be another after a with)
    // The value keeps its `.v` tag.
    stack[floor] = value;
    top = floor + 1;
  }
  return BackToCaller();
}

// The running script's frame left for its caller's, its value (a `.v`) in the
// slot its frame starts at and nothing above it. (The stack is the loop's own,
// and the run's top is written where a helper needs it.)
inline Go VMLoop::BackToCaller() {
  const VMFrame& frame = run->frames.back();
  pc = frame.pc;
  if (frame.words != nullptr) {
    // Another code's: its place read from the record, not from the run's
    // copies LeaveScript writes (read back, they would wait on those stores).
    floor = frame.floor;
    words = frame.words;
    thread = frame.thread;
    LeaveScript<0>(run);
  } else {
    LeaveScript<1>(run);  // back into the same code: its frame
    floor = run->floor;
  }
  NewCallFrame();
  return Next();
}

inline Go VMLoop::RetGeneral() {
  bool over = false;
  VM_SLOW(over = Ret(run, word, result));
  if (over) return Go::kStop;
  NewFrame();
  return Next();
}

inline Go VMLoop::OpExit() {
  if (run->frames.empty()) {
    Save();
    Unwind(run);
    return Go::kStop;
  }
  return ReturnNothing();
}

}  // namespace vm
