// What the tree interpreter's executor (CodeExec) and its routines on reals
// (CodeExecReal) share: the marks of numeric nodes, the locals' cells and the
// small steps the hot routines inline wherever they run.
#pragma once

#include <cstdint>
#include <vector>

#include "Code/CodeExec.h"
#include "Code/CodeLex.h"
#include "Code/CodeTree.h"
#include "Code/RealMod.h"
#include "Core/Value.h"

namespace tree {

// ---- Reals on doubles alone ---------------------------------------------------------
//
// A numeric node (marked after folding) reads only locals and real constants, so
// evaluating it changes nothing: when a leaf turns out not to hold a plain real,
// or an operator would fail, the general path evaluates the node again and
// reports what it finds. Only values of kind exactly VALUE_REAL qualify, since
// the general path carries a data-structure flag from the left operand along.
// The mark is the operation itself, so that one switch runs each node.

constexpr uint8_t REAL_NONE = 0;
constexpr uint8_t REAL_CONSTANT = 1;
constexpr uint8_t REAL_LOCAL = 2;
constexpr uint8_t REAL_ELEMENT = 3;  // one index into a local's array
constexpr uint8_t REAL_NEGATE = 4;
constexpr uint8_t REAL_NOT = 5;
constexpr uint8_t REAL_IDENTITY = 6;
constexpr uint8_t REAL_ADD = 7;
constexpr uint8_t REAL_SUBTRACT = 8;
constexpr uint8_t REAL_MULTIPLY = 9;
constexpr uint8_t REAL_DIVIDE = 10;
constexpr uint8_t REAL_MOD = 11;
constexpr uint8_t REAL_LESS = 12;
constexpr uint8_t REAL_LESS_EQUAL = 13;
constexpr uint8_t REAL_GREATER = 14;
constexpr uint8_t REAL_GREATER_EQUAL = 15;
constexpr uint8_t REAL_EQUAL = 16;
constexpr uint8_t REAL_NOT_EQUAL = 17;
constexpr uint8_t REAL_AND = 18;
constexpr uint8_t REAL_OR = 19;
constexpr uint8_t REAL_XOR = 20;

constexpr uint8_t REAL_ARGUMENT = 21;  // argument0 .. argument15 read whole
constexpr uint8_t REAL_HELD = 22;          // a user variable of self, or a global, read whole
constexpr uint8_t REAL_HELD_ELEMENT = 23;  // one index into such a variable's array
constexpr uint8_t REAL_BUILTIN = 24;       // a built-in of self that is a member of the instance
constexpr uint8_t REAL_ELEMENT2 = 25;       // two indices into a local's array
constexpr uint8_t REAL_HELD_ELEMENT2 = 26;  // two indices into a held variable's array

inline bool IsTrueOperand(double d) { return d >= 0.5; }

// The small steps of the routines on reals, which the compiler would otherwise
// leave as calls in some of their many copies.
#define CODE_EXEC_INLINE inline __attribute__((always_inline))

// Code_BinaryOperator on two reals; false for division and modulo by 0, which
// are left to it.
template <uint8_t OP>
CODE_EXEC_INLINE bool RealOp(double a, double b, double* out) {
  if constexpr (OP == REAL_ADD) {
    *out = a + b;
  } else if constexpr (OP == REAL_SUBTRACT) {
    *out = a - b;
  } else if constexpr (OP == REAL_MULTIPLY) {
    *out = a * b;
  } else if constexpr (OP == REAL_DIVIDE) {
    if (b == 0.0) return false;
    *out = a / b;
  } else if constexpr (OP == REAL_MOD) {
    if (b == 0.0) return false;
    *out = RealMod(a, b);
  // Comparisons look at the difference, so that infinities compare as there.
  } else if constexpr (OP == REAL_LESS) {
    *out = a - b < 0 ? 1.0 : 0.0;
  } else if constexpr (OP == REAL_LESS_EQUAL) {
    *out = a - b <= 0 ? 1.0 : 0.0;
  } else if constexpr (OP == REAL_GREATER) {
    *out = a - b > 0 ? 1.0 : 0.0;
  } else if constexpr (OP == REAL_GREATER_EQUAL) {
    *out = a - b >= 0 ? 1.0 : 0.0;
  } else if constexpr (OP == REAL_EQUAL) {
    *out = a - b == 0 ? 1.0 : 0.0;
  } else if constexpr (OP == REAL_NOT_EQUAL) {
    *out = a - b != 0 ? 1.0 : 0.0;
  } else if constexpr (OP == REAL_AND) {
    *out = IsTrueOperand(a) && IsTrueOperand(b) ? 1.0 : 0.0;
  } else if constexpr (OP == REAL_OR) {
    *out = IsTrueOperand(a) || IsTrueOperand(b) ? 1.0 : 0.0;
  } else {
    static_assert(OP == REAL_XOR);
    *out = IsTrueOperand(a) != IsTrueOperand(b) ? 1.0 : 0.0;
  }
  return true;
}

using RealResult = CodeRealResult;
constexpr RealResult kNoReal = {0.0, false};

// The shapes of an operand that the routines are made for: a constant or a
// local with a cell read in place, an argument cell, or anything through its
// own routine.
enum : int { SHAPE_CONSTANT = 0, SHAPE_LOCAL = 1, SHAPE_OTHER = 2, SHAPE_ARGUMENT = 3, kOperandShapes = 4 };

// The shape of an operand, as the routines of numeric nodes are chosen by.
int ShapeOf(const CodeNode& node);

template <int SHAPE>
CODE_EXEC_INLINE RealResult Fetch(CodeExecContext* ctx, const CodeNode* node) {
  if constexpr (SHAPE == SHAPE_CONSTANT) {
    return {node->value.real, true};
  } else if constexpr (SHAPE == SHAPE_LOCAL) {
    // Only a local with a slot has this shape; a cell not yet written is no real.
    const GameValue& cell = ctx->cells[node->slot];
    if (cell.kind != VALUE_REAL) return kNoReal;
    return {cell.real, true};
  } else if constexpr (SHAPE == SHAPE_ARGUMENT) {
    // The argument cell as the built-in reads it whole; slot is its number.
    const GameValue& cell = ctx->arguments[node->slot];
    if (cell.kind != VALUE_REAL) return kNoReal;
    return {cell.real, true};
  } else {
    return node->fast(ctx, node);
  }
}

// A whole number in range (nearly every index and target) is its own rounding.
inline int32_t Rounded(double d) {
  if (d > -2147483649.0 && d < 2147483648.0) {
    const auto n = static_cast<int32_t>(d);
    if (static_cast<double>(n) == d) return n;
  }
  return Real_ToInt32(Real_RoundEven(d));
}

// A local reached by id (CodeExec): its cell, or its list node's value; null
// when the local does not exist.
GameValue* FindLocal(CodeExecContext* ctx, int32_t id);
// Makes a local the run does not hold yet (real 0), by id (CodeExec).
GameValue* NewLocalById(CodeExecContext* ctx, int32_t id);

inline GameValue* NewLocal(CodeExecContext* ctx, int32_t id, int32_t slot) {
  if (slot < 0) return NewLocalById(ctx, id);
  ctx->any_local = true;
  GameValue* cell = &ctx->cells[slot];
  *cell = GameValue{};
  return cell;
}

// The local's value, or null.
inline GameValue* LocalAt(CodeExecContext* ctx, int32_t id, int32_t slot) {
  if (__builtin_expect(slot >= 0, 1)) {
    GameValue* cell = &ctx->cells[slot];
    return cell->kind == kCodeAbsentLocal ? nullptr : cell;
  }
  return FindLocal(ctx, id);
}

// The local's value (null while it does not exist).
CODE_EXEC_INLINE GameValue* LocalNode(CodeExecContext* ctx, const CodeNode* node) {
  return LocalAt(ctx, node->op, node->slot);
}

// The binary operator of a compound assignment's token, 0 for none.
inline int32_t CompoundOperator(int32_t assignment) {
  switch (assignment) {
    case TOKEN_ADD_ASSIGN: return TOKEN_PLUS;
    case TOKEN_SUB_ASSIGN: return TOKEN_MINUS;
    case TOKEN_MUL_ASSIGN: return TOKEN_TIMES;
    case TOKEN_DIV_ASSIGN: return TOKEN_DIVIDE;
    case TOKEN_OR_ASSIGN: return TOKEN_BIT_OR;
    case TOKEN_AND_ASSIGN: return TOKEN_BIT_AND;
    case TOKEN_XOR_ASSIGN: return TOKEN_BIT_XOR;
    default: return 0;
  }
}

// Marks a node whose children are marked with the numeric operation it is
// (REAL_NONE for none), given whether it names a local and whether all its
// children are numeric, and gives it the routine of that operation, or of the
// assignment when it is one.
void MarkReal(CodeNode* node, bool local, bool all);

}  // namespace tree
