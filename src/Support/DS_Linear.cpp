// Stacks, queues, lists and priority queues: values in growable arrays.
#include <algorithm>
#include <cstring>
#include <utility>

#include "Base/Random.h"
#include "Support/DataStructures.h"

namespace {

// Storage never shrinks; what it gains reads as real 0.
void Grow(std::vector<GameValue>& items, int32_t n) {
  if (n > 0 && items.size() < static_cast<size_t>(n)) items.resize(static_cast<size_t>(n));
}

void Release(GameValue* v) {
  Value_Free(v);
  *v = GameValue{};
}

void ReleaseAll(std::vector<GameValue>& items) {
  for (GameValue& v : items) Release(&v);
}

void ReleaseUpTo(std::vector<GameValue>& items, int32_t n) {
  for (int32_t i = 0; i < n && static_cast<size_t>(i) < items.size(); ++i) Release(&items[static_cast<size_t>(i)]);
}

// Makes a list's storage hold the slots in use and one more (the slot an add
// or an insert is about to fill). It grows by
// doubling from 4, never past the capacity the count has reached: a list of a
// few elements costs a small block, whatever steps its capacity takes.
void MakeRoom(std::vector<GameValue>& items, int32_t count, int32_t capacity) {
  const auto need = static_cast<size_t>(count) + 1;
  if (items.size() >= need) return;
  size_t want = std::max({need, size_t{4}, items.size() * 2});
  items.resize(std::max(need, std::min(want, static_cast<size_t>(capacity))));
}

// A copy of v in the slot at end, the storage growing by 16 slots when full.
void PushCopy(std::vector<GameValue>& items, int32_t& capacity, int32_t& end, const GameValue* v) {
  if (end >= capacity) {
    capacity = end + 16;
    Grow(items, capacity);
  }
  DS_CopyValue(&items[static_cast<size_t>(end)], v);
  ++end;
}

// Copies the first n slots of source over this storage.
void CopySlots(std::vector<GameValue>& items, const std::vector<GameValue>& source, int32_t n) {
  Grow(items, n);
  for (int32_t i = 0; i < n; ++i) {
    auto at = static_cast<size_t>(i);
    if (at < source.size()) DS_CopyValue(&items[at], &source[at]);
    else Release(&items[at]);
  }
}

}  // namespace

// ---- Stack -------------------------------------------------------------------------

CDS_Stack::~CDS_Stack() {
  Clear();
  ReleaseAll(items);
}

void CDS_Stack::Push(const GameValue* v) { PushCopy(items, capacity, count, v); }

GameValue* CDS_Stack::Pop() {
  if (count <= 0) return nullptr;
  --count;
  return &items[static_cast<size_t>(count)];
}

GameValue* CDS_Stack::Top() { return count > 0 ? &items[static_cast<size_t>(count - 1)] : nullptr; }

void CDS_Stack::Clear() {
  ReleaseUpTo(items, capacity);
  count = 0;
  capacity = 0;
}

void CDS_Stack::Assign(const CDS_Stack* source) {
  if (!source) return Clear();
  if (source == this) return;
  count = source->count;
  CopySlots(items, source->items, source->capacity);
  capacity = source->capacity;
}

// ---- Queue --------------------------------------------------------------------------

CDS_Queue::~CDS_Queue() {
  Clear();
  ReleaseAll(items);
}

void CDS_Queue::Enqueue(const GameValue* v) { PushCopy(items, capacity, tail, v); }

GameValue* CDS_Queue::Dequeue() {
  if (head == tail) return nullptr;
  GameValue* result = &items[static_cast<size_t>(head)];
  ++head;
  // Now and then the live values move to the front; the slot just handed out
  // lies beyond the ones they overwrite.
  if (head > 16 && head > tail / 2) {
    for (int32_t i = 0; i < tail - head; ++i)
      DS_CopyValue(&items[static_cast<size_t>(i)], &items[static_cast<size_t>(head + i)]);
    tail -= head;
    head = 0;
  }
  return result;
}

GameValue* CDS_Queue::Head() { return head == tail ? nullptr : &items[static_cast<size_t>(head)]; }
GameValue* CDS_Queue::Tail() { return head == tail ? nullptr : &items[static_cast<size_t>(tail - 1)]; }

void CDS_Queue::Clear() {
  ReleaseUpTo(items, capacity);
  tail = head = capacity = 0;
}

void CDS_Queue::Assign(const CDS_Queue* source) {
  if (!source) return Clear();
  if (source == this) return;
  tail = source->tail;
  head = source->head;
  CopySlots(items, source->items, source->capacity);
  capacity = source->capacity;
}

// ---- List ---------------------------------------------------------------------------

CDS_List::~CDS_List() {
  Clear();
  ReleaseAll(items);
}

void CDS_List::AddAny(const GameValue* v) {
  GrowForAdd();
  MakeRoom(items, count, capacity);
  DS_CopyValue(&items[static_cast<size_t>(count)], v);
  ++count;
}

void CDS_List::Insert(int32_t position, const GameValue* v) {
  if (position < 0 || position > count) return;
  if (count >= capacity) capacity += 16;
  MakeRoom(items, count, capacity);
  GameValue* at = &items[static_cast<size_t>(position)];
  std::memmove(static_cast<void*>(at + 1), at, sizeof(GameValue) * static_cast<size_t>(count - position));
  *at = GameValue{};
  DS_CopyValue(at, v);
  ++count;
}

void CDS_List::Replace(int32_t position, const GameValue* v) {
  if (position >= 0 && position < count) DS_CopyValue(&items[static_cast<size_t>(position)], v);
}

void CDS_List::Delete(int32_t position) {
  if (position < 0 || position >= count) return;
  GameValue* at = &items[static_cast<size_t>(position)];
  Release(at);
  std::memmove(static_cast<void*>(at), at + 1, sizeof(GameValue) * static_cast<size_t>(count - position - 1));
  items[static_cast<size_t>(count - 1)] = GameValue{};
  --count;
}

int32_t CDS_List::Find(const GameValue* v) const {
  for (int32_t i = 0; i < count; ++i)
    if (DS_CompareValues(&items[static_cast<size_t>(i)], v) == 0) return i;
  return -1;
}

// An insertion sort: the compare treats reals within the precision as equal,
// which is not transitive, so only this walk gives the order scripts expect.
void CDS_List::Sort(bool ascending) {
  for (int32_t i = 1; i < count; ++i) {
    for (int32_t n = i; n >= 1; --n) {
      GameValue* left = &items[static_cast<size_t>(n - 1)];
      GameValue* right = left + 1;
      if ((DS_CompareValues(left, right) > 0) != ascending) break;
      std::swap(*left, *right);
    }
  }
}

void CDS_List::Shuffle() {
  int64_t swaps = int64_t{8} * count;
  for (int64_t i = 0; i < swaps; ++i) {
    uint32_t a = Random_Int(count);
    uint32_t b = Random_Int(count);
    std::swap(items[a], items[b]);
  }
}

void CDS_List::Clear() {
  // Plain reals (most lists) hold nothing to release or destroy, and may stay
  // in their slots past the count.
  uint32_t kinds = 0;
  for (int32_t i = 0; i < count; ++i) kinds |= items[static_cast<size_t>(i)].kind;
  if (kinds == 0) {
    count = 0;
    return;
  }
  ClearHeld();
}

void CDS_List::ClearHeld() {
  // The elements are taken out first: destroying a nested structure may come
  // back to this list (a list that owns itself, or a cycle through a map).
  std::vector<GameValue> held(items.begin(), items.begin() + count);
  for (int32_t i = 0; i < count; ++i) items[static_cast<size_t>(i)] = GameValue{};
  count = 0;
  for (GameValue& v : held) {
    DS_DestroyNested(&v);
    v.kind &= 0x0000FFFFu;
    Value_Free(&v);
  }
}

void CDS_List::Renew() {
  // The slots past count hold nothing: clearing the elements is all.
  Clear();
  capacity = 0;
  // What a list's first growth makes is kept; anything larger goes back.
  constexpr size_t kKeptSlots = 16;
  if (items.size() > kKeptSlots) std::vector<GameValue>().swap(items);
}

void CDS_List::Assign(const CDS_List* source) {
  if (!source) return Clear();
  if (source == this) return;
  const int32_t old_count = count;
  count = source->count;
  CopySlots(items, source->items, source->capacity);
  capacity = source->capacity;
  EmptyPast(old_count);
}

void CDS_List::EmptyPast(int32_t old_count) {
  for (int32_t i = count; i < old_count; ++i) Release(&items[static_cast<size_t>(i)]);
}

// ---- Priority queue -----------------------------------------------------------------

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const GameValue* v, const GameValue* priority) {
  if (count >= value_capacity) {
    value_capacity = priority_capacity = count + 16;
    Grow(values, value_capacity);
    Grow(priorities, priority_capacity);
  }
  if (count >= priority_capacity) {
    priority_capacity = value_capacity;
    Grow(priorities, priority_capacity);
  }
  DS_CopyValue(&values[static_cast<size_t>(count)], v);
  DS_CopyValue(&priorities[static_cast<size_t>(count)], priority);
  ++count;
}

namespace {
int32_t FirstEqual(const std::vector<GameValue>& values, int32_t count, const GameValue* v) {
  for (int32_t i = 0; i < count; ++i)
    if (DS_CompareValues(&values[static_cast<size_t>(i)], v) == 0) return i;
  return -1;
}
}  // namespace

void CDS_Priority::ChangePriority(const GameValue* v, const GameValue* priority) {
  int32_t i = FirstEqual(values, count, v);
  if (i >= 0) DS_CopyValue(&priorities[static_cast<size_t>(i)], priority);
}

GameValue* CDS_Priority::FindPriority(const GameValue* v) {
  int32_t i = FirstEqual(values, count, v);
  return i >= 0 ? &priorities[static_cast<size_t>(i)] : nullptr;
}

void CDS_Priority::DeleteValue(const GameValue* v) {
  int32_t i = FirstEqual(values, count, v);
  if (i < 0) return;
  auto last = static_cast<size_t>(count - 1);
  DS_CopyValue(&values[static_cast<size_t>(i)], &values[last]);
  DS_CopyValue(&priorities[static_cast<size_t>(i)], &priorities[last]);
  --count;
}

// Lowest (want -1) or highest (want 1) priority; the lowest index wins a tie.
int32_t CDS_Priority::Best(int32_t want) const {
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i)
    if (DS_CompareValues(&priorities[static_cast<size_t>(i)], &priorities[static_cast<size_t>(best)]) == want)
      best = i;
  return best;
}

GameValue* CDS_Priority::FindMin() { return count > 0 ? &values[static_cast<size_t>(Best(-1))] : nullptr; }
GameValue* CDS_Priority::FindMax() { return count > 0 ? &values[static_cast<size_t>(Best(1))] : nullptr; }

void CDS_Priority::DeleteBest(int32_t want, GameValue* out) {
  Value_Free(out);
  *out = Value_Real(0);
  if (count <= 0) return;
  auto best = static_cast<size_t>(Best(want));
  auto last = static_cast<size_t>(count - 1);
  DS_CopyValue(out, &values[best]);
  Release(&values[best]);
  Release(&priorities[best]);
  if (best != last) {
    values[best] = values[last];
    priorities[best] = priorities[last];
    values[last] = GameValue{};
    priorities[last] = GameValue{};
  }
  --count;
}

void CDS_Priority::DeleteMin(GameValue* out) { DeleteBest(-1, out); }
void CDS_Priority::DeleteMax(GameValue* out) { DeleteBest(1, out); }

void CDS_Priority::Clear() {
  ReleaseAll(values);
  ReleaseAll(priorities);
  values.clear();
  priorities.clear();
  count = value_capacity = priority_capacity = 0;
}

void CDS_Priority::Assign(const CDS_Priority* source) {
  if (!source) return Clear();
  if (source == this) return;
  count = source->count;
  CopySlots(values, source->values, source->value_capacity);
  value_capacity = source->value_capacity;
  CopySlots(priorities, source->priorities, source->priority_capacity);
  priority_capacity = source->priority_capacity;
}
