// The globals: interpreted code's global list with the globalvar flags, and the
// slot count and global holder of compiled code.
#include <memory>
#include <vector>

#include "Buffer/Buffer.h"
#include "Platform/MemoryManager.h"
#include "Variable/BuiltinVariables.h"
#include "Variable/VariableInternal.h"
#include "Variable/World.h"

namespace {

CVariableList* g_global_list = nullptr;
// One byte per user variable id (id - 100000): declared with globalvar.
std::vector<uint8_t> g_declared;

constexpr size_t kInitialFlags = 10000;
constexpr size_t kFlagStep = 1000;

int32_t g_slot_count = 0;
GlobalHolder g_holder;

CVariableList& GlobalList() {
  if (!g_global_list) g_global_list = new CVariableList();
  return *g_global_list;
}



}  // namespace

void Variable_Global_Init() {
  delete g_global_list;
  g_global_list = new CVariableList();
  g_declared.assign(kInitialFlags, 0);
}

bool Variable_Global_Read(int32_t id, int32_t index, GameValue* out) {
  return GlobalList().GetVar(id, index, out);
}

void Variable_Global_Write(int32_t id, int32_t index, const GameValue* value) {
  GlobalList().SetVar(id, index, value);
}

VarNode* Variable_Global_Declare(int32_t id) {
  if (id < kUserVariableBase) return nullptr;
  size_t flag = static_cast<size_t>(id - kUserVariableBase);
  size_t size = g_declared.size();
  while (size <= flag) size += kFlagStep;
  g_declared.resize(size, 0);
  g_declared[flag] = 1;
  return GlobalList().GetOrCreate(id);
}

bool Variable_Global_IsDeclared(int32_t id) {
  if (id < kUserVariableBase) return false;
  size_t flag = static_cast<size_t>(id - kUserVariableBase);
  return flag < g_declared.size() && g_declared[flag] != 0;
}

void Variable_Global_Serialise(IBuffer* buffer) {
  GlobalList().Serialise(buffer);
  Buffer_WriteS32(buffer, static_cast<int32_t>(g_declared.size()));
  for (uint8_t flag : g_declared) Buffer_WriteS32(buffer, flag ? 1 : 0);
}

bool Variable_Global_Deserialise(IBuffer* buffer) {
  // Read everything aside first, so a bad record leaves the running globals alone.
  auto list = std::make_unique<CVariableList>();
  if (!list->DeSerialise(buffer)) return false;
  int32_t count = 0;
  if (!Buffer_ReadS32(buffer, &count)) return false;
  int32_t left = buffer->size - buffer->position;
  if (count < 0 || count > (left > 0 ? left : 0) / 4) return false;
  std::vector<uint8_t> flags(static_cast<size_t>(count), 0);
  for (auto& flag : flags) {
    GameValue v{};
    if (buffer->Read(eBuffer_S32, &v) != 0) return false;
    flag = v.Real() != 0.0 ? 1 : 0;
  }
  delete g_global_list;
  g_global_list = list.release();
  g_declared = std::move(flags);
  return true;
}

CVariableList* Variable_Global_List() { return g_global_list; }
int32_t Variable_Global_FlagCount() { return static_cast<int32_t>(g_declared.size()); }

void Variable_Free() {
  Variable_BuiltinTable().FreeNames();
  delete g_global_list;
  g_global_list = nullptr;
  g_declared.clear();
  g_declared.shrink_to_fit();
}

void Variable_SetSlotCount(int32_t count) { g_slot_count = count > 0 ? count : 0; }
int32_t Variable_SlotCount() { return g_slot_count; }

GlobalHolder& Variable_GlobalHolder() { return g_holder; }

void Variable_GlobalHolder_Make(int32_t count) {
  if (g_holder.cells || count <= 0) return;
  g_holder.cells = static_cast<GameValue*>(MEM_ALLOC(sizeof(GameValue) * static_cast<size_t>(count), 1));
  g_holder.count = count;
}

void Variable_GlobalHolder_Free() {
  for (int32_t i = 0; i < g_holder.count; ++i) Value_Free(&g_holder.cells[i]);
  MEM_FREE(g_holder.cells);
  g_holder = GlobalHolder{};
}

void Variable_ResetState() {
  Variable_Free();
  Variable_GlobalHolder_Free();
  g_slot_count = 0;
  Variable_BuiltIn_Reset();
  // After the lists above, which hand their nodes to the free list.
  Variable_ResetNodes();
  Code_Variable_ResetNames();
}
