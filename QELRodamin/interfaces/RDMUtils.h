// RDMUtils: every exported class of the library, with the base declarations
// they use.
#ifndef RDMUTILS_H
#define RDMUTILS_H

#include "QELRDMPrivateKeys.h"
#include "QELRDMUnicodeStringServices.h"

#include <QELBaseUnknown.h>
#include <QELFatalError.h>
#include <QELListValQELUnicodeString.h>
#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

#endif
