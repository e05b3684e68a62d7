// QELRDMInternalUnicodeStringHashtable: string keys to string copies,
// counted objects or untyped pointers, over a shared QELSysSimpleHashTable.
#include "QELRDMInternalUnicodeStringHashtable.h"

#include "QELRDMTableSupport.h"

#include <memory>
#include <utility>

using Entry = QELRDMInternalUnicodeStringHashtableItem;

QELRDMInternalUnicodeStringHashtable::QELRDMInternalUnicodeStringHashtable()
    : QELRDMInternalUnicodeStringHashtable(QELUnicodeString(), 0) {}

// CreateSharedTable answers null instead of throwing when memory runs out, so construction can
// succeed with no table behind it. Hence the null tests below: puts are then dropped and Size
// answers 0.
QELRDMInternalUnicodeStringHashtable::QELRDMInternalUnicodeStringHashtable(
    const QELUnicodeString& name, int size)
    : name(name), table(qelrdm::CreateSharedTable<Entry>(size)) {}

// The copy shares the entries instead of duplicating them: a put, removal or Clear through either
// object shows in both. Only the name is separate.
QELRDMInternalUnicodeStringHashtable::QELRDMInternalUnicodeStringHashtable(
    const QELRDMInternalUnicodeStringHashtable& other)
    : name(other.name), table(qelrdm::JoinSharedTable(other.table)) {}

// AssignSharedTable returns at once when both sides are the same table.
QELRDMInternalUnicodeStringHashtable&
QELRDMInternalUnicodeStringHashtable::operator=(  // NOLINT(bugprone-unhandled-self-assignment)
    const QELRDMInternalUnicodeStringHashtable& other) {
  qelrdm::AssignSharedTable<Entry>(name, table, other.name, other.table);
  return *this;
}

// The share passes over as it is, so the sharer count stays the same. The source gets a fresh
// table of its own and stays usable, or holds null if that table could not be created.
QELRDMInternalUnicodeStringHashtable::QELRDMInternalUnicodeStringHashtable(
    QELRDMInternalUnicodeStringHashtable&& other) noexcept
    : name(std::move(other.name)),
      table(std::exchange(other.table, qelrdm::CreateSharedTable<Entry>(0))) {}

QELRDMInternalUnicodeStringHashtable& QELRDMInternalUnicodeStringHashtable::operator=(
    QELRDMInternalUnicodeStringHashtable&& other) noexcept {
  qelrdm::MoveAssignSharedTable<Entry>(name, table, other.name, other.table);
  return *this;
}

QELRDMInternalUnicodeStringHashtable::~QELRDMInternalUnicodeStringHashtable() {
  // Entries are destroyed here only when this is the last sharer; otherwise the count just drops
  // by one.
  qelrdm::LeaveSharedTable<Entry>(table);
}

void QELRDMInternalUnicodeStringHashtable::PutString(const QELUnicodeString* key,
                                                     const QELUnicodeString* value) {
  if (table == nullptr || key == nullptr) {
    return;
  }
  const std::uint32_t keyHash = qelrdm::HashForPut(*table, key);
  // A null value does not remove the key: an entry with the key alone is stored, displacing any
  // earlier entry under an equal key.
  if (value == nullptr) {
    qelrdm::Put(*table, std::make_unique<Entry>(key), keyHash);
  } else {
    // The entry holds its own copy of the string, so plain Put is enough: if the insertion fails,
    // no block of the caller's has to be handed back.
    qelrdm::Put(*table, std::make_unique<Entry>(key, *value), keyHash);
  }
}

void QELRDMInternalUnicodeStringHashtable::PutString(const QELUnicodeString& key,
                                                     QELUnicodeString& value) {
  PutString(&key, &value);
}

void QELRDMInternalUnicodeStringHashtable::PutIUnknown(const QELUnicodeString* key,
                                                       QELBaseUnknown* object) {
  PutPointer(key, object, QELRDMOwnershipCounted);
}

void QELRDMInternalUnicodeStringHashtable::PutIUnknown(const QELUnicodeString& key,
                                                       QELBaseUnknown* object) {
  PutIUnknown(&key, object);
}

void QELRDMInternalUnicodeStringHashtable::PutPointer(const QELUnicodeString* key,
                                                      const void* object, int ownership) {
  // Nothing is taken on this path: a block passed with mode 0 stays the caller's to free, and a
  // counted object gets no extra reference. The caller is not told.
  if (table == nullptr || key == nullptr) {
    return;
  }
  const std::uint32_t keyHash = qelrdm::HashForPut(*table, key);
  // With no object there is nothing to release, so `ownership` is ignored and the key is stored
  // alone.
  if (object == nullptr) {
    qelrdm::Put(*table, std::make_unique<Entry>(key), keyHash);
    return;
  }
  // A counted object's reference is taken by the entry's constructor and
  // given back if the entry never reaches the table.
  qelrdm::PutReturningCallerBlocks(
      *table, std::make_unique<Entry>(key, const_cast<void*>(object), ownership), keyHash);
}

void QELRDMInternalUnicodeStringHashtable::PutPointer(const QELUnicodeString& key,
                                                      const void* object, int ownership) {
  PutPointer(&key, object, ownership);
}

void QELRDMInternalUnicodeStringHashtable::PutString(const QELUnicodeString& key,
                                                     const QELUnicodeString& value) {
  PutString(&key, &value);
}

// The getters of a non-const table are those of a const one: none changes
// the table.
void QELRDMInternalUnicodeStringHashtable::GetString(const QELUnicodeString& key,
                                                     QELUnicodeString& out) {
  // Without as_const the call would pick this same non-const overload and recurse without end. The
  // other forwarding getters rely on it too.
  std::as_const(*this).GetString(key, out);
}

void QELRDMInternalUnicodeStringHashtable::GetString(const QELUnicodeString& key,
                                                     QELUnicodeString& out) const {
  // Without a table `out` keeps its former content, whereas a key that is not found overwrites it
  // below.
  if (table == nullptr) {
    return;
  }
  const auto* found = qelrdm::FindByString<Entry, true>(table, key);
  const QELUnicodeString* value = qelrdm::StringOf(found);
  if (value != nullptr) {
    out = *value;
  } else {
    out = static_cast<const char*>(nullptr);
  }
}

void QELRDMInternalUnicodeStringHashtable::GetPointer(const QELUnicodeString& key, void*& out) {
  std::as_const(*this).GetPointer(key, out);
}

void QELRDMInternalUnicodeStringHashtable::GetPointer(const QELUnicodeString& key,
                                                      void*& out) const {
  if (table == nullptr) {
    return;
  }
  const auto* found = qelrdm::FindByString<Entry, false>(table, key);
  // No reference is added here, so the pointer is good only as long as the entry keeps it alive.
  // Null means either a missing key or a stored null; ContainsKey tells them apart.
  out = found != nullptr ? found->GetObjectW() : nullptr;
}

void QELRDMInternalUnicodeStringHashtable::GetIUnknown(const QELUnicodeString& key,
                                                       QELBaseUnknown*& out) {
  std::as_const(*this).GetIUnknown(key, out);
}

void QELRDMInternalUnicodeStringHashtable::GetIUnknown(const QELUnicodeString& key,
                                                       QELBaseUnknown*& out) const {
  if (table == nullptr) {
    return;
  }
  const auto* found = qelrdm::FindByString<Entry, false>(table, key);
  // The stored address is cast without a check. Whatever PutPointer stored must therefore be the
  // address of the QELBaseUnknown itself, not that of a derived object whose base lies at another
  // offset.
  out = qelrdm::IUnknownOf(found);
}

void QELRDMInternalUnicodeStringHashtable::GetPointer(int position, void*& out) {
  std::as_const(*this).GetPointer(position, out);
}

void QELRDMInternalUnicodeStringHashtable::GetPointer(int position, void*& out) const {
  if (table == nullptr) {
    return;
  }
  // Positions are not stable: a removal moves the last entry into the gap. With four entries,
  // removing the one at position 1 brings the one from position 3 there.
  const auto* entry = static_cast<const Entry*>(table->Get(position));
  out = entry != nullptr ? entry->GetObjectW() : nullptr;
}

unsigned char QELRDMInternalUnicodeStringHashtable::ContainsKey(const QELUnicodeString& key) {
  return std::as_const(*this).ContainsKey(key);
}

unsigned char QELRDMInternalUnicodeStringHashtable::ContainsKey(const QELUnicodeString& key) const {
  return qelrdm::FindByString<Entry, false>(table, key) != nullptr ? 1 : 0;
}

void QELRDMInternalUnicodeStringHashtable::RemoveKey(const QELUnicodeString& key) {
  if (table != nullptr) {
    qelrdm::RemoveByString<Entry>(*table, key);
  }
}

// `found` must be an entry stored in this very table, which also implies that `table` is not null.
// The entry is deleted, so the caller's pointer dangles afterwards.
void QELRDMInternalUnicodeStringHashtable::RemoveFound(const Entry* found) {
  if (found != nullptr) {
    qelrdm::RemoveAndDestroy(*table, found);
  }
}

int QELRDMInternalUnicodeStringHashtable::Size() const {
  return table != nullptr ? table->Size() : 0;
}

std::size_t QELRDMInternalUnicodeStringHashtable::RemoveChosen(bool (*chosen)(void*, const Entry&),
                                                               void* context) {
  // The member itself is passed, not a copy of its value, so that the walk notices when `chosen`
  // makes this object hold another table. The answer is the number of entries removed.
  return table != nullptr ? qelrdm::RemoveChosenEntries<Entry>(table, chosen, context) : 0;
}

// This empties the table for every copy that shares it. Size may still be above 0 afterwards,
// since entries that releases store meanwhile are kept.
void QELRDMInternalUnicodeStringHashtable::Clear() {
  if (table != nullptr) {
    qelrdm::DestroyEntries<Entry>(*table);
  }
}

void QELRDMInternalUnicodeStringHashtable::DumpEntries() {
  if (table != nullptr) {
    // Only positions and keys are printed, not values, and entries without a key are skipped.
    qelrdm::PrintEntries<Entry>(*table);
  }
}
