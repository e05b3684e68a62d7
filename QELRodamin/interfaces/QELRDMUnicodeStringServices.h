/// \file
/// QELRDMUnicodeStringServices: prefix, suffix and position tests, and the
/// extraction of text between markers or before a delimiter.
#ifndef QEL_RDM_UNICODE_STRING_SERVICES_H
#define QEL_RDM_UNICODE_STRING_SERVICES_H

#include <RDMUtilsNeedsCxx17.h>

#include "RDMUtilsExport.h"

#include <QELUnicodeString.h>

#ifndef S_OK
/// The COM result code of success, as the platform's own headers define it.
#define S_OK 0L
#endif
#ifndef E_FAIL
/// The COM result code of an unspecified failure (0x80004005), as the
/// platform's own headers define it.
#define E_FAIL (-2147467259L)
#endif

/// Prefix, suffix and position tests, and the extraction of text between
/// markers or before a delimiter.
///
/// Every operation is static and built only on QELUnicodeString's search,
/// length and substring. Positions count UTF-16 code units. The extractions
/// answer S_OK or E_FAIL and leave `out` as it was on E_FAIL.
class RDMUTILS_API QELRDMUnicodeStringServices {
public:
  /// The class holds nothing: making one does nothing.
  QELRDMUnicodeStringServices() = default;
  /// Copying does nothing.
  QELRDMUnicodeStringServices(const QELRDMUnicodeStringServices& other) = default;
  /// Moving does nothing.
  QELRDMUnicodeStringServices(QELRDMUnicodeStringServices&& other) noexcept = default;
  /// Assigning does nothing and answers the target.
  QELRDMUnicodeStringServices& operator=(const QELRDMUnicodeStringServices& other) = default;
  /// Assigning does nothing and answers the target.
  QELRDMUnicodeStringServices& operator=(QELRDMUnicodeStringServices&& other) noexcept = default;
  /// Destroying does nothing.
  ~QELRDMUnicodeStringServices() = default;

  /// 1 if `prefix` occurs at position 0 of `s`, else 0.
  static unsigned char QELUnicodeString_StartsWith(const QELUnicodeString& s,
                                                   const QELUnicodeString& prefix);
  /// 1 if the last occurrence of `suffix` in `s` ends at the end of `s`,
  /// else 0.
  static unsigned char QELUnicodeString_EndsWith(const QELUnicodeString& s,
                                                 const QELUnicodeString& suffix);
  /// 1 if the first occurrence of `text` at or after `position` begins
  /// there, else 0; 0 for a negative `position`.
  static unsigned char QELUnicodeString_IsStringAt(const QELUnicodeString& s,
                                                   const QELUnicodeString& text, int position);
  /// `out` becomes the text between the first `begin` and the first `end`
  /// after it, and the answer S_OK.
  ///
  /// A missing marker, or an empty text between the markers, answers E_FAIL
  /// and leaves `out` as it was.
  static long QELUnicodeString_ExtractString(const QELUnicodeString& s,
                                             const QELUnicodeString& begin,
                                             const QELUnicodeString& end, QELUnicodeString& out);
  /// `out` becomes the text before the first `delimiter` that begins at
  /// position 1 or later, and the answer S_OK.
  ///
  /// A delimiter at the very start is passed over. Without a later one, the
  /// answer is E_FAIL and `out` stays as it was.
  static long QELUnicodeString_ExtractString(const QELUnicodeString& s,
                                             const QELUnicodeString& delimiter,
                                             QELUnicodeString& out);
};

#endif
