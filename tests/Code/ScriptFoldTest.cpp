/*
 * Compiles short script texts and inspects the resulting code tree, to check what is computed at
 * compile time. Constant operations must collapse into one value or fail with a message, while
 * variables keep their nodes. Other tests follow how var declarations, case labels and untaken
 * branches are treated during the same compile. Texts passed with true are expressions, and those
 * passed with false are statements.
 */
#include <gtest/gtest.h>

#include <string>

#include "Code/CodeOperator.h"
#include "Code/CodeTree.h"
#include "ScriptTestUtil.h"

namespace {

class ScriptFold : public ::testing::Test {
 protected:
  // Selects the engine before each test, since the tests read tree nodes directly.
  void SetUp() override { scripttest::UseTreeEngine(&log); }
  std::string log;
};

// Constant expressions fold at compile time into a constant code object.
TEST_F(ScriptFold, ConstantExpressionsTable) {
  // Strings show with quotes, so they can't pass for numbers. div drops the fraction: -7 div 2 is
  // -3, and 0.5 as a divisor becomes 0. Bit operators round halves to even, so 2.5 | 0 is 2 and
  // 3.5 | 0 is 4. The shift count wraps at 32, so 1 << 33 acts as 1 << 1. Comparisons chain from
  // the left: 3 > 2 > 1 is 1 > 1, which is 0.
  const struct {
    const char* text;
    const char* expected;  // the value's text, or "error: <message>"
  } cases[] = {
      {"2 + 3 * 4", "14"},
      {"\"ab\" + \"cd\"", "\"abcd\""},
      {"3 * \"ab\"", "\"ababab\""},
      {"2.5 * \"ab\"", "\"abab\""},
      {"-1 * \"ab\"", "\"\""},
      {"\"ab\" * 3", "error: Wrong type of arguments to *."},
      {"1 == 1.0000001", "0"},
      {"\"a\" < \"b\"", "1"},
      {"\"a\" == 1", "error: Cannot compare arguments."},
      {"0.5 && 0.7", "1"},
      {"0.49 || 0", "0"},
      {"1 xor 1", "0"},
      {"5 div 0", "error: Division by 0."},
      {"5 / 0", "error: Division by 0."},
      {"5 mod 0", "error: Modulo by 0."},
      {"5 div 0.5", "error: Division by 0."},
      {"(-2147483648 div -1) == 2147483648", "1"},
      {"7 div 2", "3"},
      {"-7 div 2", "-3"},
      {"7.9 div 2.9", "3"},
      {"7 mod 3", "1"},
      {"-7 mod 3", "-1"},
      {"7.5 mod 2", "1.50"},
      {"1 << 33", "2"},
      {"-8 >> 1", "-4"},
      {"1 << 31", "-2147483648"},
      {"~0", "-1"},
      {"2.5 | 0", "2"},
      {"3.5 | 0", "4"},
      {"!\"a\"", "error: Wrong type of arguments to unary operator."},
      {"\"a\" - 1", "error: Wrong type of arguments to -."},
      {"0.1 + 0.2 == 0.3", "1"},
      {"$1F", "31"},
      {"$", "0"},
      {"12.5", "12.50"},
      {"0.3 == 3 * 0.1", "1"},
      {".25", "0.25"},
      {"1 2", "1"},
      {"", "0"},
      {"3 - -2", "5"},
      {"1 < 2 < 3", "1"},
      {"3 > 2 > 1", "0"},
      {"!0 && 0", "0"},
      {"-2 * 3", "-6"},
      {"2000000000 * \"ab\"", "error: String too long."},  // 4 GB asked for: an error, not an exit
  };
  for (const auto& c : cases) {
    auto compiled = scripttest::Compile(c.text, true);
    const std::string got = compiled->ok ? scripttest::Show(compiled->code->constant)
                                         : "error: " + scripttest::LastMessage();
    EXPECT_EQ(got, c.expected) << "expression: " << c.text;
    // The right value alone isn't enough: the code object itself must have become a constant.
    if (compiled->ok) {
      EXPECT_EQ(compiled->code->kind, CODE_CONSTANT) << c.text;
    }
  }
}

// Folding stops where an operand is not a constant, and keeps the tree's shape.
TEST_F(ScriptFold, OnlyConstantOperationsDisappear) {
  // The product binds tighter, so 1 * 2 folds to 2 beneath the addition with a.
  auto a = scripttest::Compile("a + 1 * 2", true);
  ASSERT_TRUE(a->ok);
  const CodeNode* root = a->code->root;
  ASSERT_EQ(root->kind, NODE_BINARY);
  EXPECT_EQ(root->children[1].kind, NODE_CONSTANT);
  EXPECT_EQ(root->children[1].value.real, 2.0);

  // Addition groups from the left, so 1 and 2 are never operands of the same node and both
  // additions stay.
  auto b = scripttest::Compile("a + 1 + 2", true);
  ASSERT_TRUE(b->ok);
  ASSERT_EQ(b->code->root->kind, NODE_BINARY);
  EXPECT_EQ(b->code->root->children[0].kind, NODE_BINARY);  // (a + 1) + 2
}

TEST_F(ScriptFold, VarMarksLaterReferencesLocal) {
  auto after = scripttest::Compile("var i; i = 1;", false);
  ASSERT_TRUE(after->ok);
  // Child 1 of the root is the assignment after the declaration, and its child 0 is the left-hand
  // side.
  const CodeNode& assigned = after->code->root->children[1].children[0];
  ASSERT_EQ(assigned.kind, NODE_PLAIN_VARIABLE);
  EXPECT_EQ(assigned.target, TARGET_LOCAL);

  // Marking follows the order of the text: a reference ahead of the declaration stays unqualified.
  auto before = scripttest::Compile("i = 1; var i;", false);
  ASSERT_TRUE(before->ok);
  EXPECT_EQ(before->code->root->children[0].children[0].target, TARGET_UNQUALIFIED);
}

TEST_F(ScriptFold, LabelsTargetsAndFailuresInUntakenCode) {
  auto c = scripttest::Compile("switch x { case 1 + 1: y = 1; }", false);
  ASSERT_TRUE(c->ok);
  // Child 0 of the switch is the tested value, so the first label is child 1. Its 1 + 1 is already
  // 2.
  const CodeNode& label = c->code->root->children[0].children[1];
  ASSERT_EQ(label.kind, NODE_CONSTANT_CASE);
  EXPECT_EQ(label.children[0].value.real, 2.0);

  EXPECT_FALSE(scripttest::Compile("(\"abc\").x = 1;", false)->ok);
  EXPECT_EQ(scripttest::LastMessage(), "Left hand side must be a real value.");
  // Folding doesn't look at whether a branch can run, so 1 / 0 fails the compile even under if 0.
  EXPECT_FALSE(scripttest::Compile("if 0 { x = 1 / 0; }", false)->ok);
  EXPECT_EQ(scripttest::LastMessage(), "Division by 0.");
}

// The local-declaration table is bounded: one name past it fails the compile.
TEST_F(ScriptFold, TooManyLocalDeclarationsFailTheCompile) {
  // v0 and the names from the loop make exactly kCodeMaxLocalDeclarations, the largest number that
  // compiles. one_more is the first name past it.
  std::string fits = "var v0";
  for (int i = 1; i < kCodeMaxLocalDeclarations; ++i) fits += ", v" + std::to_string(i);
  EXPECT_TRUE(scripttest::Compile(fits + "; v0 = 1;", false)->ok) << Code_LastErrorText();
  EXPECT_FALSE(scripttest::Compile(fits + ", one_more;", false)->ok);
  EXPECT_EQ(scripttest::LastMessage(), "Too many local variables.");
}

}  // namespace
