// QELSysSimpleHashTable's growth rule, walked for every size the table
// accepts (up to INT_MAX items) without allocating a table of that size.
#include "QELSysSimpleHashTableSizing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>

namespace {

using qel_hash_table::GrownCapacity;
using qel_hash_table::MostItems;

// From the first Insert to INT_MAX items, each growth takes the items that
// asked for it, and the index never passes 2^32 slots: a slot number then
// fits its 32 bits and a home slot's product of a 32-bit spread and the slot
// count fits 64 bits. Hints that are powers of two and hints that are not.
TEST(SimpleHashTableSizing, EverySizeUpToTheLargestKeepsSlotNumbersIn32Bits) {
  constexpr std::uint64_t kSlotNumbers = std::uint64_t{1} << 32;
  for (const std::size_t hint :
       {std::size_t{1}, std::size_t{8}, std::size_t{1000}, std::size_t{1025}, std::size_t{100000},
        std::size_t{3} << 29, std::size_t{1} << 30, std::size_t{1000000007},
        std::size_t{1500000000}, std::size_t{INT_MAX}}) {
    SCOPED_TRACE(hint);
    std::size_t capacity = 0;
    std::size_t count = 1;
    while (count <= static_cast<std::size_t>(INT_MAX)) {
      const std::size_t grown = GrownCapacity(capacity, count, hint);
      ASSERT_GT(grown, capacity);
      ASSERT_GE(MostItems(grown), count);
      ASSERT_LE(grown, kSlotNumbers) << "growing from " << capacity << " slots for " << count;
      capacity = grown;
      count = MostItems(capacity) + 1;
    }
  }
}

}  // namespace
