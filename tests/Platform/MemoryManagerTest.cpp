// The memory manager: both ways of telling our blocks from foreign ones (the
// registry of debug builds and the header check of release builds) run the same
// cases, whatever this build uses itself.
#include "Platform/MemoryManager.h"

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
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

// Growth in place raises the live bytes as a new block would.
TYPED_TEST(MemoryBlocks, ThePeakFollowsAllocationAndGrowth) {
  MemoryManager::ResetPeak();
  const int64_t before = MemoryManager::PeakBytes();
  EXPECT_EQ(before, MemoryManager::LiveBytes());
  void* p = TypeParam::Alloc(100, 0);
  EXPECT_EQ(MemoryManager::PeakBytes(), before + 100);
  p = TypeParam::Grow(p, 5000);
  EXPECT_EQ(MemoryManager::PeakBytes(), before + 5000);
  TypeParam::Free(p);
  void* q = TypeParam::Alloc(10, 0);
  EXPECT_EQ(MemoryManager::PeakBytes(), before + 5000) << "a free does not lower the peak";
  TypeParam::Free(q);
  MemoryManager::ResetPeak();
  EXPECT_EQ(MemoryManager::PeakBytes(), before);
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

// Blocks made on one thread and freed on another (a worker handing its results
// over) still leave the live counts where they were once the worker has ended.
TYPED_TEST(MemoryBlocks, BlocksFreedOnAnotherThreadBalanceTheCounts) {
  int64_t bytes = MemoryManager::LiveBytes(), blocks = MemoryManager::LiveBlocks();
  std::vector<void*> made;
  std::thread maker([&made] {
    for (int i = 0; i < 500; ++i) made.push_back(TypeParam::Alloc(static_cast<size_t>(8 + i), 1));
  });
  maker.join();
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks + 500);
  for (void* p : made) TypeParam::Free(p);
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

// Signatures in front of an address no heap aligns a block to do not make it one
// of ours: the header check refuses it unread.
TEST(MemoryManagerHeader, RefusesPointersNoHeapAlignsABlockTo) {
  alignas(16) unsigned char area[64] = {};
  const uint32_t fake[4] = {16, MemoryManager::kSignature1, MemoryManager::kSignature2, 0};
  std::memcpy(area + 8, fake, sizeof fake);
  EXPECT_FALSE(HeaderBlocks::IsHeaded(area + 24));
  EXPECT_EQ(HeaderBlocks::GetSize(area + 24), 0u);
  std::memcpy(area + 16, fake, sizeof fake);
  EXPECT_TRUE(HeaderBlocks::IsHeaded(area + 32)) << "the same words at an aligned address";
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

// A block with a second holder: the first Free drops the holder and leaves the
// bytes alone, the last releases it. Growing it gives the grower a copy with
// the same bytes and leaves the other holder's block unchanged.
TEST(MemoryManager, SharedBlocksLiveTillTheirLastHolderAndGrowIntoACopy) {
  struct Case {
    const char* label;
    bool grow;    // the second holder grows its block instead of freeing it
    size_t size;  // to this size (0 for the size the block has)
  } cases[] = {
      {"free, free", false, 0},
      {"grow within its size", true, 0},
      {"grow past its size", true, 64},
  };
  for (const Case& c : cases) {
    const int64_t blocks = MemoryManager::LiveBlocks();
    auto* text = static_cast<char*>(MEM_ALLOC(16, 1));
    std::memcpy(text, "hello, world", 13);
    EXPECT_FALSE(MemoryManager::IsShared(text)) << c.label;
    ASSERT_TRUE(MemoryManager::Share(text)) << c.label;
    EXPECT_TRUE(MemoryManager::IsShared(text)) << c.label;
    char* second = text;
    if (c.grow) {
      second = static_cast<char*>(MEM_GROW(text, c.size ? c.size : 16));
      EXPECT_NE(second, text) << c.label;
      EXPECT_STREQ(second, "hello, world") << c.label;
      EXPECT_GE(MemoryManager::GetSize(second), c.size ? c.size : 16) << c.label;
      second[0] = 'j';
      EXPECT_STREQ(text, "hello, world") << c.label;
      EXPECT_FALSE(MemoryManager::IsShared(text)) << c.label;
      EXPECT_FALSE(MemoryManager::IsShared(second)) << c.label;
      EXPECT_EQ(MemoryManager::LiveBlocks(), blocks + 2) << c.label;
      MEM_FREE(second);
    } else {
      MEM_FREE(second);
      EXPECT_TRUE(MemoryManager::IsHeaded(text)) << c.label;
      EXPECT_FALSE(MemoryManager::IsShared(text)) << c.label;
      EXPECT_STREQ(text, "hello, world") << c.label;
    }
    MEM_FREE(text);
    EXPECT_EQ(MemoryManager::LiveBlocks(), blocks) << c.label;
  }
}

// A block made for good reads as shared, and no count of holders ends it:
// more frees than shares leave it whole, and growing it gives a copy.
TEST(MemoryManager, ALastingBlockOutlivesEveryHolder) {
  static char* lasting = nullptr;  // held for good, as its makers hold theirs
  const int64_t blocks = MemoryManager::LiveBlocks();
  lasting = static_cast<char*>(MemoryManager::AllocLasting(8));
  ASSERT_NE(lasting, nullptr);
  std::memcpy(lasting, "kept", 5);
  EXPECT_TRUE(MemoryManager::IsShared(lasting));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(MemoryManager::Share(lasting));
  for (int i = 0; i < 2000; ++i) MEM_FREE(lasting);
  EXPECT_TRUE(MemoryManager::IsHeaded(lasting));
  EXPECT_TRUE(MemoryManager::IsShared(lasting));
  EXPECT_STREQ(lasting, "kept");
  auto* copy = static_cast<char*>(MEM_GROW(lasting, 32));
  ASSERT_NE(copy, lasting);
  EXPECT_STREQ(copy, "kept");
  EXPECT_FALSE(MemoryManager::IsShared(copy));
  EXPECT_TRUE(MemoryManager::IsHeaded(lasting));
  MEM_FREE(copy);
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
}

// A writer reuses a block in place only while one value holds it: the size it
// reads then is the block's, and 0 for a block with another holder, one made
// for good, or anything the manager did not make.
TEST(MemoryManager, OwnSizeIsTheSizeOfABlockOneHolderHolds) {
  enum Make { kFresh, kShared, kSharedThenLetGo, kLasting, kForeign, kNull };
  const struct {
    const char* label;
    Make make;
    uint32_t want;
  } cases[] = {
      {"fresh block", kFresh, 24},
      {"with a second holder", kShared, 0},
      {"its second holder let go", kSharedThenLetGo, 24},
      {"made for good", kLasting, 0},
      {"from the C heap", kForeign, 0},
      {"null", kNull, 0},
  };
  static void* lasting = nullptr;  // held for good, as its makers hold theirs
  for (const auto& c : cases) {
    void* p = nullptr;
    if (c.make == kForeign) p = std::malloc(32);
    if (c.make == kLasting) p = lasting ? lasting : (lasting = MemoryManager::AllocLasting(24));
    if (c.make == kFresh || c.make == kShared || c.make == kSharedThenLetGo) p = MEM_ALLOC(24, 1);
    if (c.make == kShared || c.make == kSharedThenLetGo) {
      ASSERT_TRUE(MemoryManager::Share(p)) << c.label;
    }
    if (c.make == kSharedThenLetGo) MEM_FREE(p);
    EXPECT_EQ(MemoryManager::GetOwnSize(p), c.want) << c.label;
    if (c.make == kShared) MEM_FREE(p);
    if (c.make == kForeign) std::free(p);
    else if (c.make != kLasting) MEM_FREE(p);
  }
}

TEST(MemoryManager, OnlyTheManagersBlocksAreShared) {
  void* foreign = std::malloc(32);
  EXPECT_FALSE(MemoryManager::Share(foreign));
  EXPECT_FALSE(MemoryManager::IsShared(foreign));
  std::free(foreign);
  EXPECT_FALSE(MemoryManager::Share(nullptr));
}

// A note stays while its block lives unchanged (a holder letting go included)
// and goes when the block is released or grown.
TEST(MemoryManager, ANoteGoesWithItsBlock) {
  enum End { kDropHolder, kRelease, kGrow, kForget };
  for (End end : {kDropHolder, kRelease, kGrow, kForget}) {
    void* block = MEM_ALLOC(16, 1);
    MemoryManager::Share(block);
    MemoryManager::SetNote(block, {{1, 2, 3, 4}});
    MemoryManager::BlockNote note{};
    ASSERT_TRUE(MemoryManager::GetNote(block, &note)) << end;
    EXPECT_EQ(note.word[3], 4) << end;
    void* left = block;
    switch (end) {
      case kDropHolder: MEM_FREE(block); break;
      case kRelease:
        MEM_FREE(block);
        MEM_FREE(block);
        left = nullptr;
        break;
      case kGrow:
        MEM_FREE(block);  // one holder, so the block grows where it is or moves
        left = MEM_GROW(block, 4096);
        break;
      case kForget: MemoryManager::ForgetNote(block); break;
    }
    EXPECT_EQ(MemoryManager::GetNote(block, &note), end == kDropHolder) << end;
    // left: the block or its grown form, while it lives.
    if (left != nullptr) {
      EXPECT_EQ(MemoryManager::GetNote(left, &note), end == kDropHolder) << end;
      MEM_FREE(left);
    }
    if (end == kForget) MEM_FREE(block);  // its second holder
  }
}

// The program's code pages, each present in this process's page table (the
// kernel's page map: bit 63 of a page's word), counted.
extern "C" const char __ehdr_start[] __attribute__((weak));
extern "C" const char etext[] __attribute__((weak));

struct PresentCount {
  size_t pages = 0, present = 0;
};

// The pages of [start, end) present in this process's page table.
PresentCount PagesPresent(uintptr_t start, uintptr_t stop) {
  PresentCount count;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = start / page;
  const uintptr_t end = (stop + page - 1) / page;
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return count;
  std::vector<uint64_t> words(end - first);
  const ssize_t got = pread(fd, words.data(), words.size() * 8, static_cast<off_t>(first * 8));
  close(fd);
  if (got != static_cast<ssize_t>(words.size() * 8)) return count;
  count.pages = words.size();
  for (uint64_t word : words) count.present += (word >> 63) & 1u;
  return count;
}

PresentCount CodePagesPresent() {
  return PagesPresent(reinterpret_cast<uintptr_t>(__ehdr_start), reinterpret_cast<uintptr_t>(etext));
}

TEST(MemoryWarmCode, ARunnerProcessHasEveryPageOfItsCodeMappedAfterIt) {
  ASSERT_NE(__ehdr_start, nullptr);
  ASSERT_NE(etext, nullptr);
  MemoryManager::TuneHeap();  // a runner process
  MemoryManager::WarmCode();
  const PresentCount after = CodePagesPresent();
  ASSERT_GT(after.pages, 16u) << "the page map could not be read";
  EXPECT_EQ(after.present, after.pages) << "code pages left to fault in on first use";
}

// The read-only segments (code, tables) of the loaded library whose file name
// starts with `stem`, as [start, end) ranges.
struct Segments {
  const char* stem;
  std::vector<std::pair<uintptr_t, uintptr_t>> code;
};

int FindCode(dl_phdr_info* info, size_t, void* data) {
  auto* wanted = static_cast<Segments*>(data);
  const char* slash = std::strrchr(info->dlpi_name, '/');
  const char* name = slash ? slash + 1 : info->dlpi_name;
  if (std::strncmp(name, wanted->stem, std::strlen(wanted->stem)) != 0) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) == 0)
      wanted->code.emplace_back(info->dlpi_addr + segment.p_vaddr,
                                info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
  }
  return 1;
}

PresentCount LibraryCodePresent(const Segments& library) {
  PresentCount sum;
  for (const auto& [start, end] : library.code) {
    const PresentCount count = PagesPresent(start, end);
    sum.pages += count.pages;
    sum.present += count.present;
  }
  return sum;
}

TEST(MemoryWarmCode, ARunnerProcessHasTheRuntimeLibrariesCodeAndTablesMappedAfterIt) {
  MemoryManager::TuneHeap();  // a runner process
  for (const char* stem : {"libc.so", "libm.so", "libstdc++.so", "libgcc_s.so"}) {
    Segments library{stem, {}};
    dl_iterate_phdr(FindCode, &library);
    ASSERT_FALSE(library.code.empty()) << stem << " is not loaded";
    // Dropped from the page table first (they come back from the file on use),
    // so that what is present after comes from the warming.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (const auto& [start, end] : library.code)
      madvise(reinterpret_cast<void*>(start & ~(page - 1)), end - (start & ~(page - 1)), MADV_DONTNEED);
    const PresentCount before = LibraryCodePresent(library);
    ASSERT_GT(before.pages, 4u) << stem << ": the page map could not be read";
    EXPECT_LT(before.present, before.pages) << stem << ": no page was dropped, so nothing is shown";
    MemoryManager::WarmCode();
    const PresentCount after = LibraryCodePresent(library);
    EXPECT_EQ(after.present, after.pages) << stem << ": read-only pages left to fault in on first use";
  }
}

// The address sanitizer's heap takes nothing from the heap's break.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedHeap = true;
#else
constexpr bool kSanitizedHeap = false;
#endif
#else
constexpr bool kSanitizedHeap = false;
#endif

int64_t ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

TEST(MemoryKeepHeapWarm, TheHeapsGrowthLandsOnPagesMadePresentBeforeIt) {
  if (kSanitizedHeap) GTEST_SKIP() << "the sanitizer's heap does not grow at the break";
  MemoryManager::TuneHeap();  // a runner process
  MemoryManager::WarmHeap();
  // Blocks past the headroom made present at the start: the heap grows.
  constexpr size_t kBlock = 512 << 10;
  const uintptr_t start = reinterpret_cast<uintptr_t>(sbrk(0));
  std::vector<void*> held;
  while (reinterpret_cast<uintptr_t>(sbrk(0)) < start + (8 << 20) && held.size() < 64) {
    held.push_back(std::malloc(kBlock));
    std::memset(held.back(), 1, kBlock);
  }
  ASSERT_GE(reinterpret_cast<uintptr_t>(sbrk(0)), start + (8 << 20)) << "the heap did not grow at its break";
  // The frames' idle time, until it has nothing left to do.
  int steps = 0;
  while (MemoryManager::KeepHeapWarm() && steps < 10000) ++steps;
  EXPECT_FALSE(MemoryManager::KeepHeapWarm());
  const int64_t before = ThreadPageFaults();
  void* block = std::malloc(1 << 20);
  std::memset(block, 1, 1 << 20);
  const int64_t faults = ThreadPageFaults() - before;
  std::free(block);
  for (void* p : held) std::free(p);
  EXPECT_EQ(faults, 0) << "pages of the heap's growth left to fault in";
}

// A hole in the heap whose pages were never touched (here: given back), below
// the top; small blocks carved from it later would fault them in.
TEST(MemoryKeepHeapWarm, TheHolesBelowTheTopArePresentAfterTheStart) {
  if (kSanitizedHeap) GTEST_SKIP() << "the sanitizer's heap does not grow at the break";
  MemoryManager::TuneHeap();  // a runner process
  constexpr size_t kHole = 1 << 20;
  void* hole = std::malloc(kHole);
  void* pin = std::malloc(64);  // keeps the hole from joining the top
  ASSERT_TRUE(hole && pin);
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(hole) + page) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(hole) + kHole - page) & ~(page - 1);
  std::free(hole);
  madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
  ASSERT_EQ(PagesPresent(first, end).present, 0u) << "the hole's pages were not given back";
  MemoryManager::WarmHeap();
  const PresentCount after = PagesPresent(first, end);
  EXPECT_EQ(after.present, after.pages) << "pages of a hole below the top left to fault in";
  std::free(pin);
}

}  // namespace
