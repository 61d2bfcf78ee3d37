// The ground of the script layer's process state in one object: what the
// value, code object, constant, event name, built-in and error files keep
// between calls, each file's part in a struct of its own. Core_ResetState puts
// it back (registered once with the process reset). Private to Core/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Code.h"
#include "Core/CodeEngine.h"
#include "Core/Constants.h"
#include "Core/EventNames.h"
#include "Core/Function.h"
#include "Core/NativeCode.h"
#include "Core/ScriptError.h"
#include "Core/Value.h"

struct CoreState {
  // Code.cpp: the installed engines (null: the null engine, which runs nothing).
  ICodeEngine* engine = nullptr;
  NullCodeEngine null_engine;

  // Code.cpp: the code objects, the container's entries and the script
  // argument cells.
  struct Objects {
    CodeObjectListHead list;  // each code object unlinks itself: never reset
    const ICodeContainer* container = nullptr;  // null: the one without entries
    GameValue arguments[kCodeArgumentCount] = {};
    // The cells of the running script call: the outermost ones above, else
    // the frame the call put on the stack.
    GameValue* cells = arguments;
    int32_t argument_count = 0;
    // Where the two above are kept: here, or in a run's record while the run
    // keeps them (see Code_KeepArguments). Never null, so that every script
    // call reads and sets them without a test. Aligned as a pair: kept and
    // put back on every run, a pair split across two cache lines cannot be
    // read back from the store before it lands.
    alignas(16) GameValue** cells_at = &cells;
    int32_t* count_at = &argument_count;
    bool argument_relative = false;
  } objects;

  // Constants.cpp: the constant table and the resource name finders.
  struct ConstantEntry {
    std::string name;
    GameValue value;
  };
  struct Constants {
    std::vector<ConstantEntry> table;
    CodeResourceFind resource_finders[RESOURCE_KIND_COUNT] = {};
  } constants;

  // EventNames.cpp: the texts its lookups return, and the object name hook.
  static constexpr int kEventTextSize = 512;
  static constexpr int kNameTextSize = 64;
  struct Events {
    char description[kEventTextSize] = {};
    char short_name[kEventTextSize] = {};
    char key_name[kNameTextSize] = {};
    char mouse_name[kNameTextSize] = {};
    char other_name[kNameTextSize] = {};
    EventObjectNameLookup object_name = nullptr;
  } events;

  // Function.cpp: the scripts' names (null: none); the built-ins' table is
  // g_functionTableState (Function.h).
  struct Functions {
    IScriptLookup* scripts = nullptr;
    IExtensionFunctions* extensions = nullptr;  // null: no_extensions
    NoExtensions no_extensions;
  } functions;

  // NativeCode.cpp: the table of compiled code the game links in.
  NativeCodeTable native;

  // Value.cpp, ValueMath.cpp: the last failed element access, the epsilon.
  ArrayIndexErrorRecord array_index_error{};
  double epsilon = kMathStartEpsilon;
  // ValueText.cpp: the bytes appends have measured (Value_TextBytesMeasured).
  int64_t text_bytes_measured = 0;

  // ScriptError.cpp: the event context and what the report reads of the
  // modules above.
  struct Errors {
    ErrorEventContext context;
    ErrorNameLookup time_line_name = nullptr;
    const ErrorVMView* vm = nullptr;
    ErrorHasVariables globals_has = nullptr;
    ErrorDumpVariables globals_dump = nullptr;
  } errors;
};

// The one object (defined in CoreState.cpp).
extern CoreState g_coreState;

// Puts the state back as a fresh process has it, in the order the old resets
// did: finders, arguments, hooks, tables, error record, epsilon. The code
// objects and the container stay (their owners reset them), and so do the
// tables the table stage frees (constants, built-ins, argument cells).
void Core_ResetState();
