// Extension packages from a container written by the project's container
// writer: a native library built by the test's CMake (reals and texts, 0 to
// 16 arguments) and a script file with constants, in a temporary game folder.
// Calls by the ids 500000 and up from compiled code (the built-in call) and
// from script text (byte code and tree), init and final functions, and each
// failure: a clear message, nothing loaded, no crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/Error.h"
#include "Base/Flags.h"
#include "Base/Paths.h"
#include "Core/Code.h"
#include "Code/CodeExec.h"
#include "Core/Constants.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Code/VM.h"
#include "Extension/Extension.h"
#include "Extension/External.h"
#include "Run/Chunks.h"
#include "Core/Container.h"
#include "Room/GlobalBuiltins.h"
#include "Run/Instance.h"
#include "Runner/CommandLine.h"
#include "Runner/PlatformService.h"
#include "Core/CodeEngine.h"
#include "Services/Platform.h"
#include "TestUtil.h"
#include "Run/BuiltinVariables.h"
#include "Variable/Variable.h"
#include "libcontainer/ContainerWriter.h"

namespace {

// Builds a small extension package as JSON text, turns it into container bytes, feeds its EXTN
// chunk to the loader and calls the result in process or through the spawned runner. Package and
// Fn produce the text, Container the bytes, and the fixture's Load and Extension_Prepare make the
// functions callable, in that order. Failure tests alter one piece of the package or its bytes and
// look for the reason in the captured console log or the load error. Functions leave notes in the
// native library, which is how the tests see what ran and in which order.
const char* kScriptFile = R"(// the script half of the fixture package
#constant FX_ANSWER 42
#constant FX_MASK $ff
#constant FX_WORD hello
#define fx_script_init
fx_note("script init");
#define fx_script_final
fx_note("script final");
#define fx_twice
return fx_add(argument0, argument0) + FX_ANSWER - 42;
#define fx_describe
return fx_upper(argument0) + fx_join(":", argument_count, ":") + fx_join("", argument1, "");
#define fx_fails
return argument0 + "text";
)";

// A function record of the description; kinds: 1 text, 2 real.
std::string Fn(const char* name, int id, std::vector<int> args, int result = 2, const char* external = nullptr) {
  // Names and numbers go into the JSON unescaped, so a name with a quote or backslash would break
  // the text. An argument list {1, 2, 1} becomes "1,2,1"; an empty one leaves "[]".
  std::string a;
  for (size_t i = 0; i < args.size(); ++i) a += (i ? "," : "") + std::to_string(args[i]);
  return std::string("{\"name\": \"") + name + "\", \"id\": " + std::to_string(id) +
         ", \"return_type\": " + std::to_string(result) + ", \"external_name\": \"" + (external ? external : name) +
         "\", \"args\": [" + a + "]}";
}

// Describes one package with a native file and a script file; tests change fields before calling
// Json(). Ids are unique across both files: 1 to 10 and 16 are native, 11 to 15 scripted. That
// makes 16 the largest id and leaves 0 unused, which the tests of out-of-range and empty ids
// depend on.
struct Package {
  std::string library = "extfixture.dll";
  std::string script = "fixture.gml";
  std::string folder = "fx";
  std::vector<std::string> native = {
      Fn("fx_init", 1, {}),         Fn("fx_final", 2, {}),        Fn("fx_zero", 3, {}),
      Fn("fx_add", 4, {2, 2}),      Fn("fx_upper", 5, {1}, 1),    Fn("fx_join", 6, {1, 2, 1}, 1),
      Fn("fx_len4", 7, {1, 1, 1, 1}), Fn("fx_sum16", 8, std::vector<int>(16, 2)), Fn("fx_note", 9, {1}),
      Fn("fx_notes", 10, {}, 1),    Fn("fx_null", 16, {}, 1)};
  // These names must match the #define blocks of the script file, since a listed function without
  // its code fails the preparation.
  std::vector<std::string> scripted = {Fn("fx_script_init", 11, {}), Fn("fx_script_final", 12, {}),
                                       Fn("fx_twice", 13, {2}), Fn("fx_describe", 14, {1, 2}),
                                       Fn("fx_fails", 15, {2})};
  // The native file comes before the script file, and the init order test expects that order. Some
  // tests edit this text by searching for exact pieces of it, so a change in spacing or key order
  // here must be carried over to their search strings.
  std::string Json() const {
    auto join = [](const std::vector<std::string>& v) {
      std::string out;
      for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + v[i];
      return out;
    };
    return "[{\"folder\": \"" + folder + "\", \"name\": \"Fixture\", \"files\": [" +
           "{\"file_name\": \"" + library + "\", \"init\": \"fx_init\", \"final\": \"fx_final\", \"kind\": 1, " +
           "\"functions\": [" + join(native) + "]}," + "{\"file_name\": \"" + script +
           "\", \"init\": \"fx_script_init\", \"final\": \"fx_script_final\", \"kind\": 2, \"functions\": [" +
           join(scripted) + "]}]}]";
  }
};

// The rest is placed straight in front of the EXTN key, so when it is not empty it must end with a
// comma. A writer error is recorded as a test failure, but the function still returns whatever
// bytes there are.
std::vector<uint8_t> Container(const std::string& extn, const std::string& rest = "") {
  std::vector<uint8_t> bytes;
  std::string error;
  const std::string json = "{" + rest + "\"EXTN\": " + extn + "}";
  EXPECT_TRUE(container::Container_WriteFromText(json, ".", bytes, error)) << error;
  return bytes;
}

// Copies the built fixture library into a folder under a name.
void PlaceLibrary(const std::string& path) {
  testutil::WriteFile(path, testutil::ReadFile(EXTENSION_FIXTURE));
}

GameValue R(double d) { return Value_Real(d); }
GameValue S(const char* t) { return Value_String(t); }

// Gives each test a temporary game folder holding the library and script, a console log to search
// and the global tables that compiled script needs. Tests that go through several packages call
// Extension_Reset between them, directly or through UseEngine.
class Extensions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stored with the .so ending although the package names extfixture.dll, so these tests also
    // cover the mapping from the declared name to the platform's library file.
    PlaceLibrary(dir_.File("extfixture.so"));
    testutil::WriteFile(dir_.File("fixture.gml"), kScriptFile);
    Paths_Reset();
    // No game.win is written for the fixture; the path serves to make the temporary folder the
    // game's folder.
    Runner_SetGameFile(dir_.File("game.win"));
    Runner_InstallPlatformService();
    Code_SetEngine(&Code_VMEngine());
    GlobalBuiltins_Install();  // argument0 ...
    Variable_BuiltIn_Init();
    Variable_Global_Init();
    Error_Reset();
    // Errors are expected in many tests, so they must go to the log and not wait in a dialog.
    Error_State().dialog_enabled = false;
    Console_SetEcho(false);
    Console_SetCapture(&log_);
  }
  void TearDown() override {
    // The capture points at log_, a member of this fixture, so it must be taken off before the
    // fixture is destroyed.
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
    Error_Reset();
  }

  // Reads the container's EXTN chunk, cut to `size` bytes when given.
  bool Load(const std::vector<uint8_t>& bytes, int64_t size = -1) {
    // The views below point into these bytes, so they are copied into a member that stays alive
    // after the call, even when the caller passed a temporary.
    bytes_ = bytes;
    ContainerView view(bytes_.data(), bytes_.size());
    std::vector<ChunkView> chunks;
    std::string error;
    EXPECT_TRUE(Container_WalkChunks(view, &chunks, &error)) << error;
    for (ChunkView c : chunks) {
      if (std::strcmp(c.tag, "EXTN") != 0) continue;
      // Changes just the local copy of the chunk view. The container around it keeps its full
      // length, so bytes past the cut are still there in memory and the loader has to respect the
      // chunk's own size to notice the cut.
      if (size >= 0) c.size = static_cast<uint32_t>(size);
      ChunkContext ctx{view, c, 13};
      return Extension_Load(ctx);
    }
    ADD_FAILURE() << "no EXTN chunk";
    return false;
  }
  // Script text and extension code both compile for the engine: byte code
  // for the VM, trees with the VM off ("-oldexec").
  std::string UseEngine(bool vm) {
    // Drops the packages first, because their script code was compiled for the engine in use
    // before. The caller therefore has to load and prepare again after this call. The returned
    // word labels failure messages.
    Extension_Reset();
    Runner_Flags().use_vm = vm ? 1 : 0;
    Code_SetEngine(&Code_VMEngine());
    return vm ? "vm" : "tree";
  }
  bool LoadAndPrepare(const Package& p) { return Load(Container(p.Json())) && Extension_Prepare(); }

  // A call as compiled code makes it: the name resolved to an id, then the built-in call.
  GameValue CallCompiled(const char* name, std::vector<GameValue> args) {
    // An unknown name records a failure and leaves -1 as the id, and the call below is still made
    // with it.
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    EXPECT_GE(id, kExtensionIdBase) << name;
    // The pointers refer to elements of args, which must not grow or shrink until the call is
    // over. This method frees the arguments; the caller frees the result.
    std::vector<GameValue*> pointers;
    for (GameValue& v : args) pointers.push_back(&v);
    GameValue result{};
    Instance self(0.0f, 0.0f, 0, 0, false);
    Function_CallBuiltin(id, &self, &self, &result, static_cast<int>(pointers.size()), pointers.data());
    for (GameValue& v : args) Value_Free(&v);
    return result;
  }

  // Script text compiled and run by the installed engine; false when it failed.
  bool RunText(const std::string& text, GameValue* result) {
    // CCode receives a pointer to the characters, so the text is held in a member that outlives
    // the code object.
    text_ = text;
    CCode code(text_.c_str(), false);
    // Text that does not compile is a mistake in the test and is recorded as a failure here. A
    // failure while running is just returned as false, so a test can expect it.
    if (!code.Compile("test")) {
      ADD_FAILURE() << text << ": " << Code_LastErrorText();
      return false;
    }
    Instance self(0.0f, 0.0f, 0, 0, false);
    return Code_Execute_Value(&self, &self, &code, result);
  }
  double TextReal(const std::string& text) {
    GameValue r{};
    EXPECT_TRUE(RunText(text, &r)) << text << ": " << Code_LastErrorText();
    const double d = r.Real();
    Value_Free(&r);
    return d;
  }
  std::string TextString(const std::string& text) {
    GameValue r{};
    EXPECT_TRUE(RunText(text, &r)) << text << ": " << Code_LastErrorText();
    // The marker keeps a wrong result type from being mistaken for an empty text in the
    // comparisons.
    std::string s = r.IsString() && r.str ? r.str : "<not a string>";
    Value_Free(&r);
    return s;
  }
  // Reads back the notes gathered in the library, each followed by a semicolon, without clearing
  // them: a later call returns the earlier notes too. Since this is itself a native call, the
  // package must be prepared and native calls must be on.
  std::string Notes() {
    GameValue r = CallCompiled("fx_notes", {});
    std::string s = r.IsString() && r.str ? r.str : "";
    Value_Free(&r);
    return s;
  }

  testutil::TempDir dir_;
  std::vector<uint8_t> bytes_;
  std::string text_;
  std::string log_;
};

TEST_F(Extensions, NativeFunctionsAnswerCompiledCode) {
  ASSERT_TRUE(LoadAndPrepare(Package())) << log_;
  struct Case {
    const char* name;
    std::vector<GameValue> args;
    double real;
    const char* text;  // null: a real result
  };
  // With the values 1 to 16 the expected 1496 is the sum of their squares; the plain sum would be
  // 136.
  std::vector<GameValue> sixteen;
  for (int i = 1; i <= 16; ++i) sixteen.push_back(R(i));
  Case cases[] = {
      {"fx_zero", {}, 42, nullptr},
      {"fx_add", {R(1.25), R(2.5)}, 3.75, nullptr},
      {"fx_upper", {S("abc")}, 0, "ABC"},
      {"fx_join", {S("<"), R(7.5), S(">")}, 0, "<7.5>"},
      {"fx_len4", {S("a"), S("bb"), S("ccc"), S("dddd")}, 1234, nullptr},
      {"fx_len4", {S("a"), R(5), S("ccc"), S("dddd")}, 1034, nullptr},  // a real where a text goes passes ""
      {"fx_sum16", std::move(sixteen), 1496, nullptr},
      {"fx_null", {}, 0, ""},
      {"fx_add", {R(1)}, 0, nullptr},  // a count other than declared calls nothing
  };
  // The expected text decides the check: null compares the real, anything else the string. For
  // fx_len4 the four text lengths 1, 2, 3 and 4 form the digits of 1234, so the case with a real
  // in second place gives 1034. The arguments are moved out and freed by the call, so a case can
  // run once.
  for (Case& c : cases) {
    const std::string name = c.name;
    GameValue r = CallCompiled(c.name, std::move(c.args));
    if (c.text) {
      ASSERT_TRUE(r.IsString()) << name;
      EXPECT_STREQ(r.str ? r.str : "", c.text) << name;
    } else {
      ASSERT_TRUE(r.IsReal()) << name;
      EXPECT_EQ(r.real, c.real) << name;
    }
    Value_Free(&r);
  }
  // Extension_GetArgCount takes the package's own id, while Function_ArgCount takes the call id,
  // which is that id plus kExtensionIdBase. An id without a function answers -100.
  EXPECT_EQ(Extension_GetArgCount(8), 16);
  EXPECT_EQ(Function_ArgCount(kExtensionIdBase + 6), 3);
  EXPECT_EQ(Function_ArgCount(kExtensionIdBase + 99), -100);
}

// The program's own folder (the executable's) is the other place a library
// may lie; the game's folder is looked at first.
TEST_F(Extensions, ALibraryBesideTheExecutableLoadsToo) {
  // The process id in the name keeps test processes running at the same time from overwriting or
  // deleting each other's copy in the shared executable folder.
  const std::string stem = "extfixture_beside_" + std::to_string(getpid());
  const std::string beside = Paths_ExecutableFolder() + stem + ".so";
  PlaceLibrary(beside);
  Package p;
  p.library = stem + ".dll";
  const bool ok = LoadAndPrepare(p);
  // Removed before the assertion, which would leave the test early on failure and the file behind.
  // A library that is already loaded stays usable after its file name is gone.
  unlink(beside.c_str());
  ASSERT_TRUE(ok) << log_;
  GameValue r = CallCompiled("fx_add", {R(20), R(22)});
  EXPECT_EQ(r.Real(), 42);
  Value_Free(&r);
}

// "-ext" on the command line: the packages prepare, and no native call is made.
TEST_F(Extensions, CallsOffLeaveNativeFunctionsUncalled) {
  Flags_Process().skip_extension_calls = 1;
  ASSERT_TRUE(LoadAndPrepare(Package())) << log_;
  GameValue r = CallCompiled("fx_zero", {});
  EXPECT_TRUE(r.IsReal());
  // A real call of fx_zero answers 42, so 0 shows that the library was not entered.
  EXPECT_EQ(r.real, 0);
  Value_Free(&r);
  ASSERT_TRUE(Extension_Initialise());
  // Calls must be on again before Notes(), which otherwise could not reach the library and would
  // look empty whatever had happened.
  Flags_Process().skip_extension_calls = 0;
  EXPECT_EQ(Notes(), "") << "neither the native init nor the script's note reached the library";
}

// Script text reaches native and script-code functions alike, on the byte-code
// VM and on the tree interpreter ("-oldexec"), and the constants resolve.
TEST_F(Extensions, ScriptTextCallsOnBothEngines) {
  // The engine is chosen before the package is prepared, as the script functions are compiled
  // during preparation. For fx_describe("ab", 7) the parts are "AB", ":2:" with the argument
  // count, and "7". FX_WORD stands for the bare name hello and adds 0 to the sum, so the constants
  // give 42 + 255 + 0.
  for (bool vm : {true, false}) {
    const std::string which = UseEngine(vm);
    ASSERT_TRUE(LoadAndPrepare(Package())) << which << ": " << log_;
    EXPECT_EQ(TextReal("return fx_add(2, 3);"), 5) << which;
    EXPECT_EQ(TextReal("return fx_twice(4.5);"), 9) << which;
    EXPECT_EQ(TextString("return fx_describe(\"ab\", 7);"), "AB:2:7") << which;
    EXPECT_EQ(TextString("return fx_join(\"x\", fx_zero(), fx_upper(\"y\"));"), "x42Y") << which;
    EXPECT_EQ(TextReal("return FX_ANSWER + FX_MASK + FX_WORD;"), 42 + 255 + 0) << which;
    // The caller's arguments are its own again after the call.
    EXPECT_EQ(TextReal("argument0 = 11; fx_twice(1); return argument0;"), 11) << which;
  }
  // Runs after the loop, so the tree interpreter is still the engine here.
  GameValue r = CallCompiled("fx_twice", {R(21)});
  EXPECT_EQ(r.Real(), 42) << "script code from compiled code";
  Value_Free(&r);
}

// The tree interpreter reports the failure with the function's name; on the
// VM a run-time error ends the process, as every VM error outside the debugger does.
TEST_F(Extensions, FailingScriptCodeNamesTheFunction) {
  UseEngine(false);
  ASSERT_TRUE(LoadAndPrepare(Package())) << log_;
  GameValue r{};
  EXPECT_FALSE(RunText("return fx_fails(1);", &r));
  Value_Free(&r);
  // Searched for anywhere in the text, because the error passes through the calling script first.
  // The direct call below has no script around it, so there the message must begin with the
  // function's name.
  EXPECT_NE(std::string(Code_LastErrorText()).find("In extension function fx_fails"), std::string::npos)
      << Code_LastErrorText();
  GameValue args[1] = {R(1)};
  GameValue result{};
  Instance self(0.0f, 0.0f, 0, 0, false);
  EXPECT_FALSE(Extension_Call(15, &self, &self, 1, args, &result));
  EXPECT_EQ(std::string(Code_LastErrorText()).rfind("In extension function fx_fails: \n", 0), 0u)
      << Code_LastErrorText();
  Value_Free(&result);
  // Extension_Call takes package ids without the 500000 base. The table reaches to the largest id,
  // 16: 17 and -1 lie outside and fail, while 0 is a slot without a function, which succeeds and
  // yields the real 0.
  EXPECT_FALSE(Extension_Call(17, &self, &self, 0, nullptr, &result)) << "past the largest id";
  EXPECT_FALSE(Extension_Call(-1, &self, &self, 0, nullptr, &result));
  EXPECT_TRUE(Extension_Call(0, &self, &self, 0, nullptr, &result)) << "an id no function uses";
  EXPECT_EQ(result.Real(), 0);
}

TEST_F(Extensions, FailingScriptCodeOnTheVMEndsTheRun) {
  UseEngine(true);
  ASSERT_TRUE(LoadAndPrepare(Package())) << log_;
  // In this style the child process starts the test binary again and repeats the test up to the
  // statement, so the engine choice and the preparation above are done in the child as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit with 0 is reached just when the error did not end the process, and then the expected
  // code 255 is missed.
  EXPECT_EXIT(
      {
        GameValue r{};
        RunText("return fx_fails(1);", &r);
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(Extensions, InitAndFinalRunInFileOrder) {
  ASSERT_TRUE(LoadAndPrepare(Package())) << log_;
  EXPECT_EQ(Notes(), "");
  // Goes through the platform service installed in SetUp, the route by which the engine starts
  // extensions, and not straight to Extension_Initialise. Notes() still works after the
  // finalisation, so finalising does not unload the library.
  ASSERT_TRUE(Services_Platform().InitialiseExtensions()) << log_;
  EXPECT_EQ(Notes(), "init;script init;");
  ASSERT_TRUE(Services_Platform().FinaliseExtensions()) << log_;
  EXPECT_EQ(Notes(), "init;script init;final;script final;");
}

TEST_F(Extensions, MissingInitOrFinalStopsWithItsName) {
  struct Case {
    const char* from;
    const char* to;
    bool init;
    const char* message;
  } cases[] = {
      {"\"init\": \"fx_init\"", "\"init\": \"fx_nowhere\"", true, "Could not locate initialization function fx_nowhere"},
      {"\"final\": \"fx_final\"", "\"final\": \"fx_gone\"", false, "Could not locate finalization function fx_gone"},
  };
  for (const Case& c : cases) {
    Extension_Reset();
    Error_Reset();
    Error_State().dialog_enabled = false;
    std::string json = Package().Json();
    // Replaces the first match, which is in the native file's entry; the script file's names
    // differ. If Json() no longer contained the searched text, find would give npos and replace
    // would throw.
    json.replace(json.find(c.from), std::strlen(c.from), c.to);
    // Preparation succeeds with the wrong name: a missing init or final function shows up when it
    // is due to run.
    ASSERT_TRUE(Load(Container(json)) && Extension_Prepare()) << log_;
    log_.clear();
    const bool ok = c.init ? Extension_Initialise() : Extension_Finalise();
    EXPECT_FALSE(ok) << c.message;
    EXPECT_NE(log_.find(c.message), std::string::npos) << log_;
  }
}

// Two packages with a function of one name or one id: the first in chunk
// order wins, by name and by id; an empty chunk prepares and starts nothing.
TEST_F(Extensions, TheFirstPackageWinsAndAnEmptyChunkHasNothing) {
  Package first, second;
  second.scripted.clear();
  second.script = "";
  // Sets up both clashes: fx_add appears again under id 30 and bound to fx_zero, and fx_other
  // reuses id 4, which belongs to the first package's fx_add.
  second.native = {Fn("fx_add", 30, {2, 2}, 2, "fx_zero"), Fn("fx_other", 4, {}, 2, "fx_zero")};
  std::string both = first.Json();
  // Joins two JSON lists by text: the first loses its closing bracket, the second its opening one,
  // and a comma goes between them.
  both.pop_back();  // the closing ']' of the package list
  std::string more = second.Json();
  both += "," + more.substr(1);
  // The second package's file list holds one file; its empty script entry is dropped.
  const std::string empty_script = ",{\"file_name\": \"\", \"init\": \"fx_script_init\", \"final\": "
                                   "\"fx_script_final\", \"kind\": 2, \"functions\": []}";
  // The literal must equal what Json() writes for a package with no script name and no scripted
  // functions. Searching from the end finds the second package's entries, here and for the init
  // and final names below.
  both.replace(both.rfind(empty_script), empty_script.size(), "");
  const std::string second_init = "\"init\": \"fx_init\", \"final\": \"fx_final\"";
  both.replace(both.rfind(second_init), second_init.size(), "\"init\": \"\", \"final\": \"\"");
  ASSERT_TRUE(Load(Container(both)) && Extension_Prepare()) << log_;
  EXPECT_EQ(Extension_FindFunction("fx_add"), 4);
  EXPECT_EQ(Extension_GetFunctionName(4), "fx_add");
  EXPECT_EQ(Extension_GetArgCount(4), 2);
  GameValue r = CallCompiled("fx_add", {R(2), R(3)});
  EXPECT_EQ(r.Real(), 5) << "the first package's fx_add, not fx_zero";
  Value_Free(&r);
  EXPECT_EQ(Extension_FindFunction("fx_other"), 4) << "found by name, called by its id: the first's slot";

  Extension_Reset();
  ASSERT_TRUE(Load(Container("[]")) && Extension_Prepare());
  GameValue none{};
  // Null instances are enough here, as the slot holds no function that could use them.
  EXPECT_TRUE(Extension_Call(0, nullptr, nullptr, 0, nullptr, &none)) << "the one slot of an empty table";
  EXPECT_FALSE(Extension_Call(1, nullptr, nullptr, 0, nullptr, &none));
  log_.clear();
  EXPECT_TRUE(Extension_Initialise());
  EXPECT_TRUE(Extension_Finalise());
  EXPECT_EQ(log_, "");
}

TEST_F(Extensions, PackagesOfTheReservedFolderAreDropped) {
  Package p;
  p.folder = "JexoGames";
  ASSERT_TRUE(LoadAndPrepare(p)) << log_;
  // Loading and preparing succeed, yet neither the functions nor the script's constants are
  // registered, and there is nothing to initialise.
  EXPECT_EQ(Extension_FindFunction("fx_add"), -1);
  GameValue v{};
  EXPECT_FALSE(Code_Constant_Find("FX_ANSWER", &v));
  EXPECT_TRUE(Extension_Initialise());
  EXPECT_EQ(log_.find("init"), std::string::npos);
}

// Every way a package cannot be prepared: a clear message, no function callable,
// every library loaded on the way unloaded again.
TEST_F(Extensions, PreparationFailuresLeaveNothingLoaded) {
  // A second folder with a real copy of the library, so that the two path cases are refused for
  // where the file lies and not because it is missing. The relative case goes up one level and
  // down again, which works as both temporary folders share a parent.
  testutil::TempDir elsewhere;
  PlaceLibrary(elsewhere.File("extfixture.so"));
  // Each change is a lambda without captures, as the field is a plain function pointer; the other
  // folder's path is therefore passed in. The argument cases mark the limits: fx_join and fx_len4
  // may take texts among three or four arguments, five with a text are refused, and seventeen
  // exceed the sixteen that fx_sum16 uses.
  struct Case {
    const char* name;
    void (*change)(Package&, const std::string& elsewhere);
    const char* message;
  } cases[] = {
      {"absolute path", [](Package& p, const std::string& e) { p.library = e + "/extfixture.so"; },
       "is not in the game's folder"},
      {"path leading up", [](Package& p, const std::string& e) { p.library = "../" + e.substr(e.rfind('/') + 1) + "/extfixture.so"; },
       "is not in the game's folder"},
      {"missing library", [](Package& p, const std::string&) { p.library = "nothere.dll"; },
       "library nothere.dll is not in the game's folder"},
      {"missing symbol", [](Package& p, const std::string&) { p.native.push_back(Fn("fx_absent", 20, {2})); },
       "has no function fx_absent"},
      {"text among five", [](Package& p, const std::string&) { p.native.push_back(Fn("fx_sum16", 20, {2, 2, 1, 2, 2})); },
       "takes reals only"},
      {"seventeen arguments", [](Package& p, const std::string&) { p.native.push_back(Fn("fx_sum16", 20, std::vector<int>(17, 2))); },
       "declares 17 arguments"},
      {"missing script file", [](Package& p, const std::string&) { p.script = "absent.gml"; },
       "script file absent.gml is not in the game's folder"},
      {"script without its code", [](Package& p, const std::string&) { p.scripted.push_back(Fn("fx_uncoded", 20, {})); },
       "has no function fx_uncoded"},
  };
  for (const Case& c : cases) {
    Extension_Reset();
    Error_Reset();  // an aborting error is shown once
    Error_State().dialog_enabled = false;
    log_.clear();
    Package p;
    c.change(p, elsewhere.path());
    // The description itself is well formed in these cases, so loading must succeed and the
    // failure must come from Extension_Prepare.
    ASSERT_TRUE(Load(Container(p.Json()))) << c.name;
    EXPECT_FALSE(Extension_Prepare()) << c.name;
    EXPECT_NE(log_.find(c.message), std::string::npos) << c.name << ": " << log_;
    // Matters most where the library had no fault, as with the missing script file: it must not
    // stay loaded. Id 4 is fx_add in a prepared package, so the failing call below shows that its
    // slot is gone too.
    EXPECT_EQ(External_Count(), 0) << c.name;
    GameValue r{};
    EXPECT_FALSE(Extension_Call(4, nullptr, nullptr, 0, nullptr, &r)) << c.name;
    Value_Free(&r);
  }
}

TEST_F(Extensions, ScriptCodeThatDoesNotCompileStopsThePreparation) {
  // Written over the fixture's script before the package is prepared, which is when the file is
  // read. The script text ends with a line break, so the added #define starts its own line.
  testutil::WriteFile(dir_.File("fixture.gml"), std::string(kScriptFile) + "#define fx_broken\nreturn (1 + ;\n");
  Package p;
  p.scripted.push_back(Fn("fx_broken", 20, {}));
  ASSERT_TRUE(Load(Container(p.Json())));
  EXPECT_FALSE(Extension_Prepare());
  EXPECT_NE(log_.find("COMPILATION ERROR in extension package Fixture"), std::string::npos) << log_;
  EXPECT_EQ(External_Count(), 0);
}

// The chunk cut at every length: each cut fails with a reason, and no package stays.
TEST_F(Extensions, EveryTruncationOfTheChunkFails) {
  const std::vector<uint8_t> bytes = Container(Package().Json());
  ContainerView view(bytes.data(), bytes.size());
  std::vector<ChunkView> chunks;
  std::string error;
  ASSERT_TRUE(Container_WalkChunks(view, &chunks, &error)) << error;
  uint32_t size = 0;
  for (const ChunkView& c : chunks)
    if (std::strcmp(c.tag, "EXTN") == 0) size = c.size;
  ASSERT_GT(size, 0u);
  // Runs from an empty chunk to one byte short. The full size is loaded afterwards, which shows
  // that the cut alone caused the failures.
  for (uint32_t cut = 0; cut < size; ++cut) {
    EXPECT_FALSE(Load(bytes, cut)) << "cut at " << cut;
    EXPECT_EQ(Extension_FindFunction("fx_init"), -1) << "cut at " << cut;
    EXPECT_EQ(Extension_GetArgCount(1), -100) << "cut at " << cut;
  }
  EXPECT_TRUE(Load(bytes, size));
  EXPECT_EQ(Extension_FindFunction("fx_init"), 1);
}

// Damaged words inside the chunk: counts past its end, offsets outside it, an
// id past the call ids. Each fails the load without a large allocation.
TEST_F(Extensions, DamagedWordsFailTheLoad) {
  const std::vector<uint8_t> good = Container(Package().Json());
  ContainerView view(good.data(), good.size());
  std::vector<ChunkView> chunks;
  std::string error;
  ASSERT_TRUE(Container_WalkChunks(view, &chunks, &error)) << error;
  uint32_t at = 0;
  for (const ChunkView& c : chunks)
    if (std::strcmp(c.tag, "EXTN") == 0) at = c.offset;
  // Reads a 32-bit word by copying, since an offset need not be aligned for a direct read.
  auto word = [&](uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, good.data() + offset, 4);
    return v;
  };
  // Follows the offsets from the chunk to the first package, its first file and that file's first
  // function. They count from the start of the container, so each can be used directly as the next
  // position. A list is a count followed by offsets: the file count is at package + 8 and its
  // first entry at package + 12.
  const uint32_t package = word(at + 4), file = word(package + 12);
  const uint32_t function = word(file + 20);
  struct Case {
    const char* name;
    uint32_t offset;
    uint32_t value;
    const char* message;
  } cases[] = {
      {"package count", at, 0x7FFFFFFF, "the count of the package list"},
      {"package offset", at + 4, 0xFFFFFFF0, "lies outside the chunk"},
      {"file count", package + 8, 0x40000000, "the count of a package's file list"},
      {"function count", file + 16, 0xFFFFFFFF, "the count of a file's function list"},
      {"function offset 0", file + 20, 0, "lists a function at offset 0"},
      {"argument count", function + 20, 0x3FFFFFFF, "the count of a function's argument types"},
      {"function id", function + 4, 0x7FFFFFF0, "has an id beyond the call ids"},
      {"name text", function, 0xFFFFFFF0, "lies outside the container"},
  };
  for (const Case& c : cases) {
    // Each case starts from an undamaged copy, so exactly one word is wrong at a time.
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.offset, &c.value, 4);
    EXPECT_FALSE(Load(bad)) << c.name;
    // Load failures leave their reason in LoadGame_LastError, unlike preparation failures, which
    // the other tests find in the console log.
    EXPECT_NE(LoadGame_LastError().find(c.message), std::string::npos) << c.name << ": " << LoadGame_LastError();
    EXPECT_EQ(Extension_FindFunction("fx_init"), -1) << c.name;
  }
}

// The runner itself: the native init runs before the first room, the final
// at the end; a package that cannot be prepared keeps the game from starting.
TEST(ExtensionsRunner, InitAtStartFinalAtExitAndFailureExitsWithOne) {
  // The least game used here: one object, one room, and no code chunks. It ends with a comma
  // because Container() puts the EXTN key right after it.
  const std::string rest =
      "\"GEN8\": {\"debug_flags\": 1, \"room_order\": [0], \"window_width\": 64, \"window_height\": 48},"
      "\"OBJT\": [{\"name\": \"objIdle\"}],"
      "\"ROOM\": [{\"name\": \"roomOnly\", \"speed\": 60}],"
      "\"CODE\": null, \"VARI\": null, \"FUNC\": null,";
  struct Case {
    const char* name;
    std::string library;
    bool starts;
  } cases[] = {{"ready", "extfixture.dll", true}, {"missing library", "gone.dll", false}};
  for (const Case& c : cases) {
    testutil::TempDir dir;
    PlaceLibrary(dir.File("extfixture.so"));
    testutil::WriteFile(dir.File("fixture.gml"), kScriptFile);
    Package p;
    p.library = c.library;
    const std::vector<uint8_t> bytes = Container(p.Json(), rest);
    testutil::WriteFile(dir.File("game.win"), std::string(bytes.begin(), bytes.end()));
    // The spawned runner is another process, so its notes cannot be read with Notes(). The
    // environment variable names a file in which they arrive instead, one per line.
    const std::string mark = dir.File("mark.txt");
    if (c.starts) {
      // The offscreen video and null audio drivers let the runner start on a machine without
      // display or sound. Reaching the main loop shows the start worked; the exit code and the
      // mark file then show that the final functions ran as well.
      const testutil::SpawnedRun run = testutil::RunUntilText(
          {testutil::BuildDir() + "/runner", "-game", dir.File("game.win")}, dir.File("out.txt"),
          {"TINDRAL_EXT_MARK=" + mark, "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"}, "Entering main loop.\n",
          100);
      ASSERT_TRUE(run.started) << c.name;
      EXPECT_TRUE(run.reached) << c.name << "\n" << run.out;
      EXPECT_EQ(run.code, 0) << c.name << "\n" << run.out;
      EXPECT_EQ(testutil::ReadFile(mark), "init\nscript init\nfinal\nscript final\n") << run.out;
    } else {
      int status = -1;
      // A start that fails ends by itself, so the command is simply run to its end, with error
      // output merged into the text that is searched.
      const std::string out = testutil::RunCommand(
          "TINDRAL_EXT_MARK=" + testutil::ShellQuote(mark) + " SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null " +
              testutil::ShellQuote(testutil::BuildDir() + "/runner") + " -game " +
              testutil::ShellQuote(dir.File("game.win")) + " 2>&1",
          &status);
      EXPECT_EQ(status, 1) << c.name << "\n" << out;
      EXPECT_EQ(out.find("Entering main loop."), std::string::npos) << out;
      EXPECT_NE(out.find("library gone.dll is not in the game's folder"), std::string::npos) << out;
      EXPECT_NE(out.find("Failed to prepare extension packages."), std::string::npos) << out;
      EXPECT_EQ(testutil::ReadFile(mark), "") << "nothing ran";
    }
  }
}

}  // namespace
