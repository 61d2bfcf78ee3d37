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
DSTable<CDS_List>& DS_Lists() { return Tables().lists; }
DSTable<CDS_Map>& DS_Maps() { return Tables().maps; }
DSTable<CDS_Priority>& DS_Priorities() { return Tables().priorities; }
DSTable<CDS_Grid>& DS_Grids() { return Tables().grids; }

void DSFreeIds::Widen(size_t words) {
  // At least double, so that ids freed in rising order cost amortised O(1).
  size_t have = levels_.empty() ? 0 : levels_[0].size();
  if (words <= have) return;
  words = std::max(words, have * 2);
  if (levels_.empty()) levels_.emplace_back();
  levels_[0].resize(words, 0);
  // The summaries are made again from the bits below.
  size_t level = 0;
  while (levels_[level].size() > 1) {
    const std::vector<uint64_t>& below = levels_[level];
    std::vector<uint64_t> above((below.size() + 63) / 64, 0);
    for (size_t w = 0; w < below.size(); ++w)
      if (below[w] != 0) above[w / 64] |= uint64_t{1} << (w % 64);
    ++level;
    if (level < levels_.size()) levels_[level] = std::move(above);
    else levels_.push_back(std::move(above));
  }
  levels_.resize(level + 1);
}

void DSFreeIds::Add(int32_t id) {
  if (id < 0) return;
  auto at = static_cast<size_t>(id);
  if (levels_.empty() || at / 64 >= levels_[0].size()) Widen(at / 64 + 1);
  for (std::vector<uint64_t>& level : levels_) {
    uint64_t& word = level[at / 64];
    const bool was_empty = word == 0;
    word |= uint64_t{1} << (at % 64);
    if (!was_empty) break;
    at /= 64;
  }
}

int32_t DSFreeIds::TakeLowest() {
  if (Empty()) return -1;
  size_t at = 0;
  for (size_t level = levels_.size(); level-- > 0;)
    at = at * 64 + static_cast<size_t>(std::countr_zero(levels_[level][at]));
  const auto id = static_cast<int32_t>(at);
  for (std::vector<uint64_t>& level : levels_) {
    uint64_t& word = level[at / 64];
    word &= ~(uint64_t{1} << (at % 64));
    if (word != 0) break;
    at /= 64;
  }
  return id;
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
}
}  // namespace

int32_t DS_CreateList() {
  std::vector<CDS_List*>& spare = Tables().spare_lists;
  CDS_List* list = nullptr;
  if (!spare.empty()) {
    list = spare.back();
    spare.pop_back();
  } else {
    list = new CDS_List();
  }
  int32_t id = Tables().lists.Alloc();
  Tables().lists.slots[static_cast<size_t>(id)] = list;
  return id;
}

// The slot is emptied before the structure is cleared, so a list or map that
// (through marks) owns itself is met as missing the second time, not freed twice.
void DS_DestroyList(int32_t id) {
  CDS_List* list = Tables().lists.Take(id);
  if (!list) return;
  list->Renew();
  if (Tables().spare_lists.size() < kSpareLists) Tables().spare_lists.push_back(list);
  else delete list;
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

void DS_CopyValue(GameValue* dst, const GameValue* src) {
  if (dst == src) return;
  if (dst->IsArray()) Value_Free(dst);
  Value_Copy(dst, src);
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
