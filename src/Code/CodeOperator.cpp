/*
 * Applies the script language's unary and binary operators to values, and folds constant parts of
 * the syntax tree with those same functions. An operator writes its result over its left (or only)
 * operand once all checks have passed, so on a false return the operands are unchanged and the
 * error has gone to Code_ErrorAt. Code_Fold sends a Folder through the tree, children before
 * parents, turning operators on constants into constants. The walk also gathers declared locals,
 * so that unqualified names visited later can be bound to them.
 */
#include "Code/CodeOperator.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

#include "Code/CodeLex.h"
#include "Code/CodeTree.h"
#include "Code/Error.h"
#include "Code/RealMod.h"
#include "Platform/MemoryManager.h"

namespace {

// Nearest 32-bit integer, halves to even; NaN or out of range gives INT32_MIN.
int32_t RoundedOperand(double d) { return Real_ToInt32(Real_RoundEven(d)); }

bool Fail(const CCode* code, int32_t position, const char* message) {
  Code_ErrorAt(code, position, message);
  return false;
}

// 0.5 is already true; 0.4, negative numbers and NaN are false.
bool IsTrue(double d) { return d >= 0.5; }

// Frees a string held by v before its kind is overwritten. Storing plain VALUE_REAL also clears
// any flag carried in kind, whereas arithmetic on two reals writes only left->real and so keeps
// it.
void SetReal(GameValue* v, double d) {
  if (!v->IsReal()) Value_Free(v);
  v->kind = VALUE_REAL;
  v->real = d;
}

// Both values must be of one kind, which Comparison checks first. The result is cut to exactly -1,
// 0 or 1 because the caller tests for those numbers. Two equal infinities differ by NaN and give
// 2, so == is false for them and != is true.
int Compare(const GameValue* left, const GameValue* right) {
  if (left->IsString()) {
    const int c = std::strcmp(left->Text(), right->Text());  // strcmp compares unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const double d = left->Real() - right->Real();
  return d < 0 ? -1 : (d > 0 ? 1 : (d == 0 ? 0 : 2));  // 2: NaN, which no test holds
}

bool Comparison(const CCode* code, int32_t position, int32_t op, GameValue* left, const GameValue* right) {
  if (left->Kind() != right->Kind()) return Fail(code, position, "Cannot compare arguments.");
  const int c = Compare(left, right);
  bool result = false;
  switch (op) {
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL: result = c == 0; break;
    case TOKEN_NOT_EQUAL: result = c != 0; break;
    case TOKEN_LESS: result = c == -1; break;
    case TOKEN_LESS_EQUAL: result = c == -1 || c == 0; break;
    case TOKEN_GREATER_EQUAL: result = c == 1 || c == 0; break;
    case TOKEN_GREATER: result = c == 1; break;
    default: break;
  }
  SetReal(left, result ? 1.0 : 0.0);
  return true;
}

bool BothReal(const GameValue* left, const GameValue* right) { return left->IsReal() && right->IsReal(); }

// The count rounds halves to even, so 2.5 * "ab" gives "abab" and 3.5 gives four copies; zero or
// less gives an empty string. left holds a real, so it has no text to free before taking the new
// one.
bool Repeat(const CCode* code, int32_t position, GameValue* left, const GameValue* right) {
  const int32_t times = RoundedOperand(left->real);
  const char* piece = right->Text();
  const size_t length = std::strlen(piece);
  const size_t total = times > 0 ? length * static_cast<size_t>(times) : 0;
  // Blocks are limited to 2 GB; asking for more is an error, not an exit.
  if (total >= 0x7FFFFFF0u) return Fail(code, position, "String too long.");
  char* text = static_cast<char*>(MEM_ALLOC(total + 1, 0));
  for (int32_t i = 0; i < times; ++i) std::memcpy(text + length * static_cast<size_t>(i), piece, length);
  text[total] = '\0';
  left->kind = VALUE_STRING;
  left->str = text;
  return true;
}

}  // namespace

bool Code_UnaryOperator(const CCode* code, int32_t position, int32_t op, GameValue* value) {
  if (!value->IsReal()) return Fail(code, position, "Wrong type of arguments to unary operator.");
  const double d = value->real;
  switch (op) {
    case TOKEN_NOT: value->real = IsTrue(d) ? 0.0 : 1.0; return true;
    case TOKEN_PLUS: return true;
    // Subtracting from -0.0 flips the sign of zero as well: 0 gives -0.0, where 0.0 - d would give
    // plain 0.
    case TOKEN_MINUS: value->real = -0.0 - d; return true;
    case TOKEN_BIT_NOT: value->real = static_cast<double>(~RoundedOperand(d)); return true;
    default: return Fail(code, position, "Internal error: unknown unary operator.");
  }
}

bool Code_BinaryOperator(const CCode* code, int32_t position, int32_t op, GameValue* left,
                         const GameValue* right) {
  // This comes first because TOKEN_ASSIGN counts as a comparison here; the switch below has no
  // case for it.
  if (Token_IsComparison(op)) return Comparison(code, position, op, left, right);
  switch (op) {
    case TOKEN_AND:
      if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments for &&.");
      left->real = IsTrue(left->real) && IsTrue(right->real) ? 1.0 : 0.0;
      return true;
    case TOKEN_OR:
      if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments for ||.");
      left->real = IsTrue(left->real) || IsTrue(right->real) ? 1.0 : 0.0;
      return true;
    case TOKEN_XOR:
      if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments for ^^.");
      left->real = IsTrue(left->real) != IsTrue(right->real) ? 1.0 : 0.0;
      return true;
    case TOKEN_PLUS:
      if (BothReal(left, right)) {
        left->real = left->real + right->real;
        return true;
      }
      if (left->IsString() && right->IsString()) {
        // The joined text is built before left is freed because it is read from left.
        char* joined = String_Concat(left->Text(), right->Text());
        Value_Free(left);
        left->kind = VALUE_STRING;
        left->str = joined;
        return true;
      }
      return Fail(code, position, "Wrong type of arguments to +.");
    case TOKEN_MINUS:
      if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments to -.");
      left->real = left->real - right->real;
      return true;
    case TOKEN_TIMES:
      if (BothReal(left, right)) {
        left->real = left->real * right->real;
        return true;
      }
      // Only number times string repeats; with the string on the left the operator fails.
      if (left->IsReal() && right->IsString()) return Repeat(code, position, left, right);
      return Fail(code, position, "Wrong type of arguments to *.");
    case TOKEN_DIVIDE:
      if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments to /.");
      if (right->real == 0.0) return Fail(code, position, "Division by 0.");
      left->real = left->real / right->real;
      return true;
    case TOKEN_DIV: {
      if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments to div.");
      // Both sides are truncated before dividing: 7.9 div 2.9 is 7 / 2, which gives 3, while a
      // divisor of 0.5 becomes 0 and is refused.
      const int64_t divisor = Real_ToInt64(right->real);
      // A divisor that truncates to 0 has no quotient either.
      if (right->real == 0.0 || divisor == 0) return Fail(code, position, "Division by 0.");
      // In 64 bits: (65536*65536) div 3 is not cut to 32 bits first.
      const int64_t dividend = Real_ToInt64(left->real);
      // The lowest 64-bit integer has no positive counterpart, so dividing it by -1 would
      // overflow. Negating in unsigned arithmetic wraps back to the same number instead.
      const int64_t quotient = divisor == -1 ? static_cast<int64_t>(0ull - static_cast<uint64_t>(dividend))
                                             : dividend / divisor;
      left->real = static_cast<double>(quotient);
      return true;
    }
    case TOKEN_MOD: {
      if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments to mod.");
      if (right->real == 0.0) return Fail(code, position, "Modulo by 0.");
      // The exact remainder: a quotient past 32 bits must not wrap it.
      left->real = RealMod(left->real, right->real);
      return true;
    }
    case TOKEN_BIT_OR:
    case TOKEN_BIT_AND:
    case TOKEN_BIT_XOR: {
      if (!BothReal(left, right)) {
        return Fail(code, position,
                    op == TOKEN_BIT_OR ? "Wrong type of arguments for |."
                                       : (op == TOKEN_BIT_AND ? "Wrong type of arguments for &."
                                                              : "Wrong type of arguments for ^."));
      }
      const int32_t a = RoundedOperand(left->real);
      const int32_t b = RoundedOperand(right->real);
      const int32_t r = op == TOKEN_BIT_OR ? (a | b) : (op == TOKEN_BIT_AND ? (a & b) : (a ^ b));
      left->real = r;
      return true;
    }
    case TOKEN_SHIFT_LEFT:
    case TOKEN_SHIFT_RIGHT: {
      if (!BothReal(left, right)) {
        return Fail(code, position,
                    op == TOKEN_SHIFT_LEFT ? "Wrong type of arguments for <<." : "Wrong type of arguments for >>.");
      }
      const int32_t a = RoundedOperand(left->real);
      // Keeps the count within 0 to 31, as C++ leaves longer shifts of 32-bit integers undefined:
      // 33 shifts by 1, and -1 by 31.
      const uint32_t s = static_cast<uint32_t>(RoundedOperand(right->real)) & 31u;
      // The left shift goes through unsigned so that bits may run into the sign, as in 1 << 31
      // giving -2147483648; the right shift keeps the sign, so -8 >> 1 is -4.
      const int32_t r = op == TOKEN_SHIFT_LEFT ? static_cast<int32_t>(static_cast<uint32_t>(a) << s) : (a >> s);
      left->real = r;
      return true;
    }
    default:
      return Fail(code, position, "Internal error: unknown binary operator.");
  }
}

// ---- Folding -------------------------------------------------------------------------

namespace {

class Folder {
 public:
  explicit Folder(const CCode* code) : code_(code) {}

  // Children come first, so 2 * 3 + 1 folds the product to 6 and then the sum to 7. The flag is
  // tested around each child because the visits return nothing; once it is set, the recursion
  // unwinds without folding more nodes.
  void Visit(CodeNode* node) {
    for (CodeNode& child : node->children) {
      if (Code_ErrorRaised()) return;
      Visit(&child);
    }
    if (Code_ErrorRaised()) return;
    switch (node->kind) {
      case NODE_VAR: Declare(*node); break;
      case NODE_VARIABLE: Variable(node); break;
      case NODE_UNARY: Unary(node); break;
      case NODE_BINARY: Binary(node); break;
      case NODE_CASE:
        if (node->children[0].kind == NODE_CONSTANT) node->kind = NODE_CONSTANT_CASE;
        break;
      default: break;
    }
  }

 private:
  // Repeated names do not count towards the limit. Names are never removed, so a declaration holds
  // for everything visited after it, whatever block it stands in.
  void Declare(const CodeNode& node) {
    for (const CodeNode& entry : node.children) {
      if (locals_.count(entry.op)) continue;
      if (static_cast<int32_t>(locals_.size()) >= kCodeMaxLocalDeclarations) {
        Code_ErrorAt(code_, entry.position, "Too many local variables.");
        return;
      }
      locals_.insert(entry.op);
    }
  }

  void Variable(CodeNode* node) {
    CodeNode& target = node->children[0];
    if (target.kind != NODE_CONSTANT) return;
    if (target.value.IsReal() && target.value.real == static_cast<double>(TARGET_UNQUALIFIED) && locals_.count(node->op))
      target.value.real = TARGET_LOCAL;
    // Nodes that stop here keep their children, yet an unqualified name of a declared local has
    // already had its target changed to TARGET_LOCAL above.
    if (node->count() > 1) return;
    if (!target.value.IsReal()) {
      Code_ErrorAt(code_, target.position, "Left hand side must be a real value.");
      return;
    }
    node->target = Real_ToInt32(Real_RoundEven(target.value.real));
    node->kind = NODE_PLAIN_VARIABLE;
    node->children.clear();
    node->height = 1;
  }

  void Unary(CodeNode* node) {
    CodeNode& operand = node->children[0];
    if (operand.kind != NODE_CONSTANT) return;
    if (!Code_UnaryOperator(code_, operand.position, node->op, &operand.value)) return;
    BecomeConstant(node, &operand.value);
  }

  void Binary(CodeNode* node) {
    CodeNode& left = node->children[0];
    CodeNode& right = node->children[1];
    if (left.kind != NODE_CONSTANT || right.kind != NODE_CONSTANT) return;
    if (!Code_BinaryOperator(code_, right.position, node->op, &left.value, &right.value)) return;
    BecomeConstant(node, &left.value);
  }

  // Takes the value over from a child, then drops the children.
  static void BecomeConstant(CodeNode* node, GameValue* value) {
    // value points into the node's children, so it has to be taken over before they are cleared.
    Value_Free(&node->value);
    node->value = *value;
    *value = GameValue{};
    node->kind = NODE_CONSTANT;
    node->op = 0;
    node->children.clear();
    node->height = 1;
  }

  const CCode* code_;
  std::unordered_set<int32_t> locals_;
};

}  // namespace

bool Code_Fold(const CCode* code, CodeNode* root) {
  // A flag left over from earlier would make Visit return at once. When the result is false, the
  // tree may be partly folded.
  Error_State().code_error_flag = false;
  Folder folder(code);
  folder.Visit(root);
  return !Code_ErrorRaised();
}
