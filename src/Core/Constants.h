// The constant table: names that run-time compiled code resolves to values: the
// built-in constants, the platform constants, the game's own constants from the
// options chunk and extension packages, and the names of the game's resources.
//
// A name may be added more than once; lookups search from the newest entry back,
// so the last addition wins. Entries are removed only by Code_Constant_Free.
#pragma once

#include <cstdint>

#include "Core/Value.h"

// Appends a copy of the name and of the value; no check is made.
void Code_Constant_Add(const char* name, const GameValue* value);
void Code_Constant_AddReal(const char* name, double value);
// Adds every built-in constant in order, then the platform constants. With the
// Steam flag ("-steam") "dll_cdecl" and "dll_stdcall" are left out.
void Code_Constant_Init();
// The platform constants (operating systems, devices, browsers, achievements,
// asset and data-structure kinds); Code_Constant_Init ends with it.
void Code_Constant_AddPlatform();
// Adds a constant from the texts of the options chunk or an extension: the name is
// trimmed of bytes <= 32 and must be valid (else the message box "Constant name
// <name>  is not valid." and false). A value text that is a number (decimal, or
// $ and hexadecimal digits) gives that number; any other text gives 0.
bool Code_Constant_AddFromText(const char* name, const char* value_text);
bool Code_Constant_IsValidName(const char* text);
// The value of a constant's text: the number it spells, or 0.
double Code_Constant_ValueOfText(const char* text);
// Resolves a name: first as a resource (object, sprite, sound, audio asset,
// background, path, font, time line, script, room), then in the table,
// case-sensitively, newest first. The value is made real before the search.
bool Code_Constant_Find(const char* name, GameValue* value);
// The newest constant whose name equals `name` ignoring ASCII case; resources are
// not consulted.
bool Code_Constant_FindNoCase(const char* name, GameValue* value);
int32_t Code_Constant_Count();
// Frees the whole table (shut-down and tests).
void Code_Constant_Free();

// Resource kinds in the order Code_Constant_Find tries them.
enum CodeResourceKind : int32_t {
  RESOURCE_OBJECT = 0,
  RESOURCE_SPRITE,
  RESOURCE_SOUND,
  RESOURCE_AUDIO,
  RESOURCE_BACKGROUND,
  RESOURCE_PATH,
  RESOURCE_FONT,
  RESOURCE_TIMELINE,
  RESOURCE_SCRIPT,
  RESOURCE_ROOM,
  RESOURCE_KIND_COUNT
};
// Finds a resource by exact name: its index, or -1.
using CodeResourceFind = int32_t (*)(const char* name);
// Each resource module installs its finder (null removes it). Scripts are found
// through Script_Find unless another finder is installed.
void Code_Constant_SetResourceFinder(CodeResourceKind kind, CodeResourceFind find);
