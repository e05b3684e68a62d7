/// \file
/// QELRDMUnicodeStringHashtableItem: an entry of QELRDMUnicodeStringHashtable.
#ifndef QEL_RDM_UNICODE_STRING_HASHTABLE_ITEM_H
#define QEL_RDM_UNICODE_STRING_HASHTABLE_ITEM_H

#include <RDMUtilsNeedsCxx17.h>

#include "QELRDMOwnership.h"
#include "QELRDMTableIterator.h"
#include "QELRDMTypedValue.h"
#include "RDMUtilsExport.h"

#include <QELUnicodeString.h>

namespace qelrdm {
struct EntryAccess;
}

/// An entry of QELRDMUnicodeStringHashtable, pairing a key string with a
/// value and the value's ownership mode.
///
/// Destroying an entry frees its key copy and releases its value as its mode
/// says (QELRDMOwnership): an owned value of kind 0 is a QELUnicodeString
/// allocated with `new`; an owned value of any other kind is a block released
/// with the global `operator delete(void*)`. A caller may build an entry with
/// `new` and hand it to QELRDMUnicodeStringHashtable::Insert, which then owns
/// it.
class RDMUTILS_API QELRDMUnicodeStringHashtableItem {
public:
  /// A key-only entry (no value, mode -1) holding its own copy of `*key`.
  ///
  /// `key` stays the caller's. A null `key` gives an entry without a key,
  /// which matches nothing.
  explicit QELRDMUnicodeStringHashtableItem(const QELUnicodeString* key);
  /// An entry holding its own copy of `*key` and `object` of `kind` under
  /// `ownership`, a QELRDMOwnership.
  ///
  /// `key` stays the caller's; a null one gives an entry without a key. The
  /// entry holds `object` as `ownership` says: mode 0 hands it over (a
  /// QELUnicodeString from `new` for `kind` 0, otherwise a block), mode 1
  /// makes the constructor take one reference of the entry's own on it, mode
  /// 2 borrows it. A null `object` is a value-less entry: nothing is taken,
  /// and nothing released.
  QELRDMUnicodeStringHashtableItem(const QELUnicodeString* key, void* object, int kind,
                                   int ownership);
  /// Frees the key copy and releases the value by its mode. Inline, so that
  /// a lookup's probe entry, which holds nothing, goes at no cost.
  ~QELRDMUnicodeStringHashtableItem() {
    if (key != nullptr || object != nullptr) {
      ReleaseHeld();
    }
  }

  /// Not copyable: Clone makes an independent entry.
  QELRDMUnicodeStringHashtableItem(const QELRDMUnicodeStringHashtableItem&) = delete;
  /// Copies the four fields as they are.
  ///
  /// Both entries then share one key copy and one value, and only one of them
  /// may be destroyed; what the target held before is not released.
  QELRDMUnicodeStringHashtableItem& operator=(const QELRDMUnicodeStringHashtableItem& other);

  /// A new entry with its own key copy, which the caller owns; or null.
  ///
  /// An owned string is duplicated, a counted object gains one reference,
  /// any other value is shared. An owned block of another kind cannot be
  /// duplicated: that is reported through QELFatalError
  /// ("AssertionFailed:0==1") and the answer is null.
  QELRDMUnicodeStringHashtableItem* Clone() const;

  /// The entry's key copy, or null for an entry without a key.
  ///
  /// The entry owns it: valid while the entry lives.
  const QELUnicodeString* GetKey() const { return key; }
  /// The value, or null; no reference is taken and the entry keeps owning
  /// what it owns.
  void* GetObjectW() const { return object; }
  /// The value as a string, or null when the entry holds no string (kind 0).
  ///
  /// The entry keeps it: valid while the entry lives.
  const QELUnicodeString* GetString() const;

  // The entry as a walk of its table shows it (QELRDMTableIterator).

  /// The key; the empty string for an entry built without one.
  const QELUnicodeString& Key() const noexcept { return key != nullptr ? *key : qelrdm::NoKey(); }
  /// How the value is held; QELRDMOwnershipNone for a key-only entry.
  QELRDMOwnership Ownership() const noexcept { return static_cast<QELRDMOwnership>(ownership); }
  /// The value when it is a string (kind 0), as GetString answers; else null.
  const QELUnicodeString* String() const noexcept {
    return ownership != QELRDMOwnershipNone && kind == 0
               ? static_cast<const QELUnicodeString*>(object)
               : nullptr;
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

  /// QELSysSimpleHashTable's hash callback: the key's hash, 0 for a null
  /// entry or key.
  static unsigned int Hash(void* entry);
  /// QELSysSimpleHashTable's compare callback: 1 for equal keys, 0 for
  /// different ones, -1 when an entry or its key is missing.
  static int Compare(void* a, void* b);

private:
  friend struct qelrdm::EntryAccess;  // the tables' probes and failure paths

  void ReleaseHeld() noexcept;

  QELUnicodeString* key;  // owned copy; null only for a null key argument
  void* object;           // the value, or null; released by `ownership`
  int kind;               // 0: `object` is a QELUnicodeString; else a block
  int ownership;          // QELRDMOwnership of `object`
};

#endif
