/// \file
/// QELRDMPointerHashtable: a named table mapping addresses to untyped
/// pointers, counted objects or string copies.
#ifndef QEL_RDM_POINTER_HASHTABLE_H
#define QEL_RDM_POINTER_HASHTABLE_H

#include <RDMUtilsNeedsCxx17.h>

#include "QELRDMPointerHashtableItem.h"
#include "QELRDMTableIterator.h"
#include "QELRDMTypedValue.h"
#include "RDMUtilsExport.h"

#include <QELBaseUnknown.h>
#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

#include <cstddef>
#include <type_traits>
#include <utility>

/// A named table mapping addresses to untyped pointers, counted objects or
/// string copies.
///
/// A key is any pointer, compared by identity: two objects with equal
/// contents are two keys. The key and the value each have their own ownership
/// mode (QELRDMOwnership), and a key or value of mode 1 must be a
/// QELBaseUnknown.
///
/// Who frees what:
/// - The table owns every entry it holds. Storing takes one reference on a
///   key of mode 1 and on a value of mode 1 (PutIUnknown's values are always
///   mode 1); RemoveKey, Clear and the destructor give them back, free owned
///   keys and values (PutString's copy as a string, anything else as a block)
///   and leave borrowed ones alone.
/// - Getters hand out what is stored without taking a reference.
/// - A null key can be stored but is never found: only Clear and the
///   destructor release its entry.
/// - The table has no copies, so no other table shares its entries; it
///   moves, and a moved-from table is empty and usable.
///
/// Putting a key that is already stored replaces its entry, as a map does:
/// the new entry takes the old one's place, then the old one is destroyed and
/// releases its key and value by their modes. An owned block (mode 0) that
/// the new entry holds again with mode 0 at the same address, the owned key
/// itself included, is not freed then: it passes to the new entry, which
/// frees it once. Putting the same counted key or value again leaves one
/// reference held. Entries under a null key match nothing and never replace
/// one another.
///
/// Releasing may call back into the table (read it, put into it, clear it or
/// destroy it): RemoveKey, a replacement, Clear, move assignment and the
/// destructor release an entry only once it is out of the table, and Clear,
/// move assignment and the destructor take every entry out before releasing
/// the first. A Release then finds the table consistent, and what it puts
/// stays, under the table's size hint (the destructor releases that too). A
/// Release may destroy the table (a counted object that owns the table it is
/// stored in, whose owner breaks the cycle with Clear or by assigning another
/// table over it): no operation touches the table after a release that may
/// have destroyed it.
///
/// When an allocation fails, std::bad_alloc reaches the caller and the table
/// is as it was; what was handed over with mode 0 then stays the caller's.
///
/// Threads, as for a std container, with no lock: any number of threads may
/// call the const members of one table at once (the lookups, FindRef, whose
/// reference is counted atomically, walks, size; the non-const getters too,
/// which only forward to the const ones) and the const members of the
/// strings it holds, CastToCharPtr included. A put, remove, clear, Init_Name
/// or move needs the table to itself.
///
/// The typed calls (Put, FindString, FindRef, FindOwned, FindBorrowed,
/// Contains, Remove, range-for) say each key's and value's mode by its type,
/// as \ref ownership explains; the untyped ones below them stay for existing
/// callers. Every call given an object of a class derived from QELBaseUnknown
/// knows it by the address of its QELBaseUnknown subobject, as a counted key
/// must be known, so that one object is one key whatever its class's other
/// bases; any other key, and any key given as a `void*`, is known by its
/// address as given.
class RDMUTILS_API QELRDMPointerHashtable {
public:
  /// An empty, unnamed table with the default size hint, as a class member
  /// or a container's element is made.
  QELRDMPointerHashtable();
  /// An empty, unnamed table; `size` is the underlying table's capacity
  /// hint.
  explicit QELRDMPointerHashtable(int size);
  /// An empty table named after the UTF-8 text `name` (a copy; never read by
  /// the table); a null `name` gives the empty name.
  ///
  /// `size` is the underlying table's capacity hint.
  QELRDMPointerHashtable(const char* name, int size);
  /// Not copyable: the table alone releases its keys and values.
  QELRDMPointerHashtable(const QELRDMPointerHashtable&) = delete;
  /// Not assignable, for the same reason.
  QELRDMPointerHashtable& operator=(const QELRDMPointerHashtable&) = delete;
  /// Takes `other`'s name and entries over; `other` is then empty, with an
  /// empty name, and usable.
  QELRDMPointerHashtable(QELRDMPointerHashtable&& other) noexcept;
  /// Takes `other`'s name and entries over, then destroys this table's
  /// former entries, so that their releases find it as it now is; `other` is
  /// then empty and usable.
  QELRDMPointerHashtable& operator=(QELRDMPointerHashtable&& other) noexcept;
  /// Destroys every entry, also those that releases store meanwhile.
  ~QELRDMPointerHashtable();

  /// The table's name becomes `name`, which is never read by the table.
  void Init_Name(QELUnicodeString name);

  /// Stores `object` under `key` with the two modes, each a
  /// QELRDMOwnership.
  ///
  /// For each of `key` and `object`: mode 0 hands the block over to the
  /// table, mode 1 takes one reference on it (the caller keeps its own),
  /// mode 2 only borrows it. A null `object` stores the key alone and
  /// `objectOwnership` is ignored. A null `key` is stored too, but never
  /// found: only Clear and the destructor release its entry.
  void PutPointer(void* key, int keyOwnership, const void* object, int objectOwnership);
  /// Stores the counted `object` (mode 1, one reference taken) under `key`
  /// with `keyOwnership`, a QELRDMOwnership.
  ///
  /// The caller keeps its own references. A null `object` stores the key
  /// alone; `key` is held as PutPointer holds it.
  void PutIUnknown(void* key, int keyOwnership, const QELBaseUnknown* object);
  /// Stores a copy of `*value` (the table's own) under `key` with
  /// `keyOwnership`, a QELRDMOwnership.
  ///
  /// `value` stays the caller's; a null `value` stores the key alone. `key`
  /// is held as PutPointer holds it.
  void PutString(void* key, int keyOwnership, const QELUnicodeString* value);
  /// Stores a copy of `value` (the table's own) under `key` with
  /// `keyOwnership`, a QELRDMOwnership; `key` is held as PutPointer holds
  /// it.
  void PutString(void* key, int keyOwnership, const QELUnicodeString& value);

  /// `out` becomes the stored value, or null when the key is absent.
  ///
  /// No reference is taken and nothing changes hands: `out` is valid while
  /// the entry stays (a borrowed value, while its owner keeps it). A null
  /// `key` is never found.
  void GetPointer(void* key, void*& out);
  /// `out` becomes the stored value as a counted object, or null when the
  /// key is absent or its value is a string copy.
  ///
  /// No reference is taken; `out` is valid while the entry stays. Meaningful
  /// only for values stored with PutIUnknown or with mode 1.
  void GetIUnknown(void* key, QELBaseUnknown*& out);
  /// `out` becomes a copy of the stored string.
  ///
  /// `out` becomes the empty string when the key is absent or holds no
  /// string.
  void GetString(void* key, QELUnicodeString& out);
  /// 1 if an entry under the address `key` is stored, else 0; always 0 for a
  /// null `key`.
  unsigned char ContainsKey(void* key);
  /// Destroys the entry found for `key`, if any, releasing its key and value
  /// by their modes; a null `key` finds nothing.
  void RemoveKey(void* key);

  /// GetPointer, on a const table or with a const key.
  void GetPointer(const void* key, void*& out) const;
  /// GetIUnknown, on a const table or with a const key.
  void GetIUnknown(const void* key, QELBaseUnknown*& out) const;
  /// GetString, on a const table or with a const key.
  void GetString(const void* key, QELUnicodeString& out) const;
  /// ContainsKey, on a const table or with a const key.
  unsigned char ContainsKey(const void* key) const;

  /// Destroys every entry, releasing its key and value by their modes.
  void Clear();
  /// Prints nothing: addresses make no useful listing.
  void DumpEntries();

  // --- Typed access: the key's and the value's types say how each is held
  // (see \ref ownership). An object derived from QELBaseUnknown is known by
  // the address of its QELBaseUnknown subobject, as a counted key must be
  // held; a key of any other type, by its own address. A typed key's type
  // must be complete; an address of an incomplete type is given as a
  // `const void*`.

  /// \name Typed access: the types say how each value is held
  /// @{

  /// The walk's iterator: each entry once (see QELRDMTableIterator for what
  /// ends a walk).
  using const_iterator = QELRDMTableIterator<QELRDMPointerHashtableItem>;
  /// The first entry of the walk.
  const_iterator begin() const noexcept { return {table, 0}; }
  /// Past the last entry of the walk.
  const_iterator end() const noexcept { return {table, table.Size()}; }
  /// The number of entries.
  std::size_t size() const noexcept { return static_cast<std::size_t>(table.Size()); }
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
        [](void* context, const QELRDMPointerHashtableItem& entry) {
          return static_cast<bool>((*static_cast<Predicate*>(context))(entry));
        },
        &predicate);
  }

  /// Stores `value` under `key`, each held as its type says.
  ///
  /// A key given as a plain pointer is borrowed (QELRDMOwnershipBorrowed):
  /// an address used as a key identifies and is not handed over; a key given
  /// as a QELRef<T> is counted, as a std::unique_ptr<T> (moved in) owned,
  /// and as QELBorrowed(p) borrowed. A value given as a QELUnicodeString or
  /// string view is copied (QELRDMOwnershipOwned, a string); as a QELRef<T>
  /// counted (QELRDMOwnershipCounted: the table takes a reference on its
  /// QELBaseUnknown subobject, and the caller keeps its own); as a
  /// std::unique_ptr<T>, moved in, owned (QELRDMOwnershipOwned, freed
  /// without a destructor, so only a trivially destructible T compiles); as
  /// QELBorrowed(p) borrowed. A null text pointer or a null holder stores
  /// the key alone. Any other value (a raw pointer, a const or lvalue
  /// std::unique_ptr, a std::shared_ptr, a number, nullptr) does not
  /// compile, with a message saying what to write instead. A stored
  /// key is replaced, as the untyped puts replace it. When an allocation
  /// fails, the table is as it was and each std::unique_ptr keeps its block.
  template <class Key, class Value>
  void Put(Key&& key, Value&& value) {
    const qelrdm::UntypedValue heldKey = qelrdm::UntypedKey(std::forward<Key>(key));
    qelrdm::PutTyped(
        std::forward<Value>(value),
        [&](const QELUnicodeString& text) { PutString(heldKey.pointer, heldKey.ownership, text); },
        [&](void* object, QELRDMOwnership ownership) {
          PutPointer(heldKey.pointer, heldKey.ownership, object, ownership);
        });
    qelrdm::HandedOver(key);
  }
  /// The stored string under `key`, not a copy, or null when the key is
  /// absent or its value is not a string copy. Valid while the entry stays.
  template <class K>
  const QELUnicodeString* FindString(const K* key) const noexcept {
    return qelrdm::StringOf(
        qelrdm::FindByAddress<QELRDMPointerHashtableItem>(table, qelrdm::AddressOf(key)));
  }
  /// The counted value under `key` as a T, holding a reference of its own;
  /// null when the key is absent, its value is not counted (a string, say),
  /// or the object is not a T.
  template <class T = QELBaseUnknown, class K>
  QELRef<T> FindRef(const K* key) const {
    return qelrdm::RefOf<T>(
        qelrdm::FindByAddress<QELRDMPointerHashtableItem>(table, qelrdm::AddressOf(key)));
  }
  /// The block under `key` that was put as a std::unique_ptr<T>, still the
  /// table's; null when the key is absent or its value is no owned block (a
  /// string copy, a counted or borrowed pointer). T must be the type put.
  template <class T, class K>
  T* FindOwned(const K* key) const noexcept {
    return qelrdm::OwnedOf<T>(
        qelrdm::FindByAddress<QELRDMPointerHashtableItem>(table, qelrdm::AddressOf(key)));
  }
  /// The very pointer put under `key` as QELBorrowed(p), or null when the
  /// key is absent or its value is not borrowed. T is the type p had (for a
  /// class derived from QELBaseUnknown, any class of the object's that
  /// derives from it; null when the object is not a T).
  template <class T, class K>
  T* FindBorrowed(const K* key) const noexcept {
    return qelrdm::BorrowedOf<T>(
        qelrdm::FindByAddress<QELRDMPointerHashtableItem>(table, qelrdm::AddressOf(key)));
  }
  /// RemoveKey with a const key, or with an object of a class derived from
  /// QELBaseUnknown, known as the typed calls know it. Only for these, so
  /// that every other call that took RemoveKey(void*) still does.
  template <class K, std::enable_if_t<std::is_const_v<K> || qelrdm::kIsCountedKey<K>, int> = 0>
  void RemoveKey(K* key) {
    RemoveKey(KnownAddress(key));
  }
  /// The entry under `key`, if any, leaves the table and is destroyed: the
  /// typed counterpart of RemoveKey, which knows `key` as Put, FindString,
  /// FindRef and Contains do.
  template <class K>
  void Remove(const K* key) {
    RemoveKey(const_cast<void*>(qelrdm::AddressOf(key)));
  }
  /// Whether an entry under `key` is stored; never for a null key.
  template <class K>
  bool Contains(const K* key) const noexcept {
    return qelrdm::FindByAddress<QELRDMPointerHashtableItem>(table, qelrdm::AddressOf(key)) !=
           nullptr;
  }

  /// @}

  // --- The untyped calls given an object of a class derived from
  // QELBaseUnknown: the key is known by its QELBaseUnknown subobject, as the
  // typed calls know it, so that every call given the same object finds the
  // same entry, whatever the class's other bases. A pointer to an incomplete
  // class is known by its address as given.

  /// PutPointer under a key known as the typed calls know it.
  template <class K, qelrdm::IfCountedKey<K> = 0>
  void PutPointer(K* key, int keyOwnership, const void* object, int objectOwnership) {
    PutPointer(KnownAddress(key), keyOwnership, object, objectOwnership);
  }
  /// PutIUnknown under a key known as the typed calls know it.
  template <class K, qelrdm::IfCountedKey<K> = 0>
  void PutIUnknown(K* key, int keyOwnership, const QELBaseUnknown* object) {
    PutIUnknown(KnownAddress(key), keyOwnership, object);
  }
  /// PutString under a key known as the typed calls know it.
  template <class K, qelrdm::IfCountedKey<K> = 0>
  void PutString(K* key, int keyOwnership, const QELUnicodeString* value) {
    PutString(KnownAddress(key), keyOwnership, value);
  }
  /// PutString under a key known as the typed calls know it.
  template <class K, qelrdm::IfCountedKey<K> = 0>
  void PutString(K* key, int keyOwnership, const QELUnicodeString& value) {
    PutString(KnownAddress(key), keyOwnership, value);
  }
  /// GetPointer of a key known as the typed calls know it.
  template <class K, qelrdm::IfCountedKey<K> = 0>
  void GetPointer(K* key, void*& out) {
    std::as_const(*this).GetPointer(key, out);
  }
  /// GetPointer of a key known as the typed calls know it.
  template <class K, qelrdm::IfCountedKey<K> = 0>
  void GetPointer(K* key, void*& out) const {
    GetPointer(static_cast<const void*>(KnownAddress(key)), out);
  }
  /// GetIUnknown of a key known as the typed calls know it.
  template <class K, qelrdm::IfCountedKey<K> = 0>
  void GetIUnknown(K* key, QELBaseUnknown*& out) {
    std::as_const(*this).GetIUnknown(key, out);
  }
  /// GetIUnknown of a key known as the typed calls know it.
  template <class K, qelrdm::IfCountedKey<K> = 0>
  void GetIUnknown(K* key, QELBaseUnknown*& out) const {
    GetIUnknown(static_cast<const void*>(KnownAddress(key)), out);
  }
  /// GetString of a key known as the typed calls know it.
  template <class K, qelrdm::IfCountedKey<K> = 0>
  void GetString(K* key, QELUnicodeString& out) {
    std::as_const(*this).GetString(key, out);
  }
  /// GetString of a key known as the typed calls know it.
  template <class K, qelrdm::IfCountedKey<K> = 0>
  void GetString(K* key, QELUnicodeString& out) const {
    GetString(static_cast<const void*>(KnownAddress(key)), out);
  }
  /// ContainsKey of a key known as the typed calls know it.
  template <class K, qelrdm::IfCountedKey<K> = 0>
  unsigned char ContainsKey(K* key) {
    return std::as_const(*this).ContainsKey(key);
  }
  /// ContainsKey of a key known as the typed calls know it.
  template <class K, qelrdm::IfCountedKey<K> = 0>
  unsigned char ContainsKey(K* key) const {
    return ContainsKey(static_cast<const void*>(KnownAddress(key)));
  }

private:
  // The address by which every call knows `key`: an object of a class
  // derived from QELBaseUnknown by its QELBaseUnknown subobject, any other
  // by its address as given.
  template <class K>
  static void* KnownAddress(K* key) noexcept {
    if constexpr (qelrdm::kIsCountedKey<K>) {
      return qelrdm::CountedKeyAddress(key);
    } else {
      return const_cast<void*>(static_cast<const volatile void*>(key));
    }
  }

  // Removes the entries that `chosen(context, entry)` picks (RemoveIf).
  std::size_t RemoveChosen(bool (*chosen)(void* context, const QELRDMPointerHashtableItem& entry),
                           void* context);

  QELUnicodeString name;  // never read by the table
  // The underlying table of entry pointers; the entries are this table's.
  QELSysSimpleHashTable table;
};

/// Removes every entry of `table` for which `predicate(entry)` is true, as
/// RemoveIf does, and answers how many it removed.
///
/// An unqualified call finds it, as it finds std::erase_if for the standard
/// containers.
template <class Predicate>
std::size_t erase_if(QELRDMPointerHashtable& table, Predicate predicate) {
  return table.RemoveIf(std::move(predicate));
}

#endif
