// QELRDMPointerHashtable: address keys to untyped pointers, counted objects
// or string copies, each key and value with its own ownership mode.
#include "QELRDMPointerHashtable.h"

#include "QELRDMEntryRelease.h"
#include "QELRDMTableSupport.h"

#include <cstdint>
#include <memory>
#include <utility>

using Entry = QELRDMPointerHashtableItem;

namespace {

// The Hash of an entry keyed `key`, with the fetch of its home slot in
// `table` begun (see qelrdm::Put).
std::uint32_t HashForPut(const QELSysSimpleHashTable& table, void* key) {
  const std::uint32_t hash = key != nullptr ? QELSimpleHashIt(key) : 0;
  table.PrefetchHome(hash);
  return hash;
}

// Takes the references that `entry`'s counted key and value hold, then
// inserts it. The entry is built first, so a failed allocation has taken
// nothing; a failed insertion gives the references back and leaves the
// caller's blocks the caller's. `keyHash` is the entry's Hash, whose home slot
// the caller began to fetch before building the entry.
void Store(QELSysSimpleHashTable& table, std::unique_ptr<Entry> entry, std::uint32_t keyHash,
           int keyOwnership, int objectOwnership) {
  qelrdm::AddRefIfCounted(entry->GetKey(), keyOwnership);
  qelrdm::AddRefIfCounted(entry->GetObjectW(), objectOwnership);
  qelrdm::PutReturningCallerBlocks(table, std::move(entry), keyHash);
}

}  // namespace

QELRDMPointerHashtable::QELRDMPointerHashtable() : QELRDMPointerHashtable(0) {}

QELRDMPointerHashtable::QELRDMPointerHashtable(int size)
    : table(size, &Entry::Hash, &Entry::Compare) {}

QELRDMPointerHashtable::QELRDMPointerHashtable(const char* name, int size)
    : name(name), table(size, &Entry::Hash, &Entry::Compare) {}

QELRDMPointerHashtable::QELRDMPointerHashtable(QELRDMPointerHashtable&& other) noexcept
    : name(std::move(other.name)), table(0, &Entry::Hash, &Entry::Compare) {
  table.Swap(other.table);
}

QELRDMPointerHashtable& QELRDMPointerHashtable::operator=(QELRDMPointerHashtable&& other) noexcept {
  if (this != &other) {
    QELSysSimpleHashTable former(0, &Entry::Hash, &Entry::Compare);
    former.Swap(table);
    table.Swap(other.table);
    name = std::move(other.name);
    qelrdm::DestroyEntries<Entry>(former);
  }
  return *this;
}

QELRDMPointerHashtable::~QELRDMPointerHashtable() {
  // A Clear whose release destroys this table must not touch it again.
  qelrdm::RunningClear::NoteDestruction(table);
  // A release may store a new entry; it goes too.
  while (table.Size() > 0) {
    Clear();
  }
}

void QELRDMPointerHashtable::Init_Name(QELUnicodeString name) { this->name = std::move(name); }

void QELRDMPointerHashtable::PutPointer(void* key, int keyOwnership, const void* object,
                                        int objectOwnership) {
  const std::uint32_t keyHash = HashForPut(table, key);
  if (object == nullptr) {
    Store(table, std::make_unique<Entry>(key, keyOwnership), keyHash, keyOwnership,
          QELRDMOwnershipNone);
    return;
  }
  Store(table,
        std::make_unique<Entry>(key, keyOwnership, const_cast<void*>(object), objectOwnership),
        keyHash, keyOwnership, objectOwnership);
}

void QELRDMPointerHashtable::PutIUnknown(void* key, int keyOwnership,
                                         const QELBaseUnknown* object) {
  // The value is stored as the QELBaseUnknown pointer itself, the form in
  // which the entry releases it.
  PutPointer(key, keyOwnership, static_cast<const void*>(object), QELRDMOwnershipCounted);
}

void QELRDMPointerHashtable::PutString(void* key, int keyOwnership, const QELUnicodeString* value) {
  if (value == nullptr) {
    PutPointer(key, keyOwnership, nullptr, QELRDMOwnershipNone);
    return;
  }
  const std::uint32_t keyHash = HashForPut(table, key);
  Store(table, std::make_unique<Entry>(key, keyOwnership, *value), keyHash, keyOwnership,
        QELRDMOwnershipOwned);
}

void QELRDMPointerHashtable::PutString(void* key, int keyOwnership, const QELUnicodeString& value) {
  PutString(key, keyOwnership, &value);
}

// The getters of a non-const table are those of a const one: none changes
// the table.
void QELRDMPointerHashtable::GetPointer(void* key, void*& out) {
  std::as_const(*this).GetPointer(static_cast<const void*>(key), out);
}

void QELRDMPointerHashtable::GetPointer(const void* key, void*& out) const {
  const auto* found = qelrdm::FindByAddress<Entry>(table, key);
  out = found != nullptr ? found->GetObjectW() : nullptr;
}

void QELRDMPointerHashtable::GetIUnknown(void* key, QELBaseUnknown*& out) {
  std::as_const(*this).GetIUnknown(static_cast<const void*>(key), out);
}

void QELRDMPointerHashtable::GetIUnknown(const void* key, QELBaseUnknown*& out) const {
  const auto* found = qelrdm::FindByAddress<Entry>(table, key);
  out = qelrdm::IUnknownOf(found);
}

void QELRDMPointerHashtable::GetString(void* key, QELUnicodeString& out) {
  std::as_const(*this).GetString(static_cast<const void*>(key), out);
}

void QELRDMPointerHashtable::GetString(const void* key, QELUnicodeString& out) const {
  const auto* found = qelrdm::FindByAddress<Entry>(table, key);
  const QELUnicodeString* value = qelrdm::StringOf(found);
  if (value != nullptr) {
    out = *value;
  } else {
    out = "";
  }
}

unsigned char QELRDMPointerHashtable::ContainsKey(void* key) {
  return std::as_const(*this).ContainsKey(static_cast<const void*>(key));
}

unsigned char QELRDMPointerHashtable::ContainsKey(const void* key) const {
  return qelrdm::FindByAddress<Entry>(table, key) != nullptr ? 1 : 0;
}

void QELRDMPointerHashtable::RemoveKey(void* key) {
  // A found entry's hash is its key's, which is at hand: no call to Hash.
  if (const auto* found = qelrdm::FindByAddress<Entry>(table, key)) {
    qelrdm::RemoveAndDestroy(table, found, QELSimpleHashIt(key));
  }
}

std::size_t QELRDMPointerHashtable::RemoveChosen(bool (*chosen)(void*, const Entry&),
                                                 void* context) {
  QELSysSimpleHashTable* const embedded = &table;  // never another
  return qelrdm::RemoveChosenEntries<Entry>(embedded, chosen, context);
}

void QELRDMPointerHashtable::Clear() { qelrdm::DestroyEntries<Entry>(table); }

void QELRDMPointerHashtable::DumpEntries() {}
