// The runner's hash table: a power-of-two array of buckets, each a doubly linked
// chain of {prev, next, key, value} nodes. New nodes go to the tail of bucket
// key & mask; a lookup returns the first node of its bucket with the key, so a
// key inserted twice is found at its first insertion.
//
// The instance-id table, the object table and the data-structure maps share it.
// Buckets and nodes are memory-manager blocks.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Platform/MemoryManager.h"

// What Delete and Clear do with the value of a node they remove.
enum HashDeleteMode : int32_t {
  HASH_KEEP_VALUE = 0,    // leave it to its owner
  HASH_DELETE_VALUE = 1,  // destroy and delete it
  HASH_FREE_VALUE = 2,    // free it as a memory-manager block
};

template <typename T, typename Key = int32_t>
class Hash {
 public:
  struct Node {
    Node* prev;
    Node* next;
    Key key;
    T* value;
  };
  struct Bucket {
    Node* head;
    Node* tail;
  };
  // {bucket index, node, table}; bucket -1 and node null once past the end.
  struct Iterator {
    int32_t bucket = 0;
    Node* node = nullptr;
    Hash* table = nullptr;
  };

  // bucket_count is rounded up to a power of two (at least 1).
  explicit Hash(int32_t bucket_count) {
    uint32_t n = 1;
    while (n < static_cast<uint32_t>(bucket_count > 0 ? bucket_count : 1) && n < (1u << 30)) n <<= 1;
    mask_ = static_cast<int32_t>(n - 1);
    buckets_ = static_cast<Bucket*>(MEM_ALLOC(sizeof(Bucket) * n, 1));
  }
  ~Hash() {
    Clear(HASH_KEEP_VALUE);
    MEM_FREE(buckets_);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  int32_t Mask() const { return mask_; }
  int32_t Count() const { return count_; }
  Bucket& BucketAt(int32_t index) { return buckets_[index]; }

  // Appends a node at the tail of the key's bucket.
  Node* Insert(Key key, T* value) {
    Node* node = static_cast<Node*>(MEM_ALLOC(sizeof(Node), 1));
    node->key = key;
    node->value = value;
    Bucket& b = buckets_[Slot(key)];
    node->prev = b.tail;
    node->next = nullptr;
    if (b.tail) b.tail->next = node;
    else b.head = node;
    b.tail = node;
    count_ += 1;
    return node;
  }

  Node* FindNode(Key key) const {
    for (Node* n = buckets_[Slot(key)].head; n; n = n->next) {
      if (n->key == key) return n;
    }
    return nullptr;
  }
  T* Find(Key key) const {
    Node* n = FindNode(key);
    return n ? n->value : nullptr;
  }

  // Unlinks the first node with the key and treats its value by mode; false when
  // no node has the key.
  bool Delete(Key key, HashDeleteMode mode) {
    Node* n = FindNode(key);
    if (!n) return false;
    T* value = n->value;
    Unlink(buckets_[Slot(key)], n);
    Release(value, mode);
    return true;
  }

  // Unlinks the node of exactly that key and value (a key may be listed twice)
  // and treats the value by mode; false when there is none.
  bool DeleteValue(Key key, T* value, HashDeleteMode mode) {
    Bucket& b = buckets_[Slot(key)];
    Node* n = b.head;
    while (n && !(n->key == key && n->value == value)) n = n->next;
    if (!n) return false;
    Unlink(b, n);
    Release(value, mode);
    return true;
  }

  // Empties every bucket, treating each value by mode.
  void Clear(HashDeleteMode mode) {
    for (int32_t i = 0; i <= mask_; ++i) {
      Node* n = buckets_[i].head;
      buckets_[i].head = buckets_[i].tail = nullptr;
      while (n) {
        Node* next = n->next;
        T* value = n->value;
        MEM_FREE(n);
        Release(value, mode);
        n = next;
      }
    }
    count_ = 0;
  }

  // The first value in bucket order, or null for an empty table.
  T* First(Iterator& it) {
    it.table = this;
    it.bucket = 0;
    it.node = nullptr;
    return Step(it);
  }
  // The value after the iterator's node: the rest of its chain, then the next
  // occupied bucket.
  T* Next(Iterator& it) {
    if (it.bucket < 0) return nullptr;
    if (it.node && it.node->next) {
      it.node = it.node->next;
      return it.node->value;
    }
    it.bucket += 1;
    return Step(it);
  }

 private:
  uint32_t Slot(Key key) const { return static_cast<uint32_t>(key) & static_cast<uint32_t>(mask_); }

  // From the iterator's bucket on, the first bucket with a head.
  T* Step(Iterator& it) {
    while (it.bucket >= 0 && it.bucket <= mask_) {
      if (Node* head = buckets_[it.bucket].head) {
        it.node = head;
        return head->value;
      }
      it.bucket += 1;
    }
    it.bucket = -1;
    it.node = nullptr;
    return nullptr;
  }

  // Takes the node out of its bucket and frees it.
  void Unlink(Bucket& b, Node* n) {
    if (n->prev) n->prev->next = n->next;
    else b.head = n->next;
    if (n->next) n->next->prev = n->prev;
    else b.tail = n->prev;
    count_ -= 1;
    MEM_FREE(n);
  }

  static void Release(T* value, HashDeleteMode mode) {
    if (!value) return;
    if (mode == HASH_DELETE_VALUE) {
      if constexpr (std::is_void_v<T>) MEM_FREE(value);
      else delete value;
    } else if (mode == HASH_FREE_VALUE) {
      MEM_FREE(value);
    }
  }

  Bucket* buckets_ = nullptr;
  int32_t mask_ = 0;
  int32_t count_ = 0;
};
