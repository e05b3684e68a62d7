/// \file
/// RDMUtils: every exported class of the library, with the base declarations
/// they use.
#ifndef RDMUTILS_H
#define RDMUTILS_H

#include <RDMUtilsNeedsCxx17.h>

#include "QELRDMInternalUnicodeStringHashtable.h"
#include "QELRDMInternalUnicodeStringHashtableItem.h"
#include "QELRDMOwnership.h"
#include "QELRDMPointerHashtable.h"
#include "QELRDMPointerHashtableItem.h"
#include "QELRDMPrivateKeys.h"
#include "QELRDMTableIterator.h"
#include "QELRDMTypedValue.h"
#include "QELRDMUnicodeStringHashtable.h"
#include "QELRDMUnicodeStringHashtableItem.h"
#include "QELRDMUnicodeStringServices.h"
#include "RDMUtilsVersion.h"

#include <QELBaseUnknown.h>
#include <QELFatalError.h>
#include <QELListValQELUnicodeString.h>
#include <QELRef.h>
#include <QELSysSimpleHashTable.h>
#include <QELUnicodeString.h>

#endif
