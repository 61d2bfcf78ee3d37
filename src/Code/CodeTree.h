// The code tree of compiled script text and the parser that builds it from the
// resolved tokens: a program (a block of statements) or one expression.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Code/CodeResolve.h"
#include "Core/NativeCode.h"  // the target numbers (TARGET_SELF ...)
#include "Core/Value.h"

class CCode;
struct CodeExecContext;
struct CodeNode;

// A double and whether there is one (returned in two registers).
struct CodeRealResult {
  double value;
  bool ok;
};
// The interpreter's routine made for one node at compile time (CodeExecReal): a
// numeric expression's value, or an assignment of one performed in place; ok
// false leaves the node to the general path, nothing changed.
using CodeFastRoutine = CodeRealResult (*)(CodeExecContext* ctx, const CodeNode* node);
// The interpreter's routine that runs the node as a statement, chosen by its
// kind at compile time: a status (CodeExec).
using CodeRunRoutine = int32_t (*)(CodeExecContext* ctx, const CodeNode* node, GameValue* result);

enum CodeNodeKind : int32_t {
  NODE_EMPTY_PROGRAM = -2,
  NODE_EMPTY = -1,
  NODE_CONSTANT = 5,
  NODE_CALL = 6,
  NODE_VARIABLE = 7,
  NODE_PLAIN_VARIABLE = 8,
  NODE_IF = 13,
  NODE_WHILE = 16,
  NODE_DO = 17,
  NODE_FOR = 18,
  NODE_REPEAT = 20,
  NODE_EXIT = 21,
  NODE_BREAK = 22,
  NODE_CONTINUE = 23,
  NODE_WITH = 24,
  NODE_RETURN = 25,
  NODE_SWITCH = 26,
  NODE_CASE = 27,
  NODE_DEFAULT = 28,
  NODE_VAR = 29,
  NODE_GLOBALVAR = 30,
  NODE_CONSTANT_CASE = 31,
  NODE_ASSIGN = 101,
  NODE_BLOCK = 1000,
  NODE_UNARY = 1010,
  NODE_BINARY = 1011,
};

// A switch whose labels are all whole-number constants (or default): where
// each subject value starts, found without walking the labels. Entries are
// child indices, 0 for "no statement runs".
struct CodeSwitchJumps {
  int32_t low = 0;        // the subject value of starts[0]
  int32_t otherwise = 0;  // where any value outside the table starts
  std::vector<int32_t> starts;
};

constexpr int32_t kCodeMaxArguments = 16;
// Parsing deeper than this (nested parentheses, blocks, operator chains) is the
// compile error "Code nested too deeply."; it bounds every walk of a tree.
constexpr int32_t kCodeMaxNesting = 1000;

struct CodeNode {
  int32_t kind = NODE_EMPTY;
  int32_t op = 0;        // function id, variable id or operator token
  int32_t target = 0;    // plain variables only
  GameValue value{};     // constants; owned
  std::vector<CodeNode> children;
  int32_t position = 0;
  int32_t height = 1;    // the longest path to a leaf, counting this node
  // Gives a real without side effects when its leaves hold reals (set after
  // folding): the interpreter then computes it on doubles alone.
  uint8_t numeric = 0;    // 0, or the real operation it performs (CodeExecReal.h)
  int32_t slot = -1;      // locals: the run's cache entry for the variable, if any
  CodeFastRoutine fast = nullptr;
  CodeRunRoutine run = nullptr;
  std::unique_ptr<CodeSwitchJumps> jumps;  // switches only, made when compiling
  // The root only: the ids of the code's locals by slot, made when compiling.
  std::unique_ptr<std::vector<int32_t>> local_ids;

  CodeNode() = default;
  CodeNode(int32_t k, int32_t pos) : kind(k), position(pos) {}
  ~CodeNode() { Value_Free(&value); }
  CodeNode(CodeNode&& from) noexcept;
  CodeNode& operator=(CodeNode&& from) noexcept;
  CodeNode(const CodeNode&) = delete;
  CodeNode& operator=(const CodeNode&) = delete;

  int32_t count() const { return static_cast<int32_t>(children.size()); }
};

// Empties the node: kind -1, no children, value released, the given position.
void CodeNode_Reset(CodeNode* node, int32_t position);
// Frees the tree's children and values; the node itself when asked (it must
// then have come from new).
void CodeNode_Free(CodeNode* node, bool free_node);
// A deep copy, strings duplicated.
void CodeNode_Copy(CodeNode* destination, const CodeNode* source);

// Phase 3. Clear the code error flag; false with the first error recorded.
bool Code_ParseProgram(const CCode* code, const ResolvedTokenList& tokens, CodeNode* root);
bool Code_ParseExpression(const CCode* code, const ResolvedTokenList& tokens, CodeNode* root);
