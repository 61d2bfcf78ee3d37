// The native code table, its binding check, the with-iteration and the element
// helpers of compiled code.
#include "Code/NativeCode.h"

#include <vector>

#include "Code/Error.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Variable/World.h"
#include "Services/World.h"

namespace {

// A null entries pointer counts as an empty table in both NativeCode_Entry and
// NativeCode_CheckBinding, whatever count holds.
NativeCodeTable g_native_table;

// Instance ids start here; below are object indices.
constexpr int32_t kFirstInstanceId = 100000;

}  // namespace

// Copies the table's fields but not the entries they point to, so that array has to outlive every
// lookup made through it.
void NativeCode_SetTable(const NativeCodeTable& table) { g_native_table = table; }

const NativeCodeTable& NativeCode_Table() { return g_native_table; }

bool NativeCode_IsCompiled() { return g_native_table.compiled; }

const NativeCodeEntry* NativeCode_Entry(int32_t index) {
  if (g_native_table.entries == nullptr || index < 0 || index >= g_native_table.count) return nullptr;
  return &g_native_table.entries[index];
}

// Entries are looked up by index, so the names must agree position by position and not merely as a
// set. The first differing name is reported ahead of a differing count: names a, b against
// compiled a, c, d gives the error for entry 1. The error pointer may be null.
bool NativeCode_CheckBinding(const std::vector<std::string>& code_entry_names,
                             std::string* error) {
  const size_t table_count = g_native_table.entries ? static_cast<size_t>(g_native_table.count) : 0;
  const size_t common =
      code_entry_names.size() < table_count ? code_entry_names.size() : table_count;
  for (size_t i = 0; i < common; ++i) {
    // A null name is compared as empty text, because a std::string can be neither compared with
    // nor joined to a null pointer.
    const char* name = g_native_table.entries[i].name ? g_native_table.entries[i].name : "";
    if (code_entry_names[i] != name) {
      if (error)
        *error = "code entry " + std::to_string(i) + " is \"" + code_entry_names[i] +
                 "\" but the compiled code has \"" + name + "\"";
      return false;
    }
  }
  // Every shared position matched, so common is the index of the first surplus entry in the longer
  // list. With 5 names and 3 compiled entries, common is 3 and names[3] is the one reported.
  if (code_entry_names.size() != table_count) {
    if (error) {
      *error = "the container has " + std::to_string(code_entry_names.size()) +
               " code entries but the compiled code has " + std::to_string(table_count);
      if (code_entry_names.size() > table_count)
        *error += "; first without compiled code: code entry " + std::to_string(common) +
                  " \"" + code_entry_names[common] + "\"";
      else
        *error += "; first without a code entry: \"" +
                  std::string(g_native_table.entries[common].name ? g_native_table.entries[common].name
                                                           : "") +
                  "\" at " + std::to_string(common);
    }
    return false;
  }
  // Clears what an earlier check may have left, so that a reused string is not read as a failure.
  if (error) error->clear();
  return true;
}

// --- With-iteration ------------------------------------------------------------

namespace {

// Builds the list from the candidates in visiting order reversed: an empty entry,
// then every candidate but the last; the last becomes self.
int32_t WithBuildList(WithIterator* it, Instance** self, Instance** other,
                      const std::vector<Instance*>& candidates) {
  // The list stays null here, as WithIterator_Init set it, so WithIterator_Next ends at once and
  // self and other keep their values.
  if (candidates.empty()) return 0;
  const size_t n = candidates.size();
  it->list = static_cast<Instance**>(
      MemoryManager::Alloc(sizeof(Instance*) * n, __FILE__, __LINE__, 1));
  it->list[0] = nullptr;
  // For candidates A, B, C the list becomes null, A, B with the cursor at 3, and C is self for the
  // first pass. WithIterator_Next then gives B and A, and stops at the null. Since the last
  // candidate never enters the list, n slots hold the rest and the end mark.
  for (size_t i = 1; i < n; ++i) it->list[i] = candidates[i - 1];
  it->cursor = static_cast<int32_t>(n);
  *self = candidates[n - 1];
  *other = it->saved_self;
  return static_cast<int32_t>(n);
}

// One pass with the given self; the list holds only the empty entry.
int32_t WithSinglePass(WithIterator* it, Instance** self, Instance** other, Instance* new_self) {
  it->list = static_cast<Instance**>(
      MemoryManager::Alloc(sizeof(Instance*), __FILE__, __LINE__, 1));
  it->list[0] = nullptr;
  // The first WithIterator_Next steps down to the null entry and ends the loop after this one
  // pass.
  it->cursor = 1;
  *self = new_self;
  *other = it->saved_self;
  return 1;
}

// The instances are gathered before the first pass, so one that the body adds to the room later is
// not visited by this loop.
std::vector<Instance*> LiveRoomInstances() {
  std::vector<Instance*> out;
  Services_World().VisitRoomInstances([&](Instance* inst) {
    if (inst && inst->IsLive()) out.push_back(inst);
    return true;
  });
  return out;
}

std::vector<Instance*> LiveObjectInstances(int32_t object_index) {
  std::vector<Instance*> out;
  IWorldService& world = Services_World();
  world.VisitObjectInstances(object_index, [&](Instance* inst) {
    if (inst && inst->IsLive()) out.push_back(inst);
    return true;
  });
  // This visit is not limited to one object, so the object index is compared here. Its finds go
  // behind the others and, as the list is walked backwards, are visited first.
  world.VisitChangedInstances([&](Instance* inst) {
    if (inst && inst->IsLive() && inst->object_index == object_index) out.push_back(inst);
    return true;
  });
  return out;
}

}  // namespace

// A positive result is the number of passes prepared, with self and other already set for the
// first one. 0 means that nothing matches, and -1 that the target is a kind this loop does not
// iterate over; both leave self and other as they were.
int32_t WithIterator_Init(WithIterator* it, Instance** self, Instance** other, int32_t target) {
  // Saved before anything else, since the helpers take the new other from saved_self and
  // WithIterator_Free restores both.
  it->saved_self = *self;
  it->saved_other = *other;
  it->list = nullptr;
  it->cursor = 0;
  switch (target) {
    case TARGET_SELF:
    case TARGET_UNQUALIFIED:
      return WithSinglePass(it, self, other, it->saved_self);
    case TARGET_OTHER:
      // The helper makes other the saved self, so this case amounts to swapping the two.
      return WithSinglePass(it, self, other, it->saved_other);
    case TARGET_ALL:
      return WithBuildList(it, self, other, LiveRoomInstances());
    case TARGET_NOONE:
    case TARGET_GLOBAL:
    case TARGET_LOCAL:
      return -1;
    default:
      break;
  }
  // The special targets are handled above; a negative number left over matches no instance.
  if (target < 0) return 0;
  // 100000 is looked up as an instance id, while 99999 is still an object index.
  if (target >= kFirstInstanceId) {
    Instance* inst = Services_World().FindInstance(target);
    if (inst == nullptr || !inst->IsLive()) return 0;
    return WithSinglePass(it, self, other, inst);
  }
  return WithBuildList(it, self, other, LiveObjectInstances(target));
}

// Only self moves on; other keeps the value WithIterator_Init gave it through the whole loop.
// After the end mark the cursor is 0, so further calls keep returning false.
bool WithIterator_Next(WithIterator* it, Instance** self) {
  if (it->list == nullptr || it->cursor <= 0) return false;
  --it->cursor;
  Instance* next = it->list[it->cursor];
  if (next == nullptr) return false;
  *self = next;
  return true;
}

void WithIterator_Free(WithIterator* it, Instance** self, Instance** other) {
  // The list is null when the target matched nothing, so this can follow any result of
  // WithIterator_Init.
  if (it->list) MemoryManager::Free(it->list);
  it->list = nullptr;
  it->cursor = 0;
  *self = it->saved_self;
  *other = it->saved_other;
}

// --- Element access --------------------------------------------------------------

GameValue Code_ReadElement(const GameValue* v, int32_t row, int32_t column) {
  if (v == nullptr || !v->IsArray()) {
    Error_Fatal("trying to index variable that is not an array");
    return Value_Real(0.0);
  }
  const GameArray* array = v->arr;
  // An array value without storage counts as having no rows, so any row ends in the bounds error
  // with a maximum size of 0.
  const int32_t row_count = array ? array->row_count : 0;
  // Every negative row is refused, not only those of -32000 and below: a row
  // between them would be read in front of the row table.
  if (row < 0 || row >= row_count) {
    Error_Fatal("first index out of bounds request %d maximum size is %d", row, row_count);
    return Value_Real(0.0);
  }
  const GameArrayRow& r = array->rows[row];
  // Rows carry their own lengths, so the column is checked against this row alone.
  if (column < 0 || column >= r.length) {
    Error_Fatal("second index out of bounds request %d,%d maximum size is %d", row, column,
                r.length);
    return Value_Real(0.0);
  }
  GameValue out{};
  Value_Copy(&out, &r.items[column]);
  return out;
}

// The index packs row and column into one number, row * kArrayRowStride + column; it is split
// again only for the error text. A null v and an element that Value_ElementRef cannot give end in
// the same error and a null result.
GameValue* Code_WriteElementRef(GameValue* v, int32_t index) {
  GameValue* cell = v ? Value_ElementRef(v, index) : nullptr;
  if (cell == nullptr) {
    Error_Fatal("trying to write element %d,%d of an array", index / kArrayRowStride,
                index % kArrayRowStride);
    return nullptr;
  }
  return cell;
}

// Compiled code compares through the Real_ functions instead of the C++ operators, so whatever
// rule they apply holds here too.
bool Code_RealEqual(double a, double b) { return Real_Equal(a, b); }
bool Code_RealLess(double a, double b) { return Real_Less(a, b); }
bool Code_RealGreater(double a, double b) { return Real_Greater(a, b); }
