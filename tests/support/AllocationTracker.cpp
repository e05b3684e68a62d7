// The global operator new and delete of the allocation test program.
#include "AllocationTracker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Each heap block begins with a header that keeps the size asked for; the
// block handed out follows it, so that it keeps the heap's alignment.
constexpr std::size_t kHeader = 16;

// A freed block is filled with kFreedByte and kept from the heap for a while
// (the last kQuarantined frees), so that a read of it after its free meets
// the pattern, not a new owner's data, and a write shows when it leaves:
// a use after free fails the plain test run, not only a sanitizer's.
constexpr unsigned char kFreedByte = 0xA5;
constexpr std::size_t kMostPoisoned = 1 << 16;  // bytes filled at most
constexpr int kQuarantined = 256;
void* quarantine[kQuarantined];
int nextQuarantined = 0;

// The header: the size asked for, then where in the heap block the block
// handed out began (kHeader, or one more for an odd block).
struct Header {
  std::size_t size;
  std::size_t offset;
};
static_assert(sizeof(Header) <= kHeader);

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
  void* heapBlock = std::malloc(kHeader + (size == 0 ? 1 : size) + (odd ? 1 : 0));
  if (heapBlock == nullptr) {
    throw std::bad_alloc();
  }
  const Header header{size, 0};
  std::memcpy(heapBlock, &header, sizeof header);
  void* block = static_cast<char*>(heapBlock) + kHeader;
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

// Where the heap block of `block` begins; forgets an odd block.
char* HeapBlockOf(void* block) {
  const void** odd = std::find(std::begin(oddBlocks), std::end(oddBlocks), block);
  if (odd != std::end(oddBlocks)) {
    *odd = nullptr;
    block = static_cast<char*>(block) - 1;
  }
  return static_cast<char*>(block) - kHeader;
}

Header HeaderOf(const char* heapBlock) {
  Header header{};
  std::memcpy(&header, heapBlock, sizeof header);
  return header;
}

// Frees a quarantined block, once it is seen untouched since its free.
void LeaveQuarantine(char* heapBlock) {
  const Header header = HeaderOf(heapBlock);
  const char* poisoned = heapBlock + header.offset;
  const char* end = poisoned + std::min(header.size, kMostPoisoned);
  if (std::any_of(poisoned, end,
                  [](char byte) { return static_cast<unsigned char>(byte) != kFreedByte; })) {
    std::fputs("allocation_tracker: a freed block was written to after its free\n", stderr);
    std::abort();
  }
  std::free(heapBlock);
}

// Gives `block` back to the heap, from where it began.
void ReturnToHeap(void* block) { std::free(HeapBlockOf(block)); }

// Fills `block` with the freed pattern and keeps it from the heap until
// kQuarantined later frees.
void Quarantine(void* block) {
  char* heapBlock = HeapBlockOf(block);
  Header header = HeaderOf(heapBlock);
  header.offset = static_cast<std::size_t>(static_cast<char*>(block) - heapBlock);
  std::memcpy(heapBlock, &header, sizeof header);
  std::memset(block, kFreedByte, std::min(header.size, kMostPoisoned));
  void*& slot = quarantine[nextQuarantined];
  nextQuarantined = (nextQuarantined + 1) % kQuarantined;
  if (slot != nullptr) {
    LeaveQuarantine(static_cast<char*>(slot));
  }
  slot = heapBlock;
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
  Quarantine(block);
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
