// The byte-code generator: one walk of the folded code tree.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Code.h"
#include "Core/Function.h"
#include "Code/CodeLex.h"
#include "Code/CodeTree.h"
#include "Core/Function.h"
#include "Code/VM.h"
#include "Core/VMCode.h"
#include "Code/VMDecode.h"
#include "Platform/MemoryManager.h"
#include "Variable/Variable.h"

namespace {

constexpr int32_t kGenTypeStackSize = 1024;

struct CodeLabel {
  const char* name = "";
  int32_t offset = -1;
  std::vector<int32_t> patches;
  bool resolved = false;
  int32_t uses = 0;
};

int32_t GenSlotSize(uint8_t type) {
  switch (type) {
    case VMT_VAR: return 16;
    case VMT_DOUBLE:
    case VMT_LONG: return 8;
    default: return 4;
  }
}

// Whether a plain variable's target fits the instruction word.
bool TargetInWord(int32_t target) {
  if (target >= kInstanceIdBase) return target - kInstanceIdBase <= 32767;
  return target >= -32768 && target <= 32767;
}

// Whether an indexed variable's element is reached by the element words: one
// or two indices into a variable of self, a global, an unqualified name, or
// (two indices) a local; a local's single index keeps the plain words, which
// the loop's element and statement forms take on.
bool ElementAccess(const CodeNode& node) {
  if (node.kind != NODE_VARIABLE || node.count() < 2 || node.count() > 3) return false;
  const CodeNode& target = node.children[0];
  if (target.kind != NODE_CONSTANT || target.value.IsString()) return false;
  const double t = target.value.Real();
  auto is = [t](int32_t which) { return t == static_cast<double>(which); };
  if (is(TARGET_LOCAL)) return node.count() == 3;
  return is(TARGET_SELF) || is(TARGET_GLOBAL) || is(TARGET_UNQUALIFIED);
}

// The cell of a compound assignment the element words reach: any ElementAccess,
// and a local's single index too (the compound's own words take it).
bool CompoundElement(const CodeNode& node) {
  return ElementAccess(node) || (node.kind == NODE_VARIABLE && node.count() == 2 &&
                                 node.children[0].kind == NODE_CONSTANT && !node.children[0].value.IsString() &&
                                 node.children[0].value.Real() == static_cast<double>(TARGET_LOCAL));
}

// A compound operator's bits in the element store (kVMElementOperators), 0 for none.
uint32_t ElementOperatorBits(uint8_t opcode) {
  for (uint32_t i = 1; i < 8; ++i)
    if (kVMElementOperators[i] == opcode) return i << kVMElementOperatorShift;
  return 0;
}

bool HasCall(const CodeNode& node) {
  if (node.kind == NODE_CALL) return true;
  for (const CodeNode& child : node.children)
    if (HasCall(child)) return true;
  return false;
}

bool IsConstantTarget(const CodeNode& node, int32_t target) {
  return node.kind == NODE_CONSTANT && !node.value.IsString() && node.value.Real() == static_cast<double>(target);
}

bool IsLocal(const CodeNode& node) { return node.kind == NODE_PLAIN_VARIABLE && node.target == TARGET_LOCAL; }

bool IsArgument(const CodeNode& node) {
  return node.kind == NODE_PLAIN_VARIABLE && node.target == TARGET_UNQUALIFIED && vm::ArgumentOf(node.op) >= 0;
}

// A constant the generator pushes as an `.i` (push.e or push.i), in *k.
bool WholeConstant(const CodeNode& node, double* k) {
  if (node.kind != NODE_CONSTANT || node.value.IsString()) return false;
  const double d = node.value.Real();
  const int64_t n = Real_ToInt64(d);
  if (d != static_cast<double>(n) || n == INT64_MIN || n < INT32_MIN || n > INT32_MAX) return false;
  *k = d;
  return true;
}

// The record of a statement or condition the VM runs as one block (VMDecode.h's
// VMBlockStatement), built from its tree as the generator writes its words:
// real variables the block can hold, whole or real constants, the operators
// + - * / mod and comparisons on reals, `&&`, `||`, `!` and `-x` on truths and
// reals, checked indices into arrays and a final store or branch, within the
// block's registers. Each step below stands for the words written for it, and
// refuses what no block runs; the record is whole only when every step took.
class BlockBuilder {
 public:
  vm::VMBlockStatement record;

  bool Assignment(const CodeNode& node) {
    const CodeNode& variable = node.children[0];
    const CodeNode& value = node.children[1];
    if (node.op == TOKEN_ASSIGN) return Value(value) && StoreInto(variable) && record.Fits();
    uint8_t opcode = 0;
    switch (node.op) {
      case TOKEN_ADD_ASSIGN: opcode = VM_ADD; break;
      case TOKEN_SUB_ASSIGN: opcode = VM_SUB; break;
      case TOKEN_MUL_ASSIGN: opcode = VM_MUL; break;
      case TOKEN_DIV_ASSIGN: opcode = VM_DIV; break;
      default: return false;
    }
    if (variable.kind == NODE_PLAIN_VARIABLE)
      return PlainRead(variable) && Value(value) && Binary(opcode) && PlainStore(variable) && record.Fits();
    // An element's compound: its indices (the column an `.i`), the read that
    // keeps them, the value, and the store that applies the operator.
    if (!CompoundElement(variable)) return false;
    const auto target = static_cast<int32_t>(variable.children[0].value.Real());
    const bool two = variable.count() == 3;
    return Scope(target, variable.op) && (!two || Index(variable.children[1])) && Index(variable.children.back()) &&
           Element(target, variable.op, two, false, true, 0) && Value(value) &&
           Element(target, variable.op, two, true, false, opcode) && record.Fits();
  }

  // A condition, then the `bf` after it.
  bool Condition(const CodeNode& node) { return Value(node) && Truth() && Branch(0) && record.Fits(); }

  // A test of a switch on a local: the local and the case's constant compared,
  // then the `bt` to its clause.
  bool CaseTest(const CodeNode& local, const CodeNode& constant) {
    return Value(local) && Value(constant) && Binary(VM_SEQ) && Branch(1) && record.Fits();
  }

 private:
  // A value as the words leave it on the stack.
  struct Entry {
    uint8_t type = VMT_VAR;
    int32_t t = 0;       // its register
    bool known = false;  // a constant, of value k
    double k = 0.0;
    bool index = false;  // an `.i` known to lie in 0..31999
  };

  static bool Real(uint8_t t) { return t == VMT_VAR || t == VMT_INT || t == VMT_DOUBLE; }

  // A plain variable a block can hold in a register: a local, or a user
  // variable of self (or a declared global) or a global of any name.
  static bool Scope(int32_t target, int32_t id) {
    if (target == TARGET_LOCAL || target == TARGET_GLOBAL) return true;
    return (target == TARGET_SELF || target == TARGET_UNQUALIFIED) && id >= kBuiltinVariableLimit;
  }
  // A target as the words hold it.
  static uint32_t InWord(int32_t target) { return static_cast<uint16_t>(target); }

  Entry& Top(int32_t below = 0) { return stack_[depth_ - 1 - below]; }

  bool Push(const Entry& e) {
    if (depth_ == kDepth) return false;
    stack_[depth_++] = e;
    record.max_depth = std::max(record.max_depth, depth_);
    return true;
  }

  // An operator into the next computed register, which it returns.
  int32_t Op(uint8_t code, int32_t a, int32_t b = 0) {
    record.ops.push_back({code, record.temps, a, b, 0});
    return record.temps++;
  }

  int32_t Constant(double k) {
    record.k.push_back(k);
    return -100 - static_cast<int32_t>(record.k.size() - 1);
  }

  // An operator on the two reals on top (not two `.i`s).
  bool Binary(uint8_t opcode) {
    if (depth_ < 2) return false;
    const uint8_t hi = Top(1).type, lo = Top().type;
    if (!Real(lo) || !Real(hi) || (lo == VMT_INT && hi == VMT_INT)) return false;
    uint8_t code = 0;
    switch (opcode) {
      case VM_MUL: code = vm::BOP_MUL; break;
      case VM_DIV: code = vm::BOP_DIV; break;
      case VM_MOD: code = vm::BOP_MOD; break;
      case VM_ADD: code = vm::BOP_ADD; break;
      case VM_SUB: code = vm::BOP_SUB; break;
      default:
        if (opcode < VM_SLT || opcode > VM_SGT) return false;
        code = static_cast<uint8_t>(vm::BOP_LT + (opcode - VM_SLT));
    }
    Entry e;
    e.t = Op(code, Top(1).t, Top().t);
    e.type = opcode >= VM_SLT ? VMT_BOOL : (lo == VMT_VAR || hi == VMT_VAR) ? VMT_VAR : VMT_DOUBLE;
    depth_ -= 2;
    return Push(e);
  }

  // The value on top made a truth: a `.v` by its conversion, a truth as it is.
  bool Truth() {
    Entry& e = Top();
    if (e.type == VMT_VAR) e = Entry{VMT_BOOL, Op(vm::BOP_TRUTH, e.t)};
    return e.type == VMT_BOOL;
  }

  // An index as the generator writes one: a `.v` converted and checked, or a
  // whole constant in range.
  bool Index(const CodeNode& node) {
    if (!Value(node)) return false;
    Entry& e = Top();
    if (e.type == VMT_VAR) e = Entry{VMT_INT, Op(vm::BOP_INDEX, e.t), false, 0.0, true};
    return e.type == VMT_INT && e.index;
  }

  // An element word's column other than a compound's: an `.i` or a `.v`.
  bool Column(const CodeNode& node) { return Value(node) && (Top().type == VMT_INT || Top().type == VMT_VAR); }

  bool PlainRead(const CodeNode& node) {
    Entry e;
    return TargetInWord(node.target) && Scope(node.target, node.op) &&
           record.Variable(InWord(node.target), node.op, &e.t) && Push(e);
  }

  // The store of the one value on top into a plain variable.
  bool PlainStore(const CodeNode& node) {
    int32_t r = 0;
    if (!TargetInWord(node.target) || !Scope(node.target, node.op) || depth_ != 1 || !Real(Top().type) ||
        !record.Variable(InWord(node.target), node.op, &r))
      return false;
    record.ops.push_back({vm::BOP_STORE, 0, r, Top().t, 0});
    return true;
  }

  // An element word of the array `id` of a target, its indices on top (a
  // compound's read keeps them); a store's value under them, or with a
  // compound's operator (opcode) on top of them.
  bool Element(int32_t target, int32_t id, bool two, bool store, bool keep, uint8_t opcode) {
    const int32_t used = two ? 2 : 1;
    const bool above = store && opcode != 0;
    if (!Scope(target, id)) return false;
    if (keep) {
      if (depth_ < used) return false;
      for (int32_t g = 0; g < used; ++g)
        if (Top(g).type != VMT_INT) return false;
      for (int32_t g = 0; g < used; ++g)
        if (!Push(stack_[depth_ - used])) return false;
    }
    if (above && !Binary(opcode)) return false;
    if (store ? depth_ != used + 1 : depth_ < used) return false;
    const Entry value = above ? Top() : stack_[0];
    if (store && !Real(value.type) && value.type != VMT_BOOL) return false;
    const Entry column = Top(above ? 1 : 0);
    const Entry row = two ? Top(above ? 2 : 1) : Entry{};
    if ((column.type != VMT_INT && column.type != VMT_VAR) || (above && column.type != VMT_INT) ||
        (two && (row.type != VMT_INT || !row.index)))
      return false;
    const int32_t array = record.Array(InWord(target), id);
    if (array < 0) return false;
    const int32_t at = !two && !column.index ? Op(vm::BOP_INDEX, column.t) : column.t;
    if (store) {
      record.ops.push_back({two ? vm::BOP_PUT2 : vm::BOP_PUT, value.t, array, at, 0, two ? row.t : 0});
      return true;
    }
    Entry e;
    e.t = record.temps++;
    record.ops.push_back({two ? vm::BOP_GET2 : vm::BOP_GET, e.t, array, at, two ? row.t : 0});
    depth_ -= used;
    return Push(e);
  }

  // A local array's cell of one index, the local target and the index on top.
  bool LocalCell(int32_t id, bool store) {
    const int32_t want = store ? 3 : 2;
    if (depth_ < want || (store && depth_ != 3) || Top().type != VMT_INT || !Top().index ||
        Top(1).type != VMT_INT || !Top(1).known || Top(1).k != static_cast<double>(TARGET_LOCAL))
      return false;
    if (store) {
      if (!Real(stack_[0].type)) return false;
      record.ops.push_back({vm::BOP_PUT, stack_[0].t, record.Array(InWord(TARGET_LOCAL), id), Top().t, 0});
      return true;
    }
    Entry e;
    e.t = record.temps++;
    record.ops.push_back({vm::BOP_GET, e.t, record.Array(InWord(TARGET_LOCAL), id), Top().t, 0});
    depth_ -= 2;
    return Push(e);
  }

  // The branch on the one truth on top (sense 1 for a `bt`): with the
  // comparison that made it, as one.
  bool Branch(int32_t sense) {
    if (depth_ != 1 || Top().type != VMT_BOOL) return false;
    vm::VMBlockStatement::Op& last = record.ops.back();
    if (!record.ops.empty() && last.code >= vm::BOP_LT && last.code <= vm::BOP_GT && last.d == Top().t) {
      last = {static_cast<uint8_t>(last.code - vm::BOP_LT + vm::BOP_JLT), 0, last.a, last.b, 0, sense};
    } else {
      record.ops.push_back({vm::BOP_BRANCH, 0, Top().t, 0, 0, sense});
    }
    return true;
  }

  // The store of the value on top into a variable.
  bool StoreInto(const CodeNode& variable) {
    if (variable.kind == NODE_PLAIN_VARIABLE) return PlainStore(variable);
    if (HasCall(variable) || variable.kind != NODE_VARIABLE) return false;
    if (ElementAccess(variable)) {
      const auto target = static_cast<int32_t>(variable.children[0].value.Real());
      const bool two = variable.count() == 3;
      return (!two || Index(variable.children[1])) && Column(variable.children.back()) &&
             Element(target, variable.op, two, true, false, 0);
    }
    // A local's one index, its target pushed.
    return variable.count() == 2 && IsConstantTarget(variable.children[0], TARGET_LOCAL) &&
           Value(variable.children[0]) && Index(variable.children[1]) && LocalCell(variable.op, true);
  }

  bool Cell(const CodeNode& node) {
    if (ElementAccess(node)) {
      const auto target = static_cast<int32_t>(node.children[0].value.Real());
      const bool two = node.count() == 3;
      return (!two || Index(node.children[1])) && Column(node.children.back()) &&
             Element(target, node.op, two, false, false, 0);
    }
    return node.count() == 2 && IsConstantTarget(node.children[0], TARGET_LOCAL) && Value(node.children[0]) &&
           Index(node.children[1]) && LocalCell(node.op, false);
  }

  // The value a node leaves on the stack, pushed.
  bool Value(const CodeNode& node) {
    switch (node.kind) {
      case NODE_CONSTANT: {
        if (node.value.IsString()) return false;
        const double d = node.value.Real();
        const int64_t n = Real_ToInt64(d);
        Entry e{VMT_DOUBLE, 0, true, d, false};
        if (d == static_cast<double>(n) && n != INT64_MIN) {
          if (n < INT32_MIN || n > INT32_MAX) return false;
          e.type = VMT_INT;
          e.index = n >= 0 && n < kArrayRowStride;
        }
        e.t = Constant(d);
        return Push(e);
      }
      case NODE_PLAIN_VARIABLE: return PlainRead(node);
      case NODE_VARIABLE: return Cell(node);
      case NODE_UNARY:
        if (node.op == TOKEN_PLUS) return Value(node.children[0]);
        if (!Value(node.children[0])) return false;
        // `!` of a truth: 1 less it.
        if (node.op == TOKEN_NOT) {
          if (!Truth()) return false;
          Top() = Entry{VMT_BOOL, Op(vm::BOP_SUB, Constant(1.0), Top().t)};
          return true;
        }
        // `-x` of a real: times -1, which flips its sign alone, as the word does.
        if (node.op != TOKEN_MINUS || (Top().type != VMT_VAR && Top().type != VMT_DOUBLE)) return false;
        Top() = Entry{Top().type, Op(vm::BOP_MUL, Top().t, Constant(-1.0))};
        return true;
      case NODE_BINARY: return BinaryNode(node);
      default: return false;
    }
  }

  bool BinaryNode(const CodeNode& node) {
    if (node.op == TOKEN_AND || node.op == TOKEN_OR) {
      // Two truths (a real made one first), then their product or their sum made a truth.
      if (!Value(node.children[0]) || !Truth() || !Value(node.children[1]) || !Truth()) return false;
      Entry e{VMT_BOOL, Op(node.op == TOKEN_AND ? vm::BOP_MUL : vm::BOP_ADD, Top(1).t, Top().t)};
      if (node.op == TOKEN_OR) e.t = Op(vm::BOP_TRUTH, e.t);
      depth_ -= 2;
      return Push(e);
    }
    uint8_t opcode = 0;
    switch (node.op) {
      case TOKEN_PLUS: opcode = VM_ADD; break;
      case TOKEN_MINUS: opcode = VM_SUB; break;
      case TOKEN_TIMES: opcode = VM_MUL; break;
      case TOKEN_DIVIDE: opcode = VM_DIV; break;
      case TOKEN_MOD: opcode = VM_MOD; break;
      case TOKEN_ASSIGN:
      case TOKEN_EQUAL: opcode = VM_SEQ; break;
      case TOKEN_NOT_EQUAL: opcode = VM_SNE; break;
      case TOKEN_LESS: opcode = VM_SLT; break;
      case TOKEN_LESS_EQUAL: opcode = VM_SLE; break;
      case TOKEN_GREATER_EQUAL: opcode = VM_SGE; break;
      case TOKEN_GREATER: opcode = VM_SGT; break;
      default: return false;
    }
    return Value(node.children[0]) && Value(node.children[1]) && Binary(opcode);
  }

  static constexpr int32_t kDepth = 16;
  Entry stack_[kDepth];
  int32_t depth_ = 0;
};

class CodeGen {
 public:
  explicit CodeGen(CCode* code) : code_(code), out_(16) {}

  void Program(const CodeNode& root) {
    if (root.kind != NODE_BLOCK) return;
    for (const CodeNode& statement : root.children) Statement(statement);
  }

  void Expression(const CodeNode& root) {
    Expr(root);
    To(VMT_VAR);
    Pop();
  }

  // The debug records {code offset, source position} of the statements, one
  // per code offset, for the error report's line; null without code.
  VMBuffer* FinishDebug() const {
    if (lines_.empty()) return nullptr;
    const size_t bytes = lines_.size() * sizeof(uint32_t);
    auto* words = static_cast<uint32_t*>(MEM_ALLOC(bytes, 0));
    if (words == nullptr) return nullptr;
    std::memcpy(words, lines_.data(), bytes);
    return new VMBuffer(words, static_cast<int32_t>(bytes), true);
  }

  // The code buffer, or null when nothing was written.
  VMBuffer* Finish() {
    out_.Finish();
    if (out_.size == 0 || out_.Overflowed()) return nullptr;
    auto* buffer = new VMBuffer(out_.data, out_.size, true);
    FinishBlocks();
    if (!forms_.at.empty() || !forms_.blocks.empty() || !forms_.jumps.empty()) {
      ResolveForms();
      buffer->forms = std::make_shared<const vm::VMForms>(std::move(forms_));
    }
    out_.data = nullptr;  // the new buffer owns the block now
    out_.owned = false;
    return buffer;
  }

 private:
  // ---- Type stack ----
  void Push(uint8_t type) {
    if (types_.size() < static_cast<size_t>(kGenTypeStackSize)) types_.push_back(type);
  }
  uint8_t Pop() {
    if (types_.empty()) return static_cast<uint8_t>(VMT_IMMEDIATE);
    const uint8_t t = types_.back();
    types_.pop_back();
    return t;
  }

  // ---- Emitting ----
  static uint32_t OneType(uint8_t op, uint8_t type) {
    return static_cast<uint32_t>(op) << 24 | static_cast<uint32_t>(type) << 16;
  }
  static uint32_t TwoTypes(uint8_t op, uint8_t left, uint8_t right) {
    return static_cast<uint32_t>(op) << 24 | static_cast<uint32_t>(left) << 20 | static_cast<uint32_t>(right) << 16;
  }
  void Word(uint32_t w) { out_.Emit({w}); }
  int32_t Here() const { return out_.WriteOffset() / 4; }

  // ---- Sites: the forms the VM runs as one step, noted where they are written ----
  // A block statement written from `start` up to here: a store's, or a
  // condition's whose branch to `target` is the next word.
  void AddBlock(vm::VMBlockStatement record, int32_t start, CodeLabel* target) {
    record.pc = start;
    if (target == nullptr) {
      record.after = Here();
      record.ops.back().c = Here();
    } else {
      record.ops.back().d = Here();
      block_targets_.push_back({forms_.blocks.size(), target});
    }
    forms_.blocks.push_back(std::move(record));
  }

  // The block statements' branch targets, now that every label is resolved,
  // the statements in the order of their words, and the `b` words.
  void FinishBlocks() {
    for (const auto& [index, label] : block_targets_) {
      if (label->resolved) forms_.blocks[index].ops.back().c = label->offset / 4;
      else forms_.blocks[index].ops.clear();  // (every label is resolved by the end)
    }
    std::vector<vm::VMBlockStatement>& blocks = forms_.blocks;
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [](const vm::VMBlockStatement& b) { return b.ops.empty(); }),
                 blocks.end());
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const vm::VMBlockStatement& a, const vm::VMBlockStatement& b) { return a.pc < b.pc; });
    for (const auto& [at, label] : jumps_)
      if (label->resolved) forms_.jumps.push_back({at, label->offset / 4});
  }

  static bool FusableOperator(uint8_t op) {
    return op == VM_MUL || op == VM_DIV || op == VM_MOD || op == VM_ADD || op == VM_SUB ||
           (op >= VM_SLT && op <= VM_SGT);
  }

  // An operator word; one on two `.v` values runs as a form of its own.
  void Operator(uint8_t opcode, uint8_t left, uint8_t right) {
    int32_t pair = -1;
    if (left == VMT_VAR && right == VMT_VAR && FusableOperator(opcode)) {
      vm::VMFused f;
      f.op = opcode;
      pair = Fused(vm::FORM_PAIR, f);
    }
    Word(TwoTypes(opcode, left, right));
    if (pair >= 0) Operated(pair);
  }

  // A local or an argument on the left, a whole constant (not a zero divisor)
  // or a local on the right.
  static bool OperandsFused(const CodeNode& left, const CodeNode& right, uint8_t opcode) {
    if (!FusableOperator(opcode) || (!IsLocal(left) && !IsArgument(left))) return false;
    if (IsLocal(right)) return true;
    double k = 0.0;
    return WholeConstant(right, &k) && !((opcode == VM_DIV || opcode == VM_MOD) && k == 0.0);
  }

  // ---- Forms: the sequences the VM runs as one step, recorded as they are written ----
  int32_t Form(uint8_t kind, int32_t index) {
    forms_.at.push_back({Here(), kind, index});
    return static_cast<int32_t>(forms_.at.size() - 1);
  }

  int32_t Fused(uint8_t kind, const vm::VMFused& f) {
    forms_.fused.push_back(f);
    const auto index = static_cast<int32_t>(forms_.fused.size() - 1);
    Form(kind, index);
    return index;
  }

  // The record of `left op right` at the left's read (see OperandsFused), -1 for none.
  int32_t ExprForm(const CodeNode& left, const CodeNode& right, uint8_t opcode) {
    if (!OperandsFused(left, right, opcode)) return -1;
    vm::VMFused f;
    f.a_argument = IsArgument(left);
    f.a = f.a_argument ? vm::ArgumentOf(left.op) : static_cast<int32_t>(static_cast<uint32_t>(left.op) & kVMVarIdMask);
    if (IsLocal(right)) {
      f.b = static_cast<int32_t>(static_cast<uint32_t>(right.op) & kVMVarIdMask);
    } else {
      WholeConstant(right, &f.k);
    }
    f.op = opcode;
    return Fused(vm::FORM_EXPR, f);
  }

  // A form's operator is written: what the words right after it do with the
  // result (a store, a branch, a call, a return) joins it.
  void Operated(int32_t fused) {
    if (fused < 0) return;
    forms_.fused[static_cast<size_t>(fused)].next = Here();
    if (open_at_ != Here()) open_.clear();
    open_at_ = Here();
    open_.push_back(fused);
  }
  // The forms whose result the word about to be written takes.
  const std::vector<int32_t>& Open() {
    if (open_at_ != Here()) open_.clear();
    return open_;
  }

  // A script argument's read: pushed alone, unless what comes after makes it more.
  void ArgumentForm(const CodeNode& node) {
    argument_form_ = Form(vm::FORM_ARGUMENT_ALONE, vm::ArgumentOf(node.op));
    argument_end_ = -1;
  }
  // The argument read just written, when the word about to be written is the next.
  bool ArgumentJustRead() const { return argument_form_ >= 0 && argument_end_ == Here(); }
  void ArgumentTakenAs(uint8_t kind) { forms_.at[static_cast<size_t>(argument_form_)].kind = kind; }

  // Branch targets and a switch's way on, once every label is resolved: the
  // generator's own branch words give them.
  void ResolveForms() {
    auto target = [this](int32_t branch_pc) { return branch_pc + VM_BranchDistance(out_.WordAt(branch_pc * 4)); };
    for (vm::VMFused& f : forms_.fused) {
      if (f.branch == 0) continue;
      f.target = target(f.branch_pc);
      f.on_true = f.branch == VM_BT ? f.target : f.next;
      f.on_false = f.branch == VM_BT ? f.next : f.target;
    }
    for (vm::VMCaseTest& test : forms_.case_tests) test.target = target(test.target);
    for (const auto& [index, label] : switch_after_) {
      vm::VMSwitch& s = forms_.switches[static_cast<size_t>(index)];
      if (!label->resolved) continue;
      s.after_to = label->offset / 4;
      s.after_hops = 1;
    }
  }

  // A local array's element indexed by a local, through the plain words.
  static bool LocalElement(const CodeNode& node) {
    return node.kind == NODE_VARIABLE && node.count() == 2 && IsConstantTarget(node.children[0], TARGET_LOCAL) &&
           IsLocal(node.children[1]);
  }

  // Where two or more tests of whole constants follow in a row (no default
  // between), the switch's tests from each run as one (see VMSwitch). `tests`
  // holds each case's test (by child) as {its first word, its branch's}; `jumps`
  // the `b` words after them and where they go.
  void SwitchForms(const CodeNode& node, const std::vector<std::pair<int32_t, int32_t>>& tests,
                   const std::unordered_map<int32_t, CodeLabel*>& jumps) {
    double k = 0.0;
    for (size_t i = 1; i < node.children.size(); ++i) {
      if (node.children[i].kind != NODE_CONSTANT_CASE || !WholeConstant(node.children[i].children[0], &k)) continue;
      vm::VMSwitch s;
      s.local = static_cast<int32_t>(static_cast<uint32_t>(node.children[0].op) & kVMVarIdMask);
      s.tests_at = static_cast<int32_t>(forms_.case_tests.size());
      for (size_t j = i; j < node.children.size(); ++j) {
        const CodeNode& child = node.children[j];
        if (child.kind == NODE_DEFAULT) break;
        if (child.kind != NODE_CONSTANT_CASE) continue;
        if (!WholeConstant(child.children[0], &k)) break;
        forms_.case_tests.push_back({k, tests[j].second});  // the branch's word until resolved
        s.after = tests[j].second + 1;
        ++s.count;
      }
      if (s.count < 2) {
        forms_.case_tests.resize(static_cast<size_t>(s.tests_at));
        continue;
      }
      s.after_to = s.after;
      forms_.switches.push_back(s);
      const auto index = static_cast<int32_t>(forms_.switches.size() - 1);
      forms_.at.push_back({tests[i].first, vm::FORM_SWITCH, index});
      if (auto jump = jumps.find(s.after); jump != jumps.end()) switch_after_.emplace_back(index, jump->second);
    }
  }

  // Converts the value on top to type t.
  void To(uint8_t t) {
    const uint8_t s = Pop();
    // A local read converted to an index is the conversion's to run (its own handler looks back).
    if (s == VMT_VAR && t == VMT_INT && alone_at_ >= 0 && alone_at_ == Here() - 2)
      out_.ClearBits(alone_at_ * 4, kVMLocalAlone);
    if (s == VMT_VAR && t == VMT_INT && ArgumentJustRead()) ArgumentTakenAs(vm::FORM_ARGUMENT);
    if (s != t) Word(TwoTypes(VM_CONV, t, s));
    Push(t);
  }

  void PushInt(int32_t value) {
    if (value >= -32768 && value <= 32767) {
      Word(OneType(VM_PUSH, VMT_IMMEDIATE) | (static_cast<uint32_t>(value) & 0xFFFFu));
    } else {
      Word(OneType(VM_PUSH, VMT_INT));
      out_.EmitInt(value);
    }
  }

  void Branch(uint8_t op, CodeLabel* label) {
    const int32_t at = out_.WriteOffset();
    if (op == VM_B) jumps_.push_back({at / 4, label});
    if (op == VM_BT || op == VM_BF) {
      for (const int32_t i : Open()) {
        vm::VMFused& f = forms_.fused[static_cast<size_t>(i)];
        if (f.op < VM_SLT || f.op > VM_SGT) continue;
        f.branch = op;
        f.branch_pc = Here();
        f.next = Here() + 1;
      }
      open_.clear();
    }
    if (label->resolved) {
      Word(static_cast<uint32_t>(op) << 24 | (static_cast<uint32_t>((label->offset - at) / 4) & 0x00FFFFFFu));
    } else {
      Word(static_cast<uint32_t>(op) << 24);
      label->patches.push_back(at);
    }
  }

  void Resolve(CodeLabel* label) {
    label->offset = out_.WriteOffset();
    label->resolved = true;
    for (int32_t at : label->patches) out_.PatchDistance(at, (label->offset - at) / 4);
    label->patches.clear();
  }

  CodeLabel* NewLabel(const char* name) {
    labels_.push_back(std::make_unique<CodeLabel>());
    labels_.back()->name = name;
    return labels_.back().get();
  }

  // ---- Expressions ----
  void Constant(const CodeNode& node) {
    if (node.value.IsString()) {
      code_->vm_strings.emplace_back(node.value.Text());
      Word(OneType(VM_PUSH, VMT_STRING));
      out_.EmitInt(static_cast<int32_t>(code_->vm_strings.size() - 1));
      Push(VMT_STRING);
      return;
    }
    const double d = node.value.Real();
    const int64_t n = Real_ToInt64(d);
    if (d != static_cast<double>(n) || n == INT64_MIN) {
      Word(OneType(VM_PUSH, VMT_DOUBLE));
      out_.EmitDouble(d);
      Push(VMT_DOUBLE);
    } else if (n >= INT32_MIN && n <= INT32_MAX) {
      PushInt(static_cast<int32_t>(n));
      Push(VMT_INT);
    } else {
      Word(OneType(VM_PUSH, VMT_LONG));
      out_.EmitLong(n);
      Push(VMT_LONG);
    }
  }

  // use: what the word after the call does with its result (kVMCallResultKnown).
  void Call(const CodeNode& node, VMCallUse use = VM_RESULT_USED) {
    const int32_t argc = node.count();
    // A built-in that only reads its arguments may be lent a local's text: the
    // arguments are pushed last to first, and one whose later arguments hold
    // no call has nothing run between its read and the call that could store
    // into a local.
    const FunctionEntry* entry = node.op >= 0 && node.op < kScriptIdBase ? Function_Entry(node.op) : nullptr;
    const bool lends = entry != nullptr && entry->reach != BuiltinReach::kAnything;
    for (int32_t i = argc - 1; i >= 0; --i) {
      const CodeNode& arg = node.children[static_cast<size_t>(i)];
      if (lends && IsLocal(arg)) {
        bool quiet = true;
        for (int32_t j = 0; j < i && quiet; ++j) quiet = !HasCall(node.children[static_cast<size_t>(j)]);
        ReadVariable(arg, quiet);
      } else {
        Expr(arg);
      }
      To(VMT_VAR);
    }
    // A script call of one value an operator form gives: the form makes the call.
    if (argc == 1 && static_cast<uint32_t>(node.op) - static_cast<uint32_t>(kScriptIdBase) <
                         static_cast<uint32_t>(kExtensionIdBase - kScriptIdBase)) {
      for (const int32_t i : Open()) {
        forms_.fused[static_cast<size_t>(i)].call = true;
        forms_.fused[static_cast<size_t>(i)].call_index = node.op - kScriptIdBase;
      }
    }
    // (A count the call cannot pass, which the word reports when it runs, is written as it stands.)
    const uint32_t known = argc > kCodeArgumentCount         ? 0u
                           : use == VM_RESULT_DROPPED    ? kVMCallResultKnown
                           : use == VM_RESULT_RETURNED ? kVMCallResultKnown | kVMCallResultReturned
                                                       : 0u;
    Word(OneType(VM_CALL, VMT_INT) | (static_cast<uint32_t>(argc) & 0xFFFFu) | known);
    out_.EmitInt(node.op);
    for (int32_t i = 0; i < argc; ++i) Pop();
    Push(VMT_VAR);
  }

  static bool InRangeConstant(const CodeNode& node) {
    if (node.kind != NODE_CONSTANT || node.value.IsString()) return false;
    const double d = node.value.Real();
    return d > -1.0 && d < static_cast<double>(kArrayRowStride);
  }

  // One array index as an `.i`, checked to lie in 0..31999 unless it is a
  // constant that does: a row or column outside it would address another cell
  // of the combined index (or, at -1, the whole value). A read's check only
  // marks the index for the fast paths; the read reports a failed index.
  void Index(const CodeNode& node, bool read) {
    Expr(node);
    To(VMT_INT);
    if (InRangeConstant(node)) return;
    Word(OneType(VM_BREAK, VMT_IMMEDIATE) | (read ? kVMBreakReadIndexCheck : kVMBreakIndexCheck));
  }

  // The variable reference and word bits of a variable node; pushes its target
  // and index when they do not go in the word. Returns the reference. With
  // `element` given, an element access the element words reach pushes only
  // its indices (the column as `.i` when `int_column`) and sets *element.
  uint32_t Address(const CodeNode& node, uint32_t* word_bits, bool* element = nullptr, bool int_column = false,
                   bool read = false) {
    uint32_t ref = static_cast<uint32_t>(node.op) & kVMVarIdMask;
    *word_bits = 0;
    if (element != nullptr) *element = false;
    if (node.kind == NODE_PLAIN_VARIABLE) {
      ref |= kVMVarNoIndex;
      if (TargetInWord(node.target)) {
        ref |= kVMVarTargetInWord;
        int32_t t = node.target;
        if (t >= kInstanceIdBase) {
          ref |= kVMVarInstanceTarget;
          t -= kInstanceIdBase;
        }
        *word_bits = static_cast<uint32_t>(t) & 0xFFFFu;
      } else {
        PushInt(node.target);
        Push(VMT_INT);
        Pop();
      }
      return ref;
    }
    if (element != nullptr && (ElementAccess(node) || (int_column && CompoundElement(node)))) {
      *element = true;
      const auto target = static_cast<int32_t>(node.children[0].value.Real());
      *word_bits = static_cast<uint32_t>(target) & 0xFFu;
      // The row is converted and checked before the column is computed, as
      // each index is in order; the column is the element word's to check.
      if (node.count() == 3) {
        Index(node.children[1], read);
        Pop();
        *word_bits |= kVMElementRow;
      }
      Expr(node.children.back());
      uint8_t t = types_.empty() ? static_cast<uint8_t>(VMT_IMMEDIATE) : types_.back();
      if (t != VMT_INT && (t != VMT_VAR || int_column)) {
        To(VMT_INT);
        t = VMT_INT;
      }
      // A compound's copy of the column is read before the store's word would
      // check it: checked here, as the row is.
      if (int_column && !InRangeConstant(node.children.back()))
        Word(OneType(VM_BREAK, VMT_IMMEDIATE) | kVMBreakIndexCheck);
      Pop();
      if (t == VMT_VAR) *word_bits |= kVMElementColumnVar;
      return ref;
    }
    Expr(node.children[0]);
    To(VMT_INT);
    Pop();
    const int32_t indices = node.count() - 1;
    if (indices <= 0) {
      ref |= kVMVarNoIndex;
      return ref;
    }
    Index(node.children[1], read);
    if (indices >= 2) {
      Word(OneType(VM_PUSH, VMT_INT));
      out_.EmitInt(kArrayRowStride);
      Word(TwoTypes(VM_MUL, VMT_INT, VMT_INT));
      Index(node.children[2], read);
      Pop();
      Word(TwoTypes(VM_ADD, VMT_INT, VMT_INT));
    }
    Pop();
    return ref;
  }

  // A `var` local read or written by its slot: each local of the code gets the
  // next number on its first use. (Past the word's 16 bits the plain words stay.)
  static constexpr int32_t kMaxSlots = 32768;
  bool SlotOf(const CodeNode& node, uint32_t* slot, uint32_t* ref) {
    if (node.kind != NODE_PLAIN_VARIABLE || node.target != TARGET_LOCAL) return false;
    auto found = slots_.find(node.op);
    if (found == slots_.end()) {
      if (static_cast<int32_t>(slots_.size()) >= kMaxSlots) return false;
      found = slots_.emplace(node.op, static_cast<int32_t>(slots_.size())).first;
    }
    *slot = static_cast<uint32_t>(found->second);
    *ref = (static_cast<uint32_t>(node.op) & kVMVarIdMask) | kVMVarNoIndex | kVMVarTargetInWord;
    return true;
  }

  void ReadVariable(const CodeNode& node, bool lent = false) {
    uint32_t slot = 0, local = 0;
    const bool argument = IsArgument(node);
    if (argument) ArgumentForm(node);
    const int32_t element_form = LocalElement(node) ? ElementForm(node, 0xFF) : -1;
    if (SlotOf(node, &slot, &local)) {
      alone_at_ = Here();
      Word(OneType(VM_PUSHLOC, VMT_VAR) | kVMLocalAlone | (lent ? kVMLocalLent : 0u) | slot);
      out_.EmitInt(static_cast<int32_t>(local));
      Push(VMT_VAR);
      return;
    }
    uint32_t bits = 0;
    bool element = false;
    const uint32_t ref = Address(node, &bits, &element, false, true);
    Word(OneType(element ? VM_PUSHEL : VM_PUSH, VMT_VAR) | bits);
    out_.EmitInt(static_cast<int32_t>(ref));
    Push(VMT_VAR);
    if (element_form >= 0) forms_.elements[static_cast<size_t>(element_form)].next = Here();
    if (argument) argument_end_ = Here();
  }

  // A local array's element indexed by a local (see VMElement), read (0xFF)
  // or written from a value of the given type: its record, its end (`next`)
  // set once its words are written.
  int32_t ElementForm(const CodeNode& node, uint8_t write_type) {
    vm::VMElement e;
    e.index = static_cast<int32_t>(static_cast<uint32_t>(node.children[1].op) & kVMVarIdMask);
    e.array = static_cast<int32_t>(static_cast<uint32_t>(node.op) & kVMVarIdMask);
    e.write_type = write_type;
    forms_.elements.push_back(e);
    const auto index = static_cast<int32_t>(forms_.elements.size() - 1);
    Form(vm::FORM_ELEMENT, index);
    return index;
  }

  void Store(const CodeNode& variable, uint8_t value_type) {
    uint32_t slot = 0, local = 0;
    // An operator form's result stored into a local: the form stores it.
    std::vector<int32_t> storing;
    if (value_type == VMT_VAR && IsLocal(variable)) storing = Open();
    for (const int32_t i : storing) {
      forms_.fused[static_cast<size_t>(i)].store = static_cast<int32_t>(static_cast<uint32_t>(variable.op) & kVMVarIdMask);
      forms_.fused[static_cast<size_t>(i)].store_pc = Here();
    }
    const int32_t element_form =
        LocalElement(variable) && (value_type == VMT_VAR || value_type == VMT_INT || value_type == VMT_DOUBLE)
            ? ElementForm(variable, value_type)
            : -1;
    if (SlotOf(variable, &slot, &local)) {
      if (value_type == VMT_VAR && ArgumentJustRead()) ArgumentTakenAs(vm::FORM_ARGUMENT_STORE);
      Word(TwoTypes(VM_POPLOC, value_type, VMT_VAR) | slot);
      out_.EmitInt(static_cast<int32_t>(local));
    } else {
      uint32_t bits = 0;
      bool element = false;
      const uint32_t ref = Address(variable, &bits, &element);
      Word(TwoTypes(element ? VM_POPEL : VM_POP, value_type, VMT_VAR) | bits);
      out_.EmitInt(static_cast<int32_t>(ref));
    }
    for (const int32_t i : storing) forms_.fused[static_cast<size_t>(i)].next = Here();
    if (element_form >= 0) forms_.elements[static_cast<size_t>(element_form)].next = Here();
  }

  void Unary(const CodeNode& node) {
    Expr(node.children[0]);
    uint8_t t = types_.empty() ? static_cast<uint8_t>(VMT_IMMEDIATE) : types_.back();
    switch (node.op) {
      case TOKEN_NOT:
        if (t == VMT_DOUBLE || t == VMT_FLOAT || t == VMT_INT || t == VMT_LONG || t == VMT_VAR) To(VMT_BOOL);
        t = types_.back();
        Word(TwoTypes(VM_NOT, 0, t));
        break;
      case TOKEN_MINUS: Word(TwoTypes(VM_NEG, 0, t)); break;
      case TOKEN_BIT_NOT:
        if (t == VMT_DOUBLE || t == VMT_FLOAT || t == VMT_VAR) To(VMT_INT);
        t = types_.back();
        Word(TwoTypes(VM_NOT, 0, t));
        break;
      default: break;
    }
  }

  // The operand conversion a binary operator's token asks for.
  void OperandConversion(int32_t op) {
    switch (op) {
      case TOKEN_AND:
      case TOKEN_OR:
      case TOKEN_XOR: To(VMT_BOOL); break;
      case TOKEN_PLUS:
      case TOKEN_MINUS:
      case TOKEN_TIMES:
      case TOKEN_DIVIDE:
      case TOKEN_DIV:
      case TOKEN_MOD:
        if (!types_.empty() && types_.back() == VMT_BOOL) To(VMT_INT);
        break;
      case TOKEN_BIT_OR:
      case TOKEN_BIT_AND:
      case TOKEN_BIT_XOR:
      case TOKEN_SHIFT_LEFT:
      case TOKEN_SHIFT_RIGHT: To(VMT_INT); break;
      default: break;
    }
  }

  static uint8_t BinaryOpcode(int32_t op, bool* comparison) {
    *comparison = false;
    switch (op) {
      case TOKEN_ASSIGN:
      case TOKEN_EQUAL: *comparison = true; return VM_SEQ;
      case TOKEN_NOT_EQUAL: *comparison = true; return VM_SNE;
      case TOKEN_LESS: *comparison = true; return VM_SLT;
      case TOKEN_LESS_EQUAL: *comparison = true; return VM_SLE;
      case TOKEN_GREATER_EQUAL: *comparison = true; return VM_SGE;
      case TOKEN_GREATER: *comparison = true; return VM_SGT;
      case TOKEN_AND:
      case TOKEN_BIT_AND: return VM_AND;
      case TOKEN_OR:
      case TOKEN_BIT_OR: return VM_OR;
      case TOKEN_XOR:
      case TOKEN_BIT_XOR: return VM_XOR;
      case TOKEN_PLUS: return VM_ADD;
      case TOKEN_MINUS: return VM_SUB;
      case TOKEN_TIMES: return VM_MUL;
      case TOKEN_DIVIDE: return VM_DIV;
      case TOKEN_DIV: return VM_REM;
      case TOKEN_MOD: return VM_MOD;
      case TOKEN_SHIFT_LEFT: return VM_SHL;
      case TOKEN_SHIFT_RIGHT: return VM_SHR;
      default: return 0;
    }
  }

  static uint8_t Wider(uint8_t left, uint8_t right) {
    return GenSlotSize(left) < GenSlotSize(right) ? right : left;
  }

  static bool IsInteger(uint8_t t) { return t == VMT_INT || t == VMT_LONG || t == VMT_BOOL; }

  void Binary(const CodeNode& node) {
    bool comparison = false;
    const uint8_t opcode = BinaryOpcode(node.op, &comparison);
    const int32_t expr = ExprForm(node.children[0], node.children[1], opcode);
    Expr(node.children[0]);
    // An argument and a variable: the argument's read takes the operator on.
    if (expr < 0 && ArgumentJustRead() && node.children[1].kind == NODE_PLAIN_VARIABLE)
      ArgumentTakenAs(vm::FORM_ARGUMENT);
    OperandConversion(node.op);
    Expr(node.children[1]);
    OperandConversion(node.op);
    // `/` divides as reals even when both sides are integers: (k & 3) / 8 is 0.25.
    if (node.op == TOKEN_DIVIDE && types_.size() >= 2 && IsInteger(types_.back()) &&
        IsInteger(types_[types_.size() - 2]))
      To(VMT_DOUBLE);
    const uint8_t r = Pop();
    const uint8_t l = Pop();
    Operator(opcode, l, r);
    Operated(expr);
    Push(comparison ? static_cast<uint8_t>(VMT_BOOL) : Wider(l, r));
  }

  void Expr(const CodeNode& node) {
    switch (node.kind) {
      case NODE_CONSTANT: Constant(node); break;
      case NODE_CALL: Call(node); break;
      case NODE_VARIABLE:
      case NODE_PLAIN_VARIABLE: ReadVariable(node); break;
      case NODE_UNARY: Unary(node); break;
      case NODE_BINARY: Binary(node); break;
      default:
        // Nothing else is an expression after parsing; keep the stack balanced.
        PushInt(0);
        Push(VMT_INT);
        break;
    }
  }

  // ---- Statements ----
  static uint8_t CompoundOpcode(int32_t op) {
    switch (op) {
      case TOKEN_ADD_ASSIGN: return VM_ADD;
      case TOKEN_SUB_ASSIGN: return VM_SUB;
      case TOKEN_MUL_ASSIGN: return VM_MUL;
      case TOKEN_DIV_ASSIGN: return VM_DIV;
      case TOKEN_OR_ASSIGN: return VM_OR;
      case TOKEN_AND_ASSIGN: return VM_AND;
      case TOKEN_XOR_ASSIGN: return VM_XOR;
      default: return 0;
    }
  }

  // The conversion of a compound assignment's value for its operator.
  void CompoundOperand(uint8_t opcode) {
    const uint8_t t = types_.empty() ? static_cast<uint8_t>(VMT_IMMEDIATE) : types_.back();
    if (opcode == VM_OR || opcode == VM_AND || opcode == VM_XOR) {
      if (t != VMT_INT && t != VMT_LONG) To(VMT_INT);
    } else if (t == VMT_BOOL) {
      To(VMT_INT);
    }
  }

  void Assign(const CodeNode& node) {
    const CodeNode& variable = node.children[0];
    const CodeNode& value = node.children[1];
    if (node.op == TOKEN_ASSIGN) {
      // The target and index are evaluated before the value. Without a call on
      // either side the order shows nowhere, and the value goes first (the
      // layout the fast stores take).
      if (variable.kind == NODE_PLAIN_VARIABLE || (!HasCall(value) && !HasCall(variable))) {
        Expr(value);
        Store(variable, Pop());
        return;
      }
      uint32_t bits = 0;
      bool element = false;
      const uint32_t ref = Address(variable, &bits, &element);
      Expr(value);
      const uint8_t t = Pop();
      const bool stacked =
          element || (ref & (kVMVarNoIndex | kVMVarTargetInWord)) != (kVMVarNoIndex | kVMVarTargetInWord);
      Word(TwoTypes(element ? VM_POPEL : VM_POP, t, stacked ? VMT_INT : VMT_VAR) | bits);
      out_.EmitInt(static_cast<int32_t>(ref));
      return;
    }
    const uint8_t opcode = CompoundOpcode(node.op);
    uint32_t slot = 0, local = 0;
    const int32_t expr = ExprForm(variable, value, opcode);
    if (SlotOf(variable, &slot, &local)) {
      ReadVariable(variable);
      Expr(value);
      CompoundOperand(opcode);
      const uint8_t r = Pop();
      Pop();
      Operator(opcode, VMT_VAR, r);
      Operated(expr);
      Store(variable, VMT_VAR);
      return;
    }
    // The target and index are evaluated once: a copy of them addresses the
    // read, the originals the write of the same cell.
    // (An element's column as `.i`, so that the copy is of integers.)
    uint32_t bits = 0;
    bool element = false;
    const uint32_t ref = Address(variable, &bits, &element, true);
    if (element && ElementOperatorBits(opcode) != 0) {
      // The element's own words: the read keeps the indices, the store applies
      // the operator.
      Word(OneType(VM_PUSHEL, VMT_VAR) | bits | kVMElementKeep);
      out_.EmitInt(static_cast<int32_t>(ref));
      Push(VMT_VAR);
      Expr(value);
      CompoundOperand(opcode);
      const uint8_t r = Pop();
      Pop();
      Word(TwoTypes(VM_POPEL, r, VMT_INT) | bits | ElementOperatorBits(opcode));
      out_.EmitInt(static_cast<int32_t>(ref));
      return;
    }
    const uint8_t push = element ? VM_PUSHEL : VM_PUSH, pop = element ? VM_POPEL : VM_POP;
    const int32_t parts = element ? ((bits & kVMElementRow) ? 2 : 1)
                                  : ((ref & kVMVarNoIndex) ? 0 : 1) + ((ref & kVMVarTargetInWord) ? 0 : 1);
    if (parts > 0) Word(OneType(VM_DUP, VMT_INT) | static_cast<uint32_t>(parts - 1) << 8);
    const bool argument = IsArgument(variable);
    if (argument) ArgumentForm(variable);
    Word(OneType(push, VMT_VAR) | bits);
    out_.EmitInt(static_cast<int32_t>(ref));
    if (argument) argument_end_ = Here();
    Push(VMT_VAR);
    Expr(value);
    CompoundOperand(opcode);
    const uint8_t r = Pop();
    Pop();
    Operator(opcode, VMT_VAR, r);
    Operated(expr);
    if (parts > 0) {
      // The value on top of the target and index it goes to.
      Word(TwoTypes(pop, VMT_VAR, VMT_INT) | bits);
    } else {
      Word(TwoTypes(pop, VMT_VAR, VMT_VAR) | bits);
    }
    out_.EmitInt(static_cast<int32_t>(ref));
  }

  // A condition and the branch to on_false when it does not hold.
  void Condition(const CodeNode& node, CodeLabel* on_false) {
    const int32_t start = Here();
    BlockBuilder block;
    const bool whole = block.Condition(node);
    Expr(node);
    To(VMT_BOOL);
    Pop();
    if (whole) AddBlock(std::move(block.record), start, on_false);
    Branch(VM_BF, on_false);
  }

  // Loop labels: continue target, break target, and the switch values open
  // when the loop began (a continue drops the ones opened since).
  void OpenLoop(CodeLabel* continue_label, CodeLabel* break_label) {
    continues_.push_back({continue_label, switches_.size()});
    breaks_.push_back(break_label);
  }
  void CloseLoop() {
    continues_.pop_back();
    breaks_.pop_back();
  }

  void If(const CodeNode& node) {
    CodeLabel* else_label = NewLabel("Else");
    Condition(node.children[0], else_label);
    Statement(node.children[1]);
    if (node.count() > 2) {
      CodeLabel* end = NewLabel("End");
      Branch(VM_B, end);
      Resolve(else_label);
      Statement(node.children[2]);
      Resolve(end);
    } else {
      Resolve(else_label);
    }
  }

  void While(const CodeNode& node) {
    CodeLabel* repeat = NewLabel("Repeat");
    CodeLabel* end = NewLabel("End");
    Resolve(repeat);
    Condition(node.children[0], end);
    OpenLoop(repeat, end);
    Statement(node.children[1]);
    CloseLoop();
    Branch(VM_B, repeat);
    Resolve(end);
  }

  void Do(const CodeNode& node) {
    CodeLabel* repeat = NewLabel("Repeat");
    CodeLabel* test = NewLabel("Repeat");
    CodeLabel* end = NewLabel("End");
    Resolve(repeat);
    OpenLoop(test, end);
    Statement(node.children[0]);
    CloseLoop();
    Resolve(test);
    Condition(node.children[1], repeat);
    Resolve(end);
  }

  void For(const CodeNode& node) {
    CodeLabel* start = NewLabel("Start");
    CodeLabel* repeat = NewLabel("Repeat");
    CodeLabel* end = NewLabel("End");
    Statement(node.children[0]);
    Resolve(start);
    Condition(node.children[1], end);
    OpenLoop(repeat, end);
    Statement(node.children[3]);
    CloseLoop();
    Resolve(repeat);
    Statement(node.children[2]);
    Branch(VM_B, start);
    Resolve(end);
  }

  void Repeat(const CodeNode& node) {
    CodeLabel* repeat = NewLabel("Repeat");
    CodeLabel* next = NewLabel("Repeat");
    CodeLabel* end = NewLabel("End");
    Expr(node.children[0]);
    To(VMT_INT);
    Word(OneType(VM_DUP, VMT_INT));
    Word(OneType(VM_PUSH, VMT_INT));
    out_.EmitInt(0);
    Word(TwoTypes(VM_SLE, VMT_INT, VMT_INT));
    Branch(VM_BT, end);
    Resolve(repeat);
    OpenLoop(next, end);
    Statement(node.children[1]);
    CloseLoop();
    Resolve(next);
    Word(OneType(VM_PUSH, VMT_INT));
    out_.EmitInt(1);
    Word(TwoTypes(VM_SUB, VMT_INT, VMT_INT));
    Word(OneType(VM_DUP, VMT_INT));
    Word(TwoTypes(VM_CONV, VMT_BOOL, VMT_INT));
    Branch(VM_BT, repeat);
    Resolve(end);
    Word(OneType(VM_POPZ, VMT_INT));
    Pop();
  }

  void With(const CodeNode& node) {
    CodeLabel* popenv = NewLabel("PopEnv");
    CodeLabel* start = NewLabel("Start");
    CodeLabel* end = NewLabel("End");
    Expr(node.children[0]);
    To(VMT_INT);
    Pop();
    Branch(VM_PUSHENV, popenv);
    Resolve(start);
    OpenLoop(popenv, end);
    Statement(node.children[1]);
    CloseLoop();
    Resolve(popenv);
    Branch(VM_POPENV, start);
    if (end->uses > 0) {
      CodeLabel* cleanup = NewLabel("CleanUpEnd");
      Branch(VM_B, cleanup);
      Resolve(end);
      Word(kVMPopEnvUnwind);
      Resolve(cleanup);
    } else {
      Resolve(end);
    }
  }

  // A switch on a local whose cases are all constants reads the local again
  // for each case instead of keeping a copy on the stack: nothing runs between
  // the tests, so each reads the value the first read would, and every test is
  // the plain compare and branch of an `if` on the local.
  static bool SwitchOnLocal(const CodeNode& node) {
    const CodeNode& value = node.children[0];
    if (value.kind != NODE_PLAIN_VARIABLE || value.target != TARGET_LOCAL) return false;
    bool any = false;
    for (size_t i = 1; i < node.children.size(); ++i) {
      if (node.children[i].kind == NODE_CASE) return false;
      any = any || node.children[i].kind == NODE_CONSTANT_CASE;
    }
    return any;  // without a case the value is still read once
  }

  void Switch(const CodeNode& node) {
    const bool on_local = SwitchOnLocal(node);
    uint8_t a = kNoSwitchValue;
    if (!on_local) {
      Expr(node.children[0]);
      a = Pop();
    }
    CodeLabel* end = NewLabel("End");
    breaks_.push_back(end);
    switches_.push_back(a);
    // One label per case or default, in order; null for statements.
    std::vector<CodeLabel*> labels(node.children.size(), nullptr);
    // On a local: each case's test and the `b` words after the tests (see SwitchForms).
    std::vector<std::pair<int32_t, int32_t>> tests(node.children.size(), {-1, -1});
    std::unordered_map<int32_t, CodeLabel*> jumps;
    for (size_t i = 1; i < node.children.size(); ++i) {
      const CodeNode& child = node.children[i];
      if (on_local && child.kind == NODE_CONSTANT_CASE) {
        // A local and a constant compared and branched on.
        BlockBuilder block;
        const bool whole = block.CaseTest(node.children[0], child.children[0]);
        tests[i].first = Here();
        const int32_t expr = ExprForm(node.children[0], child.children[0], VM_SEQ);
        Expr(node.children[0]);
        Expr(child.children[0]);
        const uint8_t c = Pop();
        const uint8_t v = Pop();
        Operator(VM_SEQ, v, c);
        Operated(expr);
        labels[i] = NewLabel("Switch Clause");
        tests[i].second = Here();
        if (whole) AddBlock(std::move(block.record), tests[i].first, labels[i]);
        Branch(VM_BT, labels[i]);
      } else if (child.kind == NODE_CASE || child.kind == NODE_CONSTANT_CASE) {
        Word(OneType(VM_DUP, a));
        Expr(child.children[0]);
        const uint8_t c = Pop();
        Operator(VM_SEQ, a, c);
        labels[i] = NewLabel("Switch Clause");
        Branch(VM_BT, labels[i]);
      } else if (child.kind == NODE_DEFAULT) {
        labels[i] = NewLabel("Switch Default");
        jumps.emplace(Here(), labels[i]);
        Branch(VM_B, labels[i]);
      }
    }
    jumps.emplace(Here(), end);
    Branch(VM_B, end);
    if (on_local) SwitchForms(node, tests, jumps);
    size_t pending = 1;  // the first label not yet resolved
    for (size_t i = 1; i < node.children.size(); ++i) {
      if (labels[i] != nullptr) continue;
      for (; pending < i; ++pending)
        if (labels[pending] != nullptr) Resolve(labels[pending]);
      pending = i + 1;
      Statement(node.children[i]);
    }
    for (; pending < node.children.size(); ++pending)
      if (labels[pending] != nullptr) Resolve(labels[pending]);
    Resolve(end);
    if (a != kNoSwitchValue) Word(OneType(VM_POPZ, a));
    switches_.pop_back();
    breaks_.pop_back();
  }

  void Break() {
    // Outside any loop or switch, break ends the program as exit does.
    if (breaks_.empty()) {
      Word(0x9E020000u);
      return;
    }
    ++breaks_.back()->uses;
    Branch(VM_B, breaks_.back());
  }

  void Continue() {
    // Outside any loop, continue ends the program as exit does.
    if (continues_.empty()) {
      Word(0x9E020000u);
      return;
    }
    // The switch values opened inside the loop stay on the stack otherwise.
    for (size_t i = switches_.size(); i > continues_.back().switches; --i)
      if (switches_[i - 1] != kNoSwitchValue) Word(OneType(VM_POPZ, switches_[i - 1]));
    Branch(VM_B, continues_.back().label);
  }

  void Line(int32_t position) {
    const auto offset = static_cast<uint32_t>(out_.WriteOffset());
    const auto pos = static_cast<uint32_t>(position < 0 ? 0 : position);
    if (!lines_.empty() && lines_[lines_.size() - 2] == offset) {
      lines_.back() = pos;
      return;
    }
    lines_.push_back(offset);
    lines_.push_back(pos);
  }

  void Statement(const CodeNode& node) {
    if (node.kind != NODE_BLOCK) Line(node.position);
    switch (node.kind) {
      case NODE_CALL:
        Call(node, VM_RESULT_DROPPED);
        Pop();
        Word(OneType(VM_POPZ, VMT_VAR));
        break;
      case NODE_ASSIGN: {
        const int32_t start = Here();
        BlockBuilder block;
        const bool whole = block.Assignment(node);
        Assign(node);
        if (whole) AddBlock(std::move(block.record), start, nullptr);
        break;
      }
      case NODE_IF: If(node); break;
      case NODE_WHILE: While(node); break;
      case NODE_DO: Do(node); break;
      case NODE_FOR: For(node); break;
      case NODE_REPEAT: Repeat(node); break;
      case NODE_WITH: With(node); break;
      case NODE_SWITCH: Switch(node); break;
      case NODE_EXIT: Word(0x9E020000u); break;
      case NODE_RETURN:
        if (node.children[0].kind == NODE_CALL)
          Call(node.children[0], VM_RESULT_RETURNED);
        else
          Expr(node.children[0]);
        To(VMT_VAR);
        Pop();
        for (const int32_t i : Open()) forms_.fused[static_cast<size_t>(i)].ret = true;
        if (ArgumentJustRead()) ArgumentTakenAs(vm::FORM_ARGUMENT_RET);
        Word(OneType(VM_RET, VMT_VAR));
        break;
      case NODE_BREAK: Break(); break;
      case NODE_CONTINUE: Continue(); break;
      case NODE_GLOBALVAR:
        for (const CodeNode& entry : node.children) Variable_Global_Declare(entry.op);
        break;
      case NODE_BLOCK:
        for (const CodeNode& statement : node.children) Statement(statement);
        break;
      default: break;
    }
  }

  struct ContinueTarget {
    CodeLabel* label;
    size_t switches;
  };

  CCode* code_;
  VMWriteBuffer out_;
  std::vector<uint8_t> types_;
  std::vector<std::unique_ptr<CodeLabel>> labels_;
  std::vector<ContinueTarget> continues_;
  std::vector<CodeLabel*> breaks_;
  std::vector<uint8_t> switches_;  // the type each open switch keeps on the stack
  static constexpr uint8_t kNoSwitchValue = 0xFF;  // a switch on a local keeps none
  std::vector<uint32_t> lines_;  // pairs {code offset, source position}
  std::unordered_map<int32_t, int32_t> slots_;  // local id -> slot
  vm::VMForms forms_;
  std::vector<std::pair<size_t, CodeLabel*>> block_targets_;  // a block condition's branch target
  std::vector<std::pair<int32_t, CodeLabel*>> jumps_;          // each `b` word, by its place
  // The operator forms whose result the word at open_at_ takes (see Operated).
  std::vector<int32_t> open_;
  int32_t open_at_ = -1;
  // The last argument read's form and the word after it.
  int32_t argument_form_ = -1, argument_end_ = -1;
  std::vector<std::pair<int32_t, CodeLabel*>> switch_after_;  // a switch's record, the `b` after its tests
  int32_t alone_at_ = -1;  // the last local read written alone (kVMLocalAlone)
};

}  // namespace

void CodeGen_Generate(CCode* code) {
  delete code->code;
  code->code = nullptr;
  delete code->debug;
  code->debug = nullptr;
  code->vm_strings.clear();
  if (code->root == nullptr || code->kind == CODE_CONSTANT) return;
  CodeGen gen(code);
  if (code->kind == CODE_PROGRAM) {
    gen.Program(*code->root);
  } else {
    gen.Expression(*code->root);
  }
  code->code = gen.Finish();
  if (code->code != nullptr) code->debug = gen.FinishDebug();
}
