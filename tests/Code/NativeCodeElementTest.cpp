/*
 * Exercises the element access, truth and comparison helpers that compiled code calls. Valid reads
 * and writes run directly. Failing ones take two routes: normally the error ends the process with
 * code 255, so those run in a death-test child, while with debug_evaluating set the same failure
 * raises a flag and returns a harmless value. Error and console state is global, so tests that
 * change it reset it first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/NativeCode.h"
#include "Core/Value.h"
#include "TestUtil.h"

namespace {

// A 2-row array: row 0 has 3 cells (10, 11, 12), row 1 has 1 cell (20).
void Put(GameValue* v, int32_t index, double d) {
  // The index is flat: row * kArrayRowStride + column. Index 2 is row 0, column 2, and
  // kArrayRowStride is row 1, column 0.
  const GameValue cell = Value_Real(d);
  Value_SetElement(v, &cell, index);
}

GameValue MakeArray() {
  // Starts as a plain real; the first element write turns it into an array. The caller must free
  // the result.
  GameValue v = Value_Real(0.0);
  Put(&v, 0, 10);
  Put(&v, 1, 11);
  Put(&v, 2, 12);
  Put(&v, kArrayRowStride, 20);
  return v;
}

TEST(NativeCodeElement, ReadsCellsInBounds) {
  GameValue v = MakeArray();
  GameValue e = Code_ReadElement(&v, 0, 2);
  EXPECT_EQ(e.Real(), 12);
  e = Code_ReadElement(&v, 1, 0);
  EXPECT_EQ(e.Real(), 20);
  Value_Free(&v);
}

// Built from the case name alone, so the child process and the parent arrive at the same file.
std::string LogPath(const char* name) {
  return ::testing::TempDir() + "tindral_native_" + name + ".log";
}

// In the death-test child: the fatal report goes to a log file the parent reads.
void ReadInChild(const std::string& path, int32_t row, int32_t column, bool not_array) {
  // A log left by an earlier run could otherwise satisfy the parent's search. The dialog is
  // switched off so that the child can end unattended.
  std::remove(path.c_str());
  Error_Reset();
  Error_State().dialog_enabled = false;
  Console_SetEcho(false);
  Console_SetLogFile(false, path);
  GameValue v = not_array ? Value_Real(4) : MakeArray();
  Code_ReadElement(&v, row, column);
}

struct FatalCase {
  // Also serves as the test name suffix and part of the log file name, so it must be unique and
  // use only letters, digits and underscores.
  const char* name;
  int32_t row, column;
  bool not_array;
  const char* message;
};

class NativeCodeElementDeathTest : public ::testing::TestWithParam<FatalCase> {};

TEST_P(NativeCodeElementDeathTest, StopsWithTheExactText) {
  // In this style the child runs the test again from its start, so everything it needs must come
  // from the parameter.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FatalCase& k = GetParam();
  const std::string path = LogPath(k.name);
  EXPECT_EXIT(ReadInChild(path, k.row, k.column, k.not_array), ::testing::ExitedWithCode(255),
              "")
      << k.name;
  const std::string log = testutil::ReadFile(path);
  std::remove(path.c_str());
  // The blank lines before and the newline after the message pin both ends, so a longer message
  // doesn't match.
  EXPECT_NE(log.find(std::string(":\n\n\n") + k.message + "\n"), std::string::npos)
      << k.name << ": " << log;
}

// The reported maximum is a count, not the last valid index: row 2 of 2 already fails. For columns
// it is the length of the requested row, 3 for row 0 and 1 for row 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, NativeCodeElementDeathTest,
    ::testing::Values(
        FatalCase{"not_array", 0, 0, true, "trying to index variable that is not an array"},
        FatalCase{"row_past_end", 2, 0, false,
                  "first index out of bounds request 2 maximum size is 2"},
        FatalCase{"row_far_negative", -32000, 0, false,
                  "first index out of bounds request -32000 maximum size is 2"},
        FatalCase{"row_negative", -1, 0, false,
                  "first index out of bounds request -1 maximum size is 2"},
        FatalCase{"column_past_row", 0, 5, false,
                  "second index out of bounds request 0,5 maximum size is 3"},
        FatalCase{"column_negative", 1, -1, false,
                  "second index out of bounds request 1,-1 maximum size is 1"}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

TEST(NativeCodeElement, WhileTheDebuggerEvaluatesAFailedReadGivesZero) {
  Error_Reset();
  Console_SetEcho(false);
  std::string log;
  Console_SetCapture(&log);
  // With this set, a failed read comes back as real 0 instead of ending the process.
  Error_State().debug_evaluating = true;
  GameValue v = MakeArray();
  GameValue s = Value_String("text");
  struct Case {
    const char* what;
    GameValue* value;
    int32_t row, column;
  } cases[] = {{"not an array", &s, 0, 0},
               {"row", &v, 7, 0},
               {"negative row", &v, -5, 0},
               {"column", &v, 0, 3}};
  for (const Case& k : cases) {
    // Cleared for each case, or the flag raised by the first failure would pass the later ones.
    Error_State().code_error_flag = false;
    GameValue e = Code_ReadElement(k.value, k.row, k.column);
    EXPECT_TRUE(e.IsReal()) << k.what;
    EXPECT_EQ(e.Real(), 0.0) << k.what;
    EXPECT_TRUE(Error_State().code_error_flag) << k.what;
  }
  Value_Free(&v);
  Value_Free(&s);
  // The capture points at the local log, so it has to be removed before that string goes away.
  Console_SetCapture(nullptr);
  Error_Reset();
}

TEST(NativeCodeElement, WriteGrowsTheArray) {
  GameValue v = Value_Real(0.0);
  // This is row 2, column 4 of a value that isn't an array yet. The write creates rows 0 to 2,
  // hence a row_count of 3.
  GameValue* cell = Code_WriteElementRef(&v, 2 * kArrayRowStride + 4);
  ASSERT_NE(cell, nullptr);
  Value_SetReal(cell, 7);
  ASSERT_TRUE(v.IsArray());
  EXPECT_EQ(v.arr->row_count, 3);
  EXPECT_EQ(Code_ReadElement(&v, 2, 4).Real(), 7);
  Value_Free(&v);
}

TEST(NativeCodeElement, WriteToANegativeIndexNeverGivesACellToDereference) {
  Error_Reset();
  Console_SetEcho(false);
  std::string log;
  Console_SetCapture(&log);
  Error_State().debug_evaluating = true;
  GameValue v = MakeArray();
  // A negative index gives null and the flag, so a caller has to test the pointer before storing
  // through it.
  EXPECT_EQ(Code_WriteElementRef(&v, -1), nullptr);
  EXPECT_TRUE(Error_State().code_error_flag);
  Value_Free(&v);
  Console_SetCapture(nullptr);
  Error_Reset();
}

void WriteNegativeInChild() {
  Error_Reset();
  Error_State().dialog_enabled = false;
  Console_SetEcho(false);
  GameValue v = Value_Real(0.0);
  GameValue* cell = Code_WriteElementRef(&v, -3);
  // Exit code 3 differs from the expected 255, so a call that returns null fails the test instead
  // of passing for the abort.
  if (cell == nullptr) std::exit(3);  // must not get here: the error aborts
}

TEST(NativeCodeElementDeath, WriteToANegativeIndexAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WriteNegativeInChild(), ::testing::ExitedWithCode(255), "");
}

// Truth starts strictly above 0.5. Values within the epsilon count as equal: at eps / 2 apart
// neither less nor greater holds, at eps * 2 apart they do.
TEST(NativeCodeElement, TruthAndComparisons) {
  EXPECT_FALSE(Code_IsTrue(0.5));
  EXPECT_TRUE(Code_IsTrue(0.5000001));
  EXPECT_FALSE(Code_IsTrue(-1));
  const double eps = Math_Epsilon();
  EXPECT_TRUE(Code_RealEqual(1.0, 1.0 + eps / 2));
  EXPECT_FALSE(Code_RealEqual(1.0, 1.0 + eps * 2));
  EXPECT_FALSE(Code_RealLess(1.0, 1.0 + eps / 2));
  EXPECT_TRUE(Code_RealLess(1.0, 1.0 + eps * 2));
  EXPECT_TRUE(Code_RealGreater(1.0 + eps * 2, 1.0));
  EXPECT_FALSE(Code_RealGreater(1.0 + eps / 2, 1.0));
}

}  // namespace
