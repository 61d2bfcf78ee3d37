// The routines of numeric nodes: each reads and writes reals where they lie,
// and leaves anything else to the general path of the tree interpreter.
#include "Code/CodeExecReal.h"

#include <array>
#include <cstring>
#include <utility>

#include "Code/CodeLex.h"
#include "Core/Code.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Run/InstanceVariables.h"
#include "Variable/Variable.h"

namespace tree {
namespace {

uint8_t RealBinary(int32_t op) {
  switch (op) {
    case TOKEN_PLUS: return REAL_ADD;
    case TOKEN_MINUS: return REAL_SUBTRACT;
    case TOKEN_TIMES: return REAL_MULTIPLY;
    case TOKEN_DIVIDE: return REAL_DIVIDE;
    case TOKEN_MOD: return REAL_MOD;
    case TOKEN_LESS: return REAL_LESS;
    case TOKEN_LESS_EQUAL: return REAL_LESS_EQUAL;
    case TOKEN_GREATER: return REAL_GREATER;
    case TOKEN_GREATER_EQUAL: return REAL_GREATER_EQUAL;
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL: return REAL_EQUAL;
    case TOKEN_NOT_EQUAL: return REAL_NOT_EQUAL;
    case TOKEN_AND: return REAL_AND;
    case TOKEN_OR: return REAL_OR;
    case TOKEN_XOR: return REAL_XOR;
    default: return REAL_NONE;
  }
}

uint8_t RealUnary(int32_t op) {
  switch (op) {
    case TOKEN_MINUS: return REAL_NEGATE;
    case TOKEN_NOT: return REAL_NOT;
    case TOKEN_PLUS: return REAL_IDENTITY;
    default: return REAL_NONE;
  }
}

// The element index a real names, as Locate rounds it; false outside 0..31999.
CODE_EXEC_INLINE bool ElementIndex(double d, int32_t* index) {
  const int32_t n = d >= 0.0 && d < kArrayRowStride && d == static_cast<double>(static_cast<int32_t>(d))
                        ? static_cast<int32_t>(d)
                        : Rounded(d);
  if (n < 0 || n >= kArrayRowStride) return false;
  *index = n;
  return true;
}

// The cell of the array a variable holds when it is a plain real, else null.
CODE_EXEC_INLINE GameValue* RealCell(const GameValue* holder, int32_t index) {
  if (holder == nullptr || !holder->IsArray()) return nullptr;
  GameArray* array = holder->arr;
  if (array == nullptr || array->row_count < 1 || index >= array->rows[0].length) return nullptr;
  GameValue* cell = &array->rows[0].items[index];
  return cell->kind == VALUE_REAL ? cell : nullptr;
}

// The cell of row i, column j of the array a variable holds when it is a plain
// real, else null.
CODE_EXEC_INLINE GameValue* RealCell2(const GameValue* holder, int32_t i, int32_t j) {
  if (holder == nullptr || !holder->IsArray()) return nullptr;
  GameArray* array = holder->arr;
  if (array == nullptr || i >= array->row_count || j >= array->rows[i].length) return nullptr;
  GameValue* cell = &array->rows[i].items[j];
  return cell->kind == VALUE_REAL ? cell : nullptr;
}

// The element write the general path makes when it adds one element at the
// end of the first row of an array the local alone holds, while the row's
// block has room for it (its spare entries hold anything); false otherwise,
// nothing changed.
CODE_EXEC_INLINE bool AppendReal(const GameValue* holder, int32_t index, double value) {
  if (holder == nullptr || !holder->IsArray()) return false;
  GameArray* array = holder->arr;
  if (array == nullptr || array->refcount != 1 || array->row_count < 1) return false;
  GameArrayRow& row = array->rows[0];
  if (index != row.length || row.items == nullptr ||
      MemoryManager::GetSize(row.items) / sizeof(GameValue) <= static_cast<size_t>(index))
    return false;
  ArrayIndexError().failed = false;
  GameValue& cell = row.items[index];
  cell.kind = VALUE_REAL;
  cell.pad = 0;
  cell.real = value;
  row.length = index + 1;
  return true;
}

// Writes value (OP applied to the element first, for a compound assignment)
// into the real element cell of the holder's array. A compound assignment
// reads the element first, which names the holder as the owner; a shared array
// that is not ours is copied by the general path (false, nothing changed).
template <uint8_t OP>
CODE_EXEC_INLINE bool StoreElement(GameValue* holder, GameValue* cell, double* value) {
  GameArray* array = holder->arr;
  if (OP != REAL_NONE && array->owner == nullptr) array->owner = holder;
  if (array->refcount != 1 && array->owner != holder) return false;
  if constexpr (OP != REAL_NONE) {
    if (!RealOp<OP>(cell->real, *value, value)) return false;
  }
  cell->real = *value;
  return true;
}

}  // namespace

// ---- The routines of numeric nodes ----
//
// Each numeric node gets the routine for its operation and the shapes of its
// operands, made once when the code compiles: constants and locals are read in
// place, anything else through its own routine.

int ShapeOf(const CodeNode& node) {
  if (node.numeric == REAL_CONSTANT) return SHAPE_CONSTANT;
  // A local without a slot (past the first kCodeLocalSlots) goes by its routine.
  if (node.numeric == REAL_LOCAL) return node.slot >= 0 ? SHAPE_LOCAL : SHAPE_OTHER;
  if (node.numeric == REAL_ARGUMENT) return SHAPE_ARGUMENT;
  return SHAPE_OTHER;
}

namespace {

RealResult ConstantRoutine(CodeExecContext* ctx, const CodeNode* node) { return Fetch<SHAPE_CONSTANT>(ctx, node); }
RealResult LocalRoutine(CodeExecContext* ctx, const CodeNode* node) {
  const GameValue* local = LocalNode(ctx, node);
  if (local == nullptr || local->kind != VALUE_REAL) return kNoReal;
  return {local->real, true};
}

// The argument cell as the built-in reads it whole: a copy of the value.
template <int N>
RealResult ArgumentRoutine(CodeExecContext* ctx, const CodeNode*) {
  const GameValue& cell = ctx->arguments[N];
  if (cell.kind != VALUE_REAL) return kNoReal;
  return {cell.real, true};
}

template <int INDEX>
RealResult ElementRoutine(CodeExecContext* ctx, const CodeNode* node) {
  const RealResult at = Fetch<INDEX>(ctx, &node->children[1]);
  int32_t index;
  if (!at.ok || !ElementIndex(at.value, &index)) return kNoReal;
  const GameValue* local = LocalNode(ctx, node);
  const GameValue* cell = RealCell(local, index);
  if (cell == nullptr) return kNoReal;
  // The read names the holder as the array's owner, as an element read does.
  if (local->arr->owner == nullptr) local->arr->owner = local;
  return {cell->real, true};
}

// The target a variable node names: its own for a plain name, the constant
// before the index otherwise.
CODE_EXEC_INLINE int32_t TargetOf(const CodeNode& node) {
  return node.kind == NODE_PLAIN_VARIABLE ? node.target : static_cast<int32_t>(node.children[0].value.real);
}

// The node of a user variable of self, or of a global, that the name reaches:
// the one the general path's reads and writes act on (self's variables or the
// globals' list, by id); null when there is none yet or the general path must
// decide (a built-in, an instance without a variable list).
CODE_EXEC_INLINE GameValue* HeldNode(const CodeExecContext* ctx, const CodeNode& node) {
  const int32_t target = TargetOf(node);
  const int32_t id = node.op;
  CVariableList* list = nullptr;
  if (target == TARGET_GLOBAL) {
    list = Variable_Global_List();
  } else if (id < kBuiltinVariableLimit) {
    return nullptr;
  } else if (target == TARGET_UNQUALIFIED && Variable_Global_IsDeclared(id)) {
    list = Variable_Global_List();
  } else if (ctx->self != nullptr) {
    list = ctx->self->vars;
  }
  VarNode* found = list != nullptr ? list->Find(id) : nullptr;
  return found != nullptr ? &found->value : nullptr;
}

RealResult HeldRoutine(CodeExecContext* ctx, const CodeNode* node) {
  const GameValue* held = HeldNode(ctx, *node);
  if (held == nullptr || held->kind != VALUE_REAL) return kNoReal;
  return {held->real, true};
}

template <int INDEX>
RealResult HeldElementRoutine(CodeExecContext* ctx, const CodeNode* node) {
  const RealResult at = Fetch<INDEX>(ctx, &node->children[1]);
  int32_t index;
  if (!at.ok || !ElementIndex(at.value, &index)) return kNoReal;
  const GameValue* held = HeldNode(ctx, *node);
  const GameValue* cell = RealCell(held, index);
  if (cell == nullptr) return kNoReal;
  if (held->arr->owner == nullptr) held->arr->owner = held;
  return {cell->real, true};
}

// The member of self a built-in is, when it is one; false for anything else
// (no self, a built-in with a getter of its own), which the general path reads.
CODE_EXEC_INLINE bool MemberOf(const CodeExecContext* ctx, const CodeNode& node, BuiltinField* field) {
  return ctx->self != nullptr && Variable_BuiltinTable().Field(node.op, field) && field->member != nullptr;
}

RealResult BuiltinRoutine(CodeExecContext* ctx, const CodeNode* node) {
  BuiltinField field;
  if (!MemberOf(ctx, *node, &field)) return kNoReal;
  return {static_cast<double>(ctx->self->*field.member), true};
}

// The two indices of a two-index element, each through its routine.
CODE_EXEC_INLINE bool ElementIndices(CodeExecContext* ctx, const CodeNode* node, int32_t* i, int32_t* j) {
  const CodeNode* children = node->children.data();
  const RealResult a = children[1].fast(ctx, &children[1]);
  if (!a.ok || !ElementIndex(a.value, i)) return false;
  const RealResult b = children[2].fast(ctx, &children[2]);
  return b.ok && ElementIndex(b.value, j);
}

template <bool HELD>
RealResult Element2Routine(CodeExecContext* ctx, const CodeNode* node) {
  int32_t i, j;
  if (!ElementIndices(ctx, node, &i, &j)) return kNoReal;
  const GameValue* holder = HELD ? HeldNode(ctx, *node) : LocalNode(ctx, node);
  const GameValue* cell = RealCell2(holder, i, j);
  if (cell == nullptr) return kNoReal;
  if (holder->arr->owner == nullptr) holder->arr->owner = holder;
  return {cell->real, true};
}

template <uint8_t OP, int SHAPE>
RealResult UnaryRoutine(CodeExecContext* ctx, const CodeNode* node) {
  const RealResult r = Fetch<SHAPE>(ctx, &node->children[0]);
  if constexpr (OP == REAL_NEGATE) {
    return {-0.0 - r.value, r.ok};
  } else if constexpr (OP == REAL_NOT) {
    return {IsTrueOperand(r.value) ? 0.0 : 1.0, r.ok};
  } else {
    static_assert(OP == REAL_IDENTITY);
    return r;
  }
}

template <uint8_t OP, int LEFT, int RIGHT>
RealResult BinaryRoutine(CodeExecContext* ctx, const CodeNode* node) {
  const CodeNode* children = node->children.data();
  const RealResult a = Fetch<LEFT>(ctx, &children[0]);
  if (!a.ok) return kNoReal;
  const RealResult b = Fetch<RIGHT>(ctx, &children[1]);
  if (!b.ok) return kNoReal;
  RealResult r;
  r.ok = RealOp<OP>(a.value, b.value, &r.value);
  return r;
}

// An assignment to a local or one element of a local's array whose value is
// numeric, OP the real operation of a compound assignment (REAL_NONE for a
// plain one); not ok when the general path must run it (nothing changed then).
template <uint8_t OP, bool PLAIN, int VALUE, int INDEX>
RealResult AssignRoutine(CodeExecContext* ctx, const CodeNode* node) {
  const CodeNode* children = node->children.data();
  const CodeNode& lhs = children[0];
  const RealResult rhs = Fetch<VALUE>(ctx, &children[1]);
  if (!rhs.ok) return kNoReal;
  double value = rhs.value;
  GameValue* local;
  if constexpr (PLAIN) {
    local = LocalNode(ctx, &lhs);
    if (local == nullptr) {
      // A missing local reads as 0 or as an error: the general path decides.
      if constexpr (OP != REAL_NONE) return kNoReal;
      local = NewLocal(ctx, lhs.op, lhs.slot);
    }
    if (local->kind != VALUE_REAL) return kNoReal;
    if constexpr (OP != REAL_NONE) {
      if (!RealOp<OP>(local->real, value, &value)) return kNoReal;
    }
    local->real = value;
  } else {
    const RealResult at = Fetch<INDEX>(ctx, &lhs.children[1]);
    int32_t index;
    if (!at.ok || !ElementIndex(at.value, &index)) return kNoReal;
    local = LocalNode(ctx, &lhs);
    GameValue* cell = RealCell(local, index);
    if (cell == nullptr) {
      if constexpr (OP != REAL_NONE) return kNoReal;
      if (AppendReal(local, index, value)) return {value, true};
      // A new element, or a holder that is not yet a real array: the general write.
      const GameValue written = Value_Real(value);
      ArrayIndexError().failed = false;
      Value_SetElement(local != nullptr ? local : NewLocal(ctx, lhs.op, lhs.slot), &written, index);
      return {value, true};
    }
    if (!StoreElement<OP>(local, cell, &value)) return kNoReal;
  }
  return {value, true};
}

// The same for a user variable of self or a global, or one element of its
// array, when the variable exists: a new one, a new element past the end of
// the row's block or a holder that is not an array of reals is the general
// path's to make.
template <uint8_t OP, bool PLAIN, int VALUE, int INDEX>
RealResult HeldAssignRoutine(CodeExecContext* ctx, const CodeNode* node) {
  const CodeNode* children = node->children.data();
  const CodeNode& lhs = children[0];
  const RealResult rhs = Fetch<VALUE>(ctx, &children[1]);
  if (!rhs.ok) return kNoReal;
  double value = rhs.value;
  GameValue* held;
  if constexpr (PLAIN) {
    held = HeldNode(ctx, lhs);
    if (held == nullptr || held->kind != VALUE_REAL) return kNoReal;
    if constexpr (OP != REAL_NONE) {
      if (!RealOp<OP>(held->real, value, &value)) return kNoReal;
    }
    held->real = value;
  } else {
    const RealResult at = Fetch<INDEX>(ctx, &lhs.children[1]);
    int32_t index;
    if (!at.ok || !ElementIndex(at.value, &index)) return kNoReal;
    held = HeldNode(ctx, lhs);
    GameValue* cell = RealCell(held, index);
    if (cell == nullptr) {
      if constexpr (OP != REAL_NONE) return kNoReal;
      if (AppendReal(held, index, value)) return {value, true};
      return kNoReal;
    }
    if (!StoreElement<OP>(held, cell, &value)) return kNoReal;
  }
  return {value, true};
}

// The same for a built-in of self that is a member of the instance and is
// written as one (stored as it is, or through its own store routine).
template <uint8_t OP, int VALUE>
RealResult BuiltinAssignRoutine(CodeExecContext* ctx, const CodeNode* node) {
  const CodeNode* children = node->children.data();
  const RealResult rhs = Fetch<VALUE>(ctx, &children[1]);
  if (!rhs.ok) return kNoReal;
  BuiltinField field;
  if (!MemberOf(ctx, children[0], &field) || (field.store == nullptr && !field.writes_member)) return kNoReal;
  double value = rhs.value;
  if constexpr (OP != REAL_NONE) {
    if (!RealOp<OP>(static_cast<double>(ctx->self->*field.member), value, &value)) return kNoReal;
  }
  if (field.store != nullptr) {
    field.store(ctx->self, value);
  } else {
    ctx->self->*field.member = static_cast<float>(value);
  }
  return {value, true};
}

// The same for an element of two indices that exists and holds a real (any
// other write is the general path's).
template <uint8_t OP, bool HELD, int VALUE>
RealResult Assign2Routine(CodeExecContext* ctx, const CodeNode* node) {
  const CodeNode* children = node->children.data();
  const RealResult rhs = Fetch<VALUE>(ctx, &children[1]);
  if (!rhs.ok) return kNoReal;
  int32_t i, j;
  if (!ElementIndices(ctx, &children[0], &i, &j)) return kNoReal;
  GameValue* holder = HELD ? HeldNode(ctx, children[0]) : LocalNode(ctx, &children[0]);
  GameValue* cell = RealCell2(holder, i, j);
  if (cell == nullptr) return kNoReal;
  double value = rhs.value;
  if (!StoreElement<OP>(holder, cell, &value)) return kNoReal;
  return {value, true};
}

// The routine tables, by operation and operand shapes.
constexpr uint8_t kFirstBinary = REAL_ADD;
constexpr int kBinaryOps = REAL_XOR - REAL_ADD + 1;

template <size_t I>
constexpr CodeFastRoutine BinaryAt() {
  return &BinaryRoutine<static_cast<uint8_t>(kFirstBinary + I / (kOperandShapes * kOperandShapes)), static_cast<int>(I / kOperandShapes % kOperandShapes),
                        static_cast<int>(I % kOperandShapes)>;
}
template <size_t... I>
constexpr std::array<CodeFastRoutine, sizeof...(I)> BinaryTable(std::index_sequence<I...>) {
  return {BinaryAt<I>()...};
}
constexpr auto kBinaryRoutines = BinaryTable(std::make_index_sequence<kBinaryOps * kOperandShapes * kOperandShapes>());

template <size_t... I>
constexpr std::array<CodeFastRoutine, sizeof...(I)> ArgumentTable(std::index_sequence<I...>) {
  return {&ArgumentRoutine<static_cast<int>(I)>...};
}
constexpr auto kArgumentRoutines = ArgumentTable(std::make_index_sequence<kCodeArgumentCount>());

// Assignments: the operations a compound assignment keeps on reals.
constexpr uint8_t kAssignOps[] = {REAL_NONE, REAL_ADD, REAL_SUBTRACT, REAL_MULTIPLY, REAL_DIVIDE};
constexpr int kAssignOpCount = static_cast<int>(sizeof kAssignOps);

template <size_t I, bool HELD>
constexpr CodeFastRoutine AssignAt() {
  // I = ((op * 2 + plain) * shapes + value) * shapes + index
  constexpr bool plain = I / (kOperandShapes * kOperandShapes) % 2 == 1;
  // A plain assignment has no index: its entries share one routine.
  constexpr int index = plain ? 0 : static_cast<int>(I % kOperandShapes);
  constexpr int value = static_cast<int>(I / kOperandShapes % kOperandShapes);
  constexpr uint8_t op = kAssignOps[I / (kOperandShapes * kOperandShapes * 2)];
  if constexpr (HELD) {
    return &HeldAssignRoutine<op, plain, value, index>;
  } else {
    return &AssignRoutine<op, plain, value, index>;
  }
}
template <bool HELD, size_t... I>
constexpr std::array<CodeFastRoutine, sizeof...(I)> AssignTable(std::index_sequence<I...>) {
  return {AssignAt<I, HELD>()...};
}
constexpr size_t kAssignRoutineCount = kAssignOpCount * 2 * kOperandShapes * kOperandShapes;
constexpr auto kAssignRoutines = AssignTable<false>(std::make_index_sequence<kAssignRoutineCount>());
constexpr auto kHeldAssignRoutines = AssignTable<true>(std::make_index_sequence<kAssignRoutineCount>());

// I = op * shapes + value
template <size_t... I>
constexpr std::array<CodeFastRoutine, sizeof...(I)> BuiltinAssignTable(std::index_sequence<I...>) {
  return {&BuiltinAssignRoutine<kAssignOps[I / kOperandShapes], static_cast<int>(I % kOperandShapes)>...};
}
constexpr auto kBuiltinAssignRoutines = BuiltinAssignTable(std::make_index_sequence<kAssignOpCount * kOperandShapes>());

// I = (op * 2 + held) * shapes + value
template <size_t... I>
constexpr std::array<CodeFastRoutine, sizeof...(I)> Assign2Table(std::index_sequence<I...>) {
  return {&Assign2Routine<kAssignOps[I / (2 * kOperandShapes)], I / kOperandShapes % 2 == 1,
                          static_cast<int>(I % kOperandShapes)>...};
}
constexpr auto kAssign2Routines = Assign2Table(std::make_index_sequence<kAssignOpCount * 2 * kOperandShapes>());

CodeFastRoutine UnaryFor(uint8_t op, int shape) {
  if (shape == SHAPE_ARGUMENT) shape = SHAPE_OTHER;
  switch (op) {
    case REAL_NEGATE:
      return shape == SHAPE_CONSTANT ? &UnaryRoutine<REAL_NEGATE, SHAPE_CONSTANT>
             : shape == SHAPE_LOCAL  ? &UnaryRoutine<REAL_NEGATE, SHAPE_LOCAL>
                                     : &UnaryRoutine<REAL_NEGATE, SHAPE_OTHER>;
    case REAL_NOT:
      return shape == SHAPE_CONSTANT ? &UnaryRoutine<REAL_NOT, SHAPE_CONSTANT>
             : shape == SHAPE_LOCAL  ? &UnaryRoutine<REAL_NOT, SHAPE_LOCAL>
                                     : &UnaryRoutine<REAL_NOT, SHAPE_OTHER>;
    default:
      return shape == SHAPE_CONSTANT ? &UnaryRoutine<REAL_IDENTITY, SHAPE_CONSTANT>
             : shape == SHAPE_LOCAL  ? &UnaryRoutine<REAL_IDENTITY, SHAPE_LOCAL>
                                     : &UnaryRoutine<REAL_IDENTITY, SHAPE_OTHER>;
  }
}

CodeFastRoutine ElementFor(int shape) {
  if (shape == SHAPE_ARGUMENT) shape = SHAPE_OTHER;
  return shape == SHAPE_CONSTANT ? &ElementRoutine<SHAPE_CONSTANT>
         : shape == SHAPE_LOCAL  ? &ElementRoutine<SHAPE_LOCAL>
                                 : &ElementRoutine<SHAPE_OTHER>;
}

CodeFastRoutine HeldElementFor(int shape) {
  if (shape == SHAPE_ARGUMENT) shape = SHAPE_OTHER;
  return shape == SHAPE_CONSTANT ? &HeldElementRoutine<SHAPE_CONSTANT>
         : shape == SHAPE_LOCAL  ? &HeldElementRoutine<SHAPE_LOCAL>
                                 : &HeldElementRoutine<SHAPE_OTHER>;
}

// Whether the plain read or write of a variable node reaches a user variable
// of self or a global by its id alone (see HeldNode): an unqualified, `self.`
// or `global.` name of a user variable, or `global.` of any name.
bool IsHeld(const CodeNode& node) {
  int32_t target;
  if (node.kind == NODE_PLAIN_VARIABLE) {
    target = node.target;
  } else if (node.kind == NODE_VARIABLE && node.count() > 0 && node.children[0].kind == NODE_CONSTANT &&
             node.children[0].value.kind == VALUE_REAL) {
    const double t = node.children[0].value.real;
    if (t != static_cast<double>(TARGET_UNQUALIFIED) && t != static_cast<double>(TARGET_SELF) &&
        t != static_cast<double>(TARGET_GLOBAL))
      return false;
    target = static_cast<int32_t>(t);
  } else {
    return false;
  }
  if (target == TARGET_GLOBAL) return node.op >= 0;
  return (target == TARGET_UNQUALIFIED || target == TARGET_SELF) && node.op >= kBuiltinVariableLimit;
}

// argument0 .. argument15 by name: their number, else -1.
int32_t ArgumentNumber(const CodeNode& node) {
  if (node.kind != NODE_PLAIN_VARIABLE || node.target != TARGET_UNQUALIFIED || node.op < 0 ||
      node.op >= kBuiltinVariableLimit)
    return -1;
  const char* name = Code_Variable_Name(node.op);
  if (name == nullptr || std::strncmp(name, "argument", 8) != 0) return -1;
  const char* digits = name + 8;
  if (digits[0] < '0' || digits[0] > '9') return -1;
  int32_t n = digits[0] - '0';
  if (digits[1] != '\0') {
    if (n == 0 || digits[1] < '0' || digits[1] > '9' || digits[2] != '\0') return -1;
    n = n * 10 + (digits[1] - '0');
  }
  return n < kCodeArgumentCount ? n : -1;
}

// Whether a plain name is a built-in of self (argument0.. aside): `self.x`,
// or `x` unqualified (no globalvar names a built-in).
bool IsSelfBuiltin(const CodeNode& node) {
  return node.kind == NODE_PLAIN_VARIABLE && (node.target == TARGET_UNQUALIFIED || node.target == TARGET_SELF) &&
         node.op >= 0 && node.op < kBuiltinVariableLimit && ArgumentNumber(node) < 0;
}

// The routine of a numeric node (numeric already set).
CodeFastRoutine RoutineFor(const CodeNode& node) {
  switch (node.numeric) {
    case REAL_NONE: return nullptr;
    case REAL_CONSTANT: return &ConstantRoutine;
    case REAL_LOCAL: return &LocalRoutine;
    case REAL_ARGUMENT: return kArgumentRoutines[static_cast<size_t>(ArgumentNumber(node))];
    case REAL_ELEMENT: return ElementFor(ShapeOf(node.children[1]));
    case REAL_HELD: return &HeldRoutine;
    case REAL_BUILTIN: return &BuiltinRoutine;
    case REAL_ELEMENT2: return &Element2Routine<false>;
    case REAL_HELD_ELEMENT2: return &Element2Routine<true>;
    case REAL_HELD_ELEMENT: return HeldElementFor(ShapeOf(node.children[1]));
    case REAL_NEGATE:
    case REAL_NOT:
    case REAL_IDENTITY: return UnaryFor(node.numeric, ShapeOf(node.children[0]));
    default: {
      const size_t i = (static_cast<size_t>(node.numeric - kFirstBinary) * kOperandShapes +
                        static_cast<size_t>(ShapeOf(node.children[0]))) * kOperandShapes +
                       static_cast<size_t>(ShapeOf(node.children[1]));
      return kBinaryRoutines[i];
    }
  }
}

// The routine of an assignment to a local or an element of one, of a numeric
// value; null when only the general path can run it.
CodeFastRoutine AssignmentRoutineFor(const CodeNode& node) {
  if (node.count() != 2) return nullptr;
  const CodeNode& lhs = node.children[0];
  const CodeNode& rhs = node.children[1];
  if (!rhs.numeric) return nullptr;
  const uint8_t op = node.op == TOKEN_ASSIGN ? REAL_NONE : RealBinary(CompoundOperator(node.op));
  if (node.op != TOKEN_ASSIGN && op == REAL_NONE) return nullptr;
  int k = 0;
  while (k < kAssignOpCount && kAssignOps[k] != op) ++k;
  if (k == kAssignOpCount) return nullptr;
  if (lhs.numeric == REAL_BUILTIN) return kBuiltinAssignRoutines[static_cast<size_t>(k * kOperandShapes + ShapeOf(rhs))];
  if (lhs.numeric == REAL_ELEMENT2 || lhs.numeric == REAL_HELD_ELEMENT2)
    return kAssign2Routines[static_cast<size_t>((k * 2 + (lhs.numeric == REAL_HELD_ELEMENT2 ? 1 : 0)) * kOperandShapes +
                                                ShapeOf(rhs))];
  const bool held = lhs.numeric == REAL_HELD || lhs.numeric == REAL_HELD_ELEMENT;
  const bool plain = lhs.numeric == REAL_LOCAL || lhs.numeric == REAL_HELD;
  if (!plain && lhs.numeric != REAL_ELEMENT && lhs.numeric != REAL_HELD_ELEMENT) return nullptr;
  const int index = plain ? 0 : ShapeOf(lhs.children[1]);
  const size_t i = static_cast<size_t>(((k * 2 + (plain ? 1 : 0)) * kOperandShapes + ShapeOf(rhs)) * kOperandShapes + index);
  return held ? kHeldAssignRoutines[i] : kAssignRoutines[i];
}

}  // namespace

void MarkReal(CodeNode* node, bool local, bool all) {
  switch (node->kind) {
    case NODE_CONSTANT: node->numeric = node->value.kind == VALUE_REAL ? REAL_CONSTANT : REAL_NONE; break;
    case NODE_PLAIN_VARIABLE:
      node->numeric = local                         ? REAL_LOCAL
                      : ArgumentNumber(*node) >= 0 ? REAL_ARGUMENT
                      : IsHeld(*node)              ? REAL_HELD
                      : IsSelfBuiltin(*node)       ? REAL_BUILTIN
                                                   : REAL_NONE;
      if (node->numeric == REAL_ARGUMENT) node->slot = ArgumentNumber(*node);
      break;
    case NODE_VARIABLE:
      if (node->count() == 3 && node->children[1].numeric && node->children[2].numeric) {
        node->numeric = local ? REAL_ELEMENT2 : IsHeld(*node) ? REAL_HELD_ELEMENT2 : REAL_NONE;
        break;
      }
      node->numeric = node->count() != 2 || !node->children[1].numeric ? REAL_NONE
                      : local                                          ? REAL_ELEMENT
                      : IsHeld(*node)                                  ? REAL_HELD_ELEMENT
                                                                       : REAL_NONE;
      break;
    case NODE_UNARY: node->numeric = all ? RealUnary(node->op) : REAL_NONE; break;
    case NODE_BINARY: node->numeric = all ? RealBinary(node->op) : REAL_NONE; break;
    default: node->numeric = REAL_NONE; break;
  }
  node->fast = node->kind == NODE_ASSIGN ? AssignmentRoutineFor(*node) : RoutineFor(*node);
}

}  // namespace tree
