// The typed operators of the byte-code VM: conversion, arithmetic, bitwise and
// logical operators, shifts and comparisons.
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Code/VMInternal.h"
#include "Platform/MemoryManager.h"

namespace {

// An operand after normalisation: `.v` reals read as `.d`, `.v` strings as `.s`.
struct VMOperand {
  // Only the field matching type is filled: d for VMT_DOUBLE, n for integers and bools, s for
  // strings. Readers must check type first, as the others keep their defaults.
  uint8_t type = VMT_IMMEDIATE;
  double d = 0.0;
  int64_t n = 0;            // `.i`, `.l`, `.b`
  const char* s = nullptr;  // borrowed from the slot
};

// Used only to build error texts. Comparisons have no case of their own and share the default,
// "DoSet".
const char* OpName(uint8_t op) {
  switch (op) {
    case VM_CONV: return "DoConv";
    case VM_MUL: return "DoMul";
    case VM_DIV: return "DoDiv";
    case VM_REM: return "DoRem";
    case VM_MOD: return "DoMod";
    case VM_ADD: return "DoAdd";
    case VM_SUB: return "DoSub";
    case VM_AND: return "DoAnd";
    case VM_OR: return "DoOr";
    case VM_XOR: return "DoXor";
    case VM_NEG: return "DoNeg";
    case VM_NOT: return "DoNot";
    case VM_SHL: return "DoShl";
    case VM_SHR: return "DoShr";
    default: return "DoSet";
  }
}

// Passing this test only gets a string through Normalise; the operator may still refuse it, as
// Arithmetic does for a string times a string. The range test needs the comparison codes to lie
// together from VM_SLT to VM_SGT.
bool ReadsStrings(uint8_t op) {
  return op == VM_ADD || op == VM_MUL || op == VM_CONV || (op >= VM_SLT && op <= VM_SGT);
}

void StringError(uint8_t op) {
  VM_Error("%s :: Execution Engine - Cannot operate on string type", OpName(op));
}

// Reads a slot of the declared type; false after an error.
bool Normalise(uint8_t op, uint8_t type, const GameValue& slot, VMOperand* out) {
  // The declared type stands unless it is VMT_VAR, which is replaced by the type of the content.
  // After success no operand is a VMT_VAR, so later code has no case for it.
  out->type = type;
  switch (type) {
    case VMT_DOUBLE: out->d = slot.real; return true;
    case VMT_INT:
    case VMT_LONG:
    case VMT_BOOL: out->n = VM_SlotLong(slot); return true;
    case VMT_STRING: out->s = VM_SlotText(slot); break;
    case VMT_VAR:
      if (slot.IsReal()) {
        out->type = VMT_DOUBLE;
        out->d = slot.real;
        return true;
      }
      if (!slot.IsString()) {
        if (op == VM_MUL) {
          VM_Error("Variable is malformed");
        } else {
          VM_Error(slot.IsArray() ? "illegal array use" : "Malformed variable");
        }
        return false;
      }
      out->type = VMT_STRING;
      out->s = slot.str;
      break;
    default: VM_Error("%s :: Execution Error", OpName(op)); return false;
  }
  // A string, which only some operators read.
  if (ReadsStrings(op)) return true;
  // A string under VM_SUB, for example, ends here and never reaches Arithmetic.
  StringError(op);
  return false;
}

// Bools are left out, so a bool plus an int falls through to the error at the end of Arithmetic.
bool IsNumber(uint8_t t) { return t == VMT_DOUBLE || t == VMT_INT || t == VMT_LONG; }

// Integers beyond 2^53 can lose their lowest digits here.
double AsDouble(const VMOperand& o) { return o.type == VMT_DOUBLE ? o.d : static_cast<double>(o.n); }
int64_t AsLong(const VMOperand& o) { return o.type == VMT_DOUBLE ? Real_ToInt64(o.d) : o.n; }

// The kind of a numeric result: `.d` when either is a real, else the wider integer.
uint8_t NumericResult(uint8_t l, uint8_t r) {
  // An int with a long gives a long; only two ints keep the 32-bit result that Arithmetic calls
  // narrow.
  if (l == VMT_DOUBLE || r == VMT_DOUBLE) return VMT_DOUBLE;
  if (l == VMT_LONG || r == VMT_LONG) return VMT_LONG;
  return VMT_INT;
}

// Keeps the low 32 bits and extends their sign: 2147483648 becomes -2147483648.
int64_t Wrap32(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }

// A result before it is pushed.
struct VMResult {
  uint8_t type = VMT_DOUBLE;
  double d = 0.0;
  int64_t n = 0;
  char* s = nullptr;  // owned
};

// The divisor must not be zero; Arithmetic checks that before calling.
int64_t IntegerQuotient(int64_t a, int64_t b, bool narrow) {
  // Dividing the lowest 64-bit integer by -1 overflows, which is undefined in C++. Negating as
  // unsigned wraps back to the same lowest value instead.
  if (b == -1) return narrow ? Wrap32(-a) : static_cast<int64_t>(0ull - static_cast<uint64_t>(a));
  return narrow ? Wrap32(a / b) : a / b;
}

char* Repeat(double times_real, const char* piece, bool* ok) {
  *ok = true;
  // Rounded as the tree interpreter rounds it: 3.7 * "ab" repeats 4 times.
  const int64_t times = Real_ToInt64(Real_RoundEven(times_real));
  // A null piece counts as empty and a negative count as zero; both give an empty string, not
  // null.
  const size_t length = piece ? std::strlen(piece) : 0;
  const uint64_t count = times > 0 ? static_cast<uint64_t>(times) : 0;
  // Dividing the limit avoids a product that could overflow. With a piece of 2 bytes, counts from
  // 0x3FFFFFF8 are refused. The length test also keeps the division from meeting zero.
  if (length > 0 && count >= 0x7FFFFFF0u / length) {
    VM_Error("DoMul :: String too long");
    *ok = false;
    return nullptr;
  }
  const size_t total = length * count;
  char* text = static_cast<char*>(MEM_ALLOC(total + 1, 0));
  for (uint64_t i = 0; i < count; ++i) std::memcpy(text + length * i, piece, length);
  text[total] = '\0';
  return text;
}

// A null text joins as an empty one. The result belongs to the VMResult, since both operand slots
// are freed before it is stored.
char* Concat(const char* a, const char* b) { return String_Concat(a ? a : "", b ? b : ""); }

// Computes a two-operand arithmetic operator; false after an error.
bool Arithmetic(uint8_t op, const VMOperand& a, const VMOperand& b, VMResult* out) {
  // Number pairs are tried as arithmetic first, then as a zero divisor, then as bitwise operators.
  // What a switch below doesn't answer drops to the next stage, so the order of the stages
  // matters.
  if (IsNumber(a.type) && IsNumber(b.type)) {
    const uint8_t t = NumericResult(a.type, b.type);
    out->type = t;
    const bool narrow = t == VMT_INT;
    if (t == VMT_DOUBLE) {
      const double x = AsDouble(a), y = AsDouble(b);
      switch (op) {
        case VM_ADD: out->d = x + y; return true;
        case VM_SUB: out->d = x - y; return true;
        case VM_MUL: out->d = x * y; return true;
        // Only an exact zero has no quotient: 1 / 0.00000000001 is 1e11.
        case VM_DIV:
          // Leaving the switch leads to the divide-by-zero report further down; -0.0 also equals
          // 0.0 and goes the same way.
          if (y == 0.0) break;
          out->d = x / y;
          return true;
        case VM_MOD: {
          if (y == 0.0) break;
          // The remainder takes the sign of the left operand: -7 mod 3 is -1, as with the integer
          // operator.
          out->d = std::fmod(x, y);
          return true;
        }
        case VM_REM: {
          // VM_REM yields the whole quotient, not a remainder: 7.0 and 2.0 give 3.0.
          const int64_t l = Real_ToInt64(x);
          const int64_t r = a.type == VMT_INT ? Real_ToInt32(y) : Real_ToInt64(y);
          // Tested after the conversion, so a nonzero real that converts to 0 is reported too.
          if (r == 0) break;
          out->d = static_cast<double>(IntegerQuotient(l, r, false));
          return true;
        }
        default: break;
      }
    } else if (op >= VM_MUL && op <= VM_SUB) {
      // (mul, div, rem, mod, add, sub; a zero divisor goes on to its report below)
      const int64_t x = a.n, y = b.n;
      // Signed overflow is undefined, so sums, differences and products are formed unsigned and
      // wrap. For two ints, 2147483647 + 1 is then cut by Wrap32 to -2147483648.
      const auto ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
      int64_t r = 0;
      switch (op) {
        case VM_ADD: r = static_cast<int64_t>(ux + uy); break;
        case VM_SUB: r = static_cast<int64_t>(ux - uy); break;
        case VM_MUL: r = static_cast<int64_t>(ux * uy); break;
        // Every remainder by -1 is 0, and computing it for the lowest 64-bit integer would
        // overflow. The 0 for a zero divisor is never returned, because the test below rejects it.
        case VM_MOD: r = y == 0 || y == -1 ? 0 : x % y; break;
        // VM_DIV and VM_REM agree on integers: both cut toward zero, so -7 by 2 gives -3.
        default: r = y == 0 ? 0 : IntegerQuotient(x, y, narrow); break;
      }
      // A zero right operand is harmless to the first three operators; for the others it falls out
      // to the report.
      if (y != 0 || op == VM_ADD || op == VM_SUB || op == VM_MUL) {
        out->n = narrow ? Wrap32(r) : r;
        return true;
      }
    }
    // These three operators get here only with a zero divisor, since every other case has
    // returned. The check must precede the bitwise switch, whose default would report a different
    // error.
    if (op == VM_DIV || op == VM_REM || op == VM_MOD) {
      VM_Error("%s :: Divide by zero", OpName(op));
      return false;
    }
    // Bitwise operators and shifts work on 64-bit integers.
    const int64_t x = AsLong(a), y = AsLong(b);
    const auto ux = static_cast<uint64_t>(x);
    int64_t r = 0;
    switch (op) {
      case VM_AND: r = x & y; break;
      case VM_OR: r = x | y; break;
      case VM_XOR: r = x ^ y; break;
      case VM_SHL:
        if (narrow) {
          // The count is taken modulo 32, so 1 shifted by 33 gives 2. Shifting as unsigned lets a
          // bit reach the sign: 1 shifted by 31 gives -2147483648.
          r = Wrap32(static_cast<int64_t>(static_cast<uint32_t>(x) << (y & 31)));
        } else {
          // Only the low 8 bits of the count matter: 64 to 255 clear the value, while 256 shifts
          // by 0. C++ leaves shifts of 64 or more undefined, hence the test.
          const uint32_t c = static_cast<uint32_t>(y) & 0xFFu;
          r = c >= 64 ? 0 : static_cast<int64_t>(ux << c);
        }
        break;
      case VM_SHR:
        if (narrow) {
          r = static_cast<int32_t>(x) >> (y & 31);
        } else {
          const uint32_t c = static_cast<uint32_t>(y) & 0xFFu;
          // Large counts leave only copies of the sign: -1 for a negative value, otherwise 0.
          r = c >= 64 ? (x < 0 ? -1 : 0) : x >> c;
        }
        break;
      default: VM_Error("%s :: Execution Error", OpName(op)); return false;
    }
    // The result returns to the kind chosen from the operands, so 6.0 and 3.0 under VM_AND give
    // the real 2.0.
    if (t == VMT_DOUBLE) {
      out->d = static_cast<double>(r);
    } else {
      out->n = narrow ? Wrap32(r) : r;
    }
    return true;
  }
  // Any nonzero n counts as true, and the result is exactly 0 or 1.
  if (a.type == VMT_BOOL && b.type == VMT_BOOL && (op == VM_AND || op == VM_OR || op == VM_XOR)) {
    out->type = VMT_BOOL;
    const bool x = a.n != 0, y = b.n != 0;
    out->n = op == VM_AND ? (x && y) : op == VM_OR ? (x || y) : (x != y);
    return true;
  }
  if (op == VM_ADD && a.type == VMT_STRING && b.type == VMT_STRING) {
    out->type = VMT_STRING;
    out->s = Concat(a.s, b.s);
    return true;
  }
  // The count must stand on the left and be a real or an int: 3 * "ab" gives "ababab". A long
  // count, or a string on the left, ends in the error below.
  if (op == VM_MUL && (a.type == VMT_DOUBLE || a.type == VMT_INT) && b.type == VMT_STRING) {
    bool ok = true;
    out->type = VMT_STRING;
    out->s = Repeat(AsDouble(a), b.s, &ok);
    return ok;
  }
  VM_Error(op == VM_SUB ? "DoSub:: Execution Error" : "%s :: Execution Error", OpName(op));
  return false;
}

int CompareText(const char* a, const char* b) {
  const bool a_empty = a == nullptr || a[0] == '\0';
  const bool b_empty = b == nullptr || b[0] == '\0';
  // Null equals null and the empty string. Against other text the answer is 1 whichever side is
  // null, so swapping the operands does not reverse the order.
  if (a == nullptr || b == nullptr) return a_empty && b_empty ? 0 : 1;
  const int c = std::strcmp(a, b);  // compares as unsigned bytes
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Unlike IsNumber this admits bools, which can be compared though not added.
bool NumericComparable(uint8_t t) { return t == VMT_DOUBLE || t == VMT_INT || t == VMT_LONG || t == VMT_BOOL; }

// DoSet; false after an error.
bool Compare(uint8_t op, const VMOperand& a, const VMOperand& b, bool* out) {
  *out = false;
  if (a.type == VMT_STRING && b.type == VMT_STRING) {
    // The order, -1, 0 or 1, compared as a difference would be.
    *out = EpsilonCompare(op, CompareText(a.s, b.s), 0.5);
    return true;
  }
  // Pairs of .l with .b are not compared.
  const bool accepted = NumericComparable(a.type) && NumericComparable(b.type) &&
                        !(a.type == VMT_LONG && b.type == VMT_BOOL) && !(a.type == VMT_BOOL && b.type == VMT_LONG);
  // A string paired with a number also ends here, as nothing is converted to make a pair fit.
  if (!accepted) {
    VM_Error("DoSet :: Invalid comparison type");
    return false;
  }
  double d;
  if (a.type != VMT_DOUBLE && b.type != VMT_DOUBLE) {
    // Without a long the difference wraps at 32 bits, otherwise at 64: the ints 2147483647 and -1
    // give -2147483648.
    const bool narrow = a.type != VMT_LONG && b.type != VMT_LONG;
    const int64_t diff = static_cast<int64_t>(static_cast<uint64_t>(a.n) - static_cast<uint64_t>(b.n));
    d = static_cast<double>(narrow ? Wrap32(diff) : diff);
  } else {
    d = AsDouble(a) - AsDouble(b);
    // Against a bool only the whole part of the difference counts: 1.7 and true differ by 0.7,
    // which is cut to 0.
    if (a.type == VMT_BOOL || b.type == VMT_BOOL) d = std::trunc(d);
  }
  const double e = Math_Epsilon();
  *out = EpsilonCompare(op, d, e);
  return true;
}

char* FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The buffer holds any 64-bit integer or %g text; anything longer would be cut. The duplicate
// passes to the VMResult, which owns it.
char* FormatText(const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return String_Duplicate(text);
}

// Reads leading decimal digits: "12abc" gives 12 and "abc" gives 0. The value is cut to 32 bits
// even when the destination is a long.
int64_t TextToLong(const char* s) { return static_cast<int32_t>(static_cast<uint32_t>(std::strtol(s ? s : "", nullptr, 10))); }

// DoConv from a normalised source to the destination; false after an error.
bool Convert(const VMOperand& a, uint8_t declared_source, uint8_t to, VMResult* out) {
  out->type = to;
  const uint8_t from = a.type;
  // Converting a type to itself is an error, except for VMT_VAR. The declared type is tested
  // because a variable holding a real has already been normalised to VMT_DOUBLE and may still
  // become one.
  if (declared_source == to && to != VMT_VAR) {
    VM_Error("DoConv :: Execution Error");
    return false;
  }
  switch (to) {
    case VMT_DOUBLE:
      switch (from) {
        case VMT_INT:
        case VMT_LONG:
        case VMT_BOOL: out->d = static_cast<double>(a.n); return true;
        case VMT_STRING: out->d = std::atof(a.s ? a.s : ""); return true;
        case VMT_DOUBLE: out->d = a.d; return true;  // a `.v` real
        default: break;
      }
      break;
    case VMT_INT:
      switch (from) {
        case VMT_DOUBLE: out->n = Real_ToInt32(a.d); return true;
        case VMT_LONG: out->n = Wrap32(a.n); return true;
        case VMT_BOOL: out->n = a.n != 0; return true;
        case VMT_STRING: out->n = TextToLong(a.s); return true;
        case VMT_INT: out->n = a.n; return true;
        default: break;
      }
      break;
    case VMT_LONG:
      switch (from) {
        case VMT_DOUBLE: out->n = Real_ToInt64(a.d); return true;
        case VMT_INT: out->n = a.n; return true;
        case VMT_BOOL: out->n = a.n != 0; return true;
        case VMT_STRING: out->n = TextToLong(a.s); return true;
        default: break;
      }
      break;
    case VMT_BOOL:
      switch (from) {
        // Exactly 0.5 is false, and so is NaN.
        case VMT_DOUBLE: out->n = a.d > 0.5; return true;
        // The language's truth test is "above 0.5" for every number: -1 is false.
        case VMT_INT:
        case VMT_LONG: out->n = a.n > 0; return true;
        // Only the exact text "true" counts; "True" and "1" are false.
        case VMT_STRING: out->n = a.s != nullptr && std::strcmp(a.s, "true") == 0; return true;
        default: break;
      }
      break;
    case VMT_VAR:
      // A variable holds numbers and bools alike as reals, so the result type is the content's and
      // Store adds the variable tag. Strings are duplicated because the source slot is freed
      // before the result is stored.
      switch (from) {
        case VMT_DOUBLE: out->type = VMT_DOUBLE; out->d = a.d; return true;
        case VMT_INT:
        case VMT_LONG: out->type = VMT_DOUBLE; out->d = static_cast<double>(a.n); return true;
        case VMT_BOOL: out->type = VMT_DOUBLE; out->d = a.n != 0 ? 1.0 : 0.0; return true;
        case VMT_STRING: out->type = VMT_STRING; out->s = a.s ? String_Duplicate(a.s) : nullptr; return true;
        default: break;
      }
      break;
    case VMT_STRING:
      switch (from) {
        // Six significant digits at most: 1234567.0 becomes "1.23457e+06".
        case VMT_DOUBLE: out->s = FormatText("%g", a.d); return true;
        case VMT_INT: out->s = FormatText("%d", static_cast<int32_t>(a.n)); return true;
        case VMT_LONG: out->s = FormatText("%" PRId64, a.n); return true;
        case VMT_BOOL: out->s = String_Duplicate(a.n != 0 ? "true" : "false"); return true;
        case VMT_STRING: out->s = a.s ? String_Duplicate(a.s) : nullptr; return true;
        default: break;
      }
      break;
    default: break;
  }
  VM_Error("DoConv :: Execution Error");
  return false;
}

// Writes a result into a slot; as a `.v` when `as_value`.
void Store(GameValue* slot, const VMResult& r, bool as_value) {
  // The slot's old content must already be freed, as it is overwritten here. A string's ownership
  // moves from the result to the slot.
  if (as_value) {
    *slot = GameValue{};
    if (r.type == VMT_STRING) {
      slot->kind = VALUE_STRING;
      slot->str = r.s;
    } else {
      slot->real = r.type == VMT_DOUBLE ? r.d : static_cast<double>(r.n);
    }
    // SlotIs compares this tag with the type the next instruction declares, so it must be set
    // after the slot is cleared.
    slot->pad = VM_SlotTag(VMT_VAR);
    return;
  }
  switch (r.type) {
    case VMT_DOUBLE: VM_SetSlotDouble(slot, r.d); break;
    case VMT_STRING: VM_SetSlotString(slot, r.s); break;
    default: VM_SetSlotLong(slot, r.type, r.n); break;
  }
}

// The text a slot of the declared type holds (null for a string slot without
// one), as Normalise reads it; false for a slot holding no string.
bool SlotString(const GameValue& slot, uint8_t type, const char** text) {
  // Raises no error on a mismatch, so VM_Operator can try it first and fall back to Normalise.
  if (type == VMT_STRING) {
    *text = VM_SlotText(slot);
    return true;
  }
  if (type == VMT_VAR && slot.IsString()) {
    *text = slot.str;
    return true;
  }
  return false;
}

// Depth 1 is the top slot. A stack too short gives false, which guards the indexing that follows
// in VM_Operator.
bool SlotIs(const GameValue* base, int32_t top, int32_t depth, uint8_t type) {
  return top - depth >= 0 && base[top - depth].pad == VM_SlotTag(type);
}

void SlotTypeError(uint8_t op) {
  VM_Error("%s :: Execution Engine - the stack does not hold the instruction's types", OpName(op));
}

bool Unary(uint8_t op, uint8_t type, GameValue* slot) {
  switch (type) {
    case VMT_INT:
    case VMT_LONG: {
      const auto n = static_cast<uint64_t>(VM_SlotLong(*slot));
      // On integers VM_NOT flips the bits, so 5 becomes -6; unsigned arithmetic lets the lowest
      // value negate without overflow.
      int64_t r = static_cast<int64_t>(op == VM_NEG ? 0ull - n : ~n);
      VM_SetSlotLong(slot, type, type == VMT_INT ? Wrap32(r) : r);
      return true;
    }
    case VMT_BOOL: {
      const int64_t n = VM_SlotLong(*slot);
      if (op == VM_NEG) {
        // True becomes -1 but keeps the bool type; the logical operators test for nonzero and
        // still take it as true.
        VM_SetSlotLong(slot, VMT_BOOL, -n);
      } else {
        VM_SetSlotLong(slot, VMT_BOOL, n == 0);
      }
      return true;
    }
    case VMT_VAR:
      if (!slot->IsReal()) {
        if (slot->IsString()) {
          StringError(op);
        } else {
          VM_Error(slot->IsArray() ? "illegal array use" : "Malformed variable");
        }
        return false;
      }
      [[fallthrough]];
    case VMT_DOUBLE:
      // Subtracting from -0.0 turns 0.0 into -0.0, which 0.0 - x would not. VM_NOT goes through a
      // 64-bit integer, so 5.0 becomes -6.0.
      slot->real = op == VM_NEG ? -0.0 - slot->real : static_cast<double>(~Real_ToInt64(slot->real));
      return true;
    case VMT_STRING: StringError(op); return false;
    default: return true;  // other codes do nothing
  }
}

}  // namespace

// On success the operands are replaced by the result; after an error the result is false and the
// stack height is unchanged. Unary operators and conversions work in the top slot, the others pop
// one.
bool VM_Operator(uint32_t word, GameValue* base, int32_t* top) {
  const uint8_t op = VM_Op(word);
  // The low four bits give the type of the top slot and the high four that of the slot below: 0x25
  // means 5 on top and 2 beneath.
  const uint8_t right = VM_TypeByte(word) & 0x0F;
  const uint8_t left = VM_TypeByte(word) >> 4;
  if (op == VM_NEG || op == VM_NOT) {
    if (right > VMT_STRING) return true;
    if (!SlotIs(base, *top, 1, right)) {
      SlotTypeError(op);
      return false;
    }
    return Unary(op, right, &base[*top - 1]);
  }
  if (op == VM_CONV) {
    // Source in the low bits, destination in the high bits.
    if (!SlotIs(base, *top, 1, right)) {
      SlotTypeError(op);
      return false;
    }
    GameValue* slot = &base[*top - 1];
    VMOperand a;
    VMResult r;
    // The operand may borrow its text from the slot, so Convert must finish before the slot is
    // freed.
    if (!Normalise(op, right, *slot, &a) || !Convert(a, right, left, &r)) return false;
    VM_FreeSlot(slot);
    Store(slot, r, left == VMT_VAR);
    return true;
  }
  if (!SlotIs(base, *top, 1, right) || !SlotIs(base, *top, 2, left)) {
    SlotTypeError(op);
    return false;
  }
  GameValue* r_slot = &base[*top - 1];
  GameValue* l_slot = &base[*top - 2];
  const bool compare = op >= VM_SLT && op <= VM_SGT;
  VMResult r;
  bool truth = false;
  // Both pointers are set only when both calls succeed, and only then are they read.
  if (const char *x, *y; op == VM_ADD && SlotString(*l_slot, left, &x) && SlotString(*r_slot, right, &y)) {
    // Two texts joined, the commonest operator on strings: straight to the join.
    r.type = VMT_STRING;
    r.s = Concat(x, y);
  } else if (VMOperand a, b; !Normalise(op, left, *l_slot, &a) || !Normalise(op, right, *r_slot, &b) ||
                             !(compare ? Compare(op, a, b, &truth) : Arithmetic(op, a, b, &r))) {
    return false;
  }
  // Freed only now because the operands borrowed their texts from these slots; on the error path
  // above both stay intact.
  VM_FreeSlot(r_slot);
  VM_FreeSlot(l_slot);
  if (compare)
    VM_SetSlotLong(l_slot, VMT_BOOL, truth);
  else
    Store(l_slot, r, left == VMT_VAR || right == VMT_VAR);
  // The result sits in the left operand's slot, so dropping one slot leaves it on top.
  --*top;
  return true;
}
