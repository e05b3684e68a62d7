/// \file
/// Export and import annotations for the RQ0BASE shared library.
#ifndef RQ0BASE_EXPORT_H
#define RQ0BASE_EXPORT_H

#include "RDMUtilsNeedsCxx17.h"

/// \def RQ0BASE_API
/// Marks what the RQ0BASE library exports.
///
/// dllexport while building the DLL and dllimport for its users on Windows,
/// default visibility elsewhere (the library is built with hidden
/// visibility, so unmarked names stay private). A static build defines
/// RQ0BASE_STATIC and the marks disappear.
#if defined(RQ0BASE_STATIC)
#define RQ0BASE_API
#elif defined(_WIN32)
#if defined(RQ0BASE_BUILDING)
#define RQ0BASE_API __declspec(dllexport)
#else
#define RQ0BASE_API __declspec(dllimport)
#endif
#else
#define RQ0BASE_API __attribute__((visibility("default")))
#endif

/// \def RQ0BASE_LOCAL
/// Marks a member template of an exported class that is defined in its
/// header.
///
/// Each library or program that instantiates it keeps its own copy: hidden
/// visibility on ELF platforms, where the class's default visibility would
/// otherwise export every instantiation, such as one for a caller's private
/// lambda; nothing on Windows, where a DLL exports only what it marks.
#if defined(_WIN32) || defined(RQ0BASE_STATIC)
#define RQ0BASE_LOCAL
#else
#define RQ0BASE_LOCAL __attribute__((visibility("hidden")))
#endif

#endif
