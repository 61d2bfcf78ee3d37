// The byte-code VM loop's registers and its handlers. Execute (VMExec.cpp) owns
// one VMLoop and jumps from word to word; each handler is a member forced
// inline into it and says where the run goes on (Go), so the registers stay in
// machine registers as they would in one function. The handlers live by
// concern: VMLoopWords.h (the plain words), VMLoopCalls.h (calls, returns,
// frames), VMLoopFused.h (the fused sequences), VMLoopBlocks.h (statements as
// one step). Only VMExec.cpp includes them.
#pragma once

#include <cstdint>

#include "Code/VMDecode.h"
#include "Core/Value.h"
#include "Code/VMInternal.h"
#include "Code/VMLocals.h"
#include "Code/VMRun.h"

namespace vm {

// `div` of two reals as the general operator takes it: both truncated to
// integers (the divisor to 32 bits after a `.i` dividend), the quotient as a
// real; false for a divisor that truncates to 0, which the general operator
// reports.
__attribute__((always_inline)) inline bool RealQuotient(double a, double b, bool int_left, double* out) {
  const int64_t l = (a >= -9223372036854775808.0 && a < 9223372036854775808.0) ? static_cast<int64_t>(a) : INT64_MIN;
  const int64_t r = int_left ? ToInt32(b)
                             : ((b >= -9223372036854775808.0 && b < 9223372036854775808.0) ? static_cast<int64_t>(b)
                                                                                            : INT64_MIN);
  if (r == 0) return false;
  *out = static_cast<double>(r == -1 ? static_cast<int64_t>(0ull - static_cast<uint64_t>(l)) : l / r);
  return true;
}

// Where the loop goes after a handler: the next word, out of the run, or one
// of the shared tails and entries a handler hands its case on to.
enum class Go : uint8_t {
  kNext,            // the handler in `next`
  kStop,            // Execute returns
  kGrowStack,       // the stack grown, then the word at pc again
  kBlockOp,         // bop's handler
  kBlockNext,       // the handler of the op after bop
  kPushedReal,      // fused_a pushed, or taken on by what follows
  kTailTruth,       // fused_truth pushed, or branched on
  kTailReal,        // fused_x pushed, or stored
  kOpCall,          // the general call of `word`
  kOpPushloc,       // the plain `pushloc` of `word`
  kCallChecked,     // a script call, its arguments checked
  kCallReal,        // a script call of one real, call_real
  kRetValue,        // a `.v` returned to the caller
  kRetGeneral,      // any other return
  kBlockEnter,      // `block` entered
  kBlockJump,       // a block's branch on fused_truth, counted or run as itself
  kBlockWent,       // a block's branch on fused_truth, counted
  kGiveWay,         // a block's statement run by its words after all (GiveWayNow)
};

#define VM_HANDLER __attribute__((always_inline)) inline Go

struct VMLoop {
  VMRun* const run;
  GameValue* const result;
  LocalCache& locals;
  VarCache& vars;
  // The comparisons' epsilon, a copy read again after every helper (only a
  // built-in that may run anything sets it, and that one goes through Load):
  // a reference would cost a second load on each real comparison.
  double epsilon = 0.0;
  const VMLabels& labels;
  const uint32_t* words = nullptr;
  const VMThreadWord* thread = nullptr;
  int32_t pc = 0, top = 0, floor = 0, capacity = 0;
  GameValue* stack = nullptr;
  uint32_t word = 0;
  const uint32_t* operand = nullptr;
  // The fused forms' operands and results (see PushedReal).
  double fused_a = 0.0, fused_x = 0.0;
  bool fused_truth = false;
  // A script call whose arguments were checked (see CallChecked, CallReal).
  int32_t call_n = 0, call_index = 0;
  double call_real = 0.0;
  uint64_t fused_head = kHeadVarReal;
  const VMOperand* tail_record = nullptr;  // the operator's record TailTruth and TailReal read
  // A block's registers (see VMBlock).
  const VMBlock* block = nullptr;
  const VMBlockOp* bop = nullptr;
  double* bt = nullptr;  // block->t
  // The value last put into a register, and which (run->acc_at, -1 for none):
  // the next op that reads it takes it here rather than from the store just
  // made, whose forwarding would hold up every chain of operators.
  double acc = 0.0;
  __attribute__((always_inline)) double Reg(int32_t i) const { return i == run->acc_at ? acc : bt[i]; }
  __attribute__((always_inline)) void Put(int32_t i, double v) { bt[i] = v, acc = v, run->acc_at = i; }
  __attribute__((always_inline)) void EnterRegisters() { bt = block->t, run->acc_at = -1; }
  const void* next = nullptr;  // where Go::kNext goes

  // The run's state lives in the registers; the helpers outside the loop read
  // and write the run record, so it is written back before and read again after them.
  __attribute__((always_inline)) void Save() { run->pc = pc, run->top = top; }
  // The running code's words and their decoded form, from the run. The
  // words' operand records (VMThreadWord::operand) say what the generator
  // wrote after a read or an operator (a pushed real meeting its operator, a
  // truth its branch, a result its store); the plain mode, the debugger's
  // form and words from a file have none, so each word runs alone there.
  __attribute__((always_inline)) void LoadCode() {
    words = run->words;
    thread = run->thread;
  }
  __attribute__((always_inline)) void Load() {
    LoadCode();
    pc = run->pc;
    stack = run->stack;
    top = run->top;
    floor = run->floor;
    capacity = run->capacity;
    epsilon = Math_Epsilon();
  }
  // After a call, a return or a helper, instance and global variables are
  // found again: blocks keep those nodes within one generation. (Blocks key
  // their locals' nodes by the frame's slots, and the locals' cache checks
  // the frame itself.)
  __attribute__((always_inline)) void NewFrame() { vars.NewGeneration(); }
  __attribute__((always_inline)) void NewCallFrame() { vars.NewGeneration(true); }
  // The ways on, set where each handler returns so that each return keeps a
  // jump of its own (see VM_GO): the word at pc, ...
  __attribute__((always_inline)) Go Next() {
    word = words[pc];
    next = thread[pc++].label;
    return Go::kNext;
  }
  // ... or the plain handler of `word` (a fused form giving way). A block's
  // ops go on by Go::kBlockOp and Go::kBlockNext: one return each, most.
  __attribute__((always_inline)) Go PlainWord() {
    next = labels.Of(word);
    return Go::kNext;
  }
  // An operator the loop leaves to the general ones (texts, mixed types,
  // errors): it runs no code and leaves the stack where it is, so only the
  // top comes back, and what the loop knows of its variables holds.
  __attribute__((always_inline)) Go GeneralOp() {
    Save();
    GeneralOperator(run, word);
    if (__builtin_expect(run->stopped, 0)) return Go::kStop;
    top = run->top;
    return Next();
  }
  // A `.v` or `.s` string on top moves into a local instead of being copied there.
  __attribute__((always_inline)) void MoveStringInto(VarNode* node) {
    Value_TakeText(&node->value, static_cast<char*>(stack[top - 1].ptr));
    stack[--top] = GameValue{};
  }
  __attribute__((always_inline)) void SkipOperand() { pc += kOperandWords[(word >> 16) & 0x0F]; }
  // A fused form's case that is not the plain one: the words from the first of
  // the statement bop belongs to (with the slots the block took from the stack).
  __attribute__((always_inline)) Go GiveWay() { return Go::kGiveWay; }
  __attribute__((always_inline)) Go GiveWayNow() {
    pc = bop->f;
    top += bop->back;
    word = words[pc++];
    return PlainWord();
  }

  // Goes on at `to`, or at `past` when `to` starts a run of `hops` plain `b`
  // words that lead there: counted as they would count themselves, and run
  // as themselves when one of them pumps messages.
  __attribute__((always_inline)) void JumpOn(int32_t to, int32_t past, int32_t hops) {
    pc = hops != 0 && CountFusedBranches(hops) ? past : to;
  }
  // The truth a block's branch takes: t[a] (kOp 0), or t[a] compared with t[b].
  template <uint8_t kOp>
  __attribute__((always_inline)) bool BranchTruth() const {
    if constexpr (kOp == 0) return Reg(bop->a) != 0.0;
    return EpsilonTest<kOp>(Reg(bop->a) - Reg(bop->b), epsilon);
  }
  // A block left at bop's c (a branch taken, or past its last store).
  __attribute__((always_inline)) Go LeaveBlock() {
    JumpOn(bop->c, bop->c_to, bop->c_hops);
    return Next();
  }

  // The loop's own entries.
  VM_HANDLER EndOfCode();
  VM_HANDLER GrowStack();
  VM_HANDLER OpDebug();
  // The plain words (VMLoopWords.h).
  VM_HANDLER OpNone();
  VM_HANDLER OpPush();
  VM_HANDLER LocalArrayCell();
  VM_HANDLER OpPop();
  VM_HANDLER OpPushloc();
  VM_HANDLER OpPoploc();
  VM_HANDLER OpPushel();
  VM_HANDLER OpPopel();
  VM_HANDLER OpPopz();
  VM_HANDLER OpDup();
  VM_HANDLER OpBranch();
  VM_HANDLER OpConv();
  VM_HANDLER OpOperator();
  VM_HANDLER OpBreak();
  Go RealOperator(uint8_t op, double a, double b, bool int_left);
  VM_HANDLER PushedReal();
  VM_HANDLER TailTruth();
  VM_HANDLER TailReal();
  // Calls, returns and frames (VMLoopCalls.h).
  VM_HANDLER OpPushenv();
  VM_HANDLER OpPopenv();
  VM_HANDLER OpCall();
  // (kN: the call's count of arguments, -1 for the word's own.)
  template <int32_t kN>
  VM_HANDLER CallScript();
  template <int32_t kN>
  VM_HANDLER CallChecked();
  template <int32_t kN, int32_t kUse>
  VM_HANDLER CallBuiltin();
  VM_HANDLER CallReal();
  VM_HANDLER OpRet();
  VM_HANDLER RetValue();
  VM_HANDLER ReturnNothing();
  VM_HANDLER BackToCaller();
  VM_HANDLER RetGeneral();
  VM_HANDLER OpExit();
  // The fused sequences (VMLoopFused.h).
  VM_HANDLER FusedLocalSlot();
  VM_HANDLER LentLocalSlot();
  VM_HANDLER FusedArgument();
  VM_HANDLER FusedArgumentAlone();
  VM_HANDLER FusedArgumentStore();
  VM_HANDLER FusedPair();
  VM_HANDLER FusedArgumentRet();
  VM_HANDLER FusedArgumentK();
  template <bool kLessThan>
  VM_HANDLER FusedArgumentBranch();
  VM_HANDLER FusedSwitch();
  bool SwitchOn(const VMSwitch& s, double v);
  // Statements as one step (VMLoopBlocks.h).
  VM_HANDLER FusedBlockVars();
  template <int32_t kCount>
  VM_HANDLER FusedBlock();
  template <int32_t kCount>
  VM_HANDLER BlockEnter();
  VM_HANDLER BlockLoadReal(VarNode* node);
  VM_HANDLER BlockLoadArray();
  VM_HANDLER BlockArgument();
  VM_HANDLER BlockStack();
  VM_HANDLER BlockReturn();
  VM_HANDLER BlockMark();
  template <uint8_t kOp1, uint8_t kOp2, bool kSet>
  VM_HANDLER BlockArith();
  VM_HANDLER BlockDiv();
  VM_HANDLER BlockMod();
  VM_HANDLER BlockModK();
  template <uint8_t kOp>
  VM_HANDLER BlockCompare();
  VM_HANDLER BlockIndex();
  VM_HANDLER BlockTruth();
  template <bool kCheck, bool kSet = false, uint8_t kIndexOp = 0>
  VM_HANDLER BlockGet();
  VM_HANDLER BlockGet2();
  // (kOn: the block goes on past the store, else it ends there.)
  template <bool kOn>
  VM_HANDLER BlockPut2();
  template <uint8_t kOp, bool kOn>
  VM_HANDLER BlockUpdate();
  template <uint8_t kOp>
  VM_HANDLER BlockIf();
  VM_HANDLER BlockChain();
  VM_HANDLER BlockPutLoop();
  VM_HANDLER BlockSumLoop();
  VM_HANDLER BlockAddGetSet();
  template <bool kOn>
  VM_HANDLER BlockStore();
  template <bool kOn, bool kCheck>
  VM_HANDLER BlockPut();
  template <uint8_t kOp>
  VM_HANDLER BlockChainTest();
  template <uint8_t kOp>
  VM_HANDLER BlockChainOneByOne();
  template <uint8_t kOp>
  VM_HANDLER BlockStepTest();
  VM_HANDLER BlockSwitch();
  VM_HANDLER BlockQuotient();
  template <uint8_t kOp>
  VM_HANDLER BlockCompareJump();
  VM_HANDLER BlockJump();
  VM_HANDLER BlockWent();
};

// Add, sub or mul by an operator known at compile time.
template <uint8_t kOp>
__attribute__((always_inline)) inline double ArithOf(double a, double b) {
  if constexpr (kOp == VM_ADD) return a + b;
  if constexpr (kOp == VM_SUB) return a - b;
  return a * b;
}

}  // namespace vm

// A helper outside the loop: the run record written before and read after,
// and the loop left when the call stopped the run.
#define VM_SLOW(call)               \
  do {                              \
    Save();                         \
    call;                           \
    Load();                         \
    NewFrame();                     \
    if (run->stopped) return Go::kStop; \
  } while (0)
// Grows the stack and runs the word again when it lacks the headroom for a push.
#define VM_ROOM()                                             \
  if (__builtin_expect(capacity - top < kHeadroomSlots, 0)) { \
    --pc;                                                     \
    return Go::kGrowStack;                                    \
  }
