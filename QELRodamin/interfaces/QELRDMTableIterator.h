/// \file
/// QELRDMTableIterator: the walk over a keyed table's entries that range-for
/// and the standard algorithms use.
#ifndef QEL_RDM_TABLE_ITERATOR_H
#define QEL_RDM_TABLE_ITERATOR_H

#include <RDMUtilsNeedsCxx17.h>

#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>

/// A forward iterator over the entries of a keyed table, each met once, in
/// the table's own order.
///
/// It yields the stored entries themselves (`Entry` is the table's entry
/// class), whose Key(), Ownership(), String() and Object() show what each
/// holds; the table keeps owning them. Any put, remove or clear on the table
/// (or on a copy that shares it) ends every walk of it, as for
/// `std::unordered_map`: the iterators and entry references taken before
/// must not be used again. A build without NDEBUG stops, through `assert`,
/// at the first use of an iterator after such a change.
template <class Entry>
class QELRDMTableIterator {
public:
  /// The standard iterator's member types.
  using iterator_category = std::forward_iterator_tag;
  /// The table's entry class.
  using value_type = Entry;
  /// The distance between two positions.
  using difference_type = std::ptrdiff_t;
  /// A pointer to an entry, which the table keeps.
  using pointer = const Entry*;
  /// A reference to an entry, which the table keeps.
  using reference = const Entry&;

  /// An iterator of no table.
  QELRDMTableIterator() noexcept = default;
  /// The iterator at `position` of the base table `table` (which may be null
  /// for a table that has none).
  QELRDMTableIterator(const QELSysSimpleHashTable* table, int position) noexcept
      : table_(table), position_(position), changes_(table != nullptr ? table->Changes() : 0) {}

  /// The entry at the iterator's position.
  reference operator*() const noexcept {
    AssertWalkGoesOn();
    return *static_cast<const Entry*>(table_->Get(position_));
  }
  /// The entry at the iterator's position.
  pointer operator->() const noexcept { return &**this; }
  /// Moves on to the next entry.
  QELRDMTableIterator& operator++() noexcept {
    AssertWalkGoesOn();
    ++position_;
    return *this;
  }
  /// Moves on to the next entry, answering the iterator as it was.
  QELRDMTableIterator operator++(int) noexcept {
    QELRDMTableIterator before = *this;
    ++*this;
    return before;
  }

  /// Whether both iterators are at the same position of the same table.
  friend bool operator==(const QELRDMTableIterator& a, const QELRDMTableIterator& b) noexcept {
    return a.table_ == b.table_ && a.position_ == b.position_;
  }
  /// Whether the iterators are at different positions or of different
  /// tables.
  friend bool operator!=(const QELRDMTableIterator& a, const QELRDMTableIterator& b) noexcept {
    return !(a == b);
  }

private:
  void AssertWalkGoesOn() const noexcept {
    assert(table_ != nullptr && table_->Changes() == changes_ &&
           "a put, remove or clear on the table ended this walk");
  }

  // The walked base table, the keyed table's: never owned, and it must
  // outlive the iterator.
  const QELSysSimpleHashTable* table_ = nullptr;
  int position_ = 0;
  std::uint32_t changes_ = 0;  // the table's Changes() when the walk began
};

namespace qelrdm {
/// The key that a walk shows for an entry built without one.
inline const QELUnicodeString& NoKey() noexcept {
  static const QELUnicodeString empty;
  return empty;
}
}  // namespace qelrdm

#endif
