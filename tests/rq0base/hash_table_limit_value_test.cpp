// The most items a base table stores, which hash_table_limit_test.cpp lowers
// to fill a table: as many as an int position numbers.
#include "QELSysSimpleHashTableSizing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>

namespace {

TEST(HashTableLimitValue, ATableStoresAtMostIntMaxItems) {
  EXPECT_EQ(qel_hash_table::kMostStoredItems, std::size_t{INT_MAX});
}

}  // namespace
