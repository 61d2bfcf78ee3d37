/*
 * Compiles script text with the tree engine and checks either the error it reports or the tree it
 * builds. The fixture registers the names the snippets rely on, then each test goes through
 * scripttest::Compile and reads the last error or walks the nodes from the root. The tests cover
 * messages and positions, spellings that must agree, unusual but legal forms, deep copies of a
 * tree, and nesting beyond the parser's limit. Only the last check runs a program as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "Code/CodeTree.h"
#include "Core/Constants.h"
#include "Core/Function.h"
#include "Run/BuiltinVariables.h"
#include "ScriptTestUtil.h"

namespace {

// Returns the number of arguments it received, whatever they hold.
void AnyArguments(GameValue& result, Instance*, Instance*, int argc, GameValue*) { Value_SetReal(&result, argc); }

class ScriptParse : public ::testing::Test {
 protected:
  void SetUp() override {
    scripttest::UseTreeEngine(&log);
    // The row that redeclares image_index needs that name to be known as a built-in variable.
    Variable_BuiltIn_Init();
    // Makes pi a constant, so that assigning to it is refused for want of a variable name.
    Code_Constant_Init();
    // A count of -1 accepts differing numbers of arguments, yet the error table shows that a call
    // with 17 is still refused.
    Function_Register("f", AnyArguments, -1);
    Function_Register("two", AnyArguments, 2);
  }
  std::string log;
};

// Bad code fails with the exact message at the exact position (column + 1 on its line).
TEST_F(ScriptParse, ErrorTable) {
  const struct {
    const char* text;
    const char* message;
    // Often the place where parsing stopped, not where the mistake began: "pi = 3;" reports 4, the
    // equals sign, and "x = two(1);" reports 10, the closing parenthesis, because the count is
    // known only there.
    int position;
  } cases[] = {
      {"{ a = 1 } x = 2", "Program ends before end of the code.", 11},
      {"{ a = 1 };", "Program ends before end of the code.", 10},
      {"var a, image_index;", "Cannot redeclare a builtin variable.", 8},
      {"a[1, 2, 3] = 0;", "Only 1- and 2-dimensional arrays are supported.", 12},
      {"f(1, 2", "Symbol , or ) expected.", 7},  // the end token, clamped to the text
      {"f(", "Symbol ) expected.", 3},
      {"x = f(1 2);", "Symbol , or ) expected.", 9},
      {"x = a[1 2];", "Symbol , or ] expected.", 9},
      {"x = a[1", "Symbol , or ] expected.", 8},
      {"x = a[", "Symbol ] expected.", 7},
      {"x = two(1);", "Wrong number of arguments to function or script.", 10},
      {"x = f(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17);", "Wrong number of arguments to function or script.", 48},
      {"pi = 3;", "Variable name expected.", 4},
      {"x 3;", "Assignment operator expected.", 3},
      {"x = ;", "Unexpected symbol in expression.", 5},
      {"x = (1;", "Symbol ) expected.", 7},
      {"do x += 1 y = 2;", "Keyword until expected.", 11},
      {"for i = 0", "Symbol ( expected.", 5},
      {"for (i = 0; i < 3; i += 1 x = 1;", "Symbol ) expected.", 27},
      {"switch x y = 1;", "Symbol {  expected.", 10},
      {"switch x { case 1 y = 1; }", "Symbol : expected.", 19},
      {"{ x = 1;", "Symbol  } expected.", 9},
      {"if x", "Unexpected end of code reached.", 5},
      {"x = a.(b);", "Variable name expected.", 7},
      {"x = nosuchfunction(1) + ) ;", "Unknown function or script: nosuchfunction", 5},
      {"a = 1;\nb = ;", "Unexpected symbol in expression.", 5},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(scripttest::Compile(c.text, false)->ok) << c.text;
    // The last error is shared state, so it has to be read before the next row compiles.
    EXPECT_EQ(scripttest::LastMessage(), c.message) << "code: " << c.text;
    EXPECT_EQ(scripttest::LastPosition(), c.position) << "code: " << c.text;
  }
}

// Spellings that must give the same tree.
TEST_F(ScriptParse, EquivalentForms) {
  const struct {
    const char* a;
    const char* b;
  } cases[] = {
      {"if x then y = 1 else y = 2", "if (x) y = 1; else y = 2;"},
      {"for (i = 0; i < 3; i += 1) x = 1", "for (i = 0 i < 3 i += 1) x = 1"},
      {"do x += 1 until x > 3", "do x += 1; until x > 3"},
      {"begin x := 1 end", "{ x = 1 }"},
      {"while a and not b do x = 1", "while (a && !b) x = 1"},
  };
  // Writes a tree as kind:op(children), with a comma after each child, so a leaf of kind 3 and op
  // 0 gives 3:0(). Names and constants are left out. A lambda can't call itself by name, hence the
  // self parameter, and the recursion needs the return type spelled out.
  auto shape = [](const CodeNode& n, auto&& self) -> std::string {
    std::string out = std::to_string(n.kind) + ":" + std::to_string(n.op) + "(";
    for (const CodeNode& child : n.children) out += self(child, self) + ",";
    return out + ")";
  };
  for (const auto& c : cases) {
    auto a = scripttest::Compile(c.a, false);
    auto b = scripttest::Compile(c.b, false);
    // Both trees are dereferenced below, so a failed compile must end the test here.
    ASSERT_TRUE(a->ok && b->ok) << c.a << " | " << c.b << ": " << Code_LastErrorText();
    EXPECT_EQ(shape(*a->code->root, shape), shape(*b->code->root, shape)) << c.a;
  }
}

TEST_F(ScriptParse, ShapesOfTheEdgeCases) {
  auto empty = scripttest::Compile("", false);
  ASSERT_TRUE(empty->ok);
  EXPECT_EQ(empty->code->root->kind, NODE_EMPTY_PROGRAM);

  // The comma between declared names is optional: a, b and c all count.
  auto decl = scripttest::Compile("var a, b c;", false);
  ASSERT_TRUE(decl->ok);
  EXPECT_EQ(decl->code->root->children[0].count(), 3);

  // A trailing comma adds no argument.
  auto call = scripttest::Compile("f(1,);", false);
  ASSERT_TRUE(call->ok);
  EXPECT_EQ(call->code->root->children[0].count(), 1);

  auto index = scripttest::Compile("a[1,] = 0; a[] = 0;", false);
  ASSERT_TRUE(index->ok);
  EXPECT_EQ(index->code->root->children[0].children[0].count(), 2);  // target and one index
  // Empty brackets are dropped, leaving a plain variable and not an array element.
  EXPECT_EQ(index->code->root->children[1].children[0].kind, NODE_PLAIN_VARIABLE);

  auto chain = scripttest::Compile("a = b = c;", false);
  ASSERT_TRUE(chain->ok);
  // Only the first = assigns. The second belongs to the value, where it becomes a binary operator
  // that keeps its TOKEN_ASSIGN op.
  const CodeNode& value = chain->code->root->children[0].children[1];
  EXPECT_EQ(value.kind, NODE_BINARY);
  EXPECT_EQ(value.op, TOKEN_ASSIGN);

  auto not_first = scripttest::Compile("x = !a && b;", false);
  ASSERT_TRUE(not_first->ok);
  // The ! binds tighter than &&, so the top of the value is the && and not the negation.
  EXPECT_EQ(not_first->code->root->children[0].children[1].kind, NODE_BINARY);

  auto semis = scripttest::Compile("{ ; x = 1; } ", false);
  ASSERT_TRUE(semis->ok);
  // The outer braces are the program itself, so the root's first child is the lone semicolon, kept
  // as an empty statement.
  EXPECT_EQ(semis->code->root->children[0].kind, NODE_EMPTY);
}

TEST_F(ScriptParse, CopiesAreDeepAndOwnTheirStrings) {
  auto c = scripttest::Compile("if a { s = \"text\" + b; } else x[1, 2] = f(1, \"z\");", false);
  ASSERT_TRUE(c->ok);
  CodeNode copy;
  CodeNode_Copy(&copy, c->code->root);
  auto shape = [](const CodeNode& n, auto&& self) -> std::string {
    // Unlike the shape used for equivalent forms, this one includes each node's value, so a
    // constant lost in copying shows up.
    std::string out = std::to_string(n.kind) + ":" + std::to_string(n.op) + ":" + scripttest::Show(n.value) + "(";
    for (const CodeNode& child : n.children) out += self(child, self) + ",";
    return out + ")";
  };
  EXPECT_EQ(shape(copy, shape), shape(*c->code->root, shape));
  // The path goes from the if to its block, the assignment, the + on its right side, and that
  // operator's left operand, the constant "text". Both references point into their trees, which
  // must outlive them.
  const GameValue& original = c->code->root->children[0].children[1].children[0].children[1].children[0].value;
  const GameValue& copied = copy.children[0].children[1].children[0].children[1].children[0].value;
  ASSERT_TRUE(original.IsString());
  EXPECT_NE(original.str, copied.str);  // duplicated, not shared
  EXPECT_STREQ(copied.Text(), "text");
}

// Deep nesting and long chains end with an error instead of exhausting the stack.
TEST_F(ScriptParse, DeepCodeIsACleanError) {
  const std::string parens = "x = " + std::string(200000, '(') + "1" + std::string(200000, ')') + ";";
  const int n = 20000;  // twenty times the limit
  // No brackets here, yet each + takes everything before it as its left operand, so the tree gains
  // a level per term.
  const std::string chain = [&] {
    std::string s = "x = a";
    for (int i = 0; i < n; ++i) s += "+a";
    return s + ";";
  }();
  const std::string blocks = std::string(n, '{') + std::string(n, '}');
  const std::string prefixes = "x = " + std::string(n, '-') + "1;";
  // Each if is the body of the one before, so the nesting grows without a single brace.
  const std::string ifs = [&] {
    std::string s;
    for (int i = 0; i < n; ++i) s += "if 1 ";
    return s + "x = 1;";
  }();
  const std::string dots = [&] {
    std::string s = "x = a";
    for (int i = 0; i < n; ++i) s += ".a";
    return s + ";";
  }();
  // Pointers spare copying these long strings into the list, and failure messages print just the
  // first 20 characters.
  for (const std::string* text : {&parens, &chain, &blocks, &prefixes, &ifs, &dots}) {
    EXPECT_FALSE(scripttest::Compile(*text, false)->ok) << text->substr(0, 20);
    EXPECT_EQ(scripttest::LastMessage(), "Code nested too deeply.") << text->substr(0, 20);
  }
  // Just inside the limit still compiles and runs.
  const int fine = 200;
  const std::string ok = "return " + std::string(fine, '(') + "2" + std::string(fine, ')') + ";";
  EXPECT_EQ(scripttest::RunProgram(ok), "ok: 2");
}

}  // namespace
