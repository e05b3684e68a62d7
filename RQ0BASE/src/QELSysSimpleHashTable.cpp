// QELSysSimpleHashTable: a linear-probing index of items and their hashes,
// and the dense positions over it.
#include "QELSysSimpleHashTable.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace {

constexpr std::size_t kDefaultHint = 8;
// The most items the first Insert makes room for, whatever the hint.
constexpr std::size_t kLargestFirstReservation = 1024;
// Growth toward the hint never reserves more than this many times what is
// stored.
constexpr std::size_t kLargestGrowthToHint = 8;
// The fewest slots: room for four items.
constexpr std::size_t kMinimumCapacity = 8;

// The most items `capacity` slots take: half of them, which keeps runs
// short, so that a miss mostly reads one cache line of slots.
std::size_t MostItems(std::size_t capacity) { return capacity / 2; }

// The fewest slots that take `count` items.
std::size_t CapacityFor(std::size_t count) { return std::max(kMinimumCapacity, 2 * count); }

// What a table that must take `count` items, fewer than `hint`, reserves
// room for on its way to the hint: the hint divided by eight as often as
// that still takes `count`. Each growth thus stays within eight times what
// is stored, and the last before the hint has an eighth of it to move, where
// growing to eight times the count could leave most of the hint to move.
std::size_t ReservationTowardHint(std::size_t count, std::size_t hint) {
  std::size_t reservation = hint;
  while (reservation / kLargestGrowthToHint >= count) {
    reservation /= kLargestGrowthToHint;
  }
  return reservation;
}

// Whether a stored item is equal to `item`. A stored item is equal to itself
// whatever compare answers, so that storing it again is seen for what it is.
auto EqualTo(QELSysSimpleHashTable::CompareFunction compare, void* item) {
  return [compare, item](void* stored) { return stored == item || compare(stored, item) == 1; };
}

}  // namespace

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
  StoreNew(item, hash);
  mayHoldEqualItems_ = mayHoldEqualItems_ || holdsAnEqualItem;
  return 1;
}

void* QELSysSimpleHashTable::Replace(void* item) {
  if (item == nullptr) {
    return nullptr;
  }
  return ReplaceKnown(item, hash_(item), EqualTo(compare_, item));
}

void QELSysSimpleHashTable::StoreNew(void* item, std::uint32_t hash) {
  if (slotOfPosition_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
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
  const std::size_t slot = FindSlotOf(item, hash);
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
  std::size_t wanted = 2 * MostItems(capacity_);
  if (capacity_ == 0) {
    wanted = std::min(hint_, kLargestFirstReservation);
  } else if (hint_ > count) {
    wanted = ReservationTowardHint(count, hint_);
  }
  Rebuild(CapacityFor(std::max(wanted, count)));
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
