// The runner's hash table: bucket chains, lookups, deletion modes, iteration.
#include <gtest/gtest.h>

#include <vector>

#include "FakeWorld.h"
#include "Platform/HashTable.h"
#include "Platform/MemoryManager.h"

namespace {

using vartest::MemoryMark;

// Counts destructor runs in a static shared by all tests, stack objects included, so a test zeroes
// it just before the step it measures.
struct Counted {
  explicit Counted(int v) : value(v) {}
  ~Counted() { destroyed += 1; }
  int value;
  static int destroyed;
};
int Counted::destroyed = 0;

std::vector<int> Walk(Hash<Counted>& table) {
  std::vector<int> seen;
  Hash<Counted>::Iterator it;
  for (Counted* c = table.First(it); c; c = table.Next(it)) seen.push_back(c->value);
  return seen;
}

TEST(HashTable, BucketCountRoundsToAPowerOfTwo) {
  struct Case {
    // The mask is the bucket count less one: 500 rounds up to 512 and gives 511, while 0 and -4
    // still get one bucket and mask 0.
    int32_t requested, mask;
  } cases[] = {{512, 511}, {500, 511}, {1, 0}, {0, 0}, {-4, 0}, {3, 3}};
  for (const auto& c : cases) {
    Hash<Counted> table(c.requested);
    EXPECT_EQ(table.Mask(), c.mask) << "requested " << c.requested;
    EXPECT_EQ(table.Count(), 0);
  }
}

TEST(HashTable, AppendsAtTheTailAndFindsTheFirstOfAKey) {
  Hash<Counted> table(512);
  Counted a(1), b(2), c(3);
  table.Insert(100001, &a);
  // 100001 and 100513 both give 161 under the mask 511, so one chain holds two different keys and
  // Find has to compare keys, not just buckets.
  table.Insert(100001 + 512, &b);  // same bucket, after a
  table.Insert(100001, &c);        // same key again: a stays the one found
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Find(100001), &a);
  EXPECT_EQ(table.Find(100001 + 512), &b);
  EXPECT_EQ(table.Find(100002), nullptr);
  auto& bucket = table.BucketAt(100001 & 511);
  ASSERT_NE(bucket.head, nullptr);
  EXPECT_EQ(bucket.head->value, &a);
  EXPECT_EQ(bucket.head->next->value, &b);
  EXPECT_EQ(bucket.tail->value, &c);
  EXPECT_EQ(bucket.tail->prev->value, &b);
  // Deleting the first of the key uncovers the second.
  EXPECT_TRUE(table.Delete(100001, HASH_KEEP_VALUE));
  EXPECT_EQ(table.Find(100001), &c);
  EXPECT_EQ(bucket.head->value, &b);
  // The new head must lose its link to the removed node.
  EXPECT_EQ(bucket.head->prev, nullptr);
  EXPECT_FALSE(table.Delete(424242, HASH_KEEP_VALUE));
  EXPECT_EQ(table.Count(), 2);
}

TEST(HashTable, DeleteModesTreatTheValue) {
  MemoryMark mark;
  {
    Hash<Counted> table(8);
    Counted kept(1);
    table.Insert(1, &kept);
    table.Insert(2, new Counted(2));
    Counted::destroyed = 0;
    // kept lives on the stack, so it may only leave the table in the mode that does not delete it.
    EXPECT_TRUE(table.Delete(1, HASH_KEEP_VALUE));
    EXPECT_EQ(Counted::destroyed, 0);
    EXPECT_TRUE(table.Delete(2, HASH_DELETE_VALUE));
    EXPECT_EQ(Counted::destroyed, 1);

    // With void values there is no destructor to run; the free mode hands the raw blocks back to
    // the memory manager.
    Hash<void> blocks(8);
    blocks.Insert(5, MEM_ALLOC(40, 1));
    // 13 & 7 is 5, so this block chains behind key 5, and deleting it must leave its neighbour for
    // Clear to free.
    blocks.Insert(13, MEM_ALLOC(40, 1));
    blocks.Insert(6, MEM_ALLOC(40, 1));
    EXPECT_TRUE(blocks.Delete(13, HASH_FREE_VALUE));
    blocks.Clear(HASH_FREE_VALUE);
    EXPECT_EQ(blocks.Count(), 0);
    EXPECT_EQ(blocks.Find(5), nullptr);
  }
  // Checked after the inner scope, so memory held by the tables themselves has to be back as well.
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

TEST(HashTable, ClearWithDeleteDestroysEveryValue) {
  MemoryMark mark;
  {
    Hash<Counted> table(4);
    // Ten keys over four buckets make chains of two or three nodes, so Clear has to follow each
    // chain to its end.
    for (int i = 0; i < 10; ++i) table.Insert(i, new Counted(i));
    Counted::destroyed = 0;
    table.Clear(HASH_DELETE_VALUE);
    EXPECT_EQ(Counted::destroyed, 10);
    EXPECT_EQ(table.Count(), 0);
    Hash<Counted>::Iterator it;
    EXPECT_EQ(table.First(it), nullptr);
  }
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

TEST(HashTable, IteratesBucketByBucketEachChainInOrder) {
  Hash<Counted> table(4);
  Counted v[6] = {Counted(0), Counted(1), Counted(2), Counted(3), Counted(4), Counted(5)};
  table.Insert(6, &v[0]);   // bucket 2
  table.Insert(1, &v[1]);   // bucket 1
  table.Insert(2, &v[2]);   // bucket 2
  table.Insert(9, &v[3]);   // bucket 1
  table.Insert(3, &v[4]);   // bucket 3
  table.Insert(-4, &v[5]);  // bucket 0 (key & mask)
  // The values are insertion numbers: bucket 0 holds 5, bucket 1 holds 1 then 3, bucket 2 holds 0
  // then 2, and bucket 3 holds 4.
  EXPECT_EQ(Walk(table), (std::vector<int>{5, 1, 3, 0, 2, 4}));

  Hash<Counted>::Iterator it;
  table.First(it);
  EXPECT_EQ(it.table, &table);
  EXPECT_EQ(it.bucket, 0);
  // First stood on value 5; five steps pass 1, 3, 0 and 2 and stop on 4, the last node.
  for (int i = 0; i < 5; ++i) table.Next(it);
  EXPECT_EQ(it.bucket, 3);
  EXPECT_EQ(table.Next(it), nullptr);
  EXPECT_EQ(it.bucket, -1) << "past the end";
  EXPECT_EQ(it.node, nullptr);
  EXPECT_EQ(table.Next(it), nullptr) << "stays at the end";
}

TEST(HashTable, UnsignedKeysUseTheirLowBits) {
  Hash<Counted, uint32_t> table(16);
  Counted a(1);
  // The top bit is set, so the key would be negative as a signed int; its low four bits, 0xD, pick
  // the bucket.
  table.Insert(0xCADBBE3Du, &a);
  EXPECT_EQ(table.BucketAt(0xD).head->value, &a);
  EXPECT_EQ(table.Find(0xCADBBE3Du), &a);
  table.Clear(HASH_KEEP_VALUE);
}

}  // namespace
