/// \file
/// QELSysSimpleHashTable: a hash table of untyped item pointers, and the
/// pointer hash QELSimpleHashIt.
#ifndef QEL_SYS_SIMPLE_HASH_TABLE_H
#define QEL_SYS_SIMPLE_HASH_TABLE_H

#include "RDMUtilsNeedsCxx17.h"

#include "RQ0BASEExport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// A hash table of untyped item pointers.
///
/// The table never creates, copies or frees an item: it only remembers item
/// pointers, which stay their owner's, and finds them again through the two
/// callbacks it is given. The hash callback must give equal values for items
/// the compare callback calls equal; compare answers 1 for equal items, 0 for
/// different ones and -1 when either is missing, and only 1 counts as a
/// match.
///
/// Items are stored in the slots of an open-addressing index, and a dense
/// array of slot numbers gives them positions 0 to Size() - 1, in an order of
/// the table's own that holds only while the table is not changed.
///
/// The index is linear-probing, at most half full, with backward-shift
/// deletion: every item is reachable from its home slot without crossing a
/// free slot, and no tombstones accumulate. A slot keeps its item's hash, so
/// that compare is called only on a hash match and neither growth nor
/// deletion calls the hash callback; a hit mostly reads one slot and a miss
/// a few adjacent ones, in one cache line. Items with equal hashes keep
/// their insertion order along their probe run, since a new item goes to the
/// run's end, a deletion shifts later items back without reordering them,
/// and growth replays each run in order.
///
/// An item that can match nothing, not even itself (its compare answers -1
/// against itself), and one that its owner stores with InsertMatchingNothing
/// (an entry without a key, whatever its compare answers) are stored apart
/// from the items of their hash, in a run chosen by their address: storing
/// and removing one walk none of the others, however many of them there are,
/// and Locate never answers it.
///
/// Insert always stores its item, also one equal to a stored item: an item
/// the table refused would be lost, since the table never frees anything.
/// Locate then answers the most recently inserted of the equal items (the
/// last one along the run), and the older ones show again as the newer ones
/// are removed. Replace is the map-like store: it puts its item in the place
/// of the equal item and hands that one back, so that its owner can free it.
///
/// An owner that knows at compile time which callbacks it gave (the tables
/// built on this one) may look up and store through LocateKnown and
/// ReplaceKnown, which inline the probe loop and call no callback. Those
/// inline paths are compiled into every library and program that calls them,
/// while growth and deletion run in this library: each of them confirms, as
/// it starts, that both agree on the index (kIndexLayoutConfirmed, below).
///
/// Threads, as for a std container: any number of threads may call the
/// const members of one table at once (given callbacks that may be called
/// so); a change needs the table to itself.
class RQ0BASE_API QELSysSimpleHashTable {
public:
  /// The version of the index layout that the inline paths compile into an
  /// owner: the slot's fields, the home slot of a hash, the probe order and
  /// what ends a run. It changes whenever one of them does.
  static constexpr unsigned kIndexLayout = 1;
  /// Checks that `compiledLayout`, the kIndexLayout an owner's inline paths
  /// were compiled with, is the layout this library keeps.
  ///
  /// A mismatch would make lookups miss without a word, so it is reported
  /// through QELFatalError, and the process then ends.
  static void ConfirmIndexLayout(unsigned compiledLayout) noexcept;

  /// The hash of an item; equal items must hash equal.
  using HashFunction = unsigned int (*)(void* item);
  /// 1 when `a` and `b` are equal, 0 when they differ, -1 when either is
  /// missing.
  using CompareFunction = int (*)(void* a, void* b);

  /// An empty table that finds its items with `hash` and `compare`.
  ///
  /// `size` is a capacity hint: zero or negative gives a small default.
  /// Nothing is allocated before the first Insert, which makes room for at
  /// most 1,024 items. Until the table holds the hint, each growth makes room
  /// for the hint divided by the largest power of eight that still leaves
  /// room for what is stored: a large hint never reserves eight times what is
  /// stored, and the last growth before the hint moves at most an eighth of
  /// it.
  QELSysSimpleHashTable(int size, HashFunction hash, CompareFunction compare);
  /// Frees the table's own storage; the items are not touched.
  ~QELSysSimpleHashTable();
  /// Not copyable: which copy's owner would free the items is unclear.
  QELSysSimpleHashTable(const QELSysSimpleHashTable&) = delete;
  /// Not assignable, for the same reason.
  QELSysSimpleHashTable& operator=(const QELSysSimpleHashTable&) = delete;

  /// Stores `item` and answers 1; a null item is not stored and answers 0.
  ///
  /// The item stays its owner's. When the table must grow and cannot,
  /// std::bad_alloc leaves it unchanged.
  int Insert(void* item);
  /// Stores `item`, which its owner knows matches no other item and is to be
  /// found by no lookup (an entry without a key), as Insert stores an item
  /// that matches nothing: without a search and without a callback.
  ///
  /// A null item is not stored. When the table must grow and cannot,
  /// std::bad_alloc leaves it unchanged.
  void InsertMatchingNothing(void* item);
  /// Stores `item` in the place of the stored item equal to it and answers
  /// the displaced one.
  ///
  /// The displaced item is the one Locate would answer; it is then no longer
  /// stored, and its owner may free it. Answers null when no stored item was
  /// equal, and also when `item` itself is stored, beside equal items or
  /// not (a stored item counts as equal to itself, whatever compare
  /// answers), which then stays stored once. An item that matches nothing
  /// displaces nothing. One search serves both the finding and the storing,
  /// unless equal items were inserted side by side. A null item is not
  /// stored. When the table must grow and cannot, std::bad_alloc
  /// leaves it unchanged; a replacement never allocates.
  void* Replace(void* item);
  /// What Replace(item) does, for an owner that knows its callbacks.
  ///
  /// `hash` must be what the hash callback gives for `item`, and
  /// `matches(stored)` must answer whether `stored` is `item` or
  /// compare(stored, item) answers 1. The search is then inlined into the
  /// owner and calls no callback.
  template <class Matches>
  RQ0BASE_LOCAL void* ReplaceKnown(void* item, std::uint32_t hash, Matches matches);
  /// Starts fetching the slot where a search for `hash` begins, for an owner
  /// with other work to do before that search (building the item it will
  /// store, say), so that the fetch overlaps that work.
  void PrefetchHome(std::uint32_t hash) const noexcept {
    if (capacity_ != 0) {
      __builtin_prefetch(&slots_[HomeSlot(hash)]);
    }
  }
  /// The most recently inserted stored item equal to `probe`, or null.
  ///
  /// `probe` is only compared, never stored; the answer stays stored.
  void* Locate(void* probe) const;
  /// What Locate(probe) answers, for an owner that knows its callbacks.
  ///
  /// `hash` must be what the hash callback gives for the probe, and
  /// `matches(item)` must answer whether compare(item, probe) answers 1. The
  /// probe loop is then inlined into the owner and calls no callback.
  template <class Matches>
  RQ0BASE_LOCAL void* LocateKnown(std::uint32_t hash, Matches matches) const;
  /// Takes out exactly `item` (not merely an equal one) and answers it.
  ///
  /// Answers null when `item` is not stored (a null `item` included). The
  /// item is not freed.
  void* Remove(void* item);
  /// The same, for an owner that knows `hash`, the hash callback's value for
  /// `item`: no callback is called. An item stored as matching nothing is
  /// found by its address, whatever `hash` is.
  void* Remove(void* item, std::uint32_t hash);
  /// Forgets every item; the items themselves are not touched.
  void RemoveAll() noexcept;
  /// Exchanges the whole contents, callbacks included, with `other`.
  ///
  /// An owner that must free every item takes them all out this way first,
  /// so that whatever the freeing calls back into finds a consistent, empty
  /// table.
  void Swap(QELSysSimpleHashTable& other) noexcept;
  /// The number of stored items.
  int Size() const noexcept;
  /// The item at `position`, or null outside 0 to Size() - 1.
  ///
  /// The item stays stored.
  void* Get(int position) const noexcept;
  /// A count that every change of the stored items moves on (an item stored,
  /// replaced or removed, the table emptied or swapped), so that a walk by
  /// position can tell that the positions it began with no longer hold.
  ///
  /// It wraps around, and only equality with an earlier value means
  /// anything.
  std::uint32_t Changes() const noexcept { return changes_; }

private:
  // One slot of the index: an item, its hash and its position, the place in
  // `slotOfPosition_` that names this slot. A free slot's item is null.
  struct Slot {
    void* item;
    std::uint32_t hash;
    std::uint32_t position;
  };

  // The hash's slot: the hash multiplied by 2^32 / phi, so that weak hashes
  // (a caller's callback may give one) spread over the index, then scaled
  // onto the slots, which need not be a power of two in number. There are at
  // most 2^32 of them, so the product fits 64 bits and a slot number 32.
  std::size_t HomeSlot(std::uint32_t hash) const noexcept {
    const std::uint64_t spread = static_cast<std::uint32_t>(hash * 0x9E3779B9u);
    return static_cast<std::size_t>((spread * capacity_) >> 32);
  }
  std::size_t NextSlot(std::size_t slot) const noexcept {
    return slot + 1 < capacity_ ? slot + 1 : 0;
  }
  // The slot of exactly `item`, stored with `hash`, or capacity_.
  std::size_t FindSlotOf(const void* item, std::uint32_t hash) const noexcept;
  // The slot of the newest stored item equal to `item`, or capacity_.
  std::size_t FindEqualSlot(void* item, std::uint32_t hash) const;
  // The slot of the newest stored item of hash `hash` for which
  // `matches(item)` holds, or capacity_. Equal items lie along the run in
  // insertion order, so the newest is the last.
  template <class Matches>
  RQ0BASE_LOCAL std::size_t FindMatchingSlot(std::uint32_t hash, Matches matches) const;
  // Puts `item` in `slot`, which holds the newest item equal to it, and
  // answers the item it held; but answers null and changes nothing when
  // `item` is stored already there or beside it.
  void* ReplaceFound(void* item, std::uint32_t hash, std::size_t slot) noexcept;
  // Stores `item`, known to be absent, growing the index first if it must.
  void StoreNew(void* item, std::uint32_t hash);
  // Copies `placed` into the first free slot from its home, the end of the
  // run that holds the home, and points its position there.
  void PlaceAtRunEnd(const Slot& placed) noexcept;
  void EraseSlot(std::size_t slot) noexcept;
  void GrowFor(std::size_t count);
  void Rebuild(std::size_t capacity);

  HashFunction hash_;
  CompareFunction compare_;
  std::size_t hint_;          // the items the caller expects, at least 1
  std::size_t capacity_ = 0;  // slots_.size(); 0 before the first Insert
  // Set once two equal items have been stored together, until the table is
  // empty again: only then must Locate look past the first match.
  bool mayHoldEqualItems_ = false;
  // Moved on by every change of the stored items (see Changes). It lies in
  // what was the padding after the flag, so the table's size and the offsets
  // of its other fields are as they were.
  std::uint32_t changes_ = 0;
  std::vector<Slot> slots_;
  // The slot of the item at each position. Its capacity always covers the
  // most items the slots take, so storing an item never allocates here.
  std::vector<std::uint32_t> slotOfPosition_;
};

template <class Matches>
std::size_t QELSysSimpleHashTable::FindMatchingSlot(std::uint32_t hash, Matches matches) const {
  if (slotOfPosition_.empty()) {
    return capacity_;
  }
  const Slot* const slots = slots_.data();
  std::size_t newest = capacity_;
  for (std::size_t slot = HomeSlot(hash); slots[slot].item != nullptr; slot = NextSlot(slot)) {
    if (slots[slot].hash == hash && matches(slots[slot].item)) {
      if (!mayHoldEqualItems_) {
        return slot;
      }
      newest = slot;
    }
  }
  return newest;
}

template <class Matches>
void* QELSysSimpleHashTable::LocateKnown(std::uint32_t hash, Matches matches) const {
  const std::size_t slot = FindMatchingSlot(hash, matches);
  return slot != capacity_ ? slots_[slot].item : nullptr;
}

inline void* QELSysSimpleHashTable::ReplaceFound(void* item, std::uint32_t hash,
                                                 std::size_t slot) noexcept {
  void* const displaced = slots_[slot].item;
  if (displaced == item || (mayHoldEqualItems_ && FindSlotOf(item, hash) != capacity_)) {
    return nullptr;
  }
  slots_[slot].item = item;
  ++changes_;
  return displaced;
}

template <class Matches>
void* QELSysSimpleHashTable::ReplaceKnown(void* item, std::uint32_t hash, Matches matches) {
  if (item == nullptr) {
    return nullptr;
  }
  const std::size_t slot = FindMatchingSlot(hash, matches);
  if (slot == capacity_) {
    StoreNew(item, hash);
    return nullptr;
  }
  return ReplaceFound(item, hash, slot);
}

/// What the base table's header defines in every library and program that
/// includes it; not for direct use.
namespace qel_hash_table {
/// Confirms, as the library or program that includes this header starts,
/// that the RQ0BASE it runs with keeps the index layout that this header's
/// inline paths compile into it (ConfirmIndexLayout), before any lookup of
/// its own: a lookup inlined into a program built against other headers
/// would miss without a word, also in a table that another library made.
///
/// Each library and program has its own copy (hidden on ELF platforms, as
/// every Windows module's is its own), initialised once, before the objects
/// that its sources define after including this header; nothing is left for
/// a lookup to check.
RQ0BASE_LOCAL inline const bool kIndexLayoutConfirmed =
    (QELSysSimpleHashTable::ConfirmIndexLayout(QELSysSimpleHashTable::kIndexLayout), true);
}  // namespace qel_hash_table

/// A hash of a pointer value that mixes all of its bits.
///
/// Aligned pointers (whose low bits are zero) thus still spread over the
/// table and over every bit of the result. Only the value is used: `pointer`
/// is never read through, and null is a value like any other. One
/// 64-by-64-bit multiplication by an odd constant, its two halves folded
/// together, then two shift-folds; inline, since pointer-keyed lookups hash
/// on every call.
inline unsigned int QELSimpleHashIt(void* pointer) noexcept {
  __extension__ using Product = unsigned __int128;  // g++ and clang, on 64-bit targets
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
  const Product product = static_cast<Product>(bits) * 0x9FB21C651E98DF25ull;
  std::uint64_t folded =
      static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
  folded ^= folded >> 29;
  return static_cast<unsigned int>(folded ^ (folded >> 32));
}

#endif
