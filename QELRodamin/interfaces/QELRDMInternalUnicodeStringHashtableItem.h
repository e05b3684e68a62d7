/// \file
/// QELRDMInternalUnicodeStringHashtableItem: an entry of
/// QELRDMInternalUnicodeStringHashtable.
#ifndef QEL_RDM_INTERNAL_UNICODE_STRING_HASHTABLE_ITEM_H
#define QEL_RDM_INTERNAL_UNICODE_STRING_HASHTABLE_ITEM_H

#include <RDMUtilsNeedsCxx17.h>

#include "QELRDMOwnership.h"
#include "QELRDMTableIterator.h"
#include "QELRDMTypedValue.h"
#include "RDMUtilsExport.h"

#include <QELUnicodeString.h>

namespace qelrdm {
struct EntryAccess;
}

/// An entry of QELRDMInternalUnicodeStringHashtable, pairing a key string
/// with a value and the value's ownership mode.
///
/// Destroying an entry frees its key copy and releases its value as its mode
/// says (QELRDMOwnership). An owned value is a string copy when the entry
/// was built from a string value, and a block released with
/// the global `operator delete(void*)` otherwise.
class RDMUTILS_API QELRDMInternalUnicodeStringHashtableItem {
public:
  /// A key-only entry (no value, mode -1) holding its own copy of `*key`.
  ///
  /// `key` stays the caller's. A null `key` gives an entry without a key,
  /// which matches nothing.
  explicit QELRDMInternalUnicodeStringHashtableItem(const QELUnicodeString* key);
  /// An entry holding its own copy of `*key` and `object` under `ownership`,
  /// a QELRDMOwnership.
  ///
  /// `key` stays the caller's; a null one gives an entry without a key. The
  /// entry holds `object` as `ownership` says: mode 0 hands the block over,
  /// mode 1 makes the constructor take one reference of the entry's own on
  /// it, mode 2 borrows it. A null `object` is a value-less entry: nothing is
  /// taken, and nothing released.
  QELRDMInternalUnicodeStringHashtableItem(const QELUnicodeString* key, void* object,
                                           int ownership);
  /// An entry holding its own copies of `*key` and of `value` (mode 0,
  /// released as a string).
  ///
  /// `key` and `value` stay the caller's; a null `key` gives an entry
  /// without a key.
  QELRDMInternalUnicodeStringHashtableItem(const QELUnicodeString* key,
                                           const QELUnicodeString& value);
  /// Frees the key copy and releases the value by its mode. Inline, so that
  /// a lookup's probe entry, which holds nothing, goes at no cost.
  ~QELRDMInternalUnicodeStringHashtableItem() {
    if (key != nullptr || object != nullptr) {
      ReleaseHeld();
    }
  }

  /// Not copyable: two entries would release one value twice.
  QELRDMInternalUnicodeStringHashtableItem(const QELRDMInternalUnicodeStringHashtableItem&) =
      delete;
  /// Copies the fields as they are.
  ///
  /// Both entries then share one key copy and one value, and only one of them
  /// may be destroyed; what the target held before is not released.
  QELRDMInternalUnicodeStringHashtableItem& operator=(
      const QELRDMInternalUnicodeStringHashtableItem& other);

  /// The entry's key copy, or null for an entry without a key.
  ///
  /// The entry owns it: valid while the entry lives.
  const QELUnicodeString* GetKey() const { return key; }
  /// The value, or null; no reference is taken and the entry keeps owning
  /// what it owns.
  void* GetObjectW() const { return object; }
  /// The value as a string, or null when the value is not a string copy.
  ///
  /// The entry keeps it: valid while the entry lives.
  const QELUnicodeString* GetString() const;

  // The entry as a walk of its table shows it (QELRDMTableIterator).

  /// The key; the empty string for an entry built without one.
  const QELUnicodeString& Key() const noexcept { return key != nullptr ? *key : qelrdm::NoKey(); }
  /// How the value is held; QELRDMOwnershipNone for a key-only entry.
  QELRDMOwnership Ownership() const noexcept { return static_cast<QELRDMOwnership>(ownership); }
  /// The value when it is a string copy, as GetString answers; else null.
  const QELUnicodeString* String() const noexcept {
    return objectIsString ? static_cast<const QELUnicodeString*>(object) : nullptr;
  }
  /// The stored value pointer, or null, as GetObjectW answers.
  void* Object() const noexcept { return object; }
  /// The value as a counted T, holding a reference of its own; null when it
  /// is not counted (a string, say) or not a T.
  template <class T = QELBaseUnknown>
  QELRef<T> Ref() const {
    return qelrdm::RefTo<T>(Object(), Ownership());
  }
  /// The value as the block put as a std::unique_ptr<T>, still the
  /// entry's; null when it is no owned block. T must be the type put.
  template <class T>
  T* Owned() const noexcept {
    return qelrdm::OwnedOf<T>(*this);
  }
  /// The value as the very pointer put as QELBorrowed(p); null when it is
  /// not borrowed (see qelrdm::BorrowedOf for what T may be).
  template <class T>
  T* Borrowed() const noexcept {
    return qelrdm::BorrowedOf<T>(*this);
  }

  /// QELSysSimpleHashTable's hash callback, the same as
  /// QELRDMUnicodeStringHashtableItem::Hash.
  static unsigned int Hash(void* entry);
  /// QELSysSimpleHashTable's compare callback, the same as
  /// QELRDMUnicodeStringHashtableItem::Compare.
  static int Compare(void* a, void* b);

private:
  friend struct qelrdm::EntryAccess;  // the tables' probes and failure paths

  void ReleaseHeld() noexcept;

  QELUnicodeString* key;        // owned copy; null only for a null key argument
  void* object;                 // the value, or null; released by `ownership`
  int ownership;                // QELRDMOwnership of `object`
  bool objectIsString = false;  // `object` is a QELUnicodeString copy
};

#endif
