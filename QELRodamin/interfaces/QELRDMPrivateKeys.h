// QELRDMPrivateKeys: the names the framework keys its shared state under.
//
// The library exports one instance, theQELRDMPrivateKeys, built when the
// library loads and destroyed when it unloads; between the two it is only
// read, so any thread may read it.
#ifndef QEL_RDM_PRIVATE_KEYS_H
#define QEL_RDM_PRIVATE_KEYS_H

#include "RDMUtilsExport.h"

#include <QELUnicodeString.h>

class RDMUTILS_API QELRDMPrivateKeys {
public:
  // DefaultSessionKey becomes "DefaultSession".
  QELRDMPrivateKeys();
  QELRDMPrivateKeys(const QELRDMPrivateKeys& other);
  QELRDMPrivateKeys& operator=(const QELRDMPrivateKeys& other) = default;
  ~QELRDMPrivateKeys();

  // The key of the framework's default session.
  QELUnicodeString DefaultSessionKey;
};

extern RDMUTILS_API QELRDMPrivateKeys theQELRDMPrivateKeys;

// The module marker: exported under this exact, undecorated name. Answers 1
// and does nothing else.
extern "C" RDMUTILS_API int MERIDEL_OMX2_INTERNAL_RDMUtils();

#endif
