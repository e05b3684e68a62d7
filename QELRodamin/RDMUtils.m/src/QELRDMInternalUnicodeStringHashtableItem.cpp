// QELRDMInternalUnicodeStringHashtableItem: construction, release and the
// base table's callbacks, which are the string-keyed entry's.
#include "QELRDMInternalUnicodeStringHashtableItem.h"

#include "QELRDMEntryRelease.h"

#include <memory>

using qelrdm::OwnedAs;

QELRDMInternalUnicodeStringHashtableItem::QELRDMInternalUnicodeStringHashtableItem(
    const QELUnicodeString* key)
    : key(qelrdm::CopyKey(key)), object(nullptr), ownership(QELRDMOwnershipNone) {}

QELRDMInternalUnicodeStringHashtableItem::QELRDMInternalUnicodeStringHashtableItem(
    const QELUnicodeString* key, void* object, int ownership)
    : key(qelrdm::CopyKey(key)), object(object), ownership(ownership) {
  // The reference is taken after the key has been copied, so if that copy throws, the object's
  // count is unchanged.
  qelrdm::AddRefIfCounted(object, ownership);
}

QELRDMInternalUnicodeStringHashtableItem::QELRDMInternalUnicodeStringHashtableItem(
    const QELUnicodeString* key, const QELUnicodeString& value)
    : key(nullptr), object(nullptr), ownership(QELRDMOwnershipOwned), objectIsString(true) {
  // Both copies are made before the entry holds either, so a failed
  // allocation leaks neither.
  auto keyCopy = std::unique_ptr<QELUnicodeString>(qelrdm::CopyKey(key));
  // cppcheck-suppress noOperatorEq ; assignment copies the fields on purpose (see the header)
  object = QELUnicodeString::NewCopy(value.View()).release();
  // The parameter hides the member, hence `this->`.
  this->key = keyCopy.release();
}

// `objectIsString` chooses between deleting a QELUnicodeString, destructor included, and freeing a
// raw block. Released pointers are nulled, so a second call does not free them again.
void QELRDMInternalUnicodeStringHashtableItem::ReleaseHeld() noexcept {
  delete key;
  key = nullptr;
  qelrdm::ReleaseByOwnership(object, ownership, objectIsString ? OwnedAs::String : OwnedAs::Block);
}

QELRDMInternalUnicodeStringHashtableItem& QELRDMInternalUnicodeStringHashtableItem::operator=(
    const QELRDMInternalUnicodeStringHashtableItem& other) = default;

const QELUnicodeString* QELRDMInternalUnicodeStringHashtableItem::GetString() const {
  return objectIsString ? static_cast<const QELUnicodeString*>(object) : nullptr;
}

// Must give the same value as qelrdm::HashForPut gives for the key, since puts store the entry
// under that hash without calling this. A null key gives 0 in both.
unsigned int QELRDMInternalUnicodeStringHashtableItem::Hash(void* entry) {
  if (entry == nullptr) {
    return 0;
  }
  return qelrdm::HashStringKey(static_cast<QELRDMInternalUnicodeStringHashtableItem*>(entry)->key);
}

// Only 1 counts as a match in ReplaceEntry, so both 0 and -1 mean "keep looking". An entry without
// a key does not even equal itself here, which is why ReplaceEntry also compares the entry
// pointers.
int QELRDMInternalUnicodeStringHashtableItem::Compare(void* a, void* b) {
  if (a == nullptr || b == nullptr) {
    return -1;
  }
  return qelrdm::CompareStringKeys(static_cast<QELRDMInternalUnicodeStringHashtableItem*>(a)->key,
                                   static_cast<QELRDMInternalUnicodeStringHashtableItem*>(b)->key);
}
