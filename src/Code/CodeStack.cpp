#include "Code/CodeStack.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace {

// Built-ins called from the deepest script still need room (sanitizer builds
// have much larger frames).
constexpr uintptr_t kReserveBytes = 1024 * 1024;

uintptr_t FindStackLimit() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  const int got = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (got != 0) return 0;
  return reinterpret_cast<uintptr_t>(low) + kReserveBytes;
}

// Found on the thread's first test (0: not yet); a constant start spares every
// test the thread-local initialisation check.
thread_local uintptr_t t_limit = 0;

}  // namespace

bool Code_StackExhausted() {
  if (t_limit == 0) t_limit = FindStackLimit() | 1u;
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here < t_limit;
}
