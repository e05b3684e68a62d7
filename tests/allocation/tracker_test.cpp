// The allocation tracker itself: what the ownership tests rely on.
#include "AllocationTracker.h"

#include <gtest/gtest.h>

#include <new>

namespace {

namespace tracker = allocation_tracker;

TEST(AllocationTracker, CountsFreesOfAWatchedBlock) {
  const long before = tracker::Live();
  void* block = ::operator new(16);
  EXPECT_EQ(tracker::Live(), before + 1);
  tracker::Watch(block);
  // Freed through a copy the compiler cannot follow: the block is only
  // counted, never reused, so reading its address afterwards is sound.
  void* volatile sameBlock = block;
  ::operator delete(sameBlock);
  EXPECT_EQ(tracker::FreesOf(block), 1);
  ::operator delete(sameBlock);
  EXPECT_EQ(tracker::FreesOf(block), 2);
  tracker::StopWatching(block);
  EXPECT_EQ(tracker::Live(), before);
}

TEST(AllocationTracker, FailsTheChosenAllocationOnly) {
  tracker::FailAfter(2);
  void* first = ::operator new(8);
  EXPECT_THROW(static_cast<void>(::operator new(8)), std::bad_alloc);
  EXPECT_TRUE(tracker::Failed());
  void* third = ::operator new(8);
  ::operator delete(first);
  ::operator delete(third);
  tracker::FailAfter(0);
}

}  // namespace
