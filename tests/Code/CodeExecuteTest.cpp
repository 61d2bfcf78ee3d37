/*
 * Checks how code entries are bound, compiled and run: native handlers from a table, byte code
 * from a container, and plain script text. A CCode picks its source when it is built, so the table
 * or container has to be installed first. Code_Execute then runs it against a self and an other
 * instance, and a failure shows up in the return value and in Code_LastErrorText. Engines,
 * containers, flags and error state are process-wide, which is why the fixture sets them before
 * each test and clears them afterwards. CEvent sits on top, building names from object and event
 * and guarding the relative flag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Code.h"
#include "Core/CodeEngine.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Run/Instance.h"
#include "Runner/CommandLine.h"

namespace {

// --- A demonstration table of hand-written compiled code ---------------------------
// Slot 0 is x, slot 1 is y, slot 2 counts how often the handler ran.

int g_calls = 0;
// Starts true, so a false seen later can only have been written by the Create handler.
bool g_relativeSeen = true;

// Step: y = x * 2 + other.x; count += 1
void Object_objDemo_Step_0(Instance* self, Instance* other) {
  ++g_calls;
  const double x = self->slots.Peek(0)->Real();
  // For x = 5 and an other whose x is 100 this gives 5 * 2 + 100 = 110. Slot 1 is never read, so a
  // second run gives the same y.
  Value_SetReal(self->slots.Cell(1), x * 2 + other->slots.Peek(0)->Real());
  // Unlike y this builds on its old value, so running twice leaves 2 when the slot starts as 0.
  Value_SetReal(self->slots.Cell(2), self->slots.Peek(2)->Real() + 1);
}

void Object_objDemo_Create_0(Instance* self, Instance*) {
  g_relativeSeen = Code_ArgumentRelative();
  Value_SetString(self->slots.Cell(1), "created");
}

GameValue* Script_scrDouble(Instance*, Instance*, GameValue* result, int32_t argc,
                            GameValue** args) {
  // The argument count is tested before args[0] is touched; a call without arguments gives -1.
  Value_SetReal(result, argc > 0 ? args[0]->Real() * 2 : -1);
  return result;
}

// The position in this table is the index given to CCode: 1 is Step, 2 is Create, 3 is the empty
// Draw entry. Reordering rows breaks the tests that use these numbers. Scripts fill the third
// column, event handlers the second.
const NativeCodeEntry kTable[] = {
    {"tdl_Script_scrDouble", nullptr, Script_scrDouble},
    {"tdl_Object_objDemo_Step_0", Object_objDemo_Step_0, nullptr},
    {"tdl_Object_objDemo_Create_0", Object_objDemo_Create_0, nullptr},
    {"tdl_Object_objDemo_Draw_0", nullptr, nullptr},  // not written yet
};

struct DemoInstance {
  Instance inst;
  explicit DemoInstance(double x) {
    // The slots have to exist before Cell(0) is written. Three are made, since the Step handler
    // uses slots 0 to 2.
    inst.slots.Make(3);
    *inst.slots.Cell(0) = Value_Real(x);
  }
};

class CodeExecute : public ::testing::Test {
 protected:
  // Installs the native table and sends console output to the log string, so tests can search what
  // was reported.
  void SetUp() override {
    Error_Reset();
    Console_SetEcho(false);
    Console_SetCapture(&log);
    Error_State().dialog_enabled = false;
    Runner_Flags().use_vm = 1;
    // The count is written by hand and must follow the length of kTable.
    NativeCode_SetTable({kTable, 4, true});
    g_calls = 0;
  }
  // Drops the pointers to engine, container and log, so no later test reaches an object that
  // belonged to this one.
  void TearDown() override {
    NativeCode_SetTable({});
    Code_SetEngine(nullptr);
    Code_SetContainer(nullptr);
    Runner_Flags().use_vm = 1;
    Console_SetCapture(nullptr);
    Error_Reset();
  }
  std::string log;
};

TEST_F(CodeExecute, EventHandlerReadsAndWritesInstanceSlots) {
  DemoInstance self(5), other(100);
  CCode code(1, false);
  EXPECT_EQ(code.name, "tdl_Object_objDemo_Step_0");
  // The entry is bound by address into kTable, not copied, so the table has to live as long as the
  // code.
  EXPECT_EQ(code.native, &kTable[1]);
  EXPECT_TRUE(code.compiled);
  EXPECT_FALSE(code.from_text);
  GameValue result{};
  // Two runs tell the two writes apart: y stays 110, while the count in slot 2 goes up to 2.
  EXPECT_TRUE(Code_Execute(&self.inst, &other.inst, &code, &result));
  EXPECT_TRUE(Code_Execute(&self.inst, &other.inst, &code, &result));
  EXPECT_EQ(self.inst.slots.Peek(1)->Real(), 110);
  EXPECT_EQ(self.inst.slots.Peek(2)->Real(), 2);
  EXPECT_EQ(g_calls, 2);
}

TEST_F(CodeExecute, ClearsTheErrorFlagBeforeRunning) {
  DemoInstance self(1);
  CCode code(1, false);
  // A flag left over from an earlier failure must not make a good run look failed.
  Error_State().code_error_flag = true;
  // A null result pointer is accepted here, and self may also serve as other.
  EXPECT_TRUE(Code_Execute(&self.inst, &self.inst, &code, nullptr));
  EXPECT_FALSE(Error_State().code_error_flag);
}

TEST_F(CodeExecute, AnEntryWithoutAFunctionRunsNothing) {
  CCode unwritten(3, false);
  EXPECT_EQ(unwritten.name, "tdl_Object_objDemo_Draw_0");
  // With no function to call, the null instances are never used and the run still counts as a
  // success.
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, &unwritten, nullptr));
  // Index 40 lies beyond the four entries, so nothing is bound and the name stays empty; building
  // it is not an error.
  CCode outside(40, false);
  EXPECT_EQ(outside.native, nullptr);
  EXPECT_TRUE(outside.name.empty());
}

TEST_F(CodeExecute, CodeEntriesJoinAndLeaveTheCodeObjectList) {
  // Compared as a difference, because other code objects may already be in the list.
  const int32_t before = CodeObjectList().count;
  {
    CCode first(1, false);
    CCode second(2, true);
    CCode text("x = 1", false);
    // Three objects are built but the count rises by two: code made from text gets index -1 and
    // stays out of the list.
    EXPECT_EQ(CodeObjectList().count, before + 2);
    // New entries go in at the head, so the list runs from newest to oldest.
    EXPECT_EQ(CodeObjectList().head, &second);
    EXPECT_EQ(second.next, &first);
    // The second constructor argument chooses an expression rather than a statement block.
    EXPECT_EQ(second.kind, CODE_EXPRESSION);
    EXPECT_EQ(text.index, -1);
    EXPECT_TRUE(text.from_text);
    EXPECT_FALSE(text.compiled);
  }
  EXPECT_EQ(CodeObjectList().count, before);
}

TEST_F(CodeExecute, UnderOldExecNativeCodeNeverRuns) {
  // Turning the VM off selects the tree interpreter, and the native function is not used even
  // though the entry is bound to one.
  Runner_Flags().use_vm = 0;
  DemoInstance self(1);
  CCode code(1, false);
  GameValue result{};
  EXPECT_FALSE(Code_Execute(&self.inst, &self.inst, &code, &result));
  EXPECT_EQ(g_calls, 0);
  EXPECT_NE(std::string(Code_LastErrorText()).find("No interpreter for code trees"),
            std::string::npos)
      << Code_LastErrorText();
  // Clears the first message, so the next search can only match the second failure.
  Error_Reset();
  // The missing self is noticed before the missing interpreter, hence the different message.
  EXPECT_FALSE(Code_Execute(nullptr, &self.inst, &code, &result));
  EXPECT_NE(std::string(Code_LastErrorText()).find("Internal Error: Executing code for nil instance."),
            std::string::npos);
}

TEST_F(CodeExecute, TextThatWasNotCompiledFailsClearly) {
  // The outcome and the message must be the same with the VM on and off.
  for (uint8_t vm : {1, 0}) {
    Runner_Flags().use_vm = vm;
    Error_Reset();
    DemoInstance self(1);
    CCode code("x = 1", false);
    // Starts as a number, so the text "ERROR" found later must have been written by the failing
    // call.
    GameValue result = Value_Real(3);
    EXPECT_FALSE(Code_Execute(&self.inst, &self.inst, &code, &result)) << "vm " << int(vm);
    EXPECT_STREQ(Code_LastErrorText(),
                 "Error in code at line 1:\n   x = 1\n\nat position 1: Internal Error: Executing "
                 "non-compiled code->")
        << "vm " << int(vm);
    // This variant also puts a text in the result on failure, which is then freed because it is a
    // string value.
    EXPECT_FALSE(Code_Execute_Value(&self.inst, &self.inst, &code, &result));
    EXPECT_STREQ(result.Text(), "ERROR");
    Value_Free(&result);
  }
}

TEST_F(CodeExecute, CompileWithoutACompilerFails) {
  CCode code("a b", true);
  // The blank and the tab in the name each become an underscore, and the name is kept even though
  // compiling fails.
  EXPECT_FALSE(code.Compile("Script name\twith blanks"));
  EXPECT_EQ(code.name, "Script_name_with_blanks");
  EXPECT_FALSE(code.compiled);
  EXPECT_STREQ(Code_LastErrorText(),
               "Error in expression: a b\n position 1: Internal Error: No compiler for script "
               "text.");
}

// An engine whose compiler folds everything to the constant 5.
class FoldingEngine : public NullCodeEngine {
 public:
  // Turns the code into a constant, so running it needs neither an interpreter nor an instance.
  bool Compile(CCode* c) override {
    c->kind = CODE_CONSTANT;  // as folding 2+3 would
    c->constant = Value_Real(5);
    return true;
  }
};

TEST_F(CodeExecute, CompileTwiceFails) {
  // Static because the engine pointer stays set until TearDown, when the test's locals are already
  // gone.
  static FoldingEngine engine;
  Code_SetEngine(&engine);
  CCode code("2+3", true);
  ASSERT_TRUE(code.Compile("expr"));
  EXPECT_TRUE(code.compiled);
  GameValue result{};
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result));
  EXPECT_EQ(result.Real(), 5);
  Error_Reset();
  // Compiling is allowed once per code object; the second attempt fails before it can replace the
  // constant.
  EXPECT_FALSE(code.Compile("expr"));
  EXPECT_NE(std::string(Code_LastErrorText()).find("Internal Error: Recompiling compiled code."),
            std::string::npos);
}

// A container with byte code for code entry 0 only.
const uint32_t kWords[] = {0x1, 0x2, 0x3};
const uint32_t kDebug[] = {7, 8};
class ByteCodeContainer final : public ICodeContainer {
 public:
  bool HasByteCode() const override { return true; }
  int32_t EntryCount() const override { return 1; }
  bool Entry(int32_t index, CodeEntryInfo* out) const override {
    if (index != 0) return false;
    out->name = "gml_Object_obj_Step_0";
    out->words = kWords;
    // This size is in bytes, three words of four, whereas debug_count below is in words. The two
    // debug words are therefore bound as 8 bytes.
    out->size = 12;
    out->source_text = "x += 1";
    out->debug_words = kDebug;
    out->debug_count = 2;
    return true;
  }
};

// A VM that counts its runs and gives 9.
class CountingVm : public NullCodeEngine {
 public:
  bool ExecuteByteCode(CCode*, Instance*, Instance*, GameValue* r) override {
    ++runs;
    Value_SetReal(r, 9);
    return true;
  }
  int runs = 0;
};

TEST_F(CodeExecute, ByteCodeEntriesBindToTheirWordsAndNeedTheVM) {
  // SetUp installed native code; the table is emptied so that index 0 binds to the container's
  // words.
  NativeCode_SetTable({});
  static ByteCodeContainer container;
  Code_SetContainer(&container);
  CCode code(0, false);
  ASSERT_NE(code.code, nullptr);
  // The words are used in place, so the container's data must outlive the code.
  EXPECT_EQ(code.code->data, kWords);
  EXPECT_EQ(code.code->size, 12);
  ASSERT_NE(code.debug, nullptr);
  EXPECT_EQ(code.debug->size, 8);
  EXPECT_EQ(code.name, "gml_Object_obj_Step_0");
  EXPECT_EQ(code.text, "x += 1");
  // The container refuses index 1, which leaves the code unbound and unnamed.
  CCode outside(1, false);
  EXPECT_EQ(outside.code, nullptr);
  EXPECT_TRUE(outside.name.empty());

  // Binding works without an engine, but running byte code does not.
  EXPECT_FALSE(Code_Execute(nullptr, nullptr, &code, nullptr));
  EXPECT_NE(std::string(Code_LastErrorText()).find("No virtual machine"), std::string::npos);

  static CountingVm vm;
  vm.runs = 0;
  Code_SetEngine(&vm);
  GameValue result{};
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result));
  EXPECT_EQ(vm.runs, 1);
  EXPECT_EQ(result.Real(), 9);
}

// One code entry of the given words and number of texts.
class WordsContainer final : public ICodeContainer {
 public:
  // Takes the words by value and keeps them, so the pointer given out by Entry stays valid as long
  // as the container does.
  WordsContainer(std::vector<uint32_t> words, int32_t strings) : words_(std::move(words)), strings_(strings) {}
  bool HasByteCode() const override { return true; }
  int32_t EntryCount() const override { return 1; }
  bool Entry(int32_t index, CodeEntryInfo* out) const override {
    if (index != 0) return false;
    out->name = "gml_Script_bad";
    out->words = words_.data();
    out->size = static_cast<int32_t>(words_.size() * 4);
    out->string_count = strings_;
    return true;
  }

 private:
  std::vector<uint32_t> words_;
  int32_t strings_;
};

// Byte code from a file that would jump or read outside itself is refused when
// bound, with an error naming the entry, and never reaches the VM.
TEST_F(CodeExecute, MalformedByteCodeEntriesAreRefused) {
  NativeCode_SetTable({});
  // The text operands show the bound: with two texts, index 1 is accepted and index 2 is refused.
  struct Case {
    std::vector<uint32_t> words;
    int32_t strings;
    bool accepted;
  } cases[] = {
      {{0xC00F0001u, 0xB7FFFFFFu}, 0, true},
      {{0xC0060000u, 1}, 2, true},
      {{0xC00F0001u, 0xB7000005u}, 0, false},  // jumps past the end
      {{0xC0060000u, 2}, 2, false},            // names a text that is not there
      {{0xC0000000u, 0}, 0, false},            // operand cut off
  };
  static CountingVm vm;
  Code_SetEngine(&vm);
  for (const Case& c : cases) {
    Error_Reset();
    // The VM is shared by all cases, so its count starts again for each.
    vm.runs = 0;
    WordsContainer container(c.words, c.strings);
    Code_SetContainer(&container);
    {
      // The inner scope ends the code's life before the container is removed, since the code
      // points into the container's words.
      CCode code(0, false);
      EXPECT_EQ(code.code != nullptr, c.accepted) << std::hex << c.words[1];
      GameValue result{};
      // The return value is not looked at; the run count and the error text decide.
      Code_Execute(nullptr, nullptr, &code, &result);
      EXPECT_EQ(vm.runs, c.accepted ? 1 : 0) << std::hex << c.words[1];
      std::string error = Code_LastErrorText();
      EXPECT_EQ(error.find("Malformed byte code in gml_Script_bad") != std::string::npos, !c.accepted)
          << error;
      Value_Free(&result);
    }
    Code_SetContainer(nullptr);
  }
}

TEST_F(CodeExecute, ReportedFailureIsANonAbortingRuntimeError) {
  CCode code("x = 1", false);
  // Reporting turns the failure into a logged error: it is marked as occurred, but the flag is
  // cleared and the game is not ended.
  Code_Execute_Report(nullptr, nullptr, &code, nullptr);
  EXPECT_FALSE(Error_State().code_error_flag);
  EXPECT_FALSE(Error_State().ended);
  EXPECT_TRUE(Error_State().occurred);
  EXPECT_NE(log.find("Executing non-compiled code"), std::string::npos) << log;
}

TEST_F(CodeExecute, EventRunsWithTheRelativeFlagClearedAndRestored) {
  DemoInstance self(1);
  CEvent event;
  event.LoadIndex(2);
  EXPECT_TRUE(event.Compile("objDemo", "Create", 1));
  // Set before the event runs; the handler must see false, and the caller must find true again
  // afterwards.
  Code_ArgumentRelative() = true;
  g_relativeSeen = true;
  EXPECT_TRUE(event.Run(&self.inst, &self.inst));
  EXPECT_FALSE(g_relativeSeen);
  EXPECT_TRUE(Code_ArgumentRelative());
  EXPECT_STREQ(self.inst.slots.Peek(1)->Text(), "created");
  // Put back by hand, because TearDown does not touch this flag.
  Code_ArgumentRelative() = false;
}

TEST_F(CodeExecute, TextEventCompileFailureIsReported) {
  CEvent event;
  // No compiler is installed in this test, so compiling text fails whatever it says. The failure
  // is written to the console, and the code is still named from object, event and number.
  event.LoadText("x = ");
  EXPECT_FALSE(event.Compile("objDemo", "Step", 1));
  EXPECT_NE(log.find("COMPILATION ERROR in code action\n"), std::string::npos) << log;
  EXPECT_EQ(event.code->name, "Object.objDemo.Step.1");
}

}  // namespace
