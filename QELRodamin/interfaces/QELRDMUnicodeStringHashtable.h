/// \file
/// QELRDMUnicodeStringHashtable: a named table mapping strings to string
/// values or to reference-counted objects.
#ifndef QEL_RDM_UNICODE_STRING_HASHTABLE_H
#define QEL_RDM_UNICODE_STRING_HASHTABLE_H

#include <RDMUtilsNeedsCxx17.h>

#include "QELRDMTableIterator.h"
#include "QELRDMTypedValue.h"
#include "QELRDMUnicodeStringHashtableItem.h"
#include "RDMUtilsExport.h"

#include <QELBaseUnknown.h>
#include <QELListValQELUnicodeString.h>
#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

#include <cstddef>
#include <type_traits>
#include <utility>

/// A named table mapping strings to string values or to reference-counted
/// objects.
///
/// Who frees what:
/// - The table owns every entry it holds, and each entry its key copy and its
///   value by the value's ownership mode (QELRDMOwnership). PutString
///   stores a copy of the value that the table frees; PutIUnknown takes one
///   reference that the table gives back. RemoveKey, Clear and the destructor
///   release what the entries hold; nothing else does.
/// - Getters hand out what is stored without taking a reference: a pointer
///   from GetIUnknown is valid while its entry stays.
/// - Copies share their entries, unlike a standard container's copies: a
///   copy of a table (by construction or assignment) refers to the same
///   underlying table and entries, and a put, remove or clear through one is
///   seen through all. Clone puts copies of the entries into another table,
///   for a separate one. The underlying table is cleared and freed once,
///   when its last sharer goes; assigning over a table gives up the target's
///   former share.
///
/// Putting a key that is already stored (PutString, PutIUnknown, Insert,
/// Clone into the table) replaces its entry, as a map does: the new entry
/// takes the old one's place, then the old one is destroyed and releases what
/// it holds. An owned block that the new entry holds again at the same
/// address is not freed then: it passes to the new entry, which frees it
/// once. Putting the same counted object again leaves one reference held.
/// The table holds one entry per key; entries without a key match nothing.
///
/// Releasing may call back into the table (a counted object's Release that
/// reads it, puts into it, clears it or destroys it): RemoveKey, a
/// replacement, Clear, assignment and the destructor release an entry only
/// once it is out of the table, and Clear, assignment and the destructor take
/// every entry out before releasing the first; assignment first gives the
/// table what was assigned. A Release then finds the table consistent, and
/// what it puts stays, under the table's size hint. A Release may destroy the
/// table (a counted object that owns the table it is stored in, whose owner
/// breaks the cycle with Clear or by assigning another table over it): no
/// operation touches the table after a release that may have destroyed it.
///
/// When an allocation fails, std::bad_alloc reaches the caller and the table
/// is as it was: nothing stored, nothing leaked, every reference given back.
/// A table whose underlying table could not be created ignores every
/// operation.
///
/// Threads, as for a std container, with no lock: any number of threads may
/// call the const members of one table at once (the lookups, FindRef, whose
/// reference is counted atomically, walks, Keys, size, Clone from it) and
/// the const members of the strings it holds, CastToCharPtr included.
/// Meanwhile copies of the table may be made and destroyed on any thread:
/// the share count is atomic. A put, remove, clear or assignment (Clone into
/// the table included) needs the table, with every copy that shares it, to
/// itself.
///
/// The typed calls (Put, FindString, FindRef, FindOwned, FindBorrowed,
/// Contains, range-for) say each value's mode by its type, as \ref ownership
/// explains; the untyped ones beside them stay for existing callers.
class RDMUTILS_API QELRDMUnicodeStringHashtable {
public:
  /// An empty table with an empty name and the default size hint, as a
  /// class member or a container's element is made.
  QELRDMUnicodeStringHashtable();
  /// An empty table named `name` (a copy; never read by the table).
  ///
  /// `size` is the underlying table's capacity hint. If the underlying table
  /// cannot be created, the table ignores every operation.
  QELRDMUnicodeStringHashtable(const QELUnicodeString& name, int size);
  /// A copy that shares `other`'s underlying table and entries.
  QELRDMUnicodeStringHashtable(const QELRDMUnicodeStringHashtable& other);
  /// Shares `other`'s table and entries, then gives up this table's former
  /// share.
  ///
  /// When this was the last sharer of its former table, that table's entries
  /// are destroyed, and their releases find this table sharing `other`'s.
  QELRDMUnicodeStringHashtable& operator=(const QELRDMUnicodeStringHashtable& other);
  /// Takes `other`'s underlying table over, without copying or sharing it.
  ///
  /// `other` is then empty and usable, as a moved-from standard container:
  /// it gets a new underlying table, with an empty name and the default size
  /// hint (when that cannot be created, `other` ignores every operation, as
  /// a table whose creation failed, until it is assigned again).
  QELRDMUnicodeStringHashtable(QELRDMUnicodeStringHashtable&& other) noexcept;
  /// Takes `other`'s underlying table over as the move constructor does,
  /// then gives up this table's former share.
  QELRDMUnicodeStringHashtable& operator=(QELRDMUnicodeStringHashtable&& other) noexcept;
  /// Gives up this table's share; the last sharer destroys every entry.
  ~QELRDMUnicodeStringHashtable();

  /// Stores a copy of `*value` under a copy of `*key`.
  ///
  /// Both stay the caller's. A null `value` stores the key alone; a null
  /// `key` stores nothing.
  void PutString(const QELUnicodeString* key, const QELUnicodeString* value);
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
  /// Takes over `entry`, in the place of the entry with an equal key.
  ///
  /// The table then owns `entry` (built with `new`) and destroys it. A null
  /// entry is ignored, and the entry already stored changes nothing. Without
  /// an underlying table, or when inserting fails, the entry stays the
  /// caller's.
  void Insert(QELRDMUnicodeStringHashtableItem* entry);

  /// `out` becomes a copy of the stored string.
  ///
  /// `out` becomes the empty string when the key is absent or holds no
  /// string.
  void GetString(const QELUnicodeString& key, QELUnicodeString& out) const;
  /// `out` becomes the stored value, or null when the key is absent or its
  /// value is a string.
  ///
  /// No reference is taken: the table keeps its own, and `out` is valid while
  /// the entry stays.
  void GetIUnknown(const QELUnicodeString& key, QELBaseUnknown*& out) const;
  /// 1 if an entry with a key equal to `key` is stored, else 0.
  unsigned char ContainsKey(const QELUnicodeString& key) const;
  /// Destroys the entry found for `key`, if any, releasing what it holds.
  void RemoveKey(const QELUnicodeString& key);

  /// Appends a copy of every key to `list`, which is not emptied first.
  ///
  /// If an allocation fails, `list` is as it was.
  void Keys(QELListValQELUnicodeString& list) const;
  /// Puts a clone of every entry into `target`, each replacing the target's
  /// entry with an equal key.
  ///
  /// The clones are QELRDMUnicodeStringHashtableItem::Clone's, owned by
  /// `target`; `target`'s other entries stay, and a target without an
  /// underlying table receives nothing. An entry that cannot be cloned is
  /// reported and left out. Cloning into the table itself, or into a copy of
  /// it, leaves the same keys, values and references: each clone replaces its
  /// source, and entries without a key, which match nothing, are not cloned.
  void Clone(QELRDMUnicodeStringHashtable& target) const;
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
  using const_iterator = QELRDMTableIterator<QELRDMUnicodeStringHashtableItem>;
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
        [](void* context, const QELRDMUnicodeStringHashtableItem& entry) {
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
          [&](void* object, QELRDMOwnership ownership) { PutHeld(stored, object, ownership); });
    });
  }
  /// The stored string under `key`, not a copy, or null when the key is
  /// absent or its value is not a string. Valid while the entry stays.
  template <class Key>
  const QELUnicodeString* FindString(const Key& key) const noexcept {
    return qelrdm::StringOf(qelrdm::FindByString<QELRDMUnicodeStringHashtableItem, true>(
        table, qelrdm::AsLookupKey(key)));
  }
  /// The counted object under `key` as a T, holding a reference of its own;
  /// null when the key is absent, its value is not counted (a string, say),
  /// or the object is not a T.
  template <class T = QELBaseUnknown, class Key>
  QELRef<T> FindRef(const Key& key) const {
    return qelrdm::RefOf<T>(qelrdm::FindByString<QELRDMUnicodeStringHashtableItem, true>(
        table, qelrdm::AsLookupKey(key)));
  }
  /// The block under `key` that was put as a std::unique_ptr<T>, still the
  /// table's; null when the key is absent or its value is no owned block (a
  /// string copy, a counted or borrowed pointer). T must be the type put.
  template <class T, class Key>
  T* FindOwned(const Key& key) const noexcept {
    return qelrdm::OwnedOf<T>(qelrdm::FindByString<QELRDMUnicodeStringHashtableItem, true>(
        table, qelrdm::AsLookupKey(key)));
  }
  /// The very pointer put under `key` as QELBorrowed(p), or null when the
  /// key is absent or its value is not borrowed. T is the type p had (for a
  /// class derived from QELBaseUnknown, any class of the object's that
  /// derives from it; null when the object is not a T).
  template <class T, class Key>
  T* FindBorrowed(const Key& key) const noexcept {
    return qelrdm::BorrowedOf<T>(qelrdm::FindByString<QELRDMUnicodeStringHashtableItem, true>(
        table, qelrdm::AsLookupKey(key)));
  }
  /// Whether an entry with a key equal to `key` is stored.
  template <class Key>
  bool Contains(const Key& key) const noexcept {
    return qelrdm::FindByString<QELRDMUnicodeStringHashtableItem, false>(
               table, qelrdm::AsLookupKey(key)) != nullptr;
  }
  /// Destroys the entry found for a key given as text, if any, releasing
  /// what it holds; the key is not copied.
  template <class Key, class = std::enable_if_t<!std::is_same_v<Key, QELUnicodeString>>>
  void RemoveKey(const Key& key) {
    RemoveFound(qelrdm::FindByString<QELRDMUnicodeStringHashtableItem, false>(
        table, qelrdm::AsLookupKey(key)));
  }

  /// @}

private:
  // Removes the entries that `chosen(context, entry)` picks (RemoveIf).
  std::size_t RemoveChosen(bool (*chosen)(void* context,
                                          const QELRDMUnicodeStringHashtableItem& entry),
                           void* context);
  // Stores `object` under a copy of `key` with `ownership`: an owned block,
  // a counted object (one reference taken) or a borrowed pointer. A null
  // `object` stores the key alone. On failure an owned block stays the
  // caller's.
  void PutHeld(const QELUnicodeString& key, void* object, QELRDMOwnership ownership);
  // Takes `found` (a stored entry, or null) out of the table and destroys it.
  void RemoveFound(const QELRDMUnicodeStringHashtableItem* found);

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
std::size_t erase_if(QELRDMUnicodeStringHashtable& table, Predicate predicate) {
  return table.RemoveIf(std::move(predicate));
}

#endif
