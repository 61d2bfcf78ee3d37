// CVariableList: variables by id in 64 buckets, the process-wide node free list,
// serialisation for saved games and the debug dumps.
#include <algorithm>
#include <cmath>

#include "Buffer/Buffer.h"
#include "Base/Console.h"
#include "Platform/MemoryManager.h"
#include "Variable/VariableInternal.h"
#include "Variable/VariableState.h"

namespace {

VariableModuleState::Nodes& Nodes() { return Variable_State().nodes; }

// The smallest entry a saved list can hold: an empty name (its zero byte) and a
// value's kind word.
constexpr int32_t kMinSavedEntryBytes = 5;
constexpr int32_t kDumpLimit = 30;

uint32_t BucketOf(int32_t id) { return static_cast<uint32_t>(id) & (kVariableBuckets - 1); }

VarNode* TakeNode() {
  VariableModuleState::Nodes& nodes = Nodes();
  VarNode* node = nodes.free;
  if (node) {
    nodes.free = node->all_next;
    nodes.free_count -= 1;
  } else {
    node = new VarNode;
  }
  node->bucket_next = nullptr;
  node->all_next = nullptr;
  node->value = GameValue{};
  node->id = 0;
  return node;
}




// Reads one value and drops it; false when it cannot be read.
bool SkipValue(IBuffer* buffer) {
  GameValue junk{};
  bool ok = Value_Deserialise(&junk, buffer);
  Value_Free(&junk);
  return ok;
}

}  // namespace

void Variable_SetUninitialisedAreErrors(bool on) { Nodes().uninitialised_are_errors = on; }
bool Variable_UninitialisedAreErrors() { return Nodes().uninitialised_are_errors; }

bool Variable_MissValue(GameValue* out) {
  Value_Free(out);
  if (Nodes().uninitialised_are_errors) {
    *out = Value_Real(kUninitialisedValue);
    return false;
  }
  *out = Value_Real(0.0);
  return true;
}

int32_t Variable_FreeNodeCount() { return Nodes().free_count; }

CVariableList::~CVariableList() { Clear(); }

// Slots past this take nodes from the free list.
constexpr uint32_t kMaxOwnedSlots = 256;

// Nothing was indexed since the list was last emptied, so the nodes its slots
// hold are the taken ones, each the list's own node of its slot.
void CVariableList::ClearTaken() {
  epoch_ = Variable_NextListEpoch();
  VarNode** const slots = slots_.get();
  for (uint32_t n = 0; n < slot_count_; ++n) {
    VarNode* const node = slots[n];
    if (node == nullptr) continue;
    Value_Free(&node->value);
    node->all_next = nullptr;
    node->id = -1;
    slots[n] = nullptr;
  }
  taken_ = nullptr;
  count_ = 0;
  own_used_ = 0;
  if (own_wanted_ > own_count_) GrowOwn();
}

// Only the buckets its nodes are in are emptied, and the nodes go to the free
// list as one chain (the list's own nodes stay with it): a script's few locals
// cost as few steps on every call.
void CVariableList::ClearAll() {
  VarNode* const first = all_;
  epoch_ = Variable_NextListEpoch();
  std::fill(slots_.get(), slots_.get() + slot_count_, nullptr);
  // Taken slot nodes are the list's own and in no bucket.
  for (VarNode* node = taken_; node != nullptr;) {
    VarNode* const next = node->all_next;
    Value_Free(&node->value);
    node->all_next = nullptr;
    node->id = -1;
    node = next;
  }
  taken_ = nullptr;
  all_ = nullptr;
  const bool all_own = own_used_ == static_cast<uint32_t>(count_);
  count_ = 0;
  own_used_ = 0;
  if (all_own) {
    // Only the list's own nodes (a script's slot locals, the common case).
    for (VarNode* node = first; node != nullptr;) {
      VarNode* const next = node->all_next;
      Value_Free(&node->value);
      buckets_[BucketOf(node->id)] = nullptr;
      node->bucket_next = nullptr;
      node->all_next = nullptr;
      node->id = -1;
      node = next;
    }
    if (own_wanted_ > own_count_) GrowOwn();
    return;
  }
  VarNode* chain = nullptr;
  VarNode* last = nullptr;
  int32_t n = 0;
  for (VarNode* node = first; node != nullptr;) {
    VarNode* const next = node->all_next;
    Value_Free(&node->value);
    buckets_[BucketOf(node->id)] = nullptr;
    node->bucket_next = nullptr;
    if (Owns(node)) {
      node->id = -1;
      node->all_next = nullptr;
    } else {
      node->all_next = chain;
      chain = node;
      if (last == nullptr) last = node;
      ++n;
    }
    node = next;
  }
  if (chain != nullptr) {
    VariableModuleState::Nodes& nodes = Nodes();
    last->all_next = nodes.free;
    nodes.free = chain;
    nodes.free_count += n;
  }
  if (own_wanted_ > own_count_) GrowOwn();
}

// Slots made up to n, the ones held kept.
void CVariableList::GrowSlots(uint32_t n) {
  if (n >= slot_room_) {
    const uint32_t room = std::max({n + 1, slot_room_ * 2, 8u});
    auto grown = std::make_unique<VarNode*[]>(room);  // all null
    std::copy(slots_.get(), slots_.get() + slot_count_, grown.get());
    slots_ = std::move(grown);
    slot_room_ = room;
  }
  slot_count_ = n + 1;
}

void CVariableList::IndexTakenNodes() const {
  // The chain runs from the last taken: turned round first.
  VarNode* first = nullptr;
  for (VarNode* node = taken_; node != nullptr;) {
    VarNode* const next = node->all_next;
    node->all_next = first;
    first = node;
    node = next;
  }
  taken_ = nullptr;
  for (VarNode* node = first; node != nullptr;) {
    VarNode* const next = node->all_next;
    Index(node);
    node = next;
  }
}

VarNode* CVariableList::AddNode(int32_t id) {
  VarNode* node = TakeNode();
  node->id = id;
  Link(node);
  return node;
}

// The own nodes made anew, as many as the slots asked for so far (none of them
// is in the list: they move).
void CVariableList::GrowOwn() {
  own_count_ = std::min(own_wanted_, kMaxOwnedSlots);
  own_ = std::make_unique<VarNode[]>(own_count_);
  for (uint32_t i = 0; i < own_count_; ++i) own_[i] = VarNode{nullptr, nullptr, GameValue{}, -1};
}

// NewSlotNode for a slot the list has no free node of its own for: the own
// nodes grow while none is in the list (else when it is next cleared), and
// meanwhile the node comes from the free list.
VarNode* CVariableList::NewSlotNodeElsewhere(uint32_t n, int32_t id) {
  if (n >= own_count_ && n < kMaxOwnedSlots) {
    own_wanted_ = std::max({own_wanted_, n + 1, own_count_ * 2, 8u});
    if (own_used_ == 0) GrowOwn();
  }
  VarNode* node;
  if (n < own_count_ && own_[n].id == -1) {
    node = &own_[n];
    node->id = id;
    node->value = GameValue{};
    Link(node);
    ++own_used_;
  } else {
    node = AddNode(id);
  }
  SetSlot(n, node);
  return node;
}

bool CVariableList::GetVar(int32_t id, int32_t index, GameValue* out) {
  ArrayIndexError().failed = false;
  if (VarNode* node = Find(id)) return Value_GetElement(out, &node->value, index);
  return Variable_MissValue(out);
}

void CVariableList::SetVar(int32_t id, int32_t index, const GameValue* value) {
  ArrayIndexError().failed = false;
  Value_SetElement(&GetOrCreate(id)->value, value, index);
}

VarNode* CVariableList::GetOrCreate(int32_t id) {
  if (VarNode* node = Find(id)) return node;
  return AddNode(id);
}

void CVariableList::CopyFrom(const CVariableList& other) {
  if (&other == this) return;
  Clear();
  other.IndexTaken();
  for (VarNode* bucket : other.buckets_) {
    for (VarNode* node = bucket; node; node = node->bucket_next) {
      Value_CopyDeep(&AddNode(node->id)->value, &node->value);
    }
  }
}

void CVariableList::Serialise(IBuffer* buffer) const {
  IndexTaken();
  Buffer_WriteS32(buffer, count_);
  for (VarNode* bucket : buckets_) {
    for (VarNode* node = bucket; node; node = node->bucket_next) {
      buffer->WriteString(Code_Variable_Name(node->id));
      Value_Serialise(&node->value, buffer);
    }
  }
}

bool CVariableList::DeSerialise(IBuffer* buffer) {
  Clear();
  int32_t count = 0;
  if (!Buffer_ReadS32(buffer, &count)) return false;
  // A stored count can never promise more entries than the bytes left could hold.
  if (count < 0 || count > Buffer_BytesLeft(buffer) / kMinSavedEntryBytes) return false;
  for (int32_t i = 0; i < count; ++i) {
    bool ok = false;
    char* name = buffer->ReadString(&ok);
    if (!ok) {
      MEM_FREE(name);
      Clear();
      return false;
    }
    int32_t id = Code_Variable_Lookup(name);
    if (id < 0) {
      RunnerConsole().Output("WARNING: Load game failed to find variable \"%s\"\n", name ? name : "");
      MEM_FREE(name);
      if (!SkipValue(buffer)) {
        Clear();
        return false;
      }
      continue;
    }
    MEM_FREE(name);
    if (!Value_Deserialise(&AddNode(id)->value, buffer)) {
      Clear();
      return false;
    }
  }
  return true;
}

void CVariableList::Dump(tagIConsole& console) const {
  IndexTaken();
  for (VarNode* bucket : buckets_) {
    for (VarNode* node = bucket; node; node = node->bucket_next) {
      console.Output("%s(%d) = ", Code_Variable_Name(node->id), node->id);
      Value_Dump(console, &node->value);
      console.Output("\n");
    }
  }
}

namespace {

// Deeper than this an array is written as " ... ": an array can come to hold
// itself, and the dump must still end.
constexpr int32_t kDumpDepthLimit = 32;

void DumpValue(tagIConsole& console, const GameValue* value, int32_t depth) {
  switch (value->Kind()) {
    case VALUE_REAL: {
      double r = value->real;
      if (r == std::floor(r)) console.Output("%d", Real_ToInt32(r));
      else console.Output("%f", r);
      break;
    }
    case VALUE_STRING:
      console.Output("\"%s\"", value->Text());
      break;
    case VALUE_ARRAY: {
      if (depth >= kDumpDepthLimit) {
        console.Output(" ... ");
        break;
      }
      console.Output("{ ");
      const GameArray* array = value->arr;
      int32_t rows = array ? array->row_count : 0;
      for (int32_t r = 0; r < rows && r < kDumpLimit; ++r) {
        const GameArrayRow& row = array->rows[r];
        console.Output("{ ");
        for (int32_t c = 0; c < row.length && c < kDumpLimit; ++c) {
          if (c > 0) console.Output(" ,");
          DumpValue(console, &row.items[c], depth + 1);
        }
        if (row.length > kDumpLimit) console.Output(" ... ");
        console.Output("},  ");
      }
      if (rows > kDumpLimit) console.Output(" ... ");
      console.Output(" }");
      break;
    }
    default:
      break;
  }
}

}  // namespace

void Value_Dump(tagIConsole& console, const GameValue* value) { DumpValue(console, value, 0); }

void Variable_ResetNodes() {
  VariableModuleState::Nodes& s = Nodes();
  while (s.free) {
    VarNode* next = s.free->all_next;
    delete s.free;
    s.free = next;
  }
  const uint64_t epochs = s.epochs;
  s = VariableModuleState::Nodes();
  s.epochs = epochs;
}

uint64_t Variable_NextListEpoch() { return ++Nodes().epochs; }
