// What the VM's loop and its operators share: the stack slot and the error routine.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Core/Value.h"
#include "Core/VMCode.h"

// A stack slot is a GameValue cell whose padding word records what it holds: a
// `.v` is the cell itself, the other types keep their number in the 8-byte field.
enum : uint32_t {
  VM_SLOT_NONE = 0,
  VM_SLOT_WITH = 0x40,  // a with-record: the index of its entry in the run's list
  // A `.v` string read where a local keeps it, for one built-in's call: no
  // share holds the text, so nothing releases it (kVMLocalLent).
  VM_SLOT_LENT = 0x95,
};
inline uint32_t VM_SlotTag(uint8_t type) { return 0x10u + type; }

inline int64_t VM_SlotLong(const GameValue& s) {
  int64_t x;
  std::memcpy(&x, &s.real, 8);
  return x;
}
inline void VM_SetSlotLong(GameValue* s, uint8_t type, int64_t x) {
  s->kind = VALUE_REAL;
  s->pad = VM_SlotTag(type);
  std::memcpy(&s->real, &x, 8);
}
inline void VM_SetSlotDouble(GameValue* s, double d) {
  s->kind = VALUE_REAL;
  s->pad = VM_SlotTag(VMT_DOUBLE);
  s->real = d;
}
inline void VM_SetSlotString(GameValue* s, char* text) {
  s->kind = VALUE_REAL;
  s->pad = VM_SlotTag(VMT_STRING);
  s->ptr = text;
}
inline char* VM_SlotText(const GameValue& s) { return static_cast<char*>(s.ptr); }

// Releases what a slot owns (a `.s` text, a `.v` string or array; a lent
// text is only let go of).
void VM_FreeSlot(GameValue* s);
// Makes a lent slot a `.v` holding its own share of the text (for the
// general call, which releases its arguments); any other slot stays.
void VM_OwnSlot(GameValue* s);

// A comparison (slt .. sgt) of two reals by their difference d: equal within
// e. Every path that compares reals comes here.
template <uint8_t OP>
__attribute__((always_inline)) inline bool EpsilonTest(double d, double e) {
  if constexpr (OP == VM_SLT) return d < -e;
  if constexpr (OP == VM_SLE) return d <= e;
  if constexpr (OP == VM_SEQ) return -e < d && d < e;
  if constexpr (OP == VM_SNE) return d < -e || d > e;
  if constexpr (OP == VM_SGE) return d >= -e;
  return d > e;
}
__attribute__((always_inline)) inline bool EpsilonCompare(uint8_t op, double d, double e) {
  switch (op) {
    case VM_SLT: return EpsilonTest<VM_SLT>(d, e);
    case VM_SLE: return EpsilonTest<VM_SLE>(d, e);
    case VM_SEQ: return EpsilonTest<VM_SEQ>(d, e);
    case VM_SNE: return EpsilonTest<VM_SNE>(d, e);
    case VM_SGE: return EpsilonTest<VM_SGE>(d, e);
    default: return EpsilonTest<VM_SGT>(d, e);
  }
}

// A divisor the loop leaves to the general operators, which report it.
inline bool NearZero(double divisor) { return std::fabs(divisor) < 1e-10; }

// The VM's error routine: formats the message and ends the process as an
// aborting run-time error; while the debugger evaluates it stops the run instead
// (the caller then returns without the instruction's effect).
void VM_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The operator instructions (0x03-0x16) on the stack [base, *top): check the slots,
// pop their operands and push the result. False after an error.
bool VM_Operator(uint32_t word, GameValue* base, int32_t* top);
