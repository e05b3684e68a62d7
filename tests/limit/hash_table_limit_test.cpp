// A base table that holds as many items as it may refuses one more with
// std::bad_alloc and stays as it was, whichever call stores it. This program
// builds the table's source itself with the most stored items lowered to
// kLimit, which stands for INT_MAX (see hash_table_limit_value_test.cpp):
// filling a table of INT_MAX items would take gigabytes.
#include "QELSysSimpleHashTableSizing.h"

#include <QELSysSimpleHashTable.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

constexpr std::size_t kLimit = QEL_HASH_TABLE_MOST_STORED_ITEMS;
static_assert(qel_hash_table::kMostStoredItems == kLimit);

struct Item {
  int key;
};

unsigned int HashItem(void* item) {
  return static_cast<unsigned int>(static_cast<Item*>(item)->key);
}

int CompareItems(void* a, void* b) {
  if (a == nullptr || b == nullptr) {
    return -1;
  }
  return static_cast<Item*>(a)->key == static_cast<Item*>(b)->key ? 1 : 0;
}

TEST(HashTableLimit, AFullTableRefusesOneMoreAndStaysAsItWas) {
  std::vector<Item> items;
  for (std::size_t i = 0; i <= kLimit; ++i) {
    items.push_back(Item{static_cast<int>(i)});
  }
  QELSysSimpleHashTable table(0, &HashItem, &CompareItems);
  for (std::size_t i = 0; i < kLimit; ++i) {
    ASSERT_EQ(table.Insert(&items[i]), 1);
  }
  Item* const oneMore = &items[kLimit];
  const std::uint32_t changes = table.Changes();
  EXPECT_THROW(table.Insert(oneMore), std::bad_alloc);
  EXPECT_THROW(table.Replace(oneMore), std::bad_alloc);
  EXPECT_THROW(table.InsertMatchingNothing(oneMore), std::bad_alloc);
  EXPECT_THROW(
      table.ReplaceKnown(oneMore, HashItem(oneMore),
                         [oneMore](void* stored) { return CompareItems(stored, oneMore) == 1; }),
      std::bad_alloc);
  EXPECT_EQ(table.Size(), static_cast<int>(kLimit));
  EXPECT_EQ(table.Changes(), changes);
  EXPECT_EQ(table.Locate(oneMore), nullptr);
  for (std::size_t i = 0; i < kLimit; ++i) {
    EXPECT_EQ(table.Locate(&items[i]), &items[i]);
  }

  // A replacement stores nothing new, so a full table takes it; a removal
  // makes room for one more.
  Item sameKey{3};
  EXPECT_EQ(table.Replace(&sameKey), &items[3]);
  EXPECT_EQ(table.Remove(&sameKey), &sameKey);
  EXPECT_EQ(table.Insert(oneMore), 1);
  EXPECT_EQ(table.Size(), static_cast<int>(kLimit));
}

}  // namespace
