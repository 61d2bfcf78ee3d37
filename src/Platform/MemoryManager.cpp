#include "Platform/MemoryManager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace MemoryManager {
namespace {

std::atomic<int64_t> g_liveBytes{0};
std::atomic<int64_t> g_liveBlocks{0};
std::atomic<int64_t> g_peakBytes{0};
std::atomic<uint32_t> g_frame{0};
OutOfMemoryHandler g_oomHandler = nullptr;

// User pointer -> user size of every live headed block. Lets Free and Grow tell
// our blocks from foreign ones without reading memory they do not own.
std::mutex g_registryLock;
std::map<uintptr_t, uint32_t>& Registry() {
  static auto* registry = new std::map<uintptr_t, uint32_t>();
  return *registry;
}

uint32_t* HeaderOf(const void* p) {
  return reinterpret_cast<uint32_t*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize);
}

// The headed block whose user bytes contain address a, or 0.
uintptr_t ContainingBlock(uintptr_t a) {
  auto& reg = Registry();
  auto it = reg.upper_bound(a);
  if (it == reg.begin()) return 0;
  --it;
  if (a >= it->first && a < it->first + it->second) return it->first;
  return 0;
}

bool IsSubBlock(const void* p) {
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

}  // namespace

[[noreturn]] void OutOfMemory() {
  if (g_oomHandler) g_oomHandler();
  std::fputs("Fatal Memory Error: Out of Memory!\n", stderr);
  std::_Exit(-1);
}

void SetOutOfMemoryHandler(OutOfMemoryHandler handler) { g_oomHandler = handler; }

void* Alloc(size_t size, const char* /*file*/, int /*line*/, int clear) {
  if (size == 0) return nullptr;
  // The header's size word is 32-bit with its top bit reserved.
  if (size >= 0x80000000u) OutOfMemory();
  auto* raw = static_cast<uint32_t*>(std::malloc(size + kHeaderSize));
  if (!raw) OutOfMemory();
  raw[0] = static_cast<uint32_t>(size);
  raw[1] = kSignature1;
  raw[2] = kSignature2;
  raw[3] = 0;
  void* user = reinterpret_cast<char*>(raw) + kHeaderSize;
  if (clear & 0xFF) std::memset(user, 0, size);
  {
    std::lock_guard<std::mutex> lock(g_registryLock);
    Registry()[reinterpret_cast<uintptr_t>(user)] = static_cast<uint32_t>(size);
  }
  int64_t live = g_liveBytes += static_cast<int64_t>(size);
  g_liveBlocks += 1;
  int64_t peak = g_peakBytes.load();
  while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
  }
  return user;
}

bool IsHeaded(const void* p) {
  if (!p) return false;
  std::lock_guard<std::mutex> lock(g_registryLock);
  return Registry().count(reinterpret_cast<uintptr_t>(p)) != 0;
}

void Free(void* p) {
  if (!p) return;
  uint32_t size = 0;
  bool headed = false;
  {
    std::lock_guard<std::mutex> lock(g_registryLock);
    auto it = Registry().find(reinterpret_cast<uintptr_t>(p));
    if (it != Registry().end()) {
      headed = true;
      size = it->second;
      Registry().erase(it);
    }
  }
  if (headed) {
    g_liveBytes -= size;
    g_liveBlocks -= 1;
    std::free(HeaderOf(p));
    return;
  }
  if (IsSubBlock(p)) return;
  std::free(p);
}

uint32_t GetSize(const void* p) {
  if (!p || !IsHeaded(p)) return 0;
  return HeaderOf(p)[0] & 0x7FFFFFFFu;
}

void* Grow(void* p, size_t size, const char* file, int line) {
  if (!p) return Alloc(size, file, line, 1);
  if (IsHeaded(p)) {
    uint32_t current = HeaderOf(p)[0] & 0x7FFFFFFFu;
    if (current >= size) return p;
    void* fresh = Alloc(size, file, line, 1);
    std::memcpy(fresh, p, current);
    Free(p);
    return fresh;
  }
  if (IsSubBlock(p)) return p;
  return nullptr;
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

void Init() {}
void Shutdown() {}
void NewFrame() { g_frame += 1; }
void ReportStats(int /*level*/, const char* /*label*/) {}

int64_t LiveBytes() { return g_liveBytes.load(); }
int64_t LiveBlocks() { return g_liveBlocks.load(); }
int64_t PeakBytes() { return g_peakBytes.load(); }
void ResetPeak() { g_peakBytes = g_liveBytes.load(); }
uint32_t FrameCount() { return g_frame.load(); }

}  // namespace MemoryManager
