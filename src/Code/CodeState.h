// The code engine's process state in one object: what its source files keep
// between calls, each file's part in a struct of its own. Code_ResetState puts
// it back (registered once with the process reset). Private to Code/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Value.h"

class CVariableList;
struct VarNode;
namespace vm {
struct VMRun;
}

struct CodeState {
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
    // The run records by depth, kept for the next run at each (VM_Exec).
    std::vector<std::unique_ptr<vm::VMRun>> runs;
  } vm;

  // VMList.cpp: the source line a listing shows.
  struct Listing {
    char source_line[256] = {};
  } listing;
};

// The one object (defined in CodeState.cpp).
extern CodeState g_codeState;

// Puts the state back as a fresh process has it: the tree's depth, the VM,
// the lexer's scratch and the listing.
void Code_ResetState();
