// The memory manager: raw blocks for strings, array cells, tables and buffers.
//
// Every block carries a 16-byte header {size, 0xDEADC0DE, 0xBAADB00B, 0} in front
// of the pointer the caller receives. Live bytes and blocks are counted. Class
// objects use ordinary new/delete, not this.
//
// Unlike a manager that sniffs the 16 bytes in front of any pointer, this one
// keeps a registry of the blocks it made, so a pointer it did not make is never
// read outside its own bounds.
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
// Yields null (and leaves the block alone) for a block the manager did not make.
void* Grow(void* p, size_t size, const char* file, int line);
// Grow of *holder stored back into *holder.
void* GrowPointer(void** holder, size_t size, const char* file, int line);
// The user size of a headed block (top bit masked off); 0 for null or a pointer
// the manager did not make.
uint32_t GetSize(const void* p);

// True when p is the user pointer of a live headed block.
bool IsHeaded(const void* p);
// Carves an aligned sub-block at `distance` bytes into a headed block: writes the
// sub-block word in front of it. distance must be at least 4 and below 8192.
void* MarkSubBlock(void* headed, uint32_t distance);

void Init();
void Shutdown();
void NewFrame();
void ReportStats(int level, const char* label);

int64_t LiveBytes();
int64_t LiveBlocks();
// The most live bytes seen since the last ResetPeak (which starts it at the
// bytes live then): readers of untrusted data are measured with it.
int64_t PeakBytes();
void ResetPeak();
uint32_t FrameCount();

// Called when the heap cannot satisfy a request (or a request is too large for the
// 32-bit size word): tells the user "Out of Memory!" and ends the process with -1.
[[noreturn]] void OutOfMemory();
// Replaces what OutOfMemory shows before the exit (the host's message box).
using OutOfMemoryHandler = void (*)();
void SetOutOfMemoryHandler(OutOfMemoryHandler handler);

}  // namespace MemoryManager

// "Total memory used = %d(0x%08lx) bytes\n" on the runner's log.
void ReportMemoryUsed();

#define MEM_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))
#define MEM_GROW(p, size) MemoryManager::Grow((p), (size), __FILE__, __LINE__)
#define MEM_FREE(p) MemoryManager::Free(p)
