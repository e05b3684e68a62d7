// QELRDMUnicodeStringHashtableItem: construction, release, cloning and the
// base table's callbacks.
#include "QELRDMUnicodeStringHashtableItem.h"

#include "QELRDMEntryRelease.h"

#include <QELFatalError.h>

#include <memory>

using qelrdm::OwnedAs;

QELRDMUnicodeStringHashtableItem::QELRDMUnicodeStringHashtableItem(const QELUnicodeString* key)
    : key(qelrdm::CopyKey(key)), object(nullptr), kind(0), ownership(QELRDMOwnershipNone) {}

QELRDMUnicodeStringHashtableItem::QELRDMUnicodeStringHashtableItem(const QELUnicodeString* key,
                                                                   void* object, int kind,
                                                                   int ownership)
    : key(qelrdm::CopyKey(key)), object(object), kind(kind), ownership(ownership) {
  qelrdm::AddRefIfCounted(object, ownership);
}

void QELRDMUnicodeStringHashtableItem::ReleaseHeld() noexcept {
  delete key;
  key = nullptr;
  qelrdm::ReleaseByOwnership(object, ownership, kind == 0 ? OwnedAs::String : OwnedAs::Block);
}

QELRDMUnicodeStringHashtableItem& QELRDMUnicodeStringHashtableItem::operator=(
    const QELRDMUnicodeStringHashtableItem& other) = default;

const QELUnicodeString* QELRDMUnicodeStringHashtableItem::GetString() const {
  if (ownership == QELRDMOwnershipNone || kind != 0) {
    return nullptr;
  }
  return static_cast<const QELUnicodeString*>(object);
}

QELRDMUnicodeStringHashtableItem* QELRDMUnicodeStringHashtableItem::Clone() const {
  if (ownership != QELRDMOwnershipOwned || object == nullptr) {
    // The value is shared; the new entry's constructor takes its own
    // reference on a counted one.
    return new QELRDMUnicodeStringHashtableItem(key, object, kind, ownership);
  }
  if (kind == 0) {
    auto value = QELUnicodeString::NewCopy(static_cast<const QELUnicodeString*>(object)->View());
    auto* clone = new QELRDMUnicodeStringHashtableItem(key, value.get(), 0, QELRDMOwnershipOwned);
    static_cast<void>(value.release());
    return clone;
  }
  // An owned block of unknown type and size cannot be duplicated.
  QELFatalError("AssertionFailed:0==1", nullptr, nullptr, nullptr, __FILE__, __LINE__);
  return nullptr;
}

unsigned int QELRDMUnicodeStringHashtableItem::Hash(void* entry) {
  if (entry == nullptr) {
    return 0;
  }
  return qelrdm::HashStringKey(static_cast<QELRDMUnicodeStringHashtableItem*>(entry)->key);
}

int QELRDMUnicodeStringHashtableItem::Compare(void* a, void* b) {
  if (a == nullptr || b == nullptr) {
    return -1;
  }
  return qelrdm::CompareStringKeys(static_cast<QELRDMUnicodeStringHashtableItem*>(a)->key,
                                   static_cast<QELRDMUnicodeStringHashtableItem*>(b)->key);
}
