// What the ownership and allocation-failure tests share: heap blocks whose
// frees are counted, and a sweep that makes each allocation of an operation
// fail in turn.
#ifndef RDMUTILS_TESTS_OWNERSHIP_CHECKS_H
#define RDMUTILS_TESTS_OWNERSHIP_CHECKS_H

#include "AllocationTracker.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <sstream>
#include <string>
#include <utility>

namespace ownership_checks {

// Counts the frees of a live block, whoever allocated it, for as long as the
// watch lasts.
class FreeWatch {
public:
  explicit FreeWatch(const void* block) : block_(block) { allocation_tracker::Watch(block_); }
  ~FreeWatch() { Stop(); }
  FreeWatch(const FreeWatch&) = delete;
  FreeWatch& operator=(const FreeWatch&) = delete;

  int Frees() const { return allocation_tracker::FreesOf(block_); }
  // Ends the watch early, handing a block freed meanwhile back to the heap.
  void Stop() {
    if (block_ != nullptr) {
      allocation_tracker::StopWatching(std::exchange(block_, nullptr));
    }
  }

private:
  const void* block_;  // null once the watch has ended
};

// Where a WatchedBlock lies: where the heap puts it, or at an odd address, as
// a replacement operator new may answer for a small block.
enum class BlockAddress { Aligned, Odd };

// A block from ::operator new, the kind a caller hands over with mode 0,
// with its frees counted. If nobody freed it, it is freed when it goes.
class WatchedBlock {
public:
  explicit WatchedBlock(BlockAddress address = BlockAddress::Aligned)
      : block_(New(address)), watch_(block_) {}
  ~WatchedBlock() {
    const bool freed = watch_.Frees() != 0;
    watch_.Stop();
    if (!freed) {
      ::operator delete(block_);
    }
  }
  WatchedBlock(const WatchedBlock&) = delete;
  WatchedBlock& operator=(const WatchedBlock&) = delete;

  void* get() const { return block_; }
  int Frees() const { return watch_.Frees(); }

private:
  static constexpr std::size_t kBytes = 24;
  static void* New(BlockAddress address) {
    if (address == BlockAddress::Odd) {
      allocation_tracker::MakeNextAllocationOdd();
    }
    return ::operator new(kBytes);
  }
  void* block_;
  FreeWatch watch_;
};

// A pointer as text, for the scenes' observations.
inline std::string Show(const void* pointer) {
  std::ostringstream text;
  text << pointer;
  return text.str();
}

// The number of failed expectations of the running test so far.
inline int FailuresSoFar() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test != nullptr ? test->result()->total_part_count() : 0;
}

// Runs `operation` with its first allocation failing, then with its second
// failing, and so on, until a run meets no failure. After each failed run it
// expects std::bad_alloc to have reached this caller and every allocation of
// the run to have been freed, then calls `expectUnchanged(failing)` for what
// the run must have left as it was (`failing` numbers the failed allocation).
// Answers the number of failed runs, which is the number of allocations the
// operation makes. Once a run breaks an expectation the later runs are no
// longer checked, so that one fault is reported once.
//
// Nothing here allocates between a count of live allocations and the next:
// a SCOPED_TRACE would, and gtest keeps some of that storage.
template <class Operation, class ExpectUnchanged>
long SweepAllocationFailures(Operation&& operation, ExpectUnchanged&& expectUnchanged) {
  constexpr long kMostAllocations = 10000;
  const int failuresBefore = FailuresSoFar();
  for (long failing = 1; failing <= kMostAllocations; ++failing) {
    const long liveBefore = allocation_tracker::Live();
    bool reachedCaller = false;
    allocation_tracker::FailAfter(failing);
    try {
      operation();
    } catch (const std::bad_alloc&) {
      reachedCaller = true;
    }
    const bool failed = allocation_tracker::Failed();
    allocation_tracker::FailAfter(0);
    const long leaked = allocation_tracker::Live() - liveBefore;
    if (!failed) {
      EXPECT_FALSE(reachedCaller) << "std::bad_alloc without an injected failure";
      return failing - 1;
    }
    if (FailuresSoFar() == failuresBefore) {
      EXPECT_TRUE(reachedCaller) << "allocation " << failing
                                 << " failed: std::bad_alloc did not reach the caller";
      EXPECT_EQ(leaked, 0) << "allocation " << failing << " failed: allocations leaked";
      expectUnchanged(failing);
    }
  }
  ADD_FAILURE() << "the operation still allocates after " << kMostAllocations << " allocations";
  return kMostAllocations;
}

// The sweep over a scene: a test's tables with the objects and blocks they
// hold. `scene.Observe()` answers what a caller sees of the tables (a
// std::vector<std::string>), `scene.Counts()` the references held on each
// counted object and the frees of each watched block (a std::vector<int>);
// after each failed run both must be as before the sweep, and
// `expectAlsoUnchanged(failing)` checks what else the run must not change.
template <class Scene, class Operation, class ExpectAlsoUnchanged>
long SweepLeavingSceneUnchanged(Scene& scene, Operation&& operation,
                                ExpectAlsoUnchanged&& expectAlsoUnchanged) {
  const auto seen = scene.Observe();
  const auto counts = scene.Counts();
  return SweepAllocationFailures(std::forward<Operation>(operation), [&](long failing) {
    EXPECT_EQ(scene.Observe(), seen) << "allocation " << failing << " failed: contents changed";
    EXPECT_EQ(scene.Counts(), counts)
        << "allocation " << failing << " failed: references or frees changed";
    expectAlsoUnchanged(failing);
  });
}

template <class Scene, class Operation>
long SweepLeavingSceneUnchanged(Scene& scene, Operation&& operation) {
  return SweepLeavingSceneUnchanged(scene, std::forward<Operation>(operation), [](long) {});
}

// Constructs a string table with its first allocation failing, then its
// second, and so on. A failed copy of the name must reach the caller as
// std::bad_alloc and leave nothing allocated; a failed creation of the
// underlying table is caught, and `expectNoTable(table)` checks the table
// that is left without one. Answers how many constructions ended so.
template <class Table, class Name, class ExpectNoTable>
int SweepConstruction(const Name& name, ExpectNoTable&& expectNoTable) {
  int withoutTable = 0;
  for (long failing = 1;; ++failing) {
    const long liveBefore = allocation_tracker::Live();
    allocation_tracker::FailAfter(failing);
    try {
      Table table(name, 8);
      const bool failed = allocation_tracker::Failed();
      allocation_tracker::FailAfter(0);
      if (!failed) {
        break;
      }
      ++withoutTable;
      expectNoTable(table);
    } catch (const std::bad_alloc&) {
      allocation_tracker::FailAfter(0);
    }
    EXPECT_EQ(allocation_tracker::Live(), liveBefore)
        << "allocation " << failing << " failed: allocations leaked";
  }
  return withoutTable;
}

}  // namespace ownership_checks

#endif
