// What the three tables share: lookup probes that borrow the caller's key,
// handing a new entry to the base table in the place of an equal one without
// leaking on failure, walking and destroying the entries, and the string
// tables' shared underlying table.
#ifndef QEL_RDM_TABLE_SUPPORT_H
#define QEL_RDM_TABLE_SUPPORT_H

#include "QELRDMEntryRelease.h"
#include "QELRDMInternalUnicodeStringHashtableItem.h"
#include "QELRDMPointerHashtableItem.h"
#include "QELRDMUnicodeStringHashtableItem.h"

#include <QELSysSimpleHashTable.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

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
    if (entry.objectOwnership == QELRDMOwnershipOwned && !entry.HoldsStringCopy()) {
      entry.object = nullptr;
    }
  }

  // Forgets, in `displaced`, every owned (mode 0) pointer that `stored` also
  // holds with mode 0: a caller who hands the same block again under a
  // stored key passes it on to the new entry, which alone frees it.
  static void ForgetBlocksOwnedBy(QELRDMUnicodeStringHashtableItem& displaced,
                                  const QELRDMUnicodeStringHashtableItem& stored) noexcept {
    ForgetIfAlsoOwned(displaced.object, displaced.ownership, stored.object, stored.ownership);
  }
  static void ForgetBlocksOwnedBy(QELRDMInternalUnicodeStringHashtableItem& displaced,
                                  const QELRDMInternalUnicodeStringHashtableItem& stored) noexcept {
    ForgetIfAlsoOwned(displaced.object, displaced.ownership, stored.object, stored.ownership);
  }
  static void ForgetBlocksOwnedBy(QELRDMPointerHashtableItem& displaced,
                                  const QELRDMPointerHashtableItem& stored) noexcept {
    for (const auto& [pointer, ownership] :
         {std::pair<void*, int>{stored.key, stored.keyOwnership},
          std::pair<void*, int>{stored.object, stored.objectOwnership}}) {
      ForgetIfAlsoOwned(displaced.key, displaced.keyOwnership, pointer, ownership);
      ForgetIfAlsoOwned(displaced.object, displaced.objectOwnership, pointer, ownership);
    }
  }
  static void ForgetIfAlsoOwned(void*& pointer, int ownership, const void* other,
                                int otherOwnership) noexcept {
    if (pointer != nullptr && pointer == other && ownership == QELRDMOwnershipOwned &&
        otherOwnership == QELRDMOwnershipOwned) {
      pointer = nullptr;
    }
  }
};

// A key-only string entry that borrows the caller's key instead of copying
// it, so that a lookup allocates nothing and cannot fail. The key is
// detached again before the entry's destructor would free it.
//
// The string tables build their base tables with the entries' own Hash and
// Compare, so the probe looks up through the base table's inline path: the
// key's hash is Hash's, and a stored entry matches when Compare would answer
// 1 (its key is present and equal to the probe's).
template <class Entry>
class BorrowedKeyProbe {
public:
  explicit BorrowedKeyProbe(const QELUnicodeString& key) noexcept
      : entry_(nullptr), hash_(key.ComputeHashKey()) {
    EntryAccess::SetKey(entry_, &key);
  }
  ~BorrowedKeyProbe() { EntryAccess::SetKey(entry_, nullptr); }
  BorrowedKeyProbe(const BorrowedKeyProbe&) = delete;
  BorrowedKeyProbe& operator=(const BorrowedKeyProbe&) = delete;

  // The stored entry equal to this probe, or null.
  Entry* LocateIn(const QELSysSimpleHashTable& table) const { return Locate<false>(table); }

  // The same, for a caller that reads the found entry's value next: the
  // value of an entry whose hash matches is fetched while its key is
  // compared, rather than after. Only then, since a fetch not needed takes
  // memory bandwidth from the lookups around it.
  Entry* LocateForValueIn(const QELSysSimpleHashTable& table) const { return Locate<true>(table); }

  // Takes out of `table` the entry that LocateIn found there.
  void RemoveFrom(QELSysSimpleHashTable& table, Entry* found) const { table.Remove(found, hash_); }

private:
  template <bool kFetchValue>
  Entry* Locate(const QELSysSimpleHashTable& table) const {
    const QELUnicodeString& key = *entry_.GetKey();
    return static_cast<Entry*>(table.LocateKnown(hash_, [&key](void* item) {
      const auto* candidate = static_cast<const Entry*>(item);
      if (kFetchValue) {
        __builtin_prefetch(candidate->GetObjectW());
      }
      const QELUnicodeString* stored = candidate->GetKey();
      return stored != nullptr && *stored == key;
    }));
  }

  Entry entry_;
  std::uint32_t hash_;  // the entry's Hash, computed once per lookup
};

// Destroys the entry that a store displaced, if any. It is out of the table
// already, so whatever its releases call back into sees the new entry in
// its place.
template <class Entry>
void DestroyDisplaced(Entry* displaced, const Entry& stored) noexcept {
  if (displaced != nullptr) {
    EntryAccess::ForgetBlocksOwnedBy(*displaced, stored);
    delete displaced;
  }
}

// Confirms, once in the process, that the base table's library keeps the
// index layout that this library's inline lookups and stores were compiled
// with; every table does so before its first use of them.
inline void ConfirmIndexLayout() noexcept {
  static const bool confirmed =
      (QELSysSimpleHashTable::ConfirmIndexLayout(QELSysSimpleHashTable::kIndexLayout), true);
  static_cast<void>(confirmed);
}

// Stores `entry`, whose Hash is `hash`, in the place of the stored entry
// with an equal key, and answers that one or null. The base table was built
// with the entries' own Hash and Compare, so the store takes its inline
// path. An entry without a key matches no other and no lookup finds it: it
// is stored beside the others without a search, however many there are.
template <class Entry>
Entry* ReplaceEntry(QELSysSimpleHashTable& table, Entry* entry, std::uint32_t hash) {
  if (entry->GetKey() == nullptr) {
    table.InsertMatchingNothing(entry);
    return nullptr;
  }
  return static_cast<Entry*>(table.ReplaceKnown(entry, hash, [entry](void* stored) {
    return stored == entry || Entry::Compare(stored, entry) == 1;
  }));
}

// The Hash of a string-keyed or internal entry keyed `key`, with the fetch
// of its home slot in `table` begun (see Put).
inline std::uint32_t HashForPut(const QELSysSimpleHashTable& table,
                                const QELUnicodeString* key) noexcept {
  const std::uint32_t hash = HashStringKey(key);
  table.PrefetchHome(hash);
  return hash;
}

// Hands `entry`, whose Hash is `hash`, over to `table`, in the place of the
// stored entry with an equal key, which is then destroyed. If the base table
// cannot take it, the entry is destroyed, giving back what it took itself,
// and the exception goes on with the table as it was.
//
// A put computes the hash from the caller's key and calls PrefetchHome
// before it builds the entry, so that the fetch of the slot overlaps the
// building.
template <class Entry>
void Put(QELSysSimpleHashTable& table, std::unique_ptr<Entry> entry, std::uint32_t hash) {
  Entry* displaced = ReplaceEntry(table, entry.get(), hash);
  DestroyDisplaced(displaced, *entry.release());
}

// The same for entries holding what the caller handed over: on failure the
// caller's blocks stay the caller's.
template <class Entry>
void PutReturningCallerBlocks(QELSysSimpleHashTable& table, std::unique_ptr<Entry> entry,
                              std::uint32_t hash) {
  Entry* displaced = nullptr;
  try {
    displaced = ReplaceEntry(table, entry.get(), hash);
  } catch (...) {
    EntryAccess::ReturnCallerBlocks(*entry);
    throw;
  }
  DestroyDisplaced(displaced, *entry.release());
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

// Destroys every entry of `table`. They all leave the table before the
// first is destroyed, so that a release that looks back into the table finds
// it consistent: its own entry gone, and what it stores there kept.
template <class Entry>
void DestroyEntries(QELSysSimpleHashTable& table) noexcept {
  QELSysSimpleHashTable taken(0, &Entry::Hash, &Entry::Compare);
  taken.Swap(table);
  ForEachEntry<Entry>(taken, [](int, Entry& entry) { delete &entry; });
  // Unless a release stored something meanwhile, the table gets its storage
  // back for the next fill.
  taken.RemoveAll();
  if (table.Size() == 0) {
    table.Swap(taken);
  }
}

template <class Entry>
void PrintEntries(const QELSysSimpleHashTable& table) {
  ForEachEntry<Entry>(table, [](int position, const Entry& entry) {
    if (const QELUnicodeString* key = entry.GetKey()) {
      std::printf("Entry %i:%s:\n", position, key->CastToCharPtr());
    }
  });
}

// What a string table's `table` points into: the underlying table and the
// number of string tables (a table and its copies) that share it. Only the
// functions below make, join and leave it; the count needs no lock, since a
// table and its copies are used by one thread at a time.
struct SharedTableBlock final : QELSysSimpleHashTable {
  SharedTableBlock(int size, HashFunction hash, CompareFunction compare)
      : QELSysSimpleHashTable(size, hash, compare) {}
  int sharers = 1;
};

// A new underlying table with its one sharer, or null when it cannot be
// created.
template <class Entry>
QELSysSimpleHashTable* CreateSharedTable(int size) noexcept {
  ConfirmIndexLayout();
  try {
    return new SharedTableBlock(size, &Entry::Hash, &Entry::Compare);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Takes one more share of `table` (null stays null) and answers it.
inline QELSysSimpleHashTable* JoinSharedTable(QELSysSimpleHashTable* table) noexcept {
  if (table != nullptr) {
    ++static_cast<SharedTableBlock*>(table)->sharers;
  }
  return table;
}

// Gives up one share of `table` and nulls it; the last sharer destroys the
// entries, then the block.
template <class Entry>
void LeaveSharedTable(QELSysSimpleHashTable*& table) noexcept {
  auto* block = static_cast<SharedTableBlock*>(table);
  table = nullptr;
  if (block != nullptr && --block->sharers == 0) {
    DestroyEntries<Entry>(*block);
    delete block;
  }
}

// Copy assignment of a string table: the target gives up its former share
// and joins the source's. Self-assignment changes nothing; joining before
// leaving keeps a table that both sides share alive.
template <class Entry>
void AssignSharedTable(QELUnicodeString& name, QELSysSimpleHashTable*& table,
                       const QELUnicodeString& otherName, QELSysSimpleHashTable* otherTable) {
  if (&name == &otherName) {
    return;
  }
  QELUnicodeString newName(otherName);
  QELSysSimpleHashTable* joined = JoinSharedTable(otherTable);
  LeaveSharedTable<Entry>(table);
  table = joined;
  name = std::move(newName);
}

// Move assignment of a string table: the target takes the source's table
// (and name) before it gives up its former share, so that releases the
// leaving may cause find the target as it now is. The source is left with
// no table. Self-assignment changes nothing.
template <class Entry>
void MoveAssignSharedTable(QELUnicodeString& name, QELSysSimpleHashTable*& table,
                           QELUnicodeString& otherName,
                           QELSysSimpleHashTable*& otherTable) noexcept {
  if (&name == &otherName) {
    return;
  }
  QELSysSimpleHashTable* former = std::exchange(table, std::exchange(otherTable, nullptr));
  name = std::move(otherName);
  LeaveSharedTable<Entry>(former);
}

}  // namespace qelrdm

#endif
