// The six tables, the precision and the value rules every kind shares.
#include <cmath>
#include <cstring>

#include "Support/DataStructures.h"

namespace {

DSTable<CDS_Stack> g_stacks;
DSTable<CDS_Queue> g_queues;
DSTable<CDS_List> g_lists;
DSTable<CDS_Map> g_maps;
DSTable<CDS_Priority> g_priorities;
DSTable<CDS_Grid> g_grids;
double g_precision = kDSStartPrecision;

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

DSTable<CDS_Stack>& DS_Stacks() { return g_stacks; }
DSTable<CDS_Queue>& DS_Queues() { return g_queues; }
DSTable<CDS_List>& DS_Lists() { return g_lists; }
DSTable<CDS_Map>& DS_Maps() { return g_maps; }
DSTable<CDS_Priority>& DS_Priorities() { return g_priorities; }
DSTable<CDS_Grid>& DS_Grids() { return g_grids; }

int32_t DS_AllocListSlot() { return g_lists.Alloc(); }
int32_t DS_AllocMapSlot() { return g_maps.Alloc(); }

// The slot is emptied before the structure is cleared, so a list or map that
// (through marks) owns itself is met as missing the second time, not freed twice.
void DS_DestroyList(int32_t id) { delete g_lists.Take(id); }
void DS_DestroyMap(int32_t id) { delete g_maps.Take(id); }

CDS_Stack** DS_GetStacks(int32_t* count) {
  *count = g_stacks.count;
  return g_stacks.slots.data();
}
CDS_Queue** DS_GetQueues(int32_t* count) {
  *count = g_queues.count;
  return g_queues.slots.data();
}
CDS_Priority** DS_GetPriorities(int32_t* count) {
  *count = g_priorities.count;
  return g_priorities.slots.data();
}
CDS_Grid** DS_GetGrids(int32_t* count) {
  *count = g_grids.count;
  return g_grids.slots.data();
}

void DS_ResetAll() {
  EmptyTable(g_lists);
  EmptyTable(g_maps);
  EmptyTable(g_stacks);
  EmptyTable(g_queues);
  EmptyTable(g_priorities);
  EmptyTable(g_grids);
  DS_MapFreeSpareBlocks();
  g_precision = kDSStartPrecision;
}

double DS_GetPrecision() { return g_precision; }
void DS_SetPrecision(double x) { g_precision = std::fabs(x); }

int32_t DS_CompareValues(const GameValue* a, const GameValue* b) {
  if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
    float fa = static_cast<float>(a->real);
    float fb = static_cast<float>(b->real);
    float diff = static_cast<float>(fa - fb);
    if (g_precision > std::fabs(static_cast<double>(diff))) return 0;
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
  g_maps.slots[static_cast<size_t>(id)] = map;
  return id;
}

int32_t DS_CreateMapFromPairs(const std::vector<DSMapPair>& pairs) {
  return DS_CreateMapFromPairs(static_cast<int32_t>(pairs.size()), pairs.data());
}

namespace {
void MapAdd(int32_t id, const char* key, GameValue value) {
  // Producers name their own map; a stale id must not reach a freed slot.
  if (CDS_Map* map = g_maps.Get(id)) {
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
