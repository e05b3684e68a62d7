// The nothrow `new` of a string when memory runs out: null for a failed
// allocation of the string itself, and its block freed again when the
// constructor throws after it.
#include "AllocationTracker.h"

#include <QELUnicodeString.h>

#include <gtest/gtest.h>

#include <new>

namespace {

namespace tracker = allocation_tracker;

TEST(UnicodeStringNewFormsAllocation, NothrowNewAnswersNullWithoutMemory) {
  const long live = tracker::Live();
  tracker::FailAfter(1);
  const QELUnicodeString* text = new (std::nothrow) QELUnicodeString(u"short");
  tracker::FailAfter(0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(tracker::Live(), live);
}

TEST(UnicodeStringNewFormsAllocation, NothrowNewFreesTheStringWhenItsConstructorThrows) {
  const long live = tracker::Live();
  // The string's block is the first allocation, its units' the second.
  tracker::FailAfter(2);
  EXPECT_THROW(
      static_cast<void>(new (std::nothrow) QELUnicodeString(u"a text longer than nine units")),
      std::bad_alloc);
  EXPECT_TRUE(tracker::Failed());
  tracker::FailAfter(0);
  EXPECT_EQ(tracker::Live(), live);
}

}  // namespace
