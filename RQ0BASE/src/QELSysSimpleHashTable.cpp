// QELSysSimpleHashTable: a linear-probing index of items and their hashes,
// and the dense positions over it.
#include "QELSysSimpleHashTable.h"

#include "QELSysSimpleHashTableSizing.h"

#include <QELFatalError.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

using qel_hash_table::GrownCapacity;
using qel_hash_table::kDefaultHint;
using qel_hash_table::kMostStoredItems;
using qel_hash_table::MostItems;

// Whether a stored item is equal to `item`. A stored item is equal to itself
// whatever compare answers, so that storing it again is seen for what it is.
auto EqualTo(QELSysSimpleHashTable::CompareFunction compare, void* item) {
  return [compare, item](void* stored) { return stored == item || compare(stored, item) == 1; };
}

// Whether compare answers that `item` can match nothing, not even itself.
bool MatchesNothing(QELSysSimpleHashTable::CompareFunction compare, void* item) {
  return compare(item, item) == -1;
}

// The hash an item that matches nothing is stored with: one of its address,
// which spreads such items over the index, where the hash they share would
// put them all in one run.
std::uint32_t HashOfUnmatched(void* item) { return QELSimpleHashIt(item); }

}  // namespace

void QELSysSimpleHashTable::ConfirmIndexLayout(unsigned compiledLayout) noexcept {
  if (compiledLayout != kIndexLayout) {
    QELFatalError("QELSysSimpleHashTable: the index layout compiled into its owner is not this "
                  "library's",
                  nullptr, nullptr, nullptr, __FILE__, __LINE__);
    std::abort();
  }
}

QELSysSimpleHashTable::QELSysSimpleHashTable(int size, HashFunction hash, CompareFunction compare)
    : hash_(hash),
      compare_(compare),
      hint_(size <= 0 ? kDefaultHint : static_cast<std::size_t>(size)) {}

QELSysSimpleHashTable::~QELSysSimpleHashTable() = default;

int QELSysSimpleHashTable::Insert(void* item) {
  if (item == nullptr) {
    return 0;
  }
  const std::uint32_t hash = hash_(item);
  const bool holdsAnEqualItem = !mayHoldEqualItems_ && FindEqualSlot(item, hash) != capacity_;
  if (!holdsAnEqualItem && MatchesNothing(compare_, item)) {
    StoreNew(item, HashOfUnmatched(item));
    return 1;
  }
  StoreNew(item, hash);
  mayHoldEqualItems_ = mayHoldEqualItems_ || holdsAnEqualItem;
  return 1;
}

void* QELSysSimpleHashTable::Replace(void* item) {
  if (item == nullptr) {
    return nullptr;
  }
  const std::uint32_t hash = hash_(item);
  const std::size_t slot = FindEqualSlot(item, hash);
  if (slot != capacity_) {
    return ReplaceFound(item, hash, slot);
  }
  if (MatchesNothing(compare_, item)) {
    if (FindSlotOf(item, HashOfUnmatched(item)) == capacity_) {
      StoreNew(item, HashOfUnmatched(item));
    }
    return nullptr;
  }
  StoreNew(item, hash);
  return nullptr;
}

void QELSysSimpleHashTable::InsertMatchingNothing(void* item) {
  if (item != nullptr) {
    StoreNew(item, HashOfUnmatched(item));
  }
}

void QELSysSimpleHashTable::StoreNew(void* item, std::uint32_t hash) {
  if (slotOfPosition_.size() >= kMostStoredItems) {
    throw std::bad_alloc();
  }
  GrowFor(slotOfPosition_.size() + 1);
  // Nothing below allocates: the table changes only once growth succeeded.
  slotOfPosition_.push_back(0);
  ++changes_;
  PlaceAtRunEnd(Slot{item, hash, static_cast<std::uint32_t>(slotOfPosition_.size() - 1)});
}

void QELSysSimpleHashTable::PlaceAtRunEnd(const Slot& placed) noexcept {
  std::size_t slot = HomeSlot(placed.hash);
  while (slots_[slot].item != nullptr) {
    slot = NextSlot(slot);
  }
  slots_[slot] = placed;
  slotOfPosition_[placed.position] = static_cast<std::uint32_t>(slot);
}

std::size_t QELSysSimpleHashTable::FindEqualSlot(void* item, std::uint32_t hash) const {
  return FindMatchingSlot(hash, EqualTo(compare_, item));
}

void* QELSysSimpleHashTable::Locate(void* probe) const {
  if (slotOfPosition_.empty()) {
    return nullptr;
  }
  const std::size_t slot = FindEqualSlot(probe, hash_(probe));
  return slot != capacity_ ? slots_[slot].item : nullptr;
}

std::size_t QELSysSimpleHashTable::FindSlotOf(const void* item, std::uint32_t hash) const noexcept {
  // The same pointer may be stored twice; either slot will do, since each
  // keeps its own position.
  return FindMatchingSlot(hash, [item](const void* stored) { return stored == item; });
}

void* QELSysSimpleHashTable::Remove(void* item) {
  if (item == nullptr || slotOfPosition_.empty()) {
    return nullptr;
  }
  return Remove(item, hash_(item));
}

void* QELSysSimpleHashTable::Remove(void* item, std::uint32_t hash) {
  if (item == nullptr || slotOfPosition_.empty()) {
    return nullptr;
  }
  std::size_t slot = FindSlotOf(item, hash);
  if (slot == capacity_) {
    slot = FindSlotOf(item, HashOfUnmatched(item));
  }
  if (slot == capacity_) {
    return nullptr;
  }
  // Keep the positions dense: the item at the last one takes the freed one.
  const std::uint32_t position = slots_[slot].position;
  const std::uint32_t lastSlot = slotOfPosition_.back();
  slots_[lastSlot].position = position;
  slotOfPosition_[position] = lastSlot;
  slotOfPosition_.pop_back();
  ++changes_;
  EraseSlot(slot);
  if (slotOfPosition_.empty()) {
    mayHoldEqualItems_ = false;
  }
  return item;
}

void QELSysSimpleHashTable::EraseSlot(std::size_t slot) noexcept {
  // Backward shift: pull later members of the run into the hole unless that
  // would move one in front of its home slot.
  const auto distance = [this](std::size_t from, std::size_t to) {
    return to >= from ? to - from : to + capacity_ - from;
  };
  std::size_t hole = slot;
  for (std::size_t next = NextSlot(hole); slots_[next].item != nullptr; next = NextSlot(next)) {
    if (distance(HomeSlot(slots_[next].hash), next) >= distance(hole, next)) {
      slots_[hole] = slots_[next];
      slotOfPosition_[slots_[hole].position] = static_cast<std::uint32_t>(hole);
      hole = next;
    }
  }
  slots_[hole].item = nullptr;
}

void QELSysSimpleHashTable::RemoveAll() noexcept {
  slotOfPosition_.clear();
  std::fill(slots_.begin(), slots_.end(), Slot{});
  mayHoldEqualItems_ = false;
  ++changes_;
}

void QELSysSimpleHashTable::Swap(QELSysSimpleHashTable& other) noexcept {
  std::swap(hash_, other.hash_);
  std::swap(compare_, other.compare_);
  std::swap(hint_, other.hint_);
  std::swap(capacity_, other.capacity_);
  std::swap(mayHoldEqualItems_, other.mayHoldEqualItems_);
  slots_.swap(other.slots_);
  slotOfPosition_.swap(other.slotOfPosition_);
  // Each side's count stays its own and moves on: a walk begun on either
  // meets other items now.
  ++changes_;
  ++other.changes_;
}

int QELSysSimpleHashTable::Size() const noexcept {
  return static_cast<int>(slotOfPosition_.size());
}

void* QELSysSimpleHashTable::Get(int position) const noexcept {
  if (position < 0 || static_cast<std::size_t>(position) >= slotOfPosition_.size()) {
    return nullptr;
  }
  return slots_[slotOfPosition_[static_cast<std::size_t>(position)]].item;
}

void QELSysSimpleHashTable::GrowFor(std::size_t count) {
  if (count <= MostItems(capacity_)) {
    return;
  }
  Rebuild(GrownCapacity(capacity_, count, hint_));
}

void QELSysSimpleHashTable::Rebuild(std::size_t capacity) {
  std::vector<Slot> slots(capacity);
  slotOfPosition_.reserve(MostItems(capacity));
  // From here on nothing throws: the old index is replayed into the new one,
  // each run from its start, so that equal items keep their order.
  slots_.swap(slots);
  const std::size_t oldCapacity = capacity_;
  capacity_ = capacity;
  std::size_t start = 0;
  while (start < oldCapacity && slots[start].item != nullptr) {
    ++start;
  }
  for (std::size_t step = 0; step < oldCapacity; ++step) {
    const Slot& old = slots[(start + step) % oldCapacity];
    if (old.item != nullptr) {
      PlaceAtRunEnd(old);
    }
  }
}
