// Watching frees for the table fuzzer. The global operator new and delete
// are replaced (watched_frees.cpp) so that every allocation is counted and
// every free is seen the moment it happens: a block or string handed over
// to a table is watched by address, and freeing it once more than the model
// allows so far, or freeing any object of the borrowed pool at all, stops
// the run there, with the freeing call on the stack.
#ifndef RDMUTILS_FUZZ_TABLE_WATCHED_FREES_H
#define RDMUTILS_FUZZ_TABLE_WATCHED_FREES_H

namespace tablefuzz::watch {

struct Watched {
  const void* address;  // null for an unused slot
  int expectedFrees;    // how many frees the model allows so far
  int frees;
  bool settled;  // freed as expected and checked; its address may be reused
};

// The watch on `address`, settled or not, or null.
Watched* Find(const void* address);
// Starts watching a new block, which nobody may free yet.
void Start(const void* address);
// Forgets every watch, at the start of an input.
void Reset();
bool IsLiveWatched(const void* address);
// The first watched block not yet settled, or null.
const Watched* FirstUnsettled();

// `address` belongs to the pool, which lives as long as the process.
void NeverFree(const void* address);

// Allocations made and not yet freed, by anyone.
long LiveAllocations();

// Makes the next allocation answer an address whose lowest bit is set; the
// heap's own blocks are aligned, so operator delete knows such a block again.
void MakeNextAllocationOdd();

}  // namespace tablefuzz::watch

#endif
