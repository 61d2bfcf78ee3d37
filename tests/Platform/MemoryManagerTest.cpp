#include "Platform/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(MemoryManager, ZeroSizesAndNullGiveNoBlock) {
  EXPECT_EQ(MEM_ALLOC(0, 1), nullptr);
  EXPECT_EQ(MEM_GROW(nullptr, 0), nullptr);
  MEM_FREE(nullptr);
  EXPECT_EQ(MemoryManager::GetSize(nullptr), 0u);
}

TEST(MemoryManager, AllocCountsAndHeader) {
  int64_t bytes = MemoryManager::LiveBytes(), blocks = MemoryManager::LiveBlocks();
  auto* p = static_cast<uint32_t*>(MEM_ALLOC(100, 1));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemoryManager::LiveBytes(), bytes + 100);
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks + 1);
  EXPECT_EQ(MemoryManager::GetSize(p), 100u);
  // The header in front of the block.
  EXPECT_EQ(p[-4], 100u);
  EXPECT_EQ(p[-3], MemoryManager::kSignature1);
  EXPECT_EQ(p[-2], MemoryManager::kSignature2);
  EXPECT_EQ(p[-1], 0u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(p[i], 0u) << "word " << i;
  MEM_FREE(p);
  EXPECT_EQ(MemoryManager::LiveBytes(), bytes);
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
}

TEST(MemoryManager, GrowNeverShrinksAndZeroFillsTheTail) {
  auto* p = static_cast<char*>(MEM_ALLOC(10, 0));
  std::memcpy(p, "0123456789", 10);
  EXPECT_EQ(MEM_GROW(p, 10), p);
  EXPECT_EQ(MEM_GROW(p, 4), p);
  int64_t blocks = MemoryManager::LiveBlocks();
  auto* q = static_cast<char*>(MEM_GROW(p, 20));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  EXPECT_EQ(std::memcmp(q, "0123456789", 10), 0);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(q[i], 0) << "byte " << i;
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
  EXPECT_EQ(MemoryManager::GetSize(q), 20u);
  void* holder = q;
  MemoryManager::GrowPointer(&holder, 40, __FILE__, __LINE__);
  EXPECT_EQ(MemoryManager::GetSize(holder), 40u);
  MEM_FREE(holder);
}

TEST(MemoryManager, ForeignBlocksGoToTheCHeapUnread) {
  int64_t blocks = MemoryManager::LiveBlocks();
  // A 1-byte C-heap block: any read in front of it would be outside it.
  void* foreign = std::malloc(1);
  EXPECT_FALSE(MemoryManager::IsHeaded(foreign));
  EXPECT_EQ(MemoryManager::GetSize(foreign), 0u);
  EXPECT_EQ(MEM_GROW(foreign, 64), nullptr);  // left alone
  MEM_FREE(foreign);                         // released by free(): LeakSanitizer checks
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
}

TEST(MemoryManager, AlignedSubBlocksBelongToTheirHeadedBlock) {
  auto* block = static_cast<char*>(MEM_ALLOC(256, 1));
  void* sub = MemoryManager::MarkSubBlock(block, 64);
  uint32_t word;
  std::memcpy(&word, static_cast<char*>(sub) - 4, 4);
  EXPECT_EQ(word, 0x80000000u + 64);
  int64_t blocks = MemoryManager::LiveBlocks();
  MEM_FREE(sub);  // does nothing
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
  EXPECT_EQ(MEM_GROW(sub, 1000), sub);
  MEM_FREE(block);
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks - 1);
}

TEST(MemoryManager, NewFrameCounts) {
  uint32_t f = MemoryManager::FrameCount();
  MemoryManager::NewFrame();
  EXPECT_EQ(MemoryManager::FrameCount(), f + 1);
}

TEST(MemoryManagerDeathTest, HugeRequestIsOutOfMemory) {
  EXPECT_EXIT(MEM_ALLOC(size_t{1} << 31, 0), ::testing::ExitedWithCode(255), "Out of Memory!");
}

}  // namespace
