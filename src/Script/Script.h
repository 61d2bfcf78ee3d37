// The game's scripts: the script table read from the SCPT chunk, their preparation
// and the script call with its 16 argument cells.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Code.h"
#include "Core/Container.h"

struct Instance;

class CScript {
 public:
  CScript() = default;
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // Reads one SCPT record; false when it does not lie inside the container.
  bool Load(const ContainerView& view, uint32_t record_offset);
  // Binds the script to the native table, to its byte code, or compiles its text.
  bool Prepare();
  // The script's own source text (a container without byte code or compiled code),
  // otherwise "".
  std::string GetText() const;

  CCode* code = nullptr;
  const NativeCodeEntry* native = nullptr;
  int32_t index = -1;      // the code index, when the script carries one
  bool has_text = false;   // the script holds its own source text
  std::string source;      // that text
  std::string name;
};

// Reads the SCPT chunk: a pointer list of records, 0 for an empty slot. Empties the
// table first. False (with *error set) when a count, offset or string lies outside
// the container; the table is then left empty.
bool Script_Load(const ContainerView& view, const ChunkView& chunk, std::string* error);
// CScript::Prepare for every script; the first failure is the aborting
// "COMPILATION ERROR in Script: %s\n%s" error.
bool Script_Prepare();

int32_t Script_Count();
bool Script_Exists(int32_t n);
// The name, or "<undefined>".
const char* Script_GetName(int32_t n);
// The index of the first non-empty slot whose name equals `name` exactly, else -1.
int32_t Script_Find(const char* name);
// The module's process state: the table's slots (read inline: a script call
// looks its script up each time), and each name's first slot, built at the
// first look-up after the table changed (compiling N scripts looks names up
// N times over).
struct ScriptModuleState {
  std::vector<std::unique_ptr<CScript>> slots;
  std::unordered_map<std::string, int32_t> first_by_name;
  bool names_current = false;
};
// The script module's state object, read inline by Script_Data.
extern ScriptModuleState g_scriptState;

// The script, or null outside the table or for an empty slot.
// (The slot's address, as a number, against the table's end: the count
// would take a shift on every call.)
inline CScript* Script_Data(int32_t n) {
  using Slot = std::unique_ptr<CScript>;
  const std::vector<Slot>& slots = g_scriptState.slots;
  const uintptr_t slot =
      reinterpret_cast<uintptr_t>(slots.data()) + uintptr_t{static_cast<uint32_t>(n)} * sizeof(Slot);
  if (slot >= reinterpret_cast<uintptr_t>(std::to_address(slots.end()))) return nullptr;
  return reinterpret_cast<const Slot*>(slot)->get();
}

// Calls script `index` with `count` arguments from `args`. Argument cells beyond
// the count read real 0 during the call; all 16 cells and the argument count are
// put back afterwards. More than 16 arguments are cut to the first 16.
bool Script_Execute(int32_t index, Instance* self, Instance* other, int32_t count,
                    GameValue* result, const GameValue* args);
// Puts "In script <name>:" before the error of a failed run of script `index`.
void Script_ReportFailure(int32_t index);

// Deletes every script and empties the table (a new container is loaded).
void Script_Clear();
// Deletes every script and frees the table (shut-down).
void Script_Free();

// Installs Script_Find as the function registry's script lookup.
void Script_InstallLookup();

// Test support: a table of scripts built in memory (takes ownership).
void Script_SetForTest(int32_t slot, CScript* script);
