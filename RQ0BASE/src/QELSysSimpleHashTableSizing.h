// How many slots QELSysSimpleHashTable's index takes for what it must store:
// the growth rule on its own, so that it can be checked for every size the
// table accepts without allocating one.
#ifndef QEL_SYS_SIMPLE_HASH_TABLE_SIZING_H
#define QEL_SYS_SIMPLE_HASH_TABLE_SIZING_H

#include <algorithm>
#include <climits>
#include <cstddef>

namespace qel_hash_table {

constexpr std::size_t kDefaultHint = 8;
// The most items a table stores: their positions are ints. A test program
// that builds the table's source itself may lower it (define
// QEL_HASH_TABLE_MOST_STORED_ITEMS), so as to fill a table without gigabytes.
#if defined(QEL_HASH_TABLE_MOST_STORED_ITEMS)
constexpr std::size_t kMostStoredItems = QEL_HASH_TABLE_MOST_STORED_ITEMS;
#else
constexpr std::size_t kMostStoredItems = INT_MAX;
#endif
static_assert(kMostStoredItems <= std::size_t{INT_MAX});
// The most items the first Insert makes room for, whatever the hint.
constexpr std::size_t kLargestFirstReservation = 1024;
// Growth toward the hint never reserves more than this many times what is
// stored.
constexpr std::size_t kLargestGrowthToHint = 8;
// The fewest slots: room for four items.
constexpr std::size_t kMinimumCapacity = 8;
// The most slots: slot numbers are kept in 32 bits, and a home slot is the
// product of a 32-bit spread and the slot count, which must fit 64 bits.
// Half of them take more than the INT_MAX items a table holds.
constexpr std::size_t kMostSlots = std::size_t{1} << 32;
static_assert(kMostSlots / 2 >= std::size_t{INT_MAX});

// The most items `capacity` slots take: half of them, which keeps runs
// short, so that a miss mostly reads one cache line of slots.
inline std::size_t MostItems(std::size_t capacity) { return capacity / 2; }

// The fewest slots that take `count` items.
inline std::size_t CapacityFor(std::size_t count) { return std::max(kMinimumCapacity, 2 * count); }

// What a table that must take `count` items, fewer than `hint`, reserves
// room for on its way to the hint: the hint divided by eight as often as
// that still takes `count`. Each growth thus stays within eight times what
// is stored, and the last before the hint has an eighth of it to move, where
// growing to eight times the count could leave most of the hint to move.
inline std::size_t ReservationTowardHint(std::size_t count, std::size_t hint) {
  std::size_t reservation = hint;
  while (reservation / kLargestGrowthToHint >= count) {
    reservation /= kLargestGrowthToHint;
  }
  return reservation;
}

// The slots an index of `capacity` slots (0 before the first Insert) grows
// to when it must take `count` items, more than it takes now, for a table
// whose hint is `hint` (at least 1), for any `count` up to INT_MAX.
inline std::size_t GrownCapacity(std::size_t capacity, std::size_t count, std::size_t hint) {
  std::size_t wanted = 2 * MostItems(capacity);
  if (capacity == 0) {
    wanted = std::min(hint, kLargestFirstReservation);
  } else if (hint > count) {
    wanted = ReservationTowardHint(count, hint);
  }
  return std::min(CapacityFor(std::max(wanted, count)), kMostSlots);
}

}  // namespace qel_hash_table

#endif
