// The data structures scripts hold by number: stacks, queues, lists, maps,
// priority queues and grids, each kind in its own table of slots, and the
// value rules they share (the compare under the data-structure precision, the
// marks by which a list or map owns nested lists and maps).
//
// Every element, key, priority and cell is a GameValue held by value and copied
// in with Value_Copy. Storage grows and never shrinks: elements beyond a
// structure's count stay in storage unseen (a grid made smaller shows its old
// cells again when made larger). Lists are the exception: their slots past the
// count hold nothing to release (plain reals at most), so that emptying a list
// looks at its elements only.
//
// Map keys are found by the CRC-32 of their bytes in a chained hash, and the
// entries are walked bucket by bucket in insertion order within a bucket; keys
// are then told apart by their full value, so two different keys whose hashes
// collide stay two keys.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Value.h"

// ---- Shared rules ----------------------------------------------------------------

enum DSKind : int32_t {
  eDS_Map = 1,
  eDS_List = 2,
  eDS_Stack = 3,
  eDS_Queue = 4,
  eDS_Grid = 5,
  eDS_Priority = 6,
};

constexpr double kDSStartPrecision = 1e-08;
double DS_GetPrecision();
// The precision becomes |x|.
void DS_SetPrecision(double x);
// -1, 0 or 1: two plain reals compare as single-precision floats within the
// precision; two strings byte by byte; otherwise a plain real is the smaller.
int32_t DS_CompareValues(const GameValue* a, const GameValue* b);
// Destroys the list or map a marked value owns (a missing id is skipped).
void DS_DestroyNested(const GameValue* v);

// Copies src over dst; an array dst held is released first. (Inline: every
// element that enters or leaves a structure goes through it.)
inline void DS_CopyValue(GameValue* dst, const GameValue* src) {
  if (dst == src) return;
  if (dst->IsArray()) Value_Free(dst);
  Value_Copy(dst, src);
}
// A copy with the whole top byte of the kind word cleared: what scripts see.
void DS_CopyUnmarked(GameValue* dst, const GameValue* src);

// ---- Stacks and queues -----------------------------------------------------------

class CDS_Stack {
 public:
  virtual ~CDS_Stack();
  void Push(const GameValue* v);
  GameValue* Pop();  // null when empty; the value stays in its slot
  GameValue* Top();
  int32_t Size() const { return count; }
  bool Empty() const { return count == 0; }
  void Clear();
  void Assign(const CDS_Stack* source);
  char* WriteString() const;
  bool ReadString(const char* text);

  int32_t count = 0;
  int32_t capacity = 0;
  std::vector<GameValue> items;  // storage; at least capacity slots
};

class CDS_Queue {
 public:
  virtual ~CDS_Queue();
  void Enqueue(const GameValue* v);
  GameValue* Dequeue();  // null when empty
  GameValue* Head();
  GameValue* Tail();
  int32_t Size() const { return tail - head; }
  bool Empty() const { return tail == head; }
  void Clear();
  void Assign(const CDS_Queue* source);
  char* WriteString() const;
  bool ReadString(const char* text);

  int32_t tail = 0;
  int32_t head = 0;
  int32_t capacity = 0;
  std::vector<GameValue> items;
};

// ---- Lists -------------------------------------------------------------------------

class CDS_List {
 public:
  virtual ~CDS_List();
  void Add(const GameValue* v) {
    // A plain real into a slot the storage already has (most adds): in place.
    if (static_cast<size_t>(count) < items.size()) {
      GameValue& slot = items[static_cast<size_t>(count)];
      if (v->IsReal() && slot.IsReal()) {
        GrowForAdd();
        slot.kind = v->kind;
        slot.real = v->real;
        ++count;
        return;
      }
    }
    AddAny(v);
  }
  void Insert(int32_t position, const GameValue* v);
  void Replace(int32_t position, const GameValue* v);
  void Delete(int32_t position);
  int32_t Find(const GameValue* v) const;
  GameValue* Get(int32_t position) {
    return position >= 0 && position < count ? &items[static_cast<size_t>(position)] : nullptr;
  }
  void Sort(bool ascending);
  void Shuffle();
  void Clear();
  void Assign(const CDS_List* source);
  int32_t Size() const { return count; }
  bool Empty() const { return count == 0; }
  char* WriteString() const;
  bool ReadString(const char* text);
  // Empties the list as destroying it would (nested structures of marked
  // values go) and leaves it as a new one, its storage kept when small.
  void Renew();

  int32_t count = 0;
  int32_t capacity = 0;
  // Storage: at least count slots, grown toward capacity as elements come in;
  // the slots past count hold plain reals only.
  std::vector<GameValue> items;

 private:
  void AddAny(const GameValue* v);
  // Clear of a list whose elements hold something to release or destroy.
  void ClearHeld();
  // Empties the slots from count up to old_count, which a list that shrank
  // without deleting its elements (a copy, a read) left behind.
  void EmptyPast(int32_t old_count);
  // The capacity an add reaches (what scripts see of a list's growth).
  void GrowForAdd() {
    if (count >= capacity) capacity += capacity < 128 ? 16 : capacity / 8;
  }
};

// ---- Maps ----------------------------------------------------------------------------

struct MapEntry {
  GameValue key{};
  GameValue value{};
};

// One entry. Nodes come from their map's own blocks, handed out in order and
// reused through a free list, and a short string key keeps its text inside the
// node: an entry costs no allocation of its own, a lookup's key compare reads
// the node it already has in hand, and emptying a map walks its blocks in
// memory order.
struct MapNode {
  static constexpr size_t kInlineText = 24;
  MapNode* prev = nullptr;
  MapNode* next = nullptr;  // also the free list's link
  // The other nodes of the same key hash, in insertion order: a lookup goes
  // straight to them instead of walking its bucket.
  MapNode* same_prev = nullptr;
  MapNode* same_next = nullptr;
  uint32_t hash = 0;
  bool live = false;
  MapEntry held;
  char text[kInlineText];  // a short string key's text
};

class CDS_Map {
 public:
  CDS_Map() : CDS_Map(kDefaultBuckets) {}
  explicit CDS_Map(int32_t bucket_count);
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  static constexpr int32_t kDefaultBuckets = 4096;
  // Blocks hold at most this many nodes.
  static constexpr size_t kMostBlockNodes = 1024;
  static uint32_t KeyHash(const GameValue* key);

  // Values enter only through Add, Replace and Append (which note a value
  // naming a nested structure); a caller reads what Find gives.
  MapEntry* Find(const GameValue* key) const;
  bool Add(const GameValue* key, const GameValue* value);
  bool Replace(const GameValue* key, const GameValue* value);
  void Delete(const GameValue* key);
  bool Exists(const GameValue* key) const { return Find(key) != nullptr; }
  int32_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }
  // Destroys the nested structures of marked values, then every entry.
  void Clear();
  // Every entry goes, nothing nested is destroyed.
  void RemoveAll();
  void Assign(const CDS_Map* source);
  MapEntry* FindFirst() const;
  MapEntry* FindLast() const;
  MapEntry* FindNext(const GameValue* key) const;
  MapEntry* FindPrevious(const GameValue* key) const;
  // Appends an entry without looking for the key (the text reader).
  void Append(const GameValue* key, const GameValue* value);
  char* WriteString() const;
  bool ReadString(const char* text);

  // Every entry in iteration order: buckets ascending, each in insertion order.
  template <typename F>
  void ForEach(F f) const {
    for (const Bucket& b : buckets_)
      for (MapNode* n = b.first; n; n = n->next) f(&n->held);
  }
  int32_t BucketCount() const { return static_cast<int32_t>(bucket_count_); }

 private:
  struct Bucket {
    MapNode* first = nullptr;
    MapNode* last = nullptr;
  };
  struct IndexSlot {
    uint32_t hash;
    MapNode* node;  // null: the slot is empty
  };
  struct Block {
    MapNode* nodes;
    size_t count;
    size_t used;  // nodes handed out from it
  };
  MapNode* FindNode(const GameValue* key, uint32_t hash) const;
  // FindNode of the key under its hash (given back), through the memo.
  MapNode* Lookup(const GameValue* key, uint32_t* hash) const;
  [[gnu::noinline]] MapNode* LookupAfresh(const GameValue* key, uint32_t* hash) const;
  void Remember(const GameValue* key, uint32_t hash, MapNode* node) const;
  MapEntry* FindByValue(const GameValue* key, int step) const;
  const MapNode* EarlierInWalk(const MapNode* a, const MapNode* b) const;
  MapEntry* WalkNeighbour(const MapNode* node, int step) const;
  MapNode* NewNode(const GameValue* key, const GameValue* value);
  void ReleaseNode(MapNode* node);
  void AppendHashed(const GameValue* key, const GameValue* value, uint32_t hash);
  void Link(uint32_t hash, MapNode* node);
  // Leaves the map empty and hands back the blocks that held its nodes.
  std::vector<Block> TakeBlocks();
  static void FreeBlocks(std::vector<Block>* blocks);

  // The first node of each key hash, in an open-addressed table (linear
  // probing, at most half full): the hash beside the node, so a probe past
  // another hash reads no node, and a hit reaches its node in one load.
  size_t FindSlot(uint32_t hash) const;
  MapNode* IndexFind(uint32_t hash) const;
  void IndexAdd(MapNode* node);
  void IndexErase(size_t slot);
  void Unindex(MapNode* node);

  std::vector<Bucket> buckets_;  // bucket_count_ of them once an entry has come in
  size_t bucket_count_ = 0;
  uint32_t mask_ = 0;
  int32_t count_ = 0;
  std::vector<IndexSlot> index_;
  size_t index_used_ = 0;
  std::vector<Block> blocks_;
  MapNode* free_ = nullptr;
  // Set once a value marked as naming a nested list or map enters: only then
  // does emptying the map look for nested structures to destroy.
  bool may_own_ = false;
  // The last plain real or short string key looked up, with its hash and its
  // node (null: absent): scripts ask of one key in turn whether it exists, its
  // value and its replacement, and each asks without a hash or a probe. Any
  // entry made or removed forgets it.
  struct KeyMemo {
    uint32_t kind = ~0u;  // none remembered
    uint32_t hash = 0;
    MapNode* node = nullptr;
    double real = 0;
    char text[MapNode::kInlineText] = {};
  };
  mutable KeyMemo memo_;
};

// One key of an asynchronous result: a string value when text is not null,
// else the real.
struct DSMapPair {
  const char* key;
  double real;
  const char* text;
};
// Makes a 4096-bucket map holding the pairs in order (a key repeated later is
// ignored), stores it in the first free map slot and returns its id. The
// asynchronous producers (HTTP, image loads, dialogs, cloud and Steam results)
// build their result maps with it.
int32_t DS_CreateMapFromPairs(int32_t n, const DSMapPair* pairs);
int32_t DS_CreateMapFromPairs(const std::vector<DSMapPair>& pairs);
// Adds a string key with a real or text value to map id; a missing id does nothing.
void DS_MapAddReal(int32_t id, const char* key, double real);
void DS_MapAddString(int32_t id, const char* key, const char* text);

// ---- Priority queues -------------------------------------------------------------------

class CDS_Priority {
 public:
  virtual ~CDS_Priority();
  void Add(const GameValue* v, const GameValue* priority);
  void ChangePriority(const GameValue* v, const GameValue* priority);
  GameValue* FindPriority(const GameValue* v);
  void DeleteValue(const GameValue* v);
  GameValue* FindMin();
  GameValue* FindMax();
  void DeleteMin(GameValue* out);
  void DeleteMax(GameValue* out);
  int32_t Size() const { return count; }
  bool Empty() const { return count == 0; }
  void Clear();
  void Assign(const CDS_Priority* source);
  char* WriteString() const;
  bool ReadString(const char* text);

  int32_t count = 0;
  int32_t value_capacity = 0;
  std::vector<GameValue> values;
  int32_t priority_capacity = 0;
  std::vector<GameValue> priorities;

 private:
  int32_t Best(int32_t want) const;
  void DeleteBest(int32_t want, GameValue* out);
};

// ---- Grids --------------------------------------------------------------------------------

enum DSGridOp : int32_t { eDSOp_Set = 1, eDSOp_Add = 2, eDSOp_Multiply = 3 };
void DS_ApplyOp(int32_t op, GameValue* cell, const GameValue* value);

class CDS_Grid {
 public:
  CDS_Grid(int32_t width, int32_t height);
  virtual ~CDS_Grid();
  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  GameValue* Cell(int32_t x, int32_t y) { return &columns[static_cast<size_t>(x)][static_cast<size_t>(y)]; }
  const GameValue* Cell(int32_t x, int32_t y) const {
    return &columns[static_cast<size_t>(x)][static_cast<size_t>(y)];
  }
  void Fill(const GameValue* v);
  void ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const GameValue* v);
  void ApplyDisk(int32_t op, double xm, double ym, double r, const GameValue* v);
  void ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t xpos, int32_t ypos);
  double RegionSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double RegionMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double RegionMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double RegionMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double DiskSum(double xm, double ym, double r) const;
  double DiskMax(double xm, double ym, double r) const;
  double DiskMin(double xm, double ym, double r) const;
  double DiskMean(double xm, double ym, double r) const;
  // Search: whether found, and the column and row of the first match (0, 0 when none).
  bool RegionFind(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const GameValue* v, int32_t* fx,
                  int32_t* fy) const;
  bool DiskFind(double xm, double ym, double r, const GameValue* v, int32_t* fx, int32_t* fy) const;
  void Resize(int32_t w, int32_t h);
  void Assign(const CDS_Grid* source);
  void Shuffle();
  void Sort(int32_t column, bool ascending);
  char* WriteString() const;
  bool ReadString(const char* text);

  int32_t width = 0;
  int32_t height = 0;
  // Column by column; a column's storage may hold more cells than the height.
  std::vector<std::vector<GameValue>> columns;

 private:
  void ReleaseColumn(size_t x);
  void Reshape(int32_t w, int32_t h);
};

// ---- Tables ------------------------------------------------------------------------------

// A set of freed ids that hands out its lowest: one bit per id, and above it
// levels of summary bits (one per non-empty word below), so that taking the
// lowest or adding one costs a step per level however many ids are free.
class DSFreeIds {
 public:
  bool Empty() const { return lowest_word_ == kNone; }
  void Add(int32_t id) {
    // A word that holds free ids already has its summary bits, and the lowest
    // word is at or below it: the id's bit is all (inline: most adds).
    const auto at = static_cast<size_t>(id) / 64;
    if (id >= 0 && at < start_[1] && words_[at] != 0) {
      words_[at] |= uint64_t{1} << (id % 64);
      return;
    }
    AddToEmptyWord(id);
  }
  // The lowest id in the set, taken out of it; -1 when the set is empty.
  int32_t TakeLowest() {
    if (Empty()) return -1;
    uint64_t& lowest = words_[lowest_word_];
    const auto id = static_cast<int32_t>(lowest_word_ * 64 + static_cast<uint32_t>(std::countr_zero(lowest)));
    lowest &= lowest - 1;
    if (lowest == 0) LowestWordEmptied();
    return id;
  }

 private:
  // Add of an id whose word is empty or not made yet: the summaries above
  // gain its word's bit, and the lowest word may move down to it.
  void AddToEmptyWord(int32_t id);
  // The summaries lose the emptied lowest word's bit, and the next lowest
  // word is found from the top.
  void LowestWordEmptied();

  static constexpr int32_t kMostLevels = 6;  // 64^6 bits cover every id
  // Every level in one array, level 0 (a bit per id) first, each above a bit
  // per word below; level l's words start at start_[l]; the last is one word.
  std::vector<uint64_t> words_;
  uint32_t start_[kMostLevels + 1] = {};
  int32_t levels_ = 0;
  // The lowest non-empty word of level 0: ids taken one after another from
  // it need no walk down the levels.
  static constexpr uint32_t kNone = ~0u;
  uint32_t lowest_word_ = kNone;
  void Widen(size_t words);
};

// Slots of one kind: an id is a slot index; a null slot is free. Capacity grows
// by 16 slots; count is the high-water mark.
template <typename T>
struct DSTable {
  std::vector<T*> slots;
  int32_t count = 0;
  int32_t capacity = 0;
  // Freed ids: taking the lowest never scans the table.
  DSFreeIds free_ids;

  bool Exists(int32_t id) const { return id >= 0 && id < count && slots[static_cast<size_t>(id)]; }
  T* Get(int32_t id) const { return Exists(id) ? slots[static_cast<size_t>(id)] : nullptr; }
  // The lowest free slot below count, else a new one at count.
  int32_t Alloc() {
    for (int32_t id; (id = free_ids.TakeLowest()) >= 0;)
      if (id < count && !slots[static_cast<size_t>(id)]) return id;
    if (count >= capacity) {
      capacity = count + 16;
      slots.resize(static_cast<size_t>(capacity), nullptr);
    }
    return count++;
  }
  // Empties the slot and hands back what it held (the caller destroys it).
  T* Take(int32_t id) {
    T* held = Get(id);
    if (!held) return nullptr;
    slots[static_cast<size_t>(id)] = nullptr;
    free_ids.Add(id);
    return held;
  }
};

DSTable<CDS_Stack>& DS_Stacks();
DSTable<CDS_Queue>& DS_Queues();
// The list and map tables (members of the module's state): lists and maps are
// what scripts make and walk most, so their built-ins reach them without a call.
extern DSTable<CDS_List>& g_dsListTable;
extern DSTable<CDS_Map>& g_dsMapTable;
inline DSTable<CDS_List>& DS_Lists() { return g_dsListTable; }
inline DSTable<CDS_Map>& DS_Maps() { return g_dsMapTable; }
DSTable<CDS_Priority>& DS_Priorities();
DSTable<CDS_Grid>& DS_Grids();

// Take a slot without filling it (the JSON reader and the map maker fill it).
int32_t DS_AllocListSlot();
// A new empty list in the lowest free slot: its id. Lists destroyed before
// are made new again for it, so that scripts that make and drop small lists
// all the time do not go to the heap for each.
int32_t DS_CreateList();
int32_t DS_AllocMapSlot();
// Empties a slot, destroying what it held (nested structures of a list or map too).
void DS_DestroyList(int32_t id);
void DS_DestroyMap(int32_t id);

// For the debugger's snapshot: the slot arrays and their counts.
CDS_Stack** DS_GetStacks(int32_t* count);
CDS_Queue** DS_GetQueues(int32_t* count);
CDS_Priority** DS_GetPriorities(int32_t* count);
CDS_Grid** DS_GetGrids(int32_t* count);

// Every table emptied and freed, the precision back to its start value.
void DS_ResetAll();
// Frees the node blocks that emptied maps left for reuse.
void DS_MapFreeSpareBlocks();
