// The variables of running code.
//
// - The one table of user variable names: a name's id is 100000 plus its
//   position, the same for instance, global and local variables. Ids below 10000
//   are built-in variables (the index of their entry in the built-in table).
// - CVariableList: variables by id in 64 buckets (interpreted code keeps one per
//   instance, one for the globals and one per script call for the locals).
// - The globals of interpreted code and the globalvar flags; the slot count and
//   the global holder of compiled code.
// - The dot accesses: reading or writing a variable of the instances a target
//   number names (-3 all, an object index, an instance id).
//
// Built-in variables live in their own table, installed later through
// Variable_SetBuiltinTable; until then only user variables are reached.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Value.h"
#include "Services/InstanceVisitor.h"

class IBuffer;
class tagIConsole;
struct Instance;

constexpr int32_t kUserVariableBase = 100000;
constexpr int32_t kBuiltinVariableLimit = 10000;  // ids below are built-in
constexpr int32_t kVariableBuckets = 64;
constexpr int32_t kInstanceIdBase = 100000;       // targets from here are instance ids
constexpr int32_t kTargetAll = -3;

// ---- Variable names ------------------------------------------------------

// The id of the name, appending it to the table when it is new; -1 for null.
int32_t Code_Variable_Add(const char* name);
// The id, or -1 when the name is not in the table.
int32_t Code_Variable_Lookup(const char* name);
// The built-in variable of exactly that name when there is one, else Add.
int32_t Code_Variable_Find(const char* name);
// A built-in's name below 100000; else the user name or "<unknown variable>".
const char* Code_Variable_Name(int32_t id);
// The table lives as long as the process; nothing to do.
void Code_Variable_Free();
// Number of user variable names known.
int32_t Code_Variable_Count();

// Puts the whole layer back to its start state: the name table, the globals, the
// global holder and slot count, the built-in table and its sources, the world,
// the node free list and the options. For a fresh process state, not for a game.
void Variable_ResetState();

// ---- Variable lists ------------------------------------------------------

struct VarNode {
  VarNode* bucket_next;
  VarNode* all_next;
  GameValue value;
  int32_t id;
};

// The next of the lists' epochs (see CVariableList::Epoch).
uint64_t Variable_NextListEpoch();

class CVariableList {
 public:
  CVariableList() = default;
  virtual ~CVariableList();
  CVariableList(const CVariableList&) = delete;
  CVariableList& operator=(const CVariableList&) = delete;

  // Releases every value and hands the nodes to the process-wide free list.
  // A list holding only nodes its slots took (a script's locals, the common
  // case) is emptied without the by-id index or the free list.
  void Clear() {
    if (all_ == nullptr) {
      if (taken_ != nullptr) ClearTaken();
      return;
    }
    ClearAll();
  }
  // The variable's element into out; a miss gives real 0 and true, or, when
  // uninitialised variables are errors, 12345678.9 and false.
  bool GetVar(int32_t id, int32_t index, GameValue* out);
  void SetVar(int32_t id, int32_t index, const GameValue* value);
  // The node of the variable, made (real 0) when absent.
  VarNode* GetOrCreate(int32_t id);
  // The node, or null.
  VarNode* Find(int32_t id) const {
    // A node in the index is the id's, whatever waits to go in (a list holds
    // an id once): the nodes waiting are looked at only on a miss.
    if (VarNode* node = FindIndexed(id)) return node;
    if (__builtin_expect(taken_ == nullptr, 1)) return nullptr;
    IndexTakenNodes();
    return FindIndexed(id);
  }
  // Replaces this list's variables with deep copies of the other's.
  void CopyFrom(const CVariableList& other);
  void Serialise(IBuffer* buffer) const;
  // False (and the list empty) when the buffer runs out or a count is impossible.
  bool DeSerialise(IBuffer* buffer);
  void Dump(tagIConsole& console) const;

  int32_t Count() const { return count_; }
  // A number no other list and no other time of this one has: it changes
  // whenever the list drops its nodes, so a node found under one epoch stays
  // this list's while the epoch holds (caches of nodes check it).
  uint64_t Epoch() const { return epoch_; }
  VarNode* Bucket(int32_t index) const {
    IndexTaken();
    return buckets_[index];
  }
  VarNode* All() const {
    IndexTaken();
    return all_;
  }

  // The nodes of a script's locals by the slot numbers its compiled code gave
  // them, found once per run of the script (null until then). Emptied with the
  // list, so a slot never outlives its node.
  VarNode* Slot(uint32_t n) const { return n < slot_count_ ? slots_[n] : nullptr; }
  // Find for a local whose slot is empty or holds another: a node TakeOwnSlot
  // took is in its slot till the list is cleared (one code's slots name one
  // local each), so only nodes made by id can be the one.
  VarNode* FindUnslotted(int32_t id) const { return all_ != nullptr ? FindIndexed(id) : nullptr; }
  void SetSlot(uint32_t n, VarNode* node) {
    if (n >= slot_count_) GrowSlots(n);
    slots_[n] = node;
  }
  // GetOrCreate for the local of slot n, kept in the slot. A new node is the
  // list's own node for the slot, which stays with the list when it is
  // cleared: a script's locals cost no trip to the free list on each call.
  VarNode* NewSlotNode(uint32_t n, int32_t id) {
    VarNode* node = count_ == 0 ? nullptr : FindUnslotted(id);
    if (node == nullptr) {
      if (n >= own_count_ || own_[n].id != -1) return NewSlotNodeElsewhere(n, id);
      node = &own_[n];
      node->id = id;
      node->value = GameValue{};
      Link(node);
      ++own_used_;
    }
    SetSlot(n, node);
    return node;
  }
  // NewSlotNode for an id the list is known not to hold, when the slot's own
  // node is free and its slot made; else null. The node goes into the by-id
  // index only when something asks by id (IndexTaken): a script whose locals
  // are all reached by slot never pays for the index, here or when cleared.
  VarNode* TakeOwnSlot(uint32_t n, int32_t id) {
    if (n >= own_count_ || n >= slot_count_ || own_[n].id != -1) return nullptr;
    VarNode* node = &own_[n];
    node->id = id;
    node->value = GameValue{};
    node->all_next = taken_;
    taken_ = node;
    ++count_;
    ++own_used_;
    slots_[n] = node;
    return node;
  }

 private:
  VarNode* AddNode(int32_t id);
  void ClearTaken();
  void ClearAll();
  VarNode* NewSlotNodeElsewhere(uint32_t n, int32_t id);
  void GrowOwn();
  // The nodes TakeOwnSlot took, put into the index in the order they were
  // taken (so every walk of the list sees what it would had they gone in at once).
  void IndexTaken() const {
    if (__builtin_expect(taken_ != nullptr, 0)) IndexTakenNodes();
  }
  void IndexTakenNodes() const;
  VarNode* FindIndexed(int32_t id) const {
    for (VarNode* node = buckets_[static_cast<uint32_t>(id) & (kVariableBuckets - 1)]; node; node = node->bucket_next)
      if (node->id == id) return node;
    return nullptr;
  }
  void Index(VarNode* node) const {
    VarNode*& bucket = buckets_[static_cast<uint32_t>(node->id) & (kVariableBuckets - 1)];
    node->bucket_next = bucket;
    bucket = node;
    node->all_next = all_;
    all_ = node;
  }
  void Link(VarNode* node) {
    Index(node);
    count_ += 1;
  }
  bool Owns(const VarNode* node) const {
    const auto p = reinterpret_cast<uintptr_t>(node);
    const auto first = reinterpret_cast<uintptr_t>(own_.get());
    return p - first < own_count_ * sizeof(VarNode);
  }
  // By slot number: the slots made so far (up to the highest used), in room
  // for slot_room_ (a bare array: read on every access of a local by its slot).
  std::unique_ptr<VarNode*[]> slots_;
  uint32_t slot_count_ = 0;
  uint32_t slot_room_ = 0;
  void GrowSlots(uint32_t n);
  // The list's own nodes for slots 0..own_count_-1 (id -1 while out of the
  // list); own_wanted_ the count to grow to when the list is next empty.
  std::unique_ptr<VarNode[]> own_;
  uint32_t own_count_ = 0;
  uint32_t own_wanted_ = 0;
  uint32_t own_used_ = 0;  // of them in the list

  // The by-id index (made up to date by IndexTaken before any walk of it).
  mutable VarNode* buckets_[kVariableBuckets] = {};
  mutable VarNode* all_ = nullptr;
  // Slot nodes not in the index yet, the last taken first, through all_next.
  mutable VarNode* taken_ = nullptr;
  int32_t count_ = 0;  // in the index or taken
  uint64_t epoch_ = Variable_NextListEpoch();
};

// Nodes waiting on the process-wide free list (tests and statistics).
int32_t Variable_FreeNodeCount();

// Writes a value for the debug dumps: integral reals by "%d", other reals by
// "%f", strings quoted, arrays as nested braces cut after 30 rows and 30 cells.
void Value_Dump(tagIConsole& console, const GameValue* value);

// ---- Options -------------------------------------------------------------

// The option that makes reads of unset variables fail (set by the options reader).
void Variable_SetUninitialisedAreErrors(bool on);
bool Variable_UninitialisedAreErrors();
constexpr double kUninitialisedValue = 12345678.9;

// ---- Globals -------------------------------------------------------------

void Variable_Global_Init();
bool Variable_Global_Read(int32_t id, int32_t index, GameValue* out);
void Variable_Global_Write(int32_t id, int32_t index, const GameValue* value);
// globalvar: marks the id declared and gives its node; null below 100000.
VarNode* Variable_Global_Declare(int32_t id);
bool Variable_Global_IsDeclared(int32_t id);
void Variable_Global_Serialise(IBuffer* buffer);
// Replaces the globals and their flags only when the whole record reads back.
bool Variable_Global_Deserialise(IBuffer* buffer);
// The same record read aside, for a caller that swaps it in later (a saved
// game takes its globals only once every other part has read back too).
struct SavedGlobals {
  std::unique_ptr<CVariableList> list;
  std::vector<uint8_t> flags;
};
bool Variable_Global_ReadSaved(IBuffer* buffer, SavedGlobals* out);
void Variable_Global_TakeSaved(SavedGlobals&& saved);
// The globals' list (made by Variable_Global_Init; null before) and flag count.
CVariableList* Variable_Global_List();
int32_t Variable_Global_FlagCount();
// Shut-down: built-in names, the globals and the flags.
void Variable_Free();

// ---- Compiled code's slots -----------------------------------------------

// The number of slot cells of every instance (0 when the game has no compiled code).
void Variable_SetSlotCount(int32_t count);
int32_t Variable_SlotCount();

// The global variables of compiled code.
struct GlobalHolder {
  GameValue* cells = nullptr;
  int32_t count = 0;
};
GlobalHolder& Variable_GlobalHolder();
// Makes the holder's cells (zero-filled) the first time; later calls keep them.
void Variable_GlobalHolder_Make(int32_t count);
// Releases the holder's cells (process exit, tests).
void Variable_GlobalHolder_Free();

// ---- Built-in variables --------------------------------------------------

// A built-in variable's getter and setter. index is the element index written
// after the name (0 when none; compiled code passes -1 for a plain access).
using BuiltinGetter = bool (*)(Instance* inst, int32_t index, GameValue* out);
using BuiltinSetter = bool (*)(Instance* inst, int32_t index, const GameValue* value);
// A built-in that is a single-precision member of the instance (x, speed,
// image_alpha, ...), for a caller that reaches it often without the getter's
// value: read as the member stands; written by `store` (the setter's work on a
// real), or straight into the member as a float when there is no store and
// `writes_member` says the setter does just that.
struct BuiltinField {
  float Instance::*member = nullptr;  // null: no such member
  void (*store)(Instance* inst, double value) = nullptr;
  bool writes_member = false;
};

// What the built-in variable table provides.
class IBuiltinVariableTable {
 public:
  virtual ~IBuiltinVariableTable() = default;
  virtual bool Get(Instance* inst, int32_t id, int32_t index, GameValue* out) = 0;
  virtual bool Set(Instance* inst, int32_t id, int32_t index, const GameValue* value) = 0;
  // What Get and Set of a built-in id call, for a caller that keeps them: the
  // getter (null when Get gives false) and the setter (null when Set gives
  // false). False when the table offers none; the caller then uses Get and Set.
  virtual bool Accessors(int32_t /*id*/, BuiltinGetter* /*getter*/, BuiltinSetter* /*setter*/) { return false; }
  // The member a built-in id reads and writes, when it is one (see BuiltinField).
  virtual bool Field(int32_t /*id*/, BuiltinField* /*field*/) { return false; }
  virtual const char* Name(int32_t id) = 0;   // Variable_BuiltIn_Name
  virtual int32_t Find(const char* name) = 0;  // Variable_BuiltIn_Find, -1 when none
  virtual void FreeNames() = 0;                // run by Variable_Free
};
// The table in place until one is installed: no variable at all (the instance
// module puts back its table of user variables only, Run/InstanceVariables.h).
class NoVariables : public IBuiltinVariableTable {
 public:
  bool Get(Instance*, int32_t, int32_t, GameValue*) override { return false; }
  bool Set(Instance*, int32_t, int32_t, const GameValue*) override { return false; }
  const char* Name(int32_t) override { return "<unknown built-in variable>"; }
  int32_t Find(const char*) override { return -1; }
  void FreeNames() override {}
};
// Installs the table (not owned); null puts back NoVariables.
void Variable_SetBuiltinTable(IBuiltinVariableTable* table);
IBuiltinVariableTable& Variable_BuiltinTable();

// What a read of an unset variable gives: real 0 and true, or the marker value
// and false under the uninitialised-variables option.
bool Variable_MissValue(GameValue* out);
