/// \file
/// QELRDMInternalUnicodeStringHashtable: a named table mapping strings to
/// string values, counted objects or untyped pointers.
#ifndef QEL_RDM_INTERNAL_UNICODE_STRING_HASHTABLE_H
#define QEL_RDM_INTERNAL_UNICODE_STRING_HASHTABLE_H

#include <RDMUtilsNeedsCxx17.h>

#include "QELRDMInternalUnicodeStringHashtableItem.h"
#include "QELRDMTableIterator.h"
#include "QELRDMTypedValue.h"
#include "RDMUtilsExport.h"

#include <QELBaseUnknown.h>
#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

#include <cstddef>
#include <type_traits>
#include <utility>

/// A named table mapping strings to string values, counted objects or
/// untyped pointers, with entries that can be counted and walked by position.
///
/// Who frees what:
/// - The table owns every entry it holds, and each entry its key copy and its
///   value by the value's ownership mode (QELRDMOwnership): PutString's
///   copy is freed as a string; PutIUnknown's reference is given back;
///   PutPointer's pointer is freed as a block (mode 0), released (mode 1, a
///   reference taken when it is stored) or left alone (mode 2). RemoveKey,
///   Clear and the destructor release what the entries hold.
/// - Getters hand out what is stored without taking a reference.
/// - Copies share their entries, as QELRDMUnicodeStringHashtable's do and
///   unlike a standard container's copies: a put, remove or clear through
///   one is seen through all, and the last sharer clears and frees them.
///   This table has no Clone: a separate table is filled by putting into a
///   new one what a walk of this one shows.
///
/// Putting a key that is already stored replaces its entry, as a map does:
/// the new entry takes the old one's place, then the old one is destroyed and
/// releases what it holds. An owned block handed again under its key (the
/// same address, mode 0) is not freed then: it passes to the new entry, which
/// frees it once. Putting the same counted object again leaves one reference
/// held. The table holds one entry per key.
///
/// Releasing may call back into the table (read it, put into it, clear it or
/// destroy it) as in QELRDMUnicodeStringHashtable: RemoveKey, a replacement,
/// Clear, assignment and the destructor release an entry only once it is out
/// of the table, and Clear, assignment and the destructor take every entry
/// out before releasing the first; assignment first gives the table what was
/// assigned. A Release then finds the table consistent, and what it puts
/// stays, under the table's size hint. No operation touches the table after
/// a release that may have destroyed it.
///
/// When an allocation fails, std::bad_alloc reaches the caller and the table
/// is as it was; a pointer handed over with mode 0 then stays the caller's.
/// A table whose underlying table could not be created ignores every
/// operation.
///
/// Threads, as for a std container, with no lock: any number of threads may
/// call the const members of one table at once (the lookups, FindRef, whose
/// reference is counted atomically, GetPointer by position, walks, Size and
/// size; the non-const getters too, which only forward to the const ones)
/// and the const members of the strings it holds, CastToCharPtr included.
/// Meanwhile copies of the table may be made and destroyed on any thread:
/// the share count is atomic. A put, remove, clear or assignment needs the
/// table, with every copy that shares it, to itself.
///
/// The typed calls (Put, FindString, FindRef, FindOwned, FindBorrowed,
/// Contains, range-for) say each value's mode by its type, as \ref ownership
/// explains; the untyped ones beside them stay for existing callers.
class RDMUTILS_API QELRDMInternalUnicodeStringHashtable {
public:
  /// An empty table with an empty name and the default size hint, as a
  /// class member or a container's element is made.
  QELRDMInternalUnicodeStringHashtable();
  /// An empty table named `name` (a copy; never read by the table).
  ///
  /// `size` is the underlying table's capacity hint. If the underlying table
  /// cannot be created, the table ignores every operation.
  QELRDMInternalUnicodeStringHashtable(const QELUnicodeString& name, int size);
  /// A copy that shares `other`'s underlying table and entries.
  QELRDMInternalUnicodeStringHashtable(const QELRDMInternalUnicodeStringHashtable& other);
  /// Shares `other`'s table and entries, then gives up this table's former
  /// share.
  ///
  /// When this was the last sharer of its former table, that table's entries
  /// are destroyed, and their releases find this table sharing `other`'s.
  QELRDMInternalUnicodeStringHashtable& operator=(
      const QELRDMInternalUnicodeStringHashtable& other);
  /// Takes `other`'s underlying table over, without copying or sharing it.
  ///
  /// `other` is then empty and usable, as a moved-from standard container:
  /// it gets a new underlying table, with an empty name and the default size
  /// hint (when that cannot be created, `other` ignores every operation, as
  /// a table whose creation failed, until it is assigned again).
  QELRDMInternalUnicodeStringHashtable(QELRDMInternalUnicodeStringHashtable&& other) noexcept;
  /// Takes `other`'s underlying table over as the move constructor does,
  /// then gives up this table's former share.
  QELRDMInternalUnicodeStringHashtable& operator=(
      QELRDMInternalUnicodeStringHashtable&& other) noexcept;
  /// Gives up this table's share; the last sharer destroys every entry.
  ~QELRDMInternalUnicodeStringHashtable();

  /// Stores a copy of `*value` under a copy of `*key`.
  ///
  /// Both stay the caller's. A null `value` stores the key alone; a null
  /// `key` stores nothing.
  void PutString(const QELUnicodeString* key, const QELUnicodeString* value);
  /// Stores a copy of `value` under a copy of `key`; both stay the caller's
  /// and neither is changed.
  void PutString(const QELUnicodeString& key, QELUnicodeString& value);
  /// Stores a copy of `value` under a copy of `key`; both stay the caller's.
  void PutString(const QELUnicodeString& key, const QELUnicodeString& value);
  /// Stores `object` under a copy of `*key`, taking one reference on it.
  ///
  /// The caller keeps its own references and `key`. A null `object` stores
  /// the key alone; a null `key` stores nothing and takes no reference.
  void PutIUnknown(const QELUnicodeString* key, QELBaseUnknown* object);
  /// Stores `object` under a copy of `key`, taking one reference on it; a
  /// null `object` stores the key alone.
  void PutIUnknown(const QELUnicodeString& key, QELBaseUnknown* object);
  /// Stores `object` under a copy of `*key` with `ownership`, a
  /// QELRDMOwnership.
  ///
  /// Mode 0 hands the block over to the table, mode 1 takes one reference on
  /// it (the caller keeps its own), mode 2 only borrows it. A null `object`
  /// stores the key alone, whatever `ownership`; a null `key` stores nothing
  /// and `object` stays the caller's.
  void PutPointer(const QELUnicodeString* key, const void* object, int ownership);
  /// Stores `object` under a copy of `key` with `ownership` (a
  /// QELRDMOwnership), as the pointer overload does.
  void PutPointer(const QELUnicodeString& key, const void* object, int ownership);

  /// `out` becomes a copy of the stored string.
  ///
  /// `out` becomes the empty string when the key is absent or holds no
  /// string.
  void GetString(const QELUnicodeString& key, QELUnicodeString& out);
  /// `out` becomes the stored value, or null when the key is absent.
  ///
  /// No reference is taken and nothing changes hands: the table keeps
  /// holding the value by its mode, and `out` is valid while the entry stays
  /// (a borrowed value, while its owner keeps it).
  void GetPointer(const QELUnicodeString& key, void*& out);
  /// `out` becomes the stored value as a counted object, or null when the
  /// key is absent or its value is a string copy.
  ///
  /// No reference is taken; `out` is valid while the entry stays. Meaningful
  /// only for keys stored with PutIUnknown or with PutPointer and mode 1.
  void GetIUnknown(const QELUnicodeString& key, QELBaseUnknown*& out);
  /// `out` becomes the value of the entry at `position`, or null when there
  /// is no entry there.
  ///
  /// Positions run from 0 to Size() - 1, in the underlying table's order,
  /// which holds while the table is not changed. No reference is taken.
  void GetPointer(int position, void*& out);
  /// 1 if an entry with a key equal to `key` is stored, else 0.
  unsigned char ContainsKey(const QELUnicodeString& key);
  /// Destroys the entry found for `key`, if any, releasing what it holds.
  void RemoveKey(const QELUnicodeString& key);

  /// GetString, on a const table.
  void GetString(const QELUnicodeString& key, QELUnicodeString& out) const;
  /// GetPointer by key, on a const table.
  void GetPointer(const QELUnicodeString& key, void*& out) const;
  /// GetIUnknown, on a const table.
  void GetIUnknown(const QELUnicodeString& key, QELBaseUnknown*& out) const;
  /// GetPointer by position, on a const table.
  void GetPointer(int position, void*& out) const;
  /// ContainsKey, on a const table.
  unsigned char ContainsKey(const QELUnicodeString& key) const;

  /// The number of entries; 0 without an underlying table.
  int Size() const;
  /// Destroys every entry, releasing what it holds.
  void Clear();
  /// Prints "Entry <position>:<key>:" on a line of standard output for each
  /// entry.
  void DumpEntries();

  // --- Typed access: the value's type says how it is held (see \ref
  // ownership). A key may be a QELUnicodeString, UTF-16 text (char16_t
  // pointer, std::u16string_view) or UTF-8 text (char pointer,
  // std::string_view, std::string); a lookup copies none.

  /// \name Typed access: the types say how each value is held
  /// @{

  /// The walk's iterator: each entry once (see QELRDMTableIterator for what
  /// ends a walk).
  using const_iterator = QELRDMTableIterator<QELRDMInternalUnicodeStringHashtableItem>;
  /// The first entry of the walk.
  const_iterator begin() const noexcept { return {table, 0}; }
  /// Past the last entry of the walk.
  const_iterator end() const noexcept { return {table, table != nullptr ? table->Size() : 0}; }
  /// The number of entries; 0 without an underlying table.
  std::size_t size() const noexcept {
    return table != nullptr ? static_cast<std::size_t>(table->Size()) : 0;
  }
  /// Whether the table holds no entry.
  bool empty() const noexcept { return size() == 0; }
  /// Removes every entry for which `predicate(entry)` is true, and answers
  /// how many it removed.
  ///
  /// `predicate` sees each entry once, as a walk shows it, and must not
  /// change the table (that ends its walk, as for any walk). The chosen
  /// entries all leave the table before the first is destroyed, as in
  /// Clear: a Release that looks back into the table finds the chosen
  /// entries gone and the others there, and what it puts stays. If
  /// `predicate` throws, the entries it chose before are destroyed and the
  /// exception goes on. If the room to note the chosen entries cannot be
  /// allocated, std::bad_alloc leaves the table as it was. Ends every walk
  /// of the table. erase_if(table, predicate) does the same.
  template <class Predicate>
  std::size_t RemoveIf(Predicate predicate) {
    return RemoveChosen(
        [](void* context, const QELRDMInternalUnicodeStringHashtableItem& entry) {
          return static_cast<bool>((*static_cast<Predicate*>(context))(entry));
        },
        &predicate);
  }

  /// Stores `value` under a copy of `key`, held as its type says.
  ///
  /// `key` may take every form a lookup takes. A QELUnicodeString, text or
  /// string view is copied (QELRDMOwnershipOwned, a string); a QELRef<T> is
  /// counted (QELRDMOwnershipCounted: the table takes a reference on its
  /// QELBaseUnknown subobject, and the caller keeps its own); a
  /// std::unique_ptr<T>, moved in, is owned (QELRDMOwnershipOwned, freed
  /// without a destructor, so only a trivially destructible T compiles);
  /// QELBorrowed(p) is borrowed (QELRDMOwnershipBorrowed). A null text
  /// pointer or a null holder stores the key alone. Any other value (a raw
  /// pointer, a const or lvalue std::unique_ptr, a std::shared_ptr, a
  /// number, nullptr) does not compile, with a message saying what to write
  /// instead. A stored key is replaced, as the untyped puts replace it. When
  /// an allocation fails, the table is as it was and a std::unique_ptr keeps
  /// its block.
  template <class Key, class Value>
  void Put(const Key& key, Value&& value) {
    static_assert(qelrdm::kIsText<Key>,
                  "a key is a QELUnicodeString, UTF-8 or UTF-16 text, a std::string, a "
                  "std::u16string or a string view");
    qelrdm::WithText(key, [&](const QELUnicodeString& stored) {
      qelrdm::PutTyped(
          std::forward<Value>(value),
          [&](const QELUnicodeString& text) { PutString(stored, text); },
          [&](void* object, QELRDMOwnership ownership) { PutPointer(stored, object, ownership); });
    });
  }
  /// The stored string under `key`, not a copy, or null when the key is
  /// absent or its value is not a string copy. Valid while the entry stays.
  template <class Key>
  const QELUnicodeString* FindString(const Key& key) const noexcept {
    return qelrdm::StringOf(qelrdm::FindByString<QELRDMInternalUnicodeStringHashtableItem, true>(
        table, qelrdm::AsLookupKey(key)));
  }
  /// The counted object under `key` as a T, holding a reference of its own;
  /// null when the key is absent, its value is not counted (a string, say),
  /// or the object is not a T.
  template <class T = QELBaseUnknown, class Key>
  QELRef<T> FindRef(const Key& key) const {
    return qelrdm::RefOf<T>(qelrdm::FindByString<QELRDMInternalUnicodeStringHashtableItem, true>(
        table, qelrdm::AsLookupKey(key)));
  }
  /// The block under `key` that was put as a std::unique_ptr<T>, still the
  /// table's; null when the key is absent or its value is no owned block (a
  /// string copy, a counted or borrowed pointer). T must be the type put.
  template <class T, class Key>
  T* FindOwned(const Key& key) const noexcept {
    return qelrdm::OwnedOf<T>(qelrdm::FindByString<QELRDMInternalUnicodeStringHashtableItem, true>(
        table, qelrdm::AsLookupKey(key)));
  }
  /// The very pointer put under `key` as QELBorrowed(p), or null when the
  /// key is absent or its value is not borrowed. T is the type p had (for a
  /// class derived from QELBaseUnknown, any class of the object's that
  /// derives from it; null when the object is not a T).
  template <class T, class Key>
  T* FindBorrowed(const Key& key) const noexcept {
    return qelrdm::BorrowedOf<T>(
        qelrdm::FindByString<QELRDMInternalUnicodeStringHashtableItem, true>(
            table, qelrdm::AsLookupKey(key)));
  }
  /// Whether an entry with a key equal to `key` is stored.
  template <class Key>
  bool Contains(const Key& key) const noexcept {
    return qelrdm::FindByString<QELRDMInternalUnicodeStringHashtableItem, false>(
               table, qelrdm::AsLookupKey(key)) != nullptr;
  }
  /// Destroys the entry found for a key given as text, if any, releasing
  /// what it holds; the key is not copied.
  template <class Key, class = std::enable_if_t<!std::is_same_v<Key, QELUnicodeString>>>
  void RemoveKey(const Key& key) {
    RemoveFound(qelrdm::FindByString<QELRDMInternalUnicodeStringHashtableItem, false>(
        table, qelrdm::AsLookupKey(key)));
  }

  /// @}

private:
  // Removes the entries that `chosen(context, entry)` picks (RemoveIf).
  std::size_t RemoveChosen(bool (*chosen)(void* context,
                                          const QELRDMInternalUnicodeStringHashtableItem& entry),
                           void* context);
  // Takes `found` (a stored entry, or null) out of the table and destroys it.
  void RemoveFound(const QELRDMInternalUnicodeStringHashtableItem* found);

  QELUnicodeString name;  // never read by the table
  // The underlying table, shared with every copy of this table, or null when
  // it could not be created. It holds entry pointers only. The library keeps
  // the number of sharers beside it, in the block this points into: the last
  // sharer to go destroys the entries, then frees the block.
  QELSysSimpleHashTable* table;
};

/// Removes every entry of `table` for which `predicate(entry)` is true, as
/// RemoveIf does, and answers how many it removed.
///
/// An unqualified call finds it, as it finds std::erase_if for the standard
/// containers.
template <class Predicate>
std::size_t erase_if(QELRDMInternalUnicodeStringHashtable& table, Predicate predicate) {
  return table.RemoveIf(std::move(predicate));
}

#endif
