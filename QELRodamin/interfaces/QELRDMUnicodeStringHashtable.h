/// \file
/// QELRDMUnicodeStringHashtable: a named table mapping strings to string
/// values or to reference-counted objects.
#ifndef QEL_RDM_UNICODE_STRING_HASHTABLE_H
#define QEL_RDM_UNICODE_STRING_HASHTABLE_H

#include "QELRDMUnicodeStringHashtableItem.h"
#include "RDMUtilsExport.h"

#include <QELBaseUnknown.h>
#include <QELListValQELUnicodeString.h>
#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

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
/// - Copies share: a copy of a table refers to the same underlying table and
///   entries. The underlying table is cleared and freed once, when its last
///   sharer goes; assigning over a table gives up the target's former share.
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
/// operation. One table, with all its copies, is used by one thread at a time.
class RDMUTILS_API QELRDMUnicodeStringHashtable {
public:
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
  /// `other` then holds none: it ignores every operation, as a table whose
  /// underlying table could not be created, until it is assigned again.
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
  /// `out` becomes the stored value, or null when the key is absent.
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

private:
  QELUnicodeString name;  // never read by the table
  // The underlying table, shared with every copy of this table, or null when
  // it could not be created. It holds entry pointers only. The library keeps
  // the number of sharers beside it, in the block this points into: the last
  // sharer to go destroys the entries, then frees the block.
  QELSysSimpleHashTable* table;
};

#endif
