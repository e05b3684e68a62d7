/// \file
/// Stops a compile of RDMUtils' headers below C++17 with one message, before
/// their C++17 code fails in ways that do not say why. Every public header
/// includes it first.
#ifndef RDMUTILS_NEEDS_CXX17_H
#define RDMUTILS_NEEDS_CXX17_H

// MSVC gives its language level in _MSVC_LANG: its __cplusplus stays 199711L
// without /Zc:__cplusplus.
#if (defined(_MSVC_LANG) && _MSVC_LANG < 201703L) || (!defined(_MSVC_LANG) && __cplusplus < 201703L)
#error "RDMUtils needs C++17 or later"
// GCC and clang go on after an #error, and the headers' own errors would
// bury it: a missing include ends the compile here.
#include "compile with -std=c++17 or later"
#endif

#endif
