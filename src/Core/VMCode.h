// Byte code: the instruction word, its opcodes and type codes, the write buffer the
// generator fills, the check that code from outside the generator passes before it
// runs, and the listing and source-line services over code and its debug records.
//
// A word is 32 bits: opcode byte (bits 24-31), type byte (16-23), immediate (0-15).
// Opcode bit 6 (0x40) says an operand follows, bit 5 (0x20) marks a branch whose
// bits 0-23 are a signed distance in words, bit 7 (0x80) a one-type instruction.
// `.s` operands are indices into the code object's string table, never addresses.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "Core/Code.h"

class tagIConsole;

enum VMOpcode : uint8_t {
  VM_CONV = 0x03, VM_MUL = 0x04, VM_DIV = 0x05, VM_REM = 0x06, VM_MOD = 0x07,
  VM_ADD = 0x08, VM_SUB = 0x09, VM_AND = 0x0A, VM_OR = 0x0B, VM_XOR = 0x0C,
  VM_NEG = 0x0D, VM_NOT = 0x0E, VM_SHL = 0x0F, VM_SHR = 0x10,
  VM_SLT = 0x11, VM_SLE = 0x12, VM_SEQ = 0x13, VM_SNE = 0x14, VM_SGE = 0x15, VM_SGT = 0x16,
  VM_POP = 0x41, VM_DUP = 0x82, VM_RET = 0x9D, VM_EXIT = 0x9E, VM_POPZ = 0x9F,
  VM_B = 0xB7, VM_BT = 0xB8, VM_BF = 0xB9, VM_PUSHENV = 0xBB, VM_POPENV = 0xBC,
  VM_PUSH = 0xC0, VM_CALL = 0xDA, VM_BREAK = 0xFF,
  // A `var` local by the slot number the compiler gave it (bits 0-15), the
  // operand the same reference as the plain `push.v` / `pop` of the local: the
  // frame finds the local's node by its slot, not by searching its list.
  VM_PUSHLOC = 0xC1, VM_POPLOC = 0x45,
  // An element of an array a local, self, unqualified or global variable holds,
  // its target in the word (see kVMElementRow) and its indices on the stack:
  // the word converts and checks the last index itself and reads or writes the
  // cell, as the plain words of the access would. `popel` takes its value under
  // the indices (layout `.v`) or on top of them (`.i`), as `pop` does.
  VM_PUSHEL = 0xC2, VM_POPEL = 0x46,
};

// Element word bits: 0-7 the target (a signed byte), 8 a second index (a
// checked `.i` row under the column), 9 the column is a `.v` (else a `.i`).
// A compound assignment's cell is two words of its own: `pushel` with
// kVMElementKeep reads the cell and leaves its indices for the store, and
// `popel` with an operator in bits 12-14 (VM_ElementOperator) takes the cell's
// value and the operand on top of the indices (the operand's type in bits
// 20-23) and stores the result, as `op.v.x` and `popel.v.i` would.
constexpr uint32_t kVMElementRow = 1u << 8;
constexpr uint32_t kVMElementColumnVar = 1u << 9;
constexpr uint32_t kVMElementKeep = 1u << 10;
constexpr int32_t kVMElementOperatorShift = 12;
constexpr uint32_t kVMElementOperatorMask = 7u << kVMElementOperatorShift;
inline int32_t VM_ElementTarget(uint32_t word) { return static_cast<int8_t>(word & 0xFFu); }
inline bool VM_IsElementWord(uint32_t word) {
  return word >> 24 == VM_PUSHEL || word >> 24 == VM_POPEL;
}
// The operators a compound element store applies, by its bits 12-14 (0: none).
constexpr uint8_t kVMElementOperators[8] = {0, VM_ADD, VM_SUB, VM_MUL, VM_DIV, VM_AND, VM_OR, VM_XOR};
inline uint8_t VM_ElementOperator(uint32_t word) {
  return kVMElementOperators[(word & kVMElementOperatorMask) >> kVMElementOperatorShift];
}

// A `pushloc` the generator wrote for a read that no operator form or index
// conversion takes on (bit 20, in the one-type word's unused type bits): the
// real pushed at once, with no look at the words after it. The plain word
// ignores the bit, and so does the loop for words from a file.
constexpr uint32_t kVMLocalAlone = 1u << 20;
inline bool VM_IsLocalAlone(uint32_t word) { return word >> 24 == VM_PUSHLOC && (word & kVMLocalAlone) != 0; }
// A `pushloc` the generator wrote for an argument of a built-in that only
// reads its arguments (bit 21), with no call among the arguments read after
// it: its text may be lent to the call (see VM_SLOT_LENT). The plain word
// ignores the bit, and so does the loop for words from a file.
constexpr uint32_t kVMLocalLent = 1u << 21;
inline bool VM_IsLocalLent(uint32_t word) { return word >> 24 == VM_PUSHLOC && (word & kVMLocalLent) != 0; }

// A call word the generator wrote knowing what its result is for (bit 15 of
// the count, which no checked word carries: a call passes at most 16
// arguments): dropped by the `popz.v` right after it, or, with bit 14 too,
// returned by the `ret.v` right after it. The plain word ignores the bits,
// and so does the loop for words from a file.
constexpr uint32_t kVMCallResultKnown = 1u << 15;
constexpr uint32_t kVMCallResultReturned = 1u << 14;
enum VMCallUse : uint8_t { VM_RESULT_USED, VM_RESULT_DROPPED, VM_RESULT_RETURNED, VM_RESULT_USES };
inline int32_t VM_CallCount(uint32_t word) { return static_cast<int32_t>(word & 0x3FFFu); }
inline VMCallUse VM_CallUse(uint32_t word) {
  if ((word & kVMCallResultKnown) == 0) return VM_RESULT_USED;
  return (word & kVMCallResultReturned) != 0 ? VM_RESULT_RETURNED : VM_RESULT_DROPPED;
}

// The plain word a slot word stands for: the local target in the word.
inline uint32_t VM_PlainLocalWord(uint32_t word) {
  const uint32_t op = word >> 24 == VM_PUSHLOC ? VM_PUSH : VM_POP;
  return op << 24 | (word & (op == VM_PUSH ? 0x000F0000u : 0x00FF0000u)) | 0xFFF9u;
}
inline bool VM_IsSlotWord(uint32_t word) {
  return word >> 24 == VM_PUSHLOC || word >> 24 == VM_POPLOC;
}

enum VMType : uint8_t {
  VMT_DOUBLE = 0, VMT_FLOAT = 1, VMT_INT = 2, VMT_LONG = 3, VMT_BOOL = 4,
  VMT_VAR = 5, VMT_STRING = 6, VMT_IMMEDIATE = 15,
};

// Variable-reference bits of a `push.v` / `pop` operand.
constexpr uint32_t kVMVarIdMask = 0x1FFFFFFFu;
constexpr uint32_t kVMVarTargetInWord = 1u << 29;
constexpr uint32_t kVMVarInstanceTarget = 1u << 30;
constexpr uint32_t kVMVarNoIndex = 1u << 31;

constexpr uint32_t kVMPopEnvUnwind = 0xBCF00000u;
constexpr uint32_t kVMBreakWord = 0xFFFF0000u;
constexpr uint32_t kVMBreakRequestWord = 0xFF0F0000u;
// `break` immediate: check the `.i` index on top (not popped) against 0..31999.
constexpr uint32_t kVMBreakIndexCheck = 0xFFFFu;
// The same before a read, where a failing check does nothing (as any other
// immediate does) and the read reports the index itself; a passing one lets the
// fast paths take the index as checked, as they take the store's.
constexpr uint32_t kVMBreakReadIndexCheck = 0xFFFEu;
inline bool VM_IsIndexCheck(uint32_t word) { return (word | 1u) == (0xFF0F0000u | kVMBreakIndexCheck); }

inline uint8_t VM_Op(uint32_t word) { return static_cast<uint8_t>(word >> 24); }
inline uint8_t VM_TypeByte(uint32_t word) { return static_cast<uint8_t>(word >> 16); }
inline bool VM_HasOperand(uint32_t word) { return (word & 0x40000000u) != 0; }
inline bool VM_IsBranch(uint32_t word) { return (word & 0x20000000u) != 0; }
// The signed 24-bit distance of a branch word, in words.
inline int32_t VM_BranchDistance(uint32_t word) {
  return static_cast<int32_t>(word << 8) >> 8;
}

// Bytes of the operand that follows a word with this type byte.
int32_t VM_OperandSize(uint8_t type_byte);
// "add", "push" ...; "unknown" for bytes no instruction uses.
const char* VM_OpcodeName(uint8_t opcode);
// ".d" ... ".e" by the low four bits; "" for unused codes.
const char* VM_TypeSuffix(uint8_t type);

// The generator's output buffer. While writing, `size` holds the capacity; Finish
// makes it the number of bytes written.
class VMWriteBuffer : public VMBuffer {
 public:
  explicit VMWriteBuffer(int32_t capacity);

  // The room left after making room for `bytes` (doubling the capacity); fewer than
  // asked only when the buffer would pass its cap, which also sets Overflowed.
  int32_t Reserve(int32_t bytes);
  void Emit(std::initializer_list<uint32_t> words);
  void EmitDouble(double value);
  void EmitLong(int64_t value);
  void EmitInt(int32_t value);
  void EmitBool(bool value);
  void EmitFloat(float value);
  // Replaces bits 0-23 of the word at a byte offset already written.
  void PatchDistance(int32_t offset, int32_t distance);
  // Clears bits of the word at a byte offset already written.
  void ClearBits(int32_t offset, uint32_t bits);

  int32_t WriteOffset() const { return write_; }
  uint32_t WordAt(int32_t offset) const { return start_[offset / 4]; }
  bool Overflowed() const { return overflowed_; }
  // Size becomes the bytes written; the buffer keeps its block.
  void Finish();

  static constexpr int32_t kMaxCapacity = 1 << 28;

 private:
  uint32_t* start_ = nullptr;
  int32_t write_ = 0;  // bytes from start_
  bool overflowed_ = false;
};

// ---- Checking code that did not come from the generator ---------------------------

struct VMCheckResult {
  bool ok = true;
  int32_t offset = -1;  // of the offending word
  std::string message;
};

// Checks that every word and its operand lie inside the buffer, every branch lands
// on an instruction (or the end), every `.s` operand names one of `string_count`
// texts and `call` passes at most 16 arguments. What a word pops is checked as it
// runs, since with-records vary in size.
VMCheckResult VM_CheckCode(const uint32_t* words, int32_t size_bytes, int32_t string_count);

// ---- Listing and source lines -------------------------------------------------------

// The texts `.s` operands refer to.
using VMStringTable = std::vector<std::string>;

// Writes one line for the instruction at `offset`; returns the next instruction's.
int32_t VM_ListInstruction(const VMBuffer& code, int32_t offset, tagIConsole& console,
                           const VMStringTable* strings = nullptr);
void VM_ListBuffer(const VMBuffer& code, tagIConsole& console,
                   const VMStringTable* strings = nullptr);

struct VMDebugRecord {
  int32_t code_offset = 0;  // bytes
  int32_t source_pos = 0;   // bytes into the source text
};

// The record that applies to a code offset: the last not beyond it.
std::optional<VMDebugRecord> VM_FindDebugInfo(const VMBuffer* debug, int32_t code_offset);
// The source line of a record (from 1, after "#line name N" directives), -1 without
// one; the directive's name goes to `name` when asked for.
int32_t VM_FindSourceLine(const VMDebugRecord* record, const char* source,
                          std::string* name = nullptr);
// The text of the record's line, in a buffer each call overwrites.
const char* VM_SourceLineText(const VMDebugRecord* record, const char* source);
