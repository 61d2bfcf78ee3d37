// The six tables, the precision and the value rules every kind shares.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Base/ProcessReset.h"
#include "Support/DataStructures.h"
#include "Support/SupportState.h"

namespace {

// A global, not a function's static: no guard on each of the many uses a
// script's data structures make. g++ proves it constant-initialised; clang
// refuses libstdc++'s std::string in a constant and makes it before main.
#if defined(__clang__)
SupportModuleState g_supportState;
#else
constinit SupportModuleState g_supportState;
#endif

SupportModuleState::Tables& Tables() { return g_supportState.tables; }

template <typename T>
void EmptyTable(DSTable<T>& table) {
  // Nested destruction may empty other slots of this table while we walk it.
  for (int32_t id = 0; id < table.count; ++id) delete table.Take(id);
  table = DSTable<T>();
}

int32_t CompareBytes(const char* a, const char* b) {
  int c = std::strcmp(a, b);  // strcmp compares as unsigned char
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

DSTable<CDS_Stack>& DS_Stacks() { return Tables().stacks; }
DSTable<CDS_Queue>& DS_Queues() { return Tables().queues; }
DSTable<CDS_List>& g_dsListTable = g_supportState.tables.lists;
DSTable<CDS_Map>& g_dsMapTable = g_supportState.tables.maps;
DSTable<CDS_Priority>& DS_Priorities() { return Tables().priorities; }
DSTable<CDS_Grid>& DS_Grids() { return Tables().grids; }

void DSFreeIds::Widen(size_t words) {
  // At least double, so that ids freed in rising order cost amortised O(1).
  const size_t have = levels_ == 0 ? 0 : start_[1];
  if (words <= have) return;
  words = std::max(words, have * 2);
  std::vector<uint64_t> wider;
  uint32_t start[kMostLevels + 1] = {};
  int32_t levels = 0;
  for (size_t n = words;; n = (n + 63) / 64) {
    start[levels + 1] = start[levels] + static_cast<uint32_t>(n);
    ++levels;
    if (n == 1) break;
  }
  wider.assign(start[levels], 0);
  std::copy(words_.begin(), words_.begin() + static_cast<std::ptrdiff_t>(have), wider.begin());
  // The summaries are made again from the bits below.
  for (int32_t level = 1; level < levels; ++level)
    for (uint32_t w = start[level - 1]; w < start[level]; ++w)
      if (wider[w] != 0) {
        const uint32_t at = w - start[level - 1];
        wider[start[level] + at / 64] |= uint64_t{1} << (at % 64);
      }
  words_ = std::move(wider);
  std::copy(start, start + kMostLevels + 1, start_);
  levels_ = levels;
}

void DSFreeIds::AddToEmptyWord(int32_t id) {
  if (id < 0) return;
  auto at = static_cast<size_t>(id);
  if (levels_ == 0 || at / 64 >= start_[1]) Widen(at / 64 + 1);
  if (lowest_word_ == kNone || at / 64 < lowest_word_) lowest_word_ = static_cast<uint32_t>(at / 64);
  for (int32_t level = 0; level < levels_; ++level) {
    uint64_t& word = words_[start_[level] + at / 64];
    const bool was_empty = word == 0;
    word |= uint64_t{1} << (at % 64);
    if (!was_empty) break;
    at /= 64;
  }
}

void DSFreeIds::LowestWordEmptied() {
  uint64_t* words = words_.data();
  size_t at = lowest_word_;
  for (int32_t level = 1; level < levels_; ++level) {
    uint64_t& word = words[start_[level] + at / 64];
    word &= ~(uint64_t{1} << (at % 64));
    if (word != 0) break;
    at /= 64;
  }
  if (words[start_[levels_ - 1]] == 0) {
    lowest_word_ = kNone;
    return;
  }
  at = 0;
  for (int32_t level = levels_; level-- > 1;)
    at = at * 64 + static_cast<size_t>(std::countr_zero(words[start_[level] + at]));
  lowest_word_ = static_cast<uint32_t>(at);
}

int32_t DS_AllocListSlot() { return Tables().lists.Alloc(); }
int32_t DS_AllocMapSlot() { return Tables().maps.Alloc(); }

namespace {
// Enough for the lists of a tree a script makes and drops whole; each keeps
// at most 16 slots of storage.
constexpr size_t kSpareLists = 4096;

void FreeSpareLists() {
  for (CDS_List* list : Tables().spare_lists) delete list;
  Tables().spare_lists.clear();
  Tables().spare_lists.shrink_to_fit();
  Tables().spare_count = 0;
}
}  // namespace

// A destroyed list waits under its id, and the id's next list is made from it:
// ids are handed out lowest first, so a script that makes and drops its lists
// in the same pattern again walks the same memory in the same order.
int32_t DS_CreateList() {
  SupportModuleState::Tables& t = Tables();
  int32_t id = t.lists.Alloc();
  auto at = static_cast<size_t>(id);
  CDS_List* list = nullptr;
  if (at < t.spare_lists.size() && t.spare_lists[at]) {
    list = t.spare_lists[at];
    t.spare_lists[at] = nullptr;
    --t.spare_count;
  } else {
    list = new CDS_List();
  }
  t.lists.slots[at] = list;
  return id;
}

// The slot is emptied before the structure is cleared, so a list or map that
// (through marks) owns itself is met as missing the second time, not freed twice.
void DS_DestroyList(int32_t id) {
  SupportModuleState::Tables& t = Tables();
  CDS_List* list = t.lists.Take(id);
  if (!list) return;
  list->Renew();
  // (Clearing may have destroyed nested lists, parking them beside this one.)
  auto at = static_cast<size_t>(id);
  if (t.spare_count >= kSpareLists || (at < t.spare_lists.size() && t.spare_lists[at])) {
    delete list;
    return;
  }
  if (at >= t.spare_lists.size()) t.spare_lists.resize(t.lists.slots.size(), nullptr);
  t.spare_lists[at] = list;
  ++t.spare_count;
}
void DS_DestroyMap(int32_t id) { delete Tables().maps.Take(id); }

CDS_Stack** DS_GetStacks(int32_t* count) {
  *count = Tables().stacks.count;
  return Tables().stacks.slots.data();
}
CDS_Queue** DS_GetQueues(int32_t* count) {
  *count = Tables().queues.count;
  return Tables().queues.slots.data();
}
CDS_Priority** DS_GetPriorities(int32_t* count) {
  *count = Tables().priorities.count;
  return Tables().priorities.slots.data();
}
CDS_Grid** DS_GetGrids(int32_t* count) {
  *count = Tables().grids.count;
  return Tables().grids.slots.data();
}

void DS_ResetAll() {
  EmptyTable(Tables().lists);
  EmptyTable(Tables().maps);
  EmptyTable(Tables().stacks);
  EmptyTable(Tables().queues);
  EmptyTable(Tables().priorities);
  EmptyTable(Tables().grids);
  FreeSpareLists();
  DS_MapFreeSpareBlocks();
  Tables().precision = kDSStartPrecision;
}

SupportModuleState& Support_State() { return g_supportState; }

TDL_PROCESS_RESET(Tables, 200, DS_ResetAll);

double DS_GetPrecision() { return Tables().precision; }
void DS_SetPrecision(double x) { Tables().precision = std::fabs(x); }

int32_t DS_CompareValues(const GameValue* a, const GameValue* b) {
  if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
    float fa = static_cast<float>(a->real);
    float fb = static_cast<float>(b->real);
    float diff = static_cast<float>(fa - fb);
    if (Tables().precision > std::fabs(static_cast<double>(diff))) return 0;
    return diff < 0 ? -1 : 1;
  }
  if (a->kind == VALUE_STRING && b->kind == VALUE_STRING) {
    if (!a->str || !b->str) return 1;
    return CompareBytes(a->str, b->str);
  }
  return a->kind == VALUE_REAL ? -1 : 1;
}

void DS_DestroyNested(const GameValue* v) {
  if ((v->kind & 0xFFFFu) != 0) return;
  if (!(v->kind & (VALUE_DS_LIST_FLAG | VALUE_DS_MAP_FLAG))) return;
  int32_t id = Real_ToInt32(v->real);
  if (v->kind & VALUE_DS_MAP_FLAG) {
    DS_DestroyMap(id);
    return;
  }
  DS_DestroyList(id);
}

void DS_CopyUnmarked(GameValue* dst, const GameValue* src) {
  DS_CopyValue(dst, src);
  dst->kind &= 0x00FFFFFFu;
}

// ---- The asynchronous-result maps ------------------------------------------------

int32_t DS_CreateMapFromPairs(int32_t n, const DSMapPair* pairs) {
  auto* map = new CDS_Map();
  for (int32_t i = 0; i < n; ++i) {
    GameValue key = Value_String(pairs[i].key ? pairs[i].key : "");
    GameValue value = pairs[i].text ? Value_String(pairs[i].text) : Value_Real(pairs[i].real);
    map->Add(&key, &value);
    Value_Free(&key);
    Value_Free(&value);
  }
  int32_t id = DS_AllocMapSlot();
  Tables().maps.slots[static_cast<size_t>(id)] = map;
  return id;
}

int32_t DS_CreateMapFromPairs(const std::vector<DSMapPair>& pairs) {
  return DS_CreateMapFromPairs(static_cast<int32_t>(pairs.size()), pairs.data());
}

namespace {
void MapAdd(int32_t id, const char* key, GameValue value) {
  // Producers name their own map; a stale id must not reach a freed slot.
  if (CDS_Map* map = Tables().maps.Get(id)) {
    GameValue k = Value_String(key ? key : "");
    map->Add(&k, &value);
    Value_Free(&k);
  }
  Value_Free(&value);
}
}  // namespace

void DS_MapAddReal(int32_t id, const char* key, double real) { MapAdd(id, key, Value_Real(real)); }
void DS_MapAddString(int32_t id, const char* key, const char* text) {
  MapAdd(id, key, Value_String(text ? text : ""));
}
