// The global operator new and delete of the allocation test program.
#include "AllocationTracker.h"

#include <cstdlib>
#include <new>

namespace {

// A fixed table of watched blocks: the tracker itself must not allocate.
struct Watched {
  const void* block;
  int frees;
};
constexpr int kMaxWatched = 64;
Watched watched[kMaxWatched];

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
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  ++live;
  ++made;
  bytesMade += size;
  return block;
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
  std::free(block);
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
      std::free(const_cast<void*>(block));
    }
    *entry = Watched{nullptr, 0};
  }
}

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
