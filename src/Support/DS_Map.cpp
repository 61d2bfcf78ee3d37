// Maps: entries chained in hash buckets, walked in bucket order.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "Support/DataStructures.h"
#include "Support/SupportState.h"

namespace {

// The equality of the walk built-ins: the entry key's kind against the
// argument's whole kind word, then exact reals or equal texts.
bool EqualByValue(const GameValue* entry_key, const GameValue* key) {
  if (entry_key->Kind() != key->kind) return false;
  if (key->kind == VALUE_REAL) return entry_key->real == key->real;
  return std::strcmp(entry_key->Text(), key->Text()) == 0;
}

// Whether text reads as `shorter`, whose end lies within a node's inline text:
// byte by byte, as the keys scripts look up again are mostly a few bytes long.
bool SameAsShortText(const char* shorter, const char* text) {
  for (size_t i = 0; i < MapNode::kInlineText; ++i) {
    if (shorter[i] != text[i]) return false;
    if (shorter[i] == '\0') return true;
  }
  return false;
}

// A node's key is the key when their kinds agree and so do their bytes: the
// string's text, or the real's bit pattern (0 and -0 differ). A short key's text
// lies in its node, which bounds the compare.
bool SameKey(const MapNode* n, const GameValue* key) {
  const GameValue* held = &n->held.key;
  if (held->Kind() != key->Kind()) return false;
  if (key->Kind() == VALUE_STRING) {
    if (held->str == n->text) return SameAsShortText(n->text, key->Text());
    return std::strcmp(held->Text(), key->Text()) == 0;
  }
  double x = held->Real(), y = key->Real();
  return std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace

CDS_Map::CDS_Map(int32_t bucket_count) {
  // A count below 1 has no meaning; such a map gets the usual 4096 buckets.
  if (bucket_count < 1) bucket_count = kDefaultBuckets;
  // The buckets are made with the first entry: a map that stays empty costs none.
  bucket_count_ = static_cast<size_t>(bucket_count);
  mask_ = static_cast<uint32_t>(bucket_count - 1);
}

CDS_Map::~CDS_Map() { Clear(); }

uint32_t CDS_Map::KeyHash(const GameValue* key) {
  if (key->kind == VALUE_STRING) return CRC32_String(key->Text());
  double d = key->Real();
  return CRC32_Bytes(&d, sizeof d);
}

// mask_ + 1 need not be a power of two (a caller may ask for any count): the
// bucket index is hash & mask as always, kept inside the array.
static size_t BucketIndex(uint32_t hash, uint32_t mask, size_t size) {
  size_t b = hash & mask;
  return b < size ? b : b % size;
}

// The nodes of one hash share a bucket and keep their insertion order, so the
// first match among them is the first in the bucket's chain.
MapNode* CDS_Map::FindNode(const GameValue* key, uint32_t hash) const {
  for (MapNode* n = IndexFind(hash); n; n = n->same_next)
    if (SameKey(n, key)) return n;
  return nullptr;
}

// Only a key whose kind word is a plain real or a plain string with a short
// text is remembered: the key's bytes and kind decide both its hash and which
// node matches it.
MapNode* CDS_Map::Lookup(const GameValue* key, uint32_t* hash) const {
  if (key->kind == memo_.kind) {
    bool same = key->kind == VALUE_STRING ? SameAsShortText(memo_.text, key->Text())
                                          : std::memcmp(&memo_.real, &key->real, sizeof key->real) == 0;
    if (same) {
      *hash = memo_.hash;
      return memo_.node;
    }
  }
  return LookupAfresh(key, hash);
}

// Out of line, so that a key the memo holds costs no registers saved.
MapNode* CDS_Map::LookupAfresh(const GameValue* key, uint32_t* hash) const {
  *hash = KeyHash(key);
  MapNode* node = FindNode(key, *hash);
  Remember(key, *hash, node);
  return node;
}

void CDS_Map::Remember(const GameValue* key, uint32_t hash, MapNode* node) const {
  if (key->kind == VALUE_STRING) {
    // Byte by byte, as the keys looked up again are mostly a few bytes long.
    const char* text = key->Text();
    size_t n = 0;
    while (n < MapNode::kInlineText && (memo_.text[n] = text[n]) != '\0') ++n;
    if (n == MapNode::kInlineText) {
      memo_.kind = ~0u;
      return;
    }
  } else if (key->kind == VALUE_REAL) {
    memo_.real = key->real;
  } else {
    memo_.kind = ~0u;
    return;
  }
  memo_.kind = key->kind;
  memo_.hash = hash;
  memo_.node = node;
}

namespace {
size_t Home(uint32_t hash, size_t mask) { return ((hash ^ (hash >> 16)) * 0x45D9F3Bu) & mask; }

}  // namespace

// The slot that holds the hash, or the empty slot where it would go.
size_t CDS_Map::FindSlot(uint32_t hash) const {
  size_t mask = index_.size() - 1;
  size_t i = Home(hash, mask);
  while (index_[i].node && index_[i].hash != hash) i = (i + 1) & mask;
  return i;
}

MapNode* CDS_Map::IndexFind(uint32_t hash) const {
  return index_.empty() ? nullptr : index_[FindSlot(hash)].node;
}

void CDS_Map::IndexAdd(MapNode* node) {
  if (!index_.empty()) {
    size_t i = FindSlot(node->hash);
    if (MapNode* head = index_[i].node) {
      MapNode* tail = head;
      while (tail->same_next) tail = tail->same_next;
      tail->same_next = node;
      node->same_prev = tail;
      return;
    }
  }
  if ((index_used_ + 1) * 2 > index_.size()) {
    std::vector<IndexSlot> old;
    old.swap(index_);
    index_.assign(std::max<size_t>(16, old.size() * 2), IndexSlot{0, nullptr});
    for (const IndexSlot& slot : old)
      if (slot.node) index_[FindSlot(slot.hash)] = slot;
  }
  index_[FindSlot(node->hash)] = IndexSlot{node->hash, node};
  ++index_used_;
}

// Empties a slot and moves later members of its probe run back into the gap.
void CDS_Map::IndexErase(size_t slot) {
  size_t mask = index_.size() - 1;
  size_t i = slot;
  for (size_t j = (i + 1) & mask; index_[j].node; j = (j + 1) & mask) {
    size_t home = Home(index_[j].hash, mask);
    bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    index_[i] = index_[j];
    i = j;
  }
  index_[i] = IndexSlot{0, nullptr};
  --index_used_;
}

void CDS_Map::Unindex(MapNode* node) {
  if (node->same_next) node->same_next->same_prev = node->same_prev;
  if (node->same_prev) {
    node->same_prev->same_next = node->same_next;
    return;
  }
  size_t slot = FindSlot(node->hash);
  if (node->same_next) index_[slot].node = node->same_next;
  else IndexErase(slot);
}

MapEntry* CDS_Map::Find(const GameValue* key) const {
  uint32_t hash;
  MapNode* n = Lookup(key, &hash);
  return n ? &n->held : nullptr;
}

namespace {
constexpr size_t kMapFirstBlockNodes = 8;
constexpr size_t kMapMostBlockNodes = CDS_Map::kMostBlockNodes;

// Full-size node blocks of maps that were emptied, kept for the next map that
// grows: a large map made and dropped again and again (a loaded file, a
// decoded reply) then reuses memory the process already has instead of
// fresh pages. A cap bounds what is kept.
constexpr size_t kMostSpareMapBlocks = 160;
SupportModuleState::SpareMapBlocks& Spare() { return Support_State().spare_map_blocks; }

MapNode* MapNewBlock(size_t count) {
  if (count == kMapMostBlockNodes) {
    std::lock_guard<std::mutex> hold(Spare().lock);
    if (!Spare().blocks.empty()) {
      MapNode* nodes = Spare().blocks.back();
      Spare().blocks.pop_back();
      return nodes;
    }
  }
  return new MapNode[count];
}

void MapDropBlock(MapNode* nodes, size_t count) {
  if (count == kMapMostBlockNodes) {
    std::lock_guard<std::mutex> hold(Spare().lock);
    if (Spare().blocks.size() < kMostSpareMapBlocks) {
      Spare().blocks.push_back(nodes);
      return;
    }
  }
  delete[] nodes;
}

bool MapValueNamesNested(const GameValue* v) { return (v->kind & (VALUE_DS_LIST_FLAG | VALUE_DS_MAP_FLAG)) != 0; }

// Releases what a node's key and value hold (an inline key text holds nothing).
void ReleaseMapHeld(MapNode* node) {
  if (!(node->held.key.IsString() && node->held.key.str == node->text)) Value_Free(&node->held.key);
  Value_Free(&node->held.value);
  node->held = MapEntry{};
}
}  // namespace

void DS_MapFreeSpareBlocks() {
  std::lock_guard<std::mutex> hold(Spare().lock);
  for (MapNode* nodes : Spare().blocks) delete[] nodes;
  Spare().blocks.clear();
  Spare().blocks.shrink_to_fit();
}

MapNode* CDS_Map::NewNode(const GameValue* key, const GameValue* value) {
  MapNode* node = free_;
  if (node) {
    free_ = node->next;
  } else {
    if (blocks_.empty() || blocks_.back().used == blocks_.back().count) {
      // Blocks double up to a bound: a small map stays small, a large one
      // makes few allocations.
      size_t count = blocks_.empty() ? kMapFirstBlockNodes : std::min(blocks_.back().count * 2, kMapMostBlockNodes);
      blocks_.push_back(Block{MapNewBlock(count), count, 0});
    }
    Block& block = blocks_.back();
    node = &block.nodes[block.used++];
  }
  *node = MapNode{};
  node->live = true;
  size_t size = key->IsString() && key->str ? std::strlen(key->str) + 1 : 0;
  if (size > 0 && size <= MapNode::kInlineText) {
    std::memcpy(node->text, key->str, size);
    node->held.key.kind = key->kind;
    node->held.key.str = node->text;
  } else {
    DS_CopyValue(&node->held.key, key);
  }
  DS_CopyValue(&node->held.value, value);
  if (MapValueNamesNested(value)) may_own_ = true;
  return node;
}

void CDS_Map::ReleaseNode(MapNode* node) {
  ReleaseMapHeld(node);
  node->live = false;
  node->next = free_;
  free_ = node;
}

std::vector<CDS_Map::Block> CDS_Map::TakeBlocks() {
  // A map that never held many entries empties only the buckets they used:
  // making and dropping a small map costs no sweep of all its buckets.
  size_t handed_out = 0;
  for (const Block& block : blocks_) handed_out += block.used;
  if (handed_out * 4 < buckets_.size()) {
    for (const Block& block : blocks_)
      for (size_t i = 0; i < block.used; ++i)
        if (block.nodes[i].live) buckets_[BucketIndex(block.nodes[i].hash, mask_, buckets_.size())] = Bucket();
  } else {
    std::fill(buckets_.begin(), buckets_.end(), Bucket());
  }
  std::vector<Block> blocks;
  blocks.swap(blocks_);
  free_ = nullptr;
  memo_.kind = ~0u;
  index_.clear();
  index_used_ = 0;
  count_ = 0;
  may_own_ = false;
  return blocks;
}

void CDS_Map::FreeBlocks(std::vector<Block>* blocks) {
  for (Block& block : *blocks) {
    for (size_t i = 0; i < block.used; ++i)
      if (block.nodes[i].live) ReleaseMapHeld(&block.nodes[i]);
    MapDropBlock(block.nodes, block.count);
  }
  blocks->clear();
}

void CDS_Map::Link(uint32_t hash, MapNode* node) {
  memo_.kind = ~0u;
  if (buckets_.empty()) buckets_.resize(bucket_count_);
  Bucket& b = buckets_[BucketIndex(hash, mask_, buckets_.size())];
  node->hash = hash;
  node->prev = b.last;
  if (b.last) b.last->next = node;
  else b.first = node;
  b.last = node;
  IndexAdd(node);
  ++count_;
}

void CDS_Map::AppendHashed(const GameValue* key, const GameValue* value, uint32_t hash) {
  Link(hash, NewNode(key, value));
}

void CDS_Map::Append(const GameValue* key, const GameValue* value) { AppendHashed(key, value, KeyHash(key)); }

bool CDS_Map::Add(const GameValue* key, const GameValue* value) {
  uint32_t hash;
  if (Lookup(key, &hash)) return false;
  MapNode* node = NewNode(key, value);
  Link(hash, node);
  Remember(key, hash, node);
  return true;
}

bool CDS_Map::Replace(const GameValue* key, const GameValue* value) {
  uint32_t hash;
  if (MapNode* n = Lookup(key, &hash)) {
    MapEntry* e = &n->held;
    Value_Free(&e->value);
    e->value = GameValue{};
    DS_CopyValue(&e->value, value);
    if (MapValueNamesNested(value)) may_own_ = true;
    return true;
  }
  MapNode* node = NewNode(key, value);
  Link(hash, node);
  Remember(key, hash, node);
  return false;
}

void CDS_Map::Delete(const GameValue* key) {
  uint32_t hash;
  MapNode* n = Lookup(key, &hash);
  if (!n) return;
  memo_.kind = ~0u;
  Bucket& b = buckets_[BucketIndex(hash, mask_, buckets_.size())];
  if (n->prev) n->prev->next = n->next;
  else b.first = n->next;
  if (n->next) n->next->prev = n->prev;
  else b.last = n->prev;
  Unindex(n);
  ReleaseNode(n);
  --count_;
}

void CDS_Map::RemoveAll() {
  std::vector<Block> blocks = TakeBlocks();
  FreeBlocks(&blocks);
}

void CDS_Map::Clear() {
  // The entries leave the map before their nested structures go: a cycle that
  // leads back to this map then finds it empty (or gone: nothing here touches
  // the map after that).
  std::vector<MapNode*> chains;
  if (may_own_)
    for (const Bucket& b : buckets_)
      if (b.first) chains.push_back(b.first);
  std::vector<Block> blocks = TakeBlocks();
  for (MapNode* n : chains)
    for (MapNode* m = n; m; m = m->next) DS_DestroyNested(&m->held.value);
  FreeBlocks(&blocks);
}

void CDS_Map::Assign(const CDS_Map* source) {
  if (source == this) {
    // Copying a map onto itself cuts its marks and keeps its entries.
    ForEach([](MapEntry* e) {
      e->key.kind &= VALUE_KIND_MASK;
      e->value.kind &= VALUE_KIND_MASK;
    });
    return;
  }
  RemoveAll();
  if (!source) return;
  source->ForEach([this](MapEntry* e) {
    GameValue key = e->key, value = e->value;
    key.kind &= VALUE_KIND_MASK;
    value.kind &= VALUE_KIND_MASK;
    Append(&key, &value);
  });
}

MapEntry* CDS_Map::FindFirst() const {
  for (const Bucket& b : buckets_)
    if (b.first) return &b.first->held;
  return nullptr;
}

MapEntry* CDS_Map::FindLast() const {
  for (size_t i = buckets_.size(); i-- > 0;)
    if (buckets_[i].last) return &buckets_[i].last->held;
  return nullptr;
}

// The earlier of two nodes in walk order (either may be null).
const MapNode* CDS_Map::EarlierInWalk(const MapNode* a, const MapNode* b) const {
  if (!a || !b) return a ? a : b;
  size_t size = buckets_.size();
  size_t ba = BucketIndex(a->hash, mask_, size), bb = BucketIndex(b->hash, mask_, size);
  if (ba != bb) return ba < bb ? a : b;
  for (const MapNode* n = a; n; n = n->next)
    if (n == b) return a;
  return b;
}

MapEntry* CDS_Map::WalkNeighbour(const MapNode* node, int step) const {
  size_t size = buckets_.size();
  size_t bucket = BucketIndex(node->hash, mask_, size);
  if (step > 0) {
    if (node->next) return &node->next->held;
    for (size_t i = bucket + 1; i < size; ++i)
      if (buckets_[i].first) return &buckets_[i].first->held;
    return nullptr;
  }
  if (node->prev) return &node->prev->held;
  for (size_t i = bucket; i-- > 0;)
    if (buckets_[i].last) return &buckets_[i].last->held;
  return nullptr;
}

// The entry after (step 1) or before (step -1) the first one in walk order
// whose key equals the argument by value. A string or a real goes straight to
// its node, so walking a whole map key by key stays linear: equal texts are
// the same key, and so are equal reals but for 0 and -0, both looked up.
MapEntry* CDS_Map::FindByValue(const GameValue* key, int step) const {
  if (key->kind == VALUE_STRING || (key->kind == VALUE_REAL && key->real != 0)) {
    // A NaN equals nothing; its own node, if any, is not a match.
    if (key->kind == VALUE_REAL && key->real != key->real) return nullptr;
    uint32_t hash;
    const MapNode* n = Lookup(key, &hash);
    return n ? WalkNeighbour(n, step) : nullptr;
  }
  if (key->kind == VALUE_REAL) {
    GameValue zero = Value_Real(0.0), minus_zero = Value_Real(-0.0);
    const MapNode* n = EarlierInWalk(FindNode(&zero, KeyHash(&zero)), FindNode(&minus_zero, KeyHash(&minus_zero)));
    return n ? WalkNeighbour(n, step) : nullptr;
  }
  MapEntry* previous = nullptr;
  bool found = false;
  for (const Bucket& b : buckets_) {
    for (MapNode* n = b.first; n; n = n->next) {
      if (found) return &n->held;
      if (EqualByValue(&n->held.key, key)) {
        if (step < 0) return previous;
        found = true;
      }
      previous = &n->held;
    }
  }
  return nullptr;
}

MapEntry* CDS_Map::FindNext(const GameValue* key) const { return FindByValue(key, 1); }
MapEntry* CDS_Map::FindPrevious(const GameValue* key) const { return FindByValue(key, -1); }
