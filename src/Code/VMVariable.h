// The general path to variables and the stack words the loop hands over.
// Private to the VM.
#pragma once

#include <cstdint>

#include "Code/VMRun.h"

namespace vm {

void PushVariable(VMRun* run, uint32_t word, uint32_t ref);
void PopVariable(VMRun* run, uint32_t word, uint32_t ref);
// The element words' general path: what the plain words of the access do,
// with the same conversion, index check and errors.
void PushElement(VMRun* run, uint32_t word, uint32_t ref);
void PopElement(VMRun* run, uint32_t word, uint32_t ref);
// `dup`: the low byte is the number of copies less one, the next byte the number
// of slots in the copied group less one (a compound assignment copies the
// target and index of its variable, so that both are evaluated once).
void Dup(VMRun* run, uint32_t word);
// `break`: the array index check (the others do nothing).
void Break(uint32_t word, const GameValue* stack, int32_t top, int32_t floor);
// The operators the loop does not do itself.
void GeneralOperator(VMRun* run, uint32_t word);

// The plain-variable bits of a reference whose target is in the word.
constexpr uint32_t kPlainInWord = kVMVarNoIndex | kVMVarTargetInWord;
constexpr uint32_t kRefShape = kVMVarNoIndex | kVMVarTargetInWord | kVMVarInstanceTarget;
constexpr uint32_t kSelfInWord = static_cast<uint16_t>(TARGET_SELF);
constexpr uint32_t kGlobalInWord = static_cast<uint16_t>(TARGET_GLOBAL);
constexpr uint32_t kLocalInWord = static_cast<uint16_t>(TARGET_LOCAL);
constexpr uint32_t kUnqualifiedInWord = static_cast<uint16_t>(TARGET_UNQUALIFIED);

// The node of a plain instance or global variable a word names (`self.v`, `v`
// of self or declared global, `global.v`), when it is held in a list (any
// `global.v`; a user variable otherwise); null sends the word down the general
// path. Read and written in place, it is what Read and Write would reach.
[[gnu::noinline]] VarNode* PlainVarNode(const VMRun* run, uint32_t in_word, int32_t id);

// Whether a word names a plain built-in variable of self (`x`, `self.x`, or
// unqualified when no global of its name is declared).
[[gnu::noinline]] bool IsSelfBuiltin(const VMRun* run, uint32_t in_word, int32_t id);
// Such a built-in read or written through the built-in table as Read and Write
// would, without the word's decoding. False, with nothing changed, where the
// general path must run (it also reports the errors).
bool ReadSelfBuiltin(const VMRun* run, int32_t id, GameValue* out);
bool WriteSelfBuiltin(VMRun* run, int32_t id, double value);

// Appends the text constant `index` of code to a string value in place (see
// Value_AppendText); false, with nothing changed, where the words must run.
bool AppendInPlace(GameValue* value, const CCode* code, uint32_t index);

}  // namespace vm
