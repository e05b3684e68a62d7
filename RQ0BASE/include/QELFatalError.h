// QELFatalError: where the framework reports a condition it cannot go on from
// safely. The report goes to the installed handler; the default handler
// writes one line with the message, the file and the line to standard error
// and returns, so callers must still cope when the call comes back.
#ifndef QEL_FATAL_ERROR_H
#define QEL_FATAL_ERROR_H

#include "RQ0BASEExport.h"

using QELFatalErrorHandler = void (*)(const char* message, const char* arg1,
                                      const char* arg2, const char* arg3,
                                      const char* file, int line);

// Reports `message`, raised at `file`:`line`; the three middle arguments are
// passed to the handler unchanged and may be null.
RQ0BASE_API void QELFatalError(const char* message, const char* arg1,
                               const char* arg2, const char* arg3,
                               const char* file, int line);

// Installs `handler` (null restores the default) and answers the previous one.
RQ0BASE_API QELFatalErrorHandler QELSetFatalErrorHandler(QELFatalErrorHandler handler) noexcept;

#endif
