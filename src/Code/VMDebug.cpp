// The VM's debugging support: code handles, the breakpoint table, the break
// request, the single step and the check the debugger's form runs before each
// word (VMDebug.h).
#include "Code/VMDebug.h"

#include <algorithm>
#include <vector>

#include "Base/Error.h"
#include "Base/ProcessReset.h"
#include "Core/Code.h"
#include "Code/CodeState.h"
#include "Code/VMDecode.h"
#include "Code/VMRun.h"

namespace {

// Handles start well above small numbers, and each buffer's range is followed
// by a gap, so an offset a peer adds past a buffer's end names no other buffer.
constexpr uint64_t kFirstHandle = 0x00010000u;
constexpr uint64_t kLastHandle = 0xFFFF0000u;

struct CodeEntry {
  const VMBuffer* buffer = nullptr;  // null once the buffer went
  CCode* code = nullptr;
  uint32_t base = 0;
  uint32_t size = 0;  // bytes
};

struct Slot {
  uint32_t word = 0;
  int64_t address = -1;
  VMBuffer* buffer = nullptr;
  int32_t offset = 0;  // bytes
};

struct VMDebugState {
  std::vector<CodeEntry> entries;  // by rising base
  uint64_t next_base = kFirstHandle;
  Slot slots[kVMBreakpointSlots];
  bool inserted = false;
  bool break_request = false;
  bool step = false;
  const char* step_source = nullptr;
  int32_t step_line = -1;
  bool reinsert_pending = false;  // after the word a break let run
  VMDebugWait wait = nullptr;
  vm::VMRun* stopped = nullptr;  // the run waiting at a break
  int32_t stopped_at = 0;        // its word
};

// Made once and never destroyed: buffers may go away during the process's exit.
VMDebugState& VMDebug_State() {
  static VMDebugState* state = new VMDebugState();
  return *state;
}

void UpdateArmed() {
  const VMDebugState& s = VMDebug_State();
  g_codeState.vm.debug_armed = s.break_request || s.step || s.reinsert_pending;
}

// The code's own word at a byte offset, whatever break word covers it.
uint32_t OwnWord(const VMBuffer* buffer, int32_t offset) {
  const VMDebugState& s = VMDebug_State();
  if (s.inserted)
    for (const Slot& slot : s.slots)
      if (slot.address >= 0 && slot.buffer == buffer && slot.offset == offset) return slot.word;
  return buffer->data[offset / 4];
}

// Writes a word into the buffer and into its decoded form when that is the
// debugger's (any other form is made again before it runs in this mode).
void PatchWord(VMBuffer* buffer, int32_t offset, uint32_t word) {
  const_cast<uint32_t*>(buffer->data)[offset / 4] = word;
  if (buffer->decoded) {
    auto* d = static_cast<vm::VMDecoded*>(buffer->decoded.get());
    if (d->debug && static_cast<size_t>(offset / 4) < d->text.size()) d->text[static_cast<size_t>(offset / 4)] = word;
  }
}

void ResetDebugState() {
  VMDebugState& s = VMDebug_State();
  if (s.inserted) VM_RemoveBreakpoints();
  s = VMDebugState();
  UpdateArmed();
}

}  // namespace

TDL_PROCESS_RESET(Code, 110, ResetDebugState);

void VM_SetDebugging(bool on) { g_codeState.vm.debug = on; }

// ---- Code handles ----

uint32_t VM_CodeHandle(const CCode* code) {
  if (code == nullptr || code->code == nullptr || code->native != nullptr || code->code->data == nullptr) return 0;
  VMDebugState& s = VMDebug_State();
  VMBuffer* buffer = code->code;
  for (const CodeEntry& e : s.entries)
    if (e.buffer == buffer) return e.base;
  const uint64_t size = static_cast<uint32_t>(buffer->size);
  const uint64_t next = s.next_base + ((size + 15) & ~uint64_t{15}) + 16;
  if (next > kLastHandle) return 0;
  CodeEntry e;
  e.buffer = buffer;
  e.code = const_cast<CCode*>(code);
  e.base = static_cast<uint32_t>(s.next_base);
  e.size = static_cast<uint32_t>(size);
  s.entries.push_back(e);
  s.next_base = next;
  return e.base;
}

CCode* VM_CodeAtHandle(uint32_t handle, int32_t* offset) {
  const VMDebugState& s = VMDebug_State();
  auto it = std::upper_bound(s.entries.begin(), s.entries.end(), handle,
                             [](uint32_t h, const CodeEntry& e) { return h < e.base; });
  if (it == s.entries.begin()) return nullptr;
  const CodeEntry& e = *(it - 1);
  if (e.buffer == nullptr || handle - e.base >= e.size) return nullptr;
  if (offset) *offset = static_cast<int32_t>(handle - e.base);
  return e.code;
}

bool VM_IsInstructionStart(const CCode* code, int32_t offset) {
  if (code == nullptr || code->code == nullptr || offset < 0 || offset % 4 != 0) return false;
  const VMBuffer* buffer = code->code;
  const int32_t words = buffer->size / 4;
  for (int32_t at = 0; at < words; at += vm::WordLength(OwnWord(buffer, at * 4)))
    if (at * 4 == offset) return true;
  return false;
}

void VM_ForgetBuffer(const VMBuffer* buffer) {
  VMDebugState& s = VMDebug_State();
  if (s.entries.empty()) return;
  for (Slot& slot : s.slots)
    if (slot.address >= 0 && slot.buffer == buffer) slot = Slot();
  for (CodeEntry& e : s.entries)
    if (e.buffer == buffer) {
      e.buffer = nullptr;
      e.code = nullptr;
    }
}

// ---- Breakpoints ----

int32_t VM_SetBreakpoint(uint32_t address) {
  VMDebugState& s = VMDebug_State();
  for (int32_t i = 0; i < kVMBreakpointsUsable; ++i)
    if (s.slots[i].address == int64_t{address}) return i;
  int32_t offset = 0;
  CCode* code = VM_CodeAtHandle(address, &offset);
  if (code == nullptr || !VM_IsInstructionStart(code, offset)) return kVMBreakpointsUsable;
  for (int32_t i = 0; i < kVMBreakpointsUsable; ++i) {
    Slot& slot = s.slots[i];
    if (slot.address >= 0) continue;
    slot.address = address;
    slot.buffer = code->code;
    slot.offset = offset;
    slot.word = slot.buffer->data[offset / 4];
    if (s.inserted) PatchWord(slot.buffer, offset, kVMBreakWord);
    return i;
  }
  return kVMBreakpointsUsable;
}

int32_t VM_ClearBreakpoint(uint32_t address) {
  VMDebugState& s = VMDebug_State();
  for (int32_t i = 0; i < kVMBreakpointsUsable; ++i) {
    Slot& slot = s.slots[i];
    if (slot.address != int64_t{address}) continue;
    if (s.inserted) PatchWord(slot.buffer, slot.offset, slot.word);
    slot = Slot();
    return i;
  }
  return kVMBreakpointsUsable;
}

void VM_ClearAllBreakpoints() {
  VMDebugState& s = VMDebug_State();
  if (s.inserted) VM_RemoveBreakpoints();
  for (Slot& slot : s.slots) slot = Slot();
}

void VM_InsertBreakpoints() {
  VMDebugState& s = VMDebug_State();
  s.reinsert_pending = false;
  UpdateArmed();
  if (s.inserted || !g_codeState.vm.debug) return;
  s.inserted = true;
  for (const Slot& slot : s.slots)
    if (slot.address >= 0) PatchWord(slot.buffer, slot.offset, kVMBreakWord);
}

void VM_RemoveBreakpoints() {
  VMDebugState& s = VMDebug_State();
  if (!s.inserted) return;
  s.inserted = false;
  for (int32_t i = kVMBreakpointSlots - 1; i >= 0; --i) {
    const Slot& slot = s.slots[i];
    if (slot.address >= 0) PatchWord(slot.buffer, slot.offset, slot.word);
  }
}

int64_t VM_BreakpointAddress(int32_t slot) {
  if (slot < 0 || slot >= kVMBreakpointSlots) return -1;
  return VMDebug_State().slots[slot].address;
}

// ---- Break and step ----

void VM_SetBreakRequest(bool on) {
  VMDebug_State().break_request = on;
  UpdateArmed();
}
bool VM_BreakRequest() { return VMDebug_State().break_request; }

void VM_SetStep(bool on, const char* source, int32_t line) {
  VMDebugState& s = VMDebug_State();
  s.step = on;
  s.step_source = source;
  s.step_line = line;
  UpdateArmed();
}

void VM_SetDebugWait(VMDebugWait wait) { VMDebug_State().wait = wait; }

std::vector<VMLocalView> VM_RunLocals(const vm::VMRun* run) {
  std::vector<VMLocalView> out;
  if (run == nullptr) return out;
  // The frame's slots are taken from the last, as a list puts the last
  // stored first (slots are numbered in the order the code names its locals).
  for (int32_t b = 0; b < kVariableBuckets; ++b) {
    for (int32_t i = run->local_count - 1; i >= 0; --i) {
      const VarNode& node = run->local_nodes[i];
      if (node.id != -1 && (node.id & (kVariableBuckets - 1)) == b) out.push_back({node.id, &node.value});
    }
    if (run->locals == nullptr) continue;
    for (const VarNode* node = run->locals->Bucket(b); node != nullptr; node = node->bucket_next)
      out.push_back({node->id, &node->value});
  }
  return out;
}

VMDebugFrame VM_DebugCurrentFrame() {
  const VMDebugState& s = VMDebug_State();
  VMDebugFrame f;
  const vm::VMRun* run = s.stopped;
  int32_t at = s.stopped_at;
  if (run == nullptr) {
    run = g_codeState.vm.current;
    at = run ? std::max(run->pc - 1, 0) : 0;
  }
  if (run == nullptr) return f;
  f.running = true;
  f.code = run->code;
  f.pc = at * 4;
  f.self = run->self;
  f.other = run->other;
  f.locals = VM_RunLocals(run);
  return f;
}

const char* VM_CodeSource(const CCode* code) {
  if (code == nullptr) return nullptr;
  if (!code->text.empty()) return code->text.c_str();
  return code->source;
}

int32_t VM_CodeLine(const CCode* code, int32_t offset) {
  if (code == nullptr) return -1;
  const auto record = VM_FindDebugInfo(code->debug, offset);
  if (!record) return -1;
  return VM_FindSourceLine(&*record, VM_CodeSource(code));
}

int32_t VM_ContainerStringCount() {
  return Code_Container().StringCount();
}

const char* VM_ContainerString(int32_t index) {
  return Code_Container().String(index);
}

// ---- The check before each word ----

namespace vm {

void DebugBeforeWord(VMRun* run, int32_t at) {
  VMDebugState& s = VMDebug_State();
  if (s.reinsert_pending) VM_InsertBreakpoints();
  // An expression the debugger (or a watch) evaluates never stops: the link
  // is then inside a command already.
  const bool evaluating = Error_State().debug_evaluating;
  if (s.step && !evaluating) {
    const int32_t line = VM_CodeLine(run->code, at * 4);
    if (VM_CodeSource(run->code) != s.step_source || line != s.step_line) {
      s.step = false;
      s.break_request = true;
    }
  }
  bool stop = VM_IsBreakWord(run->words[at]);
  if (s.break_request && !evaluating) {
    s.break_request = false;
    stop = true;
  }
  UpdateArmed();
  if (!stop) return;
  VM_RemoveBreakpoints();
  if (!evaluating && s.wait != nullptr) {
    VMRun* const outer = s.stopped;
    const int32_t outer_at = s.stopped_at;
    s.stopped = run;
    s.stopped_at = at;
    s.wait();
    s.stopped = outer;
    s.stopped_at = outer_at;
  }
  // The word the break covered runs now; the break words go back before the next.
  s.reinsert_pending = true;
  UpdateArmed();
}

}  // namespace vm
