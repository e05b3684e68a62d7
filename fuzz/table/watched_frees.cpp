// The table fuzzer's watch on frees, and the replaced global operator new
// and delete that feed it.
#include "watched_frees.h"

#include "check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace tablefuzz::watch {

namespace {

// Open addressing without removal; cleared at the start of every input. An
// input runs at most a few hundred operations, each watching at most two.
constexpr std::size_t kSlots = 4096;
std::array<Watched, kSlots> slots{};
std::array<std::size_t, kSlots> usedSlots{};
std::size_t usedCount = 0;

constexpr std::size_t kMostNeverFreed = 16;
std::array<const void*, kMostNeverFreed> neverFreed{};
std::size_t neverFreedCount = 0;

std::atomic<long> allocations{0};
std::atomic<long> deallocations{0};
bool nextAllocationIsOdd = false;

std::size_t HomeOf(const void* address) {
  auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 52);  // 12 bits
}

bool IsNeverFreed(const void* address) {
  return std::find(neverFreed.begin(),
                   neverFreed.begin() + static_cast<std::ptrdiff_t>(neverFreedCount),
                   address) != neverFreed.begin() + static_cast<std::ptrdiff_t>(neverFreedCount);
}

// Called by every operator delete, before the memory goes back.
void NoteFree(void* address) {
  if (address == nullptr) {
    return;
  }
  ++deallocations;
  CHECK(!IsNeverFreed(address), "borrowed pool object %p was freed", address);
  if (Watched* watched = Find(address); watched != nullptr && !watched->settled) {
    ++watched->frees;
    CHECK(watched->frees <= watched->expectedFrees,
          "handed-over block %p freed %d time(s) while the model expects %d", address,
          watched->frees, watched->expectedFrees);
  }
}

}  // namespace

Watched* Find(const void* address) {
  for (std::size_t slot = HomeOf(address);; slot = (slot + 1) % kSlots) {
    if (slots[slot].address == address) {
      return &slots[slot];
    }
    if (slots[slot].address == nullptr) {
      return nullptr;
    }
  }
}

void Start(const void* address) {
  CHECK(usedCount < kSlots / 2, "too many watched blocks");
  std::size_t slot = HomeOf(address);
  while (slots[slot].address != nullptr && slots[slot].address != address) {
    slot = (slot + 1) % kSlots;
  }
  if (slots[slot].address == nullptr) {
    usedSlots[usedCount++] = slot;
  } else {
    CHECK(slots[slot].settled, "a new block at the address of a live watched one");
  }
  slots[slot] = Watched{address, 0, 0, false};
}

void Reset() {
  for (std::size_t i = 0; i < usedCount; ++i) {
    slots[usedSlots[i]] = Watched{};
  }
  usedCount = 0;
}

bool IsLiveWatched(const void* address) {
  const Watched* watched = address != nullptr ? Find(address) : nullptr;
  return watched != nullptr && !watched->settled;
}

void NeverFree(const void* address) {
  CHECK(neverFreedCount < kMostNeverFreed, "pool too large");
  neverFreed[neverFreedCount++] = address;
}

const Watched* FirstUnsettled() {
  for (std::size_t i = 0; i < usedCount; ++i) {
    if (!slots[usedSlots[i]].settled) {
      return &slots[usedSlots[i]];
    }
  }
  return nullptr;
}

long LiveAllocations() { return allocations - deallocations; }

void MakeNextAllocationOdd() { nextAllocationIsOdd = true; }

}  // namespace tablefuzz::watch

namespace {

void* Allocate(std::size_t size) {
  const bool odd = std::exchange(tablefuzz::watch::nextAllocationIsOdd, false);
  void* block = std::malloc((size == 0 ? 1 : size) + (odd ? 1 : 0));
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  ++tablefuzz::watch::allocations;
  return odd ? static_cast<char*>(block) + 1 : block;
}

void Deallocate(void* block) noexcept {
  tablefuzz::watch::NoteFree(block);
  if ((reinterpret_cast<std::uintptr_t>(block) & 1) != 0) {
    block = static_cast<char*>(block) - 1;
  }
  std::free(block);
}

}  // namespace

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
void operator delete(void* block) noexcept { Deallocate(block); }
void operator delete[](void* block) noexcept { Deallocate(block); }
void operator delete(void* block, std::size_t) noexcept { Deallocate(block); }
void operator delete[](void* block, std::size_t) noexcept { Deallocate(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Deallocate(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Deallocate(block); }
