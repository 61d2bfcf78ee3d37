// Linux 5.14's madvise advice that makes a range's pages present in one call,
// for system headers that predate it. A kernel without it refuses the call and
// the pages come in on first touch.
#pragma once

#include <sys/mman.h>

#if defined(MADV_POPULATE_READ)
constexpr int kPopulateRead = MADV_POPULATE_READ;
#else
constexpr int kPopulateRead = 22;
#endif
#if defined(MADV_POPULATE_WRITE)
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif
