// QELRDMPrivateKeys and the library's load-time objects.
#include "QELRDMPrivateKeys.h"

QELRDMPrivateKeys::QELRDMPrivateKeys() : DefaultSessionKey("DefaultSession") {}

QELRDMPrivateKeys::QELRDMPrivateKeys(const QELRDMPrivateKeys& other) = default;

QELRDMPrivateKeys::~QELRDMPrivateKeys() = default;

// Constructed at load time, so constructors of global objects in other source files cannot rely on
// it being ready.
QELRDMPrivateKeys theQELRDMPrivateKeys;

extern "C" int MERIDEL_OMX2_INTERNAL_RDMUtils() { return 1; }
