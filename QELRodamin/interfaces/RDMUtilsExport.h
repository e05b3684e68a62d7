/// \file
/// Export and import annotations for the RDMUtils shared library.
#ifndef RDMUTILS_EXPORT_H
#define RDMUTILS_EXPORT_H

#include <RDMUtilsNeedsCxx17.h>

/// \def RDMUTILS_API
/// Marks what the RDMUtils library exports.
///
/// dllexport while building the DLL and dllimport for its users on Windows,
/// default visibility elsewhere (the library is built with hidden
/// visibility). A static build defines RDMUTILS_STATIC and the marks
/// disappear.
#if defined(RDMUTILS_STATIC)
#define RDMUTILS_API
#elif defined(_WIN32)
#if defined(RDMUTILS_BUILDING)
#define RDMUTILS_API __declspec(dllexport)
#else
#define RDMUTILS_API __declspec(dllimport)
#endif
#else
#define RDMUTILS_API __attribute__((visibility("default")))
#endif

#endif
