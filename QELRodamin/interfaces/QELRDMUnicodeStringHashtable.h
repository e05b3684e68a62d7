// QELRDMUnicodeStringHashtable: a named table mapping strings to string
// values or to reference-counted objects.
//
// Who frees what:
// - The table owns every entry it holds, and each entry its key copy and its
//   value by the value's ownership mode (QELRDMOwnership.h). PutString
//   stores a copy of the value that the table frees; PutIUnknown takes one
//   reference that the table gives back. RemoveKey, Clear and the destructor
//   release what the entries hold; nothing else does.
// - Getters hand out what is stored without taking a reference: a pointer
//   from GetIUnknown is valid while its entry stays.
// - Copies share: a copy of a table refers to the same underlying table and
//   entries. The underlying table is cleared and freed once, when its last
//   sharer goes; assigning a table first gives up the target's own share.
//
// Putting a key that is already stored adds a second entry: the newer one
// hides the older, which shows again once the newer is removed.
//
// When an allocation fails, std::bad_alloc reaches the caller and the table
// is as it was: nothing stored, nothing leaked, every reference given back.
// A table whose underlying table could not be created ignores every
// operation. One table, with all its copies, is used by one thread at a time.
#ifndef QEL_RDM_UNICODE_STRING_HASHTABLE_H
#define QEL_RDM_UNICODE_STRING_HASHTABLE_H

#include "QELRDMUnicodeStringHashtableItem.h"
#include "RDMUtilsExport.h"

#include <QELBaseUnknown.h>
#include <QELListValQELUnicodeString.h>
#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

class RDMUTILS_API QELRDMUnicodeStringHashtable {
public:
  // `size` is the underlying table's capacity hint.
  QELRDMUnicodeStringHashtable(const QELUnicodeString& name, int size);
  QELRDMUnicodeStringHashtable(const QELRDMUnicodeStringHashtable& other);
  QELRDMUnicodeStringHashtable& operator=(const QELRDMUnicodeStringHashtable& other);
  ~QELRDMUnicodeStringHashtable();

  // Stores a copy of `value` under `key`. A null `value` stores the key
  // alone; a null `key` stores nothing.
  void PutString(const QELUnicodeString* key, const QELUnicodeString* value);
  void PutString(const QELUnicodeString& key, const QELUnicodeString& value);
  // Stores `object` under `key`, taking one reference on it. A null `object`
  // stores the key alone; a null `key` stores nothing.
  void PutIUnknown(const QELUnicodeString* key, QELBaseUnknown* object);
  void PutIUnknown(const QELUnicodeString& key, QELBaseUnknown* object);
  // Takes over `entry`, which the table then owns and destroys; a null entry
  // is ignored. Without an underlying table, or when inserting fails, the
  // entry stays the caller's.
  void Insert(QELRDMUnicodeStringHashtableItem* entry);

  // `out` becomes the stored string, or the empty string when the key is
  // absent or holds no string.
  void GetString(const QELUnicodeString& key, QELUnicodeString& out) const;
  // `out` becomes the stored value, or null when the key is absent.
  void GetIUnknown(const QELUnicodeString& key, QELBaseUnknown*& out) const;
  unsigned char ContainsKey(const QELUnicodeString& key) const;
  // Destroys the entry found for `key`, if any.
  void RemoveKey(const QELUnicodeString& key);

  // Appends a copy of every key to `list`, which is not emptied first. If an
  // allocation fails, `list` is as it was.
  void Keys(QELListValQELUnicodeString& list) const;
  // Inserts a clone of every entry into `target` (QELRDMUnicodeString-
  // HashtableItem::Clone); `target`'s own entries stay. Cloning into the
  // table itself, or into a copy of it, clones each original entry once.
  void Clone(QELRDMUnicodeStringHashtable& target) const;
  // Destroys every entry.
  void Clear();
  // Prints "Entry <position>:<key>:" on a line of standard output for each
  // entry.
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
