// Code objects, their compile driver and the executor that picks how they run.
#include "Core/Code.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "Base/ProcessReset.h"
#include "Core/CoreState.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/VMCode.h"
#include "Platform/MemoryManager.h"
#include "Base/Flags.h"
#include "Core/CodeEngine.h"

namespace {

// Holds code objects from creation to execution, with the shared state around them: the object
// list, the container, the engine and the argument cells. A CCode comes from script text, which
// must pass Compile before it runs, or from an entry index, whose constructor binds a native
// function or checked byte code. Code_Execute clears the error flag, then VM_Enabled decides
// between the route for native code and byte code and the route for the tree interpreter. CEvent
// owns one code object and runs it for an event. With no container or engine set, empty defaults
// answer, so callers need no null test.
class NoEntries final : public ICodeContainer {
 public:
  bool HasByteCode() const override { return false; }
  int32_t EntryCount() const override { return 0; }
  bool Entry(int32_t, CodeEntryInfo*) const override { return false; }
};
const NoEntries g_noEntries;

// With the default container the entry count is 0, so the index check in CCode's constructor fails
// for every index and nothing is read from it.
const ICodeContainer* Container() {
  const ICodeContainer* container = g_coreState.objects.container;
  return container != nullptr ? container : &g_noEntries;
}


void ListAdd(CCode* code) {
  code->next = g_coreState.objects.list.head;
  g_coreState.objects.list.head = code;
  ++g_coreState.objects.list.count;
}

// Follows the address of each link instead of the node, so removing the head and removing a middle
// node are the same assignment. Code that is not in the list leaves the count alone.
void ListRemove(CCode* code) {
  for (CCode** link = &g_coreState.objects.list.head; *link; link = &(*link)->next) {
    if (*link == code) {
      *link = code->next;
      code->next = nullptr;
      --g_coreState.objects.list.count;
      return;
    }
  }
}

// Whatever is not a program is reported as an expression, which includes an expression folded to a
// constant.
int32_t ErrorKind(const CCode* code) {
  return code->kind == CODE_PROGRAM ? CODE_KIND_PROGRAM : CODE_KIND_EXPRESSION;
}

void RecordError(const CCode* code, const char* message) {
  Code_Error(code->Source(), ErrorKind(code), 0, message);
}

// Runs a native pair as an event; a script pair is called with no arguments.
void CallNative(const NativeCodeEntry* pair, Instance* self, Instance* other,
                GameValue* result) {
  if (pair->event) {
    pair->event(self, other);
  } else if (pair->script) {
    // A script function is handed a real result cell even when the caller wants no result; what it
    // leaves in the scratch cell is released afterwards.
    GameValue scratch{};
    pair->script(self, other, result ? result : &scratch, 0, nullptr);
    Value_Free(&scratch);
  }
}

}  // namespace

// --- VMBuffer ---------------------------------------------------------------------

VMBuffer::VMBuffer(const uint32_t* words, int32_t size_bytes, bool owns)
    : size(size_bytes), data(words), owned(owns) {}

VMBuffer::~VMBuffer() {
  // The engine hears of it before the words are freed, so it can drop what it keeps under this
  // address while the buffer still exists.
  Code_Engine().ForgetBuffer(this);
  if (owned && data) MemoryManager::Free(const_cast<uint32_t*>(data));
}

// --- CCode ------------------------------------------------------------------------

CCode::CCode(const char* text_in, bool expression)
    : kind(expression ? CODE_EXPRESSION : CODE_PROGRAM),
      source(text_in ? text_in : ""),
      from_text(true) {}

CCode::CCode(int32_t entry_index, bool expression)
    : kind(expression ? CODE_EXPRESSION : CODE_PROGRAM), compiled(true), index(entry_index) {
  // In a natively compiled program the container is not consulted: the entry index selects the
  // function pair, and `code` stays null.
  if (NativeCode_IsCompiled()) {
    native = NativeCode_Entry(entry_index);
    if (native && native->name) name = native->name;
  } else {
    CodeEntryInfo info;
    if (entry_index >= 0 && entry_index < Container()->EntryCount() && Container()->Entry(entry_index, &info)) {
      name = info.name ? info.name : "";
      // Byte code from a file is checked once here: what fails never runs.
      VMCheckResult check = VM_CheckCode(info.words, info.size, info.string_count);
      // The words stay the property of the container, hence the false for ownership. When the
      // check fails `code` stays null, and a later run on the VM route finds nothing to execute.
      if (check.ok) {
        code = new VMBuffer(info.words, info.size, false);
      } else {
        std::string message = "Malformed byte code in " + name + " at " + std::to_string(check.offset) +
                              ": " + check.message;
        RunnerConsole().Output("%s\n", message.c_str());
        Code_RecordError(this, message.c_str());
      }
      text = info.source_text ? info.source_text : "";
      if (info.debug_words && info.debug_count > 0)
        debug = new VMBuffer(info.debug_words, info.debug_count * 4, false);
    }
  }
  // The destructor tests the index in the same way. The two conditions must stay equal, or an
  // object would remain in the list after its deletion.
  if (entry_index >= 0) ListAdd(this);
}

bool CCode::ContainerString(uint32_t index, const char** out) const {
  // A false answer leaves `out` unwritten, so the caller must test the result before using the
  // text.
  if (index >= static_cast<uint32_t>(Container()->StringCount())) return false;
  *out = Container()->String(static_cast<int32_t>(index));
  return true;
}

CCode::~CCode() {
  if (index >= 0) ListRemove(this);
  // The tree is ours whichever engine built it (the engine may be gone by now):
  // it left the way to free it.
  if (root != nullptr && free_root != nullptr) free_root(root);
  root = nullptr;
  Value_Free(&constant);
  delete code;
  delete debug;
}

bool CCode::Compile(const char* new_name) {
  name = new_name ? new_name : "";
  // Each white-space character becomes an underscore, so "Object.my ball.Create.1" is stored as
  // "Object.my_ball.Create.1". The cast is needed because isspace is undefined for negative char
  // values.
  for (char& c : name)
    if (std::isspace(static_cast<unsigned char>(c))) c = '_';
  // Objects made from an entry index start out compiled, and text becomes so after its first
  // success. Either way a second call fails, though the name has already been replaced.
  if (compiled) {
    RecordError(this, "Internal Error: Recompiling compiled code.");
    return false;
  }
  // On failure `compiled` stays false, so a later execution reports an error instead of running a
  // half-built object.
  if (!Code_Engine().Compile(this)) return false;
  compiled = true;
  return true;
}

const CodeObjectListHead& CodeObjectList() { return g_coreState.objects.list; }

void Code_SetContainer(const ICodeContainer* container) { g_coreState.objects.container = container; }
bool Code_ContainerInstalled() { return g_coreState.objects.container != nullptr; }

namespace {
// The process reset: no code container.
void CodeContainer_Reset() { Code_SetContainer(nullptr); }
}  // namespace
TDL_PROCESS_RESET(Services, 130, CodeContainer_Reset);

void CodeEngine_Reset() { Code_SetEngine(nullptr); }

TDL_PROCESS_RESET(Services, 131, CodeEngine_Reset);

const ICodeContainer& Code_Container() { return *Container(); }

// ---- The engines ------------------------------------------------------------------

bool NullCodeEngine::Compile(CCode* code) {
  Code_RecordError(code, "Internal Error: No compiler for script text.");
  return false;
}

bool NullCodeEngine::ExecuteByteCode(CCode* code, Instance*, Instance*, GameValue*) {
  Code_RecordError(code, "Internal Error: No virtual machine to run byte code.");
  return false;
}

bool NullCodeEngine::Interpret(CCode* code, Instance*, Instance*, GameValue*) {
  Code_RecordError(code, "Internal Error: No interpreter for code trees.");
  return false;
}

void Code_SetEngine(ICodeEngine* engine) { g_coreState.engine = engine; }
// The default engine lives in the core state, so there is a valid reference to return at any time,
// also after a reset.
ICodeEngine& Code_Engine() {
  ICodeEngine* engine = g_coreState.engine;
  return engine != nullptr ? *engine : g_coreState.null_engine;
}
bool Code_EngineInstalled() { return g_coreState.engine != nullptr; }

bool Code_ContainerHasByteCode() { return Container()->HasByteCode(); }

void Code_RecordError(const CCode* code, const char* message) { RecordError(code, message); }

bool VM_Enabled() { return Flags_Process().use_vm != 0; }

// --- Execution --------------------------------------------------------------------

namespace {

inline __attribute__((always_inline)) bool ExecuteOnVM(Instance* self, Instance* other, CCode* code,
                                                       GameValue* result) {
  // A folded constant needs no engine, so its value is copied out before native code or byte code
  // is considered.
  if (code->kind == CODE_CONSTANT) {
    Value_Copy(result, &code->constant);
    return true;
  }
  if (code->native) {
    CallNative(code->native, self, other, result);
    return true;
  }
  // Only code from text can still be uncompiled here, since the entry constructor sets `compiled`
  // itself.
  if (code->from_text && !code->compiled) {
    RecordError(code, "Internal Error: Executing non-compiled code->");
    return false;
  }
  if (code->code) {
    return Code_Engine().ExecuteByteCode(code, self, other, result);
  }
  return true;  // a compiled empty program, or a code entry with nothing bound
}

// Stricter than the VM route: code of any origin must be compiled, and both instances must be
// present unless the code is a constant.
inline __attribute__((always_inline)) bool ExecuteOnTree(Instance* self, Instance* other, CCode* code,
                                                         GameValue* result) {
  if (!code->compiled) {
    RecordError(code, "Internal Error: Executing non-compiled code->");
    return false;
  }
  if (code->kind == CODE_CONSTANT) {
    Value_Copy(result, &code->constant);
    return true;
  }
  if (self == nullptr || other == nullptr) {
    RecordError(code, "Internal Error: Executing code for nil instance.");
    return false;
  }
  // Releases what the result cell held before the interpreter writes a new value into it.
  Value_Free(result);
  return Code_Engine().Interpret(code, self, other, result);
}

// Code_Execute, inline in the script call's path as well.
inline __attribute__((always_inline)) bool ExecuteCode(Instance* self, Instance* other, CCode* code,
                                                       GameValue* result) {
  // A flag left by an earlier run is cleared first, so that it is not taken for a failure of this
  // one.
  Error_State().code_error_flag = false;
  GameValue scratch{};
  // From here on the routes can write their result without a null test; the scratch cell is
  // released below whether or not it was used.
  GameValue* out = result ? result : &scratch;
  bool ok;
  if (code == nullptr) {
    Code_Error("", CODE_KIND_PROGRAM, 0, "Internal Error: Executing a missing code object.");
    ok = false;
  } else if (VM_Enabled()) {
    ok = ExecuteOnVM(self, other, code, out);
  } else {
    ok = ExecuteOnTree(self, other, code, out);
  }
  Value_Free(&scratch);
  return ok;
}

}  // namespace

bool Code_Execute(Instance* self, Instance* other, CCode* code, GameValue* result) {
  return ExecuteCode(self, other, code, result);
}

// Turns a failure into a report and then clears the flag, so the caller goes on as if the code had
// ended normally.
void Code_Execute_Report(Instance* self, Instance* other, CCode* code, GameValue* result) {
  if (Code_Execute(self, other, code, result)) return;
  Error_ReportRuntime(Code_LastErrorText(), false);
  Error_State().code_error_flag = false;
}

// On failure the result cell holds the text "ERROR", which gives the caller a defined value
// besides the false.
bool Code_Execute_Value(Instance* self, Instance* other, CCode* code, GameValue* result) {
  if (ExecuteCode(self, other, code, result)) return true;
  if (result) Value_SetString(result, "ERROR");
  return false;
}

// The cells are reached through `cells_at`, the address of the pointer in use, so the answer
// follows both Code_SwapArguments and Code_KeepArguments.
GameValue* Code_Arguments() { return *g_coreState.objects.cells_at; }

// Replaces the cells and the count stored at the current place. A caller sets its own frame, runs
// the code and passes the returned frame back to restore the outer arguments.
CodeArgumentFrame Code_SwapArguments(CodeArgumentFrame frame) {
  auto& o = g_coreState.objects;
  const CodeArgumentFrame previous{*o.cells_at, *o.count_at};
  *o.cells_at = frame.cells;
  *o.count_at = frame.count;
  return previous;
}

// Moves the place where the cells pointer and the count are stored, not their contents. Later
// swaps and reads act on the new place until the returned one is put back.
CodeArgumentsPlace Code_KeepArguments(CodeArgumentsPlace place) {
  auto& o = g_coreState.objects;
  const CodeArgumentsPlace previous{o.cells_at, o.count_at};
  o.cells_at = place.cells;
  o.count_at = place.count;
  return previous;
}

int32_t& Code_ArgumentCount() { return *g_coreState.objects.count_at; }

void Code_FreeArguments() {
  // Points the state's own cells pointer back at its built-in array, then each cell of that array
  // is released and set to 0.
  g_coreState.objects.cells = g_coreState.objects.arguments;
  for (GameValue& v : g_coreState.objects.arguments) {
    Value_Free(&v);
    v = Value_Real(0.0);
  }
}

bool& Code_ArgumentRelative() { return g_coreState.objects.argument_relative; }

// --- CEvent -----------------------------------------------------------------------

CEvent::~CEvent() { delete code; }

// Replaces any earlier code object. The text is emptied because an entry's code does not come from
// it, and Compile then has nothing to do for this event.
void CEvent::LoadIndex(int32_t code_index) {
  delete code;
  text.clear();
  code = new CCode(code_index, false);
}

void CEvent::LoadText(const char* source) {
  delete code;
  text = source ? source : "";
  code = new CCode(text.c_str(), false);
}

bool CEvent::Compile(const char* object_name, const char* event_name, int32_t action_number) {
  // An event without code, or with code from an entry index, counts as compiled.
  if (code == nullptr || !code->from_text) return true;
  char name[1024];
  // Gives names such as "Object.ball.Create.1". snprintf cuts a longer name to 1023 characters and
  // still ends it with a zero.
  std::snprintf(name, sizeof name, "Object.%s.%s.%d", object_name ? object_name : "",
                event_name ? event_name : "", action_number);
  if (code->Compile(name)) return true;
  std::string message = "COMPILATION ERROR in code action\n";
  message += Code_LastErrorText();
  Error_ReportRuntime(message.c_str(), true);
  return false;
}

bool CEvent::Run(Instance* self, Instance* other) {
  // The relative flag is shared by all code, so it is saved, cleared for this event and put back.
  // An event run from inside another thus leaves the outer one's flag as it was.
  const bool saved = g_coreState.objects.argument_relative;
  g_coreState.objects.argument_relative = false;
  GameValue result{};
  // A failure is reported and cleared inside this call, so Run answers true in either case.
  Code_Execute_Report(self, other, code, &result);
  Value_Free(&result);
  g_coreState.objects.argument_relative = saved;
  return true;
}

TDL_PROCESS_RESET(Tables, 80, Code_FreeArguments);

// Reads the first action of the list only. An empty list succeeds and leaves the event unchanged;
// an offset outside the container gives false with a message in `error`.
bool Event_LoadActions(CEvent* ev, const ContainerView& view, uint32_t list_offset, std::string* error) {
  uint32_t count = 0, action = 0;
  if (!view.ReadU32(list_offset, &count)) {
    *error = "an action list lies outside the container";
    return false;
  }
  if (count == 0) return true;
  // The sum is made in 64 bits, so an offset near the top of the 32-bit range cannot wrap round to
  // the start. The action's 15 words, 60 bytes, must lie inside the container.
  if (!view.ReadU32(uint64_t{list_offset} + 4, &action) || !view.Contains(action, 15 * 4)) {
    *error = "an action lies outside the container";
    return false;
  }
  if (Code_ContainerHasByteCode() || NativeCode_IsCompiled()) {
    // Word 8 covers bytes 32 to 35 of the 60 already checked.
    int32_t code_index = -1;
    view.ReadI32(uint64_t{action} + 8 * 4, &code_index);
    ev->LoadIndex(code_index);
    return true;
  }
  uint32_t text_offset = 0;
  std::string text;
  // The text offset is the word after those 60 bytes, outside the range checked above, so this
  // read's own result has to be tested.
  if (!view.ReadU32(uint64_t{action} + 15 * 4, &text_offset) || !view.ReadStringCopy(text_offset, &text)) {
    *error = "an action's code text lies outside the container";
    return false;
  }
  ev->LoadText(text.c_str());
  return true;
}
