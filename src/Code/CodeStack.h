// The guard that keeps the compiler's and the tree interpreter's recursion off
// the end of the thread's stack: deep code fails with an error instead.
#pragma once

#include <cstdint>

// The lowest address the thread's stack may reach, 0 until its first test (a
// constant start spares every test the thread-local initialisation check).
extern constinit thread_local uintptr_t t_codeStackLimit;
// Finds and keeps the limit of the current thread.
uintptr_t Code_FindStackLimit();

// True when less than a safe reserve of the current thread's stack is left.
// Inline: the tree interpreter tests it on every call.
inline bool Code_StackExhausted() {
  uintptr_t limit = t_codeStackLimit;
  if (__builtin_expect(limit == 0, 0)) limit = Code_FindStackLimit();
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < limit;
}
