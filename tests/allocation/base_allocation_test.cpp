// What RQ0BASE allocates: nothing for short or unprinted strings, nothing
// for a hash table before its first item, a bounded amount for that item
// whatever the size hint, and few growths to a hint that is filled.
#include "AllocationTracker.h"

#include <QELFatalError.h>
#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <memory>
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

// A string is the size of std::u16string, keeps 9 units inside itself, and
// takes one heap block for any longer text; NewCopy's block holds the
// string with its units running on past its end, and `delete` frees it.
TEST(BaseAllocations, AStringTakesOneBlockAtMostAndNewCopyOneSizedToItsText) {
  static_assert(sizeof(QELUnicodeString) <= 32);
  struct Case {
    std::size_t units;
    long blocks;
  };
  for (const Case c : {Case{9, 0}, Case{10, 1}, Case{100000, 1}}) {
    SCOPED_TRACE(c.units);
    const std::u16string text(c.units, u'k');
    const long before = tracker::Made();
    const QELUnicodeString string{std::u16string_view(text)};
    EXPECT_EQ(tracker::Made() - before, c.blocks);
  }

  for (const std::size_t units :
       {std::size_t{0}, std::size_t{9}, std::size_t{10}, std::size_t{200}}) {
    SCOPED_TRACE(units);
    const std::u16string text(units, u'c');
    const long liveBefore = tracker::Live();
    const long before = tracker::Made();
    const std::size_t bytesBefore = tracker::BytesMade();
    std::unique_ptr<QELUnicodeString> copy = QELUnicodeString::NewCopy(text);
    EXPECT_EQ(tracker::Made() - before, 1);
    // The object, and the units past the nine it holds.
    const std::size_t tail = units <= 9 ? 0 : (units - 9) * sizeof(char16_t);
    EXPECT_EQ(tracker::BytesMade() - bytesBefore, sizeof(QELUnicodeString) + tail);
    EXPECT_TRUE(copy->View() == text);

    // A longer text goes to a block of its own, freed with the copy.
    *copy = QELUnicodeString(std::u16string(units + 300, u'l'));
    copy.reset();
    EXPECT_EQ(tracker::Live(), liveBefore);
  }
}

int gFatalReports = 0;
void CountReport(const char*, const char*, const char*, const char*, const char*, int) {
  ++gFatalReports;
}

// Moving a long text out of its NewCopy block copies it; without memory for
// the copy the move reports the failure and keeps the text where it was.
TEST(BaseAllocations, AMoveOutOfANewCopyBlockCopiesAndSurvivesAFailedAllocation) {
  const std::u16string text(40, u'm');
  std::unique_ptr<QELUnicodeString> copy = QELUnicodeString::NewCopy(text);
  const long before = tracker::Made();
  QELUnicodeString moved(std::move(*copy));
  EXPECT_EQ(tracker::Made() - before, 1);
  EXPECT_TRUE(moved.View() == text);
  EXPECT_EQ(copy->GetLengthInChar(), 0);

  copy = QELUnicodeString::NewCopy(text);
  gFatalReports = 0;
  const QELFatalErrorHandler previous = QELSetFatalErrorHandler(CountReport);
  tracker::FailAfter(1);
  QELUnicodeString target(std::move(*copy));
  const bool failed = tracker::Failed();
  tracker::FailAfter(0);
  QELSetFatalErrorHandler(previous);
  ASSERT_TRUE(failed);
  EXPECT_EQ(gFatalReports, 1);
  EXPECT_EQ(target.GetLengthInChar(), 0);
  EXPECT_TRUE(copy->View() == text);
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

// The last growth before the hint comes with an eighth of the hint stored,
// not later, so that it moves no more than that.
TEST(BaseAllocations, TheLastGrowthBeforeTheHintMovesAnEighthOfIt) {
  constexpr int kItems = 100000;
  std::vector<int> items(kItems);
  QELSysSimpleHashTable table(kItems, &HashOf, &Equal);
  int storedAtLastGrowth = 0;
  for (int i = 0; i < kItems; ++i) {
    items[static_cast<std::size_t>(i)] = i;
    const long before = tracker::Made();
    ASSERT_EQ(table.Insert(&items[static_cast<std::size_t>(i)]), 1);
    if (tracker::Made() != before) {
      storedAtLastGrowth = i;
    }
  }
  EXPECT_LE(storedAtLastGrowth, kItems / 8);
}

}  // namespace
