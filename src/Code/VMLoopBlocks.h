// The handlers of statements run as one step: see VMBlock.
#pragma once

#include <cmath>
#include <cstdint>

#include "Code/VMLoop.h"

namespace vm {

// A block holding instance or global variables: their nodes are found again
// in each new generation of the variable cache.
inline Go VMLoop::FusedBlockVars() {
  block = thread[pc - 1].block;
  if (block->generation != vars.generation) block->locals_key = 0;
  return Go::kBlockEnter;
}
// A block of kCount locals, entered by a label of its own: the reads of its
// locals written out for the count, with no jump on the count at run time.
template <int32_t kCount>
inline Go VMLoop::FusedBlock() {
  block = thread[pc - 1].block;
  if constexpr (kCount == 0) {
    // Nothing to find (a script's test or computation of its arguments): its body at once.
    if (block->node_count == 0) {
      if (capacity - top < kHeadroomSlots + block->depth) return PlainWord();
      EnterRegisters();
      bop = block->body;
      return Go::kBlockOp;
    }
  }
  return BlockEnter<kCount>();
}

// Reads a block's first kCount locals into its registers: false when one of
// them holds other than a real.
template <int32_t kCount>
__attribute__((always_inline)) inline bool ReadBlockLocals(VarNode* const* nodes, double* t) {
  if constexpr (kCount > 0) {
    if (!ReadBlockLocals<kCount - 1>(nodes, t)) return false;
    if (__builtin_expect(nodes[kCount - 1]->value.kind != VALUE_REAL, 0)) return false;
    t[kCount - 1] = nodes[kCount - 1]->value.real;
  }
  return true;
}

// A block of the frame's locals alone, its nodes found in another frame of
// its code: moved to the running frame's slots (the same slots, each read as
// a real or an array before it is used). False where they must be found.
__attribute__((always_inline)) inline bool MoveBlockNodes(const VMBlock* block, const VMRun* run) {
  if (!block->frame_only || block->locals_key <= kNoLocalsKey || run->local_nodes == nullptr) return false;
  const uintptr_t by = reinterpret_cast<uintptr_t>(run->local_nodes) - static_cast<uintptr_t>(block->locals_key);
  for (int32_t i = 0; i < block->node_count; ++i)
    block->nodes[i] = reinterpret_cast<VarNode*>(reinterpret_cast<uintptr_t>(block->nodes[i]) + by);
  block->locals_key = LocalsKey(run);
  return true;
}

// Its operators work on its registers; any case but the plain one runs the
// words one by one from the first.
// With its nodes known, each real local is read into its register here, in
// one step rather than one op each. (kCount: its count of locals, or -1 for
// the block's own.)
template <int32_t kCount>
inline Go VMLoop::BlockEnter() {
  if (capacity - top < kHeadroomSlots + block->depth) return PlainWord();
  EnterRegisters();
  block->viewed = 0;
  // Nodes found in this generation of the variable cache hold (see
  // NewFrame); else a block of locals only may still hold its nodes under
  // its list's key (FusedBlockVars cleared the key of any other).
  if (block->generation != vars.generation) {
    if (block->locals_key != LocalsKey(run) && !MoveBlockNodes(block, run)) {
      // Found again; none of its nodes is known until the mark.
      block->locals_key = 0;
      bop = block->ops;
      return Go::kBlockOp;
    }
    block->generation = vars.generation;
  }
  VarNode* const* nodes = block->nodes;
  bool reals = true;
  if constexpr (kCount >= 0) {
    reals = ReadBlockLocals<kCount>(nodes, bt);
  } else {
    static_assert(kBlockLocals == 8, "one case for each count of locals");
    switch (block->local_count) {
      case 8: reals = ReadBlockLocals<8>(nodes, bt); break;
      case 7: reals = ReadBlockLocals<7>(nodes, bt); break;
      case 6: reals = ReadBlockLocals<6>(nodes, bt); break;
      case 5: reals = ReadBlockLocals<5>(nodes, bt); break;
      case 4: reals = ReadBlockLocals<4>(nodes, bt); break;
      case 3: reals = ReadBlockLocals<3>(nodes, bt); break;
      case 2: reals = ReadBlockLocals<2>(nodes, bt); break;
      case 1: reals = ReadBlockLocals<1>(nodes, bt); break;
      default: break;
    }
  }
  if (__builtin_expect(!reals, 0)) {
    pc = block->pc;
    word = words[pc++];
    return PlainWord();
  }
  bop = block->body;
  return Go::kBlockOp;
}
// LOAD and LOAD_VAR: the node found, which must hold a real.
inline Go VMLoop::BlockLoadReal(VarNode* node) {
  if (node == nullptr || node->value.kind != VALUE_REAL) return GiveWay();
  block->nodes[bop->d] = node;
  Put(bop->d, node->value.real);
  return Go::kBlockNext;
}
inline Go VMLoop::BlockLoadArray() {
  const auto scope = static_cast<uint32_t>(bop->b);
  VarNode* node = scope == kLocalInWord ? FrameLocalAt(run, bop->c, bop->a) : vars.Find(run, scope, bop->a);
  if (node == nullptr) return GiveWay();
  block->nodes[bop->d] = node;
  return Go::kBlockNext;
}
inline Go VMLoop::BlockArgument() {
  const GameValue& cell = run->cells[bop->a];
  if (cell.kind != VALUE_REAL) return GiveWay();
  Put(bop->d, cell.real);
  return Go::kBlockNext;
}
// (The slots taken off are left as they are: reals, which giving way needs again.)
inline Go VMLoop::BlockStack() {
  top -= bop->b;
  const GameValue& slot = stack[top + bop->a];
  if (HeadOf(&slot) != kHeadVarReal) return GiveWay();
  Put(bop->d, slot.real);
  return Go::kBlockNext;
}
// The value pushed as the words leave it for their `ret.v`, which then runs
// as ret_value (the block made sure of the headroom).
inline Go VMLoop::BlockReturn() {
  SetReal(&stack[top], kHeadVarReal, Reg(bop->a));
  ++top;
  pc = bop->c;
  word = words[pc++];
  return Go::kRetValue;
}
inline Go VMLoop::BlockMark() {
  block->locals_key = LocalsKey(run);
  block->generation = vars.generation;
  return Go::kBlockNext;
}
// An operator, or two, `(a op1 b) op2 c` (kOp2 not 0), the result stored
// into the local d too (kSet).
template <uint8_t kOp1, uint8_t kOp2, bool kSet>
inline Go VMLoop::BlockArith() {
  double v = ArithOf<kOp1>(Reg(bop->a), Reg(bop->b));
  if constexpr (kOp2 != 0) v = ArithOf<kOp2>(v, Reg(bop->c));
  Put(bop->d, v);
  if constexpr (kSet) block->nodes[bop->d]->value.real = v;
  return Go::kBlockNext;
}
inline Go VMLoop::BlockDiv() {
  const double dv = Reg(bop->b);
  if (NearZero(dv)) return GiveWay();
  Put(bop->d, Reg(bop->a) / dv);
  return Go::kBlockNext;
}
inline Go VMLoop::BlockMod() {
  if (NearZero(bt[bop->b])) return GiveWay();
  Put(bop->d, RealMod(bt[bop->a], bt[bop->b]));
  return Go::kBlockNext;
}
inline Go VMLoop::BlockModK() {
  const uint64_t inverse = static_cast<uint32_t>(bop->g) | uint64_t{static_cast<uint32_t>(bop->h)} << 32;
  Put(bop->d, RealModByInverse(bt[bop->a], bop->c, inverse));
  return Go::kBlockNext;
}
template <uint8_t kOp>
inline Go VMLoop::BlockCompare() {
  Put(bop->d, EpsilonTest<kOp>(Reg(bop->a) - Reg(bop->b), epsilon));
  return Go::kBlockNext;
}
inline Go VMLoop::BlockQuotient() {
  run->acc_at = -1;  // (written in place)
  return RealQuotient(bt[bop->a], bt[bop->b], false, &bt[bop->d]) ? Go::kBlockNext : GiveWay();
}
inline Go VMLoop::BlockIndex() {
  const int32_t n = ToInt32(Reg(bop->a));
  if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(kArrayRowStride)) return GiveWay();
  Put(bop->d, n);
  return Go::kBlockNext;
}
inline Go VMLoop::BlockTruth() {
  Put(bop->d, Reg(bop->a) > 0.5);
  return Go::kBlockNext;
}
// A cell of one index, its column checked here as the element word checks it
// (kCheck: not a constant known to lie in range), at t[b] kIndexOp t[c] if any.
template <bool kCheck, bool kSet, uint8_t kIndexOp>
inline Go VMLoop::BlockGet() {
  const double x = kIndexOp != 0 ? ArithOf<kIndexOp>(Reg(bop->b), Reg(bop->c)) : Reg(bop->b);
  if (kCheck && !ColumnInRange(x)) return GiveWay();
  const GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(x), false);
  if (cell == nullptr) return GiveWay();
  Put(bop->d, cell->real);
  if constexpr (kSet) block->nodes[bop->d]->value.real = cell->real;
  return Go::kBlockNext;
}
inline Go VMLoop::BlockGet2() {
  const GameValue* cell = BlockCell2(block, bop->a, Reg(bop->c), Reg(bop->b), false);
  if (cell == nullptr) return GiveWay();
  Put(bop->d, cell->real);
  return Go::kBlockNext;
}
// The stores below go on with the block's next op (kOn), or end it.
template <bool kOn>
inline Go VMLoop::BlockPut2() {
  GameValue* cell = BlockCell2(block, bop->a, Reg(bop->e), Reg(bop->b), true);
  if (cell == nullptr) return GiveWay();
  cell->real = Reg(bop->d);
  return kOn ? Go::kBlockNext : LeaveBlock();
}
// A compound assignment to a cell: the index checked (any x in (-1, 32000)
// truncates into 0..31999), the cell read, then written in place, as the
// GET and PUT it stands for would.
template <uint8_t kOp, bool kOn>
inline Go VMLoop::BlockUpdate() {
  const double x = Reg(bop->b), v = Reg(bop->d);
  if (!(x > -1.0 && x < kArrayRowStride)) return GiveWay();
  if constexpr (kOp == VM_DIV)
    if (NearZero(v)) return GiveWay();
  const auto n = static_cast<int32_t>(x);
  const GameValue* in = BlockCell(block, bop->a, n, false);
  if (in == nullptr) return GiveWay();
  const double old = in->real;
  GameValue* cell = BlockCell(block, bop->a, n, true);
  if (cell == nullptr) return GiveWay();
  if constexpr (kOp == VM_DIV)
    cell->real = old / v;
  else
    cell->real = ArithOf<kOp>(old, v);
  return kOn ? Go::kBlockNext : LeaveBlock();
}
template <bool kOn>
inline Go VMLoop::BlockStore() {
  const double v = Reg(bop->b);
  block->nodes[bop->a]->value.real = v;
  Put(bop->a, v);
  return kOn ? Go::kBlockNext : LeaveBlock();
}
// The branch word between two statements: the first is done, so from here a
// case that is not the plain one runs the words from the second's first.
inline Go VMLoop::BlockChain() {
  if (!CountFusedBranch()) {
    // The branch pumps messages: it runs as itself.
    pc = bop->c;
    return Next();
  }
  return Go::kBlockNext;
}
template <bool kOn, bool kCheck>
inline Go VMLoop::BlockPut() {
  const double x = Reg(bop->b);
  if (kCheck && !ColumnInRange(x)) return GiveWay();
  GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(x), true);
  if (cell == nullptr) return GiveWay();
  cell->real = Reg(bop->d);
  return kOn ? Go::kBlockNext : LeaveBlock();
}
// The step after a loop's body: its two branches counted (a branch that pumps
// goes on in the step's operator), i moved on and written back, and the loop
// left once its test fails.
#define BLOCK_LOOP_STEP                                                          \
  if (!CountTwoFusedBranches()) {                                                \
    bop = step;                                                                  \
    return Go::kBlockOp;                                                            \
  }                                                                              \
  i += by;                                                                       \
  Put(step->g, i);                                                               \
  node->value.real = i;                                                          \
  if (!EpsilonTest<VM_SLT>(i - bound, e)) break
// The loops of BOP_PUT_LOOP. The loop's local i (slot g of the step) is kept in
// a register and written back each time round; the step, the bound and what is
// stored are registers the loop does not write. Anything but the plain case
// (a branch that pumps, a cell not in place) goes on in the two operators.
inline Go VMLoop::BlockPutLoop() {
  const VMBlockOp* step = bop + 1;
  VarNode* const node = block->nodes[step->g];
  const double by = bt[step->k], bound = bt[step->b], e = epsilon;
  const int32_t from = bop->d, array = bop->a;
  double i = bt[step->g];
  for (;;) {
    if (!(i > -1.0 && i < kArrayRowStride)) return GiveWay();
    GameValue* cell = BlockCell(block, array, static_cast<int32_t>(i), true);
    if (cell == nullptr) return GiveWay();
    cell->real = bt[from];
    BLOCK_LOOP_STEP;
  }
  bop = step;
  fused_truth = false;
  return Go::kBlockWent;
}
inline Go VMLoop::BlockSumLoop() {
  const VMBlockOp* step = bop + 1;
  VarNode* const node = block->nodes[step->g];
  VarNode* const sum_node = block->nodes[bop->g];
  const double by = bt[step->k], bound = bt[step->b], e = epsilon;
  const int32_t array = bop->a;
  double i = bt[step->g];
  double sum = bt[bop->g];
  for (;;) {
    if (!(i > -1.0 && i < kArrayRowStride)) return GiveWay();
    const GameValue* cell = BlockCell(block, array, static_cast<int32_t>(i), false);
    if (cell == nullptr) return GiveWay();
    sum += cell->real;
    Put(bop->g, sum);
    sum_node->value.real = sum;
    BLOCK_LOOP_STEP;
  }
  bop = step;
  fused_truth = false;
  return Go::kBlockWent;
}
#undef BLOCK_LOOP_STEP
inline Go VMLoop::BlockAddGetSet() {
  const double x = Reg(bop->b);
  if (!(x > -1.0 && x < kArrayRowStride)) return GiveWay();
  const GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(x), false);
  if (cell == nullptr) return GiveWay();
  const double v = bt[bop->h] + cell->real;
  Put(bop->g, v);
  block->nodes[bop->g]->value.real = v;
  return Go::kBlockNext;
}
// A chain into a test: the chain's branch and the test's counted at once when
// neither pumps.
template <uint8_t kOp>
inline Go VMLoop::BlockChainTest() {
  if (!CountTwoFusedBranches()) return BlockChainOneByOne<kOp>();
  fused_truth = BranchTruth<kOp>();
  return Go::kBlockWent;
}
// A chain into a test that cannot give way: the words from the test's first are
// never run from here, so only the chain's branch is counted (or, when it pumps
// messages, run as itself).
template <uint8_t kOp>
inline Go VMLoop::BlockChainOneByOne() {
  if (!CountFusedBranch()) {
    pc = bop->f;
    return Next();
  }
  return BlockCompareJump<kOp>();
}
// A loop's step (the store that ends the statement before the chain), then
// BlockChainTest.
template <uint8_t kOp>
inline Go VMLoop::BlockStepTest() {
  const double v = (bop->e & kStepSubtracts) ? bt[bop->h] - bt[bop->k] : bt[bop->h] + bt[bop->k];
  Put(bop->g, v);
  block->nodes[bop->g]->value.real = v;
  return BlockChainTest<kOp>();
}
// An `if`'s branch inside the block (kOp 0: on the truth t[a]), counted as
// BlockJump counts it; its body is the ops after it.
template <uint8_t kOp>
inline Go VMLoop::BlockIf() {
  fused_truth = BranchTruth<kOp>();
  if (!CountFusedBranch()) {
    SetInt(&stack[top], kHeadBool, fused_truth);
    ++top;
    pc = bop->d;
    return Next();
  }
  if (fused_truth != ((bop->e & 1) != 0)) return Go::kBlockNext;
  if (bop->g >= 0) {
    bop = block->ops + bop->g;
    return Go::kBlockOp;
  }
  if (bop->e & kBackWhenTaken) {
    bop = block->body;
    return Go::kBlockOp;
  }
  return LeaveBlock();
}
inline Go VMLoop::BlockSwitch() {
  if (!SwitchOn(*thread[bop->d].cases, Reg(bop->a))) return GiveWay();
  return Next();
}
// (kOp 0: on the truth t[a].)
template <uint8_t kOp>
inline Go VMLoop::BlockCompareJump() {
  fused_truth = BranchTruth<kOp>();
  return Go::kBlockJump;
}
inline Go VMLoop::BlockJump() {
  if (CountFusedBranch()) return Go::kBlockWent;
  // The branch pumps messages: it runs as itself, on the truth the words leave.
  SetInt(&stack[top], kHeadBool, fused_truth);
  ++top;
  pc = bop->d;
  return Next();
}
// The branch, counted, on fused_truth.
inline Go VMLoop::BlockWent() {
  const bool taken = fused_truth == ((bop->e & 1) != 0);
  if (bop->e & (taken ? kBackWhenTaken : kBackOtherwise)) {
    // Back to its own start (a loop whose step and test it holds): nothing
    // else ran, so its nodes and registers hold.
    bop = block->body;
    return Go::kBlockOp;
  }
  if (taken) return LeaveBlock();
  JumpOn(bop->d + 1, bop->d_to, bop->d_hops);
  return Next();
}

}  // namespace vm
