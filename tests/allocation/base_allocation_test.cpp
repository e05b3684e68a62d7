// What RQ0BASE allocates: nothing for short or unprinted strings, nothing
// for a hash table before its first item, a bounded amount for that item
// whatever the size hint, and few growths to a hint that is filled.
#include "AllocationTracker.h"

#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace tracker = allocation_tracker;

TEST(BaseAllocations, ShortStringsAndUnprintedStringsDoNotAllocate) {
  const long before = tracker::Made();
  {
    const QELUnicodeString a("abc");
    const QELUnicodeString b(u"\u00E9\U0001F600");
    QELUnicodeString c(a);
    c = b;
    const QELUnicodeString d(std::move(c));
    EXPECT_FALSE(a == d);
    EXPECT_EQ(a.SearchSubString("c", 0, QELUnicodeString::QELSearchForward), 2);
  }
  EXPECT_EQ(tracker::Made(), before);

  // The narrow form is made on the first print only.
  const QELUnicodeString printed("abc");
  const long beforeCast = tracker::Made();
  ASSERT_STREQ(printed.CastToCharPtr(), "abc");
  const long afterCast = tracker::Made();
  EXPECT_GE(afterCast, beforeCast + 1);
  ASSERT_STREQ(printed.CastToCharPtr(), "abc");
  EXPECT_EQ(tracker::Made(), afterCast);
}

// A string already on the heap that grows keeps one block: each way of
// growing it frees the block it leaves, and the last one goes with it.
TEST(BaseAllocations, AStringThatGrowsOnTheHeapFreesTheBlockItLeaves) {
  static const QELUnicodeString kLonger(std::string(300, 'b'));
  static const std::string kLongerStill(600, 'c');
  using Growth = void (*)(QELUnicodeString&);
  const std::pair<const char*, Growth> growths[] = {
      {"copy assignment", [](QELUnicodeString& text) { text = kLonger; }},
      {"UTF-8 assignment", [](QELUnicodeString& text) { text = kLongerStill.c_str(); }},
  };
  for (const auto& [name, grow] : growths) {
    SCOPED_TRACE(name);
    const long before = tracker::Live();
    {
      QELUnicodeString text(std::string(100, 'a'));
      const long holding = tracker::Live();
      ASSERT_GT(holding, before);
      grow(text);
      EXPECT_EQ(tracker::Live(), holding);
    }
    EXPECT_EQ(tracker::Live(), before);
  }
}

unsigned int HashOf(void* item) { return static_cast<unsigned int>(*static_cast<int*>(item)); }
int Equal(void* a, void* b) { return *static_cast<int*>(a) == *static_cast<int*>(b) ? 1 : 0; }

TEST(BaseAllocations, SizeHintsReserveNothingUpFrontAndLittleForTheFirstItem) {
  constexpr std::size_t kFarMoreThanOneItemNeeds = 1 << 20;
  for (int hint : {INT_MIN, -1, 0, 1, 16, 100000, INT_MAX}) {
    SCOPED_TRACE(hint);
    const long before = tracker::Made();
    QELSysSimpleHashTable table(hint, &HashOf, &Equal);
    EXPECT_EQ(tracker::Made(), before);
    int item = 7;
    const std::size_t bytesBefore = tracker::BytesMade();
    ASSERT_EQ(table.Insert(&item), 1);
    EXPECT_LT(tracker::BytesMade() - bytesBefore, kFarMoreThanOneItemNeeds);
  }
}

// The bytes the first Insert into a table of hint `hint` allocates.
std::size_t FirstReservation(int hint) {
  QELSysSimpleHashTable table(hint, &HashOf, &Equal);
  int item = 7;
  const std::size_t bytesBefore = tracker::BytesMade();
  table.Insert(&item);
  return tracker::BytesMade() - bytesBefore;
}

// A hint of 0 or less is no hint: such tables start as the default one does,
// and the smallest table takes four items before it first grows.
TEST(BaseAllocations, HintsOfZeroOrLessAreTheDefaultAndTheSmallestTableTakesFour) {
  const std::size_t unhinted = FirstReservation(-1);
  EXPECT_EQ(FirstReservation(0), unhinted);
  EXPECT_EQ(FirstReservation(INT_MIN), unhinted);

  QELSysSimpleHashTable smallest(1, &HashOf, &Equal);
  int items[4] = {1, 2, 3, 4};
  ASSERT_EQ(smallest.Insert(&items[0]), 1);
  const long afterFirst = tracker::Made();
  for (int* item = items + 1; item != items + 4; ++item) {
    ASSERT_EQ(smallest.Insert(item), 1);
  }
  EXPECT_EQ(tracker::Made(), afterFirst);
}

// Swap exchanges the hints too: each table then reserves for the hint it
// received.
TEST(BaseAllocations, SwapExchangesTheSizeHints) {
  QELSysSimpleHashTable hinted(100000, &HashOf, &Equal);
  QELSysSimpleHashTable unhinted(0, &HashOf, &Equal);
  hinted.Swap(unhinted);
  int item = 7;
  std::size_t bytesBefore = tracker::BytesMade();
  ASSERT_EQ(unhinted.Insert(&item), 1);
  const std::size_t receivedTheHint = tracker::BytesMade() - bytesBefore;
  bytesBefore = tracker::BytesMade();
  ASSERT_EQ(hinted.Insert(&item), 1);
  const std::size_t receivedNone = tracker::BytesMade() - bytesBefore;
  EXPECT_EQ(receivedTheHint, FirstReservation(100000));
  EXPECT_EQ(receivedNone, FirstReservation(0));
  EXPECT_GT(receivedTheHint, receivedNone);
}

// A table filled to its hint goes there in a few growths, each of two
// blocks, not by doubling from its first reservation; its index then takes
// 36 bytes an item (half full, a slot of 16 bytes each, and a position of
// 4), and the smaller ones before it, together, under a third of that: the
// last of them took an eighth of the hint, not most of it.
TEST(BaseAllocations, FillingToTheHintGrowsInFewSteps) {
  constexpr int kItems = 100000;
  std::vector<int> items(kItems);
  QELSysSimpleHashTable table(kItems, &HashOf, &Equal);
  const long before = tracker::Made();
  const std::size_t bytesBefore = tracker::BytesMade();
  for (int i = 0; i < kItems; ++i) {
    items[static_cast<std::size_t>(i)] = i;
    ASSERT_EQ(table.Insert(&items[static_cast<std::size_t>(i)]), 1);
  }
  EXPECT_LE(tracker::Made() - before, 4 * 2);
  EXPECT_LE(tracker::BytesMade() - bytesBefore, std::size_t{48} * kItems);
}

}  // namespace
