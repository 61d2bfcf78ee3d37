// The globals: interpreted code's global list with the globalvar flags, and the
// slot count and global holder of compiled code.
#include <memory>
#include <vector>

#include "Base/ProcessReset.h"
#include "Buffer/Buffer.h"
#include "Platform/MemoryManager.h"
#include "Variable/VariableInternal.h"
#include "Variable/VariableState.h"
#include "Services/InstanceVisitor.h"

// constinit makes the build fail if this object ever needs a run-time initialiser, so other static
// initialisers can use it in any order.
constinit VariableStateHolder g_variableState;

namespace {

constexpr size_t kInitialFlags = 10000;
constexpr size_t kFlagStep = 1000;

VariableModuleState::Globals& Globals() { return Variable_State().globals; }

// The list is made on demand, so reads and writes still work after Variable_Free has left the
// pointer null.
CVariableList& GlobalList() {
  if (!Globals().list) Globals().list = new CVariableList();
  return *Globals().list;
}



}  // namespace

void Variable_Global_Init() {
  delete Globals().list;
  Globals().list = new CVariableList();
  // Marks every id undeclared; the flags made here cover the first 10000 user ids, and
  // Variable_Global_Declare adds more when needed.
  Globals().declared.assign(kInitialFlags, 0);
}

// A missing id is not created: out gets 0 and the call succeeds, or, when uninitialised reads are
// errors, it gets kUninitialisedValue and the call returns false.
bool Variable_Global_Read(int32_t id, int32_t index, GameValue* out) {
  return GlobalList().GetVar(id, index, out);
}

void Variable_Global_Write(int32_t id, int32_t index, const GameValue* value) {
  GlobalList().SetVar(id, index, value);
}

// Declaring twice is harmless: the flag is simply set again and the existing node comes back with
// its value kept. Ids below the user range have no flag and give null.
VarNode* Variable_Global_Declare(int32_t id) {
  if (id < kUserVariableBase) return nullptr;
  size_t flag = static_cast<size_t>(id - kUserVariableBase);
  size_t size = Globals().declared.size();
  while (size <= flag) size += kFlagStep;
  // Growth goes in whole steps and keeps the flags already set: position 10000 with 10000 flags
  // makes 11000. When the position already fits, size is unchanged and nothing moves.
  Globals().declared.resize(size, 0);
  Globals().declared[flag] = 1;
  return GlobalList().GetOrCreate(id);
}

bool Variable_Global_IsDeclared(int32_t id) {
  // Must come before the subtraction, whose negative result would turn into a huge size_t.
  if (id < kUserVariableBase) return false;
  size_t flag = static_cast<size_t>(id - kUserVariableBase);
  const std::vector<uint8_t>& declared = Globals().declared;
  // A position past the end was never declared, so it answers false without growing the flags.
  return flag < declared.size() && declared[flag] != 0;
}

void Variable_Global_Serialise(IBuffer* buffer) {
  GlobalList().Serialise(buffer);
  // The flag count goes first, then one 32-bit word per flag, which is the layout
  // Variable_Global_ReadSaved expects: 10000 flags take 40004 bytes.
  Buffer_WriteS32(buffer, static_cast<int32_t>(Globals().declared.size()));
  for (uint8_t flag : Globals().declared) Buffer_WriteS32(buffer, flag ? 1 : 0);
}

bool Variable_Global_ReadSaved(IBuffer* buffer, SavedGlobals* out) {
  auto list = std::make_unique<CVariableList>();
  if (!list->DeSerialise(buffer)) return false;
  int32_t count = 0;
  if (!Buffer_ReadS32(buffer, &count)) return false;
  // Checked before the vector is allocated, so a damaged count cannot ask for huge memory: with 40
  // bytes left, at most 10 flags are accepted.
  if (count < 0 || count > Buffer_BytesLeft(buffer) / 4) return false;
  std::vector<uint8_t> flags(static_cast<size_t>(count), 0);
  for (auto& flag : flags) {
    int32_t word = 0;
    if (!Buffer_ReadS32(buffer, &word)) return false;
    flag = word != 0 ? 1 : 0;
  }
  // out is written only once everything has been read; on an earlier return the unique_ptr frees
  // the partial list.
  out->list = std::move(list);
  out->flags = std::move(flags);
  return true;
}

// Takes ownership of the saved list and replaces the flags with it. Node pointers got from the old
// list must not be used afterwards. Without a saved list the running globals stay.
void Variable_Global_TakeSaved(SavedGlobals&& saved) {
  if (!saved.list) return;
  delete Globals().list;
  Globals().list = saved.list.release();
  Globals().declared = std::move(saved.flags);
}

bool Variable_Global_Deserialise(IBuffer* buffer) {
  // Read everything aside first, so a bad record leaves the running globals alone.
  SavedGlobals saved;
  if (!Variable_Global_ReadSaved(buffer, &saved)) return false;
  Variable_Global_TakeSaved(std::move(saved));
  return true;
}

// Unlike the functions above, this does not create the list, so it gives null after Variable_Free
// until something uses the globals again.
CVariableList* Variable_Global_List() { return Globals().list; }
int32_t Variable_Global_FlagCount() { return static_cast<int32_t>(Globals().declared.size()); }

void Variable_Free() {
  Variable_BuiltinTable().FreeNames();
  delete Globals().list;
  Globals().list = nullptr;
  Globals().declared.clear();
  Globals().declared.shrink_to_fit();
}

void Variable_SetSlotCount(int32_t count) { Globals().slot_count = count > 0 ? count : 0; }
int32_t Variable_SlotCount() { return Globals().slot_count; }

GlobalHolder& Variable_GlobalHolder() { return Globals().holder; }

void Variable_GlobalHolder_Make(int32_t count) {
  // An existing holder is kept even if count differs; it must be freed before one of another size
  // can be made.
  if (Globals().holder.cells || count <= 0) return;
  Globals().holder.cells = static_cast<GameValue*>(MEM_ALLOC(sizeof(GameValue) * static_cast<size_t>(count), 1));
  Globals().holder.count = count;
}

void Variable_GlobalHolder_Free() {
  // Each value lets go of what it holds before the block under it is freed.
  for (int32_t i = 0; i < Globals().holder.count; ++i) Value_Free(&Globals().holder.cells[i]);
  MEM_FREE(Globals().holder.cells);
  Globals().holder = GlobalHolder{};
}

// Every part of the state goes back, in this order.
void Variable_ResetState() {
  Variable_Free();
  Variable_GlobalHolder_Free();
  Globals().slot_count = 0;
  // After the lists above, which hand their nodes to the free list.
  Variable_ResetNodes();
  // Comes after Variable_Free, which calls FreeNames on the built-in table that this step
  // uninstalls.
  Code_Variable_ResetNames();
}

TDL_PROCESS_RESET(Tables, 90, Variable_ResetState);
