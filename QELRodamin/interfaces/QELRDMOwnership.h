/// \file
/// Ownership modes: how a keyed table's entry holds each pointer it stores,
/// and so what destroying the entry releases.
#ifndef QEL_RDM_OWNERSHIP_H
#define QEL_RDM_OWNERSHIP_H

#include <RDMUtilsNeedsCxx17.h>

/// How an entry holds one stored pointer, and what destroying the entry
/// releases.
///
/// A null pointer is never released, whatever its mode. Any mode other than
/// these is kept but releases nothing.
enum QELRDMOwnership : int {
  /// No value: key-only entries and lookup probes. Nothing is released.
  QELRDMOwnershipNone = -1,
  /// Owned: the entry frees it.
  ///
  /// A string copy made by the table is destroyed as a string; any other block
  /// is released with the global `operator delete(void*)` and no destructor
  /// runs, so hand over only blocks from the global `operator new` or from a
  /// plain (non-array) new of a type with a trivial destructor.
  QELRDMOwnershipOwned = 0,
  /// Counted: a QELBaseUnknown on which the entry holds one reference, given
  /// back with Release.
  ///
  /// An untyped pointer of this mode must be a QELBaseUnknown* converted to
  /// void*, not a pointer to a derived class.
  QELRDMOwnershipCounted = 1,
  /// Borrowed: never touched; the caller keeps it alive while it is stored.
  QELRDMOwnershipBorrowed = 2
};

#endif
