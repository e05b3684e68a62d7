// QELRDMUnicodeStringServices: prefix, suffix and position tests, and the
// extraction of text between markers or before a delimiter.
//
// Every operation is static and built only on QELUnicodeString's search,
// length and substring. Positions count UTF-16 code units. The extractions
// answer S_OK or E_FAIL and leave `out` as it was on E_FAIL.
#ifndef QEL_RDM_UNICODE_STRING_SERVICES_H
#define QEL_RDM_UNICODE_STRING_SERVICES_H

#include "RDMUtilsExport.h"

#include <QELUnicodeString.h>

// COM result codes, as the platform's own headers define them.
#ifndef S_OK
#define S_OK 0L
#endif
#ifndef E_FAIL
#define E_FAIL (-2147467259L)  // 0x80004005
#endif

class RDMUTILS_API QELRDMUnicodeStringServices {
public:
  // The class holds nothing: making, copying or assigning one does nothing.
  QELRDMUnicodeStringServices() = default;
  QELRDMUnicodeStringServices(const QELRDMUnicodeStringServices& other) = default;
  QELRDMUnicodeStringServices(QELRDMUnicodeStringServices&& other) noexcept = default;
  QELRDMUnicodeStringServices& operator=(const QELRDMUnicodeStringServices& other) = default;
  QELRDMUnicodeStringServices& operator=(QELRDMUnicodeStringServices&& other) noexcept = default;
  ~QELRDMUnicodeStringServices() = default;

  // 1 if `prefix` occurs at position 0 of `s`.
  static unsigned char QELUnicodeString_StartsWith(const QELUnicodeString& s,
                                                   const QELUnicodeString& prefix);
  // 1 if the last occurrence of `suffix` in `s` ends at the end of `s`.
  static unsigned char QELUnicodeString_EndsWith(const QELUnicodeString& s,
                                                 const QELUnicodeString& suffix);
  // 1 if the first occurrence of `text` at or after `position` begins there;
  // 0 for a negative `position`.
  static unsigned char QELUnicodeString_IsStringAt(const QELUnicodeString& s,
                                                   const QELUnicodeString& text, int position);
  // The text between the first `begin` and the first `end` after it; an
  // empty text between the markers fails.
  static long QELUnicodeString_ExtractString(const QELUnicodeString& s,
                                             const QELUnicodeString& begin,
                                             const QELUnicodeString& end, QELUnicodeString& out);
  // The text before the first `delimiter` that begins at position 1 or later:
  // a delimiter at the very start is passed over.
  static long QELUnicodeString_ExtractString(const QELUnicodeString& s,
                                             const QELUnicodeString& delimiter,
                                             QELUnicodeString& out);
};

#endif
