// The code engine's process state in one object: what its source files keep
// between calls, each file's part in a struct of its own. Code_ResetState puts
// it back (registered once with the process reset). Private to Code/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Code/Code.h"
#include "Code/Constants.h"
#include "Code/EventNames.h"
#include "Code/Function.h"
#include "Code/NativeCode.h"
#include "Code/Value.h"

class CVariableList;
struct VarNode;
namespace vm {
struct VMRun;
}

struct CodeState {
  // Code.cpp: the code objects, the container's entries and the script
  // argument cells.
  struct Objects {
    CodeObjectListHead list;  // each code object unlinks itself: never reset
    const ICodeContainer* container = nullptr;  // null: the one without entries
    GameValue arguments[kCodeArgumentCount] = {};
    // The cells of the running script call: null for the outermost ones
    // above, else the frame the call put on the stack.
    GameValue* cells = nullptr;
    int32_t argument_count = 0;
    bool argument_relative = false;
  } objects;

  // CodeExec.cpp: how deep tree runs nest; the loops' passes (the message
  // pump's clock, as the VM's branches are); the locals lists the runs take
  // in stack order and give back empty.
  struct Tree {
    int32_t run_depth = 0;
    uint32_t loop_passes = 0;
    std::vector<std::unique_ptr<CVariableList>> locals_pool;
    int32_t locals_used = 0;
  } tree;

  // CodeLex.cpp: the source followed by three blanks, so that the scanner may
  // look two bytes ahead.
  struct Lexer {
    std::string scratch;
  } lexer;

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

  // Function.cpp: the built-in table, and the scripts' names (null: none).
  struct Functions {
    FunctionEntry* table = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    IScriptLookup* scripts = nullptr;
  } functions;

  // NativeCode.cpp: the table of compiled code the game links in.
  NativeCodeTable native;

  // Value.cpp, ValueMath.cpp: the last failed element access, the epsilon.
  ArrayIndexErrorRecord array_index_error{};
  double epsilon = kMathStartEpsilon;
  // ValueText.cpp: the bytes appends have measured (Value_TextBytesMeasured).
  int64_t text_bytes_measured = 0;

  // VMRun.cpp and the loop: the runs in progress, the locals lists they reuse,
  // the branch count (the message pump's clock) and the modes.
  struct VM {
    vm::VMRun* current = nullptr;
    int32_t run_depth = 0;
    std::vector<std::unique_ptr<CVariableList>> locals_pool;
    int32_t locals_used = 0;
    // The frames' flat locals, taken and given back in stack order from
    // blocks that never move (nodes are reached by address while in use).
    struct LocalNodes {
      std::vector<std::unique_ptr<VarNode[]>> blocks;
      std::vector<VarNode*> left_at;  // each block's top when the next was entered
      size_t block = 0;
      VarNode* top = nullptr;
      VarNode* end = nullptr;
    } local_nodes;
    std::vector<int8_t> argument_of;  // by built-in variable id: -2 not yet known
    uint32_t branches = 0;
    // Each generation of a run's variable cache takes the next number: nodes
    // found under one stay valid until the next.
    uint64_t var_generations = 0;
    bool trace = false;
    bool plain = false;  // VM_PlainMode
    // VM_SetDebugging: every word through the debugger's check (VMDebug.cpp),
    // which acts when a break, a step or a break word asks for it.
    bool debug = false;
    bool debug_armed = false;
  } vm;

  // VMList.cpp: the source line a listing shows.
  struct Listing {
    char source_line[256] = {};
  } listing;
};

// The one object (defined in CodeState.cpp).
extern CodeState g_codeState;

// Puts the state back as a fresh process has it, in the order the old resets
// did: finders, arguments, hooks, tables, error record, epsilon, the tree's
// depth, the VM. The code objects and the container stay (their owners reset
// them), and so do the tables the table stage frees (constants, built-ins,
// argument cells).
void Code_ResetState();
