/// \file
/// QELBaseUnknown: the framework's reference-counted base object.
#ifndef QEL_BASE_UNKNOWN_H
#define QEL_BASE_UNKNOWN_H

#include "RDMUtilsNeedsCxx17.h"

#include "RQ0BASEExport.h"

#include <atomic>

/// The framework's reference-counted base object.
///
/// Its virtual operations begin, in this order, with QueryInterface, AddRef
/// and Release, as in COM's IUnknown. The default count is atomic, starts at
/// 1 for the creator's reference, and the object deletes itself when Release
/// brings it to 0: make counted objects with QELMakeRef (QELRef.h), which
/// hands the creator's reference to a QELRef, and never delete them
/// directly.
class RQ0BASE_API QELBaseUnknown {
public:
  /// A new object whose one reference belongs to its creator.
  QELBaseUnknown() noexcept = default;
  /// Not copyable: a copy would share nothing of the count it copied.
  QELBaseUnknown(const QELBaseUnknown&) = delete;
  /// Not assignable, for the same reason.
  QELBaseUnknown& operator=(const QELBaseUnknown&) = delete;

  /// Asks for another interface of the object.
  ///
  /// The base object offers none: it sets `*object` to null (when `object`
  /// is not null; a null `object` is allowed) and answers E_NOINTERFACE
  /// (0x80004002). An override that answers an interface stores it in
  /// `*object` with one reference taken, which the caller then owns.
  virtual long QueryInterface(const void* interfaceId, void** object);
  /// Takes a reference, which the caller then owns; answers the new count.
  virtual unsigned long AddRef();
  /// Gives one of the caller's references back; answers the new count.
  ///
  /// At 0 the object deletes itself, and the caller must not touch it again.
  virtual unsigned long Release();

protected:
  /// Runs only from Release, when the last reference goes.
  virtual ~QELBaseUnknown();

private:
  std::atomic<unsigned long> references_{1};
};

#endif
