// The six tables, the precision and the value rules every kind shares.
#include <cmath>
#include <cstring>

#include "Base/ProcessReset.h"
#include "Support/DataStructures.h"
#include "Support/SupportState.h"

namespace {

SupportModuleState::Tables& Tables() { return Support_State().tables; }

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

int32_t DS_AllocListSlot() { return Tables().lists.Alloc(); }
int32_t DS_AllocMapSlot() { return Tables().maps.Alloc(); }

// The slot is emptied before the structure is cleared, so a list or map that
// (through marks) owns itself is met as missing the second time, not freed twice.
void DS_DestroyList(int32_t id) { delete Tables().lists.Take(id); }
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
  DS_MapFreeSpareBlocks();
  Tables().precision = kDSStartPrecision;
}

SupportModuleState& Support_State() {
  static SupportModuleState state;
  return state;
}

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
