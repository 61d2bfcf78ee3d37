// Maps: entries chained in hash buckets, walked in bucket order.
#include <algorithm>
#include <cstring>

#include "Support/DataStructures.h"

namespace {

// Two keys are the same key when their kinds agree and so do their bytes: the
// string's text, or the real's bit pattern (0 and -0 differ).
bool SameKey(const GameValue* a, const GameValue* b) {
  if (a->Kind() != b->Kind()) return false;
  if (a->Kind() == VALUE_STRING) return std::strcmp(a->Text(), b->Text()) == 0;
  double x = a->Real(), y = b->Real();
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// The equality of the walk built-ins: the entry key's kind against the
// argument's whole kind word, then exact reals or equal texts.
bool EqualByValue(const GameValue* entry_key, const GameValue* key) {
  if (entry_key->Kind() != key->kind) return false;
  if (key->kind == VALUE_REAL) return entry_key->real == key->real;
  return std::strcmp(entry_key->Text(), key->Text()) == 0;
}

}  // namespace

CDS_Map::CDS_Map(int32_t bucket_count) {
  // A count below 1 has no meaning; such a map gets the usual 4096 buckets.
  if (bucket_count < 1) bucket_count = kDefaultBuckets;
  buckets_.resize(static_cast<size_t>(bucket_count));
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
    if (SameKey(&n->entry->key, key)) return n;
  return nullptr;
}

namespace {
size_t Home(uint32_t hash, size_t mask) { return ((hash ^ (hash >> 16)) * 0x45D9F3Bu) & mask; }
}  // namespace

// The slot that holds the hash, or the empty slot where it would go.
size_t CDS_Map::IndexSlot(uint32_t hash) const {
  size_t mask = index_.size() - 1;
  size_t i = Home(hash, mask);
  while (index_[i] && index_[i]->hash != hash) i = (i + 1) & mask;
  return i;
}

MapNode* CDS_Map::IndexFind(uint32_t hash) const { return index_.empty() ? nullptr : index_[IndexSlot(hash)]; }

void CDS_Map::IndexAdd(MapNode* node) {
  if (!index_.empty()) {
    size_t i = IndexSlot(node->hash);
    if (MapNode* head = index_[i]) {
      MapNode* tail = head;
      while (tail->same_next) tail = tail->same_next;
      tail->same_next = node;
      node->same_prev = tail;
      return;
    }
  }
  if ((index_used_ + 1) * 2 > index_.size()) {
    std::vector<MapNode*> old;
    old.swap(index_);
    index_.assign(std::max<size_t>(16, old.size() * 2), nullptr);
    for (MapNode* head : old)
      if (head) index_[IndexSlot(head->hash)] = head;
  }
  index_[IndexSlot(node->hash)] = node;
  ++index_used_;
}

// Empties a slot and moves later members of its probe run back into the gap.
void CDS_Map::IndexErase(size_t slot) {
  size_t mask = index_.size() - 1;
  size_t i = slot;
  for (size_t j = (i + 1) & mask; index_[j]; j = (j + 1) & mask) {
    size_t home = Home(index_[j]->hash, mask);
    bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    index_[i] = index_[j];
    i = j;
  }
  index_[i] = nullptr;
  --index_used_;
}

void CDS_Map::Unindex(MapNode* node) {
  if (node->same_next) node->same_next->same_prev = node->same_prev;
  if (node->same_prev) {
    node->same_prev->same_next = node->same_next;
    return;
  }
  size_t slot = IndexSlot(node->hash);
  if (node->same_next) index_[slot] = node->same_next;
  else IndexErase(slot);
}

MapEntry* CDS_Map::Find(const GameValue* key) const {
  MapNode* n = FindNode(key, KeyHash(key));
  return n ? n->entry : nullptr;
}

void CDS_Map::FreeNode(MapNode* node) {
  Value_Free(&node->held.key);
  Value_Free(&node->held.value);
  delete node;
}

void CDS_Map::Link(uint32_t hash, MapNode* node) {
  Bucket& b = buckets_[BucketIndex(hash, mask_, buckets_.size())];
  node->hash = hash;
  node->entry = &node->held;
  node->prev = b.last;
  if (b.last) b.last->next = node;
  else b.first = node;
  b.last = node;
  IndexAdd(node);
  ++count_;
}

void CDS_Map::Append(const GameValue* key, const GameValue* value) {
  auto* node = new MapNode;
  DS_CopyValue(&node->held.key, key);
  DS_CopyValue(&node->held.value, value);
  Link(KeyHash(key), node);
}

bool CDS_Map::Add(const GameValue* key, const GameValue* value) {
  if (Find(key)) return false;
  Append(key, value);
  return true;
}

bool CDS_Map::Replace(const GameValue* key, const GameValue* value) {
  if (MapEntry* e = Find(key)) {
    Value_Free(&e->value);
    e->value = GameValue{};
    DS_CopyValue(&e->value, value);
    return true;
  }
  Append(key, value);
  return false;
}

void CDS_Map::Delete(const GameValue* key) {
  uint32_t hash = KeyHash(key);
  MapNode* n = FindNode(key, hash);
  if (!n) return;
  Bucket& b = buckets_[BucketIndex(hash, mask_, buckets_.size())];
  if (n->prev) n->prev->next = n->next;
  else b.first = n->next;
  if (n->next) n->next->prev = n->prev;
  else b.last = n->prev;
  Unindex(n);
  FreeNode(n);
  --count_;
}

void CDS_Map::RemoveAll() {
  index_.clear();
  index_used_ = 0;
  for (size_t i = buckets_.size(); i-- > 0;) {
    MapNode* n = buckets_[i].first;
    buckets_[i] = Bucket();
    while (n) {
      MapNode* next = n->next;
      FreeNode(n);
      n = next;
    }
  }
  count_ = 0;
}

void CDS_Map::Clear() {
  // The entries leave the map before their nested structures go: a cycle that
  // leads back to this map then finds it empty.
  std::vector<MapNode*> chains;
  index_.clear();
  index_used_ = 0;
  for (Bucket& b : buckets_) {
    if (b.first) chains.push_back(b.first);
    b = Bucket();
  }
  count_ = 0;
  for (MapNode* n : chains)
    for (MapNode* m = n; m; m = m->next) DS_DestroyNested(&m->entry->value);
  for (MapNode* n : chains) {
    while (n) {
      MapNode* next = n->next;
      FreeNode(n);
      n = next;
    }
  }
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
    if (b.first) return b.first->entry;
  return nullptr;
}

MapEntry* CDS_Map::FindLast() const {
  for (size_t i = buckets_.size(); i-- > 0;)
    if (buckets_[i].last) return buckets_[i].last->entry;
  return nullptr;
}

// The entry after (step 1) or before (step -1) the first one whose key equals
// the argument by value.
MapEntry* CDS_Map::FindByValue(const GameValue* key, int step) const {
  MapEntry* previous = nullptr;
  bool found = false;
  MapEntry* result = nullptr;
  for (const Bucket& b : buckets_) {
    for (MapNode* n = b.first; n; n = n->next) {
      if (found) return n->entry;
      if (EqualByValue(&n->entry->key, key)) {
        if (step < 0) return previous;
        found = true;
      }
      previous = n->entry;
    }
  }
  return result;
}

MapEntry* CDS_Map::FindNext(const GameValue* key) const { return FindByValue(key, 1); }
MapEntry* CDS_Map::FindPrevious(const GameValue* key) const { return FindByValue(key, -1); }
