// The byte-code generator and the byte-code VM.
//
// The generator walks a folded code tree once and writes byte code (VMCode.h)
// with the static type of every value it leaves on the stack. The VM runs that
// code on a stack of 16-byte slots of its own: each slot records the type it
// holds, so code that did not come from the generator cannot read one type as
// another, pop below its frame or leave a with-statement it never entered; such
// code ends the run with an execution error instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Value.h"

class CCode;
class ICodeEngine;
class VMBuffer;
struct CodeNode;
struct Instance;

// ---- Generator ------------------------------------------------------------------

// Generates the byte code of a compiled code object (a program as statements, an
// expression as a value left as `.v`); its texts go into code->vm_strings. An
// empty program leaves code->code null.
void CodeGen_Generate(CCode* code);

// ---- VM -------------------------------------------------------------------------

// The value stack holds at most this many slots (16 bytes each), and script calls
// inside one run nest at most this deep; reaching either ends the run with the
// stack overflow error.
constexpr int32_t kVMMaxStackSlots = 1 << 19;
constexpr int32_t kVMMaxCallDepth = 4096;  // as deep as the tree interpreter goes
// Runs nested deeper than this (built-ins that execute code) overflow too.
constexpr int32_t kVMMaxRunDepth = 256;
// Window messages are pumped once every this many branches.
constexpr uint32_t kVMBranchesPerPump = 4096;

void VM_Init();
// Runs the code object's byte code for self and other; the value left on top of
// the stack goes to result (when given). Errors end the process as run-time
// errors, or, while the debugger evaluates, set the code error flag and end the
// run with result real 0.
void VM_Exec(CCode* code, Instance* self, Instance* other, GameValue* result);

// The call trace ("-trace", options "Trace"): logs each run and call.
bool& VM_CallTrace();
// The plain mode: byte code runs word by word, each through its own handler,
// with no fused sequences, blocks or look-ahead past the word being run. Its
// results are those of the fast mode; it is the reference the differential
// tests compare against, and what a single step runs.
bool& VM_PlainMode();
// Branches counted since start-up.
uint32_t VM_BranchCount();
// Whether a run is in progress (error reports read its frames).
bool VM_Running();
// What the error report reads of the innermost run: its frames with their
// lines, its locals and its self's variables (Error_SetVMView).
class ErrorVMView;
const ErrorVMView& VM_ErrorView();

// The runner's code engine, which the wiring installs: its compile also
// generates byte code (when VM_Enabled) and its byte code runs on this VM;
// trees still run on the tree interpreter. "-oldexec" (VM_Enabled false) is
// the one choice between the two.
ICodeEngine& Code_VMEngine();

// Back to the start state: no run, locals pool empty, counters zero.
void VM_Reset();
