// QELSysSimpleHashTable and QELSimpleHashIt: storing, finding and removing
// items, equal items, dense positions, growth, weak hash callbacks and size
// hints, checked against a plain multimap model under random operations.
#include <QELFatalError.h>
#include <QELSysSimpleHashTable.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Item {
  int key;
  int serial;  // insertion order, to tell equal items apart
};

int compareCalls = 0;

unsigned int HashByKey(void* item) {
  return static_cast<unsigned int>(static_cast<Item*>(item)->key);
}
unsigned int HashFewValues(void* item) { return HashByKey(item) & 3u; }
unsigned int HashAllEqual(void*) { return 7; }

int CompareKeys(void* a, void* b) {
  ++compareCalls;
  if (a == nullptr || b == nullptr) {
    return -1;
  }
  return static_cast<Item*>(a)->key == static_cast<Item*>(b)->key ? 1 : 0;
}

Item* Probe(int key) {
  static Item probe;
  probe = Item{key, -1};
  return &probe;
}

void* Located(const QELSysSimpleHashTable& table, int key) { return table.Locate(Probe(key)); }

// The same lookup through the inline path that owners knowing their
// callbacks take.
void* LocatedKnown(const QELSysSimpleHashTable& table, QELSysSimpleHashTable::HashFunction hash,
                   int key) {
  Item* probe = Probe(key);
  return table.LocateKnown(hash(probe),
                           [probe](void* item) { return CompareKeys(item, probe) == 1; });
}

// `count` items with serials 0 to count - 1, keyed by serial modulo
// `distinctKeys`.
std::vector<Item> Items(int count, int distinctKeys) {
  std::vector<Item> items;
  items.reserve(static_cast<std::size_t>(count));
  for (int serial = 0; serial < count; ++serial) {
    items.push_back(Item{serial % distinctKeys, serial});
  }
  return items;
}

// Inserts every item, in order; true when each Insert answered 1.
bool InsertAll(QELSysSimpleHashTable& table, std::vector<Item>& items) {
  bool allStored = true;
  for (Item& item : items) {
    allStored = table.Insert(&item) == 1 && allStored;
  }
  return allStored;
}

// Every position from 0 to Size() - 1 holds an item, each item once.
std::multiset<void*> Walk(const QELSysSimpleHashTable& table) {
  std::multiset<void*> seen;
  for (int position = 0; position < table.Size(); ++position) {
    seen.insert(table.Get(position));
  }
  return seen;
}

TEST(SimpleHashTable, InsertLocateRemove) {
  QELSysSimpleHashTable table(0, &HashByKey, &CompareKeys);
  Item one{1, 0};
  Item two{2, 1};
  EXPECT_EQ(Located(table, 1), nullptr);
  EXPECT_EQ(table.Remove(&one), nullptr);

  EXPECT_EQ(table.Insert(&one), 1);
  EXPECT_EQ(table.Insert(&two), 1);
  EXPECT_EQ(table.Size(), 2);
  EXPECT_EQ(Located(table, 1), &one);
  EXPECT_EQ(Located(table, 2), &two);
  EXPECT_EQ(Located(table, 3), nullptr);

  EXPECT_EQ(table.Remove(&one), &one);
  EXPECT_EQ(table.Size(), 1);
  EXPECT_EQ(Located(table, 1), nullptr);
  EXPECT_EQ(table.Remove(&one), nullptr);
  EXPECT_EQ(table.Remove(nullptr), nullptr);
  EXPECT_EQ(Located(table, 2), &two);
}

TEST(SimpleHashTable, NullItemIsNotStored) {
  QELSysSimpleHashTable table(0, &HashByKey, &CompareKeys);
  EXPECT_EQ(table.Insert(nullptr), 0);
  EXPECT_EQ(table.Size(), 0);
  EXPECT_EQ(table.Get(0), nullptr);
}

TEST(SimpleHashTable, EqualItemsAreAllStoredAndTheNewestIsFound) {
  QELSysSimpleHashTable table(0, &HashByKey, &CompareKeys);
  Item first{5, 0};
  Item other{6, 1};
  Item second{5, 2};
  Item third{5, 3};
  for (Item* item : {&first, &other, &second, &third}) {
    ASSERT_EQ(table.Insert(item), 1);
  }
  EXPECT_EQ(table.Size(), 4);
  EXPECT_EQ(Located(table, 5), &third);

  // Removing an older item leaves the newest in place.
  EXPECT_EQ(table.Remove(&first), &first);
  EXPECT_EQ(Located(table, 5), &third);
  // Older ones show again as newer ones go.
  EXPECT_EQ(table.Remove(&third), &third);
  EXPECT_EQ(Located(table, 5), &second);

  // An item that merely equals a stored one is not taken out in its place.
  Item lookalike{5, 4};
  EXPECT_EQ(table.Remove(&lookalike), nullptr);
  EXPECT_EQ(Located(table, 5), &second);
  EXPECT_EQ(table.Size(), 2);

  // An item inserted again counts as the newest.
  ASSERT_EQ(table.Insert(&first), 1);
  EXPECT_EQ(Located(table, 5), &first);
  EXPECT_EQ(table.Remove(&second), &second);
  EXPECT_EQ(table.Remove(&first), &first);
  EXPECT_EQ(Located(table, 5), nullptr);
  EXPECT_EQ(Located(table, 6), &other);
}

TEST(SimpleHashTable, ReplaceTakesTheEqualItemsPlaceAndAnswersIt) {
  QELSysSimpleHashTable table(0, &HashByKey, &CompareKeys);
  Item first{5, 0};
  Item other{6, 1};
  Item second{5, 2};
  EXPECT_EQ(table.Replace(&first), nullptr);
  EXPECT_EQ(table.Replace(&other), nullptr);
  EXPECT_EQ(table.Replace(&second), &first);
  EXPECT_EQ(table.Size(), 2);
  EXPECT_EQ(Walk(table), (std::multiset<void*>{&second, &other}));
  EXPECT_EQ(Located(table, 5), &second);
  // The stored item itself, again: it stays stored once, nothing displaced.
  EXPECT_EQ(table.Replace(&second), nullptr);
  EXPECT_EQ(table.Size(), 2);
  EXPECT_EQ(table.Replace(nullptr), nullptr);
  EXPECT_EQ(table.Size(), 2);
  // The displaced item is no longer stored, the new one is found and removed.
  EXPECT_EQ(table.Remove(&first), nullptr);
  EXPECT_EQ(table.Remove(&second), &second);
  EXPECT_EQ(Located(table, 5), nullptr);
}

// Items whose compare answers -1 (here: a negative key) match nothing, so
// each is stored beside the others.
int CompareNonNegativeKeys(void* a, void* b) {
  if (static_cast<Item*>(a)->key < 0 || static_cast<Item*>(b)->key < 0) {
    return -1;
  }
  return CompareKeys(a, b);
}

int CompareNothingEqual(void*, void*) { return 0; }

// A stored item counts as equal to itself even under a compare that calls
// nothing equal: replacing it again leaves it stored once.
TEST(SimpleHashTable, ReplacingAStoredItemUnderACompareThatFindsNothingEqualKeepsItOnce) {
  QELSysSimpleHashTable table(0, &HashByKey, &CompareNothingEqual);
  Item item{3, 0};
  ASSERT_EQ(table.Replace(&item), nullptr);
  EXPECT_EQ(table.Replace(&item), nullptr);
  EXPECT_EQ(table.Size(), 1);
  EXPECT_EQ(table.Remove(&item), &item);
  EXPECT_EQ(table.Size(), 0);
}

TEST(SimpleHashTable, ReplaceNeverDisplacesAnItemThatMatchesNothing) {
  QELSysSimpleHashTable table(0, &HashByKey, &CompareNonNegativeKeys);
  Item a{-1, 0};
  Item b{-1, 1};
  EXPECT_EQ(table.Replace(&a), nullptr);
  EXPECT_EQ(table.Replace(&b), nullptr);
  EXPECT_EQ(Walk(table), (std::multiset<void*>{&a, &b}));
  // Still, each is itself: storing one again keeps it stored once.
  EXPECT_EQ(table.Replace(&a), nullptr);
  EXPECT_EQ(Walk(table), (std::multiset<void*>{&a, &b}));
}

// Among equal items stored by Insert, Replace displaces the one Locate finds.
TEST(SimpleHashTable, ReplaceDisplacesTheNewestOfEqualItems) {
  QELSysSimpleHashTable table(0, &HashByKey, &CompareKeys);
  Item older{5, 0};
  Item newer{5, 1};
  Item replacement{5, 2};
  table.Insert(&older);
  table.Insert(&newer);
  EXPECT_EQ(table.Replace(&replacement), &newer);
  EXPECT_EQ(Walk(table), (std::multiset<void*>{&older, &replacement}));
}

// Storing one key again and again costs one hash and one compare each time,
// however often it was stored before, and keys beside it stay as cheap.
TEST(SimpleHashTable, ReplacingOneKeyOverAndOverCostsOneProbeEachTime) {
  static int hashCalls = 0;
  const auto countingHash = [](void* item) {
    ++hashCalls;
    return HashByKey(item) * 2654435761u;
  };
  QELSysSimpleHashTable table(0, countingHash, &CompareKeys);
  std::deque<Item> items;
  for (int key = 0; key < 100; ++key) {
    items.push_back(Item{key, key});
    table.Replace(&items.back());
  }
  for (int serial = 0; serial < 10000; ++serial) {
    items.push_back(Item{7, serial});
    hashCalls = 0;
    compareCalls = 0;
    ASSERT_NE(table.Replace(&items.back()), nullptr);
    ASSERT_EQ(hashCalls, 1);
    ASSERT_EQ(compareCalls, 1);
  }
  EXPECT_EQ(table.Size(), 100);
  compareCalls = 0;
  EXPECT_EQ(Located(table, 8), &items[8]);
  EXPECT_EQ(compareCalls, 1);
}

// An item stored already is not stored again, wherever it stands among
// items equal to it: Replace leaves it stored once, so that one Remove takes
// it out. Both the callback path and the inline one.
TEST(SimpleHashTable, ReplaceOfAnItemStoredAmongEqualOnesKeepsItOnce) {
  for (const bool known : {false, true}) {
    for (std::size_t stored = 0; stored < 3; ++stored) {
      SCOPED_TRACE(testing::Message() << "known " << known << ", item " << stored);
      QELSysSimpleHashTable table(0, &HashByKey, &CompareKeys);
      std::vector<Item> items = Items(3, 1);
      ASSERT_TRUE(InsertAll(table, items));
      Item* const item = &items[stored];
      void* const displaced =
          known ? table.ReplaceKnown(item, HashByKey(item),
                                     [item](void* other) {
                                       return other == item || CompareKeys(other, item) == 1;
                                     })
                : table.Replace(item);
      EXPECT_EQ(displaced, nullptr);
      EXPECT_EQ(Walk(table), (std::multiset<void*>{&items[0], &items[1], &items[2]}));
      EXPECT_EQ(table.Remove(item), item);
      EXPECT_EQ(table.Remove(item), nullptr);
      EXPECT_EQ(table.Size(), 2);
    }
  }
}

// Compare that counts every call, and answers -1 for a negative key, so that
// such an item matches nothing, not even itself.
int CountedCompareNonNegativeKeys(void* a, void* b) {
  ++compareCalls;
  if (static_cast<Item*>(a)->key < 0 || static_cast<Item*>(b)->key < 0) {
    return -1;
  }
  return static_cast<Item*>(a)->key == static_cast<Item*>(b)->key ? 1 : 0;
}

// Items that match nothing, all of one hash, are stored, stored again and
// removed without a compare against one another: a few compares each,
// however many are stored. Keyed items of the same hash stay as cheap.
TEST(SimpleHashTable, ItemsThatMatchNothingAreNotComparedWithOneAnother) {
  constexpr int kCount = 2000;
  QELSysSimpleHashTable table(0, &HashAllEqual, &CountedCompareNonNegativeKeys);
  std::vector<Item> unmatched(kCount, Item{-1, 0});
  Item keyed{1, 0};
  Item sameKey{1, 1};
  compareCalls = 0;
  for (std::size_t index = 0; index < unmatched.size(); ++index) {
    if (index % 2 == 0) {
      ASSERT_EQ(table.Insert(&unmatched[index]), 1);
    } else {
      ASSERT_EQ(table.Replace(&unmatched[index]), nullptr);
    }
  }
  EXPECT_EQ(table.Size(), kCount);
  EXPECT_LE(compareCalls, 2 * kCount);
  compareCalls = 0;
  ASSERT_EQ(table.Replace(&keyed), nullptr);
  EXPECT_EQ(table.Replace(&sameKey), &keyed);
  EXPECT_EQ(table.Locate(&keyed), &sameKey);
  EXPECT_LE(compareCalls, 8);
  compareCalls = 0;
  for (Item& item : unmatched) {
    ASSERT_EQ(table.Replace(&item), nullptr);
  }
  EXPECT_LE(compareCalls, 2 * kCount);
  EXPECT_EQ(table.Size(), kCount + 1);
  compareCalls = 0;
  for (std::size_t index = 0; index < unmatched.size(); ++index) {
    Item* const item = &unmatched[index];
    ASSERT_EQ(index % 2 == 0 ? table.Remove(item) : table.Remove(item, HashAllEqual(item)), item);
  }
  EXPECT_EQ(compareCalls, 0);
  EXPECT_EQ(Walk(table), (std::multiset<void*>{&sameKey}));
}

// Callbacks and equal items included: the table that receives the items
// finds them by the hash they were stored with, and still answers the newest
// of equal ones. (The keys differ under the two hashes.)
TEST(SimpleHashTable, SwapExchangesTheWholeContents) {
  QELSysSimpleHashTable table(0, &HashByKey, &CompareKeys);
  QELSysSimpleHashTable empty(0, &HashFewValues, &CompareKeys);
  Item one{5, 0};
  Item two{6, 1};
  Item oneAgain{5, 2};
  table.Insert(&one);
  table.Insert(&two);
  table.Insert(&oneAgain);
  empty.Swap(table);
  EXPECT_EQ(table.Size(), 0);
  EXPECT_EQ(Located(table, 5), nullptr);
  EXPECT_EQ(empty.Size(), 3);
  EXPECT_EQ(Located(empty, 5), &oneAgain);
  EXPECT_EQ(empty.Remove(&oneAgain), &oneAgain);
  EXPECT_EQ(Located(empty, 5), &one);
  EXPECT_EQ(empty.Remove(&two), &two);
  // The emptied table works on with what it received.
  Item three{7, 2};
  EXPECT_EQ(table.Insert(&three), 1);
  EXPECT_EQ(Located(table, 7), &three);
}

// A walk by position tells that its positions no longer hold from Changes:
// every call that stores, replaces or removes an item moves it on, here and
// in a table swapped with this one; lookups and calls that change nothing
// leave it.
TEST(SimpleHashTable, ChangesMovesOnAtEveryChangeAndOnlyThen) {
  QELSysSimpleHashTable table(0, &HashByKey, &CountedCompareNonNegativeKeys);
  QELSysSimpleHashTable other(0, &HashByKey, &CountedCompareNonNegativeKeys);
  Item one{1, 0};
  Item oneAgain{1, 1};
  Item unmatched{-1, 2};
  Item other5{5, 3};
  const struct {
    const char* call;
    std::function<void()> run;
    bool changes;
  } steps[] = {
      {"Insert", [&] { table.Insert(&one); }, true},
      {"Insert(null)", [&] { table.Insert(nullptr); }, false},
      {"Replace displacing", [&] { table.Replace(&oneAgain); }, true},
      {"Replace of the stored item", [&] { table.Replace(&oneAgain); }, false},
      {"Replace storing anew", [&] { table.Replace(&other5); }, true},
      {"InsertMatchingNothing", [&] { table.InsertMatchingNothing(&unmatched); }, true},
      {"Locate", [&] { Located(table, 1); }, false},
      {"Remove of an item displaced", [&] { table.Remove(&one); }, false},
      {"Remove of an unmatched item", [&] { table.Remove(&unmatched, 0); }, true},
      {"Insert of an equal item", [&] { table.Insert(&one); }, true},
      {"Remove", [&] { table.Remove(&oneAgain); }, true},
      {"Swap", [&] { table.Swap(other); }, true},
      {"Swap back", [&] { other.Swap(table); }, true},
      {"RemoveAll", [&] { table.RemoveAll(); }, true},
  };
  for (const auto& step : steps) {
    const std::uint32_t before = table.Changes();
    const std::uint32_t otherBefore = other.Changes();
    step.run();
    EXPECT_EQ(table.Changes() != before, step.changes) << step.call;
    if (std::string(step.call).rfind("Swap", 0) == 0) {
      EXPECT_NE(other.Changes(), otherBefore) << step.call;
    }
  }
}

// One pointer stored twice is two items: each Remove takes out one of them,
// and the items moved to keep positions dense keep their own slots.
TEST(SimpleHashTable, SamePointerStoredTwiceIsRemovedOnceEach) {
  QELSysSimpleHashTable table(0, &HashByKey, &CompareKeys);
  Item x{1, 0};
  Item y{2, 1};
  for (Item* item : {&x, &y, &x}) {
    ASSERT_EQ(table.Insert(item), 1);
  }
  EXPECT_EQ(table.Remove(&y), &y);
  EXPECT_EQ(Walk(table), (std::multiset<void*>{&x, &x}));
  EXPECT_EQ(table.Remove(&x), &x);
  EXPECT_EQ(Located(table, 1), &x);
  EXPECT_EQ(table.Remove(&x), &x);
  EXPECT_EQ(table.Size(), 0);
  EXPECT_EQ(Located(table, 1), nullptr);
  EXPECT_EQ(table.Remove(&x), nullptr);
}

TEST(SimpleHashTable, PositionsAreDenseAndNullOutside) {
  QELSysSimpleHashTable table(4, &HashByKey, &CompareKeys);
  EXPECT_EQ(table.Get(0), nullptr);
  std::vector<Item> items = Items(10, 4);
  ASSERT_TRUE(InsertAll(table, items));
  for (int key : {0, 9, 4, 5}) {
    ASSERT_EQ(table.Remove(&items[static_cast<std::size_t>(key)]),
              &items[static_cast<std::size_t>(key)]);
  }
  std::multiset<void*> expected;
  for (int key : {1, 2, 3, 6, 7, 8}) {
    expected.insert(&items[static_cast<std::size_t>(key)]);
  }
  ASSERT_EQ(table.Size(), 6);
  EXPECT_EQ(Walk(table), expected);
  EXPECT_EQ(expected.count(nullptr), 0u);
  for (int outside : {-1, 6, 7, INT_MAX, INT_MIN}) {
    EXPECT_EQ(table.Get(outside), nullptr) << outside;
  }
}

// Positions do not follow the seeded hashes, so that what a table lists is
// the same from run to run: insertion order, through growth, until a
// removal moves the last item into the freed place; a replacement keeps
// its place.
TEST(SimpleHashTable, PositionsFollowInsertionUntilARemoval) {
  QELSysSimpleHashTable table(0, &HashByKey, &CompareKeys);
  std::vector<Item> items = Items(100, 100);
  ASSERT_TRUE(InsertAll(table, items));
  Item replacement{40, 100};
  ASSERT_EQ(table.Replace(&replacement), &items[40]);
  ASSERT_EQ(table.Remove(&items[10]), &items[10]);
  for (int position = 0; position < 99; ++position) {
    const void* expected = position == 10   ? &items[99]
                           : position == 40 ? &replacement
                                            : &items[static_cast<std::size_t>(position)];
    EXPECT_EQ(table.Get(position), expected) << position;
  }
}

TEST(SimpleHashTable, RemoveAllEmptiesAndTheTableStaysUsable) {
  QELSysSimpleHashTable table(0, &HashByKey, &CompareKeys);
  std::vector<Item> items = Items(100, 10);
  ASSERT_TRUE(InsertAll(table, items));
  table.RemoveAll();
  EXPECT_EQ(table.Size(), 0);
  EXPECT_EQ(table.Get(0), nullptr);
  EXPECT_EQ(Located(table, 3), nullptr);
  EXPECT_EQ(table.Remove(&items[3]), nullptr);

  ASSERT_EQ(table.Insert(&items[3]), 1);
  EXPECT_EQ(Located(table, 3), &items[3]);
  ASSERT_EQ(table.Insert(&items[13]), 1);
  EXPECT_EQ(Located(table, 3), &items[13]);
  EXPECT_EQ(table.Size(), 2);
}

// With every hash distinct, a lookup compares only against the item whose
// hash matches the probe's.
TEST(SimpleHashTable, ComparesOnlyOnAHashMatch) {
  QELSysSimpleHashTable table(0, &HashByKey, &CompareKeys);
  std::vector<Item> items = Items(1000, 1000);
  ASSERT_TRUE(InsertAll(table, items));
  compareCalls = 0;
  EXPECT_EQ(Located(table, 5000), nullptr);
  EXPECT_EQ(compareCalls, 0);
  EXPECT_EQ(Located(table, 10), &items[10]);
  EXPECT_EQ(compareCalls, 1);
  // Misses that land in runs of other hashes compare nothing either.
  compareCalls = 0;
  for (int key = 1000; key < 3000; ++key) {
    ASSERT_EQ(Located(table, key), nullptr);
  }
  EXPECT_EQ(compareCalls, 0);
}

// Until two equal items are stored, a lookup stops at its first match, even
// in a run of items that all share its hash.
TEST(SimpleHashTable, ALookupStopsAtTheFirstMatchWhileNoItemsAreEqual) {
  QELSysSimpleHashTable table(0, &HashAllEqual, &CompareKeys);
  std::vector<Item> items = Items(50, 50);
  ASSERT_TRUE(InsertAll(table, items));
  compareCalls = 0;
  EXPECT_EQ(Located(table, 0), &items[0]);
  EXPECT_EQ(compareCalls, 1);
}

int hashCalls = 0;
unsigned int CountedHashByKey(void* item) {
  ++hashCalls;
  return HashByKey(item);
}

// Removing hashes the removed item once, or not at all when its owner hands
// over the hash: the item that moves into the freed place is not hashed
// again, so a removal never reaches into another item.
TEST(SimpleHashTable, RemoveHashesNoItemButTheOneRemoved) {
  QELSysSimpleHashTable table(0, &CountedHashByKey, &CompareKeys);
  std::vector<Item> items = Items(1000, 1000);
  ASSERT_TRUE(InsertAll(table, items));
  hashCalls = 0;
  for (int key = 0; key < 500; ++key) {
    ASSERT_EQ(table.Remove(&items[static_cast<std::size_t>(key)]),
              &items[static_cast<std::size_t>(key)]);
  }
  EXPECT_EQ(hashCalls, 500);
  hashCalls = 0;
  for (int key = 500; key < 1000; ++key) {
    Item* item = &items[static_cast<std::size_t>(key)];
    ASSERT_EQ(table.Remove(item, HashByKey(item)), item);
  }
  EXPECT_EQ(hashCalls, 0);
  EXPECT_EQ(table.Size(), 0);
}

// Any hint, however small, negative or large, gives a table that takes
// every item. (What a hint allocates is checked by the allocation tests.)
TEST(SimpleHashTable, AnyHintGivesAWorkingTable) {
  for (int hint : {INT_MIN, -1, 0, 1, 16, 100000, INT_MAX}) {
    SCOPED_TRACE(hint);
    QELSysSimpleHashTable table(hint, &HashByKey, &CompareKeys);
    std::vector<Item> items = Items(2000, 2000);
    ASSERT_TRUE(InsertAll(table, items));
    EXPECT_EQ(table.Size(), 2000);
    for (Item& item : items) {
      ASSERT_EQ(Located(table, item.key), &item);
    }
  }
}

int layoutReports = 0;
void CountLayoutReport(const char*, const char*, const char*, const char*, const char*, int) {
  ++layoutReports;
}
void PrintLayoutReport(const char* message, const char*, const char*, const char*, const char*,
                       int) {
  std::fprintf(stderr, "reported: %s\n", message);
}

// An owner whose inline paths were compiled with this library's index
// layout goes on without a report; one compiled with another layout would
// miss what it looks up, so the mismatch is reported through QELFatalError
// and the process ends even when the handler returns.
TEST(SimpleHashTable, ConfirmsItsOwnIndexLayoutSilently) {
  const QELFatalErrorHandler previous = QELSetFatalErrorHandler(&CountLayoutReport);
  layoutReports = 0;
  QELSysSimpleHashTable::ConfirmIndexLayout(QELSysSimpleHashTable::kIndexLayout);
  QELSetFatalErrorHandler(previous);
  EXPECT_EQ(layoutReports, 0);
}

TEST(SimpleHashTableDeathTest, AnotherIndexLayoutIsFatal) {
  for (const unsigned layout :
       {0u, QELSysSimpleHashTable::kIndexLayout - 1, QELSysSimpleHashTable::kIndexLayout + 1}) {
    if (layout == QELSysSimpleHashTable::kIndexLayout) {
      continue;
    }
    SCOPED_TRACE(layout);
    EXPECT_DEATH(
        {
          QELSetFatalErrorHandler(&PrintLayoutReport);
          QELSysSimpleHashTable::ConfirmIndexLayout(layout);
        },
        "reported: .*index layout");
  }
}

// One run of random operations against the model.
struct ModelCase {
  const char* name;
  QELSysSimpleHashTable::HashFunction hash;
  int hint;
  int keyRange;          // keys are drawn from 0 to keyRange - 1
  std::size_t maxItems;  // inserts stop at this many stored items
  int insertPercent;     // the rest are removals and checks
  int operations;
  int removeAllEvery;  // 0: never
  int fullCheckEvery;  // operations between comparisons of everything
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class SimpleHashTableModel : public testing::TestWithParam<ModelCase> {
protected:
  // The most recently inserted stored item with `key`, by the model.
  Item* Newest(int key) const {
    Item* newest = nullptr;
    const auto range = model_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
      if (newest == nullptr || it->second->serial > newest->serial) {
        newest = it->second;
      }
    }
    return newest;
  }

  void ForgetModelItem(Item* item) {
    auto range = model_.equal_range(item->key);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == item) {
        model_.erase(it);
        return;
      }
    }
  }

  testing::AssertionResult TableMatchesModel(const QELSysSimpleHashTable& table) const {
    if (static_cast<std::size_t>(table.Size()) != stored_.size()) {
      return testing::AssertionFailure() << "size " << table.Size() << ", model " << stored_.size();
    }
    if (Walk(table) != std::multiset<void*>(stored_.begin(), stored_.end())) {
      return testing::AssertionFailure() << "positions do not meet each stored item once";
    }
    for (int key = 0; key < GetParam().keyRange; ++key) {
      if (Located(table, key) != Newest(key) ||
          LocatedKnown(table, GetParam().hash, key) != Newest(key)) {
        return testing::AssertionFailure() << "key " << key << " does not locate the newest item";
      }
    }
    return testing::AssertionSuccess();
  }

  std::unordered_multimap<int, Item*> model_;
  std::vector<Item*> stored_;
};

TEST_P(SimpleHashTableModel, AgreesWithTheModel) {
  const ModelCase& c = GetParam();
  QELSysSimpleHashTable table(c.hint, c.hash, &CompareKeys);
  std::deque<Item> pool;  // every item ever made; addresses stay put
  std::vector<Item*> removed;
  std::mt19937 random(12345);
  const auto draw = [&random](int bound) {
    return std::uniform_int_distribution<int>(0, bound - 1)(random);
  };

  for (int operation = 0; operation < c.operations; ++operation) {
    const int choice = draw(100);
    int key = draw(c.keyRange);
    if (c.removeAllEvery > 0 && operation % c.removeAllEvery == c.removeAllEvery - 1) {
      table.RemoveAll();
      model_.clear();
      stored_.clear();
    } else if (stored_.empty() || (choice < c.insertPercent && stored_.size() < c.maxItems)) {
      pool.push_back(Item{key, static_cast<int>(pool.size())});
      Item* item = &pool.back();
      ASSERT_EQ(table.Insert(item), 1) << "operation " << operation;
      model_.emplace(key, item);
      stored_.push_back(item);
    } else if (choice < 95 || removed.empty()) {
      const auto at = static_cast<std::size_t>(draw(static_cast<int>(stored_.size())));
      Item* item = stored_[at];
      key = item->key;
      // Half of the removals hand over the hash, as owners that know it do.
      void* const taken = choice % 2 == 0 ? table.Remove(item) : table.Remove(item, c.hash(item));
      ASSERT_EQ(taken, item) << "operation " << operation;
      stored_[at] = stored_.back();
      stored_.pop_back();
      ForgetModelItem(item);
      removed.push_back(item);
    } else {
      // An item that was stored once and is gone now (items are never
      // inserted twice here): removing it changes nothing, even when an
      // equal item is stored.
      Item* gone = removed[static_cast<std::size_t>(draw(static_cast<int>(removed.size())))];
      key = gone->key;
      ASSERT_EQ(table.Remove(gone), nullptr) << "operation " << operation;
    }
    ASSERT_EQ(table.Size(), static_cast<int>(stored_.size())) << "operation " << operation;
    ASSERT_EQ(Located(table, key), Newest(key)) << "key " << key << ", operation " << operation;
    ASSERT_EQ(LocatedKnown(table, c.hash, key), Newest(key))
        << "key " << key << ", operation " << operation;
    if (operation % c.fullCheckEvery == 0) {
      ASSERT_TRUE(TableMatchesModel(table)) << "operation " << operation;
    }
  }
  EXPECT_TRUE(TableMatchesModel(table));

  // Emptying item by item must leave every remaining item reachable.
  while (!stored_.empty()) {
    Item* item = stored_.back();
    ASSERT_EQ(table.Remove(item), item);
    stored_.pop_back();
    ForgetModelItem(item);
    ASSERT_EQ(Located(table, item->key), Newest(item->key));
  }
  EXPECT_EQ(table.Size(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimpleHashTableModel,
    testing::Values(
        // A small index where runs wrap around its end.
        ModelCase{"SmallChurn", &HashByKey, 0, 24, 12, 50, 30000, 0, 97},
        ModelCase{"SmallChurnManyEqual", &HashByKey, 0, 4, 12, 50, 30000, 0, 97},
        ModelCase{"GrowsPastManyThousands", &HashByKey, 16, 5000, 40000, 70, 60000, 0, 9973},
        ModelCase{"FewHashValues", &HashFewValues, 0, 200, 300, 55, 6000, 0, 97},
        ModelCase{"AllHashesEqual", &HashAllEqual, 0, 60, 300, 55, 6000, 0, 97},
        ModelCase{"EmptiedNowAndThen", &HashByKey, 8, 40, 100, 60, 20000, 701, 97}),
    [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST(SimpleHashIt, SpreadsAlignedPointers) {
  alignas(4096) static unsigned char block[4096 * 16];
  std::set<unsigned int> lowBits;
  std::set<unsigned int> highBits;
  std::set<unsigned int> whole;
  for (std::size_t i = 0; i < 4096; ++i) {
    const unsigned int hash = QELSimpleHashIt(block + i * 16);
    lowBits.insert(hash & 0xFFFu);
    highBits.insert(hash >> 20);
    whole.insert(hash);
  }
  // Random hashes would cover about 2590 of the 4096 values.
  EXPECT_GT(lowBits.size(), 2400u);
  EXPECT_GT(highBits.size(), 2400u);
  EXPECT_GE(whole.size(), 4090u);

  // Addresses that differ only above bit 31 hash apart too.
  const auto base = reinterpret_cast<std::uintptr_t>(block);
  std::set<unsigned int> farApart;
  for (unsigned shift = 32; shift < 48; ++shift) {
    farApart.insert(QELSimpleHashIt(reinterpret_cast<void*>(base ^ (std::uintptr_t{1} << shift))));
  }
  EXPECT_EQ(farApart.size(), 16u);
}

// Flipping any one address bit from 4 to 37 (those that tell apart the
// aligned objects of a process's first 256 GiB) flips each bit of the hash
// for a fair share of addresses, as an even hash does for about half: no
// address bit reaches a hash bit only now and then.
TEST(SimpleHashIt, EveryAddressBitFromFourTo37ReachesEveryBitOfTheHash) {
  constexpr int kAddresses = 1024;
  std::mt19937_64 draw(22);
  std::vector<std::uintptr_t> addresses(kAddresses);
  for (std::uintptr_t& address : addresses) {
    address = static_cast<std::uintptr_t>(draw() & 0x0000FFFFFFFFFFF0ull);
  }
  for (unsigned flipped = 4; flipped <= 37; ++flipped) {
    int flips[32] = {};
    for (const std::uintptr_t address : addresses) {
      const unsigned int change =
          QELSimpleHashIt(reinterpret_cast<void*>(address)) ^
          QELSimpleHashIt(reinterpret_cast<void*>(address ^ (std::uintptr_t{1} << flipped)));
      for (int bit = 0; bit < 32; ++bit) {
        flips[bit] += static_cast<int>((change >> bit) & 1u);
      }
    }
    for (int bit = 0; bit < 32; ++bit) {
      EXPECT_GT(flips[bit], kAddresses / 8) << "address bit " << flipped << ", hash bit " << bit;
      EXPECT_LT(flips[bit], kAddresses * 7 / 8)
          << "address bit " << flipped << ", hash bit " << bit;
    }
  }
}

TEST(SimpleHashIt, IsStable) {
  int object = 0;
  EXPECT_EQ(QELSimpleHashIt(&object), QELSimpleHashIt(&object));
  EXPECT_EQ(QELSimpleHashIt(nullptr), QELSimpleHashIt(nullptr));
  EXPECT_NE(QELSimpleHashIt(&object), QELSimpleHashIt(&object + 1));
}

}  // namespace
