#include "Platform/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "Platform/MemoryAdvice.h"

// The header path reads words that may lie in front of a foreign block: keep
// AddressSanitizer's instrumentation off those few reads.
#if defined(__SANITIZE_ADDRESS__)  // g++
#define TINDRAL_ASAN 1
#elif defined(__has_feature)  // clang
#if __has_feature(address_sanitizer)
#define TINDRAL_ASAN 1
#endif
#endif
#if defined(TINDRAL_ASAN)
#define TINDRAL_UNCHECKED_READ __attribute__((no_sanitize_address, noinline))
#else
#define TINDRAL_UNCHECKED_READ
#endif

namespace MemoryManager {
namespace {

static_assert(std::endian::native == std::endian::little, "header words are read as little-endian");

constexpr uint32_t kSizeMask = 0x7FFFFFFFu;
constexpr uintptr_t kHeapAlignment = alignof(std::max_align_t);

std::atomic<uint32_t> g_frame{0};
std::atomic<OutOfMemoryHandler> g_oomHandler{nullptr};

// Live bytes and blocks, kept per thread: a thread adds to its own tally with a
// plain load and store (a locked add on every block costs as much as the heap
// itself), and a reader sums the tallies. The peak is kept per thread too: the
// sum of the peaks is the peak of the whole while one thread allocates, and
// above it otherwise; a thread that ends leaves only its live bytes.
struct Tally {
  std::atomic<int64_t> bytes{0};
  std::atomic<int64_t> blocks{0};
  std::atomic<int64_t> peak{0};
};

std::mutex g_tallyLock;  // guards the list of tallies and g_ended
// Threads that have ended fold their counts in here; it is then added to with
// locked adds by whatever such a thread still frees on its way out.
Tally g_ended;
thread_local Tally* t_tally = nullptr;

std::vector<Tally*>& Tallies() {
  static auto* tallies = new std::vector<Tally*>();
  return *tallies;
}

// Folds the thread's tally into g_ended when the thread ends.
struct TallyRetirer {
  bool armed = false;
  ~TallyRetirer() {
    Tally* tally = t_tally;
    if (!armed || !tally || tally == &g_ended) return;
    std::lock_guard<std::mutex> lock(g_tallyLock);
    g_ended.bytes.fetch_add(tally->bytes.load(), std::memory_order_relaxed);
    g_ended.blocks.fetch_add(tally->blocks.load(), std::memory_order_relaxed);
    auto& tallies = Tallies();
    tallies.erase(std::find(tallies.begin(), tallies.end(), tally));
    delete tally;
    t_tally = &g_ended;
  }
};
thread_local TallyRetirer t_retirer;

Tally* JoinTallies() {
  auto* tally = new Tally;
  {
    std::lock_guard<std::mutex> lock(g_tallyLock);
    Tallies().push_back(tally);
  }
  t_tally = tally;
  t_retirer.armed = true;
  return tally;
}

void Add(std::atomic<int64_t>& counter, int64_t delta) {
  counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

inline void Add(Tally* tally, int64_t bytes, int64_t blocks) {
  int64_t live = tally->bytes.load(std::memory_order_relaxed) + bytes;
  tally->bytes.store(live, std::memory_order_relaxed);
  if (blocks != 0) Add(tally->blocks, blocks);
  if (live > tally->peak.load(std::memory_order_relaxed))
    tally->peak.store(live, std::memory_order_relaxed);
}

// A thread's first block, or one freed after its tally was folded away.
[[gnu::noinline]] void CountSlowly(int64_t bytes, int64_t blocks) {
  Tally* tally = t_tally ? t_tally : JoinTallies();
  if (tally == &g_ended) {
    tally->bytes.fetch_add(bytes, std::memory_order_relaxed);
    tally->blocks.fetch_add(blocks, std::memory_order_relaxed);
    return;
  }
  Add(tally, bytes, blocks);
}

inline void Count(int64_t bytes, int64_t blocks) {
  Tally* tally = t_tally;
  if (!tally || tally == &g_ended) return CountSlowly(bytes, blocks);
  Add(tally, bytes, blocks);
}

int64_t Sum(std::atomic<int64_t> Tally::*counter) {
  std::lock_guard<std::mutex> lock(g_tallyLock);
  int64_t sum = (g_ended.*counter).load(std::memory_order_relaxed);
  for (Tally* tally : Tallies()) sum += (tally->*counter).load(std::memory_order_relaxed);
  return sum;
}

thread_local int64_t t_madeBytes = 0;

// The holders of a block besides its first (the header's last word).
std::atomic_ref<uint32_t> ShareWord(uint32_t* raw) { return std::atomic_ref<uint32_t>(raw[3]); }

// The share word of a block made for good: its holders are not counted, so
// that handing out the same lasting block costs no locked add.
constexpr uint32_t kLastingShares = 0x80000000u;

// Drops one extra holder of a shared block; false when it had none (the caller
// holds it alone).
inline bool DropShare(uint32_t* raw) {
  auto word = ShareWord(raw);
  uint32_t count = word.load(std::memory_order_acquire);
  if (count & kLastingShares) return true;
  while (count != 0) {
    if (word.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

constexpr int kNotes = 4;
std::atomic<const void*> g_noteKeys[kNotes];
BlockNote g_notes[kNotes];
// When each note was last set or read, by g_noteClock.
uint64_t g_noteUse[kNotes];
uint64_t g_noteClock = 0;

uint32_t* HeaderOf(const void* p) {
  return reinterpret_cast<uint32_t*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize);
}

void* UserOf(void* raw) { return static_cast<char*>(raw) + kHeaderSize; }

void* RawAlloc(size_t bytes) {
  void* raw = std::malloc(bytes);
  if (!raw) OutOfMemory();
  return raw;
}

// In place when the C heap can extend the block.
void* RawRealloc(void* raw, size_t bytes) {
  void* moved = std::realloc(raw, bytes);
  if (!moved) OutOfMemory();
  return moved;
}

void CheckSize(size_t size) {
  // The header's size word is 32-bit with its top bit reserved.
  if (size >= 0x80000000u) OutOfMemory();
}

// A new headed, counted block (size above 0).
void* NewBlock(size_t size, int clear) {
  CheckSize(size);
  auto* raw = static_cast<uint32_t*>(RawAlloc(size + kHeaderSize));
  raw[0] = static_cast<uint32_t>(size);
  raw[1] = kSignature1;
  raw[2] = kSignature2;
  raw[3] = 0;
  void* user = UserOf(raw);
  if (clear & 0xFF) std::memset(user, 0, size);
  Count(static_cast<int64_t>(size), 1);
  t_madeBytes += static_cast<int64_t>(size);
  return user;
}

// Releases a headed block of the given size. The signatures go first, so that a
// pointer kept past the free is refused while nothing else holds the memory.
void ReleaseBlock(void* p, uint32_t size) {
  ForgetNote(p);
  uint32_t* raw = HeaderOf(p);
  raw[1] = 0;
  raw[2] = 0;
  Count(-static_cast<int64_t>(size), -1);
  std::free(raw);
}

// Grows the headed block at p from `current` to `size` user bytes; the tail is zero.
void* ExtendBlock(void* p, uint32_t current, size_t size) {
  ForgetNote(p);
  t_madeBytes += static_cast<int64_t>(size) - current;
  auto* raw = static_cast<uint32_t*>(RawRealloc(HeaderOf(p), size + kHeaderSize));
  raw[0] = static_cast<uint32_t>(size);
  auto* user = static_cast<char*>(UserOf(raw));
  std::memset(user + current, 0, size - current);
  Count(static_cast<int64_t>(size) - current, 0);
  return user;
}

// A holder of a shared block that wants it grown gets its own copy of at least
// `size` bytes (the tail zero), and the block loses that holder.
void* UnshareForGrow(void* p, uint32_t current, size_t size) {
  CheckSize(size);
  size_t want = std::max<size_t>(size, current);
  void* copy = NewBlock(want, 0);
  std::memcpy(copy, p, current);
  std::memset(static_cast<char*>(copy) + current, 0, want - current);
  // Its other holders may have let go meanwhile: then this one releases it.
  if (!DropShare(HeaderOf(p))) Free(p);
  return copy;
}

// --- The registry ------------------------------------------------------------

// User pointer -> user size of every live headed block of the registry form.
std::mutex g_registryLock;
std::map<uintptr_t, uint32_t>& Registry() {
  static auto* registry = new std::map<uintptr_t, uint32_t>();
  return *registry;
}

// The registered block whose user bytes contain address a, or 0.
uintptr_t ContainingBlock(uintptr_t a) {
  auto& reg = Registry();
  auto it = reg.upper_bound(a);
  if (it == reg.begin()) return 0;
  --it;
  if (a >= it->first && a < it->first + it->second) return it->first;
  return 0;
}

bool IsRegisteredSubBlock(const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a < 4) return false;
  std::lock_guard<std::mutex> lock(g_registryLock);
  uintptr_t wordAddr = a - 4;
  uintptr_t head = ContainingBlock(wordAddr);
  // The word must lie wholly inside the headed block for the read to be safe.
  if (head == 0 || ContainingBlock(wordAddr + 3) != head) return false;
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const void*>(wordAddr), 4);
  if ((word & kSubBlockFlag) == 0) return false;
  uint32_t distance = word & ~kSubBlockFlag;
  return distance < kSubBlockMaxDistance && a - distance == head;
}

// --- The header --------------------------------------------------------------

// Byte loads: the word may be unaligned or lie in front of a foreign block.
TINDRAL_UNCHECKED_READ uint32_t ReadWord(uintptr_t a) {
  const auto* b = reinterpret_cast<const unsigned char*>(a);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// True when p carries a header we wrote. See the header comment for what this
// reads of a foreign pointer.
inline bool HasOurHeader(const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a % kHeapAlignment != 0 || a < kHeaderSize) return false;
  return ReadWord(a - 12) == kSignature1 && ReadWord(a - 8) == kSignature2;
}

bool IsHeaderSubBlock(const void* p) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a < kSubBlockMaxDistance + kHeaderSize) return false;
  uint32_t word = ReadWord(a - 4);
  if ((word & kSubBlockFlag) == 0) return false;
  uint32_t distance = word & ~kSubBlockFlag;
  // As with the registry, the word must lie inside the headed block.
  if (distance < 4 || distance >= kSubBlockMaxDistance) return false;
  uintptr_t head = a - distance;
  return HasOurHeader(reinterpret_cast<const void*>(head)) &&
         distance <= (ReadWord(head - kHeaderSize) & kSizeMask);
}

#if defined(TINDRAL_SANITIZE) || !defined(NDEBUG)
using ActiveBlocks = RegistryBlocks;
#else
using ActiveBlocks = HeaderBlocks;
#endif

}  // namespace

// --- RegistryBlocks ----------------------------------------------------------

void* RegistryBlocks::Alloc(size_t size, int clear) {
  if (size == 0) return nullptr;
  void* user = NewBlock(size, clear);
  std::lock_guard<std::mutex> lock(g_registryLock);
  Registry()[reinterpret_cast<uintptr_t>(user)] = static_cast<uint32_t>(size);
  return user;
}

void RegistryBlocks::Free(void* p) {
  if (!p) return;
  uint32_t size = 0;
  bool headed = false;
  {
    std::lock_guard<std::mutex> lock(g_registryLock);
    auto it = Registry().find(reinterpret_cast<uintptr_t>(p));
    if (it != Registry().end()) {
      if (DropShare(HeaderOf(p))) return;
      headed = true;
      size = it->second;
      Registry().erase(it);
    }
  }
  if (headed) {
    ReleaseBlock(p, size);
    return;
  }
  if (IsRegisteredSubBlock(p)) return;
  std::free(p);
}

void* RegistryBlocks::Grow(void* p, size_t size) {
  if (!p) return Alloc(size, 1);
  uint32_t current = 0;
  bool ours = false;
  bool shared = false;
  {
    std::lock_guard<std::mutex> lock(g_registryLock);
    auto& reg = Registry();
    auto it = reg.find(reinterpret_cast<uintptr_t>(p));
    if (it != reg.end()) {
      if (ShareWord(HeaderOf(p)).load(std::memory_order_acquire) != 0) {
        shared = true;
        current = it->second;
      } else if (it->second >= size) {
        return p;
      }
    }
  }
  if (shared) {
    // Outside the lock, as below; the block stays alive while this holder keeps it.
    void* copy = UnshareForGrow(p, current, size);
    std::lock_guard<std::mutex> lock(g_registryLock);
    Registry()[reinterpret_cast<uintptr_t>(copy)] = HeaderOf(copy)[0] & kSizeMask;
    return copy;
  }
  {
    std::lock_guard<std::mutex> lock(g_registryLock);
    auto& reg = Registry();
    auto it = reg.find(reinterpret_cast<uintptr_t>(p));
    if (it != reg.end()) {
      if (it->second >= size) return p;
      ours = true;
      current = it->second;
      // Out of the registry while the C heap may hand its address to another thread.
      reg.erase(it);
    }
  }
  if (!ours) return IsRegisteredSubBlock(p) ? p : nullptr;
  // Outside the lock: the out-of-memory handler may allocate.
  CheckSize(size);
  void* grown = ExtendBlock(p, current, size);
  std::lock_guard<std::mutex> lock(g_registryLock);
  Registry()[reinterpret_cast<uintptr_t>(grown)] = static_cast<uint32_t>(size);
  return grown;
}

uint32_t RegistryBlocks::GetSize(const void* p) {
  if (!p || !IsHeaded(p)) return 0;
  return HeaderOf(p)[0] & kSizeMask;
}

bool RegistryBlocks::IsHeaded(const void* p) {
  if (!p) return false;
  std::lock_guard<std::mutex> lock(g_registryLock);
  return Registry().count(reinterpret_cast<uintptr_t>(p)) != 0;
}

// --- HeaderBlocks ------------------------------------------------------------

void* HeaderBlocks::Alloc(size_t size, int clear) {
  if (size == 0) return nullptr;
  return NewBlock(size, clear);
}

void HeaderBlocks::Free(void* p) {
  if (!p) return;
  if (HasOurHeader(p)) {
    if (DropShare(HeaderOf(p))) return;
    ReleaseBlock(p, HeaderOf(p)[0] & kSizeMask);
    return;
  }
  if (IsHeaderSubBlock(p)) return;
  std::free(p);
}

void* HeaderBlocks::Grow(void* p, size_t size) {
  if (!p) return Alloc(size, 1);
  if (HasOurHeader(p)) {
    uint32_t current = HeaderOf(p)[0] & kSizeMask;
    if (ShareWord(HeaderOf(p)).load(std::memory_order_acquire) != 0) return UnshareForGrow(p, current, size);
    if (current >= size) return p;
    CheckSize(size);
    return ExtendBlock(p, current, size);
  }
  if (IsHeaderSubBlock(p)) return p;
  return nullptr;
}

uint32_t HeaderBlocks::GetSize(const void* p) {
  if (!p || !HasOurHeader(p)) return 0;
  return HeaderOf(p)[0] & kSizeMask;
}

bool HeaderBlocks::IsHeaded(const void* p) { return p && HasOurHeader(p); }

bool UsesRegistry() { return std::is_same_v<ActiveBlocks, RegistryBlocks>; }

// --- The manager -------------------------------------------------------------

[[noreturn]] void OutOfMemory() {
  if (OutOfMemoryHandler handler = g_oomHandler.load()) handler();
  std::fputs("Fatal Memory Error: Out of Memory!\n", stderr);
  std::_Exit(-1);
}

void SetOutOfMemoryHandler(OutOfMemoryHandler handler) { g_oomHandler = handler; }

void* Alloc(size_t size, const char* /*file*/, int /*line*/, int clear) {
  return ActiveBlocks::Alloc(size, clear);
}

void Free(void* p) { ActiveBlocks::Free(p); }

void* AllocLasting(size_t size) {
  void* p = ActiveBlocks::Alloc(size, 1);
  if (p != nullptr) {
    Count(-static_cast<int64_t>(size), -1);
    ShareWord(HeaderOf(p)).store(kLastingShares, std::memory_order_release);
  }
  return p;
}

uint32_t GetSize(const void* p) { return ActiveBlocks::GetSize(p); }

bool IsHeaded(const void* p) { return ActiveBlocks::IsHeaded(p); }

bool Share(void* p) {
  if (!ActiveBlocks::IsHeaded(p)) return false;
  auto word = ShareWord(HeaderOf(p));
  if (!(word.load(std::memory_order_relaxed) & kLastingShares)) word.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool IsShared(const void* p) {
  return ActiveBlocks::IsHeaded(p) && ShareWord(HeaderOf(p)).load(std::memory_order_acquire) != 0;
}

uint32_t GetOwnSize(const void* p) {
  const uint32_t size = ActiveBlocks::GetSize(p);
  return size != 0 && ShareWord(HeaderOf(p)).load(std::memory_order_acquire) == 0 ? size : 0;
}

void SetNote(const void* p, const BlockNote& note) {
  // A new note takes a free place, else the note least recently used: a text
  // walked again and again keeps its note while texts walked once pass by.
  int i = 0;
  uint64_t oldest = UINT64_MAX;
  for (int k = 0; k < kNotes; ++k) {
    const void* key = g_noteKeys[k].load(std::memory_order_relaxed);
    if (key == p) {
      g_notes[k] = note;
      g_noteUse[k] = ++g_noteClock;
      return;
    }
    const uint64_t used = key == nullptr ? 0 : g_noteUse[k];
    if (used < oldest) {
      oldest = used;
      i = k;
    }
  }
  g_noteUse[i] = ++g_noteClock;
  g_noteKeys[i].store(nullptr, std::memory_order_relaxed);
  g_notes[i] = note;
  g_noteKeys[i].store(p, std::memory_order_release);
}

bool GetNote(const void* p, BlockNote* note) {
  if (!p) return false;
  for (int i = 0; i < kNotes; ++i) {
    if (g_noteKeys[i].load(std::memory_order_acquire) == p) {
      *note = g_notes[i];
      g_noteUse[i] = ++g_noteClock;
      return true;
    }
  }
  return false;
}

void ForgetNote(const void* p) {
  for (auto& key : g_noteKeys) {
    const void* expected = p;
    if (key.load(std::memory_order_relaxed) == p) key.compare_exchange_strong(expected, nullptr);
  }
}

int64_t MadeBytesOnThisThread() { return t_madeBytes; }

void* Grow(void* p, size_t size, const char* /*file*/, int /*line*/) {
  return ActiveBlocks::Grow(p, size);
}

void* GrowPointer(void** holder, size_t size, const char* file, int line) {
  *holder = Grow(*holder, size, file, line);
  return *holder;
}

void* MarkSubBlock(void* headed, uint32_t distance) {
  char* sub = static_cast<char*>(headed) + distance;
  uint32_t word = kSubBlockFlag | distance;
  std::memcpy(sub - 4, &word, 4);
  return sub;
}

namespace {
bool g_heapTuned = false;  // the process runs on the tuned heap (a runner, not a test)
// The main heap's pages are present up to here (its break when caught up).
[[maybe_unused]] uintptr_t g_warmEnd = 0;
// What the heap takes from the system beyond a block that outgrows it: the
// headroom that the frames' idle time makes present before it is reached.
constexpr size_t kTopPad = 2 << 20;

[[maybe_unused]] uintptr_t HeapBreak() {
  // glibc answers from its own record: no system call.
  void* end = sbrk(0);
  return end == reinterpret_cast<void*>(-1) ? 0 : reinterpret_cast<uintptr_t>(end);
}

// Each mapping the kernel lists ("start-end perms offset device inode path"),
// handed to visit(start, end, perms, path).
template <typename Visit>
void ForEachMapping(Visit visit) {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return;
  char* line = nullptr;
  size_t capacity = 0;
  while (getline(&line, &capacity, maps) > 0) {
    unsigned long long start = 0, end = 0;
    char perms[8] = {};
    int path_at = 0;
    if (std::sscanf(line, "%llx-%llx %7s %*s %*s %*s %n", &start, &end, perms, &path_at) < 3 || path_at == 0 ||
        end <= start)
      continue;
    line[std::strcspn(line, "\n")] = '\0';
    visit(static_cast<uintptr_t>(start), static_cast<uintptr_t>(end), perms, line + path_at);
  }
  std::free(line);
  std::fclose(maps);
}

// The C and C++ runtime's libraries, whose code and tables every frame may
// reach (a first sine, a first sort); the graphics driver's large ones stay
// as they are.
bool IsRuntimeLibrary(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  for (const char* stem : {"libc.so", "libm.so", "libstdc++.so", "libgcc_s.so"})
    if (std::strncmp(name, stem, std::strlen(stem)) == 0) return true;
  return false;
}

// Makes [from, to) present; a kernel without it leaves the pages to come in
// on first touch, as before.
[[maybe_unused]] void Populate(uintptr_t from, uintptr_t to) {
  constexpr uintptr_t kPage = 4096;
  const uintptr_t start = from & ~(kPage - 1);
  if (to > start) madvise(reinterpret_cast<void*>(start), to - start, kPopulateWrite);
}
}  // namespace

void TuneHeap() {
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TOP_PAD, kTopPad);
  g_heapTuned = true;
}

void WarmHeap() {
#if !defined(TINDRAL_ASAN)
  if (!g_heapTuned) return;
  // A block from the top of the heap, its pages made present without writing
  // them, given back to the top, which keeps them: trimming starts past 16 MB.
  constexpr size_t kWarmBytes = 2 << 20;
  constexpr uintptr_t kPage = 4096;
  void* block = std::malloc(kWarmBytes);
  if (!block) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(block) + kWarmBytes) & ~(kPage - 1);
  // The headroom the heap took beyond the block too, when the block is its top.
  if (const uintptr_t top = HeapBreak(); top > end && top - end <= kTopPad + kWarmBytes) end = top;
  Populate(first, end);
  g_warmEnd = end;
  std::free(block);
  // Below it, the holes that loading left untouched (a block freed before its
  // every page was written), which small blocks later carve into; bounded.
  constexpr uintptr_t kBelowBytes = 64 << 20;
  const uintptr_t lowest = first > kBelowBytes ? first - kBelowBytes : 0;
  ForEachMapping([first, lowest](uintptr_t start, uintptr_t, const char*, const char* path) {
    if (std::strcmp(path, "[heap]") == 0 && start < first) Populate(std::max(start, lowest), first);
  });
#endif
}

bool KeepHeapWarm() {
#if !defined(TINDRAL_ASAN)
  if (!g_heapTuned || g_warmEnd == 0) return false;
  const uintptr_t top = HeapBreak();
  // Trimmed: the pages above the break are gone. (A trim and a regrowth
  // between two calls leave fresh pages below the mark, as without this.)
  if (top <= g_warmEnd) {
    g_warmEnd = top;
    return false;
  }
  // A step a frame keeps each frame's share small; the headroom is reached
  // from its bottom, so the steps keep ahead of the blocks.
  constexpr uintptr_t kStep = 128 << 10;
  const uintptr_t end = std::min(top, g_warmEnd + kStep);
  Populate(g_warmEnd, end);
  g_warmEnd = end;
  return end < top;
#else
  return false;
#endif
}

// The linker's marks at the program's headers and the end of its code (weak:
// a linker without them leaves the code to come in on first use, as before).
extern "C" const char __ehdr_start[] __attribute__((weak));
extern "C" const char etext[] __attribute__((weak));

void WarmCode() {
  constexpr uintptr_t kPage = 4096;
  const uintptr_t start = reinterpret_cast<uintptr_t>(__ehdr_start) & ~(kPage - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(etext);
  if (!g_heapTuned) return;
  // A kernel without it leaves the pages to come in on first use, as before.
  if (start != 0 && end > start) madvise(reinterpret_cast<void*>(start), end - start, kPopulateRead);
  // Their code and read-only tables: clean pages of the files.
  ForEachMapping([](uintptr_t first, uintptr_t last, const char* perms, const char* path) {
    if (perms[0] == 'r' && perms[1] != 'w' && IsRuntimeLibrary(path))
      madvise(reinterpret_cast<void*>(first), last - first, kPopulateRead);
  });
}

void Init() {}
void Shutdown() {}
void NewFrame() { g_frame.fetch_add(1, std::memory_order_relaxed); }
void ReportStats(int /*level*/, const char* /*label*/) {}

int64_t LiveBytes() { return Sum(&Tally::bytes); }
int64_t LiveBlocks() { return Sum(&Tally::blocks); }

int64_t PeakBytes() {
  std::lock_guard<std::mutex> lock(g_tallyLock);
  int64_t sum = g_ended.bytes.load(std::memory_order_relaxed);
  for (Tally* tally : Tallies()) sum += tally->peak.load(std::memory_order_relaxed);
  return sum;
}

void ResetPeak() {
  std::lock_guard<std::mutex> lock(g_tallyLock);
  for (Tally* tally : Tallies())
    tally->peak.store(tally->bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
uint32_t FrameCount() { return g_frame.load(std::memory_order_relaxed); }

namespace {

}  // namespace

void MemoryManager_Reset() {
  SetOutOfMemoryHandler(nullptr);
  ResetPeak();
}

}  // namespace MemoryManager

