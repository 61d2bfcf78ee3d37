// The user variable-name table and the installed built-in variable table.
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/ProcessReset.h"
#include "Platform/MemoryManager.h"
#include "Variable/VariableInternal.h"
#include "Variable/VariableState.h"

namespace {

std::vector<char*>& Names() { return Variable_State().names.names; }
std::unordered_map<std::string, int32_t>& NameIndex() {
  auto& index = Variable_State().names.index;
  if (index == nullptr) index = std::make_unique<std::unordered_map<std::string, int32_t>>();
  return *index;
}

IBuiltinVariableTable& InstalledBuiltins() {
  // Stands in when no table is installed, so callers can use the result without a null test.
  static NoVariables none;  // stateless
  IBuiltinVariableTable* table = Variable_State().names.builtins;
  return table ? *table : none;
}

char* CopyName(const char* name) {
  size_t n = std::strlen(name) + 1;
  char* block = static_cast<char*>(MEM_ALLOC(n, 0));
  std::memcpy(block, name, n);
  return block;
}

}  // namespace

// Only the pointer is kept and nothing here deletes the table, so it must stay alive while
// installed.
void Variable_SetBuiltinTable(IBuiltinVariableTable* table) { Variable_State().names.builtins = table; }

namespace {
// The process reset: no built-in variable table.
void VariableNames_Reset() { Variable_SetBuiltinTable(nullptr); }
}  // namespace
TDL_PROCESS_RESET(Services, 110, VariableNames_Reset);

IBuiltinVariableTable& Variable_BuiltinTable() { return InstalledBuiltins(); }

// Searches user names only and never adds one. The id is the base plus the position in the name
// list, so the fourth name added has position 3 and id kUserVariableBase + 3.
int32_t Code_Variable_Lookup(const char* name) {
  if (!name) return -1;
  auto& index = NameIndex();
  auto it = index.find(name);
  return it == index.end() ? -1 : kUserVariableBase + it->second;
}

int32_t Code_Variable_Add(const char* name) {
  if (!name) return -1;
  int32_t id = Code_Variable_Lookup(name);
  if (id >= 0) return id;
  auto& names = Names();
  // Taken before the push, so it is the index the new name will have. Names are only ever
  // appended, which keeps earlier ids valid until the reset.
  int32_t position = static_cast<int32_t>(names.size());
  names.push_back(CopyName(name));
  NameIndex().emplace(name, position);
  return kUserVariableBase + position;
}

int32_t Code_Variable_Find(const char* name) {
  if (!name) return -1;
  // Built-in names win, so a user variable is never made for a name the installed table knows. An
  // unknown name is added, unlike in Code_Variable_Lookup.
  int32_t builtin = InstalledBuiltins().Find(name);
  if (builtin >= 0) return builtin;
  return Code_Variable_Add(name);
}

// The text stays owned by the table, so callers must not free it, and a user name is valid only
// until Code_Variable_ResetNames.
const char* Code_Variable_Name(int32_t id) {
  if (id < kUserVariableBase) return InstalledBuiltins().Name(id);
  const auto& names = Names();
  int64_t position = static_cast<int64_t>(id) - kUserVariableBase;
  if (position >= static_cast<int64_t>(names.size())) return "<unknown variable>";
  return names[static_cast<size_t>(position)];
}

void Code_Variable_Free() {}

int32_t Code_Variable_Count() { return static_cast<int32_t>(Names().size()); }

void Code_Variable_ResetNames() {
  for (char* name : Names()) MEM_FREE(name);
  // Swapping with an empty vector also gives up its storage, which clear() would keep.
  std::vector<char*>().swap(Names());
  // The map holds positions in the emptied list, so it has to go too; NameIndex makes a new one
  // when next asked.
  Variable_State().names.index.reset();
  Variable_State().names.builtins = nullptr;
}
