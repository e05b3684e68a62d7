// The program's global operator new and delete: plain malloc and free, with
// a running count of allocations and requested bytes for AllocationCounter.
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> bytes{0};

void* Allocate(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  bytes.fetch_add(size, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}

}  // namespace

AllocationCounter::AllocationCounter() noexcept
    : allocationsAtStart_(allocations.load()), bytesAtStart_(bytes.load()) {}

std::size_t AllocationCounter::Allocations() const noexcept {
  return allocations.load() - allocationsAtStart_;
}

std::size_t AllocationCounter::Bytes() const noexcept { return bytes.load() - bytesAtStart_; }

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
