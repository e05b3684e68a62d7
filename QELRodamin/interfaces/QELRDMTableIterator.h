/// \file
/// QELRDMTableIterator: the walk over a keyed table's entries that range-for
/// and the standard algorithms use.
#ifndef QEL_RDM_TABLE_ITERATOR_H
#define QEL_RDM_TABLE_ITERATOR_H

#include <RDMUtilsNeedsCxx17.h>

#include <QELFatalError.h>
#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace qelrdm {
/// Reports a walk that goes on after a change ended it, through
/// QELFatalError, and ends the process (the walk would read entries the
/// table no longer holds).
[[noreturn]] __attribute__((cold, noinline)) inline void ReportEndedWalk() noexcept {
  QELFatalError("a put, remove or clear on the table ended this walk", nullptr, nullptr, nullptr,
                __FILE__, __LINE__);
  std::abort();
}

/// The base table of a string table with the number that tells it from
/// every other the process made: a block freed during a walk and another
/// made at its address later differ by it. Only the library makes them.
struct NumberedTable : QELSysSimpleHashTable {
  /// An empty base table, numbered `number`.
  NumberedTable(int size, HashFunction hash, CompareFunction compare, std::uint32_t number)
      : QELSysSimpleHashTable(size, hash, compare), number(number) {}
  /// Never changes.
  const std::uint32_t number;
};
}  // namespace qelrdm

/// A forward iterator over the entries of a keyed table, each met once, in
/// the table's own order.
///
/// It yields the stored entries themselves (`Entry` is the table's entry
/// class), whose Key(), Ownership(), String() and Object() show what each
/// holds; the table keeps owning them, and the table must outlive its
/// iterators.
///
/// A walk ends at any put, remove or clear on the table or on a copy that
/// shares its entries (Clone into it and RemoveIf among them), and when the
/// table is assigned over, moved from or moved into: the iterators and
/// entry references taken before must not be used again. Lookups, size(),
/// Keys, Clone out of the table and other walks end no walk. Every build
/// checks each read of an entry (operator* and operator->, one per step of a
/// range-for): reading from a walk that has ended is reported through
/// QELFatalError with "a put, remove or clear on the table ended this walk",
/// and the process then ends; a walk whose last step made the change ends
/// without a read, and so without a report. To remove the entries a walk
/// would select, call RemoveIf.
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
  /// The iterator at `position` of the base table that a string table holds
  /// in `holder`, its own pointer, which assignment and moves change and
  /// which is null for a table that has none.
  QELRDMTableIterator(QELSysSimpleHashTable* const& holder, int position) noexcept
      : holder_(&holder),
        table_(holder),
        position_(position),
        changes_(holder != nullptr ? holder->Changes() : 0),
        number_(holder != nullptr ? static_cast<const qelrdm::NumberedTable*>(holder)->number : 0) {
  }
  /// The iterator at `position` of `table`, which its keyed table holds by
  /// value for its whole life.
  QELRDMTableIterator(const QELSysSimpleHashTable& table, int position) noexcept
      : table_(&table), position_(position), changes_(table.Changes()) {}

  /// The entry at the iterator's position, once the walk is confirmed to go
  /// on.
  reference operator*() const noexcept {
    ConfirmWalkGoesOn();
    return *static_cast<const Entry*>(table_->Get(position_));
  }
  /// The entry at the iterator's position.
  pointer operator->() const noexcept { return &**this; }
  /// Moves on to the next entry; reading it checks the walk.
  QELRDMTableIterator& operator++() noexcept {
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
  // The walk goes on while the keyed table holds the base table it began
  // on and that table's count of changes is as it was. A string table's
  // base table is read through the holder first, so that one freed by an
  // assignment is never read, then told by its number from a later one at
  // the same address. A walk of the pointer table has no holder, and the
  // compiler drops those tests from a range-for.
  void ConfirmWalkGoesOn() const noexcept {
    if ((holder_ != nullptr &&
         (*holder_ != table_ ||
          static_cast<const qelrdm::NumberedTable*>(table_)->number != number_)) ||
        table_->Changes() != changes_) {
      qelrdm::ReportEndedWalk();
    }
  }

  // Where a string table keeps its base table pointer: never owned, and the
  // keyed table must outlive the iterator. Null for the pointer table,
  // whose base table never changes.
  QELSysSimpleHashTable* const* holder_ = nullptr;
  // The base table the walk began on: never owned, and read only while the
  // holder still points at it.
  const QELSysSimpleHashTable* table_ = nullptr;
  int position_ = 0;
  std::uint32_t changes_ = 0;  // the table's Changes() when the walk began
  std::uint32_t number_ = 0;   // a string table's base table's number
};

namespace qelrdm {
/// The key that a walk shows for an entry built without one.
inline const QELUnicodeString& NoKey() noexcept {
  static const QELUnicodeString empty;
  return empty;
}
}  // namespace qelrdm

#endif
