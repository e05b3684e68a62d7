// What the three tables share: handing a new entry to the base table in the
// place of an equal one without leaking on failure, removing, walking and
// destroying the entries, and the string tables' shared underlying table.
#ifndef QEL_RDM_TABLE_SUPPORT_H
#define QEL_RDM_TABLE_SUPPORT_H

#include "QELRDMEntryRelease.h"
#include "QELRDMInternalUnicodeStringHashtableItem.h"
#include "QELRDMPointerHashtableItem.h"
#include "QELRDMTableIterator.h"
#include "QELRDMUnicodeStringHashtableItem.h"

#include <QELSysSimpleHashTable.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qelrdm {

// The entries' private fields that the tables' failure paths need.
struct EntryAccess {
  // Forgets the blocks that the caller handed over with mode 0, so that
  // destroying an entry that never reached the table leaves them the
  // caller's. String copies the entry made itself stay its own.
  static void ReturnCallerBlocks(QELRDMUnicodeStringHashtableItem& entry) noexcept {
    if (entry.ownership == QELRDMOwnershipOwned && entry.kind != 0) {
      entry.object = nullptr;
    }
  }
  static void ReturnCallerBlocks(QELRDMInternalUnicodeStringHashtableItem& entry) noexcept {
    if (entry.ownership == QELRDMOwnershipOwned && !entry.objectIsString) {
      entry.object = nullptr;
    }
  }
  static void ReturnCallerBlocks(QELRDMPointerHashtableItem& entry) noexcept {
    if (entry.keyOwnership == QELRDMOwnershipOwned) {
      entry.key = nullptr;
    }
    // A string copy of the entry's own has a mode of its own.
    if (entry.objectOwnership == QELRDMOwnershipOwned) {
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

// Takes `found`, a stored entry or null whose Hash is `hash`, out of `table`
// and destroys it.
template <class Entry>
void RemoveAndDestroy(QELSysSimpleHashTable& table, const Entry* found,
                      std::uint32_t hash) noexcept {
  if (found != nullptr) {
    auto* entry = const_cast<Entry*>(found);
    table.Remove(entry, hash);
    delete entry;
  }
}
// RemoveAndDestroy for a caller that has not hashed the entry's key.
template <class Entry>
void RemoveAndDestroy(QELSysSimpleHashTable& table, const Entry* found) noexcept {
  if (found != nullptr) {
    RemoveAndDestroy(table, found, Entry::Hash(const_cast<Entry*>(found)));
  }
}

// Takes the entry under the string `key` out of `table`, if any, and
// destroys it; the key is hashed once, for the search and the removal alike.
template <class Entry>
void RemoveByString(QELSysSimpleHashTable& table, const QELUnicodeString& key) noexcept {
  // cppcheck-suppress unreadVariable ; it reads the template call below as comparisons
  const std::uint32_t hash = HashOfKey(key);
  RemoveAndDestroy(table, FindByString<Entry, false>(&table, key, hash), hash);
}

// What GetIUnknown answers for `found`, a stored entry or null: its value
// as a counted object, whatever its mode, except a string value, which is no
// counted object.
template <class Entry>
QELBaseUnknown* IUnknownOf(const Entry* found) noexcept {
  return found != nullptr && found->String() == nullptr
             ? static_cast<QELBaseUnknown*>(found->GetObjectW())
             : nullptr;
}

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

// The Clears running on this thread, innermost first, each with the base
// table it empties. A release may destroy the table it came from (a counted
// object that owns the table it is stored in); whoever destroys a base table
// first marks the Clears running on it, which then touch it no more. A
// Clear has its table (and every copy sharing it) to itself, so whatever
// destroys that table meanwhile runs on the Clear's own thread.
class RunningClear {
public:
  explicit RunningClear(const QELSysSimpleHashTable& table) noexcept
      : table_(&table), outer_(innermost_) {
    innermost_ = this;
  }
  ~RunningClear() { innermost_ = outer_; }
  RunningClear(const RunningClear&) = delete;
  RunningClear& operator=(const RunningClear&) = delete;

  bool TableDestroyed() const noexcept { return tableDestroyed_; }

  // Called before `table` is destroyed.
  static void NoteDestruction(const QELSysSimpleHashTable& table) noexcept {
    for (RunningClear* clear = innermost_; clear != nullptr; clear = clear->outer_) {
      if (clear->table_ == &table) {
        clear->tableDestroyed_ = true;
      }
    }
  }

private:
  static inline thread_local RunningClear* innermost_ = nullptr;
  // The table this Clear empties, not owned: once it is marked destroyed it
  // is only compared, never read.
  const QELSysSimpleHashTable* table_;
  RunningClear* outer_;  // the Clear this one runs inside, on this thread
  bool tableDestroyed_ = false;
};

// Stores every entry of `from` in `to`, which holds none of their keys, as a
// put stores it (an entry without a key apart from the others); answers
// false when `to` could not grow to take them all.
template <class Entry>
bool InsertEntries(QELSysSimpleHashTable& to, const QELSysSimpleHashTable& from) noexcept {
  try {
    ForEachEntry<Entry>(from, [&to](int, Entry& entry) {
      static_cast<void>(ReplaceEntry(to, &entry, Entry::Hash(&entry)));
    });
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Destroys every entry of `table`. They all leave the table before the
// first is destroyed, so that a release that looks back into the table finds
// it consistent: its own entry gone, and what it stores there kept. Once the
// entries are gone the table gets its storage and size hint back, with what
// the releases stored, unless a release destroyed the table.
template <class Entry>
void DestroyEntries(QELSysSimpleHashTable& table) noexcept {
  const RunningClear clear(table);
  QELSysSimpleHashTable taken(0, &Entry::Hash, &Entry::Compare);
  taken.Swap(table);
  ForEachEntry<Entry>(taken, [](int, Entry& entry) { delete &entry; });
  if (clear.TableDestroyed()) {
    return;
  }
  taken.RemoveAll();
  // What releases stored went into the table that `taken` left in its place,
  // which has the default hint. When it cannot move over, it stays there.
  if (table.Size() > 0) {
    if (!InsertEntries<Entry>(taken, table)) {
      return;
    }
    table.RemoveAll();
  }
  table.Swap(taken);
}

// Removes from the base table that `holder` points to every entry that
// `chosen(context, entry)` picks, each entry met once, and destroys them once
// all are out, so that their releases find the table consistent. `holder`
// is where the keyed table keeps its base table: a `chosen` that changes the
// table, or makes the keyed table hold another, ends the walk. Nothing
// touches the table after the first release, which may destroy it.
template <class Entry>
std::size_t RemoveChosenEntries(QELSysSimpleHashTable* const& holder,
                                bool (*chosen)(void* context, const Entry& entry), void* context) {
  QELSysSimpleHashTable& table = *holder;
  // Reserved up front: noting a chosen entry never throws.
  std::vector<Entry*> taken;
  taken.reserve(static_cast<std::size_t>(table.Size()));
  const auto destroyTaken = [&taken] {
    for (Entry* entry : taken) {
      delete entry;
    }
  };
  try {
    // A removal moves the entry at the last position into the freed one,
    // which is therefore looked at next.
    for (int position = 0; position < table.Size();) {
      auto* entry = static_cast<Entry*>(table.Get(position));
      const std::uint32_t changes = table.Changes();
      const bool remove = chosen(context, *entry);
      // cppcheck-suppress knownConditionTrueFalse ; `chosen` may change the table it is given
      if (holder != &table || table.Changes() != changes) {
        ReportEndedWalk();
      }
      if (remove) {
        table.Remove(entry, Entry::Hash(entry));
        taken.push_back(entry);
      } else {
        ++position;
      }
    }
  } catch (...) {
    destroyTaken();
    throw;
  }
  destroyTaken();
  return taken.size();
}

template <class Entry>
void PrintEntries(const QELSysSimpleHashTable& table) {
  ForEachEntry<Entry>(table, [](int position, const Entry& entry) {
    if (const QELUnicodeString* key = entry.GetKey()) {
      std::printf("Entry %i:%s:\n", position, key->CastToCharPtr());
    }
  });
}

// What a string table's `table` points into: the numbered underlying table
// and the number of string tables (a table and its copies) that share it.
// Only the functions below make, join and leave it. Copies may be made and
// destroyed on several threads at once while others read the table, so the
// count is atomic, as a std::shared_ptr's is: no lock.
struct SharedTableBlock final : NumberedTable {
  SharedTableBlock(int size, HashFunction hash, CompareFunction compare)
      : NumberedTable(size, hash, compare, NextTableNumber()) {}
  std::atomic<int> sharers{1};

private:
  // The numbers wrap around after 2^32 tables; tables made on different
  // threads may be made at once.
  static std::uint32_t NextTableNumber() noexcept {
    static std::atomic<std::uint32_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }
};

// A new underlying table with its one sharer, or null when it cannot be
// created.
template <class Entry>
QELSysSimpleHashTable* CreateSharedTable(int size) noexcept {
  try {
    return new SharedTableBlock(size, &Entry::Hash, &Entry::Compare);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Takes one more share of `table` (null stays null) and answers it.
inline QELSysSimpleHashTable* JoinSharedTable(QELSysSimpleHashTable* table) noexcept {
  if (table != nullptr) {
    // The joiner copies a sharer, whose share keeps the block alive: no
    // order is needed.
    static_cast<SharedTableBlock*>(table)->sharers.fetch_add(1, std::memory_order_relaxed);
  }
  return table;
}

// Gives up one share of `table` and nulls it; the last sharer destroys the
// entries, then the block. The count's release and acquire order every
// sharer's use of the table before that destruction, whichever thread it
// ran on.
template <class Entry>
void LeaveSharedTable(QELSysSimpleHashTable*& table) noexcept {
  auto* block = static_cast<SharedTableBlock*>(table);
  table = nullptr;
  if (block != nullptr && block->sharers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    RunningClear::NoteDestruction(*block);
    DestroyEntries<Entry>(*block);
    delete block;
  }
}

// Copy assignment of a string table: the target joins the source's table
// (and takes its name) before it gives up its former share, so that releases
// the leaving may cause find the target as it now is and what they put into
// it stays, and so that nothing touches the target after a release that may
// destroy it. Self-assignment changes nothing; joining before leaving keeps a
// table that both sides share alive.
template <class Entry>
void AssignSharedTable(QELUnicodeString& name, QELSysSimpleHashTable*& table,
                       const QELUnicodeString& otherName, QELSysSimpleHashTable* otherTable) {
  if (&name == &otherName) {
    return;
  }
  QELUnicodeString newName(otherName);
  QELSysSimpleHashTable* former = std::exchange(table, JoinSharedTable(otherTable));
  name = std::move(newName);
  LeaveSharedTable<Entry>(former);
}

// Move assignment of a string table: the target takes the source's table
// (and name) before it gives up its former share, so that releases the
// leaving may cause find the target as it now is. The source is left with a
// new, empty table (none if it cannot be created). Self-assignment changes
// nothing.
template <class Entry>
void MoveAssignSharedTable(QELUnicodeString& name, QELSysSimpleHashTable*& table,
                           QELUnicodeString& otherName,
                           QELSysSimpleHashTable*& otherTable) noexcept {
  if (&name == &otherName) {
    return;
  }
  QELSysSimpleHashTable* former =
      std::exchange(table, std::exchange(otherTable, CreateSharedTable<Entry>(0)));
  name = std::move(otherName);
  LeaveSharedTable<Entry>(former);
}

}  // namespace qelrdm

#endif
