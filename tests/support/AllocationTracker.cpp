// The global operator new and delete of the allocation test program.
#include "AllocationTracker.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>
#include <utility>

namespace {

// A fixed table of watched blocks: the tracker itself must not allocate.
struct Watched {
  const void* block;
  int frees;
};
constexpr int kMaxWatched = 64;
Watched watched[kMaxWatched];

// The odd blocks handed out, each one byte into its heap block.
constexpr int kMaxOdd = 16;
const void* oddBlocks[kMaxOdd];
bool nextIsOdd = false;

long live = 0;
long made = 0;
std::size_t bytesMade = 0;
long failCountdown = 0;
bool failed = false;

Watched* FindWatched(const void* block) {
  for (Watched& entry : watched) {
    if (entry.block == block && block != nullptr) {
      return &entry;
    }
  }
  return nullptr;
}

void* Allocate(std::size_t size) {
  if (failCountdown > 0 && --failCountdown == 0) {
    failed = true;
    throw std::bad_alloc();
  }
  const bool odd = std::exchange(nextIsOdd, false);
  void* block = std::malloc((size == 0 ? 1 : size) + (odd ? 1 : 0));
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  if (odd) {
    block = static_cast<char*>(block) + 1;
    const void** free = std::find(std::begin(oddBlocks), std::end(oddBlocks), nullptr);
    if (free == std::end(oddBlocks)) {
      std::abort();
    }
    *free = block;
  }
  ++live;
  ++made;
  bytesMade += size;
  return block;
}

// Gives `block` back to the heap, from where it began.
void ReturnToHeap(void* block) {
  const void** odd = std::find(std::begin(oddBlocks), std::end(oddBlocks), block);
  if (odd != std::end(oddBlocks)) {
    *odd = nullptr;
    block = static_cast<char*>(block) - 1;
  }
  std::free(block);
}

void Free(void* block) {
  if (block == nullptr) {
    return;
  }
  if (Watched* entry = FindWatched(block)) {
    // A watched block stays allocated until StopWatching, so its address is
    // not reused and a second free shows as a count, not heap corruption.
    if (++entry->frees == 1) {
      --live;
    }
    return;
  }
  --live;
  ReturnToHeap(block);
}

}  // namespace

namespace allocation_tracker {

long Live() { return live; }
long Made() { return made; }
std::size_t BytesMade() { return bytesMade; }

void Watch(const void* block) {
  for (Watched& entry : watched) {
    if (entry.block == nullptr) {
      entry = Watched{block, 0};
      return;
    }
  }
  std::abort();
}

int FreesOf(const void* block) {
  const Watched* entry = FindWatched(block);
  return entry != nullptr ? entry->frees : 0;
}

void StopWatching(const void* block) {
  if (Watched* entry = FindWatched(block)) {
    if (entry->frees > 0) {
      ReturnToHeap(const_cast<void*>(block));
    }
    *entry = Watched{nullptr, 0};
  }
}

void MakeNextAllocationOdd() { nextIsOdd = true; }

void FailAfter(long countdown) {
  failCountdown = countdown;
  failed = false;
}

bool Failed() { return failed; }

}  // namespace allocation_tracker

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
