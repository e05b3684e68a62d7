/// \file
/// QELFatalError: where the framework reports a condition it cannot go on
/// from safely.
///
/// The report goes to the installed handler; the default handler writes one
/// line with the message, the file and the line to standard error and
/// returns, so callers must still cope when the call comes back.
#ifndef QEL_FATAL_ERROR_H
#define QEL_FATAL_ERROR_H

#include "RDMUtilsNeedsCxx17.h"

#include "RQ0BASEExport.h"

/// A receiver of fatal-error reports, called with QELFatalError's arguments
/// unchanged. The strings are the reporter's and valid only during the call.
using QELFatalErrorHandler = void (*)(const char* message, const char* arg1, const char* arg2,
                                      const char* arg3, const char* file, int line);

/// Reports `message`, raised at `file`:`line`, to the installed handler.
///
/// Every string may be null and stays the caller's. The three middle
/// arguments are passed to the handler unchanged; the default handler prints
/// `message`, `file` and `line` only, a null string as the empty one.
/// Returns when the handler returns.
RQ0BASE_API void QELFatalError(const char* message, const char* arg1, const char* arg2,
                               const char* arg3, const char* file, int line);

/// Installs `handler` for every later report and answers the previous one.
///
/// A null `handler` restores the default handler.
RQ0BASE_API QELFatalErrorHandler QELSetFatalErrorHandler(QELFatalErrorHandler handler) noexcept;

#endif
