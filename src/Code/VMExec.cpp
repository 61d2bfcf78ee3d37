// The byte-code VM: runs, script calls, with-statements, variable access.
#include <algorithm>
#include <cmath>
#include <cstddef>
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
#include "Base/Console.h"
#include "Code/Error.h"
#include "Code/Function.h"
#include "Code/NativeCode.h"
#include "Code/VM.h"
#include "Code/VMInternal.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Base/Flags.h"
#include "Base/Messages.h"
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

struct VMThreadWord;
struct VMFused;
struct VMElement;

// What a script call changes of a run and its return puts back. (Not self and
// other: only with-statements change those, and leaving them restores them.)
struct VMScriptState {
  CCode* code = nullptr;
  const uint32_t* words = nullptr;
  const VMThreadWord* thread = nullptr;  // the words' pre-decoded form
  const VMFused* fused = nullptr;
  const VMElement* elements = nullptr;
  CVariableList* locals = nullptr;
  size_t with_floor = 0;  // with-records below belong to callers
  int32_t size = 0;   // words
  int32_t pc = 0;     // words
  int32_t floor = 0;  // slots below belong to callers
  // The cells at and past this mark are clear (all zero bytes), so a call saves
  // and restores only those below it. Whatever may write a cell other than a
  // call (a variable store, a built-in, code outside this run) raises it to all.
  int32_t cells_used = kCodeArgumentCount;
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

// A script call's record: the caller's state, its argument count and the
// argument cells below its mark. When the callee is the caller's own code,
// `words` is null and the code, its words, their decoded form and size are not
// saved.
struct VMFrame : VMScriptState {
  int32_t argument_count = 0;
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
  Instance* self = nullptr;
  Instance* other = nullptr;
  GameValue* stack = nullptr;
  int32_t capacity = 0;
  int32_t top = 0;
  VMFrameStack frames;
  std::vector<VMWith> withs;
  size_t with_count = 0;  // withs.size(), kept beside it for the calls
  bool stopped = false;
  GameValue* cells = nullptr;          // the script argument cells
  int32_t* argument_count = nullptr;   // and their count
};

// After something that may have written the argument cells.
inline void CellsTouched(VMRun* run) { run->cells_used = kCodeArgumentCount; }

struct VMProcess {
  VMRun* current = nullptr;
  int32_t run_depth = 0;
  std::vector<std::unique_ptr<CVariableList>> locals_pool;
  int32_t locals_used = 0;
  std::vector<int8_t> argument_of;  // by built-in variable id: -2 not yet known
  uint32_t branches = 0;
  bool trace = false;
  bool plain = false;  // VM_PlainMode
};
VMProcess g_vm;

__attribute__((always_inline)) inline CVariableList* TakeLocals() {
  if (g_vm.locals_used == static_cast<int32_t>(g_vm.locals_pool.size()))
    g_vm.locals_pool.push_back(std::make_unique<CVariableList>());
  CVariableList* list = g_vm.locals_pool[static_cast<size_t>(g_vm.locals_used++)].get();
  if (list->Count() > 0) list->Clear();
  return list;
}

// A script takes its locals list on its first local store; till then it has
// none (a call into a script without locals takes nothing).
void ReturnLocals(CVariableList* list) {
  if (list == nullptr) return;
  if (list->Count() > 0) list->Clear();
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
  // Left inside with-statements: back to who ran before the first of them
  // (only they change self and other, so a call's record keeps neither).
  if (run->withs.size() > run->with_floor) {
    const VMWith& first = run->withs[run->with_floor];
    run->self = first.saved_self;
    run->other = first.saved_other;
  }
  run->withs.resize(run->with_floor);
  run->with_count = run->with_floor;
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
    case TARGET_LOCAL: {
      static CVariableList none;  // what a script without locals reads
      return (run->locals ? run->locals : &none)->GetVar(at.id, at.index, out);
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
      if (run->locals == nullptr) run->locals = TakeLocals();
      run->locals->SetVar(at.id, at.index, value);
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

// ---- Pre-decoding ----

// Each word's pre-decoded form: where the loop goes to run it. The first word of
// a sequence the loop runs at once (a local and a constant or another local, an
// operator on the two, then a store into a local or a branch on the result)
// goes to a handler of its own with the sequence's operands already taken apart;
// when what it finds at run time is not the plain case (a local that is not a
// real yet, a divisor near zero, a message pump due), it runs the first word as
// usual, so the visible effect is that of the words one by one.
struct VMBlock;
struct VMThreadWord {
  const void* label = nullptr;
  union {
    int32_t aux = 0;  // a local's id, or the index of the sequence's record
    const VMBlock* block;
    const VMFused* record;  // the sequence's record, for the argument and pair forms
  };
  VMThreadWord() = default;
  VMThreadWord(const void* to, int32_t n) : label(to), aux(n) {}
};

struct VMFused {
  int32_t a = -1;      // the left local, -1 for the two slots on top
  bool a_argument = false;  // a is the number of a script argument instead
  int32_t b = -1;      // the right local, -1 for the constant k
  double k = 0.0;
  uint8_t op = 0;
  int32_t store = -1;  // the local the result goes into
  int32_t store_pc = 0;
  uint8_t branch = 0;  // VM_BT or VM_BF on the result
  int32_t branch_pc = 0;
  int32_t target = 0;
  int32_t next = 0;    // the word after the sequence
  // The word at next is a script call of this one value (call_script's form),
  // or a return of it.
  bool call = false;
  bool ret = false;
  int32_t call_index = 0;  // the called script's number, with call
  // Where the branch goes on a true and on a false comparison.
  int32_t on_true = 0, on_false = 0;
  // Where the branch goes to `push argument a; ret.v` (a base case), else -1.
  int32_t ret_at = -1;
};

// A local array's element indexed by a local: read onto the stack, or written
// from the value on top (of the pop's type).
struct VMElement {
  int32_t index = 0;  // the local holding the index
  int32_t array = 0;  // the local holding the array
  uint8_t write_type = 0xFF;  // 0xFF for a read
  int32_t next = 0;
};

// A statement over real locals, constants and local array cells, ending in a
// store into a local or a local array's cell or in a branch on a truth, run as
// one step in registers: t[] holds the block's locals first, then its constants,
// then what its operators compute. Nothing is changed until the final store or
// branch, so when a local is not a real, a divisor is near zero, an index is out
// of range or a cell is not in place, the words run one by one from the first.
enum VMBlockCode : uint8_t {
  BOP_ADD, BOP_SUB, BOP_MUL, BOP_DIV, BOP_MOD,
  BOP_LT, BOP_LE, BOP_EQ, BOP_NE, BOP_GE, BOP_GT,
  BOP_INT,    // d = the 32-bit integer of a
  BOP_INDEX,  // BOP_INT that must be a valid index (the index check after it)
  BOP_TRUTH,  // d = a > 0.5
  BOP_GET,    // d = element t[b] of the local array in node slot a
  // The block's start: t[d] = the local a, which must be a real, its node
  // found to node slot d; node slot d = the local array a; then on past the c
  // CHECKs that follow. When the nodes are known (see VMBlock::serial) the
  // block starts at the CHECKs instead: t[d] = node slot d's real.
  BOP_LOAD, BOP_LOAD_ARRAY, BOP_MARK, BOP_CHECK,
  // The block's end, going on at c: local slot a = t[b]; element t[b] of the
  // local array in node slot a = t[d]; the branch word at d to c (or on to d + 1) when
  // t[a] is e (1 or 0), or when the comparison of t[a] and t[b] is.
  BOP_STORE, BOP_PUT, BOP_BRANCH,
  BOP_JLT, BOP_JLE, BOP_JEQ, BOP_JNE, BOP_JGE, BOP_JGT,
  // Stores that do not end it; the branch word at c to the next statement at
  // d (counted as a branch), or the next statement right after, at d (which
  // only the decoder sees: each operator that may give way holds its
  // statement's first word in f).
  BOP_STORE_ON, BOP_PUT_ON, BOP_CHAIN, BOP_SEQUENCE,
  // Two operators as one. local slot d = t[a] op t[b], where a STORE_ON takes
  // the result; GET, PUT and PUT_ON with the INDEX of t[b] before them; a CHAIN
  // (its branch word at f) straight into the next statement's test.
  BOP_ADD_SET, BOP_SUB_SET, BOP_MUL_SET,
  BOP_GET_AT, BOP_PUT_AT, BOP_PUT_AT_ON,
  BOP_CJLT, BOP_CJLE, BOP_CJEQ, BOP_CJNE, BOP_CJGE, BOP_CJGT,
  // A loop's step (an ADD_SET or SUB_SET, in g, h, k) and its chain into the test.
  BOP_SJLT, BOP_SJLE, BOP_SJEQ, BOP_SJNE, BOP_SJGE, BOP_SJGT,
  // local slot g = t[h] + element t[b] of the local array in node slot a (an
  // INDEX, GET, ADD and STORE_ON).
  BOP_ADD_GET_SET,
  // A PUT_AT_ON or ADD_GET_SET that is a loop's whole body, indexed by the
  // loop's local, with the SJLT after it: the loop runs in one handler, its
  // local and sum in machine registers.
  BOP_PUT_LOOP, BOP_SUM_LOOP,
  BOP_MOD_K,  // a MOD by the whole constant c (not 0, below 2^31 either way)
  // local slot d = (t[a] op1 t[b]) op2 t[c], op1 and op2 each of +, - and *
  // (in that order, op1 the major): two operators and the STORE_ON of the second.
  BOP_BIN2_SET,
  BOP_COUNT = BOP_BIN2_SET + 9
};

struct VMBlockOp {
  const void* label = nullptr;
  int32_t d = 0, a = 0, b = 0, c = 0, e = 0, f = 0;
  int32_t g = 0, h = 0, k = 0;  // a loop's step: local slot g = t[h] + (or -) t[k]
};

constexpr int32_t kBlockLocals = 8;
// A branch's e: its sense, and whether either way leads back to the block's start.
constexpr int32_t kBackWhenTaken = 2;
constexpr int32_t kBackOtherwise = 4;
constexpr int32_t kStepSubtracts = 8;  // a step's e: t[h] - t[k]
static_assert((kVMBranchesPerPump & (kVMBranchesPerPump - 1)) == 0, "two branches are counted with a mask");
constexpr int32_t kBlockArrays = 4;

// What a block found of a local array's first row, kept while it runs: only its
// own stores change the array meanwhile, and any of them that does more than
// write a real cell in place or append one clears all views.
struct VMBlockView {
  GameArray* array = nullptr;
  GameArrayRow* row = nullptr;
  const GameValue* holder = nullptr;  // the local's value
  int32_t room = 0;       // cells the row's block holds, when it may append
  bool writable = false;  // nobody else's, or the local owns it
};

struct VMBlock {
  const VMBlockOp* ops = nullptr;
  const VMBlockOp* checks = nullptr;  // where it starts when its nodes are known
  // Past the checks: where a branch back to the block's own first word goes on,
  // its registers being the locals' values still.
  const VMBlockOp* body = nullptr;
  int32_t pc = 0;  // its first word
  // The nodes of its locals (reals, then arrays) and the run's local cache
  // they were found under: nodes stay while that cache is not reset.
  mutable uint64_t serial = 0;
  mutable VarNode* nodes[kBlockLocals + kBlockArrays] = {};
  // The views of its arrays, bit s of viewed for the one in node slot s.
  mutable uint32_t viewed = 0;
  mutable VMBlockView views[kBlockArrays];
  // The block's own registers, its constants in place. (A block runs to its end
  // or its fall-back without running any other code, so one set is enough.)
  double* t = nullptr;
  int32_t depth = 0;             // slots the words would push at most
  // Where the parts lie in the decoded vectors, until the pointers are set.
  int32_t ops_at = 0, checks_at = 0, t_at = 0;
  int32_t local_count = 0;  // its real locals: node slots of its arrays follow
};

constexpr int32_t kBlockTemps = 32;

// Past the last word come kEndWords entries that end the code, so that the
// dispatch needs no bounds test of its own (checked code never steps further).
constexpr int32_t kEndWords = 4;

struct VMDecoded {
  std::vector<uint32_t> text;  // the words, then kEndWords zero words
  std::vector<VMThreadWord> words;
  std::vector<VMFused> fused;
  std::vector<VMElement> elements;
  std::vector<VMBlock> blocks;
  std::vector<VMBlockOp> block_ops;
  std::vector<double> block_t;
  bool plain = false;  // made for the plain mode: every word its own handler
};

// The loop's labels, set on its first run. (The decoder comes before the loop's
// own word constants, hence the copies below.)
void* g_op_labels[256];
void* g_label_local = nullptr;
void* g_label_expr = nullptr;
void* g_label_argument = nullptr;
void* g_label_argument_k = nullptr;
void* g_label_argument_alone = nullptr;
void* g_label_pair = nullptr;
void* g_label_argument_branch = nullptr;
void* g_label_argument_lt_branch = nullptr;
void* g_label_call_script = nullptr;
void* g_label_argument_ret = nullptr;
void* g_label_element = nullptr;
void* g_label_block = nullptr;
void* g_label_end = nullptr;
void* g_block_labels[BOP_COUNT];
bool g_labels_ready = false;

constexpr int32_t kOperandWordsOf[16] = {2, 1, 1, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint32_t kPlainRef = (1u << 31) | (1u << 29);
constexpr uint32_t kRefShapeBits = (1u << 31) | (1u << 29) | (1u << 30);
constexpr uint32_t kLocalLow = static_cast<uint16_t>(TARGET_LOCAL);

int32_t WordLength(uint32_t word) {
  return 1 + (VM_HasOperand(word) ? kOperandWordsOf[(word >> 16) & 0x0F] : 0);
}

// A `call.i` of a script with at most 16 arguments (n of them, when given).
bool ScriptCallAt(const uint32_t* w, int32_t i, int32_t n, int32_t arguments = -1) {
  if (i + 1 >= n || (w[i] >> 16) != (static_cast<uint32_t>(VM_CALL) << 8 | VMT_INT)) return false;
  const uint32_t count = w[i] & 0xFFFFu;
  if (count > static_cast<uint32_t>(kCodeArgumentCount)) return false;
  if (arguments >= 0 && count != static_cast<uint32_t>(arguments)) return false;
  return w[i + 1] - static_cast<uint32_t>(kScriptIdBase) < static_cast<uint32_t>(kExtensionIdBase - kScriptIdBase);
}

// The id of the plain local a `push.v` at i reads, else -1.
int32_t PushedLocal(const uint32_t* w, int32_t i, int32_t n) {
  if (i + 1 >= n || (w[i] >> 16) != 0xC005u || (w[i] & 0xFFFFu) != kLocalLow) return -1;
  if ((w[i + 1] & kRefShapeBits) != kPlainRef) return -1;
  return static_cast<int32_t>(w[i + 1] & kVMVarIdMask);
}

int32_t ArgumentOf(int32_t id);

// The number of the script argument a `push.v` at i reads, else -1.
int32_t PushedArgument(const uint32_t* w, int32_t i, int32_t n) {
  if (i + 1 >= n || (w[i] >> 16) != 0xC005u) return -1;
  if ((w[i] & 0xFFFFu) != static_cast<uint16_t>(TARGET_UNQUALIFIED)) return -1;
  if ((w[i + 1] & kRefShapeBits) != kPlainRef) return -1;
  return ArgumentOf(static_cast<int32_t>(w[i + 1] & kVMVarIdMask));
}

bool FusableOp(uint32_t op) {
  return (op >= VM_MUL && op <= VM_MOD && op != VM_REM) || op == VM_ADD || op == VM_SUB ||
         (op >= VM_SLT && op <= VM_SGT);
}
bool CompareOp(uint32_t op) { return op >= VM_SLT && op <= VM_SGT; }

// After the operator at m: a store into a plain local, or a branch on a truth.
void FuseTail(const uint32_t* w, int32_t m, int32_t n, VMFused* f) {
  f->next = m + 1;
  if (m + 1 >= n) return;
  const uint32_t t = w[m + 1];
  if (!CompareOp(f->op)) {
    if (m + 2 < n && (t >> 16) == 0x4155u && (t & 0xFFFFu) == kLocalLow && (w[m + 2] & kRefShapeBits) == kPlainRef) {
      f->store = static_cast<int32_t>(w[m + 2] & kVMVarIdMask);
      f->store_pc = m + 1;
      f->next = m + 3;
    }
    return;
  }
  const uint32_t op = t >> 24;
  if (op != VM_BT && op != VM_BF) return;
  const int32_t target = m + 1 + VM_BranchDistance(t);
  if (target < 0 || target > n) return;
  f->branch = static_cast<uint8_t>(op);
  f->branch_pc = m + 1;
  f->target = target;
  f->next = m + 2;
  f->on_true = op == VM_BT ? target : m + 2;
  f->on_false = op == VM_BT ? m + 2 : target;
}

// A value of the block being decoded, as the words would leave it on the stack.
struct BlockEntry {
  uint8_t type = 0;    // the slot type
  int32_t t = 0;       // its register
  bool known = false;  // a constant, of value k
  double k = 0.0;
  bool index = false;  // an integer known to be in 0..31999
};

// The state of a block being decoded.
struct BlockDraft {
  struct Op {
    uint8_t code;
    int32_t d, a, b, c, e = 0;
  };
  std::vector<int32_t> ids;
  std::vector<int32_t> arrays;
  std::vector<double> k;
  std::vector<Op> ops;
  int32_t temps = 0;  // computed registers, numbered from 0 until the end
  int32_t max_depth = 0;

  bool Fits() const {
    return ids.size() <= static_cast<size_t>(kBlockLocals) && arrays.size() <= static_cast<size_t>(kBlockArrays) &&
           ids.size() + k.size() + static_cast<size_t>(temps) <= static_cast<size_t>(kBlockTemps);
  }

  // Registers: locals as -1 - slot, constants as -100 - index, computed from 0.
  int32_t Local(int32_t id) {
    for (size_t j = 0; j < ids.size(); ++j)
      if (ids[j] == id) return -1 - static_cast<int32_t>(j);
    ids.push_back(id);
    return -static_cast<int32_t>(ids.size());
  }
  // A local array's number among the block's arrays.
  int32_t Array(int32_t id) {
    for (size_t j = 0; j < arrays.size(); ++j)
      if (arrays[j] == id) return static_cast<int32_t>(j);
    arrays.push_back(id);
    return static_cast<int32_t>(arrays.size() - 1);
  }
};

// One statement of a block, from pc up to its store or branch, whose word is
// left in *end; false when the words there are not a block's.
bool DecodeSegment(const uint32_t* w, int32_t pc, int32_t n, BlockDraft* b, int32_t* end) {
  BlockEntry stack[16];
  int32_t depth = 0;
  auto push = [&](const BlockEntry& e) {
    if (depth == 16) return false;
    stack[depth++] = e;
    b->max_depth = std::max(b->max_depth, depth);
    return true;
  };
  auto real = [](uint32_t type) { return type == VMT_VAR || type == VMT_INT || type == VMT_DOUBLE; };
  int32_t p = pc;
  for (;;) {
    if (p >= n || p + WordLength(w[p]) > n) return false;
    const uint32_t x = w[p];
    const uint32_t op = x >> 24;
    const uint32_t lo = (x >> 16) & 0x0F;
    const uint32_t hi = (x >> 20) & 0x0F;
    if ((x >> 16) == 0xC00Fu || (x >> 16) == 0xC002u || (x >> 16) == 0xC000u) {
      BlockEntry e;
      e.type = lo == VMT_DOUBLE ? VMT_DOUBLE : VMT_INT;
      e.known = true;
      if (lo == VMT_IMMEDIATE) {
        e.k = static_cast<int16_t>(x & 0xFFFFu);
      } else if (lo == VMT_INT) {
        e.k = static_cast<int32_t>(w[p + 1]);
      } else {
        std::memcpy(&e.k, w + p + 1, 8);
      }
      e.index = e.type == VMT_INT && e.k >= 0 && e.k < kArrayRowStride;
      b->k.push_back(e.k);
      e.t = -100 - static_cast<int32_t>(b->k.size() - 1);
      if (!push(e)) return false;
    } else if ((x >> 16) == 0xC005u) {
      const uint32_t ref = w[p + 1];
      BlockEntry e;
      e.type = VMT_VAR;
      if ((ref & kRefShapeBits) == kPlainRef && (x & 0xFFFFu) == kLocalLow) {
        e.t = b->Local(static_cast<int32_t>(ref & kVMVarIdMask));
      } else if ((ref & (kVMVarNoIndex | kVMVarTargetInWord)) == 0 && depth >= 2 && stack[depth - 1].index &&
                 stack[depth - 1].type == VMT_INT && stack[depth - 2].type == VMT_INT && stack[depth - 2].known &&
                 stack[depth - 2].k == static_cast<double>(TARGET_LOCAL)) {
        e.t = b->temps++;
        b->ops.push_back({BOP_GET, e.t, b->Array(static_cast<int32_t>(ref & kVMVarIdMask)), stack[depth - 1].t, 0});
        depth -= 2;
      } else {
        return false;
      }
      if (!push(e)) return false;
    } else if (op == VM_CONV && !VM_HasOperand(x) && depth >= 1 && stack[depth - 1].type == lo) {
      BlockEntry& e = stack[depth - 1];
      if (lo == VMT_VAR && hi == VMT_INT) {
        uint8_t code = BOP_INT;
        if (p + 1 < n && w[p + 1] == (0xFF0F0000u | kVMBreakIndexCheck)) {
          code = BOP_INDEX;
          ++p;
        }
        b->ops.push_back({code, b->temps, e.t, 0, 0});
        e = BlockEntry{VMT_INT, b->temps++, false, 0.0, code == BOP_INDEX};
      } else if (lo == VMT_VAR && hi == VMT_BOOL) {
        b->ops.push_back({BOP_TRUTH, b->temps, e.t, 0, 0});
        e = BlockEntry{VMT_BOOL, b->temps++, false, 0.0, false};
      } else if (lo == VMT_INT && hi == VMT_VAR && !e.known) {
        e.type = VMT_VAR;  // the same number
        e.index = false;
      } else {
        return false;
      }
    } else if (x == (0xFF0F0000u | kVMBreakIndexCheck) && depth >= 1 && stack[depth - 1].index) {
      // An index check that cannot fail.
    } else if (!VM_HasOperand(x) && ((op >= VM_MUL && op <= VM_MOD && op != VM_REM) || op == VM_ADD ||
                                      op == VM_SUB || (op >= VM_SLT && op <= VM_SGT))) {
      if (depth < 2 || stack[depth - 1].type != lo || stack[depth - 2].type != hi || !real(lo) || !real(hi) ||
          (lo == VMT_INT && hi == VMT_INT))
        return false;
      static constexpr uint8_t kCodes[] = {0, 0, 0, 0, BOP_MUL, BOP_DIV, 0, BOP_MOD, BOP_ADD, BOP_SUB, 0, 0,
                                           0, 0, 0, 0, 0, BOP_LT, BOP_LE, BOP_EQ, BOP_NE, BOP_GE, BOP_GT};
      b->ops.push_back({kCodes[op], b->temps, stack[depth - 2].t, stack[depth - 1].t, 0});
      BlockEntry e;
      e.type = op >= VM_SLT ? VMT_BOOL : (lo == VMT_VAR || hi == VMT_VAR) ? VMT_VAR : VMT_DOUBLE;
      e.t = b->temps++;
      depth -= 2;
      push(e);
    } else if (op == VM_POP && lo == VMT_VAR && real(hi)) {
      const uint32_t ref = w[p + 1];
      const int32_t next = p + 2;
      if ((ref & kRefShapeBits) == kPlainRef && (x & 0xFFFFu) == kLocalLow) {
        if (depth != 1 || stack[0].type != hi) return false;
        b->ops.push_back({BOP_STORE, 0, b->Local(static_cast<int32_t>(ref & kVMVarIdMask)), stack[0].t, next});
      } else if ((ref & (kVMVarNoIndex | kVMVarTargetInWord)) == 0 && depth == 3 && stack[0].type == hi &&
                 stack[2].index &&
                 stack[1].type == VMT_INT && stack[1].known && stack[1].k == static_cast<double>(TARGET_LOCAL) &&
                 stack[2].type == VMT_INT) {
        b->ops.push_back({BOP_PUT, stack[0].t, b->Array(static_cast<int32_t>(ref & kVMVarIdMask)), stack[2].t, next});
      } else {
        return false;
      }
      *end = p;
      return true;
    } else if ((op == VM_BT || op == VM_BF) && depth == 1 && stack[0].type == VMT_BOOL) {
      const int32_t target = p + VM_BranchDistance(x);
      if (target < 0 || target > n) return false;
      const BlockDraft::Op last = b->ops.empty() ? BlockDraft::Op{BOP_COUNT, -1, 0, 0, 0} : b->ops.back();
      const int32_t sense = op == VM_BT ? 1 : 0;
      if (last.code >= BOP_LT && last.code <= BOP_GT && last.d == stack[0].t) {
        // The comparison and the branch on it as one.
        b->ops.back() = {static_cast<uint8_t>(last.code - BOP_LT + BOP_JLT), p, last.a, last.b, target, sense};
      } else {
        b->ops.push_back({BOP_BRANCH, p, stack[0].t, 0, target, sense});
      }
      *end = p;
      return true;
    } else {
      return false;
    }
    p += WordLength(w[p]);
  }
}

// The block that starts at pc, if one does (see VMBlock). After a store it
// goes on with the next statement, or, after a branch back (a loop's step),
// with the statement at the branch's target.
bool DecodeBlock(const uint32_t* w, int32_t pc, int32_t n, VMDecoded* d) {
  constexpr int32_t kMaxStatements = 4;
  BlockDraft b;
  int32_t end = 0;
  if (!DecodeSegment(w, pc, n, &b, &end) || !b.Fits()) return false;
  for (int32_t statements = 1; statements < kMaxStatements; ++statements) {
    const uint8_t last = b.ops.back().code;
    if (last != BOP_STORE && last != BOP_PUT) break;
    const int32_t after = end + WordLength(w[end]);
    if (after >= n) break;
    BlockDraft more = b;
    more.ops.back().code = last == BOP_STORE ? BOP_STORE_ON : BOP_PUT_ON;
    int32_t next = after;
    if (VM_Op(w[after]) == VM_B) {
      next = after + VM_BranchDistance(w[after]);
      more.ops.push_back({BOP_CHAIN, next, 0, 0, after});
    } else {
      more.ops.push_back({BOP_SEQUENCE, next, 0, 0, 0});
    }
    int32_t more_end = 0;
    if (next < 0 || next >= n || !DecodeSegment(w, next, n, &more, &more_end) || !more.Fits()) break;
    b = std::move(more);
    end = more_end;
  }
  // An ADD, SUB or MUL whose result waits for the second of a BIN2_SET moves down
  // to it past the operators between, when those have no effect but their
  // results and do not read it (one that gives way restarts the statement).
  auto binary = [](uint8_t code) { return code == BOP_ADD || code == BOP_SUB || code == BOP_MUL; };
  auto pure = [](uint8_t code) { return code <= BOP_TRUTH; };
  auto unary = [](uint8_t code) { return code == BOP_INT || code == BOP_INDEX || code == BOP_TRUTH; };
  for (size_t i = 0; i + 2 < b.ops.size(); ++i) {
    if (!binary(b.ops[i].code)) continue;
    const int32_t r = b.ops[i].d;
    size_t j = i + 1;
    while (j < b.ops.size() && pure(b.ops[j].code) && b.ops[j].a != r && (unary(b.ops[j].code) || b.ops[j].b != r))
      ++j;
    if (j == i + 1 || j + 1 >= b.ops.size() || !binary(b.ops[j].code)) continue;
    const BlockDraft::Op& second = b.ops[j];
    const bool takes = second.a == r || (second.b == r && second.code != BOP_SUB);
    if (!takes || b.ops[j + 1].code != BOP_STORE_ON || b.ops[j + 1].b != second.d) continue;
    const BlockDraft::Op first = b.ops[i];
    b.ops.erase(b.ops.begin() + static_cast<std::ptrdiff_t>(i));
    b.ops.insert(b.ops.begin() + static_cast<std::ptrdiff_t>(j - 1), first);
  }
  const auto local_count = static_cast<int32_t>(b.ids.size());
  const auto const_count = static_cast<int32_t>(b.k.size());
  // Locals, constants and computed values into one register file.
  auto reg = [&](int32_t r) {
    if (r >= 0) return local_count + const_count + r;
    if (r <= -100) return local_count + (-100 - r);
    return -1 - r;
  };
  VMBlock block;
  block.pc = pc;
  block.depth = b.max_depth;
  block.ops_at = static_cast<int32_t>(d->block_ops.size());
  block.t_at = static_cast<int32_t>(d->block_t.size());
  const auto array_count = static_cast<int32_t>(b.arrays.size());
  // Each operator that may give way knows its statement's first word (f).
  for (int32_t j = 0; j < local_count; ++j)
    d->block_ops.push_back({g_block_labels[BOP_LOAD], j, b.ids[static_cast<size_t>(j)], 0, 0, 0, pc});
  for (int32_t j = 0; j < array_count; ++j)
    d->block_ops.push_back(
        {g_block_labels[BOP_LOAD_ARRAY], local_count + j, b.arrays[static_cast<size_t>(j)], 0, 0, 0, pc});
  d->block_ops.push_back({g_block_labels[BOP_MARK], 0, 0, 0, local_count});
  block.checks_at = static_cast<int32_t>(d->block_ops.size());
  block.local_count = local_count;
  for (int32_t j = 0; j < local_count; ++j)
    d->block_ops.push_back({g_block_labels[BOP_CHECK], j, 0, 0, 0, 0, pc});
  int32_t statement = pc;
  auto sense = [pc](const BlockDraft::Op& o) {
    return o.e | (o.c == pc ? kBackWhenTaken : 0) | (o.d + 1 == pc ? kBackOtherwise : 0);
  };
  for (size_t i = 0; i < b.ops.size(); ++i) {
    const BlockDraft::Op& o = b.ops[i];
    // The next statement's first word is known to its operators: nothing to do
    // between the two.
    if (o.code == BOP_SEQUENCE) {
      statement = o.d;
      continue;
    }
    const BlockDraft::Op* next = i + 1 < b.ops.size() ? &b.ops[i + 1] : nullptr;
    // A loop's step, chained into its test.
    if (next != nullptr && (o.code == BOP_ADD || o.code == BOP_SUB) && next->code == BOP_STORE_ON &&
        next->b == o.d && i + 3 < b.ops.size() && b.ops[i + 2].code == BOP_CHAIN && b.ops[i + 3].code >= BOP_JLT &&
        b.ops[i + 3].code <= BOP_JGT) {
      const BlockDraft::Op& chain = b.ops[i + 2];
      const BlockDraft::Op& test = b.ops[i + 3];
      VMBlockOp x{g_block_labels[test.code - BOP_JLT + BOP_SJLT], test.d, reg(test.a), reg(test.b), test.c,
                  sense(test) | (o.code == BOP_SUB ? kStepSubtracts : 0), chain.c};
      x.g = reg(next->a);
      x.h = reg(o.a);
      x.k = reg(o.b);
      d->block_ops.push_back(x);
      i += 3;
      continue;
    }
    // Two operators and a store, but not a loop's step (above).
    if (next != nullptr && binary(o.code) && binary(next->code) && i + 2 < b.ops.size() &&
        (next->a == o.d || (next->b == o.d && next->code != BOP_SUB)) && b.ops[i + 2].code == BOP_STORE_ON &&
        b.ops[i + 2].b == next->d &&
        !(i + 4 < b.ops.size() && b.ops[i + 3].code == BOP_CHAIN && b.ops[i + 4].code >= BOP_JLT &&
          b.ops[i + 4].code <= BOP_JGT)) {
      const int32_t code = BOP_BIN2_SET + (o.code - BOP_ADD) * 3 + (next->code - BOP_ADD);
      d->block_ops.push_back({g_block_labels[code], reg(b.ops[i + 2].a), reg(o.a), reg(o.b),
                              reg(next->a == o.d ? next->b : next->a), 0, statement});
      i += 2;
      continue;
    }
    // An operator whose result only the next one takes: the two as one.
    if (next != nullptr && (o.code == BOP_ADD || o.code == BOP_SUB || o.code == BOP_MUL) &&
        next->code == BOP_STORE_ON && next->b == o.d) {
      d->block_ops.push_back(
          {g_block_labels[o.code - BOP_ADD + BOP_ADD_SET], reg(next->a), reg(o.a), reg(o.b), 0, 0, statement});
      ++i;
      continue;
    }
    // A sum into a local of it and a cell.
    if (next != nullptr && o.code == BOP_INDEX && next->code == BOP_GET && next->b == o.d && i + 3 < b.ops.size() &&
        b.ops[i + 2].code == BOP_ADD && b.ops[i + 3].code == BOP_STORE_ON && b.ops[i + 3].b == b.ops[i + 2].d &&
        (b.ops[i + 2].a == next->d) != (b.ops[i + 2].b == next->d)) {
      const BlockDraft::Op& add = b.ops[i + 2];
      VMBlockOp x{g_block_labels[BOP_ADD_GET_SET], 0, local_count + next->a, reg(o.a), 0, 0, statement};
      x.g = reg(b.ops[i + 3].a);
      x.h = reg(add.a == next->d ? add.b : add.a);
      d->block_ops.push_back(x);
      i += 3;
      continue;
    }
    if (next != nullptr && o.code == BOP_INDEX && next->b == o.d &&
        (next->code == BOP_GET || next->code == BOP_PUT || next->code == BOP_PUT_ON)) {
      const uint8_t code = next->code == BOP_GET ? BOP_GET_AT : next->code == BOP_PUT ? BOP_PUT_AT : BOP_PUT_AT_ON;
      d->block_ops.push_back(
          {g_block_labels[code], reg(next->d), local_count + next->a, reg(o.a), next->c, next->e, statement});
      ++i;
      continue;
    }
    if (next != nullptr && o.code == BOP_CHAIN && next->code >= BOP_JLT && next->code <= BOP_JGT) {
      d->block_ops.push_back({g_block_labels[next->code - BOP_JLT + BOP_CJLT], next->d, reg(next->a), reg(next->b),
                              next->c, sense(*next), o.c});
      ++i;
      continue;
    }
    VMBlockOp x{g_block_labels[o.code], o.d, o.a, o.b, o.c, o.e, statement};
    if (o.code == BOP_CHAIN) statement = o.d;
    switch (o.code) {
      case BOP_GET: x.d = reg(o.d); x.a = local_count + o.a; x.b = reg(o.b); break;
      case BOP_STORE:
      case BOP_STORE_ON: x.a = reg(o.a); x.b = reg(o.b); break;
      case BOP_PUT:
      case BOP_PUT_ON: x.d = reg(o.d); x.a = local_count + o.a; x.b = reg(o.b); break;
      case BOP_BRANCH: x.a = reg(o.a); x.e = sense(o); break;
      case BOP_JLT:
      case BOP_JLE:
      case BOP_JEQ:
      case BOP_JNE:
      case BOP_JGE:
      case BOP_JGT: x.a = reg(o.a); x.b = reg(o.b); x.e = sense(o); break;
      case BOP_CHAIN:
      case BOP_SEQUENCE: break;
      default: x.d = reg(o.d); x.a = reg(o.a); x.b = reg(o.b); break;
    }
    if (o.code == BOP_MOD && o.b <= -100) {
      const double k = b.k[static_cast<size_t>(-100 - o.b)];
      if (k == std::trunc(k) && std::fabs(k) >= 1.0 && std::fabs(k) < 2147483648.0) {
        x.label = g_block_labels[BOP_MOD_K];
        x.c = static_cast<int32_t>(k);
      }
    }
    d->block_ops.push_back(x);
  }
  // `for (...) a[i] = x;` and `for (...) t += a[i];`: see BOP_PUT_LOOP.
  const size_t body_at = static_cast<size_t>(block.checks_at + local_count);
  if (d->block_ops.size() == body_at + 2) {
    VMBlockOp& x = d->block_ops[body_at];
    const VMBlockOp& step = d->block_ops[body_at + 1];
    const bool loop = step.label == g_block_labels[BOP_SJLT] && step.e == kBackOtherwise && step.h == step.g &&
                      step.k != step.g && step.a == step.g && step.b != step.g && x.f == pc &&
                      step.g < local_count && x.b == step.g;
    if (loop && x.label == g_block_labels[BOP_PUT_AT_ON]) x.label = g_block_labels[BOP_PUT_LOOP];
    if (loop && x.label == g_block_labels[BOP_ADD_GET_SET] && x.h == x.g && x.g != step.g && x.g != step.k &&
        x.g != step.b)
      x.label = g_block_labels[BOP_SUM_LOOP];
  }
  d->block_t.resize(d->block_t.size() + static_cast<size_t>(local_count), 0.0);
  d->block_t.insert(d->block_t.end(), b.k.begin(), b.k.end());
  d->block_t.resize(d->block_t.size() + static_cast<size_t>(b.temps), 0.0);
  d->words[static_cast<size_t>(pc)].label = g_label_block;
  d->words[static_cast<size_t>(pc)].aux = static_cast<int32_t>(d->blocks.size());
  d->blocks.push_back(block);
  return true;
}

std::shared_ptr<VMDecoded> Decode(const VMBuffer& buffer) {
  auto d = std::make_shared<VMDecoded>();
  const uint32_t* w = buffer.data;
  const int32_t n = buffer.size / 4;
  d->words.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) d->words[static_cast<size_t>(i)].label = g_op_labels[w[i] >> 24];
  d->plain = g_vm.plain;
  if (d->plain) {
    d->text.assign(w, w + n);
    d->text.resize(static_cast<size_t>(n + kEndWords), 0u);
    d->words.resize(static_cast<size_t>(n + kEndWords), VMThreadWord(g_label_end, 0));
    return d;
  }
  for (int32_t pc = 0; pc < n; pc += WordLength(w[pc])) {
    if (DecodeBlock(w, pc, n, d.get())) continue;
    // `push.e local-target; push.v j; conv.v.i; break index-check; push.v a[]` (or a pop).
    if ((w[pc] >> 16) == 0xC00Fu && static_cast<int16_t>(w[pc] & 0xFFFFu) == TARGET_LOCAL && pc + 6 < n &&
        PushedLocal(w, pc + 1, n) >= 0 && w[pc + 3] == (0x03000000u | VMT_INT << 20 | VMT_VAR << 16) &&
        w[pc + 4] == (0xFF0F0000u | kVMBreakIndexCheck) && (w[pc + 6] & (kVMVarNoIndex | kVMVarTargetInWord)) == 0) {
      VMElement e;
      e.index = PushedLocal(w, pc + 1, n);
      e.array = static_cast<int32_t>(w[pc + 6] & kVMVarIdMask);
      e.next = pc + 7;
      const uint32_t x = w[pc + 5];
      const uint32_t type = (x >> 20) & 0x0F;
      bool ok = false;
      if ((x >> 16) == 0xC005u) {
        ok = true;
      } else if ((x >> 24) == VM_POP && ((x >> 16) & 0x0F) == VMT_VAR &&
                 (type == VMT_VAR || type == VMT_INT || type == VMT_DOUBLE)) {
        e.write_type = static_cast<uint8_t>(type);
        ok = true;
      }
      if (ok) {
        d->words[static_cast<size_t>(pc)] = {g_label_element, static_cast<int32_t>(d->elements.size())};
        d->elements.push_back(e);
        continue;
      }
    }
    VMFused f;
    int32_t m = -1;  // the operator's word
    int32_t a = PushedLocal(w, pc, n);
    if (a < 0) {
      a = PushedArgument(w, pc, n);
      f.a_argument = a >= 0;
    }
    if (a >= 0 && pc + 2 < n) {
      const int32_t j = pc + 2;
      uint32_t types = 0x00520000u;
      if ((w[j] >> 16) == 0xC00Fu) {
        f.k = static_cast<int16_t>(w[j] & 0xFFFFu);
        m = j + 1;
      } else if ((w[j] >> 16) == 0xC002u && j + 1 < n) {
        f.k = static_cast<int32_t>(w[j + 1]);
        m = j + 2;
      } else if (PushedLocal(w, j, n) >= 0) {
        f.b = PushedLocal(w, j, n);
        types = 0x00550000u;
        m = j + 2;
      }
      if (m >= 0 && (m >= n || (w[m] & 0x00FF0000u) != types || !FusableOp(w[m] >> 24))) m = -1;
      // A constant divisor of zero is reported by the general operators.
      if (m >= 0 && f.b < 0 && (w[m] >> 24 == VM_DIV || w[m] >> 24 == VM_MOD) && f.k == 0.0) m = -1;
      if (m < 0) {
        // Alone (an index conversion after it is left to the general push).
        if (f.a_argument) {
          // Nothing after it that the push could take along: pushed at once.
          const uint32_t x = pc + 3 < n ? w[pc + 2] : 0xFFFFFFFFu;
          const bool alone = (x >> 16) != 0xC00Fu && (x >> 16) != 0xC002u && (x >> 16) != 0xC005u &&
                             x != (0x03000000u | VMT_INT << 20 | VMT_VAR << 16);
          void* label = alone ? g_label_argument_alone : g_label_argument;
          if (pc + 2 < n && w[pc + 2] == (static_cast<uint32_t>(VM_RET) << 24 | VMT_VAR << 16))
            label = g_label_argument_ret;
          d->words[static_cast<size_t>(pc)] = {label, a};
        } else if (pc + 2 >= n || w[pc + 2] != (0x03000000u | VMT_INT << 20 | VMT_VAR << 16)) {
          d->words[static_cast<size_t>(pc)] = {g_label_local, a};
        }
        continue;
      }
      f.a = a;
    } else if ((w[pc] & 0x00FF0000u) == 0x00550000u && FusableOp(w[pc] >> 24) && !VM_HasOperand(w[pc])) {
      m = pc;  // two `.v` slots on top
    } else {
      continue;
    }
    f.op = static_cast<uint8_t>(w[m] >> 24);
    FuseTail(w, m, n, &f);
    // A script argument and a constant (`argument0 - 1`, `argument0 < 2` and its
    // branch) have handlers of their own: a script's calls and its base case.
    void* label = g_label_expr;
    if (f.a_argument && f.b < 0) {
      if (f.branch != 0) {
        label = g_label_argument_branch;
      } else if (f.store < 0 && (f.op == VM_ADD || f.op == VM_SUB || f.op == VM_MUL)) {
        label = g_label_argument_k;
      }
    } else if (f.a < 0 && f.store < 0 && (f.op == VM_ADD || f.op == VM_SUB || f.op == VM_MUL)) {
      label = g_label_pair;
    }
    // x - k is x + (-k) to the last bit: one operator fewer to tell apart.
    if (label == g_label_argument_k && f.op == VM_SUB) {
      f.op = VM_ADD;
      f.k = -f.k;
    }
    if (label == g_label_argument_k || label == g_label_pair) {
      f.call = ScriptCallAt(w, f.next, n, 1);
      if (f.call) f.call_index = static_cast<int32_t>(w[f.next + 1]) - kScriptIdBase;
      f.ret = f.next < n && w[f.next] == (static_cast<uint32_t>(VM_RET) << 24 | VMT_VAR << 16);
    }
    d->words[static_cast<size_t>(pc)] = {label, static_cast<int32_t>(d->fused.size())};
    d->fused.push_back(f);
  }
  // Script calls have a handler of their own, which takes the script's number.
  for (int32_t pc = 0; pc < n; pc += WordLength(w[pc])) {
    VMThreadWord& t = d->words[static_cast<size_t>(pc)];
    if (t.label == g_op_labels[VM_CALL] && ScriptCallAt(w, pc, n))
      t = {g_label_call_script, static_cast<int32_t>(w[pc + 1]) - kScriptIdBase};
  }
  // The blocks' parts are in place now: from indices to pointers.
  for (VMBlock& b : d->blocks) {
    b.ops = d->block_ops.data() + b.ops_at;
    b.checks = d->block_ops.data() + b.checks_at;
    b.body = b.checks + b.local_count;
    b.t = d->block_t.data() + b.t_at;
  }
  for (VMThreadWord& t : d->words)
    if (t.label == g_label_block) t.block = &d->blocks[static_cast<size_t>(t.aux)];
  for (const VMThreadWord& t : d->words) {
    if (t.label != g_label_argument_branch) continue;
    VMFused& f = d->fused[static_cast<size_t>(t.aux)];
    for (const int32_t to : {f.on_true, f.on_false}) {
      if (to < n && d->words[static_cast<size_t>(to)].label == g_label_argument_ret &&
          d->words[static_cast<size_t>(to)].aux == f.a)
        f.ret_at = to;
    }
  }
  for (VMThreadWord& t : d->words)
    if (t.label == g_label_argument_k || t.label == g_label_argument_branch || t.label == g_label_pair)
      t.record = &d->fused[static_cast<size_t>(t.aux)];
  for (VMThreadWord& t : d->words)
    if (t.label == g_label_argument_branch && t.record->op == VM_SLT) t.label = g_label_argument_lt_branch;
  d->text.assign(w, w + n);
  d->text.resize(static_cast<size_t>(n + kEndWords), 0u);
  d->words.resize(static_cast<size_t>(n + kEndWords), VMThreadWord(g_label_end, 0));
  return d;
}

// The buffer's pre-decoded form, made on its first run.
const VMDecoded* Decoded(VMBuffer* buffer) {
  if (!g_labels_ready || buffer == nullptr) return nullptr;
  // A change of mode decodes again (code that is running keeps its form alive).
  if (!buffer->decoded || static_cast<const VMDecoded*>(buffer->decoded.get())->plain != g_vm.plain)
    buffer->decoded = Decode(*buffer);
  return static_cast<const VMDecoded*>(buffer->decoded.get());
}

__attribute__((always_inline)) inline void EnterDecoded(VMRun* run) {
  VMBuffer* buffer = run->code->code;
  const VMDecoded* d = __builtin_expect(buffer->decoded != nullptr &&
                                            static_cast<const VMDecoded*>(buffer->decoded.get())->plain == g_vm.plain,
                                        1)
                           ? static_cast<const VMDecoded*>(buffer->decoded.get())
                           : Decoded(buffer);
  if (d) run->words = d->text.data();
  run->thread = d ? d->words.data() : nullptr;
  run->fused = d ? d->fused.data() : nullptr;
  run->elements = d ? d->elements.data() : nullptr;
}

__attribute__((always_inline)) inline void Enter(VMRun* run, CCode* code) {
  run->code = code;
  run->words = code->code->data;
  run->size = static_cast<int32_t>(static_cast<uint32_t>(code->code->size) / 4u);
  run->pc = 0;
  EnterDecoded(run);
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

// The with-records of the run (their count kept beside them: no division).
inline size_t WithCount(const VMRun* run) { return run->with_count; }

// Enters code with the n arguments on top of the stack (the first on top): the
// caller's state, its pc given, goes into a new frame record. The depth was
// checked. (Field by field, each through a register: a wide load of fields
// just written one by one would wait for those stores. Nor is the pc stored
// into the run first.) True when the code is the caller's own.
// With `real` given, the one argument is that real instead, not on the stack.
// kSame 1 (or 0): the caller knows the code is (or is not) its own.
template <int kSame = -1>
__attribute__((always_inline)) inline bool EnterScript(VMRun* run, CCode* code, int32_t n, int32_t pc,
                                                       const double* real = nullptr) {
  VMFrame& frame = run->frames.Push();
  const bool same = kSame < 0 ? code == run->code : kSame == 1;
  frame.pc = pc;
  frame.locals = Narrow(run->locals);
  frame.with_floor = Narrow(run->with_floor);
  frame.floor = Narrow(run->floor);
  frame.cells_used = Narrow(run->cells_used);
  if (same) {
    frame.words = nullptr;
  } else {
    frame.code = Narrow(run->code);
    frame.words = Narrow(run->words);
    frame.thread = Narrow(run->thread);
    frame.fused = Narrow(run->fused);
    frame.elements = Narrow(run->elements);
    frame.size = Narrow(run->size);
  }
  int32_t* count = run->argument_count;
  frame.argument_count = *count;
  *count = n;
  run->locals = nullptr;
  run->with_floor = WithCount(run);
  GameValue* cells = run->cells;
  const int32_t used = frame.cells_used;
  // Most calls are made by a script of one argument with one.
  if (used == 1) {
    CopyCell(&frame.arguments[0], &cells[0]);
  } else {
    for (int32_t i = 0; i < used; ++i) frame.arguments[i] = cells[i];
  }
  // The arguments move from the stack (the first on top) into the cells.
  GameValue* arg = run->stack + run->top - 1;
  if (real != nullptr) {
    n = 0;  // none to pop
    const uint64_t head = VALUE_REAL;  // and a clear padding word
    std::memcpy(&cells[0], &head, 8);
    cells[0].real = *real;
    for (int32_t i = 1; i < used; ++i) cells[i] = GameValue{};
    run->cells_used = 1;
  } else if (n == 1) {
    CopyCell(&cells[0], arg, true);
    *arg = GameValue{};
  } else {
    for (int32_t i = 0; i < n; ++i, --arg) {
      cells[i] = *arg;
      cells[i].pad = 0;
      *arg = GameValue{};
    }
  }
  if (real == nullptr) {
    for (int32_t i = n; i < used; ++i) cells[i] = GameValue{};
    run->cells_used = n;
  }
  run->top -= n;
  run->floor = run->top;
  // A script calling itself keeps its code, words and their decoded form.
  if (same) {
    run->pc = 0;
    return true;
  }
  Enter(run, code);
  return false;
}

// Back to the caller's state from the running script's frame (its stack slots
// and with-records already gone). kSame 1 (or 0): the caller knows the frame
// is (or is not) a call of the caller's own code.
template <int kSame = -1>
__attribute__((always_inline)) inline void LeaveScript(VMRun* run) {
  VMFrame& frame = run->frames.back();
  ReturnLocals(run->locals);
  GameValue* cells = run->cells;
  const int32_t used = run->cells_used;
  const int32_t saved = frame.cells_used;
  if (used == 1 && saved == 1) {
    Value_Free(&cells[0]);
    CopyCell(&cells[0], &frame.arguments[0]);
  } else {
    for (int32_t i = 0; i < used; ++i) Value_Free(&cells[i]);
    for (int32_t i = 0; i < saved; ++i) cells[i] = frame.arguments[i];
    for (int32_t i = saved; i < used; ++i) cells[i] = GameValue{};
  }
  // As EnterScript, field by field: a short call's return follows the stores
  // of its record closely.
  *run->argument_count = frame.argument_count;
  run->pc = Narrow(frame.pc);
  run->locals = Narrow(frame.locals);
  run->with_floor = Narrow(frame.with_floor);
  run->floor = Narrow(frame.floor);
  run->cells_used = saved;
  if (kSame < 0 ? frame.words != nullptr : kSame == 0) {
    run->code = Narrow(frame.code);
    run->words = Narrow(frame.words);
    run->thread = Narrow(frame.thread);
    run->fused = Narrow(frame.fused);
    run->elements = Narrow(frame.elements);
    run->size = Narrow(frame.size);
  }
  run->frames.pop_back();
}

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
  if (static_cast<int32_t>(run->frames.size()) >= kVMMaxCallDepth) {
    for (int32_t i = 0; i < n; ++i) VM_FreeSlot(&run->stack[--run->top]);
    StackOverflow(code);
    Stop(run);
    return;
  }
  if (g_vm.trace) RunnerConsole().Output("script call = %s\n", script->name.c_str());
  EnterScript(run, code, n, run->pc);
}

// Returns from the running script with a value (a `.v` cell).
void Return(VMRun* run, GameValue result) {
  Unwind(run);
  LeaveScript(run);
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
    if (entry != nullptr && entry->routine != nullptr) {
      entry->routine(result, run->self, run->other, n, args);
      CellsTouched(run);
    }
  }
  for (int32_t i = 0; i < n; ++i) Value_Free(&args[i]);
  PushValue(run, result);
  // No extension package can be loaded yet: the call is an error, not a silent 0.
  if (id >= kExtensionIdBase)
    VM_Error("DoCall :: Execution Error - call of extension function %d: extension packages are not supported",
             id - kExtensionIdBase);
}

// ---- With ----

void PushWithSlot(VMRun* run, VMWith record) {
  run->withs.push_back(std::move(record));
  run->with_count = run->withs.size();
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
  run->with_count = run->withs.size();
  run->stack[--run->top] = GameValue{};
  return false;
}

// ---- The loop ----

// The first 8 bytes of a slot (kind, then tag) as one word, so that a fast path
// tells a slot's type and a `.v` real apart with one compare.
constexpr uint64_t SlotHead(uint32_t tag) { return static_cast<uint64_t>(tag) << 32 | VALUE_REAL; }
constexpr uint64_t kHeadVarReal = SlotHead(0x10u + VMT_VAR);
constexpr uint64_t kHeadVarString = static_cast<uint64_t>(0x10u + VMT_VAR) << 32 | VALUE_STRING;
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

// fmod, without the library call when both are whole numbers below 2^53 (where
// the integer remainder is the same value exactly).
inline double RealMod(double a, double b) {
  constexpr double kExact = 9007199254740992.0;
  if (std::fabs(a) < kExact && std::fabs(b) < kExact) {
    const auto ia = static_cast<int64_t>(a);
    const auto ib = static_cast<int64_t>(b);
    if (static_cast<double>(ia) == a && static_cast<double>(ib) == b && ib != 0) {
      const int64_t r = ia % ib;
      return r == 0 ? std::copysign(0.0, a) : static_cast<double>(r);
    }
  }
  return std::fmod(a, b);
}

// The plain locals of the running script found last, by the low bits of their id;
// emptied whenever the running script's variable list may have changed.
struct LocalCache {
  static constexpr int32_t kEntries = 8;
  int32_t ids[kEntries];
  VarNode* nodes[kEntries];
  CVariableList* list = nullptr;
  // Unique to each reset of each run's cache: nodes found since stay valid
  // until the next reset.
  uint64_t serial = 0;

  void Reset(CVariableList* locals) {
    static uint64_t serials = 0;
    list = locals;
    serial = ++serials;
    for (int32_t& id : ids) id = -1;
  }
  __attribute__((always_inline)) VarNode* Find(int32_t id) {
    const auto k = static_cast<size_t>(id & (kEntries - 1));
    if (ids[k] == id) return nodes[k];
    if (list == nullptr) return nullptr;
    VarNode* node = list->Find(id);
    if (node != nullptr) {
      ids[k] = id;
      nodes[k] = node;
    }
    return node;
  }
};

// argument0 .. argument15 by built-in variable id: their number, else -1.
int32_t ArgumentOf(int32_t id) {
  if (id < 0 || id >= kBuiltinVariableLimit) return -1;
  std::vector<int8_t>& known = g_vm.argument_of;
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

// ArgumentOf, with the table's answer read here once it has one.
__attribute__((always_inline)) inline int32_t KnownArgumentOf(int32_t id) {
  const std::vector<int8_t>& known = g_vm.argument_of;
  if (static_cast<size_t>(id) < known.size()) {
    const int8_t n = known[static_cast<size_t>(id)];
    if (n != -2) return n;
  }
  return ArgumentOf(id);
}

// The element cell a local array holds at an index, when it can be read or
// written in place: the general path handles the rest (growing, copying a shared
// array, errors).
// (first_row: the index is known to be below kArrayRowStride.)
__attribute__((always_inline)) inline GameValue* LocalCell(VarNode* node, int64_t index, bool write,
                                                           bool first_row = false) {
  if (node == nullptr || node->value.kind != VALUE_ARRAY || index < 0) return nullptr;
  GameArray* array = node->value.arr;
  if (array == nullptr) return nullptr;
  if (write && array->refcount != 1 && array->owner != &node->value) return nullptr;
  const auto row = first_row ? 0 : static_cast<int32_t>(index / kArrayRowStride);
  const auto column = first_row ? static_cast<int32_t>(index) : static_cast<int32_t>(index % kArrayRowStride);
  if (row >= array->row_count || column >= array->rows[row].length) {
    // A store past the end of an array nobody shares grows it in place, as the
    // general store would; the new cell is real 0.
    if (!write || array->refcount != 1) return nullptr;
    if (row < array->row_count) {
      // One past the end of a row whose block has room: the spare entry.
      GameArrayRow& r = array->rows[row];
      if (column == r.length && r.items != nullptr &&
          static_cast<size_t>(column) < MemoryManager::GetSize(r.items) / sizeof(GameValue)) {
        r.length = column + 1;
        r.items[column] = GameValue{};
        return &r.items[column];
      }
    }
    return Value_ElementRef(&node->value, static_cast<int32_t>(index));
  }
  if (!write && array->owner == nullptr) array->owner = &node->value;
  GameValue* cell = &array->rows[row].items[column];
  return cell->kind == VALUE_REAL ? cell : nullptr;
}

// A view of the local array of node, when it has a first row.
bool TakeView(VarNode* node, VMBlockView* v) {
  if (node == nullptr || node->value.kind != VALUE_ARRAY) return false;
  GameArray* array = node->value.arr;
  if (array == nullptr || array->row_count < 1) return false;
  v->array = array;
  v->row = &array->rows[0];
  v->holder = &node->value;
  v->writable = array->refcount == 1 || array->owner == &node->value;
  v->room = 0;
  if (array->refcount == 1 && v->row->items != nullptr)
    v->room = static_cast<int32_t>(std::min<size_t>(MemoryManager::GetSize(v->row->items) / sizeof(GameValue),
                                                    static_cast<size_t>(kArrayRowStride)));
  return true;
}

// LocalCell for a block's array in node slot s, index n in 0..31999, through the
// block's view of it.
__attribute__((always_inline)) inline GameValue* BlockCell(const VMBlock* block, int32_t s, int32_t n, bool write) {
  VMBlockView& v = block->views[s - block->local_count];
  const uint32_t bit = 1u << s;
  if (__builtin_expect((block->viewed & bit) == 0, 0)) {
    if (!TakeView(block->nodes[s], &v)) {
      GameValue* cell = LocalCell(block->nodes[s], n, write, true);
      block->viewed = 0;
      return cell;
    }
    block->viewed |= bit;
  }
  GameArrayRow* row = v.row;
  if (__builtin_expect(n < row->length, 1)) {
    if (write) {
      if (!v.writable) return nullptr;
    } else if (v.array->owner == nullptr) {
      v.array->owner = v.holder;
    }
    GameValue* cell = &row->items[n];
    return cell->kind == VALUE_REAL ? cell : nullptr;
  }
  if (write && n == row->length && n < v.room) {
    // One past the end, with room in the row's block: the new cell is real 0.
    row->length = n + 1;
    row->items[n] = GameValue{};
    return &row->items[n];
  }
  GameValue* cell = LocalCell(block->nodes[s], n, write, true);
  block->viewed = 0;
  return cell;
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

// `ret`: true when the run is over (the value went to result).
bool Ret(VMRun* run, uint32_t word, GameValue* result) {
  const uint8_t type = VM_TypeByte(word) & 0x0F;
  if (type > VMT_STRING || !CheckTop(run, type, "Ret")) {
    if (type > VMT_STRING) VM_Error("Ret :: Execution Engine type error");
    return false;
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
    return true;
  }
  Return(run, value);
  return false;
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

// The plain-variable bits of a reference whose target is in the word.
constexpr uint32_t kPlainInWord = kVMVarNoIndex | kVMVarTargetInWord;
constexpr uint32_t kRefShape = kVMVarNoIndex | kVMVarTargetInWord | kVMVarInstanceTarget;
constexpr uint32_t kSelfInWord = static_cast<uint16_t>(TARGET_SELF);
constexpr uint32_t kGlobalInWord = static_cast<uint16_t>(TARGET_GLOBAL);

// The node of a plain instance or global variable a word names (`self.v`, `v`
// of self or declared global, `global.v`), when it is a user variable held in
// a list; null sends the word down the general path. Read and written in
// place, it is what Read and Write would reach.
[[gnu::noinline]] VarNode* PlainVarNode(const VMRun* run, uint32_t in_word, int32_t id) {
  if (id < kBuiltinVariableLimit) return nullptr;
  CVariableList* list = nullptr;
  constexpr uint32_t kUnqualified = static_cast<uint16_t>(TARGET_UNQUALIFIED);
  if (in_word == kGlobalInWord || (in_word == kUnqualified && Variable_Global_IsDeclared(id))) {
    list = Variable_Global_List();
  } else if (in_word == kSelfInWord || in_word == kUnqualified) {
    list = run->self != nullptr ? run->self->vars : nullptr;
  }
  return list != nullptr ? list->Find(id) : nullptr;
}
constexpr uint32_t kLocalInWord = static_cast<uint16_t>(TARGET_LOCAL);
constexpr uint32_t kUnqualifiedInWord = static_cast<uint16_t>(TARGET_UNQUALIFIED);
constexpr uint32_t kIndexCheckWord = 0xFF0F0000u | kVMBreakIndexCheck;
constexpr uint32_t kConvVarToInt = 0x03000000u | VMT_INT << 20 | VMT_VAR << 16;

// The run's state lives in locals here; the helpers outside the loop read and
// write the run record, so it is written back before and read again after them.
#define VM_SAVE() (run->pc = pc, run->top = top)
// The running code's words and their decoded form, from the run. `size`
// bounds only the loop's look-ahead past the word at pc (a pushed real meeting
// its operator, a truth its branch, a result its store): the plain mode runs
// each word alone, so it sees none.
#define VM_LOAD_CODE()        \
  do {                        \
    words = run->words;       \
    thread = run->thread;     \
    fused = run->fused;       \
    elements = run->elements; \
    size = g_vm.plain ? 0 : run->size; \
  } while (0)
#define VM_LOAD()             \
  do {                        \
    VM_LOAD_CODE();           \
    pc = run->pc;             \
    stack = run->stack;       \
    top = run->top;           \
    floor = run->floor;       \
    capacity = run->capacity; \
  } while (0)
// After a call or a return the running script's locals may be another list,
// and after a local store the list the script took on it.
#define VM_NEW_FRAME() \
  if (run->locals != locals.list) locals.Reset(run->locals)
#define VM_SLOW(call)         \
  do {                        \
    VM_SAVE();                \
    call;                     \
    VM_LOAD();                \
    VM_NEW_FRAME();           \
    if (run->stopped) return; \
  } while (0)

// `s += "text"` (or `s = s + "text"`) on a local: the words after `push.v s` are
// `push.s`, `add.s.v` and `pop.v.v` back into the same local.
inline bool AppendsConstant(const uint32_t* words, int32_t pc, int32_t size, uint32_t ref) {
  return pc + 4 < size && words[pc] == (0xC0000000u | VMT_STRING << 16) &&
         words[pc + 2] == (0x08000000u | VMT_VAR << 20 | VMT_STRING << 16) &&
         words[pc + 3] == (0x41000000u | VMT_VAR << 20 | VMT_VAR << 16 | kLocalInWord) && words[pc + 4] == ref;
}

// Appends the constant to the string in place, the block growing by doubling, so
// that building a text piece by piece costs time in proportion to its length
// (the instructions one by one copy the whole text twice per piece). False, with
// nothing changed, where the instructions must run one by one.
bool AppendInPlace(GameValue* value, const CCode* code, uint32_t index) {
  const char* tail = nullptr;
  if (value->str == nullptr || !code->StringOperand(index, &tail) || tail == nullptr) return false;
  const size_t length = std::strlen(value->str);
  const size_t more = std::strlen(tail);
  const size_t need = length + more + 1;
  if (need > 0x7FFFFFFFu) return false;
  char* text = value->str;
  const size_t capacity = MemoryManager::GetSize(text);
  if (capacity < need) {
    text = static_cast<char*>(MEM_GROW(text, std::min<size_t>(std::max(need, capacity * 2), 0x7FFFFFFFu)));
    if (text == nullptr) return false;
    value->str = text;
  }
  std::memcpy(text + length, tail, more + 1);
  return true;
}

// The message pump runs on every kVMBranchesPerPump-th branch the VM takes.
// Counts a branch taken one word at a time; true when the pump is due on it.
__attribute__((always_inline)) inline bool CountBranchPumps() {
  return ++g_vm.branches % kVMBranchesPerPump == 0;
}
// Whether the pump is due on the next branch (a fused form takes that branch
// itself only when it is not).
__attribute__((always_inline)) inline bool PumpDueOnNextBranch() {
  return (g_vm.branches + 1) % kVMBranchesPerPump == 0;
}
// Whether the pump is due on either of the next two branches after `counted`.
__attribute__((always_inline)) inline bool PumpDueInNextTwo(uint32_t counted) {
  return ((counted + 2) & (kVMBranchesPerPump - 1)) < 2;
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

// Each instruction ends with its own jump to the next (GCC's labels as values),
// which the processor predicts far better than one shared switch. The
// instructions with an operand step over it themselves (only opcodes with bit 6
// set have one), and those that push make sure of the stack's headroom first.
#define VM_NEXT                                            \
  do {                                                     \
    word = words[pc];                                      \
    goto* thread[pc++].label;                              \
  } while (0)
// Grows the stack and runs the instruction again when it lacks the headroom.
#define VM_ROOM()                                                \
  if (__builtin_expect(capacity - top < kHeadroomSlots, 0)) {    \
    --pc;                                                        \
    goto grow_stack;                                             \
  }
#define VM_SKIP_OPERAND() pc += kOperandWords[(word >> 16) & 0x0F]

void Execute(VMRun* run, GameValue* result) {
  static void* table[256];
  static bool table_ready = false;
  if (!table_ready) {
    for (void*& entry : table) entry = &&op_none;
    for (int32_t op = VM_MUL; op <= VM_SGT; ++op) table[op] = &&op_operator;
    table[VM_CONV] = &&op_conv;
    table[VM_PUSH] = &&op_push;
    table[VM_POP] = &&op_pop;
    table[VM_POPZ] = &&op_popz;
    table[VM_DUP] = &&op_dup;
    table[VM_B] = &&op_branch;
    table[VM_BT] = &&op_branch;
    table[VM_BF] = &&op_branch;
    table[VM_PUSHENV] = &&op_pushenv;
    table[VM_POPENV] = &&op_popenv;
    table[VM_CALL] = &&op_call;
    table[VM_RET] = &&op_ret;
    table[VM_EXIT] = &&op_exit;
    table[VM_BREAK] = &&op_break;
    std::memcpy(g_op_labels, table, sizeof table);
    g_label_local = &&fused_local;
    g_label_expr = &&fused_expr;
    g_label_argument = &&fused_argument;
    g_label_argument_k = &&fused_argument_k;
    g_label_argument_alone = &&fused_argument_alone;
    g_label_pair = &&fused_pair;
    g_label_argument_branch = &&fused_argument_branch;
    g_label_argument_lt_branch = &&fused_argument_lt_branch;
    g_label_call_script = &&call_script;
    g_label_argument_ret = &&fused_argument_ret;
    g_label_element = &&fused_element;
    g_label_block = &&fused_block;
    g_label_end = &&end_of_code;
    g_block_labels[BOP_ADD] = &&block_add;
    g_block_labels[BOP_SUB] = &&block_sub;
    g_block_labels[BOP_MUL] = &&block_mul;
    g_block_labels[BOP_DIV] = &&block_div;
    g_block_labels[BOP_MOD] = &&block_mod;
    g_block_labels[BOP_LT] = &&block_lt;
    g_block_labels[BOP_LE] = &&block_le;
    g_block_labels[BOP_EQ] = &&block_eq;
    g_block_labels[BOP_NE] = &&block_ne;
    g_block_labels[BOP_GE] = &&block_ge;
    g_block_labels[BOP_GT] = &&block_gt;
    g_block_labels[BOP_INT] = &&block_int;
    g_block_labels[BOP_INDEX] = &&block_index;
    g_block_labels[BOP_TRUTH] = &&block_truth;
    g_block_labels[BOP_GET] = &&block_get;
    g_block_labels[BOP_STORE] = &&block_store;
    g_block_labels[BOP_PUT] = &&block_put;
    g_block_labels[BOP_BRANCH] = &&block_branch;
    g_block_labels[BOP_JLT] = &&block_jlt;
    g_block_labels[BOP_JLE] = &&block_jle;
    g_block_labels[BOP_JEQ] = &&block_jeq;
    g_block_labels[BOP_JNE] = &&block_jne;
    g_block_labels[BOP_JGE] = &&block_jge;
    g_block_labels[BOP_JGT] = &&block_jgt;
    g_block_labels[BOP_STORE_ON] = &&block_store_on;
    g_block_labels[BOP_CHAIN] = &&block_chain;
    g_block_labels[BOP_PUT_ON] = &&block_put_on;
    g_block_labels[BOP_SEQUENCE] = &&block_sequence;
    g_block_labels[BOP_LOAD] = &&block_load;
    g_block_labels[BOP_LOAD_ARRAY] = &&block_load_array;
    g_block_labels[BOP_MARK] = &&block_mark;
    g_block_labels[BOP_CHECK] = &&block_check;
    g_block_labels[BOP_ADD_SET] = &&block_add_set;
    g_block_labels[BOP_SUB_SET] = &&block_sub_set;
    g_block_labels[BOP_MUL_SET] = &&block_mul_set;
    g_block_labels[BOP_GET_AT] = &&block_get_at;
    g_block_labels[BOP_PUT_AT] = &&block_put_at;
    g_block_labels[BOP_PUT_AT_ON] = &&block_put_at_on;
    g_block_labels[BOP_CJLT] = &&block_cjlt;
    g_block_labels[BOP_CJLE] = &&block_cjle;
    g_block_labels[BOP_CJEQ] = &&block_cjeq;
    g_block_labels[BOP_CJNE] = &&block_cjne;
    g_block_labels[BOP_CJGE] = &&block_cjge;
    g_block_labels[BOP_CJGT] = &&block_cjgt;
    g_block_labels[BOP_SJLT] = &&block_sjlt;
    g_block_labels[BOP_SJLE] = &&block_sjle;
    g_block_labels[BOP_SJEQ] = &&block_sjeq;
    g_block_labels[BOP_SJNE] = &&block_sjne;
    g_block_labels[BOP_SJGE] = &&block_sjge;
    g_block_labels[BOP_SJGT] = &&block_sjgt;
    g_block_labels[BOP_ADD_GET_SET] = &&block_add_get_set;
    g_block_labels[BOP_PUT_LOOP] = &&block_put_loop;
    g_block_labels[BOP_SUM_LOOP] = &&block_sum_loop;
    g_block_labels[BOP_MOD_K] = &&block_mod_k;
    g_block_labels[BOP_BIN2_SET + 0] = &&block_bin2_add_add;
    g_block_labels[BOP_BIN2_SET + 1] = &&block_bin2_add_sub;
    g_block_labels[BOP_BIN2_SET + 2] = &&block_bin2_add_mul;
    g_block_labels[BOP_BIN2_SET + 3] = &&block_bin2_sub_add;
    g_block_labels[BOP_BIN2_SET + 4] = &&block_bin2_sub_sub;
    g_block_labels[BOP_BIN2_SET + 5] = &&block_bin2_sub_mul;
    g_block_labels[BOP_BIN2_SET + 6] = &&block_bin2_mul_add;
    g_block_labels[BOP_BIN2_SET + 7] = &&block_bin2_mul_sub;
    g_block_labels[BOP_BIN2_SET + 8] = &&block_bin2_mul_mul;
    g_labels_ready = true;
    table_ready = true;
  }
  if (run->thread == nullptr) EnterDecoded(run);
  const double& epsilon = Math_Epsilon();
  GameValue* const cells = Code_Arguments();
  const uint32_t* words;
  const VMThreadWord* thread;
  const VMFused* fused;
  const VMElement* elements;
  int32_t size, pc, top, floor, capacity;
  GameValue* stack;
  uint32_t word = 0;
  const uint32_t* operand = nullptr;
  // The fused forms' operands and results (see pushed_real).
  double fused_a = 0.0, fused_x = 0.0;
  bool fused_truth = false;
  const VMFused* fused_branch = nullptr;  // the record whose branch runs on fused_truth
  // A script call whose arguments were checked (see call_checked, call_real).
  int32_t call_n = 0, call_index = 0;
  double call_real = 0.0;
  uint64_t fused_head = kHeadVarReal;
  // A block's registers (see VMBlock).
  const VMBlock* block = nullptr;
  const VMBlockOp* bop = nullptr;
  double* bt = nullptr;  // block->t
  VM_LOAD();
  LocalCache locals;
  locals.Reset(run->locals);
  if (run->stopped) return;
  VM_NEXT;

end_of_code:
  if (run->frames.empty()) {
    VM_SAVE();
    return;
  }
  VM_SLOW(Return(run, GameValue{}));
  VM_NEW_FRAME();
  VM_NEXT;

grow_stack:
  VM_SAVE();
  if (!Grow(run)) {
    StackOverflow(run->code);
    Stop(run);
    return;
  }
  VM_LOAD();
  VM_NEXT;

op_none:
  if (VM_HasOperand(word)) VM_SKIP_OPERAND();
  VM_NEXT;

op_push: {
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
            goto pushed_real;
          }
          if (node != nullptr && node->value.kind == VALUE_STRING && AppendsConstant(words, pc, size, ref) &&
              AppendInPlace(&node->value, run->code, words[pc + 1])) {
            pc += 5;
            VM_NEXT;
          }
        } else if ((word & 0xFFFFu) == kUnqualifiedInWord) {
          const int32_t n = KnownArgumentOf(id);
          if (n >= 0 && cells[n].kind == VALUE_REAL) {
            fused_a = cells[n].real;
            goto pushed_real;
          }
        }
        // An instance or global variable holding a real.
        if (const VarNode* node = PlainVarNode(run, word & 0xFFFFu, id); node != nullptr && node->value.kind == VALUE_REAL) {
          fused_a = node->value.real;
          goto pushed_real;
        }
      } else if ((ref & (kVMVarNoIndex | kVMVarTargetInWord)) == 0 && top - 2 >= floor &&
                 HeadOf(&stack[top - 1]) == kHeadInt && HeadOf(&stack[top - 2]) == kHeadInt &&
                 LongOf(&stack[top - 2]) == TARGET_LOCAL) {
        // A local array's element: the index on top of the target.
        const GameValue* cell = LocalCell(locals.Find(id), static_cast<int32_t>(LongOf(&stack[top - 1])), false);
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
      VM_SetSlotString(slot, String_Duplicate(text != nullptr ? text : ""));
      ++top;
      break;
    }
    default: VM_SKIP_OPERAND(); break;
  }
  VM_NEXT;
}

op_pop: {
  operand = words + pc;
  VM_SKIP_OPERAND();
  const uint32_t types = (word >> 16) & 0xFFu;
  if ((types & 0x0F) == VMT_IMMEDIATE) {
    VM_SLOW(VM_Error("Pop :: Execution Error - Instruction malformed"));
    VM_NEXT;
  }
  const uint32_t ref = operand[0];
  const uint32_t type = types >> 4;
  if ((types & 0x0F) == VMT_VAR && (type == VMT_VAR || type == VMT_INT || type == VMT_DOUBLE)) {
    const auto id = static_cast<int32_t>(ref & kVMVarIdMask);
    double d;
    if ((ref & kRefShape) == kPlainInWord && (word & 0xFFFFu) == kLocalInWord) {
      if (top > floor && NumberOf(&stack[top - 1], type, &d)) {
        VarNode* node = locals.Find(id);
        if (node != nullptr && node->value.kind == VALUE_REAL) {
          node->value.real = d;
          stack[--top] = GameValue{};
          VM_NEXT;
        }
      } else if (type == VMT_VAR && top > floor && HeadOf(&stack[top - 1]) == kHeadVarString) {
        // A `.v` string moves into the local instead of being copied there.
        VarNode* node = locals.Find(id);
        if (node != nullptr) {
          Value_SetReal(&node->value, 0.0);
          node->value = stack[--top];
          node->value.pad = 0;
          stack[top] = GameValue{};
          VM_NEXT;
        }
      }
    } else if ((ref & kRefShape) == kPlainInWord && top > floor && NumberOf(&stack[top - 1], type, &d)) {
      // An instance or global variable holding a real takes the new real in place.
      VarNode* node = PlainVarNode(run, word & 0xFFFFu, id);
      if (node != nullptr && node->value.kind == VALUE_REAL) {
        node->value.real = d;
        stack[--top] = GameValue{};
        VM_NEXT;
      }
    } else if ((ref & (kVMVarNoIndex | kVMVarTargetInWord)) == 0 && top - 3 >= floor &&
               HeadOf(&stack[top - 1]) == kHeadInt && HeadOf(&stack[top - 2]) == kHeadInt &&
               LongOf(&stack[top - 2]) == TARGET_LOCAL && NumberOf(&stack[top - 3], type, &d)) {
      // A local array's element: the index and target on top, the value below.
      GameValue* cell = LocalCell(locals.Find(id), static_cast<int32_t>(LongOf(&stack[top - 1])), true);
      if (cell != nullptr) {
        cell->real = d;
        stack[top - 1] = GameValue{};
        stack[top - 2] = GameValue{};
        stack[top - 3] = GameValue{};
        top -= 3;
        VM_NEXT;
      }
    }
  }
  VM_SLOW(PopVariable(run, word, ref));
  VM_NEXT;
}

op_popz: {
  const uint8_t type = VM_TypeByte(word) & 0x0F;
  if (type <= VMT_STRING) {
    if (top <= floor || stack[top - 1].pad != VM_SlotTag(type)) {
      VM_SLOW(VM_Error("Popz :: Execution Engine - the stack does not hold the instruction's types"));
    } else {
      VM_FreeSlot(&stack[--top]);
    }
  }
  VM_NEXT;
}

op_dup:
  VM_SLOW(Dup(run, word));
  VM_NEXT;

op_branch: {
  // Messages may run code that writes the argument cells.
  if (__builtin_expect(CountBranchPumps(), 0)) VM_SLOW(ProcessMessages(); CellsTouched(run));
  const uint8_t op = VM_Op(word);
  if (op != VM_B) {
    if (top <= floor || HeadOf(&stack[top - 1]) != kHeadBool) {
      VM_SLOW(VM_Error("Branch :: Execution Engine - the stack does not hold the instruction's types"));
      VM_NEXT;
    }
    const bool truth = (LongOf(&stack[--top]) & 0xFF) != 0;
    stack[top] = GameValue{};
    if (truth != (op == VM_BT)) VM_NEXT;
  }
  pc = pc - 1 + VM_BranchDistance(word);
  VM_NEXT;
}

op_pushenv: {
  VM_ROOM();
  bool skip = false;
  VM_SLOW(skip = PushEnv(run));
  if (skip) pc = pc - 1 + VM_BranchDistance(word);
  VM_NEXT;
}

op_popenv: {
  bool again = false;
  VM_SLOW(again = PopEnv(run, VM_TypeByte(word) == 0xF0));
  if (again && VM_TypeByte(word) != 0xF0) pc = pc - 1 + VM_BranchDistance(word);
  VM_NEXT;
}

op_call: {
  VM_ROOM();
  operand = words + pc;
  // A script with byte code, called as it should be: entered here. Anything
  // else (and every error) takes the general call.
  const auto id = static_cast<int32_t>(operand[0]);
  const auto n = static_cast<int32_t>(word & 0xFFFFu);
  if (((word >> 16) & 0x0F) == VMT_INT &&
      static_cast<uint32_t>(id) - kScriptIdBase < static_cast<uint32_t>(kExtensionIdBase - kScriptIdBase) &&
      n <= kCodeArgumentCount && top - n >= floor && !g_vm.trace &&
      run->frames.size() < static_cast<size_t>(kVMMaxCallDepth)) {
    bool values = true;
    for (int32_t i = 0; i < n; ++i) values = values && stack[top - 1 - i].pad == VM_SlotTag(VMT_VAR);
    const CScript* script = values ? Script_Data(id - kScriptIdBase) : nullptr;
    CCode* code = script ? ByteCodeOf(script) : nullptr;
    if (code != nullptr) {
      ++pc;  // the operand of a `.i` call
      run->top = top;
      EnterScript(run, code, n, pc);
      VM_LOAD();
      VM_NEW_FRAME();
      VM_NEXT;
    }
  }
  VM_SKIP_OPERAND();
  VM_SLOW(Call(run, word, id));
  // A built-in may have run code that reused variable lists.
  locals.Reset(run->locals);
  VM_NEXT;
}

// A `call.i` of a script (aux: its number) with at most 16 arguments: what
// op_call checks of the stack, then call_checked. Anything else goes to op_call.
call_script: {
  VM_ROOM();
  call_n = static_cast<int32_t>(word & 0xFFFFu);
  if (top - call_n < floor) goto op_call;
  if (call_n == 1) {
    if (stack[top - 1].pad != VM_SlotTag(VMT_VAR)) goto op_call;
  } else {
    for (int32_t i = 0; i < call_n; ++i)
      if (stack[top - 1 - i].pad != VM_SlotTag(VMT_VAR)) goto op_call;
  }
  call_index = thread[pc - 1].aux;
  goto call_checked;
}

// The call word (pc at its operand) of script call_index, its call_n arguments
// checked and the stack's headroom made sure of: entered here when the script
// has byte code and a call record is made, else op_call runs the word.
call_checked: {
  const CScript* script = !g_vm.trace && run->frames.Ready() ? Script_Data(call_index) : nullptr;
  CCode* code = script ? CalledByteCode(run, script) : nullptr;
  if (code == nullptr) goto op_call;
  run->top = top;
  if (!EnterScript(run, code, call_n, pc + 1)) VM_LOAD_CODE();  // past the operand
  pc = 0;
  top -= call_n;
  floor = top;
  if (locals.list != nullptr) locals.Reset(nullptr);  // the callee has none yet
  VM_NEXT;
}

// call_checked of a script of one argument, the real call_real, which the
// words would push just before the call word: entered with it in its cell at
// once. Anything else pushes it and goes to op_call.
call_real: {
  const CScript* script = !g_vm.trace && run->frames.Ready() ? Script_Data(call_index) : nullptr;
  if (script != nullptr && script->code == run->code) {
    // The running code calling itself (see CalledByteCode): its words stay.
    run->top = top;
    EnterScript<1>(run, run->code, 1, pc + 1, &call_real);
    pc = 0;
    floor = top;
    if (locals.list != nullptr) locals.Reset(nullptr);
    VM_NEXT;
  }
  CCode* code = script ? ByteCodeOf(script) : nullptr;
  if (code == nullptr) {
    SetReal(&stack[top], kHeadVarReal, call_real);
    ++top;
    word = words[pc - 1];
    goto op_call;
  }
  run->top = top;
  if (!EnterScript<0>(run, code, 1, pc + 1, &call_real)) VM_LOAD_CODE();  // past the operand
  pc = 0;
  floor = top;
  if (locals.list != nullptr) locals.Reset(nullptr);
  VM_NEXT;
}

op_ret:
  // A `.v` back to a calling script: returned here.
  if (((word >> 16) & 0x0F) == VMT_VAR && top > floor && stack[top - 1].pad == VM_SlotTag(VMT_VAR))
    goto ret_value;
  goto ret_general;

// `ret.v` with a `.v` on top of the frame: returned into the slot the script's
// frame starts at when a script called it.
ret_value:
  if (run->frames.empty()) {
    word = words[pc - 1];
    goto ret_general;
  }
  if (top - 1 != floor || run->with_count != run->with_floor) {
    const GameValue value = stack[--top];
    stack[top] = GameValue{};
    run->top = top;
    Unwind(run);
    // The value keeps its `.v` tag.
    stack[floor] = value;
    top = floor + 1;
  }
  // (top is floor + 1 now.)
  if (run->frames.back().words != nullptr) {
    run->top = top;
    LeaveScript<0>(run);
    VM_LOAD();
  } else {
    // Back into the same code: only where in it and its frame. (The run's top
    // is written where a helper needs it, as everywhere in the loop.)
    LeaveScript<1>(run);
    pc = run->pc;
    floor = run->floor;
  }
  VM_NEW_FRAME();
  VM_NEXT;

ret_general: {
  bool over = false;
  VM_SLOW(over = Ret(run, word, result));
  if (over) return;
  VM_NEW_FRAME();
  VM_NEXT;
}

op_exit:
  VM_SAVE();
  if (run->frames.empty()) {
    Unwind(run);
    return;
  }
  Return(run, GameValue{});
  VM_LOAD();
  if (run->stopped) return;
  VM_NEW_FRAME();
  VM_NEXT;

op_break:
  if (word == kIndexCheckWord && top > floor && HeadOf(&stack[top - 1]) == kHeadInt &&
      static_cast<uint64_t>(LongOf(&stack[top - 1])) < static_cast<uint64_t>(kArrayRowStride))
    VM_NEXT;
  VM_SKIP_OPERAND();
  VM_SLOW(Break(word, stack, top, floor));
  VM_NEXT;

op_conv: {
  const uint32_t from = (word >> 16) & 0x0F;
  const uint32_t to = (word >> 20) & 0x0F;
  GameValue* slot = &stack[top - 1];
  if (top > floor) {
    const uint64_t h = HeadOf(slot);
    if (from == VMT_VAR && h == kHeadVarReal) {
      if (to == VMT_INT) {
        const int32_t n = ToInt32(slot->real);
        SetInt(slot, kHeadInt, n);
        // An index check that passes goes with it.
        if (pc < size && words[pc] == kIndexCheckWord &&
            static_cast<uint32_t>(n) < static_cast<uint32_t>(kArrayRowStride))
          ++pc;
        VM_NEXT;
      }
      if (to == VMT_BOOL) {
        SetInt(slot, kHeadBool, slot->real > 0.5);
        VM_NEXT;
      }
    } else if (from == VMT_INT && h == kHeadInt) {
      if (to == VMT_VAR) {
        SetReal(slot, kHeadVarReal, static_cast<double>(LongOf(slot)));
        VM_NEXT;
      }
      if (to == VMT_BOOL) {
        SetInt(slot, kHeadBool, LongOf(slot) > 0);
        VM_NEXT;
      }
    }
  }
  VM_SLOW(GeneralOperator(run, word));
  VM_NEXT;
}

op_operator: {
  // Two numbers, not both integers: reals, done here.
  const uint8_t op = VM_Op(word);
  const uint32_t rt = (word >> 16) & 0x0F;
  const uint32_t lt = (word >> 20) & 0x0F;
  double a, b;
  if (top - 2 >= floor && !(lt == VMT_INT && rt == VMT_INT) && NumberOf(&stack[top - 1], rt, &b) &&
      NumberOf(&stack[top - 2], lt, &a)) {
    const double e = epsilon;
    int32_t truth = -1;
    double x = 0.0;
    bool done = true;
    switch (op) {
      case VM_ADD: x = a + b; break;
      case VM_SUB: x = a - b; break;
      case VM_MUL: x = a * b; break;
      // A divisor near zero goes to the general operators, which report it.
      case VM_DIV:
        if (std::fabs(b) < 1e-10) done = false;
        x = a / b;
        break;
      case VM_MOD:
        if (std::fabs(b) < 1e-10) {
          done = false;
        } else {
          x = RealMod(a, b);
        }
        break;
      case VM_SLT:
      case VM_SLE:
      case VM_SEQ:
      case VM_SNE:
      case VM_SGE:
      case VM_SGT: truth = EpsilonCompare(op, a - b, e); break;
      default: done = false; break;
    }
    if (done) {
      top -= 2;
      if (truth >= 0) {
        fused_truth = truth != 0;
        goto tail_truth;
      }
      fused_x = x;
      fused_head = (lt == VMT_VAR || rt == VMT_VAR) ? kHeadVarReal : kHeadDouble;
      goto tail_real;
    }
  }
  VM_SLOW(GeneralOperator(run, word));
  VM_NEXT;
}
// A plain push of a local real (aux: its id).
fused_local: {
  VM_ROOM();
  const VarNode* node = locals.Find(thread[pc - 1].aux);
  if (node == nullptr || node->value.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
  SetReal(&stack[top], kHeadVarReal, node->value.real);
  ++top;
  ++pc;
  VM_NEXT;
}

// A plain push of a script argument (aux: its number), read as the general push
// reads it.
fused_argument: {
  VM_ROOM();
  const GameValue& cell = cells[thread[pc - 1].aux];
  if (cell.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
  fused_a = cell.real;
  ++pc;
  goto pushed_real;
}

// fused_argument where no fused form can follow.
fused_argument_alone: {
  VM_ROOM();
  const GameValue& cell = cells[thread[pc - 1].aux];
  if (cell.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
  SetReal(&stack[top], kHeadVarReal, cell.real);
  ++top;
  ++pc;
  VM_NEXT;
}

// Add, sub or mul on two `.v` reals on top, the result left in their place:
// fused_expr's case.
fused_pair: {
  const VMFused& f = *thread[pc - 1].record;
  if (top - 2 < floor || HeadOf(&stack[top - 1]) != kHeadVarReal || HeadOf(&stack[top - 2]) != kHeadVarReal)
    goto* g_op_labels[word >> 24];
  const double x = AddSubMul(f.op, stack[top - 2].real, stack[top - 1].real);
  --top;
  SetReal(&stack[top - 1], kHeadVarReal, x);
  pc = f.next;
  if (f.ret) {
    ++pc;  // past the ret word, which ret_value reads if it needs it
    goto ret_value;
  }
  if (f.call) {
    word = words[pc];
    call_n = 1;
    call_index = static_cast<int32_t>(words[pc + 1]) - kScriptIdBase;
    ++pc;
    if (capacity - top < kHeadroomSlots) goto op_call;
    goto call_checked;
  }
  VM_NEXT;
}

// A script argument pushed and returned (aux: its number): fused_argument_alone
// and ret_value.
fused_argument_ret: {
  VM_ROOM();
  const GameValue& cell = cells[thread[pc - 1].aux];
  if (cell.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
  SetReal(&stack[top], kHeadVarReal, cell.real);
  ++top;
  ++pc;
  ++pc;  // past the ret word, which ret_value reads if it needs it
  goto ret_value;
}

// `argumentN op k` (add, sub or mul), the result pushed: fused_expr's case
// without its other shapes.
fused_argument_k: {
  const VMFused& f = *thread[pc - 1].record;
  if (capacity - top < kHeadroomSlots + 1) goto* g_op_labels[word >> 24];
  const GameValue& cell = cells[f.a];
  if (cell.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
  const double x = AddSubMul(f.op, cell.real, f.k);
  pc = f.next;
  if (f.call) {
    // The one argument of a script call: see call_real (which reads the call
    // word itself only when it runs it).
    call_real = x;
    call_index = f.call_index;
    ++pc;
    goto call_real;
  }
  SetReal(&stack[top], kHeadVarReal, x);
  ++top;
  if (f.ret) {
    ++pc;  // past the ret word, which ret_value reads if it needs it
    goto ret_value;
  }
  VM_NEXT;
}

// `argumentN` compared with k and the branch on it: fused_expr's case. A
// script's base case is most often `argument0 < k`, which has a copy of its own.
#define ARGUMENT_BRANCH(truth_of_d)                                         \
  do {                                                                      \
    const VMFused& f = *thread[pc - 1].record;                              \
    /* The push's room, as the words one by one would make sure of it. */   \
    if (capacity - top < kHeadroomSlots + 1) goto* g_op_labels[word >> 24]; \
    const GameValue& cell = cells[f.a];                                     \
    if (cell.kind != VALUE_REAL) goto* g_op_labels[word >> 24];             \
    const double d = cell.real - f.k;                                       \
    const bool truth = (truth_of_d);                                        \
    if (!PumpDueOnNextBranch()) {                    \
      ++g_vm.branches;                                                      \
      pc = truth ? f.on_true : f.on_false;                                  \
      if (pc == f.ret_at) {                                                 \
        /* The base case: fused_argument_ret on the cell just read, past */ \
        /* the push and the ret (which ret_value reads if it needs it). */  \
        SetReal(&stack[top], kHeadVarReal, cell.real);                      \
        ++top;                                                              \
        pc += 3;                                                            \
        goto ret_value;                                                     \
      }                                                                     \
      VM_NEXT;                                                              \
    }                                                                       \
    fused_truth = truth;                                                    \
    fused_branch = &f;                                                      \
    goto fused_branch_on_truth;                                             \
  } while (0)
fused_argument_branch:
  ARGUMENT_BRANCH(EpsilonCompare(f.op, d, epsilon));
fused_argument_lt_branch:
  ARGUMENT_BRANCH(EpsilonTest<VM_SLT>(d, epsilon));

// The branch of a fused comparison on fused_truth. When the branch is due to
// pump messages it runs as itself, the truth pushed.
fused_branch_on_truth:
  if (!PumpDueOnNextBranch()) {
    ++g_vm.branches;
    pc = fused_truth == (fused_branch->branch == VM_BT) ? fused_branch->target : fused_branch->next;
    VM_NEXT;
  }
  SetInt(&stack[top], kHeadBool, fused_truth);
  ++top;
  pc = fused_branch->branch_pc;
  VM_NEXT;

// A local array's element by a local index: see VMElement. Anything but a plain
// real index in 0..31999 and a cell the array has (or a store just past its
// end) runs word by word.
fused_element: {
  const VMElement& x = elements[thread[pc - 1].aux];
  // Room for each push of the words, as each would check.
  if (capacity - top < kHeadroomSlots + 2) goto* g_op_labels[word >> 24];
  const VarNode* at = locals.Find(x.index);
  if (at == nullptr || at->value.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
  const int32_t n = ToInt32(at->value.real);
  if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(kArrayRowStride)) goto* g_op_labels[word >> 24];
  if (x.write_type == 0xFF) {
    const GameValue* cell = LocalCell(locals.Find(x.array), n, false);
    if (cell == nullptr) goto* g_op_labels[word >> 24];
    SetReal(&stack[top], kHeadVarReal, cell->real);
    ++top;
    pc = x.next;
    VM_NEXT;
  }
  double d;
  if (top <= floor || !NumberOf(&stack[top - 1], x.write_type, &d)) goto* g_op_labels[word >> 24];
  GameValue* cell = LocalCell(locals.Find(x.array), n, true);
  if (cell == nullptr) goto* g_op_labels[word >> 24];
  cell->real = d;
  stack[--top] = GameValue{};
  pc = x.next;
  VM_NEXT;
}

// A statement as one step: see VMBlock. Its operators work on its registers; any case
// but the plain one runs the words one by one from the first.
fused_block: {
  block = thread[pc - 1].block;
  if (capacity - top < kHeadroomSlots + block->depth) goto* g_op_labels[word >> 24];
  bt = block->t;
  block->viewed = 0;
  bop = block->serial == locals.serial ? block->checks : block->ops;
  goto* bop->label;
}
#define BLOCK_NEXT \
  do {             \
    ++bop;         \
    goto* bop->label; \
  } while (0)
// The words from the first of the statement the operator belongs to.
#define BLOCK_GIVE_WAY        \
  do {                        \
    pc = bop->f;              \
    word = words[pc++];       \
    goto* g_op_labels[word >> 24]; \
  } while (0)
block_load: {
  VarNode* node = locals.Find(bop->a);
  if (node == nullptr || node->value.kind != VALUE_REAL) BLOCK_GIVE_WAY;
  block->nodes[bop->d] = node;
  bt[bop->d] = node->value.real;
  BLOCK_NEXT;
}
block_load_array: {
  VarNode* node = locals.Find(bop->a);
  if (node == nullptr) BLOCK_GIVE_WAY;
  block->nodes[bop->d] = node;
  BLOCK_NEXT;
}
block_mark:
  block->serial = locals.serial;
  bop += bop->e;
  BLOCK_NEXT;
block_check: {
  const VarNode* node = block->nodes[bop->d];
  if (node->value.kind != VALUE_REAL) BLOCK_GIVE_WAY;
  bt[bop->d] = node->value.real;
  BLOCK_NEXT;
}
block_add: bt[bop->d] = bt[bop->a] + bt[bop->b]; BLOCK_NEXT;
block_sub: bt[bop->d] = bt[bop->a] - bt[bop->b]; BLOCK_NEXT;
block_mul: bt[bop->d] = bt[bop->a] * bt[bop->b]; BLOCK_NEXT;
block_div:
  if (std::fabs(bt[bop->b]) < 1e-10) BLOCK_GIVE_WAY;
  bt[bop->d] = bt[bop->a] / bt[bop->b];
  BLOCK_NEXT;
block_mod:
  if (std::fabs(bt[bop->b]) < 1e-10) BLOCK_GIVE_WAY;
  bt[bop->d] = RealMod(bt[bop->a], bt[bop->b]);
  BLOCK_NEXT;
#define BLOCK_BIN2(name, op1, op2)                           \
  block_bin2_##name : {                                    \
    const double v = (bt[bop->a] op1 bt[bop->b]) op2 bt[bop->c]; \
    bt[bop->d] = v;                                        \
    block->nodes[bop->d]->value.real = v;                  \
    BLOCK_NEXT;                                            \
  }
BLOCK_BIN2(add_add, +, +)
BLOCK_BIN2(add_sub, +, -)
BLOCK_BIN2(add_mul, +, *)
BLOCK_BIN2(sub_add, -, +)
BLOCK_BIN2(sub_sub, -, -)
BLOCK_BIN2(sub_mul, -, *)
BLOCK_BIN2(mul_add, *, +)
BLOCK_BIN2(mul_sub, *, -)
BLOCK_BIN2(mul_mul, *, *)
#undef BLOCK_BIN2
block_mod_k: {
  // RealMod's whole-number case in 32 bits, the same remainder.
  const double a = bt[bop->a];
  if (a > -2147483648.0 && a < 2147483648.0) {
    const auto ia = static_cast<int32_t>(a);
    if (static_cast<double>(ia) == a) {
      const int32_t r = ia % bop->c;
      bt[bop->d] = r == 0 ? std::copysign(0.0, a) : static_cast<double>(r);
      BLOCK_NEXT;
    }
  }
  bt[bop->d] = RealMod(a, bt[bop->b]);
  BLOCK_NEXT;
}
block_lt: bt[bop->d] = EpsilonTest<VM_SLT>(bt[bop->a] - bt[bop->b], epsilon); BLOCK_NEXT;
block_le: bt[bop->d] = EpsilonTest<VM_SLE>(bt[bop->a] - bt[bop->b], epsilon); BLOCK_NEXT;
block_eq: bt[bop->d] = EpsilonTest<VM_SEQ>(bt[bop->a] - bt[bop->b], epsilon); BLOCK_NEXT;
block_ne: bt[bop->d] = EpsilonTest<VM_SNE>(bt[bop->a] - bt[bop->b], epsilon); BLOCK_NEXT;
block_ge: bt[bop->d] = EpsilonTest<VM_SGE>(bt[bop->a] - bt[bop->b], epsilon); BLOCK_NEXT;
block_gt: bt[bop->d] = EpsilonTest<VM_SGT>(bt[bop->a] - bt[bop->b], epsilon); BLOCK_NEXT;
block_int: bt[bop->d] = ToInt32(bt[bop->a]); BLOCK_NEXT;
block_index: {
  const int32_t n = ToInt32(bt[bop->a]);
  if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(kArrayRowStride)) BLOCK_GIVE_WAY;
  bt[bop->d] = n;
  BLOCK_NEXT;
}
block_truth: bt[bop->d] = bt[bop->a] > 0.5; BLOCK_NEXT;
block_get: {
  const GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(bt[bop->b]), false);
  if (cell == nullptr) BLOCK_GIVE_WAY;
  bt[bop->d] = cell->real;
  BLOCK_NEXT;
}
block_store_on:
  block->nodes[bop->a]->value.real = bt[bop->b];
  bt[bop->a] = bt[bop->b];
  BLOCK_NEXT;
// The branch word between two statements: the first is done, so from here a
// case that is not the plain one runs the words from the second's first.
block_chain:
  if (PumpDueOnNextBranch()) {
    // The branch pumps messages: it runs as itself.
    pc = bop->c;
    VM_NEXT;
  }
  ++g_vm.branches;
  BLOCK_NEXT;
block_sequence:
  BLOCK_NEXT;
block_put_on: {
  GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(bt[bop->b]), true);
  if (cell == nullptr) BLOCK_GIVE_WAY;
  cell->real = bt[bop->d];
  BLOCK_NEXT;
}
block_add_set: {
  const double v = bt[bop->a] + bt[bop->b];
  bt[bop->d] = v;
  block->nodes[bop->d]->value.real = v;
  BLOCK_NEXT;
}
block_sub_set: {
  const double v = bt[bop->a] - bt[bop->b];
  bt[bop->d] = v;
  block->nodes[bop->d]->value.real = v;
  BLOCK_NEXT;
}
block_mul_set: {
  const double v = bt[bop->a] * bt[bop->b];
  bt[bop->d] = v;
  block->nodes[bop->d]->value.real = v;
  BLOCK_NEXT;
}
block_get_at: {
  const double x = bt[bop->b];
  // ToInt32 and the index check: any x in (-1, 32000) truncates into 0..31999.
  if (!(x > -1.0 && x < kArrayRowStride)) BLOCK_GIVE_WAY;
  const auto n = static_cast<int32_t>(x);
  const GameValue* cell = BlockCell(block, bop->a, n, false);
  if (cell == nullptr) BLOCK_GIVE_WAY;
  bt[bop->d] = cell->real;
  BLOCK_NEXT;
}
// The step after a loop's body: its two branches counted (a branch that pumps
// goes on in the step's operator), i moved on and written back, and the loop
// left once its test fails.
#define BLOCK_LOOP_STEP                                                          \
  const uint32_t counted = g_vm.branches;                                        \
  if (__builtin_expect(PumpDueInNextTwo(counted), 0)) {     \
    bop = step;                                                                  \
    goto* bop->label;                                                            \
  }                                                                              \
  g_vm.branches = counted + 2;                                                   \
  i += by;                                                                       \
  bt[step->g] = i;                                                               \
  node->value.real = i;                                                          \
  if (!EpsilonTest<VM_SLT>(i - bound, e)) break
// The loops of BOP_PUT_LOOP. The loop's local i (slot g of the step) is kept in
// a register and written back each time round; the step, the bound and what is
// stored are registers the loop does not write. Anything but the plain case
// (a branch that pumps, a cell not in place) goes on in the two operators.
block_put_loop: {
  const VMBlockOp* step = bop + 1;
  VarNode* const node = block->nodes[step->g];
  const double by = bt[step->k], bound = bt[step->b], e = epsilon;
  const int32_t from = bop->d, array = bop->a;
  double i = bt[step->g];
  for (;;) {
    if (!(i > -1.0 && i < kArrayRowStride)) BLOCK_GIVE_WAY;
    GameValue* cell = BlockCell(block, array, static_cast<int32_t>(i), true);
    if (cell == nullptr) BLOCK_GIVE_WAY;
    cell->real = bt[from];
    BLOCK_LOOP_STEP;
  }
  bop = step;
  fused_truth = false;
  goto block_went;
}
block_sum_loop: {
  const VMBlockOp* step = bop + 1;
  VarNode* const node = block->nodes[step->g];
  VarNode* const sum_node = block->nodes[bop->g];
  const double by = bt[step->k], bound = bt[step->b], e = epsilon;
  const int32_t array = bop->a;
  double i = bt[step->g];
  double sum = bt[bop->g];
  for (;;) {
    if (!(i > -1.0 && i < kArrayRowStride)) BLOCK_GIVE_WAY;
    const GameValue* cell = BlockCell(block, array, static_cast<int32_t>(i), false);
    if (cell == nullptr) BLOCK_GIVE_WAY;
    sum += cell->real;
    bt[bop->g] = sum;
    sum_node->value.real = sum;
    BLOCK_LOOP_STEP;
  }
  bop = step;
  fused_truth = false;
  goto block_went;
}
#undef BLOCK_LOOP_STEP
block_add_get_set: {
  const double x = bt[bop->b];
  if (!(x > -1.0 && x < kArrayRowStride)) BLOCK_GIVE_WAY;
  const GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(x), false);
  if (cell == nullptr) BLOCK_GIVE_WAY;
  const double v = bt[bop->h] + cell->real;
  bt[bop->g] = v;
  block->nodes[bop->g]->value.real = v;
  BLOCK_NEXT;
}
// A store into a cell at an index not checked yet. ToInt32 and the index
// check in one: any x in (-1, 32000) truncates into 0..31999.
#define BLOCK_PUT_AT                                                        \
  const double x = bt[bop->b];                                              \
  if (!(x > -1.0 && x < kArrayRowStride)) BLOCK_GIVE_WAY;                   \
  GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(x), true); \
  if (cell == nullptr) BLOCK_GIVE_WAY;                                      \
  cell->real = bt[bop->d]
block_put_at_on: {
  BLOCK_PUT_AT;
  BLOCK_NEXT;
}
#undef BLOCK_NEXT
block_store:
  block->nodes[bop->a]->value.real = bt[bop->b];
  pc = bop->c;
  VM_NEXT;
block_put: {
  GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(bt[bop->b]), true);
  if (cell == nullptr) BLOCK_GIVE_WAY;
  cell->real = bt[bop->d];
  pc = bop->c;
  VM_NEXT;
}
block_put_at: {
  BLOCK_PUT_AT;
  pc = bop->c;
  VM_NEXT;
}
#undef BLOCK_PUT_AT
// A chain into a test that cannot give way: the words from the test's first are
// never run from here, so only the chain's branch is counted (or, when it pumps
// messages, run as itself).
#define BLOCK_CHAIN_INTO(test)                                \
  do {                                                        \
    if (PumpDueOnNextBranch()) {      \
      pc = bop->f;                                            \
      VM_NEXT;                                                \
    }                                                         \
    ++g_vm.branches;                                          \
    goto test;                                                \
  } while (0)
// The chain's branch and the test's, counted at once when neither pumps.
#define BLOCK_TWO_BRANCHES(slow)                                                      \
  do {                                                                                \
    const uint32_t counted = g_vm.branches;                                          \
    if (__builtin_expect(PumpDueInNextTwo(counted), 0)) goto slow; \
    g_vm.branches = counted + 2;                                                      \
  } while (0)
// A loop's step: the store that ends the statement before the chain.
#define BLOCK_STEP()                                                                           \
  do {                                                                                         \
    const double v = (bop->e & kStepSubtracts) ? bt[bop->h] - bt[bop->k] : bt[bop->h] + bt[bop->k]; \
    bt[bop->g] = v;                                                                            \
    block->nodes[bop->g]->value.real = v;                                                      \
  } while (0)
#define BLOCK_TEST(name, truth)                                 \
  block_cj##name : {                                            \
    BLOCK_TWO_BRANCHES(block_cj##name##_one_by_one);            \
    const double x = bt[bop->a] - bt[bop->b];                   \
    fused_truth = truth;                                        \
    goto block_went;                                            \
  }                                                             \
  block_cj##name##_one_by_one : BLOCK_CHAIN_INTO(block_j##name); \
  block_sj##name : {                                            \
    BLOCK_STEP();                                               \
    BLOCK_TWO_BRANCHES(block_cj##name##_one_by_one);            \
    const double x = bt[bop->a] - bt[bop->b];                   \
    fused_truth = truth;                                        \
    goto block_went;                                            \
  }
BLOCK_TEST(lt, EpsilonTest<VM_SLT>(x, epsilon))
BLOCK_TEST(le, EpsilonTest<VM_SLE>(x, epsilon))
BLOCK_TEST(eq, EpsilonTest<VM_SEQ>(x, epsilon))
BLOCK_TEST(ne, EpsilonTest<VM_SNE>(x, epsilon))
BLOCK_TEST(ge, EpsilonTest<VM_SGE>(x, epsilon))
BLOCK_TEST(gt, EpsilonTest<VM_SGT>(x, epsilon))
#undef BLOCK_TEST
#undef BLOCK_STEP
#undef BLOCK_TWO_BRANCHES
#undef BLOCK_CHAIN_INTO
#undef BLOCK_GIVE_WAY
block_branch:
  fused_truth = bt[bop->a] != 0.0;
  goto block_jump;
block_jlt: fused_truth = EpsilonTest<VM_SLT>(bt[bop->a] - bt[bop->b], epsilon); goto block_jump;
block_jle: fused_truth = EpsilonTest<VM_SLE>(bt[bop->a] - bt[bop->b], epsilon); goto block_jump;
block_jeq: fused_truth = EpsilonTest<VM_SEQ>(bt[bop->a] - bt[bop->b], epsilon); goto block_jump;
block_jne: fused_truth = EpsilonTest<VM_SNE>(bt[bop->a] - bt[bop->b], epsilon); goto block_jump;
block_jge: fused_truth = EpsilonTest<VM_SGE>(bt[bop->a] - bt[bop->b], epsilon); goto block_jump;
block_jgt: fused_truth = EpsilonTest<VM_SGT>(bt[bop->a] - bt[bop->b], epsilon); goto block_jump;
block_jump:
  if (!PumpDueOnNextBranch()) {
    ++g_vm.branches;
    goto block_went;
  }
  // The branch pumps messages: it runs as itself, on the truth the words leave.
  SetInt(&stack[top], kHeadBool, fused_truth);
  ++top;
  pc = bop->d;
  VM_NEXT;
// The branch, counted, on fused_truth.
block_went: {
  const bool taken = fused_truth == ((bop->e & 1) != 0);
  if (bop->e & (taken ? kBackWhenTaken : kBackOtherwise)) {
    // Back to its own start (a loop whose step and test it holds): nothing
    // else ran, so its nodes and registers hold.
    bop = block->body;
    goto* bop->label;
  }
  pc = taken ? bop->c : bop->d + 1;
  VM_NEXT;
}

// A sequence with its record: see VMFused.
fused_expr: {
  const VMFused& f = fused[thread[pc - 1].aux];
  double a, b;
  if (f.a >= 0) {
    // Room for both pushes, as each would check; else they run one by one.
    if (capacity - top < kHeadroomSlots + 1) goto* g_op_labels[word >> 24];
    if (f.a_argument) {
      if (cells[f.a].kind != VALUE_REAL) goto* g_op_labels[word >> 24];
      a = cells[f.a].real;
    } else {
      const VarNode* left = locals.Find(f.a);
      if (left == nullptr || left->value.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
      a = left->value.real;
    }
    if (f.b >= 0) {
      const VarNode* right = locals.Find(f.b);
      if (right == nullptr || right->value.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
      b = right->value.real;
    } else {
      b = f.k;
    }
  } else {
    if (top - 2 < floor || HeadOf(&stack[top - 1]) != kHeadVarReal || HeadOf(&stack[top - 2]) != kHeadVarReal)
      goto* g_op_labels[word >> 24];
    a = stack[top - 2].real;
    b = stack[top - 1].real;
  }
  const double e = epsilon;
  bool truth;
  switch (f.op) {
    case VM_ADD: fused_x = a + b; goto fused_number;
    case VM_SUB: fused_x = a - b; goto fused_number;
    case VM_MUL: fused_x = a * b; goto fused_number;
    case VM_DIV:
      if (std::fabs(b) < 1e-10) goto* g_op_labels[word >> 24];
      fused_x = a / b;
      goto fused_number;
    case VM_MOD:
      if (std::fabs(b) < 1e-10) goto* g_op_labels[word >> 24];
      fused_x = RealMod(a, b);
      goto fused_number;
    default: truth = EpsilonCompare(f.op, a - b, e); break;
  }
  if (f.a < 0) top -= 2;
  if (f.branch != 0) {
    fused_truth = truth;
    fused_branch = &f;
    goto fused_branch_on_truth;
  }
  SetInt(&stack[top], kHeadBool, truth);
  ++top;
  pc = f.next;
  VM_NEXT;
fused_number:
  if (f.a < 0) top -= 2;
  if (f.store >= 0) {
    VarNode* into = locals.Find(f.store);
    if (into != nullptr && into->value.kind == VALUE_REAL) {
      into->value.real = fused_x;
      pc = f.next;
      VM_NEXT;
    }
    SetReal(&stack[top], kHeadVarReal, fused_x);
    ++top;
    pc = f.store_pc;
    VM_NEXT;
  }
  SetReal(&stack[top], kHeadVarReal, fused_x);
  ++top;
  pc = f.next;
  VM_NEXT;
}

// A `.v` real a local or an argument gave, not yet on the stack; pc is past the
// push. When a constant integer and an operator on the two follow (`i + 1`,
// `i < n`), they run here at once, and so does a branch on the comparison or a
// store of the result into a local; the state after is the same as after the
// instructions one by one.
pushed_real: {
  if (pc + 1 < size) {
    const uint32_t w1 = words[pc];
    int32_t next = pc + 1;
    double b;
    uint32_t types;  // of the operator: left `.v`, right `.i` or `.v`
    if ((w1 >> 16) == 0xC00Fu) {
      b = static_cast<int16_t>(w1 & 0xFFFFu);
      types = 0x00520000u;
    } else if ((w1 >> 16) == 0xC002u && pc + 2 < size) {
      b = static_cast<int32_t>(words[pc + 1]);
      types = 0x00520000u;
      next = pc + 2;
    } else if ((w1 >> 16) == 0xC005u && (w1 & 0xFFFFu) == kLocalInWord && pc + 2 < size &&
               (words[pc + 1] & kRefShape) == kPlainInWord) {
      const VarNode* node = locals.Find(static_cast<int32_t>(words[pc + 1] & kVMVarIdMask));
      if (node == nullptr || node->value.kind != VALUE_REAL) goto push_plain;
      b = node->value.real;
      types = 0x00550000u;
      next = pc + 2;
    } else if (w1 == kConvVarToInt) {
      // An index from a local: the conversion (and a check that passes) at once.
      const int32_t n = ToInt32(fused_a);
      SetInt(&stack[top], kHeadInt, n);
      ++top;
      ++pc;
      if (words[pc] == kIndexCheckWord && static_cast<uint32_t>(n) < static_cast<uint32_t>(kArrayRowStride)) ++pc;
      VM_NEXT;
    } else {
      goto push_plain;
    }
    const uint32_t w2 = words[next];
    if ((w2 & 0x00FF0000u) != types) goto push_plain;
    const double a = fused_a;
    const double e = epsilon;
    switch (w2 >> 24) {
      case VM_ADD: fused_x = a + b; break;
      case VM_SUB: fused_x = a - b; break;
      case VM_MUL: fused_x = a * b; break;
      // A divisor near zero is left to the general operators, which report it.
      case VM_DIV:
        if (std::fabs(b) < 1e-10) goto push_plain;
        fused_x = a / b;
        break;
      case VM_MOD:
        if (std::fabs(b) < 1e-10) goto push_plain;
        fused_x = RealMod(a, b);
        break;
      case VM_SLT: fused_truth = EpsilonTest<VM_SLT>(a - b, e); pc = next + 1; goto tail_truth;
      case VM_SLE: fused_truth = EpsilonTest<VM_SLE>(a - b, e); pc = next + 1; goto tail_truth;
      case VM_SEQ: fused_truth = EpsilonTest<VM_SEQ>(a - b, e); pc = next + 1; goto tail_truth;
      case VM_SNE: fused_truth = EpsilonTest<VM_SNE>(a - b, e); pc = next + 1; goto tail_truth;
      case VM_SGE: fused_truth = EpsilonTest<VM_SGE>(a - b, e); pc = next + 1; goto tail_truth;
      case VM_SGT: fused_truth = EpsilonTest<VM_SGT>(a - b, e); pc = next + 1; goto tail_truth;
      default: goto push_plain;
    }
    pc = next + 1;
    fused_head = kHeadVarReal;
    goto tail_real;
  }
push_plain:
  SetReal(&stack[top], kHeadVarReal, fused_a);
  ++top;
  VM_NEXT;
}

// A truth value to push, or to branch on at once when `bt` or `bf` follows (and
// no message pump is due on it).
tail_truth: {
  if (pc < size) {
    const uint32_t w = words[pc];
    const uint32_t op = w >> 24;
    if ((op == VM_BT || op == VM_BF) && !PumpDueOnNextBranch()) {
      ++g_vm.branches;
      pc = fused_truth == (op == VM_BT) ? pc + VM_BranchDistance(w) : pc + 1;
      VM_NEXT;
    }
  }
  SetInt(&stack[top], kHeadBool, fused_truth);
  ++top;
  VM_NEXT;
}

// A number to push, or to store at once when `pop.v.v` into a local real follows.
tail_real: {
  if (fused_head == kHeadVarReal && pc + 1 < size) {
    const uint32_t w = words[pc];
    const uint32_t ref = words[pc + 1];
    if ((w >> 16) == 0x4155u && (w & 0xFFFFu) == kLocalInWord && (ref & kRefShape) == kPlainInWord) {
      VarNode* node = locals.Find(static_cast<int32_t>(ref & kVMVarIdMask));
      if (node != nullptr && node->value.kind == VALUE_REAL) {
        node->value.real = fused_x;
        pc += 2;
        VM_NEXT;
      }
    }
  }
  SetReal(&stack[top], fused_head, fused_x);
  ++top;
  VM_NEXT;
}
}

#undef VM_NEXT
#undef VM_ROOM
#undef VM_SKIP_OPERAND

#undef VM_SAVE
#undef VM_LOAD
#undef VM_LOAD_CODE
#undef VM_SLOW
#undef VM_NEW_FRAME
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
  Error_ExitFatal();
}

void VM_Init() { g_vm.trace = Flags_Process().trace != 0; }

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
  run.cells = Code_Arguments();
  run.argument_count = &Code_ArgumentCount();
  run.stack = static_cast<GameValue*>(MEM_ALLOC(static_cast<size_t>(kInitialSlots) * sizeof(GameValue), 1));
  const int32_t saved_count = Code_ArgumentCount();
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

// ---- The error report's view ----

namespace {

// The source text a code object's lines are counted in.
const char* SourceOf(const CCode* code) {
  if (!code->text.empty()) return code->text.c_str();
  return code->source;
}

ErrorVMFrame FrameAt(const CCode* code, int32_t pc) {
  ErrorVMFrame frame;
  if (code == nullptr) return frame;
  frame.name = code->name;
  // pc is past the word being run (or the call being made): its own offset is before it.
  const auto record = VM_FindDebugInfo(code->debug, pc > 0 ? (pc - 1) * 4 : 0);
  if (!record) return frame;
  const char* source = SourceOf(code);
  std::string routine;
  const int32_t line = VM_FindSourceLine(&*record, source, &routine);
  if (line < 0) return frame;
  frame.debug_info = true;
  frame.routine = routine.empty() ? code->name : routine;
  frame.line = line;
  frame.line_text = VM_SourceLineText(&*record, source);
  return frame;
}

class VMErrorView final : public ErrorVMView {
 public:
  bool Running() const override { return g_vm.current != nullptr; }
  std::vector<ErrorVMFrame> Frames() const override {
    std::vector<ErrorVMFrame> out;
    const VMRun* run = g_vm.current;
    if (run == nullptr) return out;
    out.push_back(FrameAt(run->code, run->pc));
    // Each record holds its caller's place; a call of the same code saved no code.
    const CCode* callee = run->code;
    for (size_t i = run->frames.size(); i > 0; --i) {
      const VMFrame& frame = run->frames[i - 1];
      const CCode* caller = frame.words != nullptr ? frame.code : callee;
      if (caller == nullptr) break;
      out.push_back(FrameAt(caller, frame.pc));
      callee = caller;
    }
    return out;
  }
  int32_t CallDepth() const override {
    return g_vm.current != nullptr ? static_cast<int32_t>(g_vm.current->frames.size()) : 0;
  }
  bool HasLocals() const override {
    const VMRun* run = g_vm.current;
    return run != nullptr && run->locals != nullptr && run->locals->Count() > 0;
  }
  void DumpLocals(tagIConsole& console) const override {
    if (HasLocals()) g_vm.current->locals->Dump(console);
  }
  bool HasSelfVariables() const override {
    const VMRun* run = g_vm.current;
    return run != nullptr && run->self != nullptr && run->self->vars != nullptr && run->self->vars->Count() > 0;
  }
  void DumpSelfVariables(tagIConsole& console) const override {
    if (HasSelfVariables()) g_vm.current->self->vars->Dump(console);
  }
};

const VMErrorView g_errorView;

}  // namespace

const ErrorVMView& VM_ErrorView() { return g_errorView; }

bool& VM_CallTrace() { return g_vm.trace; }
bool& VM_PlainMode() { return g_vm.plain; }
uint32_t VM_BranchCount() { return g_vm.branches; }
bool VM_Running() { return g_vm.current != nullptr; }

void VM_Reset() {
  g_vm.current = nullptr;
  g_vm.run_depth = 0;
  g_vm.locals_pool.clear();
  g_vm.locals_used = 0;
  g_vm.branches = 0;
  g_vm.argument_of.clear();
  g_vm.trace = false;
  g_vm.plain = false;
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
