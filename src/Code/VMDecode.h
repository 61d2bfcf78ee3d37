// The byte code's pre-decoded form: where the loop goes for each word, and the
// sequences and statements it runs as one step (see VMDecode.cpp). Private to
// the VM.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Code/VM.h"
#include "Core/VMCode.h"

struct GameArray;
struct GameArrayRow;
struct GameValue;
struct VarNode;

namespace vm {

// Each word's pre-decoded form: where the loop goes to run it. The first word
// of a form the generator recorded (see VMFormKind) goes to a handler of its
// own with the form's record; when what it finds at run time is not the plain
// case (an argument that is not a real, a message pump due), it runs the first
// word as usual, so the visible effect is that of the words one by one.
struct VMBlock;
struct VMFused;
struct VMSwitch;
struct VMOperand;
struct VMThreadWord {
  const void* label = nullptr;
  union {
    // A script argument's number, a called script's or built-in's.
    int32_t aux = 0;
    const VMBlock* block;
    const VMFused* record;  // the sequence's record (see VMFormKind)
    const VMSwitch* cases;  // a switch's tests, for fused_switch
  };
  // The generator's operand record of the word (a read's or an operator's), or null.
  const VMOperand* operand = nullptr;
  VMThreadWord() = default;
  VMThreadWord(const void* to, int32_t n) : label(to), aux(n) {}
};

// A script argument's form or the pair's (see VMFormKind): the argument a
// with the constant k, and what the words after do with the result.
struct VMFused {
  int32_t a = -1;      // the argument's number, -1 for the two slots on top
  int32_t store_slot = 0;
  double k = 0.0;
  uint8_t op = 0;
  int32_t store = -1;  // the local the result goes into (its id, then store_slot)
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

// A switch on a local whose cases are whole constants, as the compiler writes
// it: each case reads the local again, compares it with its constant and
// branches to its clause. Run as one step while the local is a real: read
// once, the first equal case found, and each test's branch counted as the
// words would count it.
struct VMCaseTest {
  double k = 0.0;
  int32_t target = 0;  // the clause
};
struct VMSwitch {
  int32_t local = 0;  // the local's id
  int32_t slot = 0;   // and its slot
  int32_t count = 0;  // its tests, two or more
  int32_t after = 0;  // the word after the last test (no case was equal)
  int32_t after_to = 0, after_hops = 0;  // past the `b` words from after (see VMBlockOp)
  int32_t tests_at = 0;  // where its tests lie in VMDecoded::case_tests
  const VMCaseTest* tests = nullptr;
};

// The forms the generator records beside its words (VMBuffer::forms), each at
// its first word with its operands and its tail (a store, a branch, a call, a
// return) as the generator wrote them; the decoder only gives each its
// handler and its locals their slots. The plain words stay in the stream for
// the plain mode, the debugger and a form that gives way.
// Each kind has a handler of its own (VMLabels::form): the generator gives a
// VMFused its kind once its tail is known. The first three name no record
// (an argument's number).
enum VMFormKind : uint8_t {
  FORM_ARGUMENT,        // a script argument's read a conversion or an operator takes on
  FORM_ARGUMENT_ALONE,  // one pushed and nothing else
  FORM_ARGUMENT_RET,    // one returned
  FORM_ARGUMENT_STORE,  // one stored into a `.v` local (a VMFused: a, store)
  FORM_ARGUMENT_K,      // `argumentN + k` (add or mul), pushed, returned or a call's one argument
  FORM_ARGUMENT_BRANCH,  // `argumentN` compared with k, branched on
  FORM_ARGUMENT_LT_BRANCH,  // the same for `<`, a script's usual base case
  FORM_PAIR,            // add, sub or mul on two `.v` values on top (a VMFused, a -1)
  FORM_SWITCH,          // a VMSwitch
  FORM_COUNT
};
// What the generator wrote after a `.v` read whose handler has its real in
// hand (VMLoop::fused_a: a variable's, a cell's, a built-in's result), or
// after an operator word: the right operand and the operator on the two,
// and what takes the result (VMLoop::PushedReal, TailTruth, TailReal). The
// loop reads these from the record at the read's last word (and at the
// operator's, for the tail alone), never from the words after it.
enum VMOperandKind : uint8_t {
  OPERAND_NONE,
  OPERAND_CONSTANT,  // k, pushed as an `.i` or a `.d`
  OPERAND_SLOT,      // a local by its slot word (word, ref)
  OPERAND_VAR,       // a plain variable of self, a global or an unqualified name (word, ref)
  OPERAND_INDEX,     // no operator: the read converted to an index, checked after when `checked`
  OPERAND_TEXT,      // a string local's text and the text ref, stored back into the local (`s += "x"`)
  // At a local array's target push: its cell by a local index (the index's
  // slot word, ref) read by the `push.v` or written by the `pop` (store,
  // store_ref) that ends its words at next.
  OPERAND_CELL,
};
enum VMTailKind : uint8_t {
  TAIL_PUSH,    // the result pushed
  TAIL_SLOT,    // stored into a local by its slot word (store, store_ref)
  TAIL_VAR,     // into a plain variable of self or a global
  TAIL_BRANCH,  // a truth branched on: `branch` to target, else on at `after`
};
struct VMOperand {
  uint8_t right = OPERAND_NONE;
  uint8_t op = 0;
  bool checked = false;
  double k = 0.0;
  uint32_t word = 0, ref = 0;
  int32_t next = 0;  // past the operator (an index's conversion)
  uint8_t tail = TAIL_PUSH;
  uint8_t branch = 0;
  uint32_t store = 0, store_ref = 0;
  int32_t target = 0;
  int32_t after = 0;  // past the store or branch
};

struct VMFormAt {
  int32_t pc = 0;
  uint8_t kind = 0;
  int32_t index = 0;  // an argument's number, else its record's
};
// A statement over real variables, constants and array cells, ending in a
// store into a variable or a cell or in a branch on a truth, run as
// one step in registers: t[] holds the block's locals first, then its constants,
// then what its operators compute. Nothing is changed until the final store or
// branch, so when a local is not a real, a divisor is near zero, an index is out
// of range or a cell is not in place, the words run one by one from the first.
enum VMBlockCode : uint8_t {
  BOP_ADD, BOP_SUB, BOP_MUL, BOP_DIV, BOP_MOD,
  BOP_LT, BOP_LE, BOP_EQ, BOP_NE, BOP_GE, BOP_GT,
  BOP_INDEX,  // d = the 32-bit integer of a, which must be a valid index (the index check after it)
  BOP_TRUTH,  // d = a > 0.5
  BOP_GET,    // d = element t[b] (checked here, as GET2 checks) of the array in node slot a
  // The block's start: t[d] = the local a (slot c), which must be a real, its
  // node found to node slot d; node slot d = the array a (of the local, slot
  // c, or of the instance or global variable, b its target in the word); then
  // MARK, which notes the nodes known. When they are (see VMBlock::locals_key) the
  // block starts past them instead, each real local read from its node.
  // LOAD_VAR: LOAD of the instance or global variable a (b: its target in the
  // word); such a block's nodes stay known only within one generation of the
  // loop's variable cache.
  BOP_LOAD, BOP_LOAD_ARRAY, BOP_MARK, BOP_LOAD_VAR,
  // The block's end, going on at c: local slot a = t[b]; element t[b] (checked
  // as GET checks) of the array in node slot a = t[d]; the branch word at d to c (or on to d + 1) when
  // t[a] is e (1 or 0), or when the comparison of t[a] and t[b] is.
  BOP_STORE, BOP_PUT, BOP_BRANCH,
  BOP_JLT, BOP_JLE, BOP_JEQ, BOP_JNE, BOP_JGE, BOP_JGT,
  // Stores that do not end it; the branch word at c to the next statement at
  // d (counted as a branch).
  BOP_STORE_ON, BOP_PUT_ON, BOP_CHAIN,
  // Two operators as one. local slot d = t[a] op t[b], where a STORE_ON takes
  // the result; a CHAIN (its branch word at f) straight into the next
  // statement's test.
  BOP_ADD_SET, BOP_SUB_SET, BOP_MUL_SET,
  BOP_CJLT, BOP_CJLE, BOP_CJEQ, BOP_CJNE, BOP_CJGE, BOP_CJGT,
  // A loop's step (an ADD_SET or SUB_SET, in g, h, k) and its chain into the test.
  BOP_SJLT, BOP_SJLE, BOP_SJEQ, BOP_SJNE, BOP_SJGE, BOP_SJGT,
  // local slot g = t[h] + element t[b] of the local array in node slot a (a
  // GET, ADD and STORE_ON).
  BOP_ADD_GET_SET,
  // A PUT_ON or ADD_GET_SET that is a loop's whole body, indexed by the
  // loop's local, with the SJLT after it: the loop runs in one handler, its
  // local and sum in machine registers.
  BOP_PUT_LOOP, BOP_SUM_LOOP,
  BOP_MOD_K,  // a MOD by the whole constant c (2 to 2^31 - 1 either way)
  // local slot d = (t[a] op1 t[b]) op2 t[c], op1 and op2 each of +, - and *
  // (in that order, op1 the major): two operators and the STORE_ON of the second.
  BOP_BIN2_SET,
  // A cell of two indices: d = element [t[c], t[b]] of the array in node slot
  // a, the row t[c] and the column t[b] checked here; stored from t[d] at row
  // t[e] (ending the block, going on at c, or not ending it).
  BOP_GET2 = BOP_BIN2_SET + 9, BOP_PUT2, BOP_PUT2_ON,
  // A compound assignment to a cell of one index, the generator's one op for
  // it: element t[b] (checked here) of the array in node slot a, op= t[d], op
  // by its offset (+, -, *, /); ending the block (going on at c) or not.
  BOP_UPDATE, BOP_UPDATE_ON = BOP_UPDATE + 4,
  // An `if`'s branch (BRANCH or JLT..JGT) with its body after it in the block:
  // on the way past the body it goes on at op g of the block when the
  // statement at c is there (else leaves at c); otherwise on with the body.
  BOP_IF_BRANCH = BOP_UPDATE_ON + 4, BOP_IF_JLT, BOP_IF_JLE, BOP_IF_JEQ, BOP_IF_JNE, BOP_IF_JGE, BOP_IF_JGT,
  // d = script argument a, which must be a real (read on every run of the
  // block: no node holds it); the block's end returning t[a], the `ret.v`
  // at c (a conversion before it has nothing to do on a real).
  BOP_ARGUMENT, BOP_RETURN,
  // d = (t[a] op1 t[b]) op2 t[c], as BIN2_SET without the store: the first
  // operator's result read by the second alone.
  BOP_BIN2,
  // The block's end at a switch on the local t[a] (the switch's first word
  // at d): on at the clause it finds (see VMSwitch).
  BOP_SWITCH = BOP_BIN2 + 9,
  BOP_QUOTIENT,  // d = t[a] div t[b], t[a] not an `.i` the words hold (see RealQuotient)
  BOP_GET_K, BOP_PUT_K, BOP_PUT_K_ON,  // GET, PUT and PUT_ON at a constant column in range: no check
  // d = the `.v` real in slot a of the b slots the words left before the block
  // (a call's result and what lies under it), which the first takes off the
  // stack: the ops of its statement put them back when they give way.
  BOP_STACK,
  BOP_GET_SET, BOP_GET_K_SET,  // GET and GET_K whose cell a STORE_ON takes: into the local d too
  BOP_GET_ADD, BOP_GET_SUB,    // GET at t[b] + (or -) t[c]: an ADD or SUB whose result only the GET reads
  BOP_COUNT,
  BOP_SEQUENCE  // the next statement right after, at d: the decoder's alone (an op's f holds its statement's first)
};

struct VMBlockOp {
  const void* label = nullptr;
  int32_t d = 0, a = 0, b = 0, c = 0, e = 0, f = 0;
  int32_t g = 0, h = 0, k = 0;  // a loop's step: local slot g = t[h] + (or -) t[k]; MOD_K: c's ModInverse
  // Where the block goes on at c (a branch taken, or past its last store) and
  // at d + 1 (a branch not taken) once past the `b` words that start there,
  // and how many it passes: taken as one step when none of them pumps.
  int32_t c_to = 0, d_to = 0;
  int32_t c_hops = 0, d_hops = 0;
  int32_t back = 0;  // slots its giving way puts back on the stack (see BOP_STACK)
};

constexpr int32_t kBlockLocals = 8;
// A branch's e: its sense, and whether either way leads back to the block's start.
constexpr int32_t kBackWhenTaken = 2;
constexpr int32_t kBackOtherwise = 4;
constexpr int32_t kStepSubtracts = 8;  // a step's e: t[h] - t[k]
static_assert((kVMBranchesPerPump & (kVMBranchesPerPump - 1)) == 0, "two branches are counted with a mask");
constexpr int32_t kBlockArrays = 8;

// What a block found of a local array's first row, kept while it runs: only its
// own stores change the array meanwhile, and any of them that does more than
// write a real cell in place or append one clears all views.
struct VMBlockView {
  GameArray* array = nullptr;
  GameArrayRow* row = nullptr;
  const GameValue* holder = nullptr;  // the local's value
  int32_t room = 0;       // cells the row's block holds, when it may append (-1: not yet measured)
  bool writable = false;  // nobody else's, or the local owns it
};

struct VMBlock {
  const VMBlockOp* ops = nullptr;
  // Past the loads: where it goes on once its locals' registers are read (the
  // loop reads them itself when its nodes are known), and where a branch back
  // to the block's own first word goes on, its registers being the locals'
  // values still.
  const VMBlockOp* body = nullptr;
  int32_t pc = 0;  // its first word
  // The nodes of its locals (reals, then arrays) and the key of the running
  // frame's slots they were found under (LocalsKey): the same slots of any
  // frame of its code that starts there (see MoveBlockNodes for one elsewhere).
  mutable uint64_t locals_key = 0;
  mutable uint64_t generation = 0;  // the variable cache's, with locals_key
  mutable VarNode* nodes[kBlockLocals + kBlockArrays] = {};
  // The views of its arrays, bit s of viewed for the one in node slot s.
  mutable uint32_t viewed = 0;
  mutable VMBlockView views[kBlockArrays];
  // The block's own registers, its constants in place. (A block runs to its end
  // or its fall-back without running any other code, so one set is enough.)
  double* t = nullptr;
  int32_t depth = 0;             // slots the words would push at most
  // Where the parts lie in the decoded vectors, until the pointers are set.
  int32_t ops_at = 0, body_at = 0, t_at = 0;
  int32_t local_count = 0;  // its real locals: node slots of its arrays follow
  // Its nodes are all the frame's locals (no instance or global variable), so
  // a frame of its code elsewhere holds them at the same distances.
  bool frame_only = false;
  int32_t node_count = 0;
};

// A block's registers at most (its locals, constants and results): enough for
// a test of five or six comparisons joined by `||` (each two registers), which
// past the limit would run word by word.
constexpr int32_t kBlockTemps = 128;

// A statement (or a condition and its branch) the generator compiled as a
// block, as it knows it from the tree: the variables, arrays and constants its
// words meet, in their order, and its operators over registers (a variable
// -1 - j, a constant -100 - i, a computed value from 0). Its last operator is
// a store whose c is the word after it, or a branch whose d is the branch word
// and c its target. The decoder lowers it into a VMBlock, chaining a store's
// statement into the statement after it (see VMForms::jumps).
struct VMBlockStatement {
  struct Op {
    uint8_t code = 0;
    int32_t d = 0, a = 0, b = 0, c = 0, e = 0;
  };
  int32_t pc = 0;      // its first word
  int32_t after = -1;  // the word after its store, -1 for a branch's statement
  bool body_follows = false;  // an `if`'s condition: its body starts after the branch word
  std::vector<int32_t> ids;
  std::vector<uint32_t> scopes;  // each id's target as a word holds it: a local, or self's or a global
  std::vector<int32_t> arrays;
  std::vector<uint32_t> array_scopes;
  std::vector<double> k;
  std::vector<Op> ops;
  int32_t temps = 0;  // computed registers
  int32_t max_depth = 0;  // slots its words push at most
  int32_t stack_in = 0;   // slots it reads that the words before it left (see BOP_STACK)

  bool Fits() const {
    return ids.size() <= static_cast<size_t>(kBlockLocals) && arrays.size() <= static_cast<size_t>(kBlockArrays) &&
           ids.size() + k.size() + static_cast<size_t>(temps) <= static_cast<size_t>(kBlockTemps);
  }
  // A variable's register, named for it on its first use. False when an
  // instance or global variable is named by two targets (`x` and `self.x`, or
  // `global.x` and a declared global `x`): both could be one node.
  bool Variable(uint32_t scope, int32_t id, int32_t* r);
  // An array's number among the statement's arrays; -1 when an instance or
  // global array is named by two targets (as for Variable).
  int32_t Array(uint32_t scope, int32_t id);
};

// An unconditional branch the generator wrote (breaks, the jump over an else,
// a loop's jump back), which a block's ways on pass through.
struct VMBlockJump {
  int32_t at = 0, to = 0;
};

// The generator's records of a buffer's forms (VMBuffer::forms): those of
// VMFormKind at their words, and its block statements.
struct VMForms {
  std::vector<VMFormAt> at;
  std::vector<VMFused> fused;
  std::vector<VMSwitch> switches;
  std::vector<VMCaseTest> case_tests;
  std::vector<VMBlockStatement> blocks;  // by their first word
  std::vector<VMBlockJump> jumps;        // every `b` word, by its place
  std::vector<VMOperand> operands;
  std::vector<std::pair<int32_t, int32_t>> operand_at;  // {word, record}: a read's last word or an operator's
};

// Past the last word come kEndWords entries that end the code, so that the
// dispatch needs no bounds test of its own (checked code never steps further).
constexpr int32_t kEndWords = 4;

struct VMDecoded {
  std::vector<uint32_t> text;  // the words, then kEndWords zero words
  std::vector<VMThreadWord> words;
  std::vector<VMFused> fused;
  std::vector<VMSwitch> switches;
  std::vector<VMCaseTest> case_tests;
  std::vector<VMBlock> blocks;
  std::vector<VMBlockOp> block_ops;
  std::vector<double> block_t;
  // The generator's operand records (VMOperand), each word's in its
  // VMThreadWord (none in the plain and debugger's forms and for words from a file).
  std::vector<VMOperand> operands;
  // The local each frame slot holds (-1: none), the same in every mode.
  std::vector<int32_t> local_ids;
  bool plain = false;  // made for the plain mode: every word its own handler
  bool debug = false;  // made for the debugger: every word through its check (VMDebug.h)
};

// The plain handlers, one for each kind of word: the op byte's handler.
enum VMPlainHandler : uint8_t {
  PH_NONE, PH_OPERATOR, PH_CONV, PH_PUSH, PH_POP, PH_PUSHLOC, PH_POPLOC, PH_PUSHEL, PH_POPEL, PH_POPZ, PH_DUP,
  PH_BRANCH, PH_PUSHENV, PH_POPENV, PH_CALL, PH_RET, PH_EXIT, PH_BREAK,
  PH_COUNT
};
constexpr struct PlainHandlerTable {
  uint8_t of[256] = {};
  constexpr PlainHandlerTable() {
    for (int32_t op = VM_MUL; op <= VM_SGT; ++op) of[op] = PH_OPERATOR;
    of[VM_CONV] = PH_CONV, of[VM_PUSH] = PH_PUSH, of[VM_POP] = PH_POP;
    of[VM_PUSHLOC] = PH_PUSHLOC, of[VM_POPLOC] = PH_POPLOC, of[VM_PUSHEL] = PH_PUSHEL, of[VM_POPEL] = PH_POPEL;
    of[VM_POPZ] = PH_POPZ, of[VM_DUP] = PH_DUP, of[VM_B] = PH_BRANCH, of[VM_BT] = PH_BRANCH, of[VM_BF] = PH_BRANCH;
    of[VM_PUSHENV] = PH_PUSHENV, of[VM_POPENV] = PH_POPENV, of[VM_CALL] = PH_CALL, of[VM_RET] = PH_RET;
    of[VM_EXIT] = PH_EXIT, of[VM_BREAK] = PH_BREAK;
  }
} kPlainHandlerOf;

// A call word's handler by its count of arguments: one of its own for each
// of the usual counts, then one for any.
constexpr int32_t kCallKinds = 5;
constexpr int32_t CallKind(uint32_t word) {
  const uint32_t n = word & 0x3FFFu;  // (VM_CallCount)
  return n < kCallKinds - 1 ? static_cast<int32_t>(n) : kCallKinds - 1;
}

// Where the loop goes for each of its handlers: a constant table inside the
// loop's function (label addresses are fixed when the program is linked),
// which the decoder writes into the decoded words.
struct VMLabels {
  const void* plain[PH_COUNT];
  const void* local_slot;
  const void* local_lent;
  const void* local_cell;  // a target's push with its cell record (OPERAND_CELL)
  const void* form[FORM_COUNT];  // by VMFormKind
  const void* call_script[kCallKinds];  // by CallKind
  const void* block[kBlockLocals + 1];  // by its count of locals
  const void* block_vars;  // a block holding instance or global variables
  const void* call_builtin[VM_RESULT_USES][kCallKinds];  // by the result's use, then CallKind
  const void* end;
  const void* debug;
  const void* block_ops[BOP_COUNT];
  // The plain handler of a word.
  const void* Of(uint32_t word) const { return plain[kPlainHandlerOf.of[word >> 24]]; }
};

// The loop's table (it runs nothing).
const VMLabels& Labels();

// The buffer's pre-decoded form, made on its first run (and again after a
// change of mode); null for no buffer. Its fast forms are those the generator
// recorded (VMBuffer::forms), its block statements among them; other
// words run plain.
const VMDecoded* Decoded(VMBuffer* buffer);

// The frame slots of the locals the n words name (see VMDecoded::local_ids).
void LayLocals(const uint32_t* w, int32_t n, std::vector<int32_t>* ids);

// argument0 .. argument15 by built-in variable id: their number, else -1.
int32_t ArgumentOf(int32_t id);

}  // namespace vm
