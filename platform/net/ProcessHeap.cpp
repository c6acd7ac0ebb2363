/*
 * Fixes glibc's trim and mmap thresholds, which also turns off malloc's own dynamic adjustment of
 * them.
 */
#include "platform/net/ProcessHeap.h"

#include <malloc.h>

namespace platform::net {

void KeepHeapForRequests() {
  constexpr int kKeptAtTop = 64 << 20;
  constexpr int kLargestFromHeap = 32 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeptAtTop);
  mallopt(M_MMAP_THRESHOLD, kLargestFromHeap);
}

}  // namespace platform::net
