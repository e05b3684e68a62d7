// A replacement of the global operator new and delete for test programs
// linked with the static libraries: counts live allocations, tells whether a
// given block has been freed and how often, can make one chosen allocation
// fail with std::bad_alloc, and can hand out a block at an odd address.
// Freed blocks are filled with a pattern and kept from reuse for a while, so
// that a use after free makes the plain run fail.
#ifndef RDMUTILS_TESTS_ALLOCATION_TRACKER_H
#define RDMUTILS_TESTS_ALLOCATION_TRACKER_H

#include <cstddef>

namespace allocation_tracker {

// Allocations made and not yet freed, over the whole program.
long Live();
// Allocations made since the program started, and the bytes they asked for.
long Made();
std::size_t BytesMade();

// Starts counting frees of `block`, a live allocation. A watched block is
// not given back to the heap until StopWatching, so a second free is counted
// instead of corrupting the heap.
void Watch(const void* block);
// How often `block` was freed since Watch.
int FreesOf(const void* block);
// Stops counting, giving the block back to the heap if it was freed.
void StopWatching(const void* block);

// Makes the next allocation answer an address whose lowest bit is set, as a
// replacement operator new may for a small block; freeing it is as for any
// other.
void MakeNextAllocationOdd();

// Makes the allocation `countdown` allocations from now fail (1: the next
// one); 0 turns failing off.
void FailAfter(long countdown);
// Whether the chosen allocation has failed since FailAfter.
bool Failed();

}  // namespace allocation_tracker

#endif
