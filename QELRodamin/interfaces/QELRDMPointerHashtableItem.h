/// \file
/// QELRDMPointerHashtableItem: an entry of QELRDMPointerHashtable.
#ifndef QEL_RDM_POINTER_HASHTABLE_ITEM_H
#define QEL_RDM_POINTER_HASHTABLE_ITEM_H

#include <RDMUtilsNeedsCxx17.h>

#include "QELRDMOwnership.h"
#include "QELRDMTypedValue.h"
#include "RDMUtilsExport.h"

#include <QELUnicodeString.h>

#include <climits>

namespace qelrdm {
struct EntryAccess;
}

/// An entry of QELRDMPointerHashtable, pairing a key address with a value,
/// each with its own ownership mode.
///
/// Unlike the string entries, whose constructors take a reference on a counted
/// value, these constructors take no reference, whatever the modes: the table
/// takes its references itself. Destroying an entry still gives one back for
/// each counted key and value, so whoever builds one with a counted pointer
/// hands over a reference it holds. Destruction releases the key by
/// `keyOwnership` (an owned key is always a block, released with the global
/// `operator delete(void*)`), then the value by `objectOwnership` (an owned
/// value is a string copy when the entry was built from a string value, and a
/// block otherwise, whatever its address).
class RDMUTILS_API QELRDMPointerHashtableItem {
public:
  /// An entry holding `key` and `object` with their modes (each a
  /// QELRDMOwnership), taking no reference.
  ///
  /// From then on the entry holds each as its mode says: mode 0 hands it
  /// over, mode 1 hands over one reference the caller held, mode 2 borrows
  /// it; what mode 0 hands over must be a heap block, as the entry frees it.
  /// A null `key` gives an entry that matches nothing; a null `object` a
  /// value-less one. Neither is ever released. Any other mode leaves its
  /// pointer alone (the entry may record an unknown value mode as another
  /// unknown one).
  QELRDMPointerHashtableItem(void* key, int keyOwnership, void* object, int objectOwnership);
  /// A key-only entry (no value, value mode -1) holding `key` by
  /// `keyOwnership`, a QELRDMOwnership, taking no reference.
  ///
  /// With mode -1 it serves as a lookup probe that leaves the key alone.
  QELRDMPointerHashtableItem(void* key, int keyOwnership);
  /// An entry holding `key` by `keyOwnership` (a QELRDMOwnership), taking no
  /// reference, and its own copy of `value` (mode 0, released as a string).
  ///
  /// `value` stays the caller's.
  QELRDMPointerHashtableItem(void* key, int keyOwnership, const QELUnicodeString& value);
  /// Releases the key, then the value, by their modes. Inline, so that a
  /// lookup's probe entry, which holds nothing to release, goes at no cost.
  ~QELRDMPointerHashtableItem() {
    if ((key != nullptr && keyOwnership != QELRDMOwnershipNone) || object != nullptr) {
      ReleaseHeld();
    }
  }

  /// Not copyable: two entries would release one key and value twice.
  QELRDMPointerHashtableItem(const QELRDMPointerHashtableItem&) = delete;
  /// Copies the fields as they are.
  ///
  /// Both entries then share the key and the value, and only one of them may
  /// be destroyed; what the target held before is not released.
  QELRDMPointerHashtableItem& operator=(const QELRDMPointerHashtableItem& other);

  /// The key, possibly null; the entry keeps holding it as its mode says.
  const void* GetKey() const { return key; }
  /// The value, or null; no reference is taken and the entry keeps holding
  /// it as its mode says.
  void* GetObjectW() const { return object; }
  /// The value as a string, or null when the value is not a string copy.
  ///
  /// The entry keeps it: valid while the entry lives.
  const QELUnicodeString* GetString() const;

  // The entry as a walk of its table shows it (QELRDMTableIterator).

  /// The key address, possibly null.
  const void* Key() const noexcept { return key; }
  /// How the key is held.
  QELRDMOwnership KeyOwnership() const noexcept {
    return static_cast<QELRDMOwnership>(keyOwnership);
  }
  /// How the value is held; QELRDMOwnershipNone for a key-only entry, and
  /// QELRDMOwnershipOwned for a string copy of the entry's own.
  QELRDMOwnership Ownership() const noexcept {
    return HoldsStringCopy() ? QELRDMOwnershipOwned : static_cast<QELRDMOwnership>(objectOwnership);
  }
  /// The value when it is a string copy, as GetString answers; else null.
  const QELUnicodeString* String() const noexcept {
    return HoldsStringCopy() ? static_cast<const QELUnicodeString*>(GetObjectW()) : nullptr;
  }
  /// The stored value pointer, or null, as GetObjectW answers.
  void* Object() const noexcept { return GetObjectW(); }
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

  /// QELSysSimpleHashTable's hash callback: QELSimpleHashIt of the key, 0
  /// for a null entry or key.
  static unsigned int Hash(void* entry);
  /// QELSysSimpleHashTable's compare callback: 1 when both keys are the same
  /// address, else 0.
  ///
  /// It answers -1 when an entry is missing, 1 for an entry and itself, and
  /// -1 when a key is null, so that a null key matches nothing else.
  static int Compare(void* a, void* b);

private:
  friend struct qelrdm::EntryAccess;  // the tables' probes and failure paths

  void ReleaseHeld() noexcept;

  // A string copy of the entry's own is owned like a block, and told from one
  // by its value mode, which no caller's mode keeps: the constructors take a
  // caller's mode of that value for kOtherUnknownMode, which also leaves the
  // value alone. No address can pass for a string copy, and the entry stays
  // four fields, 24 bytes, which fit the smallest block of a 64-bit C heap.
  static constexpr int kOwnedStringCopy = INT_MIN;
  static constexpr int kOtherUnknownMode = INT_MIN + 1;
  static int CallersValueMode(int mode) noexcept {
    return mode == kOwnedStringCopy ? kOtherUnknownMode : mode;
  }
  bool HoldsStringCopy() const noexcept { return objectOwnership == kOwnedStringCopy; }

  void* key;            // the key; its address is its identity; may be null
  void* object;         // the value, or null
  int keyOwnership;     // QELRDMOwnership of `key`
  int objectOwnership;  // QELRDMOwnership of `object`, or kOwnedStringCopy
};

#endif
