// What the VM's files share of a run: the stack, the call records, the process's
// VM state and the calls' inline entry and exit (the loop's fast calls inline
// them). Private to the VM.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/Code.h"
#include "Code/CodeState.h"
#include "Code/RealMod.h"
#include "Code/VM.h"
#include "Core/VMCode.h"
#include "Code/VMInternal.h"
#include "Script/Script.h"
#include "Variable/Variable.h"

struct Instance;

namespace vm {

constexpr int32_t kInitialSlots = 1024;  // 16 KB
constexpr int32_t kHeadroomSlots = 64;   // room any one instruction may push
// VM_OperandSize in words, by the low type bits (looked up for every word).
constexpr int32_t kOperandWords[16] = {2, 1, 1, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// A word's length with its operand, in words.
inline int32_t WordLength(uint32_t word) { return 1 + (VM_HasOperand(word) ? kOperandWords[(word >> 16) & 0x0F] : 0); }

// A with-statement's record: who to restore and who is still to be visited.
struct VMWith {
  Instance* saved_self = nullptr;
  Instance* saved_other = nullptr;
  std::vector<int32_t> pending;  // instance ids, the next to visit last
};

struct VMThreadWord;

// What a script call changes of a run and its return puts back. (Not self and
// other: only with-statements change those, and leaving them restores them.)
struct VMScriptState {
  CCode* code = nullptr;
  const uint32_t* words = nullptr;
  const VMThreadWord* thread = nullptr;  // the words' pre-decoded form
  // The locals outside the frame's slots (see FindLocal): none till one is stored.
  CVariableList* locals = nullptr;
  // The frame's locals by slot (see VMBuffer::local_ids): a node is unset (id
  // -1, kind kUnsetLocal) until the local's first store.
  VarNode* local_nodes = nullptr;
  const int32_t* local_ids = nullptr;
  int32_t local_count = 0;
  int32_t pc = 0;     // words
  int32_t floor = 0;  // slots below belong to callers
};

// One field through a register of its own: the compiler would otherwise join
// neighbouring fields into wide loads, which wait for the narrow stores that
// wrote them a moment before.
template <typename T>
__attribute__((always_inline)) inline T Narrow(T x) {
  asm("" : "+r"(x));
  return x;
}

// A cell copied as its two 8-byte halves (the kind with its padding word, then
// the number or pointer): the halves are how cells are written, so each load
// reads what one store wrote.
__attribute__((always_inline)) inline void CopyCell(GameValue* to, const GameValue* from, bool clear_pad = false) {
  uint64_t head, body;
  std::memcpy(&head, from, 8);
  std::memcpy(&body, &from->real, 8);
  head = Narrow(head);
  body = Narrow(body);
  if (clear_pad) head &= 0xFFFFFFFFu;  // the kind only (the low word)
  std::memcpy(to, &head, 8);
  std::memcpy(&to->real, &body, 8);
}

// A script call's record: the caller's state and argument count, and the
// callee's with floor and argument cells, the argument cells while it runs
// (so a call copies no caller's cells aside). A record not in use has all its
// cells clear. When the callee is the caller's own code, `words` is null and the
// code, its words, their decoded form and size are not saved.
struct VMFrame : VMScriptState {
  int32_t argument_count = 0;
  size_t with_floor = 0;  // the callee's: with-records below are its callers'
  // The cells at and past this mark are clear (all zero bytes), so a return
  // releases only those below it. Whatever may write a cell other than a call
  // (a variable store, a built-in, code outside this run) raises it to all.
  int32_t cells_used = 0;
  GameValue arguments[kCodeArgumentCount] = {};
};

// The call records of a run. Records are kept when popped and written over by the
// next call, so a call costs no allocation or clearing once the depth was reached.
class VMFrameStack {
 public:
  bool empty() const { return next_ == first_; }
  size_t size() const { return static_cast<size_t>(next_ - first_); }
  // A record is made for the next call. (Records are made only below the depth
  // cap, so this is below it too: one test for both.)
  bool Ready() const { return next_ != made_end_; }
  VMFrame& back() { return next_[-1]; }
  const VMFrame& operator[](size_t i) const { return first_[i]; }
  void pop_back() { --next_; }
  VMFrame& Push() {
    if (__builtin_expect(next_ == made_end_, 0)) {
      const size_t count = size();
      store_.emplace_back();
      first_ = store_.data();
      next_ = first_ + count;
      made_end_ = first_ + store_.size();
    }
    return *next_++;
  }

 private:
  std::vector<VMFrame> store_;
  VMFrame* first_ = nullptr;     // store_.data()
  VMFrame* next_ = nullptr;      // the record the next call takes
  VMFrame* made_end_ = nullptr;  // past the last record made
};

struct VMRun : VMScriptState {
  ~VMRun();
  Instance* self = nullptr;
  Instance* other = nullptr;
  GameValue* stack = nullptr;
  int32_t capacity = 0;
  int32_t top = 0;
  VMFrameStack frames;
  std::vector<VMWith> withs;
  size_t with_count = 0;  // withs.size(), kept beside it for the calls
  bool stopped = false;
  int32_t acc_at = -1;  // the block register VMLoop::acc holds (see there)
  // The running script's argument cells and their count, kept here for the
  // code outside while the run runs (Code_KeepArguments).
  GameValue* cells = nullptr;
  int32_t argument_count = 0;
  GameValue* outer_cells = nullptr;  // the cells the run started with
};

// With-records below belong to the running script's callers.
inline size_t WithFloor(VMRun* run) { return run->frames.empty() ? 0 : run->frames.back().with_floor; }

// After something that may have written the argument cells (a call's: those
// the run started with are not the VM's to clear).
inline void CellsTouched(VMRun* run) {
  if (!run->frames.empty()) run->frames.back().cells_used = kCodeArgumentCount;
}


__attribute__((always_inline)) inline CVariableList* TakeLocals() {
  if (g_codeState.vm.locals_used == static_cast<int32_t>(g_codeState.vm.locals_pool.size()))
    g_codeState.vm.locals_pool.push_back(std::make_unique<CVariableList>());
  CVariableList* list = g_codeState.vm.locals_pool[static_cast<size_t>(g_codeState.vm.locals_used++)].get();
  list->Clear();  // (a list left holding locals; its epoch moves on)
  return list;
}

// TakeLocals when the pool's next list is made and empty; else null.
__attribute__((always_inline)) inline CVariableList* TakeEmptyLocals() {
  const auto used = static_cast<size_t>(g_codeState.vm.locals_used);
  if (used >= g_codeState.vm.locals_pool.size()) return nullptr;
  CVariableList* list = g_codeState.vm.locals_pool[used].get();
  if (list->Count() > 0) return nullptr;
  g_codeState.vm.locals_used = static_cast<int32_t>(used + 1);
  return list;
}

// The kind of a frame slot's node whose local has no value yet: no real, so a
// block's read of it gives way as a missing local's would.
constexpr uint32_t kUnsetLocal = 0xFFFFFFFFu;
__attribute__((always_inline)) inline void UnsetLocal(VarNode* node) {
  node->id = -1;
  node->value = GameValue{};
  node->value.kind = kUnsetLocal;
}

// The most frame slots a code's locals take (see LayLocals): a local past
// them is kept in the frame's list.
constexpr int32_t kMaxFrameLocals = 256;

// n unset nodes for a frame, taken above those in use (null for none).
VarNode* TakeLocalNodesElsewhere(int32_t n);
__attribute__((always_inline)) inline VarNode* TakeLocalNodes(int32_t n) {
  if (n == 0) return nullptr;
  auto& region = g_codeState.vm.local_nodes;
  VarNode* first = region.top;
  if (__builtin_expect(region.end - first < n, 0)) return TakeLocalNodesElsewhere(n);
  region.top = first + n;
  return first;
}
// Gives back the n nodes from first (the last taken), releasing the values
// stored in them and leaving them unset.
void GiveBackLocalNodesElsewhere();
__attribute__((always_inline)) inline void GiveBackLocalNodes(VarNode* first, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    VarNode* node = first + i;
    if (node->id == -1) continue;
    Value_Free(&node->value);
    UnsetLocal(node);
  }
  if (n == 0) return;
  auto& region = g_codeState.vm.local_nodes;
  if (__builtin_expect(region.block > 0 && first == region.blocks[region.block].get(), 0)) {
    GiveBackLocalNodesElsewhere();
    return;
  }
  region.top = first;
}

// A script takes its locals list on its first store of a local its frame
// slots do not hold; till then it has none. No cache is told: the clear moves
// the list's epoch on, which every cache of its nodes checks.
inline void ReturnLocals(CVariableList* list) {
  if (list == nullptr) return;
  list->Clear();
  if (g_codeState.vm.locals_used > 0) --g_codeState.vm.locals_used;
}

// ---- Stack ----

bool Grow(VMRun* run);
void StackOverflow(const CCode* code);
inline void Stop(VMRun* run) { run->stopped = true; }
bool CheckTop(VMRun* run, uint8_t type, const char* routine);
// Converts a typed slot to a GameValue (the slot's string passes to it).
GameValue SlotToValue(GameValue* slot, uint8_t type);
void PushValue(VMRun* run, const GameValue& v);
// Pops every slot down to the floor, releasing what they own.
void Unwind(VMRun* run);

// The first 8 bytes of a slot (kind, then tag) as one word, so that a fast path
// tells a slot's type and a `.v` real apart with one compare.
constexpr uint64_t SlotHead(uint32_t tag) { return static_cast<uint64_t>(tag) << 32 | VALUE_REAL; }
constexpr uint64_t kHeadVarReal = SlotHead(0x10u + VMT_VAR);
constexpr uint64_t kHeadVarString = static_cast<uint64_t>(0x10u + VMT_VAR) << 32 | VALUE_STRING;
constexpr uint64_t kHeadLentString = static_cast<uint64_t>(VM_SLOT_LENT) << 32 | VALUE_STRING;
constexpr uint64_t kHeadDouble = SlotHead(0x10u + VMT_DOUBLE);
constexpr uint64_t kHeadInt = SlotHead(0x10u + VMT_INT);
constexpr uint64_t kHeadBool = SlotHead(0x10u + VMT_BOOL);
static_assert(offsetof(GameValue, kind) == 0 && offsetof(GameValue, pad) == 4, "slot head layout");

inline uint64_t HeadOf(const GameValue* s) {
  uint64_t h;
  std::memcpy(&h, s, 8);
  return h;
}
inline int64_t LongOf(const GameValue* s) {
  int64_t x;
  std::memcpy(&x, &s->real, 8);
  return x;
}
inline void SetInt(GameValue* s, uint64_t head, int64_t x) {
  std::memcpy(s, &head, 8);
  std::memcpy(&s->real, &x, 8);
}
inline void SetReal(GameValue* s, uint64_t head, double d) {
  std::memcpy(s, &head, 8);
  s->real = d;
}

// The number of a `.v` real, `.d` or `.i` slot of the declared type; false for
// anything else (left to the general operators).
inline bool NumberOf(const GameValue* s, uint32_t type, double* out) {
  const uint64_t h = HeadOf(s);
  if (type == VMT_VAR) {
    if (h != kHeadVarReal) return false;
    *out = s->real;
    return true;
  }
  if (type == VMT_INT) {
    if (h != kHeadInt) return false;
    *out = static_cast<double>(LongOf(s));
    return true;
  }
  if (type == VMT_DOUBLE) {
    if (h != kHeadDouble) return false;
    *out = s->real;
    return true;
  }
  return false;
}

// The result of `add`, `sub` or `mul` (any other op) on two reals.
inline double AddSubMul(uint8_t op, double a, double b) {
  if (op == VM_ADD) return a + b;
  if (op == VM_SUB) return a - b;
  return a * b;
}

// Real_ToInt32, inline for indices.
inline int32_t ToInt32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// The head a `dup` of the type copies bit for bit: a `.v` real, `.d`, `.i`
// or `.b`; 0 for the others (a `.v` string or array, a `.s`, which own what
// they point to).
inline uint64_t DupHead(uint32_t type) {
  switch (type) {
    case VMT_VAR: return kHeadVarReal;
    case VMT_DOUBLE: return kHeadDouble;
    case VMT_INT: return kHeadInt;
    case VMT_BOOL: return kHeadBool;
    default: return 0;
  }
}

// The message pump runs on every kVMBranchesPerPump-th branch the VM takes.
// Counts a branch taken one word at a time; true when the pump is due on it.
__attribute__((always_inline)) inline bool CountBranchPumps() {
  return ++g_codeState.vm.branches % kVMBranchesPerPump == 0;
}
// Whether the pump is due on the next branch (a fused form takes that branch
// itself only when it is not).
__attribute__((always_inline)) inline bool PumpDueOnNextBranch() {
  return (g_codeState.vm.branches + 1) % kVMBranchesPerPump == 0;
}
// Counts a branch a fused form takes itself; false, with nothing counted, when
// the pump is due on it (the branch word then runs as itself).
__attribute__((always_inline)) inline bool CountFusedBranch() {
  if (PumpDueOnNextBranch()) return false;
  ++g_codeState.vm.branches;
  return true;
}
// CountFusedBranch for k branches at once (a loop's step and its test, a
// switch's tests): all or none.
__attribute__((always_inline)) inline bool CountFusedBranches(int32_t k) {
  const uint32_t counted = g_codeState.vm.branches;
  const auto n = static_cast<uint32_t>(k);
  if (__builtin_expect(n >= kVMBranchesPerPump || ((counted + n) & (kVMBranchesPerPump - 1)) < n, 0)) return false;
  g_codeState.vm.branches = counted + n;
  return true;
}
__attribute__((always_inline)) inline bool CountTwoFusedBranches() { return CountFusedBranches(2); }

// The loop (VMExec.cpp): runs the run's code from its pc; a null run gives the labels' table.
struct VMLabels;
const VMLabels* Loop(VMRun* run, GameValue* result);

}  // namespace vm
