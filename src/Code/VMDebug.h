// What the byte-code VM offers the debugger link: handles for code words, the
// breakpoint table that patches break words into byte code, the break request
// and the single step that every run tests, the wait at a break, and where a
// stopped run stands.
//
// The link never hands out or takes an address. A code buffer the link shows
// gets a 32-bit handle from the table here, and a code word's handle is its
// buffer's handle plus the word's byte offset; a breakpoint is taken only on
// the first word of an instruction of a live buffer that has a handle, so a
// peer cannot make the VM write anywhere else.
//
// While debugging is on (VM_SetDebugging, set when the link starts), byte code
// runs in the VM's debugger form: word by word, with no fused sequences, and
// each word through a check that stops the run at a break word, on a break
// request or when a step reaches another line. Break words written into a
// buffer are written into its decoded form too, so every path sees them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/VMCode.h"

class CCode;
class CVariableList;
class VMBuffer;
struct Instance;

// The breakpoint table: 256 slots, of which the first 255 take breakpoints.
constexpr int32_t kVMBreakpointSlots = 256;
constexpr int32_t kVMBreakpointsUsable = 255;

// A word that stops the run: opcode 255 with bits 0-15 clear (0xFFFF0000, and
// the break request's 0xFF0F0000).
inline bool VM_IsBreakWord(uint32_t word) { return (word & 0xFF00FFFFu) == 0xFF000000u; }

// Debugging on or off; changed only while no run is in progress.
void VM_SetDebugging(bool on);

// ---- Code handles --------------------------------------------------------------

// The handle of the code's byte-code buffer, given on first use (0 for code
// without byte code, or when the handles are used up). Handles are never 0 and
// never reused; a buffer's words lie at handle .. handle + size - 1.
uint32_t VM_CodeHandle(const CCode* code);
// The live code whose buffer holds the handle's byte, with the byte offset;
// null when no live buffer does.
CCode* VM_CodeAtHandle(uint32_t handle, int32_t* offset);
// Whether a byte offset of the code is the first word of an instruction.
bool VM_IsInstructionStart(const CCode* code, int32_t offset);
// A buffer going away (VMBuffer's destructor): its handle and breakpoints go.
void VM_ForgetBuffer(const VMBuffer* buffer);

// ---- Breakpoints ---------------------------------------------------------------

// The slot of the handle (an existing one, else the first free of 0-254 with
// the word saved); 255 when the handle is no instruction of live code or the
// table is full.
int32_t VM_SetBreakpoint(uint32_t address);
// Frees the slot holding the handle; its index, 255 when none holds it.
int32_t VM_ClearBreakpoint(uint32_t address);
void VM_ClearAllBreakpoints();
// The break word over every set breakpoint's word, first slot first; and the
// saved words back, last slot first.
void VM_InsertBreakpoints();
void VM_RemoveBreakpoints();
// The handle a slot holds, or -1 for a free slot (tests).
int64_t VM_BreakpointAddress(int32_t slot);

// ---- Break and step --------------------------------------------------------------

// Set: the next word any run fetches is taken as a break word.
void VM_SetBreakRequest(bool on);
bool VM_BreakRequest();
// The step: set, the run breaks at the first word whose code's source text or
// source line differs from the step's (a source of null, a line of -1: none).
void VM_SetStep(bool on, const char* source, int32_t line);

// What the VM does at a break once it has taken the break words out: installed
// by the debugger link (its wait while paused); none installed, the run goes on.
using VMDebugWait = void (*)();
void VM_SetDebugWait(VMDebugWait wait);

// A local of a run and its value, as a list of variables would walk it: by
// the low bits of the id, the last stored first among equal ones.
struct VMLocalView {
  int32_t id = 0;
  const GameValue* value = nullptr;
};
namespace vm {
struct VMRun;
}
std::vector<VMLocalView> VM_RunLocals(const vm::VMRun* run);

// The run stopped at a break (inside the wait), or the innermost run in
// progress when none is stopped: its code, the byte offset of its word, self,
// other and locals. `running` false when no run is in progress.
struct VMDebugFrame {
  bool running = false;
  CCode* code = nullptr;
  int32_t pc = 0;  // bytes
  Instance* self = nullptr;
  Instance* other = nullptr;
  std::vector<VMLocalView> locals;
};
VMDebugFrame VM_DebugCurrentFrame();

// The source text a code object's lines are counted in, and the source line of
// a byte offset in it (-1 without debug records).
const char* VM_CodeSource(const CCode* code);
int32_t VM_CodeLine(const CCode* code, int32_t offset);

// The container's strings as byte-code `.s` operands name them (their handles
// are their indices).
int32_t VM_ContainerStringCount();
const char* VM_ContainerString(int32_t index);

namespace vm {
struct VMRun;
// The check before the word at `at` (words) of the run (the debugger's form).
void DebugBeforeWord(VMRun* run, int32_t at);
}  // namespace vm
