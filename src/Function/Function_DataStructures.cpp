/*
 * Script built-ins that create, change, query and destroy stacks, queues, lists, maps, priority
 * queues and grids. A script holds a structure as a number, which is its slot in a shared table
 * per kind. A typical routine converts that number, looks it up, reports an error if nothing is
 * there, and otherwise calls one method of the structure and puts the answer in result.
 * InitDSFunctions registers the routines by name from one ordered table. The functions after it
 * serve native callers: the grid ones hold the code the script routines also use, while the queue
 * ones build a one-argument call and go through the script routine.
 */
#include "Function/Function_DataStructures.h"

#include <algorithm>
#include <string>

#include "Base/Console.h"
#include "Core/Function.h"
#include "Platform/MemoryManager.h"
#include "Support/DataStructures.h"

namespace {

// One text serves all six kinds, so the message alone does not tell which kind of structure the
// script asked for.
constexpr const char* kMissing = "Data structure with index does not exist.";

// Two conversions live side by side. Most ids and positions are rounded, while a few arguments,
// such as the id in ds_list_find_index and the bucket count in ds_map_create, go through
// Real_ToInt32. Exchanging one for the other could change which slot a fractional argument such as
// 2.7 names.
int32_t RoundArg(int argc, GameValue* args, int i) { return Builtin_RoundToInt32(Builtin_ArgReal(argc, args, i)); }
int32_t TruncArg(int argc, GameValue* args, int i) { return Real_ToInt32(Builtin_ArgReal(argc, args, i)); }
// Gives the address of what Builtin_Arg refers to and makes no copy, so the pointer is meant for
// use during the call.
const GameValue* Arg(int argc, GameValue* args, int i) { return &Builtin_Arg(argc, args, i); }

// RoundArg read in place, for the id and position arguments of the routines
// scripts call most (a lookup and a few operations each: no call for it).
[[gnu::always_inline]] inline int32_t RoundArgInline(int argc, GameValue* args, int i) {
  // Has to stay the same conversion as RoundArg; otherwise one number could name different
  // structures depending on which routine reads it.
  return Builtin_RoundToInt32(Builtin_ArgReal(argc, args, i));
}
// noinline and cold keep the error path out of the routines that Find is inlined into, leaving
// just a test and a call there.
[[gnu::noinline, gnu::cold]] void ReportMissing() { Builtin_ReportError(kMissing); }

// The structure with the id, or null after the report (kept out of the way).
template <typename T>
[[gnu::always_inline]] inline T* Find(DSTable<T>& table, int32_t id) {
  // The report does not replace the return: the null still goes back, so a caller has to test the
  // pointer before using it.
  T* found = table.Get(id);
  if (!found) [[unlikely]] ReportMissing();
  return found;
}

// The structure the first argument names, or null after the report.
template <typename T>
[[gnu::always_inline]] inline T* First(DSTable<T>& table, int argc, GameValue* args) {
  return Find(table, RoundArgInline(argc, args, 0));
}
[[gnu::always_inline]] inline CDS_List* FirstList(int argc, GameValue* args) { return First(DS_Lists(), argc, args); }

// Replaces result with a copy of v. The old contents are released before v is read, so v must not
// point into result. A null v is allowed and leaves a default GameValue, which is how an absent
// element is handed to the script.
void SetValue(GameValue& result, const GameValue* v) {
  Value_Free(&result);
  // Without this reset a null v would leave result describing contents that Value_Free has just
  // released.
  result = GameValue{};
  if (v) DS_CopyValue(&result, v);
}

// An element read out: a plain real (most are) without a call.
[[gnu::always_inline]] inline void SetUnmarked(GameValue& result, const GameValue* v) {
  // Value_Real builds a new value from the number alone, so no mark bits can come along and the
  // masking below is not needed on this path.
  if (v && v->IsReal()) {
    Value_Free(&result);
    result = Value_Real(v->real);
    return;
  }
  SetValue(result, v);
  // Keeps the low 24 bits of kind and clears the top eight, where the nested-structure marks are
  // expected to sit: 0x40000005 would become 0x00000005. The change is made to the copy in result,
  // so the element inside the structure keeps its mark.
  result.kind &= 0x00FFFFFFu;
}

// Scripts receive truth values as the reals 1.0 and 0.0.
void SetBool(GameValue& result, bool b) { Builtin_SetReal(result, b ? 1.0 : 0.0); }

// Takes over text instead of copying it. The buffer belongs to result from here on, so a caller
// must neither free it nor go on using it once result may have been released.
void SetOwnedText(GameValue& result, char* text) {
  Value_Free(&result);
  result.kind = VALUE_STRING;
  result.str = text;
}

// Reserves a slot, fills it with a new empty structure and returns the slot's index as the id. The
// slot is filled before the id is handed out, so the script does not get a number that names
// nothing.
template <typename T>
void CreateIn(DSTable<T>& table, GameValue& result) {
  int32_t id = table.Alloc();
  table.slots[static_cast<size_t>(id)] = new T();
  Builtin_SetReal(result, id);
}

// Destroys the structure named by the first argument. An id that was valid once but has since been
// freed is reported just like one that never existed, which differs from the list and map destroy
// routines.
template <typename T>
void DestroyReporting(DSTable<T>& table, int argc, GameValue* args) {
  int32_t id = RoundArg(argc, args, 0);
  // Tested before Take, so that the delete below runs only for an id that names a structure.
  if (!table.Exists(id)) return Builtin_ReportError(kMissing);
  // Take hands the object out of the table, and the delete then ends its life; the table must not
  // keep using the pointer.
  delete table.Take(id);
}

// ---- Precision and existence ------------------------------------------------------

BUILTIN_ROUTINE(F_DsSetPrecision) { DS_SetPrecision(Builtin_ArgReal(argc, args, 0)); }

// The second argument picks the table to look in, since the same number may name a structure in
// several tables at once. An unknown type and a missing id both answer 0 with no error report, so
// a script can use this to probe an id.
BUILTIN_ROUTINE(F_DsExists) {
  int32_t id = RoundArg(argc, args, 0);
  bool exists = false;
  switch (RoundArg(argc, args, 1)) {
    case eDS_Map: exists = DS_Maps().Exists(id); break;
    case eDS_List: exists = DS_Lists().Exists(id); break;
    case eDS_Stack: exists = DS_Stacks().Exists(id); break;
    case eDS_Queue: exists = DS_Queues().Exists(id); break;
    case eDS_Grid: exists = DS_Grids().Exists(id); break;
    case eDS_Priority: exists = DS_Priorities().Exists(id); break;
    default: break;
  }
  SetBool(result, exists);
}

// ---- Stacks ------------------------------------------------------------------------

BUILTIN_ROUTINE(F_DsStackCreate) { CreateIn(DS_Stacks(), result); }
BUILTIN_ROUTINE(F_DsStackDestroy) { DestroyReporting(DS_Stacks(), argc, args); }
BUILTIN_ROUTINE(F_DsStackClear) {
  if (CDS_Stack* s = First(DS_Stacks(), argc, args)) s->Clear();
}
// The first argument is the destination and the second the source. The destination is looked up
// first, so when both ids are wrong there is one report, not two.
BUILTIN_ROUTINE(F_DsStackCopy) {
  CDS_Stack* s = First(DS_Stacks(), argc, args);
  if (!s) return;
  if (CDS_Stack* source = Find(DS_Stacks(), RoundArg(argc, args, 1))) s->Assign(source);
}
BUILTIN_ROUTINE(F_DsStackSize) {
  if (CDS_Stack* s = First(DS_Stacks(), argc, args)) Builtin_SetReal(result, s->Size());
}
BUILTIN_ROUTINE(F_DsStackEmpty) {
  if (CDS_Stack* s = First(DS_Stacks(), argc, args)) SetBool(result, s->Empty());
}
BUILTIN_ROUTINE(F_DsStackPush) {
  if (CDS_Stack* s = First(DS_Stacks(), argc, args)) s->Push(Arg(argc, args, 1));
}
// The pointer Pop returns must stay valid until SetValue has copied from it. If it is null, result
// becomes a default GameValue.
BUILTIN_ROUTINE(F_DsStackPop) {
  if (CDS_Stack* s = First(DS_Stacks(), argc, args)) SetValue(result, s->Pop());
}
BUILTIN_ROUTINE(F_DsStackTop) {
  if (CDS_Stack* s = First(DS_Stacks(), argc, args)) SetValue(result, s->Top());
}
// WriteString's buffer passes straight to result through SetOwnedText, with no copy and nothing to
// free here. The write routines of the other kinds work the same way.
BUILTIN_ROUTINE(F_DsStackWrite) {
  if (CDS_Stack* s = First(DS_Stacks(), argc, args)) SetOwnedText(result, s->WriteString());
}
BUILTIN_ROUTINE(F_DsStackRead) {
  CDS_Stack* s = First(DS_Stacks(), argc, args);
  // The text is fetched even when the stack is missing, and both are tested together. A missing
  // stack has been reported by First at this point, while a null text leaves the stack as it was,
  // with no report from this routine.
  if (const char* text = Builtin_ArgText(argc, args, 1); s && text) s->ReadString(text);
}

// ---- Queues ------------------------------------------------------------------------

BUILTIN_ROUTINE(F_DsQueueCreate) { CreateIn(DS_Queues(), result); }
BUILTIN_ROUTINE(F_DsQueueDestroy) { DestroyReporting(DS_Queues(), argc, args); }
BUILTIN_ROUTINE(F_DsQueueClear) {
  if (CDS_Queue* q = First(DS_Queues(), argc, args)) q->Clear();
}
BUILTIN_ROUTINE(F_DsQueueCopy) {
  CDS_Queue* q = First(DS_Queues(), argc, args);
  if (!q) return;
  if (CDS_Queue* source = Find(DS_Queues(), RoundArg(argc, args, 1))) q->Assign(source);
}
// DS_QueueSize calls this too. Result is written only when the queue exists, so that caller starts
// from a default value.
BUILTIN_ROUTINE(F_DsQueueSize) {
  if (CDS_Queue* q = First(DS_Queues(), argc, args)) Builtin_SetReal(result, q->Size());
}
BUILTIN_ROUTINE(F_DsQueueEmpty) {
  if (CDS_Queue* q = First(DS_Queues(), argc, args)) SetBool(result, q->Empty());
}
BUILTIN_ROUTINE(F_DsQueueEnqueue) {
  if (CDS_Queue* q = First(DS_Queues(), argc, args)) q->Enqueue(Arg(argc, args, 1));
}
// DS_QueueDequeueInto calls this with null for the two parameters between result and argc, so the
// body must not come to depend on them. The same holds for the size and clear routines.
BUILTIN_ROUTINE(F_DsQueueDequeue) {
  if (CDS_Queue* q = First(DS_Queues(), argc, args)) SetValue(result, q->Dequeue());
}
// Head and Tail look without removing. As with a dequeue, the script gets a copy, so changing it
// leaves the queue alone.
BUILTIN_ROUTINE(F_DsQueueHead) {
  if (CDS_Queue* q = First(DS_Queues(), argc, args)) SetValue(result, q->Head());
}
BUILTIN_ROUTINE(F_DsQueueTail) {
  if (CDS_Queue* q = First(DS_Queues(), argc, args)) SetValue(result, q->Tail());
}
BUILTIN_ROUTINE(F_DsQueueWrite) {
  if (CDS_Queue* q = First(DS_Queues(), argc, args)) SetOwnedText(result, q->WriteString());
}
BUILTIN_ROUTINE(F_DsQueueRead) {
  CDS_Queue* q = First(DS_Queues(), argc, args);
  if (const char* text = Builtin_ArgText(argc, args, 1); q && text) q->ReadString(text);
}

// ---- Lists -------------------------------------------------------------------------

BUILTIN_ROUTINE(F_DsListCreate) {
  // Lists are made by DS_CreateList and destroyed by DS_DestroyList rather than by CreateIn and
  // DestroyReporting, so the two calls should be kept as a pair.
  Builtin_SetReal(result, DS_CreateList());
}
// Tells an id that is out of the table's range from one whose slot is empty. With count at 3 and
// slot 1 already freed, id 1 returns quietly, while 3 and -1 are reported. Destroying the same
// list twice is therefore no error for a script.
BUILTIN_ROUTINE(F_DsListDestroy) {
  int32_t id = RoundArgInline(argc, args, 0);
  if (!DS_Lists().Exists(id)) {
    if (id < 0 || id >= DS_Lists().count) ReportMissing();  // else freed already: silent
    return;
  }
  DS_DestroyList(id);
}
BUILTIN_ROUTINE(F_DsListClear) {
  if (CDS_List* l = First(DS_Lists(), argc, args)) l->Clear();
}
BUILTIN_ROUTINE(F_DsListCopy) {
  CDS_List* l = First(DS_Lists(), argc, args);
  if (!l) return;
  if (CDS_List* source = Find(DS_Lists(), RoundArg(argc, args, 1))) l->Assign(source);
}
BUILTIN_ROUTINE(F_DsListSize) {
  if (CDS_List* l = FirstList(argc, args)) Builtin_SetReal(result, l->Size());
}
BUILTIN_ROUTINE(F_DsListEmpty) {
  if (CDS_List* l = FirstList(argc, args)) SetBool(result, l->Empty());
}
BUILTIN_ROUTINE(F_DsListAdd) {
  if (CDS_List* l = FirstList(argc, args)) l->Add(Arg(argc, args, 1));
}
// The position is converted and passed on as it is; this routine does no range check, so what
// happens at or past the ends is decided by the list's own Insert. Replace, Delete and Get are
// handed their positions the same way.
BUILTIN_ROUTINE(F_DsListInsert) {
  if (CDS_List* l = FirstList(argc, args)) l->Insert(RoundArgInline(argc, args, 1), Arg(argc, args, 2));
}
BUILTIN_ROUTINE(F_DsListReplace) {
  if (CDS_List* l = FirstList(argc, args)) l->Replace(RoundArgInline(argc, args, 1), Arg(argc, args, 2));
}
BUILTIN_ROUTINE(F_DsListDelete) {
  if (CDS_List* l = FirstList(argc, args)) l->Delete(RoundArgInline(argc, args, 1));
}
BUILTIN_ROUTINE(F_DsListFindIndex) {
  // The id goes through Real_ToInt32 here, where the other list routines round it. What comes back
  // is the position that Find returns, not the value.
  if (CDS_List* l = Find(DS_Lists(), TruncArg(argc, args, 0))) Builtin_SetReal(result, l->Find(Arg(argc, args, 1)));
}
BUILTIN_ROUTINE(F_DsListFindValue) {
  // Marks are stripped on the way out, so an element that names a nested list or map reaches the
  // script as an ordinary value. A null from Get becomes a default GameValue.
  if (CDS_List* l = FirstList(argc, args)) SetUnmarked(result, l->Get(RoundArgInline(argc, args, 1)));
}
// Flags an element already in the list as naming a nested structure. The mark is or-ed into the
// stored element's kind, so it adds to whatever flags are there and leaves the value itself
// unchanged.
void MarkElement(GameValue& result, int argc, GameValue* args, uint32_t mark) {
  CDS_List* l = First(DS_Lists(), argc, args);
  if (!l) return;
  GameValue* element = l->Get(RoundArg(argc, args, 1));
  if (element) element->kind |= mark;
  // Runs for a null element as well, which resets result. For a real element the script gets the
  // value back without the mark just set.
  SetUnmarked(result, element);
}
BUILTIN_ROUTINE(F_DsListMarkAsList) { MarkElement(result, argc, args, VALUE_DS_LIST_FLAG); }
BUILTIN_ROUTINE(F_DsListMarkAsMap) { MarkElement(result, argc, args, VALUE_DS_MAP_FLAG); }
BUILTIN_ROUTINE(F_DsListSort) {
  // The script's number becomes a flag at 0.5, with 0.5 itself counting as true: 1 gives true and
  // 0.4 gives false.
  if (CDS_List* l = First(DS_Lists(), argc, args)) l->Sort(Builtin_ArgReal(argc, args, 1) >= 0.5);
}
BUILTIN_ROUTINE(F_DsListShuffle) {
  if (CDS_List* l = First(DS_Lists(), argc, args)) l->Shuffle();
}
BUILTIN_ROUTINE(F_DsListWrite) {
  if (CDS_List* l = First(DS_Lists(), argc, args)) SetOwnedText(result, l->WriteString());
}
BUILTIN_ROUTINE(F_DsListRead) {
  CDS_List* l = First(DS_Lists(), argc, args);
  if (const char* text = Builtin_ArgText(argc, args, 1); l && text) l->ReadString(text);
}

// ---- Maps --------------------------------------------------------------------------

BUILTIN_ROUTINE(F_DsMapCreate) {
  // A map needs its bucket count when it is built, which CreateIn has no way to pass, so the steps
  // are written out here. The order is the same: take a slot, fill it, then return its index.
  int32_t id = DS_AllocMapSlot();
  // One argument sets the bucket count; with any other number of arguments the default is used.
  int32_t buckets = argc == 1 ? TruncArg(argc, args, 0) : CDS_Map::kDefaultBuckets;
  DS_Maps().slots[static_cast<size_t>(id)] = new CDS_Map(buckets);
  Builtin_SetReal(result, id);
}
BUILTIN_ROUTINE(F_DsMapDestroy) {
  int32_t id = RoundArg(argc, args, 0);
  // An id inside the table's range whose slot is empty is taken as already destroyed and ignored.
  // With count at 4 and slot 2 freed, id 2 returns here, while id 4 goes on to the report below.
  if (id >= 0 && id < DS_Maps().count && !DS_Maps().Exists(id)) return;
  if (!DS_Maps().Exists(id)) return Builtin_ReportError(kMissing);
  DS_DestroyMap(id);
}
BUILTIN_ROUTINE(F_DsMapClear) {
  if (CDS_Map* m = First(DS_Maps(), argc, args)) m->Clear();
}
BUILTIN_ROUTINE(F_DsMapCopy) {
  CDS_Map* m = First(DS_Maps(), argc, args);
  if (!m) return;
  if (CDS_Map* source = Find(DS_Maps(), RoundArg(argc, args, 1))) m->Assign(source);
}
BUILTIN_ROUTINE(F_DsMapSize) {
  if (CDS_Map* m = First(DS_Maps(), argc, args)) Builtin_SetReal(result, m->Size());
}
BUILTIN_ROUTINE(F_DsMapEmpty) {
  if (CDS_Map* m = First(DS_Maps(), argc, args)) SetBool(result, m->Empty());
}
BUILTIN_ROUTINE(F_DsMapAdd) {
  if (CDS_Map* m = First(DS_Maps(), argc, args)) SetBool(result, m->Add(Arg(argc, args, 1), Arg(argc, args, 2)));
}
BUILTIN_ROUTINE(F_DsMapReplace) {
  if (CDS_Map* m = First(DS_Maps(), argc, args))
    SetBool(result, m->Replace(Arg(argc, args, 1), Arg(argc, args, 2)));
}

// Adds or replaces a value that names a nested list or map, after checking it
// is a plain real naming an existing one.
template <typename T>
void AddNested(GameValue& result, int argc, GameValue* args, DSTable<T>& table, uint32_t mark, const char* invalid,
               bool replace) {
  CDS_Map* m = First(DS_Maps(), argc, args);
  if (!m) return;
  const GameValue* given = Arg(argc, args, 2);
  // The kind is tested before real is read, because the field means nothing for a text value. The
  // comparison takes in the whole kind word, so a real carrying any extra flag bit is refused too.
  if (given->kind != VALUE_REAL || !table.Exists(Real_ToInt32(given->real))) return Builtin_ReportError(invalid);
  // The mark goes on a local copy, so the script's own argument stays a plain real.
  GameValue marked = Value_Real(given->real);
  marked.kind = mark;
  // Both paths store the same marked value; replace just chooses the map method, and its answer
  // becomes the script's 1 or 0.
  bool done = replace ? m->Replace(Arg(argc, args, 1), &marked) : m->Add(Arg(argc, args, 1), &marked);
  SetBool(result, done);
}
BUILTIN_ROUTINE(F_DsMapAddList) {
  AddNested(result, argc, args, DS_Lists(), VALUE_DS_LIST_FLAG, "Invalid list index for value", false);
}
BUILTIN_ROUTINE(F_DsMapAddMap) {
  AddNested(result, argc, args, DS_Maps(), VALUE_DS_MAP_FLAG, "Invalid map index for value", false);
}
BUILTIN_ROUTINE(F_DsMapReplaceList) {
  AddNested(result, argc, args, DS_Lists(), VALUE_DS_LIST_FLAG, "Invalid list index for value", true);
}
BUILTIN_ROUTINE(F_DsMapReplaceMap) {
  AddNested(result, argc, args, DS_Maps(), VALUE_DS_MAP_FLAG, "Invalid map index for value", true);
}
BUILTIN_ROUTINE(F_DsMapDelete) {
  if (CDS_Map* m = First(DS_Maps(), argc, args)) m->Delete(Arg(argc, args, 1));
}
BUILTIN_ROUTINE(F_DsMapExists) {
  if (CDS_Map* m = First(DS_Maps(), argc, args)) SetBool(result, m->Exists(Arg(argc, args, 1)));
}
BUILTIN_ROUTINE(F_DsMapFindValue) {
  if (CDS_Map* m = First(DS_Maps(), argc, args)) {
    // Find returns the map's own entry, or null for an absent key. The value is copied out without
    // its nested mark, and null gives the script a default GameValue.
    MapEntry* e = m->Find(Arg(argc, args, 1));
    SetUnmarked(result, e ? &e->value : nullptr);
  }
}
// Hands a neighbouring or end entry to the script as its key, not its value; a script walking a
// map passes that key back to ds_map_find_next. A null entry becomes a default GameValue, which
// marks the end of the walk.
void SetKey(GameValue& result, MapEntry* e) { SetUnmarked(result, e ? &e->key : nullptr); }
BUILTIN_ROUTINE(F_DsMapFindPrevious) {
  if (CDS_Map* m = First(DS_Maps(), argc, args)) SetKey(result, m->FindPrevious(Arg(argc, args, 1)));
}
BUILTIN_ROUTINE(F_DsMapFindNext) {
  if (CDS_Map* m = First(DS_Maps(), argc, args)) SetKey(result, m->FindNext(Arg(argc, args, 1)));
}
BUILTIN_ROUTINE(F_DsMapFindFirst) {
  if (CDS_Map* m = First(DS_Maps(), argc, args)) SetKey(result, m->FindFirst());
}
BUILTIN_ROUTINE(F_DsMapFindLast) {
  if (CDS_Map* m = First(DS_Maps(), argc, args)) SetKey(result, m->FindLast());
}
BUILTIN_ROUTINE(F_DsMapWrite) {
  if (CDS_Map* m = First(DS_Maps(), argc, args)) SetOwnedText(result, m->WriteString());
}
BUILTIN_ROUTINE(F_DsMapRead) {
  CDS_Map* m = First(DS_Maps(), argc, args);
  // As with the other read routines, a missing map has been reported by now, and a null text
  // leaves the map's contents alone.
  if (const char* text = Builtin_ArgText(argc, args, 1); m && text) m->ReadString(text);
}

// ---- Priority queues ---------------------------------------------------------------

BUILTIN_ROUTINE(F_DsPriorityCreate) { CreateIn(DS_Priorities(), result); }
BUILTIN_ROUTINE(F_DsPriorityDestroy) { DestroyReporting(DS_Priorities(), argc, args); }
BUILTIN_ROUTINE(F_DsPriorityClear) {
  if (CDS_Priority* p = First(DS_Priorities(), argc, args)) p->Clear();
}
BUILTIN_ROUTINE(F_DsPriorityCopy) {
  CDS_Priority* p = First(DS_Priorities(), argc, args);
  if (!p) return;
  if (CDS_Priority* source = Find(DS_Priorities(), RoundArg(argc, args, 1))) p->Assign(source);
}
BUILTIN_ROUTINE(F_DsPrioritySize) {
  if (CDS_Priority* p = First(DS_Priorities(), argc, args)) Builtin_SetReal(result, p->Size());
}
BUILTIN_ROUTINE(F_DsPriorityEmpty) {
  if (CDS_Priority* p = First(DS_Priorities(), argc, args)) SetBool(result, p->Empty());
}
BUILTIN_ROUTINE(F_DsPriorityAdd) {
  if (CDS_Priority* p = First(DS_Priorities(), argc, args)) p->Add(Arg(argc, args, 1), Arg(argc, args, 2));
}
BUILTIN_ROUTINE(F_DsPriorityChangePriority) {
  // Argument 1 is the value to look for and argument 2 its priority, the same order as in
  // ds_priority_add.
  if (CDS_Priority* p = First(DS_Priorities(), argc, args)) p->ChangePriority(Arg(argc, args, 1), Arg(argc, args, 2));
}
BUILTIN_ROUTINE(F_DsPriorityFindPriority) {
  // A null from FindPriority turns into a default GameValue rather than an error.
  if (CDS_Priority* p = First(DS_Priorities(), argc, args)) SetValue(result, p->FindPriority(Arg(argc, args, 1)));
}
BUILTIN_ROUTINE(F_DsPriorityDeleteValue) {
  if (CDS_Priority* p = First(DS_Priorities(), argc, args)) p->DeleteValue(Arg(argc, args, 1));
}
// The queue writes the removed value into result itself, so SetValue is not used. FindMin leaves
// the element in the queue, which is why its pointer is copied instead. DeleteMax and FindMax
// differ in the same way.
BUILTIN_ROUTINE(F_DsPriorityDeleteMin) {
  if (CDS_Priority* p = First(DS_Priorities(), argc, args)) p->DeleteMin(&result);
}
BUILTIN_ROUTINE(F_DsPriorityFindMin) {
  if (CDS_Priority* p = First(DS_Priorities(), argc, args)) SetValue(result, p->FindMin());
}
BUILTIN_ROUTINE(F_DsPriorityDeleteMax) {
  if (CDS_Priority* p = First(DS_Priorities(), argc, args)) p->DeleteMax(&result);
}
BUILTIN_ROUTINE(F_DsPriorityFindMax) {
  if (CDS_Priority* p = First(DS_Priorities(), argc, args)) SetValue(result, p->FindMax());
}
BUILTIN_ROUTINE(F_DsPriorityWrite) {
  if (CDS_Priority* p = First(DS_Priorities(), argc, args)) SetOwnedText(result, p->WriteString());
}
BUILTIN_ROUTINE(F_DsPriorityRead) {
  CDS_Priority* p = First(DS_Priorities(), argc, args);
  if (const char* text = Builtin_ArgText(argc, args, 1); p && text) p->ReadString(text);
}

// ---- Grids -------------------------------------------------------------------------

CDS_Grid* Grid(int32_t id) { return Find(DS_Grids(), id); }

// Writes to the console and raises no script error, so the script carries on after a bad cell
// position. g supplies the size for the message and must not be null.
void OutOfBounds(const char* doing, int32_t id, int32_t x, int32_t y, const CDS_Grid* g) {
  OutputConsole().Output("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", id, doing, x, y, g->width,
                         g->height);
}

// Applies an operation to one cell for ds_grid_add and ds_grid_multiply. A plain set goes through
// F_DsGridSet instead.
void ApplyCell(int32_t id, int32_t op, int32_t x, int32_t y, const GameValue* v) {
  CDS_Grid* g = Grid(id);
  if (!g) return;
  // Has to come before Cell, which is then asked only for positions within the grid.
  if (!g->Inside(x, y)) return OutOfBounds("writing", id, x, y, g);
  DS_ApplyOp(op, g->Cell(x, y), v);
}

// Whether a grid of w x h cells (with its column table) stays within the largest
// block the memory manager hands out (its size word keeps 31 bits). A larger one
// would take the process's memory column by column before failing, so it is
// refused up front.
bool GridSizeFits(int32_t w, int32_t h) {
  using Column = decltype(CDS_Grid::columns)::value_type;
  // The bytes of one column: its cells plus its entry in the column table, worked out in 64 bits
  // because the product can pass the 32-bit range. If a GameValue took 16 bytes and a column entry
  // 8, 20000 x 10000 would need 20000 * 160008 = 3200160000 bytes, above the 2147483647 limit, and
  // be refused. A negative size counts as 0 here, so this test does not turn it away.
  const int64_t column_bytes = int64_t{std::max(h, 0)} * int64_t{sizeof(GameValue)} + int64_t{sizeof(Column)};
  return int64_t{std::max(w, 0)} * column_bytes <= int64_t{0x7FFFFFFF};
}

// Shared by create and resize, so the caller passes the script name that should open the message.
void ReportGridTooLarge(const char* builtin, int32_t w, int32_t h) {
  Builtin_ReportError(std::string(builtin) + ": a grid of " + std::to_string(w) + " x " + std::to_string(h) +
                          " cells is larger than memory can hold\n",
                      true);
}

BUILTIN_ROUTINE(F_DsGridCreateBuiltin) {
  const int32_t w = RoundArg(argc, args, 0);
  const int32_t h = RoundArg(argc, args, 1);
  if (!GridSizeFits(w, h)) {
    // Ids are slot indices starting at 0, so -1 names no grid. It is stored before the report, so
    // that result is already set when the error goes out.
    Builtin_SetReal(result, -1);
    return ReportGridTooLarge("ds_grid_create", w, h);
  }
  Builtin_SetReal(result, F_DsGridCreate(w, h));
}
BUILTIN_ROUTINE(F_DsGridDestroy) { DestroyReporting(DS_Grids(), argc, args); }
BUILTIN_ROUTINE(F_DsGridCopy) {
  CDS_Grid* g = First(DS_Grids(), argc, args);
  if (!g) return;
  if (CDS_Grid* source = Grid(RoundArg(argc, args, 1))) g->Assign(source);
}
BUILTIN_ROUTINE(F_DsGridResize) {
  CDS_Grid* g = First(DS_Grids(), argc, args);
  if (!g) return;
  // The tests look at the numbers as the script gave them, before rounding. This refusal and the
  // one for size both come before Resize, so a refused call leaves the grid with its old
  // dimensions and cells.
  if (Builtin_ArgReal(argc, args, 1) <= 0 || Builtin_ArgReal(argc, args, 2) <= 0)
    return Builtin_ReportError("Error: Can not resize a grid with a dimension of 0\n", true);
  const int32_t w = RoundArg(argc, args, 1);
  const int32_t h = RoundArg(argc, args, 2);
  if (!GridSizeFits(w, h)) return ReportGridTooLarge("ds_grid_resize", w, h);
  g->Resize(w, h);
}
BUILTIN_ROUTINE(F_DsGridWidth) {
  if (CDS_Grid* g = First(DS_Grids(), argc, args)) Builtin_SetReal(result, g->Width());
}
BUILTIN_ROUTINE(F_DsGridHeight) {
  if (CDS_Grid* g = First(DS_Grids(), argc, args)) Builtin_SetReal(result, g->Height());
}
BUILTIN_ROUTINE(F_DsGridClear) {
  if (CDS_Grid* g = First(DS_Grids(), argc, args)) g->Fill(Arg(argc, args, 1));
}
BUILTIN_ROUTINE(F_DsGridSetBuiltin) {
  F_DsGridSet(RoundArg(argc, args, 0), RoundArg(argc, args, 1), RoundArg(argc, args, 2), Arg(argc, args, 3));
}
BUILTIN_ROUTINE(F_DsGridAdd) {
  ApplyCell(RoundArg(argc, args, 0), eDSOp_Add, RoundArg(argc, args, 1), RoundArg(argc, args, 2), Arg(argc, args, 3));
}
BUILTIN_ROUTINE(F_DsGridMultiply) {
  ApplyCell(RoundArg(argc, args, 0), eDSOp_Multiply, RoundArg(argc, args, 1), RoundArg(argc, args, 2),
            Arg(argc, args, 3));
}
// Shared by the set, add and multiply region routines, which differ only in op. Arguments 1 to 4
// are the bounds, rounded to whole cells, and argument 5 is the value. The bounds are passed on in
// the order given, so putting them in order or cutting them to the grid is left to ApplyRegion.
void Region(int32_t op, int argc, GameValue* args) {
  if (CDS_Grid* g = First(DS_Grids(), argc, args))
    g->ApplyRegion(op, RoundArg(argc, args, 1), RoundArg(argc, args, 2), RoundArg(argc, args, 3),
                   RoundArg(argc, args, 4), Arg(argc, args, 5));
}
BUILTIN_ROUTINE(F_DsGridSetRegion) { Region(eDSOp_Set, argc, args); }
BUILTIN_ROUTINE(F_DsGridAddRegion) { Region(eDSOp_Add, argc, args); }
BUILTIN_ROUTINE(F_DsGridMultiplyRegion) { Region(eDSOp_Multiply, argc, args); }
// The counterpart of Region for disks. The three numbers that describe the disk stay real, so its
// centre may lie between cells and its radius may be fractional.
void Disk(int32_t op, int argc, GameValue* args) {
  if (CDS_Grid* g = First(DS_Grids(), argc, args))
    g->ApplyDisk(op, Builtin_ArgReal(argc, args, 1), Builtin_ArgReal(argc, args, 2), Builtin_ArgReal(argc, args, 3),
                 Arg(argc, args, 4));
}
BUILTIN_ROUTINE(F_DsGridSetDisk) { Disk(eDSOp_Set, argc, args); }
BUILTIN_ROUTINE(F_DsGridAddDisk) { Disk(eDSOp_Add, argc, args); }
BUILTIN_ROUTINE(F_DsGridMultiplyDisk) { Disk(eDSOp_Multiply, argc, args); }
// Combines part of a source grid into a destination grid. Argument 0 is the destination and 1 the
// source, and six whole numbers follow, which makes the eight arguments in the table. Both grids
// must exist; the source is not looked up once the destination has failed.
void GridRegion(int32_t op, int argc, GameValue* args) {
  CDS_Grid* g = First(DS_Grids(), argc, args);
  if (!g) return;
  CDS_Grid* source = Grid(RoundArg(argc, args, 1));
  if (!source) return;
  g->ApplyGridRegion(op, source, RoundArg(argc, args, 2), RoundArg(argc, args, 3), RoundArg(argc, args, 4),
                     RoundArg(argc, args, 5), RoundArg(argc, args, 6), RoundArg(argc, args, 7));
}
BUILTIN_ROUTINE(F_DsGridSetGridRegion) { GridRegion(eDSOp_Set, argc, args); }
BUILTIN_ROUTINE(F_DsGridAddGridRegion) { GridRegion(eDSOp_Add, argc, args); }
BUILTIN_ROUTINE(F_DsGridMultiplyGridRegion) { GridRegion(eDSOp_Multiply, argc, args); }
BUILTIN_ROUTINE(F_DsGridGetBuiltin) {
  // F_DsGridGet returns the cell itself or null after reporting, and SetValue copies it at once.
  // For a missing grid or a position outside it, result is therefore reset to a default GameValue.
  SetValue(result, F_DsGridGet(RoundArg(argc, args, 0), RoundArg(argc, args, 1), RoundArg(argc, args, 2)));
}

using RegionStat = double (CDS_Grid::*)(int32_t, int32_t, int32_t, int32_t) const;
using DiskStat = double (CDS_Grid::*)(double, double, double) const;
// Reads the arguments once for four statistics; the pointer to member picks which method runs. The
// methods passed in must be const and take four whole-number bounds, as RegionStat demands.
void RegionStatistic(GameValue& result, int argc, GameValue* args, RegionStat stat) {
  if (CDS_Grid* g = First(DS_Grids(), argc, args))
    Builtin_SetReal(result, (g->*stat)(RoundArg(argc, args, 1), RoundArg(argc, args, 2), RoundArg(argc, args, 3),
                                       RoundArg(argc, args, 4)));
}
// Same scheme as RegionStatistic, with three real arguments for the disk.
void DiskStatistic(GameValue& result, int argc, GameValue* args, DiskStat stat) {
  if (CDS_Grid* g = First(DS_Grids(), argc, args))
    Builtin_SetReal(result, (g->*stat)(Builtin_ArgReal(argc, args, 1), Builtin_ArgReal(argc, args, 2),
                                       Builtin_ArgReal(argc, args, 3)));
}
BUILTIN_ROUTINE(F_DsGridGetSum) { RegionStatistic(result, argc, args, &CDS_Grid::RegionSum); }
BUILTIN_ROUTINE(F_DsGridGetMax) { RegionStatistic(result, argc, args, &CDS_Grid::RegionMax); }
BUILTIN_ROUTINE(F_DsGridGetMin) { RegionStatistic(result, argc, args, &CDS_Grid::RegionMin); }
BUILTIN_ROUTINE(F_DsGridGetMean) { RegionStatistic(result, argc, args, &CDS_Grid::RegionMean); }
BUILTIN_ROUTINE(F_DsGridGetDiskSum) { DiskStatistic(result, argc, args, &CDS_Grid::DiskSum); }
BUILTIN_ROUTINE(F_DsGridGetDiskMax) { DiskStatistic(result, argc, args, &CDS_Grid::DiskMax); }
BUILTIN_ROUTINE(F_DsGridGetDiskMin) { DiskStatistic(result, argc, args, &CDS_Grid::DiskMin); }
BUILTIN_ROUTINE(F_DsGridGetDiskMean) { DiskStatistic(result, argc, args, &CDS_Grid::DiskMean); }

// which: 0 found, 1 column, 2 row.
void RegionSearch(GameValue& result, int argc, GameValue* args, int which) {
  CDS_Grid* g = First(DS_Grids(), argc, args);
  if (!g) return;
  // Start values for a search that finds nothing. If RegionFind then leaves them alone, the x and
  // y routines answer 0, the same as for a match in column or row 0, so a script has to ask
  // ds_grid_value_exists to tell the two apart.
  int32_t x = 0, y = 0;
  bool found = g->RegionFind(RoundArg(argc, args, 1), RoundArg(argc, args, 2), RoundArg(argc, args, 3),
                             RoundArg(argc, args, 4), Arg(argc, args, 5), &x, &y);
  // For a match at column 3, row 5, the three routines answer 1, 3 and 5. Each is a separate call
  // that runs the search again, so a change to the grid in between can make the answers disagree.
  Builtin_SetReal(result, which == 0 ? (found ? 1 : 0) : (which == 1 ? x : y));
}
// The disk form of RegionSearch, with the same codes for which and the same zeros when nothing is
// found.
void DiskSearch(GameValue& result, int argc, GameValue* args, int which) {
  CDS_Grid* g = First(DS_Grids(), argc, args);
  if (!g) return;
  int32_t x = 0, y = 0;
  bool found = g->DiskFind(Builtin_ArgReal(argc, args, 1), Builtin_ArgReal(argc, args, 2),
                           Builtin_ArgReal(argc, args, 3), Arg(argc, args, 4), &x, &y);
  Builtin_SetReal(result, which == 0 ? (found ? 1 : 0) : (which == 1 ? x : y));
}
BUILTIN_ROUTINE(F_DsGridValueExists) { RegionSearch(result, argc, args, 0); }
BUILTIN_ROUTINE(F_DsGridValueX) { RegionSearch(result, argc, args, 1); }
BUILTIN_ROUTINE(F_DsGridValueY) { RegionSearch(result, argc, args, 2); }
BUILTIN_ROUTINE(F_DsGridValueDiskExists) { DiskSearch(result, argc, args, 0); }
BUILTIN_ROUTINE(F_DsGridValueDiskX) { DiskSearch(result, argc, args, 1); }
BUILTIN_ROUTINE(F_DsGridValueDiskY) { DiskSearch(result, argc, args, 2); }
BUILTIN_ROUTINE(F_DsGridShuffle) {
  if (CDS_Grid* g = First(DS_Grids(), argc, args)) g->Shuffle();
}
BUILTIN_ROUTINE(F_DsGridWrite) {
  if (CDS_Grid* g = First(DS_Grids(), argc, args)) SetOwnedText(result, g->WriteString());
}
BUILTIN_ROUTINE(F_DsGridRead) {
  CDS_Grid* g = First(DS_Grids(), argc, args);
  if (const char* text = Builtin_ArgText(argc, args, 1); g && text) g->ReadString(text);
}
BUILTIN_ROUTINE(F_DsGridSort) {
  // Stricter than the other routines: it reads args directly instead of through the Builtin_Arg
  // helpers, so the count and the pointer must be checked first. Wrong arguments make it return
  // with no report.
  if (argc != 3 || !args) return;
  // Each argument must be a plain real, because the real field is read below without conversion.
  for (int i = 0; i < 3; ++i)
    if (args[i].kind != VALUE_REAL) return;
  CDS_Grid* g = Find(DS_Grids(), Real_ToInt32(args[0].real));
  // Exactly 0.5 counts as false here, while ds_list_sort takes it as true.
  if (g) g->Sort(Real_ToInt32(args[1].real), args[2].real > 0.5);
}

// One line of the registration table.
struct BuiltinRow {
  const char* name;
  BuiltinRoutine routine;
  // Passed to Function_Register, and should agree with the arguments the routine reads:
  // ds_grid_set_region reads 0 to 5, so its row says 6.
  int32_t argument_count;
};

// The order fixes every built-in's id.
const BuiltinRow kDSBuiltins[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
    {"ds_stack_create", F_DsStackCreate, 0},
    {"ds_stack_destroy", F_DsStackDestroy, 1},
    {"ds_stack_clear", F_DsStackClear, 1},
    {"ds_stack_copy", F_DsStackCopy, 2},
    {"ds_stack_size", F_DsStackSize, 1},
    {"ds_stack_empty", F_DsStackEmpty, 1},
    {"ds_stack_push", F_DsStackPush, 2},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", F_DsStackWrite, 1},
    {"ds_stack_read", F_DsStackRead, 2},
    {"ds_queue_create", F_DsQueueCreate, 0},
    {"ds_queue_destroy", F_DsQueueDestroy, 1},
    {"ds_queue_clear", F_DsQueueClear, 1},
    {"ds_queue_copy", F_DsQueueCopy, 2},
    {"ds_queue_size", F_DsQueueSize, 1},
    {"ds_queue_empty", F_DsQueueEmpty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, 2},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsQueueWrite, 1},
    {"ds_queue_read", F_DsQueueRead, 2},
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, 2},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_priority_create", F_DsPriorityCreate, 0},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2},
    {"ds_priority_size", F_DsPrioritySize, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},
    {"ds_grid_create", F_DsGridCreateBuiltin, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", F_DsGridCopy, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_DsGridSetBuiltin, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get", F_DsGridGetBuiltin, 3},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2},
    {"ds_grid_sort", F_DsGridSort, 3},
};
// Stops the build when a row is added or lost, since that would shift the ids of the rows after
// it. Two rows that change places are not caught.
static_assert(sizeof(kDSBuiltins) / sizeof(kDSBuiltins[0]) == 118);

}  // namespace

// Registers the table from top to bottom, which is what turns row order into ids. A new routine
// that runs script code or touches variables or instances must not be registered with kOwnData.
void InitDSFunctions() {
  // None runs code or reaches a variable or an instance: each works on its own
  // structures alone.
  for (const BuiltinRow& row : kDSBuiltins)
    Function_Register(row.name, row.routine, row.argument_count, BuiltinReach::kOwnData);
}

// Makes a grid for native callers and for ds_grid_create. The size limit is checked by the script
// routine, not here, so a native caller has to pass dimensions that fit.
int32_t F_DsGridCreate(int32_t width, int32_t height) {
  int32_t id = DS_Grids().Alloc();
  DS_Grids().slots[static_cast<size_t>(id)] = new CDS_Grid(width, height);
  return id;
}

// Copies value into the cell, so the caller keeps its own. A missing grid or an outside position
// is reported and nothing is written.
void F_DsGridSet(int32_t id, int32_t x, int32_t y, const GameValue* value) {
  CDS_Grid* g = Grid(id);
  if (!g) return;
  if (!g->Inside(x, y)) return OutOfBounds("writing", id, x, y, g);
  DS_CopyValue(g->Cell(x, y), value);
}

// Returns the grid's own cell, not a copy: writing through it changes the grid, and the caller
// must not free it. The pointer must not be kept once the grid may be resized or destroyed. Null
// means that the grid was missing or the position outside it, and the report has already been
// made.
GameValue* F_DsGridGet(int32_t id, int32_t x, int32_t y) {
  CDS_Grid* g = Grid(id);
  if (!g) return nullptr;
  if (!g->Inside(x, y)) {
    OutOfBounds("reading", id, x, y, g);
    return nullptr;
  }
  return g->Cell(x, y);
}

// Takes the front element of a queue for native callers. A negative id stands for no queue and
// returns quietly with out untouched; any other bad id is reported as it would be for a script.
// out must already be a valid GameValue, because SetValue releases its old contents before
// writing.
void DS_QueueDequeueInto(int32_t id, GameValue* out) {
  if (id < 0) return;
  GameValue arg = Value_Real(id);
  F_DsQueueDequeue(*out, nullptr, nullptr, 1, &arg);
}

// Gives 0 for a negative id without a report. Otherwise the script routine stores the size as a
// real, which is rounded back to a whole number here.
int32_t DS_QueueSize(int32_t id) {
  if (id < 0) return 0;
  GameValue arg = Value_Real(id), result{};
  F_DsQueueSize(result, nullptr, nullptr, 1, &arg);
  // Read before Value_Free, since result must not be used after its contents are released.
  int32_t size = Builtin_RoundToInt32(result.Real());
  Value_Free(&result);
  return size;
}

// Ignores a negative id, like the two functions above. F_DsQueueClear needs a result to be called
// but writes nothing to it, so there is nothing to release afterwards.
void DS_QueueClear(int32_t id) {
  if (id < 0) return;
  GameValue arg = Value_Real(id), result{};
  F_DsQueueClear(result, nullptr, nullptr, 1, &arg);
}
