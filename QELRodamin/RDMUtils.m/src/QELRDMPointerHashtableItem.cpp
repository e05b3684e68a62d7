// QELRDMPointerHashtableItem: construction, release and the base table's
// callbacks for address keys.
#include "QELRDMPointerHashtableItem.h"

#include "QELRDMEntryRelease.h"

#include <QELSysSimpleHashTable.h>

using qelrdm::OwnedAs;

// Takes no references, even for counted pointers. The table's Store adds them once the entry
// exists, so a failed allocation leaves the counts unchanged.
QELRDMPointerHashtableItem::QELRDMPointerHashtableItem(void* key, int keyOwnership, void* object,
                                                       int objectOwnership)
    : key(key),
      object(object),
      keyOwnership(keyOwnership),
      objectOwnership(CallersValueMode(objectOwnership)) {}

QELRDMPointerHashtableItem::QELRDMPointerHashtableItem(void* key, int keyOwnership)
    : QELRDMPointerHashtableItem(key, keyOwnership, nullptr, QELRDMOwnershipNone) {}

QELRDMPointerHashtableItem::QELRDMPointerHashtableItem(void* key, int keyOwnership,
                                                       const QELUnicodeString& value)
    : QELRDMPointerHashtableItem(key, keyOwnership,
                                 QELUnicodeString::NewCopy(value.View()).release(),
                                 QELRDMOwnershipOwned) {
  // Replaces the owned mode set by the delegated constructor. With plain owned, ReleaseHeld would
  // free the string as a raw block, and ReturnCallerBlocks would forget it after a failed
  // insertion and leak it.
  objectOwnership = kOwnedStringCopy;
}

void QELRDMPointerHashtableItem::ReleaseHeld() noexcept {
  qelrdm::ReleaseByOwnership(key, keyOwnership, OwnedAs::Block);
  if (HoldsStringCopy()) {
    // The string copy's mode is the entry's own marker, so the owned mode is passed in its place
    // to have the copy deleted.
    qelrdm::ReleaseByOwnership(object, QELRDMOwnershipOwned, OwnedAs::String);
  } else {
    qelrdm::ReleaseByOwnership(object, objectOwnership, OwnedAs::Block);
  }
}

QELRDMPointerHashtableItem& QELRDMPointerHashtableItem::operator=(
    const QELRDMPointerHashtableItem& other) = default;

const QELUnicodeString* QELRDMPointerHashtableItem::GetString() const {
  return HoldsStringCopy() ? static_cast<const QELUnicodeString*>(GetObjectW()) : nullptr;
}

// Hashes the address, not what it points to. The table's HashForPut and RemoveKey compute the same
// value straight from the key, so the three must change together.
unsigned int QELRDMPointerHashtableItem::Hash(void* entry) {
  const auto* item = static_cast<QELRDMPointerHashtableItem*>(entry);
  if (item == nullptr || item->key == nullptr) {
    return 0;
  }
  return QELSimpleHashIt(item->key);
}

int QELRDMPointerHashtableItem::Compare(void* a, void* b) {
  if (a == nullptr || b == nullptr) {
    return -1;
  }
  // Comes before the key checks, so an entry without a key still equals itself, while two
  // different entries without keys give -1.
  if (a == b) {
    return 1;
  }
  const void* keyA = static_cast<QELRDMPointerHashtableItem*>(a)->key;
  const void* keyB = static_cast<QELRDMPointerHashtableItem*>(b)->key;
  if (keyA == nullptr || keyB == nullptr) {
    return -1;
  }
  // Equal contents at two different addresses are different keys.
  return keyA == keyB ? 1 : 0;
}
