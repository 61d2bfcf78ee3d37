// External calls into a small C library that the test builds with gcc into a
// temporary program folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Base/Console.h"
#include "BuiltinCall.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Extension/External.h"
#include "Function/Function_Game.h"
#include "Runner/CommandLine.h"
#include "Base/Paths.h"
#include "TestUtil.h"

namespace {

// Builds a small C library with gcc for each test and drives it through the script functions that
// define, call and free external functions. The fixture compiles the library into a temporary
// folder and makes that the program folder, so a bare name such as ext.so can be found. A test
// defines a function first, then passes the id it got back as the first argument of each call. The
// C functions weight their arguments by position, so a swapped or lost argument changes the sum.
// Errors are checked through the report and result that Call returns.
const char* kLibrary = R"(
#include <stdio.h>
#include <string.h>
static int calls;
double add2(double a, double b) { ++calls; return a + b; }
double mixed(double a, const char* s, double b) { return a * 100 + (double)strlen(s) * 10 + b; }
const char* greet(const char* s) { static char buf[64]; snprintf(buf, sizeof buf, "hello %s", s); return buf; }
double weighted16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                  double a9, double a10, double a11, double a12, double a13, double a14, double a15, double a16) {
  double v[16] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16}, s = 0;
  for (int i = 0; i < 16; ++i) s += v[i] * (i + 1);
  return s;
}
double weighted5(double a, double b, double c, double d, double e) { return a + 2*b + 3*c + 4*d + 5*e; }
const char* nothing(void) { return NULL; }
double call_count(void) { return calls; }
)";

using builtintest::Call;
using Out = builtintest::CallResult;

// Each test gets its own folder and its own compiled copy of the library. TearDown detaches the
// console from log_ before the member is destroyed, since the console holds a pointer to it.
class External : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::WriteFile(dir_.File("ext.c"), kLibrary);
    int status = -1;
    // 2>&1 folds gcc's diagnostics into the output, so the assertion below prints them when the
    // build fails.
    const std::string out = testutil::RunCommand("gcc -shared -fPIC -o " + testutil::ShellQuote(dir_.File("ext.so")) +
                                                     " " + testutil::ShellQuote(dir_.File("ext.c")) + " 2>&1",
                                                 &status);
    ASSERT_EQ(status, 0) << out;
    Paths_Reset();
    // Only the folder of this path matters here: no game.win is written, but ext.so lies beside
    // it.
    Runner_SetGameFile(dir_.File("game.win"));
    InitMiscGameFunctions();
    Console_SetEcho(false);
    Console_SetCapture(&log_);
  }
  void TearDown() override {
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
  }

  static GameValue R(double d) { return Value_Real(d); }
  static GameValue S(const char* t) { return Value_String(t); }

  testutil::TempDir dir_;
  std::string log_;
};

TEST_F(External, RealStringAndMixedCalls) {
  // After the two names and a further number come the result kind, the argument count and one kind
  // for each argument, where 0 is a real and 1 a string.
  const Out add = Call("external_define", {S("ext.so"), S("add2"), R(0), R(0), R(2), R(0), R(0)});
  ASSERT_EQ(add.real, 0) << add.report;
  EXPECT_EQ(Call("external_call", {R(add.real), R(1.25), R(2.5)}).real, 3.75);
  EXPECT_EQ(Call("external_call2", {R(add.real), R(-1), R(0.5)}).real, -0.5);
  // add2 was declared with two arguments, so one value makes no call and the result reads 0.
  EXPECT_EQ(Call("external_call1", {R(add.real), R(2.5)}).real, 0) << "wrong count: no call";
  EXPECT_EQ(Call("external_call", {}).real, 0);

  // The numbered forms have no count: they take the argument kinds first and the result kind last.
  // Here real, string, real match the C signature, and the final 0 is a real result.
  const Out mixed = Call("external_define3", {S("ext.so"), S("mixed"), R(0), R(1), R(0), R(0)});
  // 2 * 100 + 4 letters * 10 + 7 = 247. With 99 in the string's place below, the length is 0 and
  // the sum 207.
  EXPECT_EQ(Call("external_call3", {R(mixed.real), R(2), S("abcd"), R(7)}).real, 247);
  EXPECT_EQ(Call("external_call", {R(mixed.real), R(2), R(99), R(7)}).real, 207) << "a real as a string passes \"\"";

  const Out greet = Call("external_define1", {S("ext.so"), S("greet"), R(1), R(1)});
  const Out g = Call("external_call1", {R(greet.real), S("world")});
  EXPECT_EQ(g.kind, static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(g.text, "hello world");
  const Out none = Call("external_define0", {S("ext.so"), S("nothing"), R(1)});
  const Out n = Call("external_call0", {R(none.real)});
  EXPECT_EQ(n.kind, static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(n.text, "") << "a NULL result reads as an empty text";
}

TEST_F(External, SixteenRealsAndTheFixedForms) {
  std::vector<GameValue> define = {S("ext.so"), S("weighted16"), R(1), R(0), R(16)};
  for (int i = 0; i < 16; ++i) define.push_back(R(0));
  const Out id = Call("external_define", std::move(define));
  ASSERT_GE(id.real, 0) << id.report;
  std::vector<GameValue> call = {R(id.real)};
  // The sum is 0.5 * (1 + 4 + ... + 256) = 748. All terms are multiples of 0.5, which doubles hold
  // exactly, so comparing with == is sound.
  double expect = 0;
  for (int i = 1; i <= 16; ++i) {
    call.push_back(R(i * 0.5));
    expect += i * 0.5 * i;
  }
  EXPECT_EQ(Call("external_call", std::move(call)).real, expect);
  // The five-argument form takes only the result kind, as its arguments can only be reals.
  const Out five = Call("external_define5", {S("ext.so"), S("weighted5"), R(0)});
  // 1 + 2 + 3 + 4 + 5 * 2 = 20; the 2 in the last place shows that the fifth value arrives.
  EXPECT_EQ(Call("external_call5", {R(five.real), R(1), R(1), R(1), R(1), R(2)}).real, 20);
}

TEST_F(External, DeclarationErrors) {
  // result_written tells two failures apart: a rejected argument list leaves the result at 0,
  // while a library or symbol that can't be found gives -1.
  struct Case {
    const char* name;
    std::vector<GameValue> args;
    const char* message;
    bool result_written;
  };
  std::vector<Case> cases;
  // The count says 2 but only one kind follows.
  cases.push_back({"one kind short", {S("ext.so"), S("mixed"), R(0), R(0), R(2), R(0)},
                   "Wrong number of arguments to external_define()", false});
  cases.push_back({"fewer than five", {S("ext.so"), S("mixed"), R(0), R(0)},
                   "Wrong number of arguments to external_define()", false});
  std::vector<GameValue> s5 = {S("ext.so"), S("weighted5"), R(0), R(0), R(5), R(0), R(1), R(0), R(0), R(0)};
  cases.push_back({"string among five", std::move(s5),
                   "DLL functions with more than 4 arguments cannot have string arguments", false});
  // The list has the right length for 17, and its kinds are all strings. The limit of 16 is still
  // what gets reported, ahead of the rule against strings.
  std::vector<GameValue> s17 = {S("ext.so"), S("weighted16"), R(0), R(0), R(17)};
  for (int i = 0; i < 17; ++i) s17.push_back(R(1));
  cases.push_back({"seventeen", std::move(s17), "DLL functions can have at most 16 arguments", false});
  cases.push_back({"missing symbol", {S("ext.so"), S("no_such_function"), R(0), R(0), R(0)},
                   "Error defining an external function.", true});
  cases.push_back({"missing library", {S("nothere.so"), S("add2"), R(0), R(0), R(0)},
                   "Error defining an external function.", true});
  for (Case& c : cases) {
    const Out r = Call("external_define", std::move(c.args));
    EXPECT_NE(r.report.find(c.message), std::string::npos) << c.name << ": " << r.report;
    EXPECT_EQ(r.real, c.result_written ? -1 : 0) << c.name;
  }
}

TEST_F(External, LibrariesLoadFromTheProgramFolderOnly) {
  testutil::TempDir elsewhere;
  // The copy is a working library, so the failures below come from where it lies and not from a
  // missing or broken file.
  ASSERT_EQ(std::system(("cp " + testutil::ShellQuote(dir_.File("ext.so")) + " " +
                         testutil::ShellQuote(elsewhere.File("ext.so")))
                            .c_str()),
            0);
  // The link's own name is inside the program folder, but its target is not, which must be refused
  // as well.
  ASSERT_EQ(symlink(elsewhere.File("ext.so").c_str(), dir_.File("link.so").c_str()), 0);
  const std::string absolute = elsewhere.File("ext.so");
  // Takes the last part of the other folder's path: /tmp/b would give ../b/ext.so. This reaches
  // the copy only when both temporary folders share a parent.
  const std::string up = "../" + elsewhere.path().substr(elsewhere.path().rfind('/') + 1) + "/ext.so";
  for (const std::string& name : {absolute, up, std::string("link.so")}) {
    const Out r = Call("external_define2", {S(name.c_str()), S("add2"), R(0), R(0), R(0)});
    EXPECT_EQ(r.real, -1) << name;
    EXPECT_NE(r.report.find("Error defining an external function."), std::string::npos) << name;
  }
  const Out dll = Call("external_define2", {S("ext.dll"), S("add2"), R(0), R(0), R(0)});
  // Id 0 also shows that the three failed definitions before it used up no ids.
  EXPECT_EQ(dll.real, 0) << "a .dll name loads the .so of the same stem";
}

TEST_F(External, FreeUnloadsByTheExactName) {
  const Out a = Call("external_define2", {S("ext.so"), S("add2"), R(0), R(0), R(0)});
  const Out b = Call("external_define2", {S("EXT.dll"), S("add2"), R(0), R(0), R(0)});
  ASSERT_EQ(b.real, -1) << "names are not folded: EXT.so does not exist";
  // A second function from the same library, so that one free can be seen to end both ids.
  const Out c = Call("external_define0", {S("ext.so"), S("call_count"), R(0)});
  EXPECT_EQ(Call("external_call2", {R(a.real), R(1), R(2)}).real, 3);
  Call("external_free", {S("ext.SO")});
  EXPECT_EQ(Call("external_call2", {R(a.real), R(1), R(2)}).real, 3) << "another spelling frees nothing";
  Call("external_free", {S("ext.so")});
  EXPECT_EQ(Call("external_call2", {R(a.real), R(1), R(2)}).real, 0);
  // call_count would return 2 after the two add2 calls above, so 0 means that the function was not
  // called.
  EXPECT_EQ(Call("external_call0", {R(c.real)}).real, 0);
  EXPECT_EQ(Call("external_call0", {R(57)}).real, 0) << "no such id";
}

}  // namespace
