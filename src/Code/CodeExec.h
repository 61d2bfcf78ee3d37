// The tree interpreter: runs a compiled code object by walking its folded code
// tree, and the code engine that compiles text and runs trees.
#pragma once

#include <cstdint>

#include "Core/Value.h"

class CCode;
class CVariableList;
class ICodeEngine;
struct CodeNode;
struct Instance;
struct VarNode;

// Locals of one code object that get a cache entry in its runs.
constexpr int32_t kCodeLocalSlots = 32;  // one bit each in slots_found

// What one run of a code object works with.
struct CodeExecContext {
  Instance* self = nullptr;
  Instance* other = nullptr;
  CVariableList* locals = nullptr;  // made by the first local write, deleted after the run
  const CCode* code = nullptr;
  GameValue* arguments = nullptr;  // the script argument cells, found once
  bool tree_calls = false;  // script calls may run the scripts' trees directly
  bool made_by_id = false;  // a local was made without its slot
  // The locals' nodes by the slot numbers compiling gave them, found once; an
  // entry counts only once its bit is set (the run does not clear them all).
  uint32_t slots_found = 0;
  VarNode* slots[kCodeLocalSlots];
};

enum : int32_t {
  CODE_STATUS_OK = 0,
  CODE_STATUS_ERROR = -1,
  CODE_STATUS_EXIT = -2,
  CODE_STATUS_BREAK = -3,
  CODE_STATUS_CONTINUE = -4,
};

// Runs nested deeper than this (script calls inside script calls) end with the
// run-time error "Stack overflow: recursion too deep.".
constexpr int32_t kCodeMaxRunDepth = 4096;

int32_t Code_RunProgram(CodeExecContext* ctx, const CodeNode* root, GameValue* result);
int32_t Code_EvalExpression(CodeExecContext* ctx, const CodeNode* node, GameValue* result);
int32_t Code_RunStatement(CodeExecContext* ctx, const CodeNode* node, GameValue* result);

// Lexes, resolves, parses and folds the code object's text into its tree (a
// folded constant expression becomes a constant code object). False with the
// first error recorded.
bool Code_CompileText(CCode* code);

// The tree half of the runner's code engine (Code_VMEngine compiles and walks
// trees through it); not installed on its own.
ICodeEngine& Code_TreeEngine();
// The run depth and counters of the tree interpreter back to their start.
void Code_TreeEngine_Reset();
