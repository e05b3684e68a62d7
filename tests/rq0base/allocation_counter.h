// Counts the program's heap allocations, so that a test can check what an
// operation allocates: nothing for short strings, nothing before a table's
// first item, no more than its items need for a large size hint.
#ifndef RQ0BASE_TESTS_ALLOCATION_COUNTER_H
#define RQ0BASE_TESTS_ALLOCATION_COUNTER_H

#include <cstddef>

// Whether the counter sees what RQ0BASE allocates. A Windows DLL keeps its own
// operator new, out of the reach of the program's replacement.
#if defined(_WIN32) && !defined(RQ0BASE_STATIC)
constexpr bool kCountsLibraryAllocations = false;
#else
constexpr bool kCountsLibraryAllocations = true;
#endif

// Allocations and bytes requested through the global operator new since the
// counter was made, on any thread.
class AllocationCounter {
public:
  AllocationCounter() noexcept;
  std::size_t Allocations() const noexcept;
  std::size_t Bytes() const noexcept;

private:
  std::size_t allocationsAtStart_;
  std::size_t bytesAtStart_;
};

#endif
