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

// Locals of one code object that live in cells of its runs.
constexpr int32_t kCodeLocalSlots = 32;
// The kind of a local's cell no write has made yet: no value has it.
constexpr uint32_t kCodeAbsentLocal = VALUE_KIND_MASK;

// What one run of a code object works with.
struct CodeExecContext {
  Instance* self = nullptr;
  Instance* other = nullptr;
  CVariableList* locals = nullptr;  // locals without a slot, made by the first such write
  const CCode* code = nullptr;
  GameValue* arguments = nullptr;  // the script argument cells, found once
  bool tree_calls = false;  // script calls may run the scripts' trees directly
  // Some local has been made: before that, reading a missing one is an error
  // whatever the setting for uninitialised variables.
  bool any_local = false;
  // The ids of the locals by the slot numbers compiling gave them.
  const int32_t* slot_ids = nullptr;
  int32_t slot_count = 0;
  // The slotted locals' values, read where they lie, on the run's own stack
  // frame (sized by slot_count); kCodeAbsentLocal until written.
  GameValue* cells = nullptr;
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
