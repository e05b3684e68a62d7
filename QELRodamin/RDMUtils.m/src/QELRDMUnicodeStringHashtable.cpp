// QELRDMUnicodeStringHashtable: string keys to string copies or counted
// objects, over a shared QELSysSimpleHashTable.
#include "QELRDMUnicodeStringHashtable.h"

#include "QELRDMTableSupport.h"

#include <memory>
#include <utility>
#include <vector>

using Entry = QELRDMUnicodeStringHashtableItem;

namespace {

// Stores every clone in `target`, each in the place of an entry with an equal
// key. The displaced entries are destroyed only once all clones are in, so
// that their releases see the target whole; if storing one fails, those
// stored are taken out again, the displaced ones put back, and `target` is
// as it was.
void StoreClones(QELSysSimpleHashTable& target, std::vector<std::unique_ptr<Entry>>& clones) {
  // What each stored clone displaced, in the clones' order; reserved, so
  // that recording never throws.
  std::vector<Entry*> displaced;
  displaced.reserve(clones.size());
  try {
    for (const auto& clone : clones) {
      // cppcheck-suppress useStlAlgorithm ; the rollback needs the stores in order, one by one
      displaced.push_back(static_cast<Entry*>(target.Replace(clone.get())));
    }
  } catch (...) {
    for (std::size_t stored = displaced.size(); stored > 0;) {
      --stored;
      if (displaced[stored] != nullptr) {
        target.Replace(displaced[stored]);  // finds the clone, so never grows
      } else {
        target.Remove(clones[stored].get());
      }
    }
    throw;
  }
  // The target owns the clones now. A clone owns no block of its source's,
  // so no displaced entry shares one with it.
  for (auto& clone : clones) {
    static_cast<void>(clone.release());
  }
  for (Entry* entry : displaced) {
    delete entry;
  }
}

}  // namespace

QELRDMUnicodeStringHashtable::QELRDMUnicodeStringHashtable()
    : QELRDMUnicodeStringHashtable(QELUnicodeString(), 0) {}

QELRDMUnicodeStringHashtable::QELRDMUnicodeStringHashtable(const QELUnicodeString& name, int size)
    : name(name), table(qelrdm::CreateSharedTable<Entry>(size)) {}

QELRDMUnicodeStringHashtable::QELRDMUnicodeStringHashtable(
    const QELRDMUnicodeStringHashtable& other)
    : name(other.name), table(qelrdm::JoinSharedTable(other.table)) {}

// AssignSharedTable returns at once when both sides are the same table.
QELRDMUnicodeStringHashtable&
QELRDMUnicodeStringHashtable::operator=(  // NOLINT(bugprone-unhandled-self-assignment)
    const QELRDMUnicodeStringHashtable& other) {
  qelrdm::AssignSharedTable<Entry>(name, table, other.name, other.table);
  return *this;
}

QELRDMUnicodeStringHashtable::QELRDMUnicodeStringHashtable(
    QELRDMUnicodeStringHashtable&& other) noexcept
    : name(std::move(other.name)),
      table(std::exchange(other.table, qelrdm::CreateSharedTable<Entry>(0))) {}

QELRDMUnicodeStringHashtable& QELRDMUnicodeStringHashtable::operator=(
    QELRDMUnicodeStringHashtable&& other) noexcept {
  qelrdm::MoveAssignSharedTable<Entry>(name, table, other.name, other.table);
  return *this;
}

QELRDMUnicodeStringHashtable::~QELRDMUnicodeStringHashtable() {
  qelrdm::LeaveSharedTable<Entry>(table);
}

void QELRDMUnicodeStringHashtable::PutString(const QELUnicodeString* key,
                                             const QELUnicodeString* value) {
  if (table == nullptr || key == nullptr) {
    return;
  }
  const std::uint32_t keyHash = qelrdm::HashForPut(*table, key);
  if (value == nullptr) {
    qelrdm::Put(*table, std::make_unique<Entry>(key), keyHash);
    return;
  }
  auto copy = QELUnicodeString::NewCopy(value->View());
  auto entry = std::make_unique<Entry>(key, copy.get(), 0, QELRDMOwnershipOwned);
  static_cast<void>(copy.release());  // the entry owns it now
  qelrdm::Put(*table, std::move(entry), keyHash);
}

void QELRDMUnicodeStringHashtable::PutString(const QELUnicodeString& key,
                                             const QELUnicodeString& value) {
  PutString(&key, &value);
}

void QELRDMUnicodeStringHashtable::PutIUnknown(const QELUnicodeString* key,
                                               QELBaseUnknown* object) {
  if (key != nullptr) {
    PutHeld(*key, object, QELRDMOwnershipCounted);
  }
}

void QELRDMUnicodeStringHashtable::PutIUnknown(const QELUnicodeString& key,
                                               QELBaseUnknown* object) {
  PutIUnknown(&key, object);
}

void QELRDMUnicodeStringHashtable::PutHeld(const QELUnicodeString& key, void* object,
                                           QELRDMOwnership ownership) {
  if (table == nullptr) {
    return;
  }
  const std::uint32_t keyHash = qelrdm::HashForPut(*table, &key);
  if (object == nullptr) {
    qelrdm::Put(*table, std::make_unique<Entry>(&key), keyHash);
    return;
  }
  // Kind 1: the value is a block or a counted object, never a string. A
  // counted object's reference is taken by the entry's constructor and given
  // back if the entry never reaches the table.
  qelrdm::PutReturningCallerBlocks(*table, std::make_unique<Entry>(&key, object, 1, ownership),
                                   keyHash);
}

void QELRDMUnicodeStringHashtable::Insert(QELRDMUnicodeStringHashtableItem* entry) {
  if (table == nullptr || entry == nullptr) {
    return;
  }
  auto* displaced = static_cast<Entry*>(table->Replace(entry));
  qelrdm::DestroyDisplaced(displaced, *entry);
}

void QELRDMUnicodeStringHashtable::GetString(const QELUnicodeString& key,
                                             QELUnicodeString& out) const {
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

void QELRDMUnicodeStringHashtable::GetIUnknown(const QELUnicodeString& key,
                                               QELBaseUnknown*& out) const {
  if (table == nullptr) {
    return;
  }
  const auto* found = qelrdm::FindByString<Entry, false>(table, key);
  out = qelrdm::IUnknownOf(found);
}

unsigned char QELRDMUnicodeStringHashtable::ContainsKey(const QELUnicodeString& key) const {
  return qelrdm::FindByString<Entry, false>(table, key) != nullptr ? 1 : 0;
}

void QELRDMUnicodeStringHashtable::RemoveKey(const QELUnicodeString& key) {
  if (table != nullptr) {
    qelrdm::RemoveByString<Entry>(*table, key);
  }
}

void QELRDMUnicodeStringHashtable::RemoveFound(const Entry* found) {
  if (found != nullptr) {
    qelrdm::RemoveAndDestroy(*table, found);
  }
}

void QELRDMUnicodeStringHashtable::Keys(QELListValQELUnicodeString& list) const {
  if (table == nullptr) {
    return;
  }
  // When an allocation fails, the keys appended so far are dropped again and
  // the caller's list is as it was.
  const int sizeBefore = list.GetSize();
  try {
    qelrdm::ForEachEntry<Entry>(*table, [&list](int, const Entry& entry) {
      if (const QELUnicodeString* key = entry.GetKey()) {
        list.Append(*key);
      }
    });
  } catch (...) {
    list.Truncate(sizeBefore);
    throw;
  }
}

void QELRDMUnicodeStringHashtable::Clone(QELRDMUnicodeStringHashtable& target) const {
  if (table == nullptr || target.table == nullptr) {
    return;
  }
  // Every clone is made before any is stored: cloning into this table (or a
  // copy of it) then meets only the original entries, each of which its
  // clone replaces. An entry without a key matches nothing, so there its
  // clone would be stored beside it: it is not cloned.
  const bool intoItsOwnTable = target.table == table;
  std::vector<std::unique_ptr<Entry>> clones;
  clones.reserve(static_cast<std::size_t>(table->Size()));
  qelrdm::ForEachEntry<Entry>(*table, [&clones, intoItsOwnTable](int, const Entry& entry) {
    if (intoItsOwnTable && entry.GetKey() == nullptr) {
      return;
    }
    std::unique_ptr<Entry> clone(entry.Clone());
    if (clone) {
      clones.push_back(std::move(clone));
    }
  });
  StoreClones(*target.table, clones);
}

std::size_t QELRDMUnicodeStringHashtable::RemoveChosen(bool (*chosen)(void*, const Entry&),
                                                       void* context) {
  return table != nullptr ? qelrdm::RemoveChosenEntries<Entry>(table, chosen, context) : 0;
}

void QELRDMUnicodeStringHashtable::Clear() {
  if (table != nullptr) {
    qelrdm::DestroyEntries<Entry>(*table);
  }
}

void QELRDMUnicodeStringHashtable::DumpEntries() {
  if (table != nullptr) {
    qelrdm::PrintEntries<Entry>(*table);
  }
}
