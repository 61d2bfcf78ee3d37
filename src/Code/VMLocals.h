// The locals as the loop reaches them: the running frame's locals by slot and
// by id, the cache of its plain locals by id, script arguments by variable id,
// local array cells read and written in place, and a block's view of its
// arrays. Private to the VM.
#pragma once

#include <cstdint>
#include <vector>

#include "Code/VMDecode.h"
#include "Code/VMRun.h"
#include "Code/VMVariable.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Variable/Variable.h"

namespace vm {

// The node of the running frame's local by id (its slot's, else its list's);
// null while the local has no value.
VarNode* FindLocal(const VMRun* run, int32_t id);
// FindLocal, the local made (real 0) when it has no value yet.
VarNode* MakeLocal(VMRun* run, int32_t id);

// The plain locals of the running frame found last by id (the words that name
// a local without a slot: element words, locals with no slot word). A node
// holds while the frame's slots start where they did and the frame's list
// keeps its epoch, and while it still holds the local (another frame's local
// may sit in the same slot): checked here on each use, so no call, return or
// store needs to tell it anything.
struct LocalCache {
  static constexpr int32_t kEntries = 8;
  explicit LocalCache(const VMRun* owner) : run(owner) { Reset(); }
  const VMRun* const run;
  int32_t ids[kEntries];
  VarNode* nodes[kEntries];
  const VarNode* frame = nullptr;
  CVariableList* list = nullptr;
  uint64_t epoch = 0;

  void Reset() {
    frame = run->local_nodes;
    list = run->locals;
    epoch = list != nullptr ? list->Epoch() : 0;
    for (int32_t& id : ids) id = -1;
  }
  __attribute__((always_inline)) VarNode* Find(int32_t id) {
    CVariableList* current = run->locals;
    if (__builtin_expect(run->local_nodes != frame || current != list ||
                             (current != nullptr && current->Epoch() != epoch),
                         0))
      Reset();
    const auto k = static_cast<size_t>(id & (kEntries - 1));
    if (ids[k] == id && nodes[k]->id == id) return nodes[k];
    VarNode* node = FindLocal(run, id);
    if (node != nullptr) {
      ids[k] = id;
      nodes[k] = node;
    }
    return node;
  }
};

// The key a block's nodes of locals hold under (see VMBlock::locals_key): where
// the running frame's slots start, kNoLocalsKey while it has none. (A block
// takes only slot nodes, and reads each as a real before it uses it: a frame
// of its code taking the same slots later holds the same locals in them.)
constexpr uint64_t kNoLocalsKey = 1;
__attribute__((always_inline)) inline uint64_t LocalsKey(const VMRun* run) {
  return run->local_nodes != nullptr ? reinterpret_cast<uintptr_t>(run->local_nodes) : kNoLocalsKey;
}

// The node of the local with the slot number and id, kept in the list's slot
// once found by id (a list's slots are emptied with it, and the id is checked,
// so a slot can reach no other variable). Null while the script has no such
// local. (For the locals the frame's slots do not hold.)
__attribute__((always_inline)) inline VarNode* SlotNode(CVariableList* list, int32_t slot, int32_t id) {
  if (list == nullptr) return nullptr;
  const auto n = static_cast<uint32_t>(slot);
  VarNode* node = list->Slot(n);
  if (__builtin_expect(node != nullptr && node->id == id, 1)) return node;
  node = list->FindUnslotted(id);
  if (node != nullptr) list->SetSlot(n, node);
  return node;
}

// LocalAt for a local outside its slot number: by id among the frame's slots,
// else in its list by the slot number.
VarNode* LocalElsewhere(const VMRun* run, int32_t slot, int32_t id);

// The node of the local with the slot number and id: its frame slot when the
// layout gave it that slot; null while it has no value.
__attribute__((always_inline)) inline VarNode* LocalAt(const VMRun* run, int32_t slot, int32_t id) {
  if (__builtin_expect(static_cast<uint32_t>(slot) < static_cast<uint32_t>(run->local_count), 1)) {
    VarNode* node = run->local_nodes + slot;
    if (__builtin_expect(node->id == id, 1)) return node;
    if (run->local_ids[slot] == id) return nullptr;
  }
  return LocalElsewhere(run, slot, id);
}

// LocalAt for a slot word (its slot in bits 0-15, the plain local reference
// as ref).
__attribute__((always_inline)) inline VarNode* SlotLocal(const VMRun* run, uint32_t word, uint32_t ref) {
  return LocalAt(run, static_cast<int32_t>(word & 0xFFFFu), static_cast<int32_t>(ref & kVMVarIdMask));
}

// A block's local: only a frame slot's node (its key holds no other), null
// while it has no value.
__attribute__((always_inline)) inline VarNode* FrameLocalAt(const VMRun* run, int32_t slot, int32_t id) {
  if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(run->local_count)) return nullptr;
  VarNode* node = run->local_nodes + slot;
  return node->id == id ? node : nullptr;
}

// ArgumentOf, with the table's answer read here once it has one.
__attribute__((always_inline)) inline int32_t KnownArgumentOf(int32_t id) {
  if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kBuiltinVariableLimit)) return -1;  // a user variable
  const std::vector<int8_t>& known = g_codeState.vm.argument_of;
  if (static_cast<size_t>(id) < known.size()) {
    const int8_t n = known[static_cast<size_t>(id)];
    if (n != -2) return n;
  }
  return ArgumentOf(id);
}

// The element cell [row, column] of the array a variable holds, when it can be
// read or written in place: the general path handles the rest (growing,
// copying a shared array, errors). Both are at least 0; a store that grew the
// array through the general routine sets *grown, when given.
__attribute__((always_inline)) inline GameValue* LocalCellAt(VarNode* node, int32_t row, int32_t column, bool write,
                                                             bool* grown = nullptr) {
  if (node == nullptr || node->value.kind != VALUE_ARRAY) return nullptr;
  GameArray* array = node->value.arr;
  if (array == nullptr) return nullptr;
  if (write && array->refcount != 1 && array->owner != &node->value) return nullptr;
  if (row >= array->row_count || column >= array->rows[row].length) {
    // A store past the end of an array nobody shares grows it in place, as the
    // general store would; the new cell is real 0.
    if (!write || array->refcount != 1) return nullptr;
    if (row < array->row_count) {
      // One past the end of a row whose block has room: the spare entry.
      GameArrayRow& r = array->rows[row];
      if (column == r.length && r.items != nullptr &&
          static_cast<size_t>(column) < MemoryManager::GetSize(r.items) / sizeof(GameValue)) {
        r.length = column + 1;
        r.items[column] = GameValue{};
        return &r.items[column];
      }
    }
    if (grown != nullptr) *grown = true;
    return Value_ElementRef(&node->value, row * kArrayRowStride + column);
  }
  if (!write && array->owner == nullptr) array->owner = &node->value;
  GameValue* cell = &array->rows[row].items[column];
  return cell->kind == VALUE_REAL ? cell : nullptr;
}

// LocalCellAt by a combined index (row times the stride plus the column).
// (first_row: the index is known to be below kArrayRowStride.)
__attribute__((always_inline)) inline GameValue* LocalCell(VarNode* node, int64_t index, bool write,
                                                           bool first_row = false) {
  if (index < 0) return nullptr;
  const auto row = first_row ? 0 : static_cast<int32_t>(index / kArrayRowStride);
  const auto column = first_row ? static_cast<int32_t>(index) : static_cast<int32_t>(index % kArrayRowStride);
  return LocalCellAt(node, row, column, write);
}

// A view of the local array of node, when it has a first row. Its room is
// measured only when a store would append.
__attribute__((always_inline)) inline bool TakeView(VarNode* node, VMBlockView* v) {
  if (node == nullptr || node->value.kind != VALUE_ARRAY) return false;
  GameArray* array = node->value.arr;
  if (array == nullptr || array->row_count < 1) return false;
  v->array = array;
  v->row = &array->rows[0];
  v->holder = &node->value;
  v->writable = array->refcount == 1 || array->owner == &node->value;
  v->room = -1;
  return true;
}
// The cells the block of a view's row holds (0 when it may not append).
int32_t ViewRoom(const VMBlockView& v);

// Whether a real column index truncates into 0..31999 (ToInt32 and the range
// check in one: any real in (-1, 32000) does; NaN does not).
__attribute__((always_inline)) inline bool ColumnInRange(double d) { return d > -1.0 && d < kArrayRowStride; }

// A block's cell of two indices (see BOP_GET2): both checked here as the
// element word checks them (ColumnInRange). A store that grew the array ends
// the views of the block's arrays.
__attribute__((always_inline)) inline GameValue* BlockCell2(const VMBlock* block, int32_t s, double row, double column,
                                                            bool write) {
  if (!ColumnInRange(row) || !ColumnInRange(column)) return nullptr;
  bool grown = false;
  GameValue* cell =
      LocalCellAt(block->nodes[s], static_cast<int32_t>(row), static_cast<int32_t>(column), write, &grown);
  if (grown) block->viewed = 0;
  return cell;
}

// LocalCell for a block's array in node slot s, index n in 0..31999, through the
// block's view of it.
__attribute__((always_inline)) inline GameValue* BlockCell(const VMBlock* block, int32_t s, int32_t n, bool write) {
  VMBlockView& v = block->views[s - block->local_count];
  const uint32_t bit = 1u << s;
  if (__builtin_expect((block->viewed & bit) == 0, 0)) {
    if (!TakeView(block->nodes[s], &v)) {
      GameValue* cell = LocalCell(block->nodes[s], n, write, true);
      block->viewed = 0;
      return cell;
    }
    block->viewed |= bit;
  }
  GameArrayRow* row = v.row;
  if (__builtin_expect(n < row->length, 1)) {
    if (write) {
      if (!v.writable) return nullptr;
    } else if (v.array->owner == nullptr) {
      v.array->owner = v.holder;
    }
    GameValue* cell = &row->items[n];
    return cell->kind == VALUE_REAL ? cell : nullptr;
  }
  if (write && n == row->length && v.room < 0) v.room = ViewRoom(v);
  if (write && n == row->length && n < v.room) {
    // One past the end, with room in the row's block: the new cell is real 0.
    row->length = n + 1;
    row->items[n] = GameValue{};
    return &row->items[n];
  }
  GameValue* cell = LocalCell(block->nodes[s], n, write, true);
  block->viewed = 0;
  return cell;
}

// The node of the array an element access names by the target on the stack:
// a local, or a plain user variable of self or a global (see PlainVarNode),
// whose cells are read and written in place as the locals' are; null sends
// the word down the general path.
// The instance and global variables the running code found last (see
// PlainVarNode), by the low bits of their id. A node stays where it is while
// only the loop's own words run: every step that may run other code (a helper,
// a built-in, the message pump) or change self (with, a return out of one)
// starts a new generation, which empties it.
struct VarCache {
  static constexpr int32_t kEntries = 8;
  // The entries are not cleared: `held` tells those of this generation, so a
  // run (an event on each instance, most often) starts without writing them.
  VarCache() {}
  struct Entry {
    int32_t id;
    uint32_t in_word;  // the word's target: self, unqualified or global
    VarNode* node;
  };
  Entry entries[kEntries];
  // Drawn from the locals caches' numbers, so that no two generations of any
  // run share one: a block keeps its nodes by it (see VMBlock::generation).
  uint64_t generation = ++g_codeState.vm.var_generations;
  // Bit k: entries[k] holds a node of this generation; bit kEntries + k:
  // builtins[k] does.
  uint32_t held = 0;

  // The built-ins of self found last (see IsSelfBuiltin): what a word names
  // holds while the generation does, as the nodes above do.
  // With the built-in's getter and setter as the table gave them (direct),
  // else the table's Get and Set are called each time.
  struct Builtin {
    int32_t id = -1;
    uint32_t in_word = 0;
    bool direct = false;
    BuiltinGetter get = nullptr;
    BuiltinSetter set = nullptr;
    BuiltinField field;  // the member it is, reached without the getter's value
  };
  union {
    Builtin builtins[kEntries];
  };

  // (kept: a script call or return, which keeps self and runs nothing else,
  // so the nodes found hold; only the blocks' frame of locals changes.)
  void NewGeneration(bool kept = false) {
    generation = ++g_codeState.vm.var_generations;
    if (!kept) held = 0;
  }
  __attribute__((always_inline)) const Builtin* SelfBuiltin(const VMRun* run, uint32_t in_word, int32_t id) {
    const auto k = static_cast<uint32_t>(id & (kEntries - 1));
    Builtin& e = builtins[k];
    if ((held >> (kEntries + k) & 1u) != 0 && e.id == id && e.in_word == in_word) return &e;
    if (!IsSelfBuiltin(run, in_word, id)) return nullptr;
    e = Builtin{};
    e.id = id;
    e.in_word = in_word;
    e.direct = Variable_BuiltinTable().Accessors(id, &e.get, &e.set);
    if (e.direct) Variable_BuiltinTable().Field(id, &e.field);
    held |= 1u << (kEntries + k);
    return &e;
  }
  __attribute__((always_inline)) VarNode* Find(const VMRun* run, uint32_t in_word, int32_t id) {
    const auto k = static_cast<uint32_t>(id & (kEntries - 1));
    Entry& e = entries[k];
    if ((held >> k & 1u) != 0 && e.id == id && e.in_word == in_word) return e.node;
    VarNode* node = PlainVarNode(run, in_word, id);
    if (node != nullptr) {
      e = Entry{id, in_word, node};
      held |= 1u << k;
    }
    return node;
  }
};

// ReadSelfBuiltin and WriteSelfBuiltin through the getter and setter the cache
// holds: the same calls the table's Get and Set make, without finding them.
__attribute__((always_inline)) inline bool ReadBuiltin(const VMRun* run, const VarCache::Builtin& b,
                                                       GameValue* out) {
  if (!b.direct) return ReadSelfBuiltin(run, b.id, out);
  if (b.get == nullptr) return false;
  ArrayIndexErrorRecord& failure = ArrayIndexError();
  failure.failed = false;
  if (b.get(run->self, -1, out) && !failure.failed) return true;
  Value_Free(out);
  return false;
}
__attribute__((always_inline)) inline bool WriteBuiltin(VMRun* run, const VarCache::Builtin& b, double value) {
  // A member of the instance: no argument cell and no index error to mind.
  if (b.field.store != nullptr) {
    b.field.store(run->self, value);
    return true;
  }
  if (b.field.writes_member) {
    run->self->*b.field.member = static_cast<float>(value);
    return true;
  }
  if (!b.direct) return WriteSelfBuiltin(run, b.id, value);
  if (b.set == nullptr) return false;
  CellsTouched(run);  // argument0.. are built-ins too
  ArrayIndexErrorRecord& failure = ArrayIndexError();
  failure.failed = false;
  GameValue v{};
  v.real = value;
  return b.set(run->self, -1, &v) && !failure.failed;
}

// A word's target that the variable cache finds: self, unqualified or global.
__attribute__((always_inline)) inline bool PlainVarWord(uint32_t in_word) {
  return in_word == kUnqualifiedInWord || in_word == kSelfInWord || in_word == kGlobalInWord;
}
// The real a plain variable of self or a global holds (not a local, not an
// argument), read where the plain push reads it: a built-in that is a member
// of self, or a node holding a real. False leaves the word to its own handler.
__attribute__((always_inline)) inline bool PlainVarReal(const VMRun* run, VarCache* vars, uint32_t in_word, int32_t id,
                                                        double* out) {
  if (!PlainVarWord(in_word) || (in_word == kUnqualifiedInWord && KnownArgumentOf(id) >= 0)) return false;
  if (const VarCache::Builtin* builtin = vars->SelfBuiltin(run, in_word, id); builtin != nullptr) {
    if (builtin->field.member == nullptr) return false;
    *out = static_cast<double>(run->self->*builtin->field.member);
    return true;
  }
  const VarNode* node = vars->Find(run, in_word, id);
  if (node == nullptr || node->value.kind != VALUE_REAL) return false;
  *out = node->value.real;
  return true;
}
// A real stored into such a variable as the plain pop stores it in place;
// false, with nothing changed, leaves the word to its own handler.
__attribute__((always_inline)) inline bool PlainVarStore(VMRun* run, VarCache* vars, uint32_t in_word, int32_t id,
                                                         double value) {
  if (!PlainVarWord(in_word)) return false;
  if (const VarCache::Builtin* builtin = vars->SelfBuiltin(run, in_word, id); builtin != nullptr)
    return WriteBuiltin(run, *builtin, value);
  VarNode* node = vars->Find(run, in_word, id);
  if (node == nullptr || node->value.kind != VALUE_REAL) return false;
  node->value.real = value;
  return true;
}

__attribute__((always_inline)) inline VarNode* ArrayHolder(const VMRun* run, LocalCache* locals, VarCache* vars,
                                                           int64_t target, int32_t id) {
  if (target == TARGET_LOCAL) return locals->Find(id);
  if (target == TARGET_SELF || target == TARGET_UNQUALIFIED || target == TARGET_GLOBAL)
    return vars->Find(run, static_cast<uint16_t>(target), id);
  return nullptr;
}

// `s += x` on a string local, appended in place (see VMVariable.cpp); false,
// with nothing changed, where the add and the store must run.
bool AppendToLocal(VMRun* run, LocalCache* locals, uint32_t rt, uint32_t store, uint32_t ref);

// NewLocalAt for a local outside its slot number.
VarNode* NewLocalElsewhere(VMRun* run, int32_t slot, int32_t id);
// The node of a local's first store, after LocalAt found none: real 0 until
// written, as the general store makes it.
__attribute__((always_inline)) inline VarNode* NewLocalAt(VMRun* run, int32_t slot, int32_t id) {
  if (__builtin_expect(static_cast<uint32_t>(slot) < static_cast<uint32_t>(run->local_count) &&
                           run->local_ids[slot] == id,
                       1)) {
    VarNode* node = run->local_nodes + slot;
    node->id = id;
    node->value = GameValue{};
    return node;
  }
  return NewLocalElsewhere(run, slot, id);
}
// NewLocalAt for a slot word.
__attribute__((always_inline)) inline VarNode* NewSlotLocal(VMRun* run, uint32_t word, uint32_t ref) {
  return NewLocalAt(run, static_cast<int32_t>(word & 0xFFFFu), static_cast<int32_t>(ref & kVMVarIdMask));
}

}  // namespace vm
