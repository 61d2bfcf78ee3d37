// The memory manager: raw blocks for strings, array cells, tables and buffers.
//
// Every block carries a 16-byte header {size, 0xDEADC0DE, 0xBAADB00B, 0} in front
// of the pointer the caller receives. Live bytes and blocks are counted. Class
// objects use ordinary new/delete, not this.
//
// Telling our blocks from foreign ones takes one of two forms, chosen by the build:
// - Debug and sanitizer builds keep a registry of the blocks made (a map under one
//   lock), so a foreign pointer is never read at all.
// - Release builds read the header's two signature words: O(1) and no lock. A
//   foreign pointer costs a read of the 16 bytes in front of it. For a C-heap
//   block those are the heap's own chunk words: mapped, and never our signatures
//   (the low half of its size word reads 0xBAADB00B only for a block of over
//   3 GiB). One not aligned as the heap aligns blocks is refused unread. Memory
//   from anywhere else (mapped files, static data) must not reach the manager:
//   the read in front of it could fault. A foreign pointer whose word in front
//   carries the sub-block flag leads to one more header read, up to 8 KiB in
//   front of it; a C-heap block's word there is the top half of its size, whose
//   top bit is clear. Freeing a block clears its signatures, so a stale pointer
//   is not taken for it.
// Both forms are thread-safe: the C heap is, each thread keeps its own live
// counts (summed when read) and the registry has its lock. Workers (audio
// streaming, HTTP) may use the manager and free each other's blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace MemoryManager {

constexpr uint32_t kSignature1 = 0xDEADC0DEu;
constexpr uint32_t kSignature2 = 0xBAADB00Bu;
constexpr uint32_t kSubBlockFlag = 0x80000000u;
constexpr uint32_t kSubBlockMaxDistance = 0x2000u;
constexpr size_t kHeaderSize = 16;

// A new headed block of `size` user bytes, or null when size is 0. The low byte of
// `clear` non-zero zeroes the user bytes.
void* Alloc(size_t size, const char* file, int line, int clear);
// Null does nothing; a headed block is released; an aligned sub-block is left to its
// headed block; anything else goes to the C heap's free.
void Free(void* p);
// Makes the block at least `size` bytes, never shrinking it; what it adds is zero.
// The block grows in place when the C heap can extend it, so the pointer may stay.
// Yields null (and leaves the block alone) for a block the manager did not make.
void* Grow(void* p, size_t size, const char* file, int line);
// Grow of *holder stored back into *holder.
void* GrowPointer(void** holder, size_t size, const char* file, int line);
// The user size of a headed block (top bit masked off); 0 for null or a pointer
// the manager did not make.
uint32_t GetSize(const void* p);

// A headed block made for good: never released (its first holder keeps it),
// and left out of the live counts, so that a routine making one the first
// time it runs is not taken to leak it. For tables of blocks shared read-only:
// it reads as shared, and Share and Free count none of its holders.
void* AllocLasting(size_t size);

// True when p is the user pointer of a live headed block.
bool IsHeaded(const void* p);

// Shared text blocks. The header's last word counts the holders besides the
// first, so that a value read out of a variable can hold the variable's text
// without copying it. Share adds a holder to a headed block (false, nothing
// done, for any other pointer); Free then drops one holder and releases the
// block with the last. A shared block is never written in place: Grow gives a
// shared block's holder its own copy, and writers that reuse a block check
// IsShared first.
bool Share(void* p);
bool IsShared(const void* p);
// GetSize of a block no other value holds: 0 for a shared (or lasting) block
// as for null or a pointer the manager did not make. One look at the block for
// a writer that reuses it in place.
uint32_t GetOwnSize(const void* p);

// A note the thread that runs scripts keeps on a few live blocks (the measure of
// a text it walks). Releasing or growing the block forgets it; whoever writes
// into a noted block in place must forget it too.
struct BlockNote {
  int64_t word[4];
};
void SetNote(const void* p, const BlockNote& note);
bool GetNote(const void* p, BlockNote* note);
void ForgetNote(const void* p);
// The user bytes this thread has had made (blocks and growth) since it started,
// never lowered by frees: tests measure the work of a routine with it.
int64_t MadeBytesOnThisThread();
// Carves an aligned sub-block at `distance` bytes into a headed block: writes the
// sub-block word in front of it. distance must be at least 4 and below 8192.
void* MarkSubBlock(void* headed, uint32_t distance);

// The two forms side by side, so that tests and benchmarks reach both whatever the
// build. A block belongs to the form that made it: never mix them.
struct RegistryBlocks {
  static void* Alloc(size_t size, int clear);
  static void Free(void* p);
  static void* Grow(void* p, size_t size);
  static uint32_t GetSize(const void* p);
  static bool IsHeaded(const void* p);
};
struct HeaderBlocks {
  static void* Alloc(size_t size, int clear);
  static void Free(void* p);
  static void* Grow(void* p, size_t size);
  static uint32_t GetSize(const void* p);
  static bool IsHeaded(const void* p);
};
// True when this build keeps the registry.
bool UsesRegistry();

// The C heap's settings for a runner process, set once at its start: the
// software renderer and a room's change free and allocate the same blocks
// again; with glibc's defaults the freed top of the heap goes back to the
// system and comes back as page faults. Up to 16 MB spare stays, blocks
// under 4 MB come from the heap, and the heap grows 2 MB beyond what a block
// needs, so that KeepHeapWarm has its next pages ahead of the blocks.
void TuneHeap();
// On the tuned heap, makes the pages just above the heap's top present: the
// blocks a running game asks for later (a burst of new instances) come from
// there, and each fresh page would otherwise be a page fault in that frame.
// Called once the game has loaded and shown its first frame, in the wait
// before the next (the first frame waits for nothing it does not draw). The heap below
// is made present too (up to 64 MB of it): loading leaves holes of pages never
// touched, which the first small blocks carved from them would fault in.
void WarmHeap();
// After WarmHeap, in the time a frame would sleep: makes present the next
// pages (a bounded step) of what the heap has taken from the system since,
// so that its growth in a later frame lands on pages already there. With
// nothing to do it makes no system call. True while pages remain.
bool KeepHeapWarm();
// In a runner process, maps every page from the program's headers to the end
// of its code now (with WarmHeap): a later frame that first runs a piece of
// game code would otherwise fault its pages in. The read-only
// data the linker puts before the code (the embedded game data among it) is
// mapped too: clean pages of the file, given back under memory pressure. So
// are the code and read-only tables of the C and C++ runtime's libraries
// (libc, libm, libstdc++, libgcc_s), which the game's first sine (its table)
// or first sort would fault in otherwise.
void WarmCode();

void Init();
void Shutdown();
void NewFrame();
void ReportStats(int level, const char* label);

int64_t LiveBytes();
int64_t LiveBlocks();
// The most live bytes seen since the last ResetPeak (which starts it at the
// bytes live then): readers of untrusted data are measured with it. Exact while
// one thread allocates; with several at once it may read above the true peak.
int64_t PeakBytes();
void ResetPeak();
uint32_t FrameCount();

// Called when the heap cannot satisfy a request (or a request is too large for the
// 32-bit size word): tells the user "Out of Memory!" and ends the process with -1.
[[noreturn]] void OutOfMemory();
// Replaces what OutOfMemory shows before the exit (the host's message box).
using OutOfMemoryHandler = void (*)();
void SetOutOfMemoryHandler(OutOfMemoryHandler handler);

// The process reset: no out-of-memory handler, the peak starts again at what
// is live. (Registered by the reset table, which stands on this manager.)
void MemoryManager_Reset();

}  // namespace MemoryManager

// "Total memory used = %d(0x%08lx) bytes\n" on the runner's log.
void ReportMemoryUsed();

#define MEM_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))
#define MEM_GROW(p, size) MemoryManager::Grow((p), (size), __FILE__, __LINE__)
#define MEM_FREE(p) MemoryManager::Free(p)
