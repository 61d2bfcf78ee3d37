// The arithmetic routines of compiled code, the fatal ones as death tests.
#include <unistd.h>

#include "Core/ScriptError.h"
#include "ValueTestUtil.h"

namespace {

using valuetest::NoLeakTest;
using valuetest::SetCell;
using valuetest::TextOf;

enum class Operand { Real, String, Array };

// Builds the operand for a table row: the real 6, the text "s" or an array with the single cell 1,
// which prints as "{ 1 }". The caller frees it.
GameValue MakeOperand(Operand kind) {
  GameValue v{};
  switch (kind) {
    case Operand::Real:
      v = Value_Real(6);
      break;
    case Operand::String:
      v = Value_String("s");
      break;
    case Operand::Array:
      SetCell(&v, 0, 0, 1.0);
      break;
  }
  return v;
}

// One routine with its constant already bound, run on one kind of operand. Comparing texts lets a
// single column cover real, string and array results.
struct MathCase {
  const char* name;
  GameValue* (*run)(GameValue* out, const GameValue* v);
  Operand operand;
  const char* expected;  // the text of the result
};

// Wraps a call in a lambda without captures, which converts to the plain function pointer in the
// tables. The call has to use the names out and v, since these are the lambda's parameters.
#define ROUTINE(call) [](GameValue* out, const GameValue* v) { return call; }

// With a string or array, adding and subtracting give back the left side: "s" - 2 stays "s", while
// 10 - "s" is 10. Fractions print with two decimals, so 6 / 4 is "1.50" and 10 - 6 is "4".
// Multiplying and dividing appear here with reals only, as other kinds are fatal.
const MathCase kMathCases[] = {
    {"MulDouble real", ROUTINE(Value_MulDouble(out, v, 2.5)), Operand::Real, "15"},
    {"MulIntValue real", ROUTINE(Value_MulIntValue(out, 3, v)), Operand::Real, "18"},
    {"MulDoubleValue real", ROUTINE(Value_MulDoubleValue(out, 0.5, v)), Operand::Real, "3"},
    {"DivDouble real", ROUTINE(Value_DivDouble(out, v, 4)), Operand::Real, "1.50"},
    {"SubInt real", ROUTINE(Value_SubInt(out, v, 2)), Operand::Real, "4"},
    {"SubInt string", ROUTINE(Value_SubInt(out, v, 2)), Operand::String, "s"},
    {"SubInt array", ROUTINE(Value_SubInt(out, v, 2)), Operand::Array, "{ 1 }"},
    {"SubIntValue real", ROUTINE(Value_SubIntValue(out, 10, v)), Operand::Real, "4"},
    {"SubIntValue string", ROUTINE(Value_SubIntValue(out, 10, v)), Operand::String, "10"},
    {"SubIntValue array", ROUTINE(Value_SubIntValue(out, 10, v)), Operand::Array, "10"},
    {"SubDoubleValue real", ROUTINE(Value_SubDoubleValue(out, 0.5, v)), Operand::Real, "-5.50"},
    {"SubDoubleValue string", ROUTINE(Value_SubDoubleValue(out, 0.5, v)), Operand::String, "0.50"},
    {"SubDoubleValue array", ROUTINE(Value_SubDoubleValue(out, 0.5, v)), Operand::Array, "0.50"},
    {"AddInt real", ROUTINE(Value_AddInt(out, v, 1)), Operand::Real, "7"},
    {"AddInt string", ROUTINE(Value_AddInt(out, v, 1)), Operand::String, "s"},
    {"AddInt array", ROUTINE(Value_AddInt(out, v, 1)), Operand::Array, "{ 1 }"},
    {"AddDouble real", ROUTINE(Value_AddDouble(out, v, 0.25)), Operand::Real, "6.25"},
    {"AddDouble string", ROUTINE(Value_AddDouble(out, v, 0.25)), Operand::String, "s"},
    {"AddDouble array", ROUTINE(Value_AddDouble(out, v, 0.25)), Operand::Array, "{ 1 }"},
    {"AddIntValue real", ROUTINE(Value_AddIntValue(out, -1, v)), Operand::Real, "5"},
    {"AddIntValue string", ROUTINE(Value_AddIntValue(out, -1, v)), Operand::String, "-1"},
    {"AddIntValue array", ROUTINE(Value_AddIntValue(out, -1, v)), Operand::Array, "-1"},
    {"AddDoubleValue real", ROUTINE(Value_AddDoubleValue(out, 1.5, v)), Operand::Real, "7.50"},
    {"AddDoubleValue string", ROUTINE(Value_AddDoubleValue(out, 1.5, v)), Operand::String, "1.50"},
    {"AddDoubleValue array", ROUTINE(Value_AddDoubleValue(out, 1.5, v)), Operand::Array, "1.50"},
};

class ValueMath : public NoLeakTest {};

TEST_F(ValueMath, ResultsByOperandKind) {
  for (const MathCase& c : kMathCases) {
    GameValue v = MakeOperand(c.operand);
    std::string before = TextOf(v);
    GameValue out{};
    EXPECT_EQ(c.run(&out, &v), &out) << c.name;
    EXPECT_EQ(TextOf(out), c.expected) << c.name;
    EXPECT_EQ(TextOf(v), before) << c.name << ": the operand is never changed";
    // When the string itself is the result, out needs its own block, because out and v are both
    // freed below.
    if (c.operand == Operand::String && out.IsString()) {
      EXPECT_NE(out.str, v.str) << c.name << ": a copy of the string";
    }
    Value_Free(&out);
    Value_Free(&v);
  }
}

TEST_F(ValueMath, TheResultMayReplaceTheOperand) {
  for (const MathCase& c : kMathCases) {
    GameValue v = MakeOperand(c.operand);
    GameValue separate{};
    c.run(&separate, &v);
    // out and the operand are the same object here, so a routine must read the operand before it
    // releases what out held. The separate result, computed first, tells what to expect.
    c.run(&v, &v);  // x = x op n
    EXPECT_EQ(TextOf(v), TextOf(separate)) << c.name;
    Value_Free(&separate);
    Value_Free(&v);
  }
}

TEST_F(ValueMath, OutReleasesWhatItHeld) {
  GameValue out = Value_String("previous result");
  GameValue v = Value_Real(1);
  // The old text must be released by the routine itself. The result is a real, so the test has
  // nothing left to free.
  Value_AddInt(&out, &v, 1);
  EXPECT_EQ(TextOf(out), "2");
}

struct MathFatalCase {
  const char* name;
  GameValue* (*run)(GameValue* out, const GameValue* v);
  Operand operand;
  const char* message;
};

// The messages are regular expressions, which is why the star is escaped. The three multiply
// routines share one message whichever side the constant is on.
const MathFatalCase kFatal[] = {
    {"MulDouble string", ROUTINE(Value_MulDouble(out, v, 2)), Operand::String, "invalid type for \\*="},
    {"MulDouble array", ROUTINE(Value_MulDouble(out, v, 2)), Operand::Array, "invalid type for \\*="},
    {"MulIntValue string", ROUTINE(Value_MulIntValue(out, 2, v)), Operand::String, "invalid type for \\*="},
    {"MulIntValue array", ROUTINE(Value_MulIntValue(out, 2, v)), Operand::Array, "invalid type for \\*="},
    {"MulDoubleValue string", ROUTINE(Value_MulDoubleValue(out, 2, v)), Operand::String, "invalid type for \\*="},
    {"MulDoubleValue array", ROUTINE(Value_MulDoubleValue(out, 2, v)), Operand::Array, "invalid type for \\*="},
    {"DivDouble string", ROUTINE(Value_DivDouble(out, v, 2)), Operand::String, "invalid type for /="},
    {"DivDouble array", ROUTINE(Value_DivDouble(out, v, 2)), Operand::Array, "invalid type for /="},
};

#undef ROUTINE

TEST(ValueMathDeathTest, MultiplyAndDivideStopOnNonReals) {
  // In this style the child process starts the test program afresh and runs this test up to the
  // death statement, rather than going on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const MathFatalCase& c : kFatal) {
    // The block runs in a child process that must end with code 255 inside c.run. If the routine
    // returned, the check would fail. Nothing is freed, as the child never gets past the call.
    EXPECT_EXIT(
        {
          dup2(2, 1);  // the report goes to the standard output: let the death test see it
          GameValue v = MakeOperand(c.operand);
          GameValue out{};
          c.run(&out, &v);
        },
        ::testing::ExitedWithCode(255), c.message)
        << c.name;
  }
}

TEST(ValueMathDebugger, WhileTheDebuggerEvaluatesTheResultIsRealZero) {
  Error_Reset();
  // With this set, the same table rows that end the process above must return to the caller
  // instead, so they can run here without a child process.
  Error_State().debug_evaluating = true;
  for (const MathFatalCase& c : kFatal) {
    GameValue v = MakeOperand(c.operand);
    GameValue out = Value_String("x");
    // Cleared in every round, so that the flag checked below was raised by this routine and not by
    // an earlier row.
    Error_State().code_error_flag = false;
    c.run(&out, &v);
    EXPECT_TRUE(Error_State().code_error_flag) << c.name;
    // out started as a text, which the failing routine must release before it stores the zero.
    // Only the operand is left to free.
    EXPECT_TRUE(out.IsReal() && out.real == 0.0) << c.name;
    Value_Free(&v);
  }
  // The error state outlasts this test, so it is reset to keep the debugger mode from reaching
  // tests that run later in the same process.
  Error_Reset();
}

}  // namespace
