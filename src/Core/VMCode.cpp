/*
 * Supplies the byte code's basic tables, a growing buffer that instruction words are written into,
 * and a check of finished code. Words are appended with the Emit methods; branch words can be
 * written before their target is known and get their distance later through PatchDistance. Finish
 * then shrinks the visible size from the block's capacity to the bytes written. VM_CheckCode works
 * on plain words, whatever their source, and returns the first problem it meets with its byte
 * offset.
 */
#include "Core/VMCode.h"

#include <cstring>
#include <initializer_list>

#include "Platform/MemoryManager.h"

int32_t VM_OperandSize(uint8_t type_byte) {
  // Only the low four bits name the operand type; types not listed have no operand words.
  switch (type_byte & 0x0F) {
    case VMT_DOUBLE:
    case VMT_LONG:
      return 8;
    case VMT_FLOAT:
    case VMT_INT:
    case VMT_BOOL:
    case VMT_VAR:
    case VMT_STRING:
      return 4;
    default:
      return 0;
  }
}

const char* VM_OpcodeName(uint8_t opcode) {
  static const char* const kLow[] = {"conv", "mul", "div", "rem", "mod", "add", "sub",
                                     "and",  "or",  "xor", "neg", "not", "shl", "shr",
                                     "slt",  "sle", "seq", "sne", "sge", "sgt"};
  // The names are indexed by distance from VM_CONV, so their order must follow the opcode numbers
  // up to VM_SGT.
  if (opcode >= VM_CONV && opcode <= VM_SGT) return kLow[opcode - VM_CONV];
  switch (opcode) {
    case VM_POP: return "pop";
    case VM_DUP: return "dup";
    case VM_RET: return "ret";
    case VM_EXIT: return "exit";
    case VM_POPZ: return "popz";
    case VM_B: return "b";
    case VM_BT: return "bt";
    case VM_BF: return "bf";
    case VM_PUSHENV: return "pushenv";
    case VM_POPENV: return "popenv";
    case VM_PUSH: return "push";
    case VM_PUSHLOC: return "pushloc";
    case VM_POPLOC: return "poploc";
    case VM_PUSHEL: return "pushel";
    case VM_POPEL: return "popel";
    case VM_CALL: return "call";
    case VM_BREAK: return "break";
    default: return "unknown";
  }
}

const char* VM_TypeSuffix(uint8_t type) {
  static const char* const kSuffix[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", "",
                                          "",   "",   "",   "",   "",   "",   "",   ".e"};
  // The mask keeps the index within the 16 entries.
  return kSuffix[type & 0x0F];
}

// ---- VMWriteBuffer -------------------------------------------------------------------

VMWriteBuffer::VMWriteBuffer(int32_t capacity)
    : VMBuffer(nullptr, 0, true) {
  if (capacity < 4) capacity = 4;
  // Rounds up to whole words, since words are stored through a uint32_t pointer: 5 becomes 8.
  capacity = (capacity + 3) & ~3;
  start_ = static_cast<uint32_t*>(MEM_ALLOC(static_cast<size_t>(capacity), 1));
  data = start_;
  size = capacity;
}

// Makes room for more bytes and returns how many are free, which is less than asked when the limit
// is reached. Callers must compare the result before writing.
int32_t VMWriteBuffer::Reserve(int32_t bytes) {
  int32_t left = size - write_;
  if (bytes <= left) return left;
  // Doubles until the request fits. With size 16, 12 bytes written and 8 wanted, the capacity
  // becomes 32 and 20 bytes are free. The 64-bit type and the halved limit keep the doubling from
  // overflowing.
  int64_t capacity = size;
  while (capacity - write_ < bytes && capacity <= kMaxCapacity / 2) capacity *= 2;
  if (capacity - write_ < bytes) {
    // The old block and its contents stay in place; the flag records that code was lost.
    overflowed_ = true;
    return left;
  }
  auto* block = static_cast<uint32_t*>(MEM_ALLOC(static_cast<size_t>(capacity), 1));
  std::memcpy(block, start_, static_cast<size_t>(write_));
  MEM_FREE(start_);
  // start_ and data name the same block and must move together, or one would point at freed
  // memory.
  start_ = block;
  data = block;
  size = static_cast<int32_t>(capacity);
  return size - write_;
}

void VMWriteBuffer::Emit(std::initializer_list<uint32_t> words) {
  int32_t bytes = static_cast<int32_t>(words.size() * 4);
  // All words go in or none, so a two-word operand is never split.
  if (Reserve(bytes) < bytes) return;
  for (uint32_t w : words) {
    start_[write_ / 4] = w;
    write_ += 4;
  }
}

void VMWriteBuffer::EmitDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  // The low word goes first, as in EmitLong.
  Emit({static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)});
}

void VMWriteBuffer::EmitLong(int64_t value) {
  auto bits = static_cast<uint64_t>(value);
  Emit({static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)});
}

void VMWriteBuffer::EmitInt(int32_t value) { Emit({static_cast<uint32_t>(value)}); }

void VMWriteBuffer::EmitBool(bool value) { Emit({value ? 1u : 0u}); }

void VMWriteBuffer::EmitFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  Emit({bits});
}

void VMWriteBuffer::PatchDistance(int32_t offset, int32_t distance) {
  // Offsets outside the written bytes or not on a word boundary are ignored.
  if (offset < 0 || offset + 4 > write_ || (offset & 3)) return;
  uint32_t& w = start_[offset / 4];
  // The top byte with the opcode stays; the distance fills the low 24 bits, so -3 is stored as
  // FFFFFD.
  w = (w & 0xFF000000u) | (static_cast<uint32_t>(distance) & 0x00FFFFFFu);
}

void VMWriteBuffer::ClearBits(int32_t offset, uint32_t bits) {
  if (offset < 0 || offset + 4 > write_ || (offset & 3)) return;
  start_[offset / 4] &= ~bits;
}

void VMWriteBuffer::Finish() { size = write_; }

// ---- Checking ------------------------------------------------------------------------

namespace {

VMCheckResult Refuse(int32_t offset, std::string message) {
  VMCheckResult r;
  r.ok = false;
  r.offset = offset;
  r.message = std::move(message);
  return r;
}

// The branches that jump; the unwinding popenv (type byte 0xF0) does not.
bool HasDistance(uint32_t word) {
  switch (VM_Op(word)) {
    case VM_B:
    case VM_BT:
    case VM_BF:
    case VM_PUSHENV:
      return true;
    case VM_POPENV:
      return VM_TypeByte(word) != 0xF0;
    default:
      return false;
  }
}

}  // namespace

// Checks in two passes. The first finds where instructions start; the second needs those marks
// complete, because a branch may lead forward.
VMCheckResult VM_CheckCode(const uint32_t* words, int32_t size_bytes, int32_t string_count) {
  if (size_bytes < 0 || (size_bytes & 3)) return Refuse(0, "code size is not a whole number of words");
  if (size_bytes > 0 && !words) return Refuse(0, "code has no words");
  int32_t count = size_bytes / 4;
  // Which word indices start an instruction (operand words do not).
  std::vector<bool> starts(static_cast<size_t>(count) + 1, false);
  starts[static_cast<size_t>(count)] = true;  // running off the end is a normal return
  for (int32_t i = 0; i < count;) {
    starts[static_cast<size_t>(i)] = true;
    uint32_t w = words[i];
    int32_t operand = VM_HasOperand(w) ? VM_OperandSize(VM_TypeByte(w)) / 4 : 0;
    // Passing this for each instruction also lets the second pass read words[i + 1] within the
    // code.
    if (i + 1 + operand > count) return Refuse(i * 4, "operand runs past the end of the code");
    i += 1 + operand;
  }
  for (int32_t i = 0; i < count;) {
    uint32_t w = words[i];
    uint8_t op = VM_Op(w);
    uint8_t type = VM_TypeByte(w) & 0x0F;
    int32_t operand = VM_HasOperand(w) ? VM_OperandSize(VM_TypeByte(w)) / 4 : 0;
    if (HasDistance(w)) {
      // Distances count in words from the branch itself: at word 5 a distance of -3 leads to word
      // 2. A target equal to count is accepted as the end, one inside an operand is not.
      int64_t target = static_cast<int64_t>(i) + VM_BranchDistance(w);
      if (target < 0 || target > count || !starts[static_cast<size_t>(target)])
        return Refuse(i * 4, "branch target is not an instruction of this code");
    }
    if (op == VM_PUSH && type == VMT_STRING && operand == 1) {
      // Read as signed, so a word of all one bits becomes -1 and is refused.
      auto index = static_cast<int32_t>(words[i + 1]);
      if (index < 0 || index >= string_count)
        return Refuse(i * 4, "string operand names no text of this code");
    }
    // The low 16 bits of a call word hold its argument count.
    if (op == VM_CALL && (w & 0xFFFFu) > 16) return Refuse(i * 4, "call passes more than 16 arguments");
    // A slot word names a plain local of the running script and nothing else.
    if ((op == VM_PUSHLOC || op == VM_POPLOC) &&
        (type != VMT_VAR || operand != 1 ||
         (words[i + 1] & (kVMVarNoIndex | kVMVarTargetInWord | kVMVarInstanceTarget)) !=
             (kVMVarNoIndex | kVMVarTargetInWord)))
      return Refuse(i * 4, "a local slot word that names no plain local");
    if (VM_IsElementWord(w) && operand != 1) return Refuse(i * 4, "an element word that names no variable");
    i += 1 + operand;
  }
  return {};
}
