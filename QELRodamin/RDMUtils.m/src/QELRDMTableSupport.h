// What the three tables share: lookup probes that borrow the caller's key,
// handing a new entry to the base table without leaking on failure, walking
// the entries by position, and the string tables' shared underlying table.
#ifndef QEL_RDM_TABLE_SUPPORT_H
#define QEL_RDM_TABLE_SUPPORT_H

#include "QELRDMInternalUnicodeStringHashtableItem.h"
#include "QELRDMPointerHashtableItem.h"
#include "QELRDMUnicodeStringHashtableItem.h"

#include <QELSysSimpleHashTable.h>

#include <cstdio>
#include <memory>
#include <new>

namespace qelrdm {

// The entries' private fields that the tables need.
struct EntryAccess {
  template <class Entry>
  static void SetKey(Entry& entry, const QELUnicodeString* key) noexcept {
    entry.key = const_cast<QELUnicodeString*>(key);
  }

  // Forgets the blocks that the caller handed over with mode 0, so that
  // destroying an entry that never reached the table leaves them the
  // caller's. String copies the entry made itself stay its own.
  static void ReturnCallerBlocks(QELRDMInternalUnicodeStringHashtableItem& entry) noexcept {
    if (entry.ownership == QELRDMOwnershipOwned && !entry.objectIsString) {
      entry.object = nullptr;
    }
  }
  static void ReturnCallerBlocks(QELRDMPointerHashtableItem& entry) noexcept {
    if (entry.keyOwnership == QELRDMOwnershipOwned) {
      entry.key = nullptr;
    }
    if (entry.objectOwnership == QELRDMOwnershipOwned && !entry.objectIsString) {
      entry.object = nullptr;
    }
  }
};

// A key-only string entry that borrows the caller's key instead of copying
// it, so that a lookup allocates nothing and cannot fail. The key is
// detached again before the entry's destructor would free it.
template <class Entry>
class BorrowedKeyProbe {
public:
  explicit BorrowedKeyProbe(const QELUnicodeString& key) noexcept : entry_(nullptr) {
    EntryAccess::SetKey(entry_, &key);
  }
  ~BorrowedKeyProbe() { EntryAccess::SetKey(entry_, nullptr); }
  BorrowedKeyProbe(const BorrowedKeyProbe&) = delete;
  BorrowedKeyProbe& operator=(const BorrowedKeyProbe&) = delete;

  // The stored entry equal to this probe, or null.
  Entry* LocateIn(const QELSysSimpleHashTable& table) {
    return static_cast<Entry*>(table.Locate(&entry_));
  }

private:
  Entry entry_;
};

// Hands `entry` over to `table`. If the base table cannot take it, the entry
// is destroyed, giving back what it took itself, and the exception goes on.
template <class Entry>
void Adopt(QELSysSimpleHashTable& table, std::unique_ptr<Entry> entry) {
  table.Insert(entry.get());
  static_cast<void>(entry.release());
}

// The same for entries holding what the caller handed over: on failure the
// caller's blocks stay the caller's.
template <class Entry>
void AdoptReturningCallerBlocks(QELSysSimpleHashTable& table, std::unique_ptr<Entry> entry) {
  try {
    table.Insert(entry.get());
  } catch (...) {
    EntryAccess::ReturnCallerBlocks(*entry);
    throw;
  }
  static_cast<void>(entry.release());
}

// Calls `visit(position, entry)` for each entry, reading the count once and
// skipping empty positions.
template <class Entry, class Visit>
void ForEachEntry(const QELSysSimpleHashTable& table, Visit visit) {
  const int count = table.Size();
  for (int position = 0; position < count; ++position) {
    if (auto* entry = static_cast<Entry*>(table.Get(position))) {
      visit(position, *entry);
    }
  }
}

template <class Entry>
void DestroyEntries(QELSysSimpleHashTable& table) noexcept {
  ForEachEntry<Entry>(table, [](int, Entry& entry) { delete &entry; });
  table.RemoveAll();
}

template <class Entry>
void PrintEntries(const QELSysSimpleHashTable& table) {
  ForEachEntry<Entry>(table, [](int position, const Entry& entry) {
    if (const QELUnicodeString* key = entry.GetKey()) {
      std::printf("Entry %i:%s:\n", position, key->CastToCharPtr());
    }
  });
}

// The string tables' underlying table, shared by a table and its copies;
// null when it could not be created.
using SharedTable = std::shared_ptr<QELSysSimpleHashTable>;

template <class Entry>
SharedTable CreateSharedTable(int size) noexcept {
  try {
    return std::make_shared<QELSysSimpleHashTable>(size, &Entry::Hash, &Entry::Compare);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Gives up one share of `table`; the last sharer destroys the entries before
// the table itself goes.
template <class Entry>
void LeaveSharedTable(SharedTable& table) noexcept {
  if (table && table.use_count() == 1) {
    DestroyEntries<Entry>(*table);
  }
  table.reset();
}

// Copy assignment of a string table: the target gives up its former share
// and joins the source's. Self-assignment changes nothing.
template <class Entry>
void AssignSharedTable(QELUnicodeString& name, SharedTable& table, const QELUnicodeString& otherName,
                       const SharedTable& otherTable) {
  if (&table == &otherTable) {
    return;
  }
  QELUnicodeString newName(otherName);
  SharedTable joined = otherTable;
  LeaveSharedTable<Entry>(table);
  table = std::move(joined);
  name = std::move(newName);
}

}  // namespace qelrdm

#endif
