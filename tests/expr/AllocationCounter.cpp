// The counting operator new and its operator delete, replacing the library's for the whole
// expression test program (kept in a file of their own, where no caller's allocation is seen
// paired with the free below).
#include "expr/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace engine::test {

long long AllocationCount() {
  return gAllocations;
}

}  // namespace engine::test
