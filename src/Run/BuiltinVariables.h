// The built-in variable table: every built-in variable of the language under its
// name, with a getter and, when it can be written, a setter. A built-in's id is
// its position in the table; ids of 10000 and above are user variables, which
// Variable_GetBuiltin and Variable_SetBuiltin pass to the instance's list.
//
// Variable_BuiltIn_Init registers the instance family (ids 0 to 82), then the
// game family through the registrar a later module installs, and hands the table
// to the variable layer (Variable_SetBuiltinTable).
#pragma once

#include <cstdint>

#include "Core/Value.h"
#include "Variable/Variable.h"  // BuiltinGetter, BuiltinSetter

struct Instance;

struct BuiltinVarEntry {
  char* name = nullptr;  // a memory-manager block owned by the entry
  BuiltinGetter getter = nullptr;
  BuiltinSetter setter = nullptr;  // null: read only
  uint8_t settable = 0;
  BuiltinField field;  // the member it is, for the instance family's plain ones
};

constexpr int32_t kBuiltinVarMax = 500;
constexpr int32_t kInstanceBuiltinCount = 83;

// Appends an entry; past 500 entries shows "INTERNAL ERROR: Adding too many
// variables" and adds nothing. The last argument is not used.
void Variable_BuiltIn_Add(const char* name, BuiltinGetter getter, BuiltinSetter setter, bool unused = false);
// The id of the first entry of exactly that name, else -1.
int32_t Variable_BuiltIn_Find(const char* name);
// The entry's name, "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_Name(int32_t id);
int32_t Variable_BuiltIn_Count();
const BuiltinVarEntry* Variable_BuiltIn_Entry(int32_t id);

// Empties the table, registers the instance family and then the game family, and
// installs the table's hooks in the variable layer.
void Variable_BuiltIn_Init();
void Variable_BuiltIn_RegisterInstance();
// The game family's registration (score, room, ...), run by Init after the
// instance family; null registers nothing.
void Variable_BuiltIn_SetGlobalRegistrar(void (*registrar)());
// Frees every entry's name; the table is empty after.
void Variable_BuiltIn_Free();
// Free, with no global registrar and the default sources.
void Variable_BuiltIn_Reset();

bool Variable_GetBuiltin(Instance* inst, int32_t id, int32_t index, GameValue* out);
bool Variable_SetBuiltin(Instance* inst, int32_t id, int32_t index, const GameValue* value);

// What the instance family reads from the frame (display_aa asks the graphics service).
struct InstanceBuiltinSources {
  int32_t (*async_load)() = nullptr;   // the asynchronous event's map id, -1 outside one
  int64_t (*delta_time)() = nullptr;   // microseconds since the previous frame
};
void Variable_BuiltIn_SetSources(const InstanceBuiltinSources& sources);
bool Variable_BuiltIn_SourcesInstalled();

// Getters of the game family that this module provides, for its registrar to
// place: instance_count and instance_id, over the current room's instance list.
bool BuiltinVar_GetInstanceCount(Instance* inst, int32_t index, GameValue* out);
bool BuiltinVar_GetInstanceId(Instance* inst, int32_t index, GameValue* out);
