// The game state as the debugger link writes it into a reply: values,
// variable lists, instances, the paused-state snapshot and the sections of the
// game description. Code words and arrays appear as handles (VMDebug.h for
// code; arrays get theirs here), never as addresses.
#pragma once

#include <cstdint>

#include "Debug/DebugLinkWire.h"

class CVariableList;
struct GameArray;
struct GameValue;
struct Instance;

// Section tags: four letters, the first in the most significant byte.
constexpr uint32_t kTagVersion = 0x5645525Fu;  // VER_
constexpr uint32_t kTagCode = 0x434F4445u;     // CODE
constexpr uint32_t kTagObjects = 0x4F424A5Fu;  // OBJ_
constexpr uint32_t kTagScripts = 0x53435254u;  // SCRT
constexpr uint32_t kTagNames = 0x46554E43u;    // FUNC
// The string table's handle; a string's handle is its index in it, as the
// byte code's `.s` operands name it.
constexpr uint32_t kStringTableHandle = 0x53545247u;

// u32 kind word as stored; an f64 for kind 0, a string for kind 1, else a u32:
// an array's handle, or the low word of the value's 8 bytes for a marked real.
void VM_DebugWriteValue(const GameValue* value, DebugWriter& w);
// Count (filled in after), then {id, value} bucket by bucket along each chain.
void Debug_WriteVariableList(DebugWriter& w, const CVariableList* list);
// One instance (an all-zero record with no variables for null).
void VM_DebugWriteInstance(DebugWriter& w, const Instance* inst);
// The paused state: the stopped frame (or 0xffffffff), the globals, the
// debugger output and every data-structure table.
void VM_DebugWriteSnapshot(DebugWriter& w);

void Debug_WriteCode(DebugWriter& w);
void Debug_WriteObjects(DebugWriter& w);
void Debug_WriteScripts(DebugWriter& w);
void Debug_WriteNames(DebugWriter& w);

// An array's handle, given on first show (0 for null, or when the table is full
// and starts again).
uint32_t Debug_ArrayHandle(const GameArray* array);
// The array of a handle a reply showed, when it can still be reached from the
// game's variables, locals or data structures; else null.
GameArray* Debug_ArrayOfHandle(uint32_t handle);
// Forgets every array handle.
void Debug_ForgetArrays();
