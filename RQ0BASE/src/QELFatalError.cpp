// QELFatalError: dispatch to the installed handler, by default a line on
// standard error.
#include "QELFatalError.h"

#include <atomic>
#include <cstdio>

namespace {

void WriteToStandardError(const char* message, const char* /*arg1*/, const char* /*arg2*/,
                          const char* /*arg3*/, const char* file, int line) {
  std::fprintf(stderr, "%s (%s:%d)\n", message != nullptr ? message : "",
               file != nullptr ? file : "", line);
}

std::atomic<QELFatalErrorHandler> installedHandler{&WriteToStandardError};

}  // namespace

void QELFatalError(const char* message, const char* arg1, const char* arg2, const char* arg3,
                   const char* file, int line) {
  installedHandler.load()(message, arg1, arg2, arg3, file, line);
}

QELFatalErrorHandler QELSetFatalErrorHandler(QELFatalErrorHandler handler) noexcept {
  return installedHandler.exchange(handler != nullptr ? handler : &WriteToStandardError);
}
