// The memory manager: both ways of telling our blocks from foreign ones (the
// registry of debug builds and the header check of release builds) run the same
// cases, whatever this build uses itself.
#include "Platform/MemoryManager.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using MemoryManager::HeaderBlocks;
using MemoryManager::RegistryBlocks;

template <typename Blocks>
class MemoryBlocks : public ::testing::Test {};

struct FormName {
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, RegistryBlocks> ? "Registry" : "Header";
  }
};
using Forms = ::testing::Types<RegistryBlocks, HeaderBlocks>;
TYPED_TEST_SUITE(MemoryBlocks, Forms, FormName);

TYPED_TEST(MemoryBlocks, ZeroSizesAndNullGiveNoBlock) {
  EXPECT_EQ(TypeParam::Alloc(0, 1), nullptr);
  EXPECT_EQ(TypeParam::Grow(nullptr, 0), nullptr);
  TypeParam::Free(nullptr);
  EXPECT_EQ(TypeParam::GetSize(nullptr), 0u);
  EXPECT_FALSE(TypeParam::IsHeaded(nullptr));
}

TYPED_TEST(MemoryBlocks, AllocCountsAndHeader) {
  int64_t bytes = MemoryManager::LiveBytes(), blocks = MemoryManager::LiveBlocks();
  auto* p = static_cast<uint32_t*>(TypeParam::Alloc(100, 1));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemoryManager::LiveBytes(), bytes + 100);
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks + 1);
  EXPECT_EQ(TypeParam::GetSize(p), 100u);
  EXPECT_TRUE(TypeParam::IsHeaded(p));
  // The header in front of the block.
  EXPECT_EQ(p[-4], 100u);
  EXPECT_EQ(p[-3], MemoryManager::kSignature1);
  EXPECT_EQ(p[-2], MemoryManager::kSignature2);
  EXPECT_EQ(p[-1], 0u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(p[i], 0u) << "word " << i;
  TypeParam::Free(p);
  EXPECT_EQ(MemoryManager::LiveBytes(), bytes);
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
}

TYPED_TEST(MemoryBlocks, GrowNeverShrinksAndZeroFillsTheTail) {
  auto* p = static_cast<char*>(TypeParam::Alloc(10, 0));
  std::memcpy(p, "0123456789", 10);
  EXPECT_EQ(TypeParam::Grow(p, 10), p);
  EXPECT_EQ(TypeParam::Grow(p, 4), p);
  int64_t bytes = MemoryManager::LiveBytes(), blocks = MemoryManager::LiveBlocks();
  auto* q = static_cast<char*>(TypeParam::Grow(p, 20));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "0123456789", 10), 0);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(q[i], 0) << "byte " << i;
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
  EXPECT_EQ(MemoryManager::LiveBytes(), bytes + 10);
  EXPECT_EQ(TypeParam::GetSize(q), 20u);
  EXPECT_TRUE(TypeParam::IsHeaded(q));
  TypeParam::Free(q);
}

// Steps small and large (past the heap's threshold for mapped blocks): every step
// keeps what was written and adds zero bytes only, in place or not.
TYPED_TEST(MemoryBlocks, RepeatedGrowthKeepsTheContents) {
  size_t size = 1;
  auto* p = static_cast<unsigned char*>(TypeParam::Alloc(size, 0));
  p[0] = 1;
  int64_t blocks = MemoryManager::LiveBlocks();
  while (size < (size_t{3} << 20)) {
    size_t next = size < 4096 ? size + 7 : size * 3 / 2;
    p = static_cast<unsigned char*>(TypeParam::Grow(p, next));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(TypeParam::GetSize(p), next);
    for (size_t i = size; i < next; ++i) ASSERT_EQ(p[i], 0) << "byte " << i << " of " << next;
    for (size_t i = size; i < next; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
    size = next;
  }
  for (size_t i = 0; i < size; ++i)
    ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7 + 1)) << "byte " << i;
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
  TypeParam::Free(p);
}

TYPED_TEST(MemoryBlocks, ForeignBlocksGoToTheCHeap) {
  int64_t blocks = MemoryManager::LiveBlocks();
  void* foreign = std::malloc(1);
  EXPECT_FALSE(TypeParam::IsHeaded(foreign));
  EXPECT_EQ(TypeParam::GetSize(foreign), 0u);
  EXPECT_EQ(TypeParam::Grow(foreign, 64), nullptr);  // left alone
  TypeParam::Free(foreign);                          // released by free(): LeakSanitizer checks
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
}

TYPED_TEST(MemoryBlocks, AFreedBlockIsNoLongerHeaded) {
  void* p = TypeParam::Alloc(64, 1);
  TypeParam::Free(p);
  EXPECT_FALSE(TypeParam::IsHeaded(p));
}

TYPED_TEST(MemoryBlocks, AlignedSubBlocksBelongToTheirHeadedBlock) {
  auto* block = static_cast<char*>(TypeParam::Alloc(256, 1));
  void* sub = MemoryManager::MarkSubBlock(block, 64);
  uint32_t word;
  std::memcpy(&word, static_cast<char*>(sub) - 4, 4);
  EXPECT_EQ(word, 0x80000000u + 64);
  int64_t blocks = MemoryManager::LiveBlocks();
  TypeParam::Free(sub);  // does nothing
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
  EXPECT_EQ(TypeParam::Grow(sub, 1000), sub);
  EXPECT_FALSE(TypeParam::IsHeaded(sub));
  TypeParam::Free(block);
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks - 1);
}

// A sub-block word whose distance leads to a header in front of a block too small
// to hold it is not a sub-block. The header is forged inside a block of ours so
// that every byte read is ours.
TYPED_TEST(MemoryBlocks, ASubBlockLiesInsideItsHeadedBlock) {
  auto* outer = static_cast<char*>(TypeParam::Alloc(4096, 1));
  const uint32_t fake[4] = {16, MemoryManager::kSignature1, MemoryManager::kSignature2, 0};
  std::memcpy(outer + 1024, fake, sizeof fake);
  char* fakeUser = outer + 1024 + MemoryManager::kHeaderSize;
  void* sub = MemoryManager::MarkSubBlock(fakeUser, 64);  // 64 past a 16-byte block
  EXPECT_EQ(TypeParam::Grow(sub, 8), nullptr);
  TypeParam::Free(outer);
}

// Our blocks never start within the first 16 bytes of a page: the header check
// relies on it to refuse such pointers unread.
TYPED_TEST(MemoryBlocks, EveryBlockKeepsItsHeaderOnItsPage) {
  std::vector<void*> made;
  for (int i = 0; i < 3000; ++i) {
    void* p = TypeParam::Alloc(static_cast<size_t>(1 + (i * 37) % 300), 0);
    if (i % 3 == 0) p = TypeParam::Grow(p, static_cast<size_t>(301 + (i * 53) % 600));
    made.push_back(p);
  }
  for (void* p : made) {
    auto a = reinterpret_cast<uintptr_t>(p);
    EXPECT_GE(a % 4096, MemoryManager::kHeaderSize) << p;
    EXPECT_TRUE(TypeParam::IsHeaded(p)) << p;
  }
  for (void* p : made) TypeParam::Free(p);
}

TYPED_TEST(MemoryBlocks, ThreadsAllocateGrowAndFreeTogether) {
  int64_t bytes = MemoryManager::LiveBytes(), blocks = MemoryManager::LiveBlocks();
  std::atomic<int> damaged{0};
  auto work = [&damaged](int seed) {
    std::vector<unsigned char*> held;
    for (int i = 0; i < 4000; ++i) {
      size_t n = static_cast<size_t>(1 + (i * 31 + seed * 17) % 200);
      auto* p = static_cast<unsigned char*>(TypeParam::Alloc(n, 0));
      std::memset(p, seed, n);
      p = static_cast<unsigned char*>(TypeParam::Grow(p, n + 100));
      if (p[0] != seed || p[n] != 0) ++damaged;
      held.push_back(p);
      if (held.size() > 50) {
        if (TypeParam::GetSize(held.front()) < 101) ++damaged;
        TypeParam::Free(held.front());
        held.erase(held.begin());
      }
    }
    for (unsigned char* p : held) TypeParam::Free(p);
  };
  std::vector<std::thread> threads;
  for (int t = 1; t <= 4; ++t) threads.emplace_back(work, t);
  for (auto& t : threads) t.join();
  EXPECT_EQ(damaged.load(), 0);
  EXPECT_EQ(MemoryManager::LiveBytes(), bytes);
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
}

template <typename Blocks>
class MemoryBlocksDeathTest : public ::testing::Test {};
TYPED_TEST_SUITE(MemoryBlocksDeathTest, Forms, FormName);

TYPED_TEST(MemoryBlocksDeathTest, HugeRequestsAreOutOfMemory) {
  EXPECT_EXIT(TypeParam::Alloc(size_t{1} << 31, 0), ::testing::ExitedWithCode(255),
              "Out of Memory!");
  EXPECT_EXIT(TypeParam::Grow(TypeParam::Alloc(8, 0), size_t{1} << 31),
              ::testing::ExitedWithCode(255), "Out of Memory!");
}

// The header check refuses, without reading, a pointer whose header would lie on
// an earlier page (here one that cannot be read) or that no heap hands out.
TEST(MemoryManagerHeader, RefusesPointersItCannotReadInFrontOf) {
  const long page = sysconf(_SC_PAGESIZE);
  void* area = mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(mprotect(area, static_cast<size_t>(page), PROT_NONE), 0);
  char* pageStart = static_cast<char*>(area) + page;
  EXPECT_FALSE(HeaderBlocks::IsHeaded(pageStart));
  EXPECT_EQ(HeaderBlocks::GetSize(pageStart), 0u);
  // Signatures in place but at an address no heap aligns a block to.
  const uint32_t fake[4] = {16, MemoryManager::kSignature1, MemoryManager::kSignature2, 0};
  std::memcpy(pageStart + 40, fake, sizeof fake);
  EXPECT_FALSE(HeaderBlocks::IsHeaded(pageStart + 56));
  munmap(area, static_cast<size_t>(2 * page));
}

// The public calls reach the form this build uses.
TEST(MemoryManager, PublicCallsAndGrowPointer) {
  int64_t blocks = MemoryManager::LiveBlocks();
  EXPECT_EQ(MEM_ALLOC(0, 1), nullptr);
  EXPECT_EQ(MemoryManager::GetSize(nullptr), 0u);
  void* holder = MEM_ALLOC(10, 1);
  EXPECT_TRUE(MemoryManager::IsHeaded(holder));
  void* grown = MemoryManager::GrowPointer(&holder, 40, __FILE__, __LINE__);
  EXPECT_EQ(grown, holder);
  EXPECT_EQ(MemoryManager::GetSize(holder), 40u);
  EXPECT_EQ(MEM_GROW(holder, 8), holder);
  MEM_FREE(holder);
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
}

TEST(MemoryManager, NewFrameCounts) {
  uint32_t f = MemoryManager::FrameCount();
  MemoryManager::NewFrame();
  EXPECT_EQ(MemoryManager::FrameCount(), f + 1);
}

}  // namespace
