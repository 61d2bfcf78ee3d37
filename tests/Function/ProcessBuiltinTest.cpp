/*
 * Tests the built-ins that reach variables by name and those that deal with the debug overlay,
 * process priority, window title and handle, and clipboard. Most calls have no self; the ones for
 * local variables go through CallSelf, which passes an instance. Hooks replace the priority setter
 * and the window handle, so the mapping can be checked without touching the real process.
 */
#include <memory>
#include <vector>

#include "BuiltinCall.h"
#include "Base/Console.h"
#include "Core/Function.h"
#include "Function/Function_Process.h"
#include "Host/Clipboard.h"
#include "Run/Instance.h"
#include "Runner/CommandLine.h"
#include "Support/ProcessServices.h"
#include "Run/BuiltinVariables.h"
#include "Run/InstanceVariables.h"
#include "Variable/Variable.h"

namespace builtintest {
namespace {

// The variable tables must exist before a built-in looks up a name, so they are set up anew for
// every test. The built-in variables are freed before the base fixture is torn down.
class ProcessBuiltins : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    InitProcessFunctions();
    Variable_SetSlotCount(0);
    Variable_BuiltIn_SetGlobalRegistrar(nullptr);
    Variable_BuiltIn_Init();
    Variable_Global_Init();
  }
  void TearDown() override {
    Variable_BuiltIn_Free();
    BuiltinTest::TearDown();
  }
};

// Calls a built-in with self.
CallResult CallSelf(Instance* self, const char* name, std::vector<GameValue> args) {
  int32_t id = -1;
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  std::vector<GameValue*> pointers;
  // The pointers are taken once args is complete and no longer grows, because a reallocation would
  // leave them dangling.
  for (GameValue& v : args) pointers.push_back(&v);
  GameValue result{};
  Function_CallBuiltin(id, self, nullptr, &result, static_cast<int>(args.size()), pointers.data());
  CallResult out;
  out.kind = result.kind;
  if (result.IsReal()) out.real = result.real;
  // The text is copied out before Value_Free releases the result. The arguments are freed here as
  // well, so a caller must not use them afterwards. Error and message are not filled in.
  if (result.IsString()) out.text = result.Text();
  Value_Free(&result);
  for (GameValue& v : args) Value_Free(&v);
  return out;
}

TEST_F(ProcessBuiltins, GlobalsByName) {
  Call("variable_global_set", {S("fresh_name"), R(5)});
  EXPECT_EQ(Call("variable_global_get", {S("fresh_name")}).real, 5);
  // A plain value can also be read as element 0 of an array.
  EXPECT_EQ(Call("variable_global_array_get", {S("fresh_name"), R(0)}).real, 5);
  EXPECT_EQ(Call("variable_global_exists", {S("fresh_name")}).real, 1);

  // 31999 is the last index allowed. Setting with a single index writes to row 0, and the two
  // reads prove that the last cell of row 0 and that of row 1 are kept apart.
  Call("variable_global_array2_set", {S("grid"), R(1), R(31999), S("cell")});
  Call("variable_global_array_set", {S("grid"), R(31999), S("row0")});
  EXPECT_EQ(Call("variable_global_array2_get", {S("grid"), R(0), R(31999)}).text, "row0");
  EXPECT_EQ(Call("variable_global_array2_get", {S("grid"), R(1), R(31999)}).text, "cell");

  struct Case {
    const char* name;
    std::vector<double> indices;
  } refused[] = {
      {"variable_global_array_get", {32000}},
      {"variable_global_array2_get", {32000, 0}},
      {"variable_global_array2_get", {0, 32000}},
      {"variable_global_array_set", {32000}},
      {"variable_global_array2_set", {0, 31999.5}},  // rounds to 32000
  };
  for (const Case& c : refused) {
    std::vector<GameValue> args = {S("grid")};
    for (double d : c.indices) args.push_back(R(d));
    // The setters need a value after the indices. Without it the call would not have the right
    // number of arguments, and the index check would not be what is tested.
    if (std::string(c.name).find("_set") != std::string::npos) args.push_back(R(7));
    CallResult r = Call(c.name, std::move(args));
    EXPECT_TRUE(r.error) << c.name;
    EXPECT_EQ(r.message, "Array index >= 32000") << c.name;
  }
  // The refused writes must have left the stored cell as it was.
  EXPECT_EQ(Call("variable_global_array2_get", {S("grid"), R(1), R(31999)}).text, "cell");
}

TEST_F(ProcessBuiltins, UnsetGlobalsAndTheOption) {
  // By default a name never set counts as existing and reads as 0. With the option on it does not
  // exist. A second, unused name is asked for there so that the earlier lookups can't influence
  // the answer.
  EXPECT_EQ(Call("variable_global_exists", {S("never_set")}).real, 1);
  EXPECT_EQ(Call("variable_global_get", {S("never_set")}).real, 0);
  Variable_SetUninitialisedAreErrors(true);
  EXPECT_EQ(Call("variable_global_exists", {S("never_set_2")}).real, 0);
  // The option is a global setting, so it is put back for the tests that follow.
  Variable_SetUninitialisedAreErrors(false);
}

TEST_F(ProcessBuiltins, LocalsByNameReachBuiltinsAndUserVariables) {
  auto inst = std::make_unique<Instance>(10.0f, 20.0f, 100123, -5, false);
  if (!inst->vars) inst->vars = new CVariableList();
  // x comes from the instance's own position, the 10 given to the constructor, while "mine" is a
  // user variable kept in its list. Both are reached through the same call.
  EXPECT_EQ(CallSelf(inst.get(), "variable_local_get", {S("x")}).real, 10);
  CallSelf(inst.get(), "variable_local_set", {S("mine"), S("v")});
  EXPECT_EQ(CallSelf(inst.get(), "variable_local_get", {S("mine")}).text, "v");
  EXPECT_EQ(CallSelf(inst.get(), "variable_local_exists", {S("mine")}).real, 1);
  CallSelf(inst.get(), "variable_local_array_set", {S("arr"), R(3), R(9)});
  EXPECT_EQ(CallSelf(inst.get(), "variable_local_array2_get", {S("arr"), R(0), R(3)}).real, 9);
  // No self: nothing is read or written.
  EXPECT_EQ(CallSelf(nullptr, "variable_local_exists", {S("mine")}).real, 0);
  CallSelf(nullptr, "variable_local_set", {S("mine"), R(1)});
}

TEST_F(ProcessBuiltins, DebugOverlayAndMessage) {
  Runner_Flags().debug_overlay = 1;
  // The overlay is bit 2 of the flags: 0.6 counts as on and turns 1 into 3, while 0.5 counts as
  // off and gives 1 again. Bit 1 must survive both.
  Call("show_debug_overlay", {R(0.6)});
  EXPECT_EQ(Runner_Flags().debug_overlay, 3);
  Call("show_debug_overlay", {S("0")});  // a string does nothing
  Call("show_debug_overlay", {R(0), R(0)});  // nor does another count
  EXPECT_EQ(Runner_Flags().debug_overlay, 3);
  Call("show_debug_overlay", {R(0.5)});
  EXPECT_EQ(Runner_Flags().debug_overlay, 1);

  std::string captured;
  Console_SetCapture(&captured);
  Call("show_debug_message", {S("hello")});
  Console_SetCapture(nullptr);
  EXPECT_NE(captured.find("hello\n"), std::string::npos);
}

std::vector<int> g_nices;
int FakeNice(int nice) {
  g_nices.push_back(nice);
  return nice < 0 ? -1 : 0;  // raising needs privileges
}

TEST_F(ProcessBuiltins, PriorityTitleAndHandle) {
  g_nices.clear();
  Support_SetNiceSetter(FakeNice);
  for (double p : {-3.0, -2.0, -1.0, 0.4, 1.0, 2.5, 3.0, 7.0}) {
    CallResult r = Call("set_program_priority", {R(p)});
    EXPECT_FALSE(r.error) << p;  // a refusal is not an error
  }
  // Priorities -3 to 3 map to falling nice values, from 19 down to -20. 0.4 is taken as 0 and 2.5
  // as 2, giving -10, and 7 is outside the range and falls back to 0.
  EXPECT_EQ(g_nices, (std::vector<int>{19, 10, 5, 0, -5, -10, -20, 0}));

  Call("set_application_title", {S("My Game")});
  // A number is not accepted as a title, so the earlier one stays.
  Call("set_application_title", {R(3)});
  EXPECT_EQ(Support_WindowTitle(), "My Game");
  EXPECT_EQ(Call("window_handle", {}).real, 0);
  // The handle has its top bit set, so it must come back as the unsigned 4294967280; read as
  // signed it would be -16.
  Support_SetWindowHandleHook([]() -> uint32_t { return 0xFFFFFFF0u; });
  EXPECT_EQ(Call("window_handle", {}).real, 4294967280.0);
}

TEST_F(ProcessBuiltins, Clipboard) {
  EXPECT_EQ(Call("clipboard_has_text", {}).real, 0);
  EXPECT_EQ(Call("clipboard_get_text", {}).text, "");
  // Setting an empty text still counts as having text, unlike a clipboard that was never set. Both
  // read as "", so only clipboard_has_text tells them apart.
  Call("clipboard_set_text", {S("")});
  EXPECT_EQ(Call("clipboard_has_text", {}).real, 1);
  EXPECT_EQ(Call("clipboard_get_text", {}).kind, VALUE_STRING);
  Call("clipboard_set_text", {S("héllo")});
  EXPECT_EQ(Call("clipboard_get_text", {}).text, "héllo");
  // Passing a number does not keep the old text: the clipboard reads as empty afterwards.
  Call("clipboard_set_text", {R(4)});
  EXPECT_EQ(Call("clipboard_get_text", {}).text, "");
}

}  // namespace
}  // namespace builtintest
