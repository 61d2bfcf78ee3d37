/*
 * Builds the syntax tree of a program or a single expression from resolved tokens by recursive
 * descent, and holds the move, copy and free operations of the tree's nodes. Each parsing method
 * fills the node it is given and leaves the current token just past what it read; finished
 * children are moved into their parent, which then owns them. Errors are not returned but recorded
 * in the shared error state, so methods test that flag before going on and unwind once it is set.
 * Nesting is limited twice: by the depth of the parser's own recursion and by the height of the
 * tree it builds.
 */
#include "Code/CodeTree.h"

#include <algorithm>
#include <utility>

#include "Core/Code.h"
#include "Code/CodeStack.h"
#include "Core/Function.h"
#include "Core/ScriptError.h"
#include "Variable/Variable.h"

// ---- Nodes -----------------------------------------------------------------------

CodeNode::CodeNode(CodeNode&& from) noexcept
    : kind(from.kind), op(from.op), target(from.target), value(from.value),
      children(std::move(from.children)), position(from.position), height(from.height),
      numeric(from.numeric), slot(from.slot), fast(from.fast), run(from.run), jumps(std::move(from.jumps)),
      local_ids(std::move(from.local_ids)) {
  // The value was taken over as it stands, so the source must let go of it or both nodes would
  // free it.
  from.value = GameValue{};
}

// Frees what this node held and takes over the source's parts, leaving the source without a value
// or children. Assigning a node to itself changes nothing.
CodeNode& CodeNode::operator=(CodeNode&& from) noexcept {
  if (this == &from) return *this;
  Value_Free(&value);
  kind = from.kind;
  op = from.op;
  target = from.target;
  value = from.value;
  from.value = GameValue{};
  // The source may be one of our own children: keep them alive until it is moved.
  std::vector<CodeNode> old = std::move(children);
  children = std::move(from.children);
  position = from.position;
  height = from.height;
  numeric = from.numeric;
  slot = from.slot;
  fast = from.fast;
  run = from.run;
  jumps = std::move(from.jumps);
  local_ids = std::move(from.local_ids);
  return *this;
}

// Makes a used node equal to an empty leaf: its subtree and value are freed, the height is 1 as
// for any node without children, and slot is -1.
void CodeNode_Reset(CodeNode* node, int32_t position) {
  node->children.clear();
  Value_Free(&node->value);
  node->kind = NODE_EMPTY;
  node->op = 0;
  node->target = 0;
  node->position = position;
  node->height = 1;
  node->numeric = 0;
  node->slot = -1;
  node->fast = nullptr;
  node->run = nullptr;
  node->jumps.reset();
  node->local_ids.reset();
}

// With free_node the node itself is deleted and the pointer is dead afterwards. Without it only
// the children and the value go, while kind, op, height and the rest stay as they were. Null is
// ignored.
void CodeNode_Free(CodeNode* node, bool free_node) {
  if (node == nullptr) return;
  if (free_node) {
    delete node;
    return;
  }
  node->children.clear();
  Value_Free(&node->value);
}

// Copies the whole subtree, one recursive call per level, so the destination shares no child node
// with the source. What the destination held before is replaced.
void CodeNode_Copy(CodeNode* destination, const CodeNode* source) {
  if (destination == source) return;
  Value_Free(&destination->value);
  destination->kind = source->kind;
  destination->op = source->op;
  destination->target = source->target;
  destination->position = source->position;
  destination->height = source->height;
  destination->numeric = source->numeric;
  destination->slot = source->slot;
  destination->fast = source->fast;
  destination->run = source->run;
  // The jumps and the local ids each have a single owner, so the copy gets its own; fast and run
  // are plain copies of the source's.
  destination->jumps = source->jumps ? std::make_unique<CodeSwitchJumps>(*source->jumps) : nullptr;
  destination->local_ids = source->local_ids ? std::make_unique<std::vector<int32_t>>(*source->local_ids) : nullptr;
  if (source->value.IsArray()) {
    Value_CopyDeep(&destination->value, &source->value);
  } else {
    Value_Copy(&destination->value, &source->value);
  }
  // The copies are built aside and the destination's old children go only at the end, so the
  // source may itself be one of those children.
  std::vector<CodeNode> children(source->children.size());
  for (size_t i = 0; i < children.size(); ++i) CodeNode_Copy(&children[i], &source->children[i]);
  destination->children = std::move(children);
}

// ---- The parser --------------------------------------------------------------------

namespace {

// Holds a position in the token list and moves it only forward. An instance parses one program or
// one expression.
class Parser {
 public:
  Parser(const CCode* code, const ResolvedTokenList& tokens) : code_(code), tokens_(tokens) {
    end_.kind = TOKEN_END;
    // An error at the end of the code is reported at the last token, or at 0 when there are no
    // tokens.
    end_.position = tokens.empty() ? 0 : tokens.back().position;
  }

  // Code that starts with a brace must be one block and nothing more; other code is a list of
  // statements gathered in a block made here. No tokens at all give an empty program.
  bool Program(CodeNode* root) {
    if (Kind() == TOKEN_END) {
      *root = CodeNode(NODE_EMPTY_PROGRAM, Position());
      return true;
    }
    if (Kind() == TOKEN_BEGIN) {
      Block(root);
      // Block is called directly, not through Statement, so even a semicolon after the closing
      // brace counts as more code.
      if (!Failed() && Kind() != TOKEN_END) Error("Program ends before end of the code.");
      return !Failed();
    }
    *root = CodeNode(NODE_BLOCK, Position());
    while (!Failed() && Kind() != TOKEN_END) {
      CodeNode statement;
      Statement(&statement);
      Add(root, std::move(statement));
    }
    return !Failed();
  }

  // Empty text is valid and stands for the constant 0.
  bool Expression(CodeNode* root) {
    if (Kind() == TOKEN_END) {
      *root = CodeNode(NODE_CONSTANT, Position());
      root->value = Value_Real(0.0);
      return true;
    }
    Expr(root);
    return !Failed();
  }

 private:
  // ---- Tokens and errors ----
  const ResolvedToken& Token(size_t at) const { return at < tokens_.size() ? tokens_[at] : end_; }
  const ResolvedToken& Current() const { return Token(at_); }
  int32_t Kind() const { return Current().kind; }
  int32_t Position() const { return Current().position; }
  void Advance() {
    // The position never passes an end token or the end of the list, so callers may go on asking
    // for the current token there.
    if (at_ < tokens_.size() && tokens_[at_].kind != TOKEN_END) ++at_;
  }
  // Reads the shared flag, which is why both entry functions clear it before they parse.
  bool Failed() const { return Code_ErrorRaised(); }
  void Error(const char* message) { Code_ErrorAt(code_, Position(), message); }
  void ErrorAt(int32_t position, const char* message) { Code_ErrorAt(code_, position, message); }
  // Requires the token; false (with the error at the token found) otherwise.
  bool Expect(int32_t kind, const char* message) {
    if (Kind() != kind) {
      Error(message);
      return false;
    }
    Advance();
    return true;
  }

  // Appends a finished child and keeps the parent's height.
  void Add(CodeNode* parent, CodeNode&& child) {
    parent->height = std::max(parent->height, child.height + 1);
    // Needed besides Level: a chain such as 1+1+1+1 is read by a loop without deeper recursion,
    // yet each operator adds one to the height, here 2, 3, 4.
    if (parent->height > kCodeMaxNesting) ErrorAt(parent->position, "Code nested too deeply.");
    parent->children.push_back(std::move(child));
  }

  // Counts one level of recursion; false (with the error) when too deep.
  struct Level {
    // Placed in StatementBody, Expr and Prefix, which the parser's recursion passes through. The
    // stack is tested too, as the thread may have little left before the count is reached.
    explicit Level(Parser* p) : parser(p) {
      ++parser->depth_;
      if (parser->depth_ > kCodeMaxNesting || Code_StackExhausted()) {
        parser->Error("Code nested too deeply.");
        ok = false;
      }
    }
    // Runs for a refused level as well, matching the increment made before the test.
    ~Level() { --parser->depth_; }
    Parser* parser;
    bool ok = true;
  };

  void SkipSemicolons() {
    while (Kind() == TOKEN_SEMICOLON) Advance();
  }

  // ---- Statements ----
  void Statement(CodeNode* node) {
    // Semicolons after a statement are swallowed here, so they are optional and may repeat, and a
    // caller next sees a real token such as else or until.
    StatementBody(node);
    if (!Failed()) SkipSemicolons();
  }

  void StatementBody(CodeNode* node) {
    Level level(this);
    if (!level.ok) return;
    switch (Kind()) {
      case RESOLVED_FUNCTION: Call(node); return;
      case TOKEN_BEGIN: Block(node); return;
      case TOKEN_IF: If(node); return;
      case TOKEN_WHILE: ExpressionDo(node, NODE_WHILE); return;
      case TOKEN_DO: Do(node); return;
      case TOKEN_FOR: For(node); return;
      case TOKEN_REPEAT: Keyword(node, NODE_REPEAT, 2); return;
      case TOKEN_EXIT: Simple(node, NODE_EXIT); return;
      case TOKEN_BREAK: Simple(node, NODE_BREAK); return;
      case TOKEN_CONTINUE: Simple(node, NODE_CONTINUE); return;
      case TOKEN_WITH: ExpressionDo(node, NODE_WITH); return;
      case TOKEN_RETURN: Keyword(node, NODE_RETURN, 1); return;
      case TOKEN_SWITCH: Switch(node); return;
      case TOKEN_CASE: Case(node); return;
      case TOKEN_DEFAULT:
        Advance();
        *node = CodeNode(NODE_DEFAULT, Position());
        Expect(TOKEN_COLON, "Symbol : expected.");
        return;
      case TOKEN_VAR: Declaration(node, NODE_VAR); return;
      case TOKEN_GLOBALVAR: Declaration(node, NODE_GLOBALVAR); return;
      // The semicolon is not consumed here; Statement skips it right after.
      case TOKEN_SEMICOLON:
        *node = CodeNode(NODE_EMPTY, Position());
        return;
      case TOKEN_END: Error("Unexpected end of code reached."); return;
      default: Assignment(node); return;
    }
  }

  // Opens a statement node at the token after its keyword.
  void Open(CodeNode* node, int32_t kind) {
    Advance();
    *node = CodeNode(kind, Position());
  }

  void Simple(CodeNode* node, int32_t kind) {
    *node = CodeNode(kind, Position());
    Advance();
  }

  void AddExpression(CodeNode* parent) {
    if (Failed()) return;
    CodeNode child;
    Expr(&child);
    Add(parent, std::move(child));
  }

  void AddStatement(CodeNode* parent) {
    if (Failed()) return;
    CodeNode child;
    Statement(&child);
    Add(parent, std::move(child));
  }

  // Statements up to and past the closing brace, as a block's or a switch's body.
  void StatementsToEnd(CodeNode* node) {
    // The test for failure also ends the loop: a failed statement may leave the current token
    // where it was.
    while (!Failed() && Kind() != TOKEN_END_BLOCK) {
      if (Kind() == TOKEN_END) {
        Error("Symbol  } expected.");
        return;
      }
      AddStatement(node);
    }
    if (!Failed()) Advance();
  }

  void Block(CodeNode* node) {
    Open(node, NODE_BLOCK);
    StatementsToEnd(node);
  }

  void If(CodeNode* node) {
    Open(node, NODE_IF);
    AddExpression(node);
    if (!Failed() && Kind() == TOKEN_THEN) Advance();
    AddStatement(node);
    // An inner if looks for else first, so in "if a if b x=1 else x=2" the else belongs to b.
    if (!Failed() && Kind() == TOKEN_ELSE) {
      Advance();
      AddStatement(node);
    }
  }

  // while (condition, body) and with (target, body): an optional do between.
  void ExpressionDo(CodeNode* node, int32_t kind) {
    Open(node, kind);
    AddExpression(node);
    if (!Failed() && Kind() == TOKEN_DO) Advance();
    AddStatement(node);
  }

  // The children are the body, then the condition.
  void Do(CodeNode* node) {
    Open(node, NODE_DO);
    AddStatement(node);
    if (Failed() || !Expect(TOKEN_UNTIL, "Keyword until expected.")) return;
    AddExpression(node);
  }

  void For(CodeNode* node) {
    Open(node, NODE_FOR);
    if (!Expect(TOKEN_OPEN, "Symbol ( expected.")) return;
    // The children are start, condition, step and body, in this order. The start statement takes
    // all semicolons after it, so the condition cannot be left out: "for (;;" arrives at the
    // closing parenthesis where an expression is due.
    AddStatement(node);
    if (!Failed() && Kind() == TOKEN_SEMICOLON) Advance();
    AddExpression(node);
    // An expression does not take the semicolon after it, unlike a statement.
    if (!Failed() && Kind() == TOKEN_SEMICOLON) Advance();
    AddStatement(node);
    if (Failed() || !Expect(TOKEN_CLOSE, "Symbol ) expected.")) return;
    AddStatement(node);
  }

  // repeat (count, body) and return (value).
  void Keyword(CodeNode* node, int32_t kind, int parts) {
    Open(node, kind);
    // The expression is required, so a return without a value is an error.
    AddExpression(node);
    if (parts == 2) AddStatement(node);
  }

  // The first child is the value switched on. The rest is a flat list in which case and default
  // labels stand among the statements that follow them.
  void Switch(CodeNode* node) {
    Open(node, NODE_SWITCH);
    AddExpression(node);
    if (Failed() || !Expect(TOKEN_BEGIN, "Symbol {  expected.")) return;
    StatementsToEnd(node);
  }

  void Case(CodeNode* node) {
    Open(node, NODE_CASE);
    AddExpression(node);
    if (!Failed()) Expect(TOKEN_COLON, "Symbol : expected.");
  }

  void Declaration(CodeNode* node, int32_t kind) {
    Open(node, kind);
    // Commas are optional: "var a b" declares both. The list ends at the first token that is not a
    // variable, so it may also be empty.
    while (!Failed() && Kind() == RESOLVED_VARIABLE) {
      const ResolvedToken& name = Current();
      if (name.index < kUserVariableBase) {
        Error("Cannot redeclare a builtin variable.");
        return;
      }
      CodeNode entry(NODE_CONSTANT, name.position);
      // The entry carries only the variable's id, in op; its value is not set.
      entry.op = name.index;
      Add(node, std::move(entry));
      Advance();
      if (Kind() == TOKEN_COMMA) Advance();
    }
  }

  void Assignment(CodeNode* node) {
    *node = CodeNode(NODE_ASSIGN, Position());
    CodeNode variable;
    // The left side is read as a postfix expression, because a full one would take "a = 1" for a
    // comparison: the same token assigns and compares. After the operator it does compare, so "a =
    // b = c" stores in a whether b equals c.
    Postfix(&variable);
    if (Failed()) return;
    if (variable.kind != NODE_VARIABLE) {
      Error("Variable name expected.");
      return;
    }
    switch (Kind()) {
      case TOKEN_ASSIGN:
      case TOKEN_ADD_ASSIGN:
      case TOKEN_SUB_ASSIGN:
      case TOKEN_MUL_ASSIGN:
      case TOKEN_DIV_ASSIGN:
      case TOKEN_OR_ASSIGN:
      case TOKEN_AND_ASSIGN:
      case TOKEN_XOR_ASSIGN:
        node->op = Kind();
        break;
      default:
        Error("Assignment operator expected.");
        return;
    }
    Advance();
    Add(node, std::move(variable));
    AddExpression(node);
  }

  // ---- Expressions ----
  static bool IsLogical(int32_t k) { return k == TOKEN_AND || k == TOKEN_OR || k == TOKEN_XOR; }
  // The range test relies on the comparison tokens being numbered without others between them, as
  // the multiplicative test below does for its own.
  static bool IsComparison(int32_t k) {
    return k == TOKEN_ASSIGN || (k >= TOKEN_LESS && k <= TOKEN_GREATER);
  }
  static bool IsBitwise(int32_t k) { return k == TOKEN_BIT_OR || k == TOKEN_BIT_AND || k == TOKEN_BIT_XOR; }
  static bool IsShift(int32_t k) { return k == TOKEN_SHIFT_LEFT || k == TOKEN_SHIFT_RIGHT; }
  static bool IsAdditive(int32_t k) { return k == TOKEN_PLUS || k == TOKEN_MINUS; }
  static bool IsMultiplicative(int32_t k) { return k >= TOKEN_TIMES && k <= TOKEN_MOD; }

  void Expr(CodeNode* node) {
    Level level(this);
    if (!level.ok) return;
    Binary(node, 1);
  }

  // The binary levels, 1 (logical) to 6 (multiplicative); 7 is the prefix level.
  void Binary(CodeNode* node, int level) {
    // A combined node is placed where its leftmost operand starts, not at its operator.
    const int32_t start = Position();
    // Operands are read one level tighter, so "1+2*3" has 2*3 complete before the plus is applied,
    // and "a & b = c" compares a & b with c.
    Operand(node, level + 1);
    while (!Failed()) {
      const int32_t k = Kind();
      const bool match = (level == 1 && IsLogical(k)) || (level == 2 && IsComparison(k)) ||
                         (level == 3 && IsBitwise(k)) || (level == 4 && IsShift(k)) ||
                         (level == 5 && IsAdditive(k)) || (level == 6 && IsMultiplicative(k));
      if (!match) return;
      Advance();
      CodeNode right;
      Operand(&right, level + 1);
      if (Failed()) return;
      CodeNode combined(NODE_BINARY, start);
      combined.op = k;
      // What was read so far becomes the left child, which groups from the left: 10-3-2 is
      // (10-3)-2 = 5.
      Add(&combined, std::move(*node));
      Add(&combined, std::move(right));
      *node = std::move(combined);
    }
  }

  void Operand(CodeNode* node, int level) {
    if (level <= 6) {
      Binary(node, level);
    } else {
      Prefix(node);
    }
  }

  void Prefix(CodeNode* node) {
    const int32_t k = Kind();
    if (k != TOKEN_NOT && k != TOKEN_PLUS && k != TOKEN_MINUS && k != TOKEN_BIT_NOT) {
      Postfix(node);
      return;
    }
    // Prefix calls itself without passing through Expr, so a long run of signs has to be counted
    // here.
    Level level(this);
    if (!level.ok) return;
    *node = CodeNode(NODE_UNARY, Position());
    node->op = k;
    Advance();
    CodeNode operand;
    // Only prefix and postfix forms are taken as the operand, so "-a*b" is (-a)*b, and "!-x"
    // negates x before the not.
    Prefix(&operand);
    if (!Failed()) Add(node, std::move(operand));
  }

  void Postfix(CodeNode* node) {
    Primary(node);
    while (!Failed() && Kind() == TOKEN_DOT) {
      Advance();
      if (Kind() != RESOLVED_VARIABLE) {
        Error("Variable name expected.");
        return;
      }
      CodeNode variable;
      Variable(&variable);
      if (Failed()) return;
      // The expression so far becomes the variable's target.
      CodeNode target = std::move(*node);
      // Child 0 is the placeholder that Variable puts there. In "a.b.c" the root ends up as c,
      // with b as its target and a as the target of b.
      variable.children[0] = std::move(target);
      // Replacing the child bypasses Add, so the height is worked out again and checked here: a
      // has 2, a.b has 3, a.b.c has 4.
      variable.height = 1;
      for (const CodeNode& child : variable.children) variable.height = std::max(variable.height, child.height + 1);
      if (variable.height > kCodeMaxNesting) {
        ErrorAt(variable.position, "Code nested too deeply.");
        return;
      }
      *node = std::move(variable);
    }
  }

  void Primary(CodeNode* node) {
    switch (Kind()) {
      case RESOLVED_CONSTANT:
        *node = CodeNode(NODE_CONSTANT, Position());
        // The token list stays unchanged and frees its own value, so the node takes a copy.
        Value_Copy(&node->value, &Current().value);
        Advance();
        return;
      case RESOLVED_FUNCTION: Call(node); return;
      case RESOLVED_VARIABLE: Variable(node); return;
      case TOKEN_OPEN:
        Advance();
        // Parentheses leave no node of their own; the inner expression fills the caller's node.
        Expr(node);
        if (!Failed()) Expect(TOKEN_CLOSE, "Symbol ) expected.");
        return;
      default: Error("Unexpected symbol in expression."); return;
    }
  }

  void Call(CodeNode* node) {
    *node = CodeNode(NODE_CALL, Position());
    node->op = Current().index;
    Advance();  // the name
    Advance();  // "(" (name resolution made the name a function because of it)
    for (;;) {
      if (Failed()) return;
      // Tested before each argument, so "f()" has none and a comma before the closing parenthesis
      // adds none: "f(1,)" passes one.
      if (Kind() == TOKEN_CLOSE) break;
      if (Kind() == TOKEN_END) {
        Error("Symbol ) expected.");
        return;
      }
      AddExpression(node);
      if (Failed()) return;
      if (Kind() == TOKEN_COMMA) {
        Advance();
      } else if (Kind() != TOKEN_CLOSE) {
        Error("Symbol , or ) expected.");
        return;
      }
    }
    // A negative count means that the function takes any number up to the general maximum. The
    // closing parenthesis is still the current token, so the error points at it.
    const int32_t expected = Function_ArgCount(node->op);
    if (node->count() > kCodeMaxArguments || (expected >= 0 && expected != node->count())) {
      Error("Wrong number of arguments to function or script.");
      return;
    }
    Advance();
  }

  void Variable(CodeNode* node) {
    const ResolvedToken& name = Current();
    *node = CodeNode(NODE_VARIABLE, name.position);
    node->op = name.index;
    Advance();
    CodeNode target(NODE_CONSTANT, Position());
    target.value = Value_Real(TARGET_UNQUALIFIED);
    // Added before any index, so child 0 is the target and the indices start at child 1; Postfix
    // relies on this.
    Add(node, std::move(target));
    if (Kind() != TOKEN_OPEN_INDEX) return;
    Advance();
    int32_t indices = 0;
    for (;;) {
      if (Failed()) return;
      if (Kind() == TOKEN_CLOSE_INDEX) break;
      if (Kind() == TOKEN_END) {
        Error("Symbol ] expected.");
        return;
      }
      CodeNode index;
      Expr(&index);
      if (Failed()) return;
      // Further indices are parsed but dropped, and the error waits until the bracket closes:
      // "a[1,2,3]" keeps two, counts three and fails.
      if (++indices <= 2) Add(node, std::move(index));
      if (Kind() == TOKEN_COMMA) {
        Advance();
      } else if (Kind() != TOKEN_CLOSE_INDEX) {
        Error("Symbol , or ] expected.");
        return;
      }
    }
    Advance();
    if (indices > 2) Error("Only 1- and 2-dimensional arrays are supported.");
  }

  const CCode* code_;
  // Held by reference, so the list must outlive the parser.
  const ResolvedTokenList& tokens_;
  ResolvedToken end_;
  size_t at_ = 0;
  // The number of Level objects alive, which is separate from the height of the tree.
  int32_t depth_ = 0;
};

}  // namespace

// Whatever tree root held is freed first. After a failure root may hold a partly built tree, which
// still belongs to the caller.
bool Code_ParseProgram(const CCode* code, const ResolvedTokenList& tokens, CodeNode* root) {
  Error_State().code_error_flag = false;
  CodeNode_Reset(root, 0);
  Parser parser(code, tokens);
  return parser.Program(root);
}

bool Code_ParseExpression(const CCode* code, const ResolvedTokenList& tokens, CodeNode* root) {
  Error_State().code_error_flag = false;
  CodeNode_Reset(root, 0);
  Parser parser(code, tokens);
  return parser.Expression(root);
}
