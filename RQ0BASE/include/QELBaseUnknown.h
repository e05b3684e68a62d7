// QELBaseUnknown: the framework's reference-counted base object.
//
// Its virtual operations begin, in this order, with QueryInterface, AddRef
// and Release, as in COM's IUnknown. The default count is atomic, starts at
// 1 for the creator's reference, and the object deletes itself when Release
// brings it to 0: create counted objects with `new` and never delete them
// directly.
#ifndef QEL_BASE_UNKNOWN_H
#define QEL_BASE_UNKNOWN_H

#include "RQ0BASEExport.h"

#include <atomic>

class RQ0BASE_API QELBaseUnknown {
public:
  QELBaseUnknown() noexcept = default;
  QELBaseUnknown(const QELBaseUnknown&) = delete;
  QELBaseUnknown& operator=(const QELBaseUnknown&) = delete;

  // Asks for another interface of the object. The base object offers none:
  // it sets `*object` to null (when `object` is not null) and answers
  // E_NOINTERFACE (0x80004002).
  virtual long QueryInterface(const void* interfaceId, void** object);
  // Takes a reference; answers the new count.
  virtual unsigned long AddRef();
  // Gives a reference back; answers the new count, deleting the object at 0.
  virtual unsigned long Release();

protected:
  virtual ~QELBaseUnknown();

private:
  std::atomic<unsigned long> references_{1};
};

#endif
