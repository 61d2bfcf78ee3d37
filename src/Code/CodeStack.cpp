#include "Code/CodeStack.h"

#include <pthread.h>

#include <cstddef>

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

}  // namespace

constinit thread_local uintptr_t t_codeStackLimit = 0;

uintptr_t Code_FindStackLimit() {
  t_codeStackLimit = FindStackLimit() | 1u;
  return t_codeStackLimit;
}
