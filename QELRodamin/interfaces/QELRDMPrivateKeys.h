/// \file
/// QELRDMPrivateKeys: the names the framework keys its shared state under,
/// its exported instance and the module marker.
#ifndef QEL_RDM_PRIVATE_KEYS_H
#define QEL_RDM_PRIVATE_KEYS_H

#include <RDMUtilsNeedsCxx17.h>

#include "RDMUtilsExport.h"

#include <QELUnicodeString.h>

/// The names the framework keys its shared state under.
///
/// The library exports one instance, theQELRDMPrivateKeys; callers read its
/// members directly.
class RDMUTILS_API QELRDMPrivateKeys {
public:
  /// DefaultSessionKey becomes "DefaultSession".
  QELRDMPrivateKeys();
  /// An independent copy of `other`'s keys.
  QELRDMPrivateKeys(const QELRDMPrivateKeys& other);
  /// The keys become copies of `other`'s.
  QELRDMPrivateKeys& operator=(const QELRDMPrivateKeys& other) = default;
  /// Destroys the keys.
  ~QELRDMPrivateKeys();

  /// The key of the framework's default session.
  QELUnicodeString DefaultSessionKey;
};

/// The library's one instance, built when the library loads and destroyed
/// when it unloads.
///
/// Between the two it is only read, so any thread may read it.
extern RDMUTILS_API QELRDMPrivateKeys theQELRDMPrivateKeys;

/// The module marker: answers 1 and does nothing else.
///
/// It is exported under this exact, undecorated name, by which the
/// framework recognises the module.
extern "C" RDMUTILS_API int MERIDEL_OMX2_INTERNAL_RDMUtils();

#endif
