// The generator's statement blocks: the record a block statement runs from,
// built from the tree beside the words. Included by VMGen.cpp alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Code/CodeLex.h"
#include "Code/CodeTree.h"
#include "Code/VMDecode.h"
#include "Core/Code.h"
#include "Core/VMCode.h"
#include "Variable/Variable.h"

namespace {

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

// Whether `is` holds for node or for any node under it.
template <typename Is>
bool AnyNode(const CodeNode& node, Is is) {
  if (is(node)) return true;
  for (const CodeNode& child : node.children)
    if (AnyNode(child, is)) return true;
  return false;
}

bool HasCall(const CodeNode& node) {
  return AnyNode(node, [](const CodeNode& n) { return n.kind == NODE_CALL; });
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

// The operator word of a binary operator's token, 0 for none.
uint8_t BinaryOpcode(int32_t op) {
  switch (op) {
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL: return VM_SEQ;
    case TOKEN_NOT_EQUAL: return VM_SNE;
    case TOKEN_LESS: return VM_SLT;
    case TOKEN_LESS_EQUAL: return VM_SLE;
    case TOKEN_GREATER_EQUAL: return VM_SGE;
    case TOKEN_GREATER: return VM_SGT;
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

bool IsComparison(uint8_t opcode) { return opcode >= VM_SLT && opcode <= VM_SGT; }

// A compound assignment's operator word, 0 for none.
uint8_t CompoundOpcode(int32_t op) {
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
    if (node.op == TOKEN_ASSIGN) return Value(value) && StoreInto(variable) && Done();
    // (+= -= *= /=: Binary refuses the bitwise ones.)
    const uint8_t opcode = CompoundOpcode(node.op);
    if (opcode == 0) return false;
    if (variable.kind == NODE_PLAIN_VARIABLE)
      return PlainRead(variable) && Value(value) && Binary(opcode) && PlainStore(variable) && Done();
    // An element's compound: its indices (`.i`s the words check, but for
    // UPDATE's column), the read that keeps them, the value, and the store
    // that applies the operator.
    if (!CompoundElement(variable)) return false;
    const auto target = static_cast<int32_t>(variable.children[0].value.Real());
    const bool two = variable.count() == 3;
    if (!Scope(target, variable.op) || (two && !(Index(variable.children[1]) && Index(variable.children[2]))) ||
        (!two && !Column(variable.children[1])) || !Element(target, variable.op, two, false, true, 0))
      return false;
    const size_t get = record.ops.size() - 1;
    if (!Value(value) || record.stack_in > 0) return false;
    const int32_t v = Top().t;
    if (!Element(target, variable.op, two, true, false, opcode)) return false;
    if (!two) Update(get, v);
    return record.Fits();
  }

  // A condition, then the `bf` after it (an `if`'s when body_follows), or a `bt`.
  bool Condition(const CodeNode& node, bool body_follows, bool on_true) {
    record.body_follows = body_follows;
    arguments_ = true;
    return (IsOr(node) ? OrSum(node, false) : Value(node) && Truth()) && Branch(on_true ? 1 : 0) && Done();
  }

  // A returned real a computation gives, then its `ret.v` (after a conversion
  // to `.v`, which leaves a real as it is).
  bool Return(const CodeNode& node) {
    if (node.kind != NODE_BINARY && node.kind != NODE_UNARY) return false;
    arguments_ = true;
    if (!Value(node) || depth_ != 1 || !Real(Top().type)) return false;
    record.ops.push_back({vm::BOP_RETURN, 0, Top().t, 0, 0});
    return Done();
  }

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

  // The record whole; one past a call does two things at least before its
  // end, or the words' own forms for a result do as well.
  bool Done() const { return record.Fits() && (record.stack_in == 0 || record.ops.size() >= reads_ + 3); }

  // A call the words make before the block: its result a `.v` on the stack.
  // The block starts past the statement's last call, each value under that
  // result read from its slot too (a constant known as it stands): each call
  // drops the ops made so far. (Variables read only before the last call stay
  // among the block's loads, unused.)
  bool Called() {
    if (!Push(Entry{})) return false;
    record.ops.clear();
    record.temps = 0;
    std::fill(std::begin(argument_at_), std::end(argument_at_), -1);
    record.stack_in = depth_;
    for (int32_t g = 0; g < depth_; ++g) {
      if (stack_[g].known) continue;
      if (stack_[g].type != VMT_VAR) return false;
      stack_[g] = Entry{VMT_VAR, Op(vm::BOP_STACK, g, record.ops.empty() ? depth_ : 0)};
    }
    reads_ = record.ops.size();
    return true;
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
      case VM_REM:
        if (hi == VMT_INT) return false;
        code = vm::BOP_QUOTIENT;
        break;
      case VM_ADD: code = vm::BOP_ADD; break;
      case VM_SUB: code = vm::BOP_SUB; break;
      default:
        if (opcode < VM_SLT || opcode > VM_SGT) return false;
        code = static_cast<uint8_t>(vm::BOP_LT + (opcode - VM_SLT));
    }
    Entry e;
    e.t = Op(code, Top(1).t, Top().t);
    e.type = IsComparison(opcode) ? VMT_BOOL : (lo == VMT_VAR || hi == VMT_VAR) ? VMT_VAR : VMT_DOUBLE;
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

  // An index its cell op checks itself: an `.i` or a `.v`.
  bool Column(const CodeNode& node) { return Value(node) && (Top().type == VMT_INT || Top().type == VMT_VAR); }

  // A script argument's read, once for the statement: nothing in a block
  // writes an argument. (Where a store takes it, a new local's first store
  // would give way on every call: the argument forms keep those.)
  bool Argument(const CodeNode& node) {
    const int32_t n = vm::ArgumentOf(node.op);
    if (!arguments_ || n < 0 || n >= kCodeArgumentCount) return false;
    if (argument_at_[n] < 0) argument_at_[n] = Op(vm::BOP_ARGUMENT, n);
    Entry e;
    e.t = argument_at_[n];
    return Push(e);
  }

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
        if (Top(g).type != VMT_INT && (two || Top(g).type != VMT_VAR)) return false;
      for (int32_t g = 0; g < used; ++g)
        if (!Push(stack_[depth_ - used])) return false;
    }
    if (above && !Binary(opcode)) return false;
    if (store ? depth_ != used + 1 : depth_ < used) return false;
    const Entry value = above ? Top() : stack_[0];
    if (store && !Real(value.type) && value.type != VMT_BOOL) return false;
    const Entry column = Top(above ? 1 : 0);
    const Entry row = two ? Top(above ? 2 : 1) : Entry{};
    if ((column.type != VMT_INT && column.type != VMT_VAR) || (above && two && column.type != VMT_INT) ||
        (two && row.type != VMT_INT && row.type != VMT_VAR))
      return false;
    const int32_t array = record.Array(InWord(target), id);
    if (array < 0) return false;
    if (store) {
      record.ops.push_back({two ? vm::BOP_PUT2 : vm::BOP_PUT, value.t, array, column.t, 0, two ? row.t : 0});
      return true;
    }
    Entry e;
    e.t = record.temps++;
    record.ops.push_back({two ? vm::BOP_GET2 : vm::BOP_GET, e.t, array, column.t, two ? row.t : 0});
    depth_ -= used;
    return Push(e);
  }

  // A local array's cell of one index, the local target and the index on top.
  bool LocalCell(int32_t id, bool store) {
    const int32_t want = store ? 3 : 2;
    if (depth_ < want || (store && depth_ != 3) || Top(1).type != VMT_INT || !Top(1).known ||
        Top(1).k != static_cast<double>(TARGET_LOCAL))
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

  // A compound on a cell of one index as one op: the cell's GET at `get`, the
  // operator and the PUT at the end become an UPDATE after the value's
  // operators, which checks the column as they would.
  void Update(size_t get, int32_t value) {
    std::vector<vm::VMBlockStatement::Op>& ops = record.ops;
    const vm::VMBlockStatement::Op cell = ops[get];
    const auto code = static_cast<uint8_t>(vm::BOP_UPDATE + ops[ops.size() - 2].code - vm::BOP_ADD);
    ops.resize(ops.size() - 2);
    ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(get));
    ops.push_back({code, value, cell.a, cell.b, 0});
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
    // (A cell's indices go before a value that calls: not the order of Assignment.)
    return record.stack_in == 0 && !HasCall(variable) && variable.kind == NODE_VARIABLE && Cell(variable, true);
  }

  // A cell read, or the store of the value under its indices.
  bool Cell(const CodeNode& node, bool store) {
    if (ElementAccess(node)) {
      const auto target = static_cast<int32_t>(node.children[0].value.Real());
      const bool two = node.count() == 3;
      // (A call in the column would find the row an `.i` the words made: refused.)
      return (!two || (Column(node.children[1]) && !HasCall(node.children.back()))) &&
             Column(node.children.back()) && Element(target, node.op, two, store, false, 0);
    }
    // A local's one index, its target pushed.
    return node.count() == 2 && IsConstantTarget(node.children[0], TARGET_LOCAL) && Value(node.children[0]) &&
           Column(node.children[1]) && LocalCell(node.op, store);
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
      case NODE_PLAIN_VARIABLE: return IsArgument(node) ? Argument(node) : PlainRead(node);
      case NODE_VARIABLE: return Cell(node, false);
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
      case NODE_CALL: return Called();
      default: return false;
    }
  }

  static bool IsOr(const CodeNode& node) { return node.kind == NODE_BINARY && node.op == TOKEN_OR; }

  // `a || b || ...` as the sum of its truths (a real made one first), above 0
  // when any is true: made a truth (truth) where the chain's value is used, not
  // by a branch, which tests the sum itself.
  bool OrSum(const CodeNode& node, bool truth) {
    for (const CodeNode& side : node.children)
      if (!(IsOr(side) ? OrSum(side, false) : Value(side) && Truth())) return false;
    Entry e{VMT_BOOL, Op(vm::BOP_ADD, Top(1).t, Top().t)};
    if (truth) e.t = Op(vm::BOP_TRUTH, e.t);
    depth_ -= 2;
    return Push(e);
  }

  bool BinaryNode(const CodeNode& node) {
    if (IsOr(node)) return OrSum(node, true);
    if (node.op == TOKEN_AND) {
      // Two truths (a real made one first), then their product.
      if (!Value(node.children[0]) || !Truth() || !Value(node.children[1]) || !Truth()) return false;
      Entry e{VMT_BOOL, Op(vm::BOP_MUL, Top(1).t, Top().t)};
      depth_ -= 2;
      return Push(e);
    }
    return Value(node.children[0]) && Value(node.children[1]) && Binary(BinaryOpcode(node.op));
  }

  static constexpr int32_t kDepth = 16;
  Entry stack_[kDepth];
  int32_t depth_ = 0;
  bool arguments_ = false;  // script arguments may be read
  size_t reads_ = 0;        // its slots read from the stack (see Called)
  static_assert(kCodeArgumentCount == 16, "one -1 for each argument");
  int32_t argument_at_[kCodeArgumentCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace
